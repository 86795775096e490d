// The context menu as the view would show it, from the node under the
// mouse and the view's state, and the commands that reset the layout and
// ask for impact graphs.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/project/tests/dialog_driver.h"
#include "core/zep_payload.h"
#include "callgraph/tests/table_fixture.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/menus/menu.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace {

using Ids = std::vector<unsigned>;

// An absent entry counts as disabled. A false result therefore does not show that the entry
// exists, and tests that care look it up with FindMenuEntry.
bool Enabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

// The menu is worked out from a plain CallGraphMenuInput, so these tests need no view. `node`
// stands for the one under the mouse and starts with default values in each test.
class ContextMenu : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
    }
    CGraphNode node;
};

// A default input has no node and no framed nodes. The whole id list is compared in order, so
// adding, dropping or moving a command in the menu must be followed here.
TEST_F(ContextMenu, EmptySpaceOffersTheGraphWideCommands) {
    CallGraphMenuInput in;
    const auto m = PrepareCallGraphMenu(in);
    EXPECT_EQ(MenuIds(m), (Ids{ZEP_ID_DESELECT, ZEP_ID_RESTORE_HIDDEN_NODES, ZEP_ID_RESTORE_FOLDED_NODES, ZEP_ID_RESTORE_MOVED_NODES, ZEP_ID_RESTORE_ALL, ZEP_ID_GRAPH_REDRAW, ZEP_ID_SHOW_METRICS, ZEP_ID_GRAPH_REPORT, ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK}));
    const MenuEntry* reset = FindMenuPopup(m, "初期状態に戻す");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->enabled);  // nothing hidden, folded or moved
    EXPECT_FALSE(Enabled(m, ZEP_ID_EXCLUDE_FROM_GRAPH));
    EXPECT_FALSE(Enabled(m, ZEP_ID_UNDETECTED_LINK));
    // Both inputs change at once. The list gains one id, ZEP_ID_TOGGLE_NODE_HIDDEN, right after
    // the redraw command, and the exclude entry turns from disabled to enabled.
    in.framed = 2;
    in.layoutChanged = true;
    const auto framed = PrepareCallGraphMenu(in);
    EXPECT_EQ(MenuIds(framed), (Ids{ZEP_ID_DESELECT, ZEP_ID_RESTORE_HIDDEN_NODES, ZEP_ID_RESTORE_FOLDED_NODES, ZEP_ID_RESTORE_MOVED_NODES, ZEP_ID_RESTORE_ALL, ZEP_ID_GRAPH_REDRAW, ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_SHOW_METRICS, ZEP_ID_GRAPH_REPORT, ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK}));
    EXPECT_TRUE(FindMenuPopup(framed, "初期状態に戻す")->enabled);
    // The restore entries are enabled one by one: a changed layout turns on the moved-nodes entry
    // and the popup around it, while the hidden-nodes entry stays off.
    EXPECT_TRUE(Enabled(framed, ZEP_ID_RESTORE_MOVED_NODES));
    EXPECT_FALSE(Enabled(framed, ZEP_ID_RESTORE_HIDDEN_NODES));
    EXPECT_TRUE(Enabled(framed, ZEP_ID_EXCLUDE_FROM_GRAPH));
}

