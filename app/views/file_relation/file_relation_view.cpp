/*
 * Lays out the file relation graph, whose boxes are files that can be opened to show their
 * symbols. Layout runs through the table's start hook and comes back as messages: a file's answer
 * gives its box a size and its symbols offsets, and the overall answer then places the boxes and
 * the symbols inside them. m_batch tracks the files still to be answered, m_states keeps each
 * box's size, open state and offsets, and m_failedStarts holds the keys whose error reply cannot
 * be matched to a request. An opened box needs its file's layout before the overall one, because
 * that uses its size.
 */
#include "views/file_relation/file_relation_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <any>

namespace {

void LogAndOutput(const QString& text, int level) {
    WriteLogSeverity(kLogInfo, "%s", text.toUtf8().constData());
    SendOutputMessageList(text, level);
}


}  // namespace

// In this code kind 1 goes out with a step value when work begins, kind 3 after an answer and kind
// 2 when the work ends or fails.
void file_relation_view::Progress(int kind, int value) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{kind, value},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

file_relation_view::file_relation_view(CCallGraphTable* table, QObject* parent) : function_call_view(table, parent) {
    m_bMainView = false;
    SetLayoutFilePaths();
    ReloadGraphColors();
}

file_relation_view::~file_relation_view() = default;

// Both layout messages share one handler, which tells an overall answer from a file's by the
// request's key and not by the message. Whatever is not handled here goes to the base class;
// result may be null.
bool file_relation_view::OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t* result) {
    int r = 0;
    switch (message) {
    case kLayoutReply:
    case ZEP_WM_FILE_IMPACT_LAID_OUT: r = OnLayoutFinished(l); break;
    case ZEP_WM_LAYOUT_LOAD_FINISHED: r = OnLayoutLoaded(); break;
    case ZEP_WM_LAYOUT_ERROR: r = OnLayoutFailed(w, l); break;
    default: return function_call_view::OnWndMsg(message, w, l, result);
    }
    if (result) *result = r;
    return true;
}

CGraphAttribute* file_relation_view::GetGraphAttribute() { return m_table ? m_table->FileGraph() : nullptr; }

// The table keeps ownership of the graph. A null return is an ordinary case, for a file without a
// graph of its own, and callers test for it.
CGraphAttribute* file_relation_view::GetFileGraph(std::uint64_t fileNumber) {
    if (!m_table) return nullptr;
    auto it = m_table->perFileGraphs.find(fileNumber);
    return it == m_table->perFileGraphs.end() ? nullptr : it->second.get();
}

// The cast keeps bits 44 to 59 of the id, so 0x300000000000 gives file 3 and the top four bits are
// dropped.
std::uint16_t file_relation_view::GetFileNumber(std::uint64_t symbolId) const {
    return static_cast<std::uint16_t>(symbolId >> 44);
}

std::uint64_t file_relation_view::BoxKeyOfMember(const CGraphNode& member) const {
    return GetFileNumber(member.nameId);
}

// A node counts as a file box once m_states has an entry for its key, so the answer depends on a
// layout or load having made that entry.
bool file_relation_view::IsFileNode(const CGraphNode* node) const {
    return node && m_states.count(node->key) != 0;
}

bool file_relation_view::IsBoxOpened(const CGraphNode& file) const {
    auto it = m_states.find(file.key);
    return it != m_states.end() && it->second.opened;
}

// Besides the paths this resets the view's options, the batch and all box states, so calling it on
// a view in use closes every box and forgets the symbol offsets.
void file_relation_view::SetLayoutFilePaths() {
    const QDir work(GetProcessTempFolder());
    m_initPath = work.filePath(QStringLiteral("init-layout.filegraph-layout"));
    m_currentPath = work.filePath(QStringLiteral("filegraph-layout.filegraph-layout"));
    m_filteredPath = work.filePath(QStringLiteral("filtered-filegraph-layout.filegraph-layout"));
    m_extension = QStringLiteral(".filegraph-layout");
    m_nLayoutKindOption = 0;
    zoom = 1.0f;
    m_bHighlightRelated = true;
    m_bZoomNeedsConfirm = false;
    pairView = false;
    relayoutRequested = false;
    focusNodeForLayout = nullptr;
    showSymbolRelations = true;
    hideVariables = false;
    m_batch.Clear();
    m_states.clear();
    m_dragOrigin = {};
    m_bDragStarted = false;
    resetFilteredAfterLayout = false;
    std::fill(std::begin(m_bFilters), std::end(m_bFilters), false);
}

