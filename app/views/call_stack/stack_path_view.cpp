/*
 * Keeps a list of stack paths and shows it as a four-column tree, one row per path. The list
 * arrives by notification or is read from the project folder, and RebuildTree turns it into rows
 * whose texts are fetched on request through Notify and CellText. Window messages hand the same
 * list, the current path and the report writing to other views. Selecting a row sends its function
 * ids to the call graph. OnInitialUpdate has to create the tree before rows can exist, and a list
 * is saved after it was received or read successfully.
 */
#include "views/call_stack/stack_path_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "framework/doc_templates.h"
#include "framework/zep_requests.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/analyze_file_select_dlg.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/kits/panes/graph_links.h"
#include "views/call_stack/stack_path_html.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/call_stack/root_stack_paths.h"
#include "core/view_ids/call_stack_ids.h"
#include "core/zep_payload.h"

#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStringList>

#include <new>

using namespace treelist;

namespace {

// The caption is a term string number for LoadTermString; a negative width stands for kAutoWidth,
// so the fourth column starts at 400 and RebuildTree widens it to fit.
struct Column {
    unsigned caption;
    int width;
};
constexpr Column kColumns[] = {{16, 50}, {17, 90}, {68, 70}, {18, -1}};
constexpr int kAutoWidth = 400;
constexpr const char* kSignature = "void __cdecl CStackPathView::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";

// The whole chain over the main graph (the one the search walked).
QString MainGraphChainText(const std::vector<std::uint64_t>& ids) {
    // Without a table the graph is passed on as null, and the names still come from
    // LibraryNodeName.
    const CCallGraphTable* table = CCallGraphTable::Instance();
    return ChainText(table ? table->MainGraph() : nullptr, ids, LibraryNodeName);
}

std::filesystem::path StackUseAllPath() {
    return std::filesystem::path(ProjectManager::Instance().GetOption(opt::kProjectFolder).toStdString()) / "StackUseAll";
}

// The parent of ".../StackUseAll" is the project folder, so the outcome file lies beside the list
// and not below it.
std::filesystem::path StackOutcomePath() { return StackUseAllPath().parent_path() / kStackSearchOutcomeFile; }

}  // namespace

// The call graph view's report thread reaches the view only through its
// messages, which run on the view's thread while the worker waits.
class StackPathViewLink : public StackPathWindow {
public:
    explicit StackPathViewLink(CStackPathView* view) : view_(view) {}
    // The request fills a local copy of the view's list, which is why the id vectors can be moved
    // out of it without touching the view. With the view gone the result is empty.
    std::vector<std::vector<std::uint64_t>> StackPaths() override {
        std::vector<CallStackPath> paths;
        if (view_) SendZepRequest<ZEP_WM_FRAME_1295>(view_, paths);
        std::vector<std::vector<std::uint64_t>> ids;
        ids.reserve(paths.size());
        for (CallStackPath& p : paths) ids.push_back(std::move(p.ids));
        return ids;
    }
    int CurrentPath() override { return view_ ? int(SendZepMessage(view_, ZEP_WM_FRAME_1296)) : 0; }
    // Repacks the report thread's values into the request that WriteFullReport reads. The request
    // lives on this stack frame, so the message has to be finished before `failed` is read; a view
    // that is gone counts as not written.
    bool PicturesWritten(const StackPathReportParam& p) override {
        StackUseReportRequest request;
        request.kind = p.kind;
        request.pathIndex = p.pathIndex;
        request.imageRows = p.rows;
        request.imageColumns = p.columns;
        request.folder = p.folder;
        request.noImages = p.noPictures;
        if (!view_) return false;
        SendZepRequest<ZEP_WM_FRAME_1297>(view_, request);
        return !request.failed;
    }
    // Becomes null by itself when the graph view is destroyed first, so the destructor of
    // CStackPathView does not reach into a dead host.
    QPointer<QObject> graph;

private:
    // A QPointer as well: each method tests it, because the link may be asked after the view has
    // gone.
    QPointer<CStackPathView> view_;
};