// Each case sets flags, kind, symbol kind and editor on the same node and hands the menu to its
// own check. An ASSERT inside a check leaves that lambda alone, so the loop goes on with the next
// case.
TEST_F(ContextMenu, NodeEntriesFollowItsFlagsPositionsAndKind) {
    CGraphNode callee;
    node.kind = 0;
    node.callees.push_back({&callee, 1, 0});
    struct Case {
        const char* what;
        std::uint32_t flags;
        int kind, symbolKind;
        bool editor;
        std::function<void(const std::vector<MenuEntry>&)> check;
    } cases[] = {
        {"folded node", CGraphNode::kFolded, 0, -1, false,
         [](const auto& m) {
             // One id serves both directions: on a folded node its text speaks of unfolding, on an
             // unfolded one of folding. The second fold entry is left out of a folded node's menu
             // instead of being disabled. The null check comes first because the text is read
             // through the pointer.
             ASSERT_NE(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL), nullptr);
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)->text, "呼出先を再展開する");
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_UNSHARED), nullptr);
         }},
        {"unfolded node", 0, 0, -1, false,
         [](const auto& m) {
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)->text, "呼出先を畳む(無条件に全ての呼出先を畳む)");
             EXPECT_TRUE(Enabled(m, ZEP_ID_FOLD_CALLEES_UNSHARED));
             EXPECT_FALSE(Enabled(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST));
         }},
        {"editor configured", 0, 0, -1, true,
         [](const auto& m) {
             // More than six entries are required because the next check reads index 6. The two
             // editor entries must be neighbours at positions 5 and 6.
             ASSERT_GT(m.size(), 6u);
             EXPECT_EQ(std::make_pair(m[5].id, m[6].id), std::make_pair(unsigned(ZEP_ID_EXTERNAL_EDITOR), unsigned(ZEP_ID_EXTERNAL_EDITOR_2)));
             EXPECT_EQ(m[5].text, "外部エディタで開く(分析ファイル1)");
         }},
        {"label symbol", 0, 1, 16, false,
         [](const auto& m) {
             // Kind 1 alone does not decide the jumps. With symbol kind 16 all three list jumps
             // and the link command are off, while the class relation graph stays available.
             for (unsigned id : {ZEP_ID_UNDETECTED_LINK, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST}) EXPECT_FALSE(Enabled(m, id)) << id;
             EXPECT_TRUE(Enabled(m, ZEP_ID_CLASS_RELATION_GRAPH));
         }},
        {"symbol kind 70", 0, 1, 70, false,
         [](const auto& m) {
             // Same node kind as the case before, but symbol kind 70 turns the class list jump on
             // and leaves the variable list off.
             EXPECT_FALSE(Enabled(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST));
             EXPECT_TRUE(Enabled(m, ZEP_ID_NODE_JUMP_CLASS_LIST));
         }},
        {"variable", 0, 1, 5, false,
         [](const auto& m) {
             // The counterpart of the unfolded function node above: the variable list is on here
             // and off there.
             EXPECT_TRUE(Enabled(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST));
             EXPECT_FALSE(Enabled(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST));
             EXPECT_FALSE(Enabled(m, ZEP_ID_UNDETECTED_LINK));
         }},
    };
    for (const Case& k : cases) {
        // The checks print no case name of their own, so the trace adds it to each failure.
        SCOPED_TRACE(k.what);
        node.flags = k.flags;
        node.kind = k.kind;
        CallGraphMenuInput in;
        in.node = &node;
        // Both positions are present in the whole table, so the differences between the cases come
        // from the four values they set.
        in.position1 = in.position2 = true;
        in.editor = k.editor;
        in.symbolKind = k.symbolKind;
        const auto m = PrepareCallGraphMenu(in);
        // These must be absent, not just disabled, so the test looks for a null entry. Enabled()
        // would be false for a disabled one as well.
        for (unsigned never : {ZEP_ID_TEST_DATA_DELETE, ZEP_ID_TEST_DATA_LOAD_ANALYSIS, ZEP_ID_TEST_DATA_LOAD_COMPARE, ZEP_ID_TEST_PROJECT_SAVE, ZEP_ID_TEST_PROJECT_RESTORE, ZEP_ID_SOURCE_RELATION_GRAPH}) EXPECT_EQ(FindMenuEntry(m, never), nullptr);
        EXPECT_EQ(FindMenuPopup(m, "テストデータ読込"), nullptr);
        ASSERT_NE(FindMenuPopup(m, "影響個所を抽出"), nullptr);
        k.check(m);
    }
    // Without positions the program entries go; a folded-away node is no node.
    node.flags = CGraphNode::kFoldedAway;
    // The last case left kind 1 behind, so it is set back to a function node.
    node.kind = 0;
    CallGraphMenuInput in;
    in.node = &node;
    // Positions and editor are all given, so it is the folded-away flag that must remove the
    // entries below.
    in.position1 = in.position2 = in.editor = true;
    const auto away = PrepareCallGraphMenu(in);
    for (unsigned gone : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_TOGGLE_NODE_HIDDEN}) EXPECT_EQ(FindMenuEntry(away, gone), nullptr) << gone;
    EXPECT_EQ(FindMenuPopup(away, "影響個所を抽出"), nullptr);
}