void file_relation_view::SetLayoutFilePathsFrom(const QString& path) { SetListLayoutPaths(path, QStringLiteral(".fgl2")); }

// The path a/x.fgl2 with the suffix .fgl2 gives the stem a/x, hence a/x.init_fgl2 and
// a/x.filter_fgl2. A path without the suffix is used whole as the stem.
void file_relation_view::SetListLayoutPaths(const QString& path, const QString& suffix) {
    // Only the suffix goes: a folder may hold the same letters.
    const QString stem = path.endsWith(suffix) ? path.left(path.size() - suffix.size()) : path;
    const QString bare = suffix.mid(1);
    m_currentPath = path;
    m_initPath = stem + QStringLiteral(".init_") + bare;
    m_filteredPath = stem + QStringLiteral(".filter_") + bare;
    m_extension = suffix;
}

void file_relation_view::UpdateGraphExtent() {
    const CGraphAttribute* g = GetGraphAttribute();
    drawnSize = g ? QSize(g->canvasWidth, g->canvasHeight) : QSize();
    m_fGraphWidth = static_cast<float>(drawnSize.width());
    m_fGraphHeight = static_cast<float>(drawnSize.height());
    // The canvas leaves 100 beyond the graph but never shrinks below 4800 by 2400: a width of 5000
    // gives 5100, a width of 3000 gives 4800. Without a graph the minimum applies.
    m_fCanvasWidth = std::max(4800.0f, m_fGraphWidth + 100);
    m_fCanvasHeight = std::max(2400.0f, m_fGraphHeight + 100);
}

// Closing changes only the node's size. The saved size stays in the state, so opening again
// restores it without a new layout.
void file_relation_view::ApplyFileOpened(CGraphNode& file, bool opened) {
    FileLayoutState& s = m_states[file.key];
    s.opened = opened;
    if (opened) {
        file.width = s.savedWidth;
        file.height = s.savedHeight;
    } else {
        file.width = kClosedWidth;
        file.height = kClosedHeight;
    }
}

// In the pair view every box is opened, so each file is laid out first and the overall layout
// follows from FinishBatch. Otherwise all boxes are closed at a fixed size and the overall layout
// can start at once.
int file_relation_view::BuildAndLayout(bool noProgress) {
    graphPresent = false;
    m_batch.Clear();
    if (!m_table) return -1;
    m_table->ForceExitLayout(this);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return -1;
    std::vector<std::uint64_t> files;
    for (auto& [key, n] : g->nodes) {
        if (pairView) {
            ApplyFileOpened(*n, true);
            files.push_back(key);
        } else {
            ApplyFileOpened(*n, false);
        }
    }
    m_table->UpdateGraphCounts(g);
    if (pairView && !files.empty()) return LayoutEachFiles(files, true);
    return LayoutOverall(noProgress);
}

int file_relation_view::BuildCompareAndLayout(bool noProgress) { return BuildAndLayout(noProgress); }

// Returns 0 once started. On -1 an error reply is still to come, and the key is queued because
// that reply can no longer be looked up; OnLayoutFailed takes the keys from the front. An unset
// hook counts as -2.
int file_relation_view::StartLayout(std::uint64_t key, CGraphAttribute* graph) {
    auto& start = m_table->hooks.startLayout;
    const int r = StartLayoutWithRetries(
        [&] { return start ? start(key, graph, this, kLayoutReply) : -2; },
        [&] { m_table->RemoveLayoutRequest(this, key); });
    // The failure's reply (1228) arrives after the request has gone.
    if (r == -1) m_failedStarts.push_back(key);
    return r;
}

