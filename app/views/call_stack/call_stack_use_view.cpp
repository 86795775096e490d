/*
 * Lists the call chains through one selected root node as rows of a tree, with a five-line summary
 * above it, and hands them to a report writer and the project folder. A tag cloud selection
 * notification stores the selection and graph; the button, or a selection restored from a project,
 * then starts the calculation, which runs the search on a progress dialog's worker thread. The
 * resulting search.list is the shared state: rows carry only an index into it, and cell texts,
 * clipboard copies, graph highlighting and reports fetch the chain by that index when they need
 * it. Panes are created once, on the first calculation, so code that touches them earlier has to
 * test panesCreated.
 */
#include "views/call_stack/call_stack_use_view.h"

#include "callgraph/partial_graph_request.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "project/analyze_file_select_dlg.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/kits/reports/path_names.h"
#include "views/call_stack/stack_path_html.h"
#include "views/kits/lists/stack_path_rows.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>
#include <QThread>

#include <algorithm>

using namespace treelist;

namespace {

// Bit 60 of impactKey is a flag beside the node id, so it is masked off before the key is used as
// an id or tested for zero; a key holding only this bit counts as no root.
constexpr std::uint64_t kRootBit = std::uint64_t(1) << 60;
struct Column {
    unsigned caption;
    int width;
};
// Captions are term string ids. The order has to match the cells RowTexts returns, and the width
// of the last entry is also the minimum WidenPathColumn starts from.
constexpr Column kColumns[] = {{16, 50}, {17, 90}, {68, 70}, {18, 400}};
constexpr const char* kSignature =
    "void __cdecl call_stack_use_view::OnZEPNotify2(enum ZEPNotifyID,class boost::any &)";

void Log(const std::string& line) { WriteLog("%s", line.c_str()); }

}  // namespace

call_stack_use_view::call_stack_use_view(QWidget* parent) : tagcloud_view(parent) {
    try {
        // On failed allocation the view still works with a null writer; WriteStackUseReport tests
        // for that and reports it instead of writing.
        writer = std::make_unique<call_stack_path_html>();
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "call_stack_use_view::call_stack_use_view", 0);
    }
    for (const ZepOptionKey& key : {ZepOptionKey(opt::kListMembersInCalleePaths), ZepOptionKey(opt::kListMemberLevels), ZepOptionKey(opt::kListColours)})
        AddOptionKey(key);
    reportDialog = OpenStackPathReportDialog;
}

call_stack_use_view::~call_stack_use_view() { Unregister(); }

void call_stack_use_view::OnInitialUpdate() {
    // The button doubles as the mark that this has run: OnCalculate calls here again, because a
    // restored selection can start a calculation before the frame has initialised the view.
    if (button) return;
    button = new QPushButton(LoadTermString(99), this);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    button->setGeometry(15, 10, 240, 30);
    connect(button, &QPushButton::clicked, this, [this] { OnCalculate(); });
    button->show();
}

void call_stack_use_view::CreatePanesOnce() {
    if (panesCreated) return;
    LoadColours();
    firstTree.Create(0, TVS_HASBUTTONS | TVS_HASLINES | 0x1000, 0, 0, width(), height(), this, this, 123);
    for (int c = 0; c < 4; ++c) {
        const std::u16string text = LoadTermString(kColumns[c].caption).toStdU16String();
        firstTree.SetColumnInfo(c, text.c_str(), 0, kColumns[c].width);
    }
    firstTree.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0000));
    // The filter on the viewport sees mouse presses before the tree handles them, which
    // OnCellClick and the right button flag depend on.
    firstTree.Widget()->viewport()->installEventFilter(this);
    firstCountTable.Create(0, TVS_HASBUTTONS | TVS_HASLINES | 0x3000, 0, 0, width(), 100, this, this, 125);
    const std::u16string label = LoadTermString(237).toStdU16String(), value = LoadTermString(240).toStdU16String();
    firstCountTable.SetColumnInfo(0, label.c_str(), 0, 210);
    firstCountTable.SetColumnInfo(1, value.c_str(), 0, 160);
    // Stays hidden until LayOut shows it, once there is a list to summarise.
    firstCountTable.Widget()->hide();
    panesCreated = true;
}