CStackPathView::CStackPathView(QWidget* parent)
    : ZEPCView(call_stack_ids::kStackPathTemplate, call_stack_ids::kStackPathObserver,
               call_stack_ids::kStackPathIcon, ZepDockSettings{true, 1, QRect(0, 0, 180, 120), ZEP_OBSERVER_OUTPUT, false},
               parent) {
    try {
        // If memory runs out the view still opens with a null writer; WriteFullReport tests for
        // that and reports the failure.
        writer = std::make_unique<call_stack_path_html>();
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CStackPathView::CStackPathView", 37);
    }
    reportDialog = OpenStackPathReportDialog;
}

CStackPathView::~CStackPathView() {
    // Shown as a window of its own, the view would be closed by ~QWidget, and
    // the focus leaving its tree would notify what is left of it.
    if (isWindow()) hide();
    // The host is cleared only while it still points at this link. If another view has linked
    // itself since, its link has to stay.
    if (auto* host = link_ ? dynamic_cast<StackPathWindowHost*>(link_->graph.data()) : nullptr)
        if (host->LinkedStackPathWindow() == link_.get()) host->LinkStackPathWindow(nullptr);
    Unregister();
}

// Called when the view is first set up and again with each received list, since the call graph
// view may not have been registered the first time. The link object is made once; later calls just
// point it at the graph view found now.
void CStackPathView::LinkCallGraphView() {
    ZEPObserver* graph = ZEPSubject::Instance().FindObserver(ZEP_OBSERVER_CALLGRAPH);
    auto* host = dynamic_cast<StackPathWindowHost*>(graph);
    if (!host) return;
    if (!link_) link_ = std::make_unique<StackPathViewLink>(this);
    link_->graph = dynamic_cast<QObject*>(graph);
    host->LinkStackPathWindow(link_.get());
}

// Runs its body once; a second call would create the tree and its columns again.
void CStackPathView::OnInitialUpdate() {
    if (initialised_) return;
    tree.Create(0, TVS_HASBUTTONS | TVS_HASLINES | 0x1000, 0, 0, width(), height(), this, this, 123);
    for (int c = 0; c < 4; ++c) {
        const std::u16string text = LoadTermString(kColumns[c].caption).toStdU16String();
        tree.SetColumnInfo(c, text.c_str(), 0, kColumns[c].width < 0 ? kAutoWidth : kColumns[c].width);
    }
    tree.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0000));
    // The viewport receives the mouse events, so the filter for the context menu has to sit there
    // and not on the tree widget.
    tree.Widget()->viewport()->installEventFilter(this);
    tree.Widget()->show();
    // Set after the tree is complete, because ShowSearchNote lays the tree out as soon as this is
    // true.
    initialised_ = true;
    LinkCallGraphView();
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_STACK_PATH_WINDOW>(static_cast<QObject*>(this), ZEP_OBSERVER_MAINFRAME, false, 0);
}

void CStackPathView::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    ShowSearchNote();
}

// Sets the note's text and also lays out the view, which is why resizeEvent calls it. The label is
// created with the first non-empty note and afterwards just hidden or shown.
void CStackPathView::ShowSearchNote() {
    if (!note_ && !searchNote.isEmpty()) {
        note_ = new QLabel(this);
        note_->setWordWrap(true);
        note_->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; padding: 2px; }"));
    }
    if (note_) {
        note_->setText(searchNote);
        note_->setVisible(!searchNote.isEmpty());
    }
    if (initialised_ && tree.Widget()) {
        // The note takes the height its wrapped text needs at this width and the tree gets the
        // rest: in a view 300 high, a note of 32 leaves the tree 268 from y = 32. The lower bound
        // of 0 covers a view smaller than its note.
        const int top = note_ && note_->isVisible() ? note_->heightForWidth(width()) : 0;
        if (note_) note_->setGeometry(0, 0, width(), top);
        tree.Widget()->setGeometry(0, top, width(), std::max(0, height() - top));
    }
}