int file_relation_view::LayoutOverall(bool noProgress) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return -1;
    const int edges = CountGraphEdges(*g);
    g->layoutMode = LayoutKindForEdges(edges, m_nLayoutKindOption);
    m_table->ForceExitLayout(this);
    const int r = StartLayout(kOverallKey, g);
    // The error reply ends the work in OnLayoutFailed, so progress is not closed here. The other
    // failures have no such reply and are finished below.
    if (r == -1) return -1;
    if (r != 0) {
        LogAndOutput(QStringLiteral("file_relation_view::LayoutOverall can't create VQ process."), 1);
        Progress(2, 0);
        SetReady();
        return r;
    }
    if (!noProgress && edges > 100) m_table->ShowLayoutProgress();
    return 0;
}

// True means that an answer will arrive, be it a result or an error, so the batch may count on it.
// False means that the start failed and nothing will come.
bool file_relation_view::StartFileLayout(std::uint64_t fileId, const char* who) {
    CGraphAttribute* fg = GetFileGraph(fileId);
    if (!fg) {
        // Nothing to lay out: answered as an empty graph is.
        m_failedStarts.push_back(fileId);
        // The message is posted with a zero lParam, so OnLayoutFailed finds no request and falls
        // back on the key just queued.
        PostZepMessage(this, ZEP_WM_LAYOUT_ERROR, 0, 0);
        return true;
    }
    fg->layoutMode = LayoutKindForEdges(CountGraphEdges(*fg), m_nLayoutKindOption);
    const int r = StartLayout(fileId, fg);
    if (r == 0 || r == -1) return true;
    LogAndOutput(QString::asprintf("file_relation_view::%s can't create VQ process. (fileId:%d)", who,
                                   static_cast<int>(fileId)),
                 1);
    return false;
}

int file_relation_view::LayoutEachFiles(const std::vector<std::uint64_t>& ids, bool overallAfter) {
    if (ids.empty()) return 0;
    if (!m_table) return -1;
    m_table->ForceExitLayout(this);
    const int n = static_cast<int>(ids.size());
    // The step is 100 divided by the answers expected: four files give 25, or 20 when the overall
    // layout follows as a fifth.
    Progress(1, overallAfter ? 100 / (n + 1) : 100 / n);
    m_batch.Begin(ids, overallAfter);
    // The progress window depends on the largest single file, not the sum: three files of 60 edges
    // do not show it, one of 101 does.
    int maxEdges = 0;
    for (std::uint64_t id : ids)
        if (CGraphAttribute* fg = GetFileGraph(id)) maxEdges = std::max(maxEdges, CountGraphEdges(*fg));
    if (!m_batch.Launch([&](std::uint64_t id) { return StartFileLayout(id, "LayoutEachFiles"); })) {
        Progress(2, 0);
        SetReady();
        return -2;
    }
    if (maxEdges > 100) m_table->ShowLayoutProgress();
    return 0;
}

// Puts the boxes in one column with a shared centre line, 50 from the edge and 50 apart. Node
// positions are centres: boxes 40 and 60 high get y 70 and 170, and a widest box of 200 gives x
// 150.
void file_relation_view::StackEdgelessBoxes(CGraphAttribute& g) {
    int x = 0;
    for (auto& [key, n] : g.nodes) x = std::max(x, n->width / 2 + 50);
    int top = 50;
    for (auto& [key, n] : g.nodes) {
        n->x = x;
        n->y = top + n->height / 2;
        top += n->height + 50;
    }
}