void call_stack_use_view::LayOut() {
    if (!panesCreated) return;
    int top = 0;
    // The summary shows while the host frame's metrics box is checked.
    const bool counts = !countTableShown || countTableShown();
    // With no countTableShown callback set, the summary is shown whenever the list is.
    firstCountTable.Widget()->setVisible(listShown && counts);
    if (listShown && counts) {
        const int rows = static_cast<int>(firstCountTable.Send(TVM_GETCOUNT));
        // Header plus rows plus 4 pixels: with a header of 24 and five rows of 20 the table is 24
        // + 100 + 4 = 128 high, and after the gap of 2 the tree starts at 130. The rows must
        // therefore be filled in before the layout.
        top = int(firstCountTable.Core()->Data()->headerHeight) + rows * int(firstCountTable.Send(TVM_GETITEMHEIGHT)) + 4;
        firstCountTable.Widget()->setGeometry(0, 0, width(), top);
        top += 2;
    }
    // A window lower than the summary would give a negative height, so it is held at 0.
    firstTree.Widget()->setGeometry(0, top, width(), std::max(0, height() - top));
}

void call_stack_use_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (listShown) LayOut();
}

// The root in impactKey wins over the node list. Without one, exactly one selected node serves as
// root; none or several give 0, which UpdateList turns into result 3.
std::uint64_t call_stack_use_view::SelectedRoot() const {
    const std::uint64_t root = selection.impactKey & ~kRootBit;
    if (root) return root;
    return selection.nodeIds.size() == 1 ? selection.nodeIds[0] : 0;
}

// The folder the search works in. A selection title is used as the path itself; otherwise the
// folder is named after the graph file, below the process temp folder. ProjectLoad and ProjectSave
// copy between this folder and the project's, so all of them have to get it from here.
std::filesystem::path call_stack_use_view::PathFolder() const {
    if (!selection.title.isEmpty()) return selection.title.toStdString();
    const std::string title = GetFileTitleFromPath(selection.graphFile.toStdString());
    return std::filesystem::path(GetProcessTempFolder().toStdString()) / platform::SafeFileName(title);
}

void call_stack_use_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (id != ZEP_NOTIFY_OPTION_UPDATE && id != ZEP_NOTIFY_PROJECT_SAVED && id != ZEP_NOTIFY_TAGCLOUD_SELECT)
        return;
    if (id == ZEP_NOTIFY_OPTION_UPDATE && !IsOptionKeyRelevant(id, payload)) return;
    ZepNotifyTrace trace(id, kSignature);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    if (id == ZEP_NOTIFY_OPTION_UPDATE) {
        LoadColours();
        if (listShown) {
            // SIZE_MAX marks the row cache as empty, so the repaint fetches its chains again.
            cachedRow_ = SIZE_MAX;
            firstTree.RefreshAllItems();
            firstTree.Widget()->viewport()->update();
        }
        return;
    }
    if (id == ZEP_NOTIFY_PROJECT_SAVED) {
        ProjectSave();
        return;
    }
    selection = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
    // A graph reopened with its project lists the chains the project holds.
    if (selection.restoring) reviewEnabled = true;
    graph = selection.impactGraph;
    const std::uint64_t root = SelectedRoot();
    const CGraphNode* node = graph && root ? graph->FindNode(root) : nullptr;
    // A variable root stands in the chain's ids but is left out of the displayed node counts: a
    // chain of 5 ids is shown as 4. The same addend goes into the summary and the report.
    nodeCountAdjustment = node && node->IsVariableKind() ? -1 : 0;
    // Must come before the test below, since ProjectLoad switches reviewEnabled off when the
    // project holds no copy of the chains; the view then waits for the button as usual.
    ProjectLoad();
    if (reviewEnabled) {
        OnCalculate();
        return;
    }
    // Unlike SelectedRoot, this takes the first of several selected nodes, so a multiple selection
    // is also compared with the root the list was made for.
    const std::uint64_t shownRoot = (selection.impactKey & ~kRootBit) ? (selection.impactKey & ~kRootBit)
                                    : (selection.nodeIds.empty() ? 0 : selection.nodeIds[0]);
    // The rows belong to another root now. They are hidden and the button comes back, but nothing
    // is searched until it is pressed; clearing listShown is what lets OnCalculate run again.
    if (listShown && shownRoot != rootId) {
        firstTree.Widget()->hide();
        firstCountTable.Widget()->hide();
        button->show();
        button->setEnabled(true);
        listShown = false;
    } else if (!listShown && panesCreated) {
        firstCountTable.Widget()->hide();
    }
}

