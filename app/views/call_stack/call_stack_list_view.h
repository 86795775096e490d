// The call chain list view: for the root node of a partial call graph, every
// chain of callers that leads to it (caller view) or every chain of callees
// that starts at it (callee view), as trees; for a variable root the caller
// view adds a tree of its members with the functions that read or write each.
// Two instances live in the partial call graph frame. The enumeration runs on
// the progress dialog's worker (call_chain_walk); this class is the window side.
#pragma once

#include "callgraph/partial_graph_request.h"

#include "views/call_stack/call_chain_walk.h"
#include "views/call_stack/member_access_check.h"
#include "views/call_stack/tagcloud_view.h"
#include "core/view_ids/call_stack_ids.h"
#include "framework/zep_commands.h"

#include <QPointer>

#include <map>
#include <set>

#include <cstdint>
#include <memory>
#include <vector>

class QRadioButton;
class QFont;
struct ProgressThreadContext;

class call_stack_list_view : public tagcloud_view {
    Q_OBJECT
public:
    static constexpr int kObserverId = call_stack_ids::kCallChainObserver;
    explicit call_stack_list_view(QWidget* parent = nullptr);
    ~call_stack_list_view() override;

    void InitialUpdate();
    // The list as the frame sees it.
    void OnInitialUpdate() override { InitialUpdate(); }
    void OnPartialNotify(ZEPNotifyID id, std::any& payload) override { OnZEPNotify2(id, payload); }
    void OnMetricsBox() override { ShowCountTable(); }
    void ShowInGraph() override { ShowGraphPath(true); }
    // The hub's callback only traces; the frame calls OnZEPNotify2.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload);

    void UpdateList();
    // The worker body; the run result.
    int ThreadEntry_UpdateList(ProgressThreadContext* context);

    // Panes (call_chain_panes.cpp).
    void ShowCountTable();
    void OnRadioClicked();
    void ShowGraphPath(bool redrawAndCentre);
    void OnCellClick(int x, int y);
    void FillCallerSummary();
    void FillCalleeSummary();
    void JumpToMemberCallers(int command = ZEP_ID_JUMP_MEMBER_CALLERS) override;
    void OnSelectionChanged();

    // Review files (member_access_check.cpp).
    void ProjectLoad();
    void ProjectSave();

    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    CallChainFrame* partialFrame = nullptr;
    // The running job's context, its cancel event polled by the walk.
    ProgressThreadContext* progressContext = nullptr;
    treelist::CTreeListCtrl secondCountTable;
    MemberContainer members;
    CGraphNode* rootNode = nullptr;
    int runResult = 0;
    bool reviewFilesLoaded = false;
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    // -1 no chain highlighted, else the highlighted item.
    std::int64_t pathMarker = -1;
    // The visit count that asks the ten-million question, and the rows of
    // one direction after which the window's listing stops with the rows so
    // far. The count goes on until the question has come (or to the
    // listing's bound when that is larger), then stops too: counting further
    // sized only rows nobody lists. Every row costs about 75 bytes and
    // 0.3 us to list; counting ten million chains a direction takes
    // under a second on a 5 MB firmware.
    struct PathBounds {
        std::uint64_t question = 10'000'001;
        std::uint64_t window = 2'000'000;
    };
    // What views made from now on take (tests lower them for the frame's
    // own views); {} restores the program's.
    static PathBounds& DefaultBounds();
    std::uint64_t tenMillion = DefaultBounds().question;
    std::uint64_t windowPathBound = DefaultBounds().window;
    // The last run's counts and deepest levels.
    std::uint64_t callerVisits = 0, calleeVisits = 0;
    int deepestCaller = 0, deepestCallee = 0;
    CountPair summary[7] = {};  // 9027 9115 9029 9116 242 117 118
    QRadioButton* memberRadio = nullptr;  // 1111
    QRadioButton* callerRadio = nullptr;  // 1110

    // Expands the item with everything below it.
    static void ExpandBranch(treelist::CTreeListCtrl& tree, std::uint64_t item);
    // The shared font of the radio buttons.
    static const QFont& RadioFont();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Comparison() const;
    bool RunDialog(unsigned messageId, const QString& message, int failureLine);
    // Asks for the partial graph one level shallower than these depths.
    void SendLevelRequest(int callerDepth, int calleeDepth);
    void ShowFirstTree();
    void ClearTables();
    void StoreRootMarks();
    // Marks per (title, root) in the line form, of the first and the member tree.
    std::map<std::pair<QString, std::uint64_t>, ReviewLines> marks_[2];
    std::set<QString> readTitles_;
    std::pair<QString, std::uint64_t> marksKey_;
    bool marksHeld_ = false;
    std::unique_ptr<ChainSink> sink_;
    std::unique_ptr<ChainWalk> walk_;
    std::unique_ptr<MemberTree> memberTree_;
    bool initialised_ = false;
};

// The lists of the partial call graph frame's tabs (the registration hands
// this to the frame).
StackListPane* MakeCallStackPane(StackListKind kind, QWidget* parent, CallChainFrame* chains, StackUseHostFrame* host);
