/*
 * Drives the call graph pane: it starts layouts in the shared CCallGraphTable, takes their replies
 * and restores a saved view state. Starting a layout returns at once; its end comes back as a
 * window message through OnWndMsg to a finished, load-finished or error handler. Each of these
 * first asks the table whether the reply belongs to the current exchange, and only then updates
 * the extent, scroll position, progress and ready state. The graph belongs to the table, so node
 * pointers kept here must be dropped before a rebuild.
 */
#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/page_pictures.h"
#include "views/kits/graph/popups.h"
#include "callgraph/whole_program_stack_paths.h"
#include "core/zep_notify_param.h"
#include "core/zep_payload.h"

#include "callgraph/impact_walks.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/archive.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/zep_view.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/dialogs/level_select.h"

#include <QGuiApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <any>
#include <functional>

namespace {

// Goes to the main frame only and is delivered before the call returns.
void Progress(int kind, int value) {
    const auto payload = ZEPNotify_Progress_InitialParam{kind, value};
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(payload, ZEP_OBSERVER_MAINFRAME, false,
                                                       ZEP_DELIVER_HERE);
}

// Tells all observers that a later layout has ended. The handlers call it only once
// firstLayoutReported is set, so the first layout does not send it.
void ReportLayoutDone() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE>(ZepNoPayload{}, ZEP_OBSERVER_ALL, true,
                                                                    ZEP_DELIVER_HERE);
}


}  // namespace

function_call_view::function_call_view(CCallGraphTable* table, QObject* parent) : QObject(parent), m_table(table) {
    if (m_table && !m_table->hooks.startLayout) {
        // Installed only if no hook is set, so one already there is kept. The lambda captures the
        // table and not this view, because the hook stays in the table after the view is gone.
        m_table->hooks.startLayout = [t = m_table](std::uint64_t key, CGraphAttribute* graph, QObject* view,
                                                   unsigned reply) { return t->exeVQProcess(key, graph, view, reply); };
    }
    // The dialogs are called through these members, so they can be replaced without changing the
    // code that opens them.
    dialogs.levels = AskCallGraphLevels;
    dialogs.hiddenNodes = [this](int graphKind) { OpenHiddenNodeList(graphKind, 0, m_pWindow); };
    dialogs.reportOptions = OpenCallGraphReportOptions;
    dialogs.undetectedLink = OpenUndetectedFunctionLink;
}

function_call_view::~function_call_view() {
    // Pictures still drawn read this view.
    DropEarlyReportPictures();
    // The popups may already have been deleted elsewhere; deleting a null pointer does nothing.
    if (m_popups) {
        delete m_popups->zoom.data();
        delete m_popups->tip.data();
        delete m_popups->metrics.data();
    }
    // A layout may still be running with this view as its receiver, so the table has to end it
    // before the view is gone.
    if (m_table) m_table->ForceExitLayout(this);
}

// The layout file is named after its folder: "/work/demo/" gives "/work/demo/demo" plus the
// extension. Cleaning the path removes the trailing slash, without which the file name part would
// be empty.
QString function_call_view::ProjectLayoutPath(const QString& folder) {
    return QDir(folder).filePath(QFileInfo(QDir::cleanPath(folder)).fileName() + kLayoutExtension);
}

// Copy of the first layout, always taken from the file at currentLayoutPath and made once, guarded
// by initialSaved.
QString function_call_view::initLayoutPath() const {
    return QDir(GetProcessTempFolder()).filePath("init-layout.callgraph-layout");
}
QString function_call_view::currentLayoutPath() const {
    return QDir(GetProcessTempFolder()).filePath("callgraph-layout.callgraph-layout");
}
QString function_call_view::filteredLayoutPath() const {
    return QDir(GetProcessTempFolder()).filePath("filtered-callgraph-layout.callgraph-layout");
}

// Returns whether the message was one of the view's own, not whether its handler succeeded; the
// handler's code goes to result. For other messages result stays untouched.
bool function_call_view::OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t* result) {
    int r = 0;
    switch (message) {
    case ZEP_WM_LOAD_LAYOUT: r = OnZEPMessageLoadLayout(w, l); break;
    case ZEP_WM_LAYOUT_FINISHED: r = OnZEPMessageLayoutFinished(w, l); break;
    case ZEP_WM_LAYOUT_LOAD_FINISHED: r = OnZEPMessageLayoutLoadFinished(w, l); break;
    case ZEP_WM_LAYOUT_ERROR: r = OnZEPMessageLayoutError(w, l); break;
    case ZEP_WM_VIEW_RESTORE: r = OnLayoutDoneRestore(); break;
    case ZEP_WM_CLOSE_METRICS_POPUP: CloseZoomPopup(); break;
    case ZEP_WM_POPUP_CONTROL_NOTIFY: r = OnPopupControlNotify(static_cast<int>(w)); break;
    case ZEP_WM_POPUP_REQUEST: r = OnPopUpRequest(); break;
    default: return false;
    }
    if (result) *result = r;
    return true;
}

