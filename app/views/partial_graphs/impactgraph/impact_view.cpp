// The impact graph view's graph: taking it from the main frame, asking for
// its layout or loading the saved one, the exchange's replies, the options,
// the marks the tab views ask for, and the clean-up when the view goes.
#include "views/partial_graphs/impactgraph/impact_view.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/kits/graph/popups.h"
#include "views/kits/graph/render.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/dialogs/level_select.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"

#include <QFile>
#include <QFileInfo>

namespace {

// An empty text, or one other than the word itself in upper or lower case, counts as off.
bool IsTrue(const QString& s) { return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

QString Option(const ZepOption& key) { return ProjectManager::Instance().GetOption(key); }

// (100 - v) / 100 of the percentage, 1 below 0 and 0 above 100.
float OpacityOfPercent(const QString& text) {
    // Text that is not a number converts to 0 and so gives full opacity, 1.0; "30" gives 0.7.
    const int v = text.trimmed().toInt();
    if (v < 0) return 1.0f;
    if (v > 100) return 0.0f;
    return static_cast<float>(100 - v) / 100.0f;
}


constexpr const char* kNotifyText = "void __cdecl function_call_view2::OnZEPNotify2(enum ZEPNotifyID,class boost::any &)";

}  // namespace

// The dialogs are kept as callables. The hidden node one reads window when it is called, not here,
// so a window set after construction is the one it uses.
function_call_view2::function_call_view2(CCallGraphTable* table, QObject* parent)
    : QObject(parent), m_table(table), m_popups(std::make_unique<function_call_view_popups>()) {
    highlightPathOption = IsTrue(Option(opt::kImpactHighlightPath));
    dialogs.levels = [](std::uint64_t, int& caller, int& callee) { return AskCallGraphLevels(caller, callee); };
    dialogs.hiddenNodes = [this](std::uint64_t key) { OpenHiddenNodeList(1, key, window); };
    dialogs.reportOptions = OpenCallGraphReportOptions;
    dialogs.undetectedLink = OpenUndetectedFunctionLink;
}

// The popups may be gone already; deleting null does nothing, so they need no test. The edge marks
// are taken off before the graph is released, because highlightedEdges holds bare pointers into
// that graph.
function_call_view2::~function_call_view2() {
    delete m_popups->zoom.data();
    delete m_popups->tip.data();
    delete m_metricsWindow.data();
    DiscardDeviceResources();
    for (CEdge* e : highlightedEdges) e->flags &= ~CEdge::kPathMark;
    highlightedEdges.clear();
    if (m_table) {
        m_table->ForceExitLayout(this);
        // The graph is released only while the table still names this view for the key. If another
        // view has taken the key over, the graph and the entry stay for it.
        if (auto it = m_table->keyToView.find(graphKey); it != m_table->keyToView.end() && it->second == this) {
            m_table->ReleaseImpactGraph(graphKey);
            m_table->keyToView.erase(graphKey);
        }
    }
    if (!layoutFile.isEmpty()) QFile::remove(layoutFile);
    if (!initialLayoutFile.isEmpty()) QFile::remove(initialLayoutFile);
}

// Looks the graph up by graphKey on each call instead of keeping a pointer. The answer is null
// without a table or an entry for the key, so callers have to test it.
CGraphAttribute* function_call_view2::Graph() const {
    if (!m_table) return nullptr;
    auto it = m_table->impactGraphs.find(graphKey);
    return it == m_table->impactGraphs.end() ? nullptr : it->second.get();
}

// The return value says whether the message was taken; the handler's own result goes out through
// result, which may be null. A message without a result of its own reports 0.
bool function_call_view2::OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t* result) {
    int r = 0;
    switch (message) {
    case kImpactLayoutSave:
        if (m_table && Graph()) r = m_table->Save(layoutFile, Graph());
        break;
    case kImpactLayoutFinished: r = OnZEPMessageLayoutFinished(w, l); break;
    case kImpactLayoutLoaded: r = OnZEPMessageLayoutLoadFinished(); break;
    case kImpactLayoutError: r = OnZEPMessageLayoutError(w, l); break;
    case ZEP_WM_CLOSE_METRICS_POPUP: CloseZoomPopup(); break;
    case ZEP_WM_POPUP_CONTROL_NOTIFY: r = OnPopupControlNotify(static_cast<int>(w)); break;
    default: return false;
    }
    if (result) *result = r;
    return true;
}

