/*
 * Drives the call-chain lists of one selected root. On a new selection the marks of the old root
 * are stored, then UpdateList finds the new root, counts its chains, sizes the store from the
 * count and lists the rows in a second run. Both runs share one walk object on a worker thread
 * while the GUI thread sits in a modal dialog, so the worker passes its questions and the opening
 * of branches back to it. The caller view counts both directions; the callee view lists only after
 * the callers are listed. The review marks are put back last.
 */
#include "views/call_stack/call_stack_list_view.h"

#include "views/kits/reports/path_names.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "zp_program.h"

#include <algorithm>
#include <QRadioButton>
#include <QResizeEvent>
#include <QThread>
#include <QFileInfo>

namespace {

// The rows a batch lists of one direction of one root.
constexpr std::uint64_t kBatchPathBound = 100'000;

// The line said when a listing stopped at its bound.
QString PathBoundLine(bool callers, const QString& root, std::uint64_t bound) {
    return QStringLiteral("%1 paths of %2: the search stopped after %3 of them; the rest are not listed")
        .arg(callers ? QStringLiteral("caller") : QStringLiteral("callee"), root)
        .arg(bound);
}

}  // namespace

using namespace treelist;

namespace {

// Cleared from selected ids before the graph lookup: 0x1000000000000007 is looked up as 7.
constexpr std::uint64_t kBit60 = std::uint64_t(1) << 60;

// Returns 0 for a missing id and for a lookup that throws, which CountRow takes as nothing to
// count in that build.
unsigned KindOf(int build, std::uint64_t id) {
    if (!id) return 0;
    Zp_Kind kind{};
    try {
        (build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison()).GetNKind(id, kind);
    } catch (...) {
        return 0;
    }
    return static_cast<unsigned>(kind);
}

// Runs `f` on the view's thread: at once there, else blocking-queued.
void OnGui(QObject* view, const std::function<void()>& f) {
    // A blocking-queued call to the thread it is made on would deadlock, hence the direct call.
    // The other path returns after `f` has run, so callers may capture locals by reference.
    if (QThread::currentThread() == view->thread())
        f();
    else
        QMetaObject::invokeMethod(view, f, Qt::BlockingQueuedConnection);
}

// The view's two list trees as the walk's sink.
class TreeSink final : public ChainSink {
public:
    explicit TreeSink(call_stack_list_view& view) : view_(view) {}
    CTreeListCtrl& Tree(int t) const { return t ? view_.secondTree : view_.firstTree; }

    std::uint32_t Insert(int tree, std::uint32_t parent, const CGraphNode* node) override {
        return static_cast<std::uint32_t>(tagcloud_view::InsertNodeRow(Tree(tree), parent ? parent : TVI_ROOT, node));
    }
    // Needs the two-byte user data set up in InitialUpdate; a row without it is left unmarked.
    // Bits add up over calls.
    void OrMark(int tree, std::uint32_t item, std::uint16_t mark) override {
        if (auto* word = static_cast<std::uint16_t*>(Tree(tree).GetItemUserData(item))) *word |= mark;
    }
    bool HasChild(int tree, std::uint32_t item) const override { return Tree(tree).GetChildItem(item) != 0; }
    void Delete(int tree, std::uint32_t item) override { Tree(tree).Send(TVM_DELETEITEM, 0, LPARAM(item)); }
    void ExpandFirstChild(int tree, std::uint32_t item) override {
        CTreeListCtrl& t = Tree(tree);
        if (const HTREEITEM child = t.GetChildItem(item))
            OnGui(&view_, [&] { call_stack_list_view::ExpandBranch(t, child); });
    }
    // Runs once per listed row, so a function that appears in three chains counts three times.
    // Selector 0 counts build 1, 1 build 2, and 2 both, each by the kind the symbol has in that
    // build. First-tree rows feed summary rows 0 to 3, second-tree functions rows 4 to 6. One row
    // can feed several, as kind 69 does with 2 and 3.
    void CountRow(int tree, const CGraphNode& node, int selector) override {
        for (int b = 0; b < 2; ++b) {
            if ((selector == 0 && b == 1) || (selector == 1 && b == 0)) continue;
            const unsigned kind = KindOf(b, b == 0 ? node.symbolId1 : node.symbolId2);
            if (!kind) continue;
            auto add = [&](int row) { (b ? view_.summary[row].build2 : view_.summary[row].build1) += 1; };
            if (tree == 0) {
                const int group = CountGroupOfKind(kind);
                if (group == 3 || group == 4 || group == 8) add(0);
                if (group == 4) add(1);
                if (group == 5 || kind == 69 || kind == 76) add(2);
                if (kind == 69 || kind == 76) add(3);
            } else if (IsFunctionSymbolKind(kind)) {
                add(4);
                if ((kind & 0xFF) == 15) add(5);
                if (IsUndetectedFunctionKind(kind)) add(6);
            }
        }
    }

private:
    call_stack_list_view& view_;
};

}  // namespace