CGraphAttribute* function_call_view::GetGraphAttribute() { return m_table ? m_table->MainGraph() : nullptr; }

// Null for a key without a graph. The table keeps ownership, so the pointer must not be kept past
// a reset of that key.
CGraphAttribute* function_call_view::GetImpactGraphAttribute(std::uint64_t key) {
    if (!m_table) return nullptr;
    auto it = m_table->impactGraphs.find(key);
    return it == m_table->impactGraphs.end() ? nullptr : it->second.get();
}

void function_call_view::ResetImpactGraph(std::uint64_t key) {
    if (m_table) m_table->ResetImpactGraph(key);
}

// Returns the code of the start only, 0 if the layout is under way. The flag and the node pointers
// are cleared first, because the table rebuilds the nodes they refer to. With firstLayout false
// the variable matrix is told to rebuild as well.
int function_call_view::BuildAndLayout(bool firstLayout) {
    graphPresent = false;
    ForgetNodePointers();
    const int r = m_table->BuildAndLayout(0, this, GetGraphAttribute(), filterOn, firstLayout);
    m_table->UpdateGraphCounts(GetGraphAttribute());
    if (!firstLayout) {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_VAR_MATRIX_REBUILD>(false, ZEP_OBSERVER_VAR_MATRIX, false,
                                                                     ZEP_DELIVER_HERE);
    }
    return r;
}

// Same steps and order as BuildAndLayout, for the graph that compares two builds.
int function_call_view::BuildCompareAndLayout(bool firstLayout) {
    graphPresent = false;
    ForgetNodePointers();
    const int r = m_table->BuildCompareAndLayout(0, this, GetGraphAttribute(), filterOn, firstLayout);
    m_table->UpdateGraphCounts(GetGraphAttribute());
    if (!firstLayout) {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_VAR_MATRIX_REBUILD>(false, ZEP_OBSERVER_VAR_MATRIX, false,
                                                                     ZEP_DELIVER_HERE);
    }
    return r;
}

// The report pictures still being drawn read the graph that loading replaces, so they are dropped
// first. A result of 0 means the load has started; OnZEPMessageLayoutLoadFinished completes it.
int function_call_view::LoadLayout(const QString& path) {
    DropEarlyReportPictures();
    graphPresent = false;
    return m_table->Load(path, this, GetGraphAttribute());
}

int function_call_view::SaveLayout(const QString& path) { return m_table->Save(path, GetGraphAttribute()); }

void function_call_view::UpdateGraphExtent() {
    const CGraphAttribute* g = GetGraphAttribute();
    drawnSize = g ? QSize(g->canvasWidth, g->canvasHeight) : QSize();
    // The canvas keeps the drawing margin of 100 on every side.
    m_fGraphWidth = static_cast<float>(drawnSize.width());
    m_fGraphHeight = static_cast<float>(drawnSize.height());
    m_fCanvasWidth = g ? m_fGraphWidth + 200 : 0;
    m_fCanvasHeight = g ? m_fGraphHeight + 200 : 0;
}

// Needs the extent that UpdateGraphExtent sets, so the handlers call that first. The middle of the
// drawing is only the fallback for a graph without nodes; otherwise the focus node, or else the
// first node, is brought to the middle of the pane.
void function_call_view::CentreOnGraph() {
    const QSize client = ClientSize();
    scrollX = static_cast<int>((client.width() - drawnSize.width() * zoom) / 2);
    scrollY = static_cast<int>((client.height() - drawnSize.height() * zoom) / 2);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    const CGraphNode* focus = g->focusNode;
    if (!focus && !g->nodes.empty()) focus = g->nodes.begin()->second.get();
    if (!focus) return;
    // The 100 is the canvas margin, which scales with the zoom. For a pane 800 wide, a node at x
    // 300 and zoom 0.5 this gives 400 - 400 * 0.5 = 200.
    scrollX = static_cast<int>(client.width() / 2 - (focus->x + 100) * zoom);
    scrollY = static_cast<int>(client.height() / 2 - (focus->y + 100) * zoom);
}