// Does nothing until the tree exists. The row map is emptied with the rows, since its keys are
// item handles, and the chain texts are built before the rows so that display requests find them
// ready.
void CStackPathView::RebuildTree() {
    if (!tree.Core()) return;
    tree.DeleteAllItems();
    itemMap.clear();
    chainTexts_.clear();
    int widest = kAutoWidth;
    const QFontMetrics metrics(tree.Widget()->font());
    for (const CallStackPath& p : paths) {
        chainTexts_.push_back(MainGraphChainText(p.ids));
        // The measured text gets 16 pixels of room. A longest chain of 620 gives a column of 636,
        // while one of 200 leaves it at 400.
        widest = std::max(widest, metrics.horizontalAdvance(chainTexts_.back()) + 16);
    }
    // The whole chain is the answer: the column is as wide as the longest.
    tree.Send(TLM_SETCOLUMNWIDTH, 3, widest);
    // The callback records which path each new handle shows; OnPathSelected and RowCopyText depend
    // on this map.
    InsertPathRows(tree, paths.size(), [this](std::size_t i, std::uint32_t item) { itemMap[item] = i; });
    tree.Widget()->viewport()->update();
}

// The index counts from 0 and the shown number from 1. An index or column out of range gives an
// empty text.
QString CStackPathView::CellText(std::size_t index, int column) const {
    if (index >= paths.size()) return {};
    const CallStackPath& p = paths[index];
    switch (column) {
        case 0: return RowNumberText(static_cast<std::int64_t>(index) + 1);
        case 1: return QString::number(p.total);
        case 2: return QString::number(p.ids.size());
        // Falls back to building the chain when the cached texts are fewer than the paths, as
        // between a new list and the next RebuildTree.
        case 3: return index < chainTexts_.size() ? chainTexts_[index] : MainGraphChainText(p.ids);
        default: return {};
    }
}