void function_call_view2::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    // The mutex is recursive, so a handler that leads back here on the same thread does not block
    // on itself.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const bool logged = IsNotificationLogged(id);
    if (logged) WriteLog("IN [ID=%d]%s", static_cast<int>(id), kNotifyText);
    switch (static_cast<int>(id)) {
    case ZEP_NOTIFY_OPTION_UPDATE: OnOptionUpdate(payload); break;
    case ZEP_NOTIFY_PROJECT_SAVED: ProjectSave(); break;
    case ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH:
        OnReportCheck(ZepPayload<ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH>(payload));
        break;
    case ZEP_NOTIFY_TAGCLOUD_SELECT:
        TakeGraph(ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload));
        break;
    case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        RenderGraph();
        Redraw();
        break;
    case ZEP_NOTIFY_WINDOW_MOVING:
        if (QWidget* popup = ZoomPopup()) ClampPopupToArea(popup, ClientArea(window, m_clientSize), zoomPopupPosition);
        break;
    case ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH:
        OnReportStackPath(ZepPayload<ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH>(payload));
        break;
    case ZEP_NOTIFY_HIDDEN_NODES_RELATION:
        RenderGraph();
        Redraw();
        break;
    case ZEP_NOTIFY_HIDDEN_NODE_LIST:
        if (dialogs.hiddenNodes) dialogs.hiddenNodes(graphKey);
        break;
    case ZEP_NOTIFY_SELECT_NODES: {
        const auto& ids = ZepPayload<ZEP_NOTIFY_SELECT_NODES>(payload);
        // Identifiers the graph does not hold are skipped. The flag is only added, so nodes hidden
        // earlier stay hidden. The loop's id covers the notification's id inside the loop alone;
        // the closing log line uses the outer one.
        if (CGraphAttribute* g = Graph())
            for (std::uint64_t id : ids)
                if (CGraphNode* n = g->FindNode(id)) n->flags |= CGraphNode::kHidden;
        RenderGraph();
        Redraw();
        break;
    }
    case ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE:
        if (IsMetricsPopupVisible()) ShowGraphMetrics();
        break;
    default: break;
    }
    if (logged) WriteLog("OUT[ID=%d]%s", static_cast<int>(id), kNotifyText);
}

// Failures that end the wait for a layout come here too, because the host view answers a batch
// only once both graph and lists are ready. A repeated call does no harm: the host view ignores a
// flag that is already set until ClearPaneReady resets it.
void function_call_view2::NotifyGraphReady() {
    ready = true;
    if (host) host->SetPaneReady(0);
}

// Takes 45 percent of the top-level window, in whole numbers: a height of 1000 gives 450. Without
// a window it falls back to 350.
int function_call_view2::GraphPaneHeight() const {
    if (QWidget* w = window ? window->window() : nullptr) return w->height() * 45 / 100;
    return 350;
}

void function_call_view2::ApplyPaneHeight() {
    if (host) host->SetGraphPaneHeight(graphShown ? GraphPaneHeight() : 60);
}

void function_call_view2::ReadViewOptions() {
    confirmZoomByButton = IsTrue(Option(opt::kConfirmZoom));
    hiddenOpacity = OpacityOfPercent(Option(opt::kHiddenNodeOpacity));
}