// False means that the reply belongs to an exchange no longer current; the handler must then
// return without touching the graph or the progress.
bool function_call_view::EndExchange(std::intptr_t lParam) { return m_table->EndRepliedLayoutRequest(this, lParam); }

// Called after the check of firstLayoutReported in each handler. Called before it, the first
// layout would already be announced as a repeated one.
void function_call_view::MarkFirstLayoutReported() {
    firstLayoutReported = true;
    SetReady();
}

// Also set when a layout fails, so that whoever waits for the view to be complete does not wait
// for ever. A view without a window or observer only sets its own flag.
void function_call_view::SetReady() {
    m_bReady = true;
    if (ZEPViewObserver* o = m_pWindow ? GetViewObserver(m_pWindow) : nullptr) o->DispCompleted = true;
}

// Loads the project's saved layout if there is one and lays the graph out anew if there is none or
// its load fails. Returns 0 once either is under way and -1 if no layout could be started.
int function_call_view::OnZEPMessageLoadLayout(std::uintptr_t, std::intptr_t) {
    const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const QString project = ProjectLayoutPath(folder);
    if (QFileInfo::exists(project)) {
        // The copies are taken before the load, so they hold the layout as it was saved.
        if (!initialSaved) {
            CopyWorkFileOver(project, currentLayoutPath());
            CopyWorkFileOver(currentLayoutPath(), initLayoutPath());
            initialSaved = true;
            changedSinceInitial = false;
        }
        const int r = LoadLayout(project);
        if (r != 0) {
            // The save would write the new layout over it: it is kept aside then.
            if (m_bMainView)
                ReportDamagedProjectFile(project, QStringLiteral("it is no whole layout image, or it does not match its checksum (the log says which)"));
            SendOutputMessageList(QStringLiteral("[function_call_view] OnZEPMessageLoadLayout Load error"), 1);
            WriteLogSeverity(kLogInfo, "[function_call_view] OnZEPMessageLoadLayout Load error code=%d", r);
            MarkFirstLayoutReported();
            Progress(1, 20);
            Progress(2, 0);
            // The saved layout is of no use: lay the graph out as without one.
        } else {
            Redraw();
            return 0;
        }
    }
    // The wait cursor exists only in a GUI application; under a plain QCoreApplication the cast
    // gives null. Cursors form a stack, so each one set here has to be restored.
    QGuiApplication* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int r = BuildAndLayout(false);
    if (gui) QGuiApplication::restoreOverrideCursor();
    if (r != 0) {
        m_strLayoutFailure = QStringLiteral("the layout did not start (code %1)").arg(r);
        SendOutputMessageList(QStringLiteral("[function_call_view] OnZEPMessageLoadLayout Layout error"), 3);
        WriteLogSeverity(kLogInfo, "[function_call_view] OnZEPMessageLoadLayout Layout error code=%d", r);
        // Code -3 also ends the progress display and counts as the first layout; any other code
        // only makes the view ready.
        if (r == -3) {
            MarkFirstLayoutReported();
            Progress(1, 20);
            Progress(2, 0);
        } else {
            SetReady();  // no reply comes for a layout that did not start
        }
        return -1;
    }
    return 0;
}

// Takes over a layout that was computed. The extent comes before the centring and the centring
// before the rendering, as each uses the result of the one before.
int function_call_view::OnZEPMessageLayoutFinished(std::uintptr_t, std::intptr_t lParam) {
    SendOutputMessageList(QStringLiteral("function_call_view::OnZEPMessageLayoutFinished"), 4);
    if (!EndExchange(lParam)) return 0;  // a late reply of an exchange that is gone
    CGraphAttribute* g = GetGraphAttribute();
    m_strLayoutFailure.clear();
    graphPresent = true;
    UpdateGraphExtent();
    // A graph with neither nodes nor edges has nothing to show, although its layout succeeded.
    if (g && g->nodes.empty() && g->edges.empty()) graphPresent = false;
    if (!initialSaved) {
        SaveLayout(currentLayoutPath());
        CopyWorkFileOver(currentLayoutPath(), initLayoutPath());
        initialSaved = true;
        changedSinceInitial = false;
    }
    // The filtered layout is saved once, while filteredSaved is not set, and goes to a file of its
    // own so that the unfiltered one is not overwritten.
    if (filterOn && !filteredSaved) {
        SaveLayout(filteredLayoutPath());
        filteredSaved = true;
        changedSinceFiltered = false;
    }
    CentreOnGraph();
    RenderAndUpdateScroll();
    // The pane still shows the layout under way until it is painted again.
    Redraw();
    Progress(1, 20);
    Progress(2, 0);
    if (firstLayoutReported) ReportLayoutDone();
    MarkFirstLayoutReported();
    m_table->CloseLayoutProgress();
    // An open metrics popup still shows the state before this layout, so it is filled again.
    if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
    // A restored view state marks the graph first (OnLayoutDoneRestore).
    if (!m_bRestoring) StartReportPicturesEarly(theApp().BatchCallGraphReportFolder());
    return 0;
}