call_stack_list_view::PathBounds& call_stack_list_view::DefaultBounds() {
    static PathBounds bounds;
    return bounds;
}

call_stack_list_view::call_stack_list_view(QWidget* parent)
    : tagcloud_view(call_stack_ids::kCallChainTemplate, kObserverId, call_stack_ids::kCallChainIcon, parent) {
    callStackMode = true;
    callersDirection = true;
}

call_stack_list_view::~call_stack_list_view() { Unregister(); }

namespace {

// Deepest rows first: a row below a collapsed one has no place in the row
// table yet, so opening it moves no rows and the table is built once, when
// the branch's own row opens. Leaves other than functions open too: a
// variable or member row gets its member rows when it is first drawn, and
// they show when it is open.
// The links are read from the items themselves and the branches open a
// few thousand at a time: the worker waits while this runs on the GUI
// thread, a message per link or per branch would take the control's lock
// millions of times, and a batch opens records that are still in the cache.
class BranchOpener {
public:
    explicit BranchOpener(CTreeListCtrl& tree) : tree_(tree), d_(tree.Core()->Data()) {}
    ~BranchOpener() { Flush(); }

    // Queues the rows below `item`, not `item` itself, children before their parent: for a child a
    // with its own child b, b is queued first. Function leaves and leaves without a node are
    // passed over.
    void Below(HTREEITEM item) {
        const BaseItem* parent = Item(d_, item);
        for (HTREEITEM c = parent ? parent->firstChild : 0; c;) {
            const BaseItem* it = Item(d_, c);
            if (!it) break;
            const HTREEITEM next = it->nextSibling;
            if (it->firstChild) {
                Below(c);
            } else {
                const auto* node = reinterpret_cast<const CGraphNode*>(it->lParam);
                if (!node || node->IsFunctionKind()) {
                    c = next;
                    continue;
                }
            }
            batch_.push_back(static_cast<std::uint32_t>(c));
            if (batch_.size() == kBatch) Flush();
            c = next;
        }
    }

private:
    static constexpr std::size_t kBatch = 4096;
    void Flush() {
        if (!batch_.empty()) tree_.ExpandItems(batch_, TVE_EXPAND);
        batch_.clear();
    }
    CTreeListCtrl& tree_;
    TreeListData* d_;
    std::vector<std::uint32_t> batch_;
};

}  // namespace

void call_stack_list_view::ExpandBranch(CTreeListCtrl& tree, std::uint64_t item) {
    // The temporary dies at the end of this statement and its destructor flushes the last batch,
    // so the rows below are open before the branch itself.
    BranchOpener(tree).Below(HTREEITEM(item));
    // The branch with its ancestors.
    tree.Send(TVM_EXPAND, 0x80000002u, LPARAM(item));
}

bool call_stack_list_view::Comparison() const { return ProjectMode == ZEP_MODE_COMPARE; }