// In modes 0 and 1 the node count decides, and a count equal to the threshold already hides the
// graph: with a threshold of 500, 499 nodes are shown and 500 are not. An empty or non-numeric
// option reads as 0 and hides the graph whatever its size. Mode 1 is counted again on a later
// call, so a raised threshold can bring the graph back. Mode 2 stays hidden, and other modes show
// the graph without counting.
bool function_call_view2::DecideShown() {
    if (displayMode == 0 || displayMode == 1) {
        nodeThreshold = Option(opt::kImpactHideByNodeCount).trimmed().toInt();
        const CGraphAttribute* g = Graph();
        const long long count = g ? static_cast<long long>(g->nodes.size()) : 0;
        if (count >= nodeThreshold) {
            displayMode = 1;
            return false;
        }
        return true;
    }
    return displayMode != 2;
}

// Code -3 has a message of its own, other codes show the caller's text, and 0 stays silent.
void function_call_view2::ReportLayoutRequestError(int r, const char* text) {
    if (r == -3) SendOutputMessageList(LoadTermString(61303), 3);
    else if (r != 0) SendOutputMessageList(QString::fromUtf8(text), 3);
}

// Drops what belonged to the last selection, sets the key and file names, decides whether the
// graph is shown, and then loads the saved layout or asks for a new one. Where no layout is
// awaited, ready is reported from here; otherwise the reply handlers report it.
void function_call_view2::TakeGraph(const ZEPNotify_TagCloudSelectParamFromCallGraph& input) {
    WriteLog("[StackPath-function_call_view2] start ZEPNotify_TagCloudSelect");
    // Ready is withdrawn before anything else changes, so the host cannot count the last graph's
    // answer for this selection.
    ready = false;
    if (host) host->ClearPaneReady(0);
    pathOverlay = false;
    highlightPathCopy = false;
    // These pointers lead into the graph of the last key, so they are given up before graphKey
    // changes and Graph() finds another one.
    for (CEdge* e : highlightedEdges) e->flags &= ~CEdge::kPathMark;
    highlightedEdges.clear();
    markedNodes.clear();
    for (auto& l : fullyChecked) l.clear();
    for (auto& l : partlyChecked) l.clear();
    ClearMultiSelection();
    CloseZoomPopup();

    // The struct's nodeCount serves here as the edge colour mode, and its searchResult as the sign
    // that the key carries the extra bit.
    edgeColourMode = input.nodeCount;
    keyHasBit60 = input.searchResult != 0;
    graphKey = input.impactKey;
    if (m_table) {
        // The return value is not needed, as later code finds the graph through Graph() under the
        // same key. The keyToView entry is what the destructor tests before it releases the graph.
        m_table->getGraphAttributeImpact(graphKey);
        m_table->keyToView[graphKey] = this;
    }
    layoutFile = input.graphFile;
    initialLayoutFile = layoutFile;
    // The second file name replaces the ending or is appended to it: "a.cgl" gives "a.init_cgl",
    // while "a.tmp" gives "a.tmp.init_cgl".
    if (initialLayoutFile.endsWith(QLatin1String(".cgl")))
        initialLayoutFile = initialLayoutFile.left(initialLayoutFile.size() - 4) + QStringLiteral(".init_cgl");
    else
        initialLayoutFile += QStringLiteral(".init_cgl");

    ReadViewOptions();
    // The order is fixed: DecideShown reads displayMode and counts the nodes under graphKey, and
    // ApplyPaneHeight reads graphShown.
    displayMode = input.displayChoice;
    graphShown = DecideShown();
    ApplyPaneHeight();

    graphViewEnabled = IsTrue(Option(opt::kImpactGraphShown));
    // With the graph view switched off no layout is requested, so no reply would ever report
    // ready; it has to be done here.
    if (!graphViewEnabled) {
        NotifyGraphReady();
        WriteLog("[StackPath-function_call_view2] end ZEPNotify_TagCloudSelect");
        return;
    }
    if (CreateDeviceResources() != 0) {
        WriteLog("%s[%s](%d)", "device resources", __FILE__, __LINE__);
        NotifyGraphReady();
        return;
    }
    CGraphAttribute* g = Graph();
    bool loaded = false;
    // Only the first selection that gets this far tries the saved layout; later ones ask for a new
    // layout even if the file exists.
    if (firstLoadPending) {
        firstLoadPending = false;
        const QFileInfo info(layoutFile);
        // A file of 32 bytes or less is not tried as a layout, and the request further down is
        // made instead.
        if (info.exists() && info.size() > 32) {
            loaded = true;
            layoutReady = false;
            // After a load that returns 0, ready is not reported here;
            // OnZEPMessageLayoutLoadFinished does that when the loaded message arrives.
            const int r = Load_Impact(layoutFile);
            if (r != 0) {
                SendOutputMessageList(QStringLiteral("[function_call_view2] Load_Impact"), 1);
                WriteLog("[function_call_view2] Load_Impact error code=%d", r);
                NotifyGraphReady();
            } else {
                CopyWorkFileOver(layoutFile, initialLayoutFile);
                // The list was emptied above, but loaded nodes can carry path marks. They are
                // collected again so that MarkNodeLists can take those marks off later.
                if (g)
                    for (auto& [k, n] : g->nodes)
                        if (n->flags & (CGraphNode::kPathMarkA | CGraphNode::kPathMarkB)) markedNodes.push_back(n.get());
                ProjectLoad();
            }
        }
    }
    if (!loaded) {
        // Each new request gets its own single retry in OnZEPMessageLayoutError.
        layoutRetryDone = false;
        if (!graphShown) {
            if (g) {
                g->displayFlags = static_cast<std::uint32_t>(displayMode);
                g->imageSize = 64;
            }
            layoutReady = true;
            // No layout comes for a graph too large to show: it is ready as it is.
            NotifyGraphReady();
        } else {
            layoutReady = false;
            // A missing table is treated like code -4. Codes -3 and -4 report ready at once; after
            // 0 the finished or error reply does it.
            const int r = m_table ? m_table->Layout_Impact(graphKey, false, false) : -4;
            if (r != 0) WriteLog("[function_call_view2] Layout_Impact error code=%d", r);
            if (r == -3) {
                SendOutputMessageList(LoadTermString(61303), 3);
                NotifyGraphReady();
            } else if (r == -4) {
                NotifyGraphReady();
            }
        }
    }
    WriteLog("[StackPath-function_call_view2] end ZEPNotify_TagCloudSelect");
}