void call_stack_use_view::OnCalculate() {
    if (listShown) return;
    OnInitialUpdate();
    button->setEnabled(false);
    CreatePanesOnce();
    firstTree.Widget()->show();
    ProjectLoad();
    // The steps after a successful search are ordered: LayOut shows the summary only when
    // listShown is set and sizes it by its row count, so FillSummary and the flag come first.
    if (UpdateList() == 1) {
        if (hostFrame) hostFrame->SetStackListReady();
        FillSummary();
        button->hide();
        listShown = true;
        LayOut();
        firstTree.Send(TVM_SELECTITEM, TVGN_CARET, 0);
    } else {
        firstTree.Widget()->hide();
        // After a cancelled or failed search the button is usable again and listShown is still
        // false, so the calculation can be repeated.
        button->setEnabled(true);
    }
}

// Runs the search behind a modal dialog and fills the tree. Returns 1 when the list is ready, even
// an empty one, 2 when the user stopped it, 3 when there is nothing to search from, and -1 when
// memory ran out. The early returns leave lastResult as the previous run set it.
int call_stack_use_view::UpdateList() {
    firstTree.DeleteAllItems();
    // The cached chain belongs to the old list; row 0 of the new one may be a different chain.
    cachedRow_ = SIZE_MAX;
    const std::uint64_t root = SelectedRoot();
    // Several nodes without a root in the key give no single start for the chains.
    if (selection.nodeIds.size() > 1 && !(selection.impactKey & ~kRootBit)) return 3;
    CGraphNode* node = graph && root ? graph->FindNode(root) : nullptr;
    if (!node) return 3;
    // The chains are searched on their own: a path listing cancelled or still
    // running does not hold them back.
    if (selection.stackConsumptionRequest == 0) return 3;

    search.graph = graph;
    search.root = node;
    // The partial graph's levels bound the paths, as they bound the chains.
    callerLimit = static_cast<int>(static_cast<std::int64_t>(selection.callerLevel));
    calleeLimit = static_cast<int>(static_cast<std::int64_t>(selection.calleeLevel));
    search.callerLimit = callerLimit;
    search.calleeLimit = calleeLimit;
    search.comparison = ProjectMode == ZEP_MODE_COMPARE;
    // Chains copied from the project are kept only if that copy was readable; after a damaged one
    // the search has to make them anew.
    search.keepRestored = reviewEnabled && !projectDataDamaged;
    search.projectVersion = ProjectManager::Instance().GetOption(opt::kProjectFileVersion).toStdString();
    search.log = Log;
    // The question is asked on the GUI thread; the worker waits for the answer.
    search.askGoOn = [this] {
        bool goOn = true;
        auto ask = [&] {
            QString text = LoadTermString(18) + LoadTermString(121);
            goOn = ZepMessageBox(text, ZEP_MB_OKCANCEL) == ZEP_IDOK;
        };
        // A blocking queued call to the thread one is already on would deadlock, so on the GUI
        // thread the question is asked directly. From the worker the call blocks until the box is
        // closed, which is why ask may write to the local goOn by reference.
        if (QThread::currentThread() == thread()) ask();
        else QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
        return goOn;
    };
    // Worked out before the worker starts and captured by value, so the thread does not read the
    // selection for it.
    const std::filesystem::path folder = PathFolder();

    CProgressDialog dialog(this);
    dialog.SetMessage(LoadTermString(77));
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = &dialog;
    dialog.SetThreadParam(&context);
    dialog.SetThreadEntry([this, folder](ProgressThreadContext* c) -> unsigned {
        bool stopped = false;
        unsigned polls = 0;
        // A wait on the event costs a system call: it is looked at every 1024th step.
        search.cancelled = [c, &stopped, &polls] {
            // The first call looks at the event (polls is 0), then calls 1025, 2049 and so on.
            // Once stopped is set it stays set and the event is not asked again, so a stop cannot
            // be lost between two looks.
            if (!stopped && (polls++ & 1023) == 0 && c->stopEvent && c->stopEvent->IsSignalledNow()) stopped = true;
            return stopped;
        };
        int r = 3;
        try {
            r = search.MakePathList(folder);
        } catch (const std::bad_alloc&) {
            WriteLog("CMemoryException at func[%s] line[%d]", "call_stack_use_view::ThreadEntry_UpdateList", 636);
            r = -1;
        }
        // The callback refers to stopped and polls, locals of this thread body; it must not
        // outlive them inside search.
        search.cancelled = {};
        // Both 0 (no chains) and 1 count as finished, unless a stop was seen: 1 with stopped set
        // becomes 2, 0 without it becomes 1 and leads to an empty list with a summary of zeros.
        // Other codes pass through unchanged.
        lastResult = (r == 0 || r == 1) ? (stopped ? 2 : 1) : r;
        if (r == 0) search.list.clear();  // no paths: nothing left of an earlier list
        if (c->dialog) PostZepMessage(c->dialog, ZEP_WM_PROGRESS_END, lastResult == 1 ? 1 : 3, 0);
        return 0;
    });
    dialog.DoModalAndStartThread(true);

    // A partial list is not kept: the summary and the report must not work from chains of an
    // unfinished search.
    if (lastResult != 1) {
        search.list.clear();
        if (panesCreated) firstCountTable.DeleteAllItems();
    }
    if (lastResult == -1) {
        ZepMessageBox(LoadTermString(73), ZEP_MB_OK);
        if (hostFrame) hostFrame->CloseFrame();
        // One level less on each side than the search went, never below
        // the root alone: level -1 is every level, and a side the search did
        // not take past its root (its level 0, or the other side ran out of
        // memory first) would ask for more than the graph that did not fit.
        // A path file that does not read fails only a join of halves of both
        // sides, each gone a level at least: that request stays as it was.
        const auto smaller = [](std::int32_t deepest) { return std::max(deepest - 1, 0); };
        // For example, a search that reached 4 caller levels and 0 callee levels asks for 3 and 0.
        // When the key names the root, the request is marked as single-rooted with a count of 1,
        // whatever nodeIds holds.
        smallerGraph = {smaller(search.deepest[0]), smaller(search.deepest[1]), (selection.impactKey & ~kRootBit) != 0,
                        (selection.impactKey & ~kRootBit) ? 1 : std::int32_t(selection.nodeIds.size()), root};
        PartialGraphLevelRequest request;
        request.callerLevel = smallerGraph.callerLimit;
        request.calleeLevel = smallerGraph.calleeLimit;
        request.rootId = smallerGraph.rootId;
        request.singleRoot = smallerGraph.singleRoot ? 1 : 0;
        request.nodeCount = smallerGraph.rootCount;
        if (!SendPartialGraphRequest(request))
            WriteLog("<call_stack_use_view::UpdateList> no call graph view for a smaller graph");
    }
    if (lastResult == 1) {
        // Rows are inserted without texts; the tree asks for them through Notify when it draws
        // them, so search.list has to stay unchanged while the rows exist.
        if (!InsertPathRows(firstTree, search.list.size())) return lastResult = -1;
        WidenPathColumn();
        // OnZEPNotify compares later selections with this to decide whether the shown list still
        // fits.
        rootId = root;
        selectionId = static_cast<std::int64_t>(root);
        viewTitle = QString::fromStdString(GetFileTitleFromPath(selection.graphFile.toStdString()));
    }
    return lastResult;
}