// Counterpart of OnZEPMessageLayoutFinished for a layout read from a file. The counts are updated
// here because LoadLayout, unlike the build methods, does not do it, and no work copy is written
// as the layout came from a file.
int function_call_view::OnZEPMessageLayoutLoadFinished(std::uintptr_t, std::intptr_t lParam) {
    SendOutputMessageList(QStringLiteral("function_call_view::OnZEPMessageLayoutLoadFinished"), 4);
    if (!EndExchange(lParam)) return 0;
    CGraphAttribute* g = GetGraphAttribute();
    m_table->UpdateGraphCounts(g);
    m_strLayoutFailure.clear();
    graphPresent = true;
    UpdateGraphExtent();
    if (g && g->nodes.empty() && g->edges.empty()) graphPresent = false;
    CentreOnGraph();
    RenderAndUpdateScroll();
    Redraw();
    Progress(1, 20);
    Progress(2, 0);
    if (firstLayoutReported) ReportLayoutDone();
    MarkFirstLayoutReported();
    if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
    return 0;
}

int function_call_view::OnZEPMessageLayoutError(std::uintptr_t wParam, std::intptr_t lParam) {
    if (!EndExchange(lParam)) return 0;
    Progress(2, 0);
    static const char* const kWhy[] = {"the graph has no node", "no layout thread could start",
                                       "the layout program vq failed or ended before it answered"};
    // Codes 0 to 2 index the texts above; wParam is unsigned, so one comparison is enough. Code 2
    // names the layout program, code 7 becomes "the layout failed (code 7)".
    m_strLayoutFailure = wParam < 3 ? QString::fromLatin1(kWhy[wParam])
                                    : QStringLiteral("the layout failed (code %1)").arg(static_cast<int>(wParam));
    const QString text = QString::asprintf("[function_call_view] errCode=%d ", static_cast<int>(wParam)) +
                         LoadResString(61318) + QStringLiteral(": ") + m_strLayoutFailure +
                         QStringLiteral(". Lay the graph out again from its menu.");
    // Passed as an argument and not as the format, since a percent sign in the text would
    // otherwise be read as a placeholder.
    WriteLogSeverity(kLogInfo, "%s", text.toUtf8().constData());
    SendOutputMessageList(text, 1);
    // The pane still showed the layout under way.
    graphPresent = false;
    Redraw();
    if (firstLayoutReported) ReportLayoutDone();
    MarkFirstLayoutReported();
    m_table->CloseLayoutProgress();
    if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
    return 0;
}