// Runs the commands on a real view over three nodes. Node k has key and name id k and lies at x =
// 200 * k, so node 2 starts at 400, the value the reset test expects to get back.
class MenuCommands : public ContextMenu {
protected:
    void SetUp() override {
        ContextMenu::SetUp();
        view = std::make_unique<function_call_view>(table.get());
        // Set by hand because the nodes are added directly, not by a graph build.
        view->graphPresent = true;
        for (std::uint64_t k : {1, 2, 3}) {
            CGraphNode* n = G().newNode(k);
            n->nameId = k;
            n->kind = 0;
            n->x = int(k) * 200;
            n->y = 100;
            n->width = 100;
            n->height = 30;
        }
        // A layout file from an earlier run is removed and the present positions are saved in its
        // place. They are what the restore commands return to, so this must come after the nodes
        // are placed.
        QFile::remove(view->initLayoutPath());
        ASSERT_EQ(table->Save(view->initLayoutPath()), 0);
    }
    void TearDown() override {
        // The view was given a bare pointer to the table, so it has to go before the base class
        // tears the table down.
        view.reset();
        ContextMenu::TearDown();
    }
    std::unique_ptr<function_call_view> view;
};

// Both commands start from the same disturbed state, node 2 at 900 with three flags set. Restoring
// moved nodes brings back the position and leaves the flags. Restoring all drops folded and hidden
// too, but the frame survives.
TEST_F(MenuCommands, ResetAllClearsFoldsAndHidingButMovedNodesKeepTheirFlags) {
    struct Case {
        unsigned command;
        std::uint32_t flagsAfter;
    } cases[] = {
        {ZEP_ID_RESTORE_MOVED_NODES, CGraphNode::kFolded | CGraphNode::kHidden | CGraphNode::kFramed},
        {ZEP_ID_RESTORE_ALL, CGraphNode::kFramed},
    };
    for (const Case& k : cases) {
        CGraphNode* n = G().FindNode(2);
        n->x = 900;
        n->flags = CGraphNode::kFolded | CGraphNode::kHidden | CGraphNode::kFramed;
        G().FindNode(3)->flags = CGraphNode::kFoldedAway;
        // Set before each command so that the check afterwards shows the command itself cleared
        // it.
        view->changedSinceInitial = true;
        view->RunMenuCommand(k.command, nullptr, {}, {});
        EXPECT_EQ(n->x, 400) << k.command;
        EXPECT_EQ(n->flags, k.flagsAfter) << k.command;
        EXPECT_FALSE(view->changedSinceInitial);
    }
    // Cancelled: nothing moves.
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDCANCEL; });
    // The loop left the node at 400, so it is moved once more. Staying at 900 shows that the
    // cancelled question stops the command before it touches the layout.
    G().FindNode(2)->x = 900;
    view->RunMenuCommand(ZEP_ID_RESTORE_ALL, nullptr, {}, {});
    EXPECT_EQ(G().FindNode(2)->x, 900);
}

// The selection, the framed list and m_pFindNode hold bare node pointers. They must be emptied
// along with the graph that owns the nodes, or the next deselect would write into freed memory.
TEST_F(MenuCommands, RebuildForgetsTheSelectionOfTheGraphItFrees) {
    // The selected and framed nodes go with the old graph: nothing may
    // write their flags once it is rebuilt (an address sanitizer sees it).
    for (std::uint64_t k : {1, 2}) {
        CGraphNode* n = G().FindNode(k);
        n->flags |= CGraphNode::kSelected | CGraphNode::kFramed;
        view->selectedNodes.push_back(n);
        view->m_framedNodes.push_back(n);
    }
    view->m_pFindNode = G().FindNode(1);
    // The rebuild asks first; OK lets it go ahead.
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    view->RunMenuCommand(ZEP_ID_GRAPH_REDRAW, nullptr, {}, {});
    EXPECT_TRUE(view->selectedNodes.empty());
    EXPECT_TRUE(view->m_framedNodes.empty());
    EXPECT_EQ(view->m_pFindNode, nullptr);
    // The nodes of the new graph must not start out with the old selection flag.
    for (const auto& [key, n] : G().nodes) EXPECT_FALSE(n->flags & CGraphNode::kSelected) << key;
    // The hook outlives the test body, so it is taken out again before other tests meet a message
    // box.
    SetMessageBoxHook({});
}

// Listens in the place of the call graph observer and keeps a copy of each impact request with its
// notification id. The copy lets the test read the requests after the notification is over.
class RequestProbe : public ZEPObserver {
public:
    RequestProbe() : ZEPObserver(ZEP_OBSERVER_CALLGRAPH) {}
    // Unregistered on destruction, so no notification reaches a probe that is gone.
    ~RequestProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The two ids share one parameter type. A null result means another notification, which is
        // passed over.
        if (auto* r = ZepPayloadIf<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(payload)) requests.emplace_back(id, *r);
    }
    std::vector<std::pair<int, ZEPNotify_ViewPopUpCallGraphAllParam>> requests;
};