int function_call_view2::Load_Impact(const QString& path) {
    if (!m_table) return -1;
    // The caller passes the member layoutFile by reference. The local copy keeps the name steady
    // even if the member changes during the load.
    const QString copy = path;
    return m_table->Load_Impact_Common(graphKey, copy, nullptr, false);
}

void function_call_view2::RefreshMetricsIfVisible() {
    if (IsMetricsPopupVisible()) ShowGraphMetrics();
}

int function_call_view2::OnZEPMessageLayoutFinished(std::uintptr_t, std::intptr_t lParam) {
    SendOutputMessageList(QStringLiteral("function_call_view2::OnZEPMessageLayoutFinished (Wnd=%1)")
                              .arg(reinterpret_cast<quintptr>(this), 8, 16, QLatin1Char('0')),
                          4);
    // A late reply of an ended exchange: the graph's present one still runs.
    if (m_table && !m_table->EndRepliedLayoutRequest(this, lParam)) return 0;
    ApplyPaneHeight();
    CGraphAttribute* g = Graph();
    // An empty graph has nothing to draw or save, but it still reports ready and closes the
    // progress display.
    if (!g || g->nodes.empty()) {
        NotifyGraphReady();
        if (m_table) m_table->CloseLayoutProgress();
        return 0;
    }
    highlightPathCopy = false;
    layoutReady = true;
    UpdateCanvasSize();
    nodesMoved = false;
    // With the extra bit removed, the key is the identifier of the node to centre on. If 0 is
    // left, CenterOnNode looks for a selected node instead.
    CenterOnNode(keyHasBit60 ? (graphKey & ~kKeyBit60) : graphKey);
    // The first failed drawing asks for a fresh layout and leaves ready to that reply. If drawing
    // fails again, the pane gives up, reports ready and shows a message. The flag is cleared below
    // once a drawing succeeds, so a later failure gets its retry again.
    if (RenderGraph() != 0) {
        if (m_table) m_table->CloseLayoutProgress();
        if (renderRetryDone) {
            NotifyGraphReady();
            SendOutputMessageList(LoadTermString(61316), 1);
        } else {
            renderRetryDone = true;
            layoutReady = false;
            layoutRetryDone = false;
            const int r = m_table ? m_table->Layout_Impact(graphKey, false, false) : -4;
            ReportLayoutRequestError(r, "[function_call_view2] LayoutFinished Layout_Impact error");
        }
        return 0;
    }
    renderRetryDone = false;
    // Saving waits until the graph has been drawn, so a layout that failed to draw does not
    // overwrite the files. The copy must follow Save, since it takes the file Save has just
    // written.
    if (m_table) {
        m_table->Save(layoutFile, g);
        CopyWorkFileOver(layoutFile, initialLayoutFile);
        m_table->CloseLayoutProgress();
    }
    NotifyGraphReady();
    Redraw();
    RefreshMetricsIfVisible();
    return 0;
}