// Turns the stored offsets into graph positions from the box's top left corner. With the box
// centred at x 500 and a saved width of 200 the corner is 400, so an offset of 30 gives 430.
// Positions are computed afresh from the offsets, so repeated calls do not drift. Symbols without
// an offset stay where they are.
void file_relation_view::PlaceSymbolsOfFile(CGraphNode& file) {
    FileLayoutState& s = m_states[file.key];
    CGraphAttribute* fg = GetFileGraph(file.key);
    if (!fg) return;
    const int cx = file.x - s.savedWidth / 2, cy = file.y - s.savedHeight / 2;
    for (auto& [key, n] : fg->nodes) {
        auto it = s.symbolOffsets.find(key);
        if (it == s.symbolOffsets.end()) continue;
        n->x = cx + it->second.first;
        n->y = cy + it->second.second;
    }
    for (auto& [source, list] : fg->edges) {
        for (auto& e : list->edges) {
            auto it = s.bendOffsets.find({e->source, e->target});
            if (it == s.bendOffsets.end()) continue;
            e->bends.clear();
            for (auto [bx, by] : it->second) e->bends.push_back({cx + bx, cy + by});
        }
    }
}

void file_relation_view::ReportLayoutDoneToAll() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE>(ZepNoPayload{}, ZEP_OBSERVER_ALL, true,
                                                                     ZEP_DELIVER_GUI_POST);
}

void file_relation_view::RedrawAll() {
    RenderAndUpdateScroll();
    Redraw();
}

int file_relation_view::OnLayoutFinished(std::intptr_t lParam) {
    if (!lParam || !m_table) return 0;
    std::uint64_t key = 0;
    if (!m_table->FindLayoutRequest(this, lParam, &key)) return 0;  // a late answer of an ended batch
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return 0;
    if (key == kOverallKey) {
        graphPresent = !(g->nodes.empty() && g->edges.empty());
        // Without edges the boxes are stacked here. This must come before the symbols are placed,
        // since those take their positions from the boxes.
        if (CountGraphEdges(*g) == 0) StackEdgelessBoxes(*g);
        Progress(3, 0);
        for (auto& [k, n] : g->nodes) PlaceSymbolsOfFile(*n);
        UpdateGraphExtent();
        // The first overall result becomes both the current and the initial layout file. When the
        // view was opened with a file filter the flag stays unset, so the next overall result is
        // saved as initial again.
        if (!initialSaved) {
            SaveLayout(currentLayoutPath());
            CopyWorkFileOver(currentLayoutPath(), initLayoutPath());
            if (!m_bOpenedWithFileFilter) initialSaved = true;
            changedSinceInitial = false;
        }
        if (filterOn && !filteredSaved) {
            SaveLayout(filteredLayoutPath());
            filteredSaved = true;
            changedSinceFiltered = false;
        }
        // A requested focus node wins over the graph's own and is used only once.
        if (focusNodeForLayout) {
            ScrollToNode(*focusNodeForLayout);
            focusNodeForLayout = nullptr;
        } else if (g->focusNode) {
            ScrollToNode(*g->focusNode);
        }
        RedrawAll();
        m_table->RemoveLayoutRequest(this, key);
        Progress(2, 0);
        m_table->CloseLayoutProgress();
        if (m_bReady && !pairView) ReportLayoutDoneToAll();
        SetReady();
        return 0;
    }
    CGraphNode* file = g->FindNode(key);
    CGraphAttribute* fg = GetFileGraph(key);
    if (file && fg) {
        FileLayoutState& s = m_states[key];
        // The file's name keeps a band of its own above the symbols.
        s.savedWidth = fg->canvasWidth;
        // The symbols are shifted down by the same kLabelBand below, both in the stored offsets
        // and in the direct placement.
        s.savedHeight = fg->canvasHeight + kLabelBand;
        if (s.opened) {
            file->width = s.savedWidth;
            file->height = s.savedHeight;
        }
        const int cx = file->x - s.savedWidth / 2, cy = file->y - s.savedHeight / 2;
        // If an overall layout follows, the box will move, so only offsets are stored and
        // PlaceSymbolsOfFile applies them later. Otherwise the box stays and the symbols are moved
        // to their graph positions right here.
        const bool now = !m_batch.overallAfter();
        s.symbolOffsets.clear();
        for (auto& [k, n] : fg->nodes) {
            // The offset must be taken before the next line, which changes the node from box to
            // graph coordinates.
            s.symbolOffsets[k] = {n->x, n->y + kLabelBand};
            if (now) n->x += cx, n->y += cy + kLabelBand;
        }
        s.bendOffsets.clear();
        for (auto& [source, list] : fg->edges)
            for (auto& e : list->edges) {
                auto& bends = s.bendOffsets[{e->source, e->target}];
                for (GraphPoint& b : e->bends) {
                    bends.emplace_back(b.x, b.y + kLabelBand);
                    if (now) b.x += cx, b.y += cy + kLabelBand;
                }
            }
    }
    Progress(3, 0);
    // The request goes before FinishBatch, which may start the next file or the overall layout.
    m_table->RemoveLayoutRequest(this, key);
    FinishBatch();
    return 0;
}