// Fills the five summary lines: number of chains, total of the first row, total of the last row,
// largest and smallest node count. The two totals are read by position and not compared, so they
// are the extremes only as long as search.list is ordered by total. An empty list gives five
// zeros.
void call_stack_use_view::FillSummary() {
    firstCountTable.DeleteAllItems();
    const auto& list = search.list;
    std::int64_t values[5] = {static_cast<std::int64_t>(list.size()), 0, 0, 0, 0};
    if (!list.empty()) {
        CallStackPath first, last;
        search.GetPathNodes(0, first);
        search.GetPathNodes(list.size() - 1, last);
        values[1] = first.total;
        values[2] = last.total;
        auto [low, high] = std::minmax_element(list.begin(), list.end(),
                                               [](const auto& a, const auto& b) { return a.nodeSum < b.nodeSum; });
        // The sums count every id in the chain, so the variable root is taken off here as well: a
        // largest sum of 7 shows as 6.
        values[3] = high->nodeSum + nodeCountAdjustment;
        values[4] = low->nodeSum + nodeCountAdjustment;
    }
    for (int r = 0; r < 5; ++r) {
        summary[r] = values[r];
        // The labels are the consecutive term strings 78 to 82, in the order of values.
        const std::u16string label = LoadTermString(78 + unsigned(r)).toStdU16String();
        const HTREEITEM item = firstCountTable.InsertItem(label.c_str());
        if (!item) break;
        const std::u16string value = QString::number(values[r]).toStdU16String();
        firstCountTable.SetItemText(item, value.c_str(), 1);
    }
    firstCountTable.Widget()->viewport()->update();
}