// Follows a load from file, so there is no layout request to end and nothing to save. Ready is
// reported whatever RenderGraph returns; there is no retry as there is after a computed layout.
int function_call_view2::OnZEPMessageLayoutLoadFinished() {
    SendOutputMessageList(QStringLiteral("function_call_view2::OnZEPMessageLayoutLoadFinished"), 4);
    ApplyPaneHeight();
    highlightPathCopy = false;
    layoutReady = true;
    UpdateCanvasSize();
    CenterOnNode(keyHasBit60 ? (graphKey & ~kKeyBit60) : graphKey);
    RenderGraph();
    NotifyGraphReady();
    nodesMoved = false;
    Redraw();
    RefreshMetricsIfVisible();
    return 0;
}

// The first error asks the table for another attempt and the second gives up. A reply that does
// not belong to the present request returns before layoutRetryDone is touched, so it cannot use up
// the retry.
int function_call_view2::OnZEPMessageLayoutError(std::uintptr_t wParam, std::intptr_t lParam) {
    SendOutputMessageList(QStringLiteral("function_call_view2::OnZEPMessageLayoutError"), 4);
    if (m_table) {
        if (!m_table->EndRepliedLayoutRequest(this, lParam)) return 0;
        m_table->CloseLayoutProgress();
    }
    QString text = QString::asprintf("[function_call_view2] errCode=%d ", static_cast<int>(wParam));
    if (layoutRetryDone) {
        layoutRetryDone = false;
        text += LoadTermString(61318);
        WriteLog("%s", text.toUtf8().constData());
        SendOutputMessageList(text, 1);
        // Set although the layout failed: the exchange is over, and the host would otherwise go on
        // waiting for this pane.
        layoutReady = true;
        NotifyGraphReady();
        Redraw();
    } else {
        layoutRetryDone = true;
        const int r = m_table ? m_table->RetryImpactLayout(graphKey) : -4;
        // A retry refused with -3 is final. The flag is reset for the next request and ready is
        // reported at once.
        if (r == -3) {
            layoutRetryDone = false;
            text += LoadTermString(61303);
            WriteLog("%s", text.toUtf8().constData());
            SendOutputMessageList(text, 3);
            NotifyGraphReady();
            Redraw();
        }
    }
    RefreshMetricsIfVisible();
    return 0;
}