// Called once for each file answered, whether it succeeded or failed. Answered may start another
// file through the callback; only when none is left does the overall layout or the final redraw
// follow.
void file_relation_view::FinishBatch() {
    std::uint64_t failed = 0;
    switch (m_batch.Answered([&](std::uint64_t id) { return StartFileLayout(id, "OnOneFileLayoutFin"); }, &failed)) {
    case FileLayoutBatch::Step::Waiting:
    case FileLayoutBatch::Step::Launched: return;
    case FileLayoutBatch::Step::Failed:
        Progress(2, 0);
        SetReady();
        return;
    case FileLayoutBatch::Step::Done: break;
    }
    // Read before Clear, because the choice below still needs it.
    const bool overall = m_batch.overallAfter();
    m_batch.Clear();
    if (overall) {
        LayoutOverall(false);
        return;
    }
    RedrawAll();
    Progress(2, 0);
    m_table->CloseLayoutProgress();
    SetReady();
}

// Finds the failed key from the request if there is one, else from the oldest queued failed start.
// A file of the running batch is closed and counted as answered so that the batch can go on; any
// other failure ends the work here.
int file_relation_view::OnLayoutFailed(std::uintptr_t wParam, std::intptr_t lParam) {
    std::uint64_t key = kOverallKey;
    bool known = false;
    if (lParam && m_table && m_table->FindLayoutRequest(this, lParam, &key)) {
        m_table->RemoveLayoutRequest(this, key);
        known = true;
    } else if (!m_failedStarts.empty()) {
        key = m_failedStarts.front();
        m_failedStarts.pop_front();
        known = true;
    }
    Progress(2, 0);
    LogAndOutput(QString::asprintf("[file_relation_view] errCode=%d ", static_cast<int>(wParam)) +
                     LoadTermString(61318),
                 1);
    const auto& files = m_batch.files();
    if (known && key != kOverallKey && std::find(files.begin(), files.end(), key) != files.end()) {
        // A file that cannot be laid out still ends its part of the batch, closed.
        if (CGraphAttribute* g = GetGraphAttribute())
            if (CGraphNode* file = g->FindNode(key)) ApplyFileOpened(*file, false);
        FinishBatch();
        return 0;
    }
    if (m_bReady && !pairView) ReportLayoutDoneToAll();
    SetReady();
    if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
    return 0;
}