// The command works on the clicked node 1 and on the framed node 3, each with its own dialog and
// its own request.
TEST_F(MenuCommands, ImpactRequestsAskLevelsAndACancelledDialogSendsNothing) {
    RequestProbe probe;
    CGraphNode* a = G().FindNode(1);
    CGraphNode* framed = G().FindNode(3);
    view->m_framedNodes = {framed};
    // The level dialog asks once for each node: cancelled both times, then
    // callers 2 and every callee both times.
    QTemporaryDir config;
    // The user's configuration folder is moved to a temporary one while the dialogs run, so
    // settings read or written there are not the user's own. It is put back after the second
    // command.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    int asked = 0;
    apptest::ModalDriver modal;
    // The answers are used up in order: two cancels for the first command, then two times 2
    // callers and -1 callees for the second. `asked` counts across both.
    modal.WhenEach<CDlgCallGraphLevelSelect>({apptest::LevelsCancelled(&asked), apptest::LevelsCancelled(&asked),
                                              apptest::LevelsAnswer(2, -1, &asked), apptest::LevelsAnswer(2, -1, &asked)});
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_LEVEL, a, {}, {});
    EXPECT_TRUE(probe.requests.empty());
    // Two questions although the first was cancelled: giving up on one node does not skip the
    // next.
    EXPECT_EQ(asked, 2);
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_LEVEL, a, {}, {});
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(asked, 4);
    ASSERT_EQ(probe.requests.size(), 2u);
    EXPECT_EQ(probe.requests[0].first, 39);
    // One request for each node, the clicked one first, not one request holding both ids.
    EXPECT_EQ(probe.requests[0].second.nodeIds, std::vector<std::uint64_t>{1});
    EXPECT_EQ(probe.requests[1].second.nodeIds, std::vector<std::uint64_t>{3});
    EXPECT_EQ(std::make_pair(probe.requests[0].second.callerDepth, probe.requests[0].second.calleeDepth),
              std::make_pair(2, -1));
    probe.requests.clear();
    // This variant sends one request where the level command sent two. It carries caller depth -2
    // and pane 1 without any further dialog answer being set up.
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, a, {}, {});
    ASSERT_EQ(probe.requests.size(), 1u);
    EXPECT_EQ(probe.requests[0].second.pane, 1);
    EXPECT_EQ(probe.requests[0].second.callerDepth, -2);
}

}  // namespace

// One command both folds and unfolds, going by the node's own kFolded flag. kFolded marks the node
// whose callees were folded, kFoldedAway the nodes that vanished because of it, here 2 and 3
// through the whole chain.
TEST_F(MenuCommands, FoldingHidesTheCalleeTreeAndUnfoldingBringsItBack) {
    // 1 -> 2 -> 3, and 2 folded on its own below: unfolding 1 stops there.
    G().addEdge(1, 2, 0x2, true, 0);
    G().addEdge(2, 3, 0x2, true, 0);
    CGraphNode* top = G().FindNode(1);
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_ALL, top, {}, {});
    EXPECT_TRUE(top->flags & CGraphNode::kFolded);
    EXPECT_TRUE(G().FindNode(2)->flags & CGraphNode::kFoldedAway);
    EXPECT_TRUE(G().FindNode(3)->flags & CGraphNode::kFoldedAway);
    G().FindNode(2)->flags |= CGraphNode::kFolded;
    // Node 1 is folded, so the same command now unfolds it. Node 2 comes back, but the walk stops
    // at its own fold and node 3 stays away.
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_ALL, top, {}, {});
    EXPECT_FALSE(top->flags & CGraphNode::kFolded);
    EXPECT_FALSE(G().FindNode(2)->flags & CGraphNode::kFoldedAway);
    EXPECT_TRUE(G().FindNode(3)->flags & CGraphNode::kFoldedAway);
}