void function_call_view2::OnOptionUpdate(const std::any& keys) {
    LoadGraphColorOptions();
    // The resources are discarded and made again, so none created under the old options stays in
    // use.
    DiscardDeviceResources();
    CreateDeviceResources();
    CloseZoomPopup();
    // Read before the tab shows its selection again, because HighlightPath copies this option into
    // highlightPathCopy.
    highlightPathOption = IsTrue(Option(opt::kImpactHighlightPath));
    if (ImpactTabView* tab = TabView(currentTab)) tab->SelectInPartialFrame(true);
    ReadViewOptions();
    const bool enabled = IsTrue(Option(opt::kImpactGraphShown));
    if (m_table && IsDiffOptionChanged(keys)) m_table->RefreshNodeKinds(403, graphKey);
    const bool shown = DecideShown();
    // A redraw is enough unless the graph view has just been switched on or the shown state has
    // changed. Going from off to on fails the first test and goes on to a layout; going from on to
    // off, with the same shown state, only redraws.
    if ((graphViewEnabled || !enabled) && shown == graphShown) {
        graphViewEnabled = enabled;
        RenderGraph();
        Redraw();
        return;
    }
    graphViewEnabled = enabled;
    graphShown = shown;
    layoutRetryDone = false;
    // A graph that is now hidden shrinks to the small row and needs no layout, so layoutReady is
    // set without waiting for a reply.
    if (!graphShown) {
        if (host) host->SetGraphPaneHeight(60);
        layoutReady = true;
        RenderGraph();
        Redraw();
        return;
    }
    ClearMultiSelection();
    if (host) host->SetGraphPaneHeight(GraphPaneHeight());
    layoutReady = false;
    const int r = m_table ? m_table->Layout_Impact(graphKey, false, false) : -4;
    ReportLayoutRequestError(r, "[function_call_view2] OptionUpdate Layout_Impact error");
}

// Identifier 0 means the first node with the selected flag, in the order of the map. When no node
// is found, focusNode becomes null and the scroll position stays as it was.
void function_call_view2::CenterOnNode(std::uint64_t id) {
    CGraphAttribute* g = Graph();
    if (!g || g->nodes.empty()) return;
    CGraphNode* node = nullptr;
    if (id == 0) {
        for (auto& [k, n] : g->nodes)
            if (n->flags & CGraphNode::kSelected) {
                node = n.get();
                break;
            }
    } else {
        node = g->FindNode(id);
    }
    focusNode = node;
    if (!node) return;
    // Puts the node's position, moved by 100 and then scaled, in the middle of the client area.
    // With a width of 800, x = 300 and zoom 0.5 this is 400 - 400 * 0.5 = 200.
    scrollX = static_cast<int>(m_clientSize.width() / 2 - (node->x + 100) * zoom);
    scrollY = static_cast<int>(m_clientSize.height() / 2 - (node->y + 100) * zoom);
}

void function_call_view2::UpdateCanvasSize() {
    const CGraphAttribute* g = Graph();
    graphWidth = g ? static_cast<float>(g->canvasWidth) : 0;
    graphHeight = g ? static_cast<float>(g->canvasHeight) : 0;
    // The canvas has a margin of 100 and a least size: a graph 5000 wide gives 5100, one 3000 wide
    // still gives 4800. Without a graph the least size applies.
    canvasWidth = std::max(graphWidth + 100, 4800.0f);
    canvasHeight = std::max(graphHeight + 100, 2400.0f);
}

void function_call_view2::SelectNode(std::uint64_t id) {
    CenterOnNode(id);
    RenderGraph();
    Redraw();
    OnMouseMove(QPoint(0, 0), false);
}

// Only stores the lists for the current tab; the graph changes when ApplyCurrentNodeLists runs.
// The clamp keeps the index within the four slots, so -1 uses slot 0 and 7 uses slot 3.
void function_call_view2::SetCurrentNodeLists(const std::vector<CheckNodeIds>& all,
                                              const std::vector<CheckNodeIds>& part) {
    const int t = std::clamp(currentTab, 0, 3);
    fullyChecked[t] = all;
    partlyChecked[t] = part;
}

// Showing the checked nodes also ends a path overlay, so the two are not drawn together.
void function_call_view2::ApplyCurrentNodeLists() {
    const int t = std::clamp(currentTab, 0, 3);
    MarkNodeLists(fullyChecked[t], partlyChecked[t]);
    pathOverlay = false;
    highlightPathCopy = false;
    RenderGraph();
    Redraw();
}