// Takes over a layout read from disk. Box positions come with it, but symbol offsets do not, so
// the boxes marked as opened are laid out again one by one without an overall layout.
int file_relation_view::OnLayoutLoaded() {
    SendOutputMessageList(QStringLiteral("file_relation_view::OnZEPMessageLayoutLoadFinished"), 4);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !m_table) return 0;
    graphPresent = true;
    UpdateGraphExtent();
    changedSinceInitial = false;
    CenterOnFirstNode();
    loadSavedLayout = false;
    m_batch.Clear();
    if (g->nodes.empty() && g->edges.empty()) graphPresent = false;
    m_table->UpdateGraphCounts(g);
    std::vector<std::uint64_t> files;
    for (auto& [key, n] : g->nodes) {
        FileLayoutState& s = m_states[key];
        // The loaded size has to be saved before a closed box is set to the closed size below.
        s.savedWidth = n->width;
        s.savedHeight = n->height;
        if (n->flags & kBoxOpened) {
            s.opened = true;
            files.push_back(key);
        } else {
            s.opened = false;
            s.symbolOffsets.clear();
            n->width = kClosedWidth;
            n->height = kClosedHeight;
        }
        if (n->flags & CGraphNode::kSelected) {
            // The node may be in the selection already, and a second entry would make it count
            // twice. With several selected nodes, findPosition ends up as the last one visited.
            if (std::find(selectedNodes.begin(), selectedNodes.end(), n.get()) == selectedNodes.end())
                selectedNodes.push_back(n.get());
            g->findPosition = key;
        }
    }
    Progress(1, 20);
    Progress(2, 0);
    if (m_bReady && !pairView) ReportLayoutDoneToAll();
    // With no opened box the load is complete. Otherwise LayoutEachFiles sets the view ready,
    // either after the last answer or when a start fails.
    if (files.empty()) {
        RedrawAll();
        SetReady();
    } else {
        LayoutEachFiles(files, false);
    }
    if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
    return 0;
}

// The open state lives in m_states, so it is copied into the node flags before saving;
// OnLayoutLoaded reads the same flag to reopen the boxes.
int file_relation_view::SaveLayout(const QString& path) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !m_table) return -1;
    for (auto& [key, n] : g->nodes) {
        if (IsBoxOpened(*n)) n->flags |= kBoxOpened;
        else n->flags &= ~kBoxOpened;
    }
    return m_table->Save(path, g);
}

// These members hold plain pointers to nodes of the graph, so they have to be emptied before the
// graph is built again, as RebuildFileGraph does.
void file_relation_view::ForgetGraphNodes() {
    ForgetDrawing();
    selectedNodes.clear();
    markedNodes.clear();
    focusNodeForLayout = nullptr;
}

void file_relation_view::RebuildFileGraph() {
    if (!m_table) return;
    ForgetGraphNodes();
    m_table->BuildFileGraph();
    ClearSelection(false);
    const ZepNoPayload payload{};
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_RELATION_GRAPH_REBUILT>(
        payload, ZEP_OBSERVER_SOURCE_RELATION_LIST, false, ZEP_DELIVER_GUI_POST);
}

// Takes one of three ways after the rebuild: a saved layout is loaded through a posted message, an
// unforced call without filter or relayout request reads the current layout file, and everything
// else computes a new layout.
void file_relation_view::RebuildAndLayout(bool force) {
    RebuildFileGraph();
    if (loadSavedLayout) {
        PostZepMessage(this, ZEP_WM_LOAD_LAYOUT, 0, 0);
        return;
    }
    if (!relayoutRequested && !filterOn && !force) {
        graphPresent = false;
        const int r = m_table ? m_table->Load(currentLayoutPath(), this, GetGraphAttribute()) : -1;
        // Only a load that fails at once sets the view ready here; after a successful start
        // OnLayoutLoaded does it.
        if (r != 0) {
            WriteLogSeverity(kLogInfo, "[file_relation_view] Load error code=%d", r);
            SetReady();
        }
        return;
    }
    // Lets the next overall answer write the filtered layout file again if the filter is still on
    // by then.
    filteredSaved = false;
    // The relayout request is passed on as noProgress, so it has to be read before it is reset
    // below.
    const int r = analysisMode == 2 ? BuildCompareAndLayout(relayoutRequested) : BuildAndLayout(relayoutRequested);
    if (r != 0) {
        WriteLogSeverity(kLogInfo, "[file_relation_view] Layout error code=%d", r);
        if (r == -3) {
            SendOutputMessageList(LoadTermString(61303), 3);
            SetReady();
        }
    }
    relayoutRequested = false;
    // The filter is switched off only now because the test further up needed it to choose a new
    // layout over loading the file.
    if (resetFilteredAfterLayout) {
        resetFilteredAfterLayout = false;
        filterOn = false;
    }
}