// Reads a little-endian file: a version, three counts, then three lists of 64-bit ids. Each list
// selects its nodes, the first two also mark paths. The return value is 1 only if the third list
// was restored; restoreState tells about the other two.
int function_call_view::RestoreViewState(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Anything in the file's place that is no file would block every save.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            ReportDamagedProjectFile(path, file.errorString());
        restoreState = 0;
        return 0;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The cursor turns false once a read goes past the end, so several reads can be made before
    // one check.
    platform::ByteCursor c(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::uint32_t version = c.U32LE();
    if (!c || version > 2) {
        ReportDamagedProjectFile(path, !c ? QStringLiteral("%1 bytes are shorter than its version").arg(bytes.size())
                                          : QStringLiteral("version %1 is none a save writes").arg(version));
        restoreState = 0;
        return 0;
    }
    // The impact graph windows' layout files come from beside the state file.
    QDir work(GetProcessTempFolder());
    // Files of an earlier state are removed first, or they would mix with the ones copied next.
    for (const QString& name : work.entryList({QStringLiteral("*.cgl")}, QDir::Files)) work.remove(name);
    // Either separator may come last in the path. With neither, both searches give -1 and the
    // current folder is used.
    const int cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    QDir beside(cut < 0 ? QStringLiteral(".") : path.left(cut));
    for (const QString& name : beside.entryList({QStringLiteral("*.cgl")}, QDir::Files))
        CopyWorkFileOver(beside.filePath(name), work.filePath(name));

    std::uint32_t counts[3];
    for (auto& n : counts) n = c.U32LE();
    if (!c) {
        ReportDamagedProjectFile(path, QStringLiteral("%1 bytes are shorter than its header").arg(bytes.size()));
        restoreState = 0;
        return 0;
    }
    // A save writes exactly as many ids as the counts say; of a cut file
    // the ids there are still restored.
    const std::uint64_t expected = 16 + 8 * (std::uint64_t{counts[0]} + counts[1] + counts[2]);
    // The header takes 4 + 12 = 16 bytes; counts of 2, 0 and 1 give 16 + 8 * 3 = 40. The sum is
    // made in 64 bits because three large 32-bit counts could overflow. A mismatch is reported but
    // does not stop the restore.
    if (std::uint64_t(bytes.size()) != expected)
        ReportDamagedProjectFile(path, QStringLiteral("%1 bytes are not the %2 its counts give").arg(bytes.size()).arg(expected));
    CGraphAttribute* g = GetGraphAttribute();
    // Before version 2 the ids are symbol ids: the key is the name, from
    // build 1, else from build 2.
    auto keyOf = [&](std::uint64_t id) -> std::uint64_t {
        if (version == 2) return id;
        for (int build : {0, 1}) {
            // A lookup that throws counts as not found, so build 2 still gets its turn. If neither
            // knows the id the key is 0.
            try {
                if (std::uint64_t name = m_table->Symbols(build).NameId(id)) return name;
            } catch (const std::exception&) {
            }
        }
        return 0;
    };
    // The nodes of one list; reading stops at the end of the file.
    auto readList = [&](std::uint32_t count, const std::function<void(std::uint64_t id, CGraphNode*)>& take) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t id = c.U64LE();
            if (!c) return;
            // An id may have no node in the present graph; it is skipped, so fewer nodes than the
            // count can come back.
            CGraphNode* n = g ? g->FindNode(keyOf(id)) : nullptr;
            if (!n || (hideVariables && n->IsVariableKind())) continue;
            take(id, n);
        }
    };
    int result = 0;
    // Selected nodes whose partial graphs are restored. The paths are marked after the whole list
    // is read, as that step works on selectedNodes.
    if (counts[0] != 0) {
        selectedNodes.clear();
        readList(counts[0], [&](std::uint64_t id, CGraphNode* n) {
            ResetImpactGraph(id);
            selectedNodes.push_back(n);
            partialGraphKeys.push_back(n->key);
            n->flags |= CGraphNode::kSelected;
        });
        SelectNodesAndMarkPaths(1, 1, 1);
        // Holds the count from the file, not the number of nodes found, and becomes 1 if the
        // second list follows.
        restoreState = static_cast<int>(counts[0]);
    }
    // The cursor is tested again because a cut file may have ended inside the first list.
    if (counts[1] != 0 && c) {
        selectedNodes.clear();
        ResetImpactGraph(0);
        readList(counts[1], [&](std::uint64_t, CGraphNode* n) {
            selectedNodes.push_back(n);
            impactKeys.push_back(n->key);
            n->flags |= CGraphNode::kSelected;
        });
        SelectNodesAndMarkPaths(1, 0, 1);
        restoreState = 1;
    }
    // A plain selection: no paths are marked, so the view renders and redraws itself here. The
    // first node found also becomes the position from which a search goes on.
    if (counts[2] != 0 && c) {
        selectedNodes.clear();
        readList(counts[2], [&](std::uint64_t, CGraphNode* n) {
            selectedKeys.push_back(n->key);
            selectedNodes.push_back(n);
            n->flags |= CGraphNode::kSelected;
        });
        RenderAndUpdateScroll();
        if (!selectedNodes.empty() && g) g->findPosition = selectedNodes.front()->key;
        draggedNode = nullptr;
        Redraw();
        result = 1;
    }
    // Still -1 if neither of the first two lists was restored; 0 then says that the restore is
    // over.
    if (restoreState == -1) restoreState = 0;
    return result;
}