LRESULT CStackPathView::Notify(TreeListCore& control, NMHDR* header) {
    if (&control != tree.Core()) return 0;
    const int code = static_cast<int>(header->code);
    if (code == static_cast<int>(TVN_SELCHANGEDW)) {
        OnPathSelected();
    } else if (code == static_cast<int>(TVN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (!(info->item.mask & TVIF_TEXT)) return 0;
        // The item data is the row index that InsertPathRows stored, so no handle lookup is needed
        // here.
        AnswerCellText(tree, *info, CellText(static_cast<std::size_t>(info->item.lParam), RequestedColumn(*info)));
    }
    return 0;
}

// Takes the caret row as the current path. A path without functions still becomes current, but
// nothing is sent to be marked.
void CStackPathView::OnPathSelected() {
    const auto item = static_cast<std::uint32_t>(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const auto found = itemMap.find(item);
    if (!item || found == itemMap.end() || found->second >= paths.size()) return;
    // Copied, so the ids sent stay valid even if a receiver causes `paths` to be replaced during
    // the notification.
    std::vector<std::uint64_t> ids = paths[found->second].ids;
    currentPath = static_cast<int>(found->second);
    if (ids.empty()) return;
    const auto payload = ids;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_STACK_PATH_MARK>(payload, ZEP_OBSERVER_CALLGRAPH, false, 0);
}

void CStackPathView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    // The frame's view initialisation after an open waits for every view's
    // ready flag; this view has nothing to draw for the mode changes.
    if (id == ZEP_NOTIFY_ANALYZE_PROJECT_READY || id == ZEP_NOTIFY_COMPARE_PROJECT_READY) {
        DispCompleted = true;
        return;
    }
    // Other notifications leave before the trace and the lock are taken.
    if (id != ZEP_NOTIFY_OPTION_UPDATE && id != ZEP_NOTIFY_PROJECT_SAVED &&
        id != ZEP_NOTIFY_STACK_PATH_COMPUTED)
        return;
    ZepNotifyTrace trace(id, kSignature);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    if (id == ZEP_NOTIFY_OPTION_UPDATE) {
        RebuildTree();
        DispCompleted = true;
    } else if (id == ZEP_NOTIFY_PROJECT_SAVED) {
        ProjectSave();
    } else {
        std::vector<CallStackPath> received = ZepPayload<ZEP_NOTIFY_STACK_PATH_COMPUTED>(payload);
        // The list this view answered with comes back unsearched: its note stands.
        if (received != paths) {
            searchOutcome = LastStackSearchOutcome();
            searchNote = StackSearchNote(searchOutcome);
        }
        // The new list has to be in place before RebuildTree reads it; the note goes first so the
        // tree already has its final area.
        paths = std::move(received);
        ShowSearchNote();
        listKnown_ = true;
        LinkCallGraphView();
        RebuildTree();
        ++listsReceived;
    }
}

// True means the file was dealt with, even if it was damaged and the list is now empty. A missing
// file gives false and leaves `loaded` unset, so a later call looks again. Rows are not built
// here.
bool CStackPathView::ProjectLoad() {
    if (loaded) return true;
    const auto file = StackUseAllPath();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    // Set before reading, so a damaged file is read and reported once.
    loaded = true;
    try {
        LoadStackPathListFile(file, paths);
    } catch (const std::exception& e) {
        WriteLog("<CStackPathView::ProjectLoad> Deserialize error strFile=%s", file.c_str());
        // Nothing of a damaged list is shown: the chains are searched again,
        // and the save that stores them keeps the damaged file aside.
        paths.clear();
        ReportDamagedProjectFile(QString::fromStdString(file.string()), QString::fromLocal8Bit(e.what()));
        return true;
    }
    listKnown_ = true;
    // How the search of the stored list ended: a damaged file is said and
    // the list shown without a note, as one whose search finished.
    const auto outcomeFile = StackOutcomePath();
    if (std::filesystem::exists(outcomeFile, ec)) {
        try {
            LoadStackSearchOutcome(outcomeFile, searchOutcome);
        } catch (const std::exception& e) {
            searchOutcome = {};
            ReportDamagedProjectFile(QString::fromStdString(outcomeFile.string()), QString::fromLocal8Bit(e.what()));
        }
    }
    searchNote = StackSearchNote(searchOutcome);
    ShowSearchNote();
    return true;
}

void CStackPathView::ProjectSave() {
    // A list never set nor read would replace the stored one by nothing.
    if (!listKnown_) return;
    const auto file = StackUseAllPath();
    try {
        // Has to come before the save, which writes to the same path.
        KeepDamagedProjectFile(QString::fromStdString(file.string()));
        SaveStackPathListFile(file, paths);
    } catch (const std::exception& e) {
        WriteLog("<CStackPathView::ProjectSave> Serialize error strFile=%s", file.c_str());
        SendOutputMessageList(QStringLiteral("<CStackPathView::ProjectSave> %1").arg(QString::fromLocal8Bit(e.what())), 1);
        // The outcome file is left alone when its list could not be stored.
        return;
    }
    // Only a search that stopped at its bound has something to say; a list
    // from a finished one takes away what an earlier one said.
    const auto outcomeFile = StackOutcomePath();
    try {
        KeepDamagedProjectFile(QString::fromStdString(outcomeFile.string()));
        if (!searchOutcome.complete) SaveStackSearchOutcome(outcomeFile, searchOutcome);
        else std::filesystem::remove(outcomeFile);
    } catch (const std::exception& e) {
        WriteLog("<CStackPathView::ProjectSave> Serialize error strFile=%s", outcomeFile.c_str());
        SendOutputMessageList(QStringLiteral("<CStackPathView::ProjectSave> %1").arg(QString::fromLocal8Bit(e.what())), 1);
    }
}

bool CStackPathView::OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t lParam, std::intptr_t* result) {
    switch (message) {
        case ZEP_WM_FRAME_1295:
            ZepRequest<ZEP_WM_FRAME_1295>(lParam) = paths;
            *result = 0;
            return true;
        case ZEP_WM_FRAME_1296:
            *result = currentPath;
            return true;
        case ZEP_WM_FRAME_1297:
            WriteFullReport(ZepRequest<ZEP_WM_FRAME_1297>(lParam));
            *result = 0;
            return true;
        case ZEP_WM_STACK_TOP_PATHS:
            // The project file is read only when no list is held; a result of 0 tells the sender
            // that there are no paths.
            if (paths.empty()) ProjectLoad();
            ZepRequest<ZEP_WM_STACK_TOP_PATHS>(lParam) = paths;
            *result = static_cast<std::intptr_t>(paths.size());
            return true;
        default: return false;
    }
}