// Marks are first taken off the nodes remembered from the last call, which avoids a walk over the
// whole graph. A node in both lists gets both flags and is remembered twice, which is harmless
// because clearing a flag twice changes nothing.
void function_call_view2::MarkNodeLists(const std::vector<CheckNodeIds>& all, const std::vector<CheckNodeIds>& part) {
    for (CGraphNode* n : markedNodes) n->flags &= ~(CGraphNode::kPathMarkA | CGraphNode::kPathMarkB);
    markedNodes.clear();
    CGraphAttribute* g = Graph();
    if (!g) return;
    for (auto [list, flag] : {std::pair{&all, CGraphNode::kPathMarkB}, std::pair{&part, CGraphNode::kPathMarkA}})
        for (const CheckNodeIds& c : *list)
            if (CGraphNode* n = g->FindNode(c.nodeId)) {
                n->flags |= flag;
                markedNodes.push_back(n);
            }
}

// Shows a path in one of two ways. Edges are marked here only when neither the overlay nor the
// highlight option is on; otherwise the path and flags are just stored for drawing. Marks of the
// last path go first in both cases, so an empty path leaves no edge marked.
void function_call_view2::HighlightPath(const std::vector<std::uint64_t>& path, bool redraw, bool overlay,
                                        bool suppress) {
    currentPath = path;
    pathOverlay = overlay;
    overlaySuppressed = suppress;
    highlightPathCopy = highlightPathOption;
    for (CEdge* e : highlightedEdges) e->flags &= ~CEdge::kPathMark;
    highlightedEdges.clear();
    focusNode = pathFirst = pathLast = nullptr;
    CGraphAttribute* g = Graph();
    if (g && !overlay && !highlightPathCopy && path.size() >= 2) {
        // Each neighbouring pair stands for one edge: the path 4, 7, 9 marks 4 to 7 and 7 to 9. A
        // pair whose node or edge is not in the graph is skipped, and the rest is still marked.
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            if (!g->FindNode(path[i]) || !g->FindNode(path[i + 1])) continue;
            auto it = g->edges.find(path[i]);
            if (it == g->edges.end() || !it->second) continue;
            if (CEdge* e = it->second->FindEdgeToNode(path[i + 1])) {
                e->flags |= CEdge::kPathMark;
                highlightedEdges.push_back(e);
            }
        }
        pathFirst = g->FindNode(path.front());
        pathLast = g->FindNode(path.back());
    }
    if (redraw) {
        RenderGraph();
        Redraw();
    }
}

// Removes the edge marks and the node pointers, but leaves currentPath and the overlay flags as
// HighlightPath set them.
void function_call_view2::ClearHighlight(bool redraw) {
    for (CEdge* e : highlightedEdges) e->flags &= ~CEdge::kPathMark;
    highlightedEdges.clear();
    focusNode = pathFirst = pathLast = nullptr;
    if (redraw) {
        RenderGraph();
        Redraw();
    }
}

// A tab that does not exist is passed as null, so users of tabViews test each entry.
void function_call_view2::SetTabViews(ImpactTabView* tab0, ImpactTabView* tab1, ImpactTabView* tab2,
                                      ImpactTabView* tab3) {
    tabViews = {tab0, tab1, tab2, tab3};
}

void function_call_view2::DropTabRows() {
    for (ImpactTabView* tab : tabViews)
        if (tab) tab->DropRows();
}

// Gives null both for an index outside 0 to 3 and for a tab without a view, so one test covers
// both.
ImpactTabView* function_call_view2::TabView(int tab) const {
    return tab >= 0 && tab < 4 ? tabViews[static_cast<std::size_t>(tab)] : nullptr;
}

void function_call_view2::OnTabChanged(int tab) {
    // Must be set first, because ApplyCurrentNodeLists picks the stored lists by currentTab.
    currentTab = tab;
    ApplyCurrentNodeLists();
}