void call_stack_list_view::InitialUpdate() {
    if (initialised_) return;
    tagcloud_view::InitialUpdate();
    // The mark word of every row.
    for (CTreeListCtrl* t : {&firstTree, &secondTree}) t->Send(TLM_SETUSERDATASIZE, 0, 2);
    secondCountTable.Create(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | 0x2000, 0, 0, width(), 0, this,
                            this, 125);
    const std::u16string label = LoadTermString(237).toStdU16String(), value = LoadTermString(240).toStdU16String();
    secondCountTable.SetColumnInfo(0, label.c_str(), 0, 210);
    secondCountTable.SetColumnInfo(1, value.c_str(), 0, 160);
    secondCountTable.Widget()->hide();
    memberRadio = new QRadioButton(LoadTermString(371), this);
    callerRadio = new QRadioButton(LoadTermString(373), this);
    for (QRadioButton* r : {memberRadio, callerRadio}) {
        r->setFont(RadioFont());
        r->setAutoExclusive(false);  // the handler sets both checks
        r->hide();
        connect(r, &QRadioButton::clicked, this, [this] { OnRadioClicked(); });
    }
    memberRadio->setChecked(true);
    const HTREEITEM caret = HTREEITEM(secondTree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const HTREEITEM first = HTREEITEM(secondTree.Send(TVM_GETNEXTITEM, 0, 0));
    if (caret || first) secondTree.Send(TLM_SELECTCELL, 0, LPARAM(caret ? caret : first));
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
    AddOptionKey(opt::kListColours);
    AddOptionKey(opt::kGraphFocusColour);
    initialised_ = true;
    ShowCountTable();
}

void call_stack_list_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    ShowCountTable();
}

// Traces the notification and does nothing more; OnZEPNotify2 does the work.
void call_stack_list_view::OnZEPNotify(ZEPNotifyID id, std::any&) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZepNotifyTrace trace(id, "call_stack_list_view::OnZEPNotify");
}

void call_stack_list_view::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    // Recursive, so a notification raised while another is handled on this thread can enter. The
    // lock stays held through UpdateList and its modal dialogs, so code on the worker must not
    // wait for it.
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZepNotifyTrace trace(id, "call_stack_list_view::OnZEPNotify2");
    if (!IsOptionKeyRelevant(id, payload)) {
        trace.Cancel();
        return;
    }
    auto fillCounts = [this] { callersDirection ? FillCallerSummary() : FillCalleeSummary(); };
    switch (static_cast<int>(id)) {
        case 0:
            LoadColours();
            UpdateList();
            fillCounts();
            ShowCountTable();
            break;
        case 6:
            firstTree.RefreshAllItems();
            secondTree.RefreshAllItems();
            break;
        case 26:
            ProjectSave();
            break;
        case 33: {
            const int developer = ProjectManager::Instance().GetOption(opt::kLogBufferLines).toInt();
            if (developer == 53806 || developer == 53807) break;
            // A payload of another type goes back to the hub as bad_any_cast.
            selection = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
            // The marks of the root shown so far, while its rows are still there.
            StoreRootMarks();
            // The graph must be in place before UpdateList looks up the root, and ProjectLoad
            // comes after it because the marks key uses the new rootNode.
            graph = selection.impactGraph;
            selectionId = static_cast<std::int64_t>(selection.impactKey);
            UpdateList();
            fillCounts();
            ProjectLoad();
            if (secondPaneInUse) {
                activePane = 0;
                OnRadioClicked();
            } else {
                ShowCountTable();
            }
            (activePane ? secondTree : firstTree).Send(TVM_SELECTITEM, TVGN_CARET, 0);
            DispCompleted = true;
            break;
        }
        default: break;
    }
}

void call_stack_list_view::ClearTables() {
    firstCountTable.DeleteAllItems();
    secondCountTable.DeleteAllItems();
    for (CountPair& p : summary) p = {};
}

void call_stack_list_view::ShowFirstTree() {
    firstTree.Widget()->show();
    firstTree.Widget()->viewport()->update();
    if (activePane == 1) secondTree.Widget()->show();
}