// a lies in the group grp in build 1 and stands alone in build 2.
class SameAddressMenu : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        // Set before the test builds the compared graph, which needs both builds.
        ProjectMode = ZEP_MODE_COMPARE;
        for (FakeSymbols* b : {&b1, &b2}) {
            b->programKind = 7;
            b->Add(1, 14, "main", 40);
        }
        b1.Add(50, 57, "grp", 12);
        // In build 1 the record of symbol 1 leads to the group 50, in build 2 straight to symbol
        // 51. The comparison has to bring the two together.
        b1.Record(2, 1, 50);
        // Membership is entered both ways, from the group to its function and from the function to
        // its group. Change the two together.
        b1.groupFunctions[50].push_back(b1.Add(51, 14, "a", 12));
        b1.groupOf[51] = b1.nodes[50];
        b2.Add(51, 14, "a", 12);
        b2.Record(2, 1, 51);
        // The function lists name main and a; grp is reachable through the records and the group
        // tables.
        b1.functions = {b1.nodes[1], b1.nodes[51]};
        b2.functions = {b2.nodes[1], b2.nodes[51]};
        view = std::make_unique<function_call_view>(table.get());
    }
    void TearDown() override {
        view.reset();
        TableTest::TearDown();
    }
    std::unique_ptr<function_call_view> view;
};

namespace {

// The hidden-node notifications the dialog sends to every view.
class HiddenNodesProbe : public ZEPObserver {
public:
    HiddenNodesProbe() : ZEPObserver(33999) {}
    ~HiddenNodesProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any&) override {
        // Both ids are recorded, so a notification meant for the relation graph would show up as a
        // wrong entry.
        if (id == ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH || id == ZEP_NOTIFY_HIDDEN_NODES_RELATION) ids.push_back(int(id));
    }
    std::vector<int> ids;
};

// The lists, graphs and dialogs the menu's commands reach.
class ListProbe : public ZEPObserver {
public:
    explicit ListProbe(int id) : ZEPObserver(id), observer(id) {}
    ~ListProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The three ids share one parameter type. Its flag says whether the items are of the
        // second build, which is turned into 1 for build 1 and 0 for build 2.
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload))
            got.push_back({observer, static_cast<int>(id), p->secondBuild ? 0 : 1, p->nodeIds});
    }
    struct Got {
        int observer, id, build;  // build: 1 when the items are of build 1
        std::vector<std::uint64_t> ids;
        // Lets a whole list of results be compared in one check, with all four values printed as a
        // mismatch.
        bool operator==(const Got&) const = default;
    };
    int observer;
    std::vector<Got> got;
};