QString call_stack_use_view::FormatPathText(const CallStackPath& path) const {
    return ChainText(graph, path.ids, LibraryNodeName);
}

// Formats every chain once to measure it, so the cost grows with the whole list and not with the
// visible rows. The column never gets narrower than its initial width.
void call_stack_use_view::WidenPathColumn() {
    // The whole chain is the answer: the column is as wide as the longest.
    const QFontMetrics metrics(firstTree.Widget()->font());
    int widest = kColumns[3].width;
    CallStackPath p;
    for (std::size_t r = 0; r < search.list.size(); ++r)
        if (search.GetPathNodes(r, p)) widest = std::max(widest, metrics.horizontalAdvance(FormatPathText(p)) + 16);
    firstTree.Send(TLM_SETCOLUMNWIDTH, 3, widest);
}

// The four cells of a row, in column order. The tree asks for one cell at a time, so the last
// chain is cached and drawing a row fetches it once instead of four times. Whoever changes the
// list has to reset cachedRow_.
QStringList call_stack_use_view::RowTexts(std::size_t row) const {
    if (cachedRow_ != row) {
        cachedPath_ = CallStackPath{};
        search.GetPathNodes(row, cachedPath_);
        cachedRow_ = row;
    }
    const CallStackPath& p = cachedPath_;
    // Rows count from 0 inside and from 1 on screen: row 0 is shown as number 1.
    return {RowNumberText(static_cast<std::int64_t>(row) + 1), QString::number(p.total),
            QString::number(static_cast<std::int64_t>(p.ids.size()) + nodeCountAdjustment), FormatPathText(p)};
}