// Rebuilds the list from `selection`. The trees are hidden first, and each way out goes through
// ShowFirstTree to show them again. The caller view makes two runs, count then list; the callee
// view makes the listing run alone.
void call_stack_list_view::UpdateList() {
    firstTree.Widget()->hide();
    if (activePane == 1) secondTree.Widget()->hide();
    firstTree.DeleteAllItems();
    secondTree.DeleteAllItems();
    // Empty before the count, so that members of the former root cannot open the second pane.
    members.clear();
    secondPaneInUse = false;
    activePane = 0;
    ClearTables();
    rootNode = nullptr;

    // Without an impact key the selection must name exactly one node; none or several leave the
    // list empty.
    std::uint64_t rootId = selection.impactKey & ~kBit60;
    if (!rootId) {
        if (selection.nodeIds.size() != 1) return ShowFirstTree();
        rootId = selection.nodeIds.front() & ~kBit60;
    }
    rootNode = graph ? graph->FindNode(rootId) : nullptr;
    if (!rootNode) return ShowFirstTree();

    ChainWalkSettings settings;
    // A level of -1 comes through the casts as -1, which the walk takes as no limit.
    settings.callerLimit = static_cast<int>(static_cast<std::int64_t>(selection.callerLevel));
    settings.calleeLimit = static_cast<int>(static_cast<std::int64_t>(selection.calleeLevel));
    for (const auto& [key, value] : selection.searchResultMap) settings.filter.insert(key);
    settings.filterDirection = static_cast<std::uint8_t>(selection.searchDirection);
    settings.comparison = Comparison();
    settings.tenMillion = tenMillion;
    // The paths of a much-called function run into the billions (2.4e9
    // callers of one function of a 5 MB firmware), more than any store
    // holds or a user waits for: nobody can stop a batch's walk, so a batch
    // lists this many; the window counts until the ten-million question has
    // come and lists up to its own bound. Either says where it stopped.
    settings.visitBound = IsUnattended() ? kBatchPathBound : windowPathBound;
    // The count must get as far as the question even when the listing bound is lower: with
    // tenMillion at 10,000,001 and a window bound of 1,000,000, the count ends at visit
    // 10,000,001, just after the question, and the listing at 1,000,000. In a batch countBound
    // stays 0 and both runs use visitBound.
    if (!IsUnattended()) settings.countBound = std::max(tenMillion, windowPathBound);
    // The walk holds a reference to the sink, so the two are replaced together and kept for both
    // runs.
    sink_ = std::make_unique<TreeSink>(*this);
    walk_ = std::make_unique<ChainWalk>(*sink_, settings);
    if (callersDirection) {
        // Stays false unless the listing below succeeds, which keeps the callee view from listing
        // after a failed or cancelled caller run.
        if (partialFrame) partialFrame->callersListed = false;
        walk_->counting = true;
        walk_->tenMillionAnswered = false;
        if (!RunDialog(88, LoadTermString(88), 322)) return ShowFirstTree();
        if (runResult != kChainGoOn && runResult != kChainCut) {
            if (partialFrame) partialFrame->ClearCalleeList();
            return ShowFirstTree();
        }
        if (partialFrame) {
            // Kept in the frame because the next RunDialog overwrites deepestCaller and
            // deepestCallee with the listing's figures, and because the callee view has no count
            // of its own.
            partialFrame->countedCallerDepth = deepestCaller;
            partialFrame->countedCalleeDepth = deepestCallee;
        }
        // The store for the rows the listings make, not for the chains counted.
        const auto rows = [&](std::uint64_t visits) { return std::min(visits, settings.visitBound ? settings.visitBound : visits); };
        // `rows` caps the count at the listing bound: 5,000,000 visits under a bound of 100,000
        // ask for 100,000 rows, and a bound of 0 asks for one per visit. Without a frame nothing
        // is sized, which is handled like a store that cannot be had: a message and a request for
        // a shallower graph.
        const bool sized = partialFrame && partialFrame->SetFirstListItemCount(rows(callerVisits)) &&
                           partialFrame->SetSecondListItemCount(rows(calleeVisits));
        if (!sized) {
            ZepMessageBox(LoadTermString(73), ZEP_MB_OK);
            SendLevelRequest(deepestCaller, deepestCallee);
            return ShowFirstTree();
        }
    } else {
        if (partialFrame) partialFrame->calleesListed = false;
        // The count and the store size come from the caller view, so the callees wait until its
        // listing has succeeded or been cut.
        if (!partialFrame || !partialFrame->callersListed) return ShowFirstTree();
    }
    // Count, ListCallerRows and ListCalleeRows set this flag themselves, but the worker reads it
    // first to choose between them.
    walk_->counting = false;
    const unsigned label = callersDirection ? 61281 : 61282;
    const QString suffix = callersDirection ? QStringLiteral(" [Step3/4]") : QStringLiteral(" [Step4/4]");
    if (!RunDialog(0, LoadTermString(label) + LoadTermString(74) + suffix, 435)) return ShowFirstTree();
    if (runResult == kChainGoOn || runResult == kChainCut) {
        if (partialFrame) (callersDirection ? partialFrame->callersListed : partialFrame->calleesListed) = true;
        if (runResult == kChainCut) {
            const QString line =
                PathBoundLine(callersDirection, rootNode ? rootNode->GetName() : QString(), settings.visitBound);
            if (IsUnattended()) {
                BatchErrorLine(line);
            } else {
                WriteLog("%s", line.toUtf8().constData());
                SendOutputMessageList(line, 2);
            }
        }
    } else if (runResult == kChainNoStorage) {
        ZepMessageBox(LoadTermString(73), ZEP_MB_OK);
        if (partialFrame)
            if (QWidget* top = partialFrame->TopWindow()) QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
        // A listing stopped by its store got less deep than it had to go,
        // and walked one direction only: the count measured both.
        if (partialFrame)
            SendLevelRequest(partialFrame->countedCallerDepth, partialFrame->countedCalleeDepth);
    }
    ShowFirstTree();
}