void CStackPathView::WriteFullReport(StackUseReportRequest& request) {
    // A negative index means the current row: with -1 and currentPath 2, kind 1 reports paths[2]
    // and firstNumber is 2. An index past the end leaves the writer without paths.
    const int index = request.pathIndex < 0 ? currentPath : request.pathIndex;
    if (!writer) {
        SendOutputMessageList(QStringLiteral("<CStackPathView> no report writer: %1 not written").arg(request.folder), 1);
        request.failed = true;
        return;
    }
    // Kind 0 lists every path; kinds 1 and 2 the one they picture.
    writer->paths.clear();
    if (request.kind == 0) writer->paths = paths;
    else if (index >= 0 && std::size_t(index) < paths.size()) writer->paths.push_back(paths[std::size_t(index)]);
    writer->nodeCountAddend = 0;
    writer->noImages = request.noImages;
    writer->imageRows = request.imageRows;
    writer->imageColumns = request.imageColumns;
    writer->firstNumber = index;
    writer->searchNote = searchNote;
    writer->TakeBuilds();
    std::string error;
    if (writer->WriteReport(request.folder.toStdString(), {}, true, error) == ReportResult::Failed) {
        request.failed = true;
        SendOutputMessageList(QString::fromStdString(error), 1);
    }
}

// Gives the caret row's cell, or the whole row as four quoted cells with tabs between, such as "
// 1", "320", "3" and the chain. The result is empty without focus or a known row.
QString CStackPathView::RowCopyText(bool wholeRow) const {
    // As the stack usage pane: only a list that has the keyboard focus is copied from.
    if (!tree.Widget() || !tree.Widget()->hasFocus()) return {};
    const auto item = static_cast<std::uint32_t>(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const auto found = itemMap.find(item);
    if (!item || found == itemMap.end()) return {};
    auto cell = [&](int c) {
        return CellText(found->second, c);
    };
    if (!wholeRow) return cell(std::max(0, int(tree.Core()->Data()->caretColumn)));
    QStringList parts;
    for (int c = 0; c < 4; ++c) parts << QStringLiteral("\"%1\"").arg(cell(c));
    return parts.join(u'\t');
}

void CStackPathView::OnMenuCommand(int command) {
    RunStackPathMenuCommand(
        command,
        [this](bool wholeRow) {
            const QString text = RowCopyText(wholeRow);
            // An empty text is not copied, so the clipboard keeps what it had.
            if (!text.isEmpty()) CopyTextToClipboard(text);
        },
        [this](int kind) {
            if (reportDialog) reportDialog(this, true, kind);
        });
}

bool CStackPathView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && tree.Widget() && watched == tree.Widget()->viewport() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The tree sees the release too (its right-click notification), then the menu runs.
        SendRightButtonUp(tree, *mouse);
        OnMenuCommand(TrackStackPathMenu(mouse->globalPosition().toPoint(), this));
        // The release was already passed to the tree above; letting it through would deliver it
        // twice.
        return true;
    }
    return ZEPCView::eventFilter(watched, event);
}