LRESULT call_stack_use_view::Notify(TreeListCore& control, NMHDR* header) {
    if (&control != firstTree.Core()) return 0;
    const int code = static_cast<int>(header->code);
    if (code == static_cast<int>(TVN_SELCHANGEDW)) {
        // A right click also moves the selection, but should open the menu without highlighting
        // the chain in the graph. The flag set by the press is used up by this one change.
        if (!rightButtonDown) ShowGraphPath(1);
        rightButtonDown = false;
    } else if (code == static_cast<int>(TVN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (!(info->item.mask & TVIF_TEXT)) return 0;
        const int column = RequestedColumn(*info);
        // The item's lParam is the index into search.list.
        const QStringList cells = RowTexts(static_cast<std::size_t>(info->item.lParam));
        AnswerCellText(firstTree, *info, cells.value(column));
        firstTree.Core()->SetCellColor(static_cast<std::uint32_t>(info->item.hItem), std::uint32_t(column),
                                       colours.normal, false);
    }
    return 0;
}

// Copies the row under the caret, or just its cell in the caret column, and returns the copied
// text. Does nothing and returns an empty string while the tree lacks the keyboard focus or has no
// current item.
QString call_stack_use_view::CopySelection(bool wholeRow) {
    if (!panesCreated || !firstTree.Widget()->hasFocus()) return {};
    const auto item = static_cast<std::uint32_t>(firstTree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!firstTree.Send(TVM_GETITEMW, 0, &tv)) return {};
    const auto row = static_cast<std::size_t>(tv.lParam);
    const QStringList cells = RowTexts(row);
    QString text;
    if (wholeRow) {
        QStringList quoted;
        for (const QString& c : cells) quoted << QStringLiteral("\"%1\"").arg(c);
        // A whole row becomes quoted cells parted by tabs, such as "1", "320", "4" and the chain.
        text = quoted.join(u'\t');
    } else {
        text = cells.value(int(firstTree.Core()->Data()->caretColumn));
    }
    CopyTextToClipboard(text);
    return text;
}

// Highlights the chain of the current row in the host frame's graph; without a current row it
// passes an empty path instead. The argument is not used.
void call_stack_use_view::ShowGraphPath(int) {
    const auto item = static_cast<std::uint32_t>(firstTree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    CallStackPath path;
    // Item handles are taken to count from 1 in row order, so handle 5 is row 4 and handle 0 means
    // no item.
    const int row = static_cast<int>(item) - 1;
    if (item && row >= 0) {
        search.GetPathNodes(std::size_t(row), path);
        // Remembered even without a host frame: WriteStackUseReport falls back on it when it gets
        // no row.
        lastHighlighted = row;
    }
    if (!hostFrame) return;
    if (path.ids.empty()) {
        hostFrame->ShowPathInGraph({}, 1, 1);
        highlightedItem_ = 0;
    } else if (item != highlightedItem_) {
        hostFrame->ShowPathInGraph(path.ids, 1, 0);
        highlightedItem_ = item;
    }
}

// Handles the press on a row that is already selected, for which no selection change follows, for
// instance after a right click selected it without highlighting. A press on another row fails the
// TVIS_SELECTED test here and reaches ShowGraphPath through Notify.
void call_stack_use_view::OnCellClick(int x, int y) {
    TVHITTESTINFO hit;
    hit.pt = {x, y};
    const auto item = static_cast<std::uint32_t>(firstTree.Send(TVM_HITTEST, 0, &hit));
    if (item && item != highlightedItem_ && (firstTree.GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED))
        ShowGraphPath(1);
    // A right click on the selected row changes no selection and leaves the flag set; without this
    // reset the next left click would be taken for a right one.
    rightButtonDown = false;
}

void call_stack_use_view::OnMenuCommand(int command) {
    RunStackPathMenuCommand(
        command, [this](bool wholeRow) { CopySelection(wholeRow); },
        [this](int kind) {
            if (reportDialog) reportDialog(this, false, kind);
        });
}

bool call_stack_use_view::eventFilter(QObject* watched, QEvent* event) {
    if (!panesCreated || watched != firstTree.Widget()->viewport()) return tagcloud_view::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return ZEPCView::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // Before the list moves its selection: the press on the selected row is seen here.
        if (mouse->button() == Qt::LeftButton) {
            OnCellClick(mouse->position().toPoint().x(), mouse->position().toPoint().y());
            FocusHoldingFrame();
        } else if (mouse->button() == Qt::RightButton) rightButtonDown = true;
        return ZEPCView::eventFilter(watched, event);
    }
    if (mouse->button() != Qt::RightButton) return ZEPCView::eventFilter(watched, event);
    // The release is passed to the tree by hand because the filter swallows it below. The menu
    // opens only when there are rows to act on.
    SendRightButtonUp(firstTree, *mouse);
    if (firstTree.Send(TVM_GETCOUNT) > 0) OnMenuCommand(TrackStackPathMenu(mouse->globalPosition().toPoint(), this));
    return true;
}

std::vector<std::uint64_t> call_stack_use_view::PathNodes(int index) {
    CallStackPath path;
    search.GetPathNodes(static_cast<std::size_t>(index), path);
    return path.ids;
}

// Writes one chain (part) or the whole list as a report into folder. A negative row means the last
// highlighted one. Returns true only for a finished report; a failure is also reported in the
// output, a cancelled run just returns false.
bool call_stack_use_view::WriteStackUseReport(const ZEPNotify_TagCloudSelectParam& o, const CancelCheck& cancelled, bool part,
                                              const QString& folder, int row) {
    if (row < 0) row = lastHighlighted;
    if (!writer) {
        SendOutputMessageList(QStringLiteral("<call_stack_use_view> no report writer: %1 not written").arg(folder), 1);
        return false;
    }
    // The writer is reused between reports, so the chains of the previous one have to go first.
    writer->paths.clear();
    writer->nodeCountAddend = nodeCountAdjustment;
    auto take = [&](std::size_t r) {
        CallStackPath p;
        search.GetPathNodes(r, p);
        writer->paths.push_back(std::move(p));
    };
    if (part) {
        if (row >= 0) take(std::size_t(row));
    } else {
        for (std::size_t r = 0; r < search.list.size(); ++r) take(r);
    }
    writer->imageRows = o.imageRows;
    writer->imageColumns = o.imageColumns;
    writer->noImages = o.noPicture != 0;
    writer->firstNumber = row;
    writer->TakeBuilds();
    std::string error;
    const ReportResult result = writer->WriteReport(folder.toStdString(), cancelled, false, error);
    if (result == ReportResult::Failed) SendOutputMessageList(QString::fromStdString(error), 1);
    return result == ReportResult::Done;
}

// Brings the project's copy of the chains into the work folder, once per view. A readable copy
// sets projectDataLoaded; a damaged one also sets projectDataDamaged and keeps reviewEnabled, so
// the list is still made, by a new search; with no copy reviewEnabled goes off and the button
// decides.
void call_stack_use_view::ProjectLoad() {
    if (!reviewEnabled || projectDataLoaded) return;
    const std::string title = platform::SafeFileName(GetFileTitleFromPath(selection.graphFile.toStdString()));
    const std::filesystem::path P =
        std::filesystem::path(ProjectManager::Instance().GetOption(opt::kProjectFolder).toStdString()) / title;
    bool damaged = false;
    auto report = [&damaged](const std::filesystem::path& file, const std::string& why) {
        damaged = true;
        ReportDamagedProjectFile(QString::fromStdString(file.string()), QString::fromLocal8Bit(why.c_str()));
    };
    if (LoadStackPathCopy(P, PathFolder(), search, Log, report)) projectDataLoaded = true;
    else if (damaged) projectDataLoaded = projectDataDamaged = true;  // the restore goes on, searching
    else reviewEnabled = false;
}

void call_stack_use_view::ProjectSave() {
    const std::string title = platform::SafeFileName(GetFileTitleFromPath(selection.graphFile.toStdString()));
    const std::filesystem::path P =
        std::filesystem::path(ProjectManager::Instance().GetOption(opt::kProjectFolder).toStdString()) / title;
    // A copy that did not read is kept aside before new files replace it.
    QStringList together;
    // The three files form one set, so they are put aside together. If that fails, the save ends
    // before anything in the project folder is replaced.
    for (const char* name : {"idx_prev", "idx_next", "stackpath_both"})
        together << QString::fromStdString((P / name).string());
    try {
        KeepDamagedProjectFiles(together);
    } catch (const std::exception& e) {
        SendOutputMessageList(QString::fromLocal8Bit(e.what()), 1);
        return;
    }
    // A save that fails keeps the old file; the user is told at level 1.
    SaveStackPathCopy(PathFolder(), P, search, [](const std::string& line) {
        Log(line);
        SendOutputMessageList(QString::fromStdString(line), 1);
    });
}