// A list command must reach one target and no other. Five probes listen at once and their results
// are joined, so a stray or doubled notification fails the case as surely as a wrong one.
TEST_F(MenuCommands, ListGraphAndDialogCommandsReachTheirTargets) {
    ListProbe classGraph(ZEP_OBSERVER_CLASS_RELATION_GRAPH), classList(ZEP_OBSERVER_CLASS_LIST), functions(ZEP_OBSERVER_FUNCTION_LIST), variables(ZEP_OBSERVER_VARIABLE_LIST), shared(ZEP_OBSERVER_SAME_ADDRESS_LIST);
    // The program's dialogs, each read and closed as it shows.
    std::vector<std::string> dialogs;
    apptest::ModalDriver modal;
    HiddenNodesProbe hidden;
    modal.When<CHideNodeListDlg>([&](CHideNodeListDlg* d) {
        // Confirmed: the whole call graph's views hear of it (kind 0).
        QTest::mouseClick(d->findChild<QPushButton*>("1023"), Qt::LeftButton);
        // The result is read right after the click, so the notification must have arrived by then.
        // 0 stands for exactly one notification, the call graph's.
        dialogs.push_back("hidden " + std::to_string(hidden.ids == std::vector<int>{ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH} ? 0 : 1));
    });
    modal.When<CReportFunctioncallDlg>([&](CReportFunctioncallDlg* d) {
        // From the call graph view (origin 1): the whole call graph, alone.
        const bool whole = d->WholeCallGraph() && !d->findChild<QRadioButton*>("1025")->isEnabled();
        dialogs.push_back(whole ? "report 1" : "report ?");
        d->reject();
    });
    modal.When<CUFuncVal_dlg>([&](CUFuncVal_dlg* d) {
        dialogs.push_back("link " + std::to_string(d->CallerNodeId()) + " " + std::to_string(d->CallerNameId()));
        d->reject();
    });
    CGraphNode* n = G().FindNode(2);
    // With no symbol in build 1 the node exists in build 2 alone, so the link dialog has to be
    // given symbolId2.
    n->symbolId1 = 0;
    n->symbolId2 = 0x5000000000000022ull;
    // A position with a path says the node has a place in build 1. The first two cases differ only
    // in this, and the build they expect goes from 1 to 0.
    NodeSourcePosition at1;
    at1.path = "main.c";
    struct Case {
        unsigned command;
        int kind;
        bool position1;
        ListProbe::Got expected;
    } cases[] = {
        {ZEP_ID_CLASS_RELATION_GRAPH, 0, true, {ZEP_OBSERVER_CLASS_RELATION_GRAPH, 74, 1, {2}}},
        {ZEP_ID_CLASS_RELATION_GRAPH, 0, false, {ZEP_OBSERVER_CLASS_RELATION_GRAPH, 74, 0, {2}}},
        {ZEP_ID_NODE_JUMP_FUNCTION_LIST, 0, true, {ZEP_OBSERVER_FUNCTION_LIST, 69, 1, {2}}},
        {ZEP_ID_NODE_JUMP_FUNCTION_LIST, 4, true, {ZEP_OBSERVER_FUNCTION_LIST, 69, 0, {2}}},
        {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 1, true, {ZEP_OBSERVER_VARIABLE_LIST, 69, 1, {2}}},
        {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 5, true, {ZEP_OBSERVER_VARIABLE_LIST, 69, 0, {2}}},
        {ZEP_ID_NODE_JUMP_CLASS_LIST, 0, true, {ZEP_ID_VIEW_CLASS_LIST, 52, 0, {2}}},  // only build 2 has it
    };
    // The kind can overrule the position: kinds 4 and 5 go to build 2's lists although a build 1
    // position is given, while kinds 0 and 1 go to build 1's.
    for (const Case& k : cases) {
        n->kind = k.kind;
        // Emptied each time, because the joined result below must hold this case's notification
        // alone.
        for (ListProbe* p : {&classGraph, &classList, &functions, &variables, &shared}) p->got.clear();
        view->RunMenuCommand(k.command, n, k.position1 ? at1 : NodeSourcePosition{}, {});
        std::vector<ListProbe::Got> all;
        for (ListProbe* p : {&classGraph, &classList, &functions, &variables, &shared})
            all.insert(all.end(), p->got.begin(), p->got.end());
        EXPECT_EQ(all, std::vector<ListProbe::Got>{k.expected}) << k.command << " kind " << k.kind;
    }
    // The order matters: the dialogs write into one list, which is compared in this order at the
    // end.
    for (unsigned id : {ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_GRAPH_REPORT, ZEP_ID_UNDETECTED_LINK}) view->RunMenuCommand(id, n, {}, {});
    // This handler is there to catch a dialog that should not open. If it did, its text would be
    // added and the comparison below would fail.
    modal.When<CUFuncVal_dlg>([&](CUFuncVal_dlg* d) {
        dialogs.push_back("link without a node");
        d->reject();
    });
    view->RunMenuCommand(ZEP_ID_UNDETECTED_LINK, nullptr, {}, {});  // needs a node
    EXPECT_EQ(dialogs, (std::vector<std::string>{"hidden 0", "report 1", "link " + std::to_string(n->symbolId2) + " 2"}));
}

}  // namespace

// The position's symbol kind 57 is the one grp has in build 1. It sends the jump to the
// shared-address list, with grp for the build 1 side and a for the build 2 side, and the function
// list hears nothing.
TEST_F(SameAddressMenu, FunctionListJumpOfASharedAddressNamesBothSidesOfThePairs) {
    table->BuildCompareCallGraph(false);
    CGraphNode* a = G().FindNode(NameIdOf("a"));
    ASSERT_NE(a, nullptr);
    ListProbe shared(ZEP_OBSERVER_SAME_ADDRESS_LIST), functions(ZEP_OBSERVER_FUNCTION_LIST);
    NodeSourcePosition p1;
    p1.symbolKind = 57;
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_FUNCTION_LIST, a, p1, {});
    EXPECT_TRUE(functions.got.empty());
    ASSERT_EQ(shared.got.size(), 1u);
    EXPECT_EQ(shared.got[0].id, 69);
    EXPECT_EQ(shared.got[0].ids, (std::vector<std::uint64_t>{NameIdOf("grp"), NameIdOf("a")}));
    // Without the shared-address kind it is the plain jump.
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_FUNCTION_LIST, a, {}, {});
    // Same node, but a default position: the function list gets a alone.
    ASSERT_EQ(functions.got.size(), 1u);
    EXPECT_EQ(functions.got[0].ids, std::vector<std::uint64_t>{NameIdOf("a")});
}