// Runs ThreadEntry_UpdateList once under a modal dialog and returns when the dialog ends. The bool
// says only that the dialog could be made; how the run went is in runResult. A nonzero `messageId`
// wins over `message`, which is then unused.
bool call_stack_list_view::RunDialog(unsigned messageId, const QString& message, int failureLine) {
    std::unique_ptr<CProgressDialog> dialog;
    try {
        dialog = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("call_stack_list_view::UpdateList", failureLine);
        return false;
    }
    if (messageId) dialog->SetMessageId(messageId);
    else dialog->SetMessage(message);
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = dialog.get();
    dialog->SetThreadParam(&context);
    dialog->SetThreadEntry([this](void* c) {
        return static_cast<unsigned>(ThreadEntry_UpdateList(static_cast<ProgressThreadContext*>(c)));
    });
    dialog->DoModalAndStartThread(true);
    // The context lives on this stack frame, so the pointer must not outlast it. The counters are
    // copied now that the modal call is over.
    progressContext = nullptr;
    callerVisits = walk_->callerVisits;
    calleeVisits = walk_->calleeVisits;
    deepestCaller = walk_->deepestCaller;
    deepestCallee = walk_->deepestCallee;
    return true;
}

// Worker thread body for all three jobs: `counting` picks the count, otherwise callersDirection
// picks the list. The outcome goes to runResult, and an end message is posted to the dialog for
// each outcome but cancellation.
int call_stack_list_view::ThreadEntry_UpdateList(ProgressThreadContext* context) {
    progressContext = context;
    ChainWalk& w = *walk_;
    CProgressDialog* dialog = context ? context->dialog : nullptr;
    ZepEvent* stop = context ? context->stopEvent : nullptr;
    // The event resets when a wait sees it: the first sight is kept. It is
    // looked at every 256th visit, a lock each time.
    struct Poll {
        bool stopped = false;
        unsigned count = 0;
    };
    // Shared, as std::function copies the lambdas: the copy in w.cancelled and stoppedNow must see
    // one count and one latched stop.
    auto poll = std::make_shared<Poll>();
    auto stoppedNow = [stop, poll] {
        if (!poll->stopped && stop && stop->IsSignalledNow()) poll->stopped = true;
        return poll->stopped;
    };
    // Looks at the event on calls 0, 256, 512 and so on, so the first visit already sees a stop;
    // once seen, the flag answers without the lock.
    auto cancelled = [stoppedNow, poll] { return poll->stopped || ((poll->count++ & 255) == 0 && stoppedNow()); };
    auto end = [&](int code) {
        if (dialog) PostZepMessage(dialog, ZEP_WM_PROGRESS_END, static_cast<std::uintptr_t>(code));
    };
    w.cancelled = cancelled;
    // A saved graph reopened was listed when its user answered the
    // question: its listing goes on to the bound without asking again.
    if (selection.restoring)
        w.ask = {};
    else
        w.ask = [this](const QString& text) {
            int answer = ZEP_IDOK;
            OnGui(this, [&] { answer = ZepMessageBox(text, ZEP_MB_OKCANCEL); });
            return answer == ZEP_IDOK;
        };
    // Queued without waiting, so the text is captured by value: the walk's string may be gone when
    // the line is written.
    w.output = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [text] { SendOutputMessageList(text, 2); }, Qt::QueuedConnection);
    };
    w.related = [](const CGraphNode& caller, const CGraphNode& callee) { return caller.IsRelatedInBuilds(callee); };
    // The relation kinds of the edge from the caller to the variable.
    w.accessKind = [this](const CGraphNode& caller, const CGraphNode& variable) {
        const CEdge* e = graph ? graph->FindEdge(caller.key, variable.key) : nullptr;
        return e ? AccessKindOfRelation(e->kinds) : 0;
    };
    w.linked = &LinkedSymbolSource::Programs();
    // Made anew for each run, but it works on the view's `members`, which keeps what the count
    // found until the listing places it.
    memberTree_ = std::make_unique<MemberTree>(
        members, CCallGraphTable::Instance(),
        CCallGraphTable::Instance() ? MemberCheckQueries::Of(*CCallGraphTable::Instance()) : MemberCheckQueries{},
        MemberCheckSettings{true, false, memberDepthLimit});
    w.members = callersDirection ? memberTree_.get() : nullptr;
    int result = kChainGoOn;
    try {
        if (w.counting) {
            w.calleesNext = [dialog] {
                if (dialog) PostZepMessage(dialog, ZEP_WM_PROGRESS_TEXT, 89);
            };
            result = w.Count(rootNode);
        } else if (callersDirection) {
            result = w.ListCallerRows(rootNode);
            // The second pane opens only after a complete listing with rows below its root, item
            // 1; a cut caller listing stays in the first pane.
            if (result == kChainGoOn && !members.empty() && secondTree.GetChildItem(1)) {
                secondPaneInUse = true;
                activePane = 1;
                OnGui(this, [this] {
                    ExpandBranch(secondTree, 1);
                    secondTree.Send(TLM_SELECTCELL, 0, LPARAM(1));
                });
            }
        } else {
            result = w.ListCalleeRows(rootNode);
        }
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "call_stack_list_view::ThreadEntry_UpdateList", 618);
        // The user is told on the GUI thread: a box off it would only answer its default.
        try {
            OnGui(this, [this] {
                ReportMemoryExceptionBox();
                firstTree.DeleteAllItems();
            });
        } catch (...) {
        }
        end(3);
        return runResult = kChainNoStorage;
    }
    // kChainCut is not among these: rows listed up to the bound stay. The others discard the first
    // tree and the counts, on the GUI thread.
    if (result == kChainCancelled || result == kChainNoStorage || result == kChainStopped) {
        OnGui(this, [this] {
            firstTree.DeleteAllItems();
            ClearTables();
        });
        if (result != kChainCancelled) end(3);
        return runResult = result;
    }
    // The walk looks at the event every 256th visit, so a stop near its end is first seen here. It
    // is checked again after the branch has opened, which can take long with many rows.
    if (stoppedNow()) return runResult = kChainCancelled;
    if (!w.counting)
        OnGui(this, [this] {
            ExpandBranch(firstTree, 1);
            firstTree.Send(TLM_SELECTCELL, 0, LPARAM(1));
        });
    if (stoppedNow()) return runResult = kChainCancelled;
    end(1);
    // The cut is kept apart so that UpdateList can say where the listing stopped.
    return runResult = result == kChainCut ? kChainCut : kChainGoOn;
}

// Asks for a graph one level less deep than measured in each direction: depths 6 and 3 become
// levels 5 and 2, while 0 and 1 both become 0.
void call_stack_list_view::SendLevelRequest(int callerDepth, int calleeDepth) {
    PartialGraphLevelRequest r;
    // Level -1 is every level: a root without callers or callees asks for
    // the root alone, not for all again.
    r.callerLevel = std::max(callerDepth - 1, 0);
    r.calleeLevel = std::max(calleeDepth - 1, 0);
    r.rootId = selection.impactKey & ~kBit60;
    r.singleRoot = selection.impactKey ? 1 : 0;
    r.nodeCount = selection.impactKey ? 1 : static_cast<std::int32_t>(selection.nodeIds.size());
    SendPartialGraphRequest(r);  // dropped without a call graph view
}

// Files the lines under marksKey_ from the last ProjectLoad and not under `selection`, which
// already describes the new root when OnZEPNotify2 calls this.
void call_stack_list_view::StoreRootMarks() {
    if (!marksHeld_) return;
    marks_[0][marksKey_] = PaneLines(0);
    marks_[1][marksKey_] = PaneLines(1);
}

// Marks held in memory win over the review files, as they may hold edits not yet saved. The files
// are read once per graph title; in the remaining cases the root gets empty lines.
void call_stack_list_view::ProjectLoad() {
    const QString title = QString::fromStdU16String(GetFileTitleFromPath(selection.graphFile.toStdU16String()));
    // Graph title and root key together; key 0 stands for no root.
    marksKey_ = {title, rootNode ? rootNode->key : 0};
    marksHeld_ = true;
    if (marks_[0].count(marksKey_)) {
        TakeReviewLines(marks_[0][marksKey_], marks_[1][marksKey_], false);
    } else if (reviewEnabled && !readTitles_.count(title)) {
        const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
        const ChainReviewFiles files = ChainReviewFilesToRead(folder, title, callersDirection);
        const ReviewLines first = ReadReviewFile(files.first.toStdString());
        ReviewLines second;
        if (!files.second.isEmpty() && QFileInfo::exists(files.second)) second = ReadReviewFile(files.second.toStdString());
        TakeReviewLines(first, second, true);
        readTitles_.insert(title);
        reviewFilesLoaded = true;
    } else {
        TakeReviewLines({}, {}, false);
    }
    firstTree.RefreshAllItems();
    secondTree.RefreshAllItems();
}

// StoreRootMarks comes first so that the marks now on screen are in what is written. The second
// file is written for callers with the second pane in use, and is still tried when the first one
// fails; each failure goes to the output pane.
void call_stack_list_view::ProjectSave() {
    if (!marksHeld_) return;
    StoreRootMarks();
    const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const ChainReviewFiles files = ChainReviewFileNames(folder, marksKey_.first, callersDirection);
    std::string error;
    if (!WriteReviewFile(files.first.toStdString(), marks_[0][marksKey_], error))
        SendOutputMessageList(QString::fromStdString(error), 1);
    if (callersDirection && secondPaneInUse && !WriteReviewFile(files.second.toStdString(), marks_[1][marksKey_], error))
        SendOutputMessageList(QString::fromStdString(error), 1);
}
