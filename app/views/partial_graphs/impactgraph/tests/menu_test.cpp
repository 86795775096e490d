// The context menu as a function of what lies under the mouse, and the
// commands: the notifications they send, hiding, resets and folding.
#include "impact_fixture.h"
#include "core/zep_payload.h"

#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "framework/message_box.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "views/partial_graphs/impactgraph/menu.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace {

// Checks the impact graph's context menu in two halves. PrepareImpactGraphMenu is treated as a
// function from an ImpactMenuInput to a list of entries, so those tests only fill in the input and
// read ids, texts and enabled states. RunMenuCommand is then run on the view, and its effects are
// caught where they come out: recorders registered under observer ids keep the notifications, a
// modal driver answers the dialogs, and a hook answers the message box. The answers must be in
// place before the command runs. The folding tests work on one small call graph and compare the
// fold flags.
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    // Recorders are locals of a test; leaving the observer list here keeps later notifications
    // from reaching a destroyed object.
    ~Recorder() override { Unregister(); }
    // Keeps its own copy of the payload, so a test can read it after the sender has returned.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.emplace_back(static_cast<int>(id), payload); }
    std::vector<std::pair<int, std::any>> got;
};

std::vector<unsigned> Ids(const std::vector<MenuEntry>& m) { return MenuIds(m); }
// False for a disabled entry and for one that is not in the menu at all; where presence matters,
// the tests compare the ids or look the entry up.
bool Enabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

class ImpactMenu : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        view->graphKey = key;
    }
    // Input for a click on a node: the node under the mouse and the node the menu works on are the
    // same. All other state keeps its default, and a test switches on only what it is about.
    ImpactMenuInput On(CGraphNode* n) {
        ImpactMenuInput in;
        in.node = in.hit = n;
        return in;
    }
};

TEST_F(ImpactMenu, EmptySpaceWithNothingSelected) {
    const auto m = PrepareImpactGraphMenu(ImpactMenuInput{});
    // The list fixes the order as well as the contents of the menu.
    EXPECT_EQ(Ids(m), (std::vector<unsigned>{ZEP_ID_DESELECT, ZEP_ID_RESTORE_HIDDEN_NODES, ZEP_ID_RESTORE_FOLDED_NODES, ZEP_ID_RESTORE_MOVED_NODES, ZEP_ID_RESTORE_ALL, ZEP_ID_GRAPH_REPORT, ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK}));
    for (unsigned id : {ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK, ZEP_ID_RESTORE_ALL, ZEP_ID_HIDDEN_NODE_LIST}) EXPECT_FALSE(Enabled(m, id)) << id;
    EXPECT_TRUE(Enabled(m, ZEP_ID_DESELECT));
    EXPECT_TRUE(Enabled(m, ZEP_ID_GRAPH_REPORT));
}

// Each case changes one thing about the node or the state and checks only the entries that depend
// on it. The folded root and the plain node differ in the text of the fold command (219 against
// 217) and in whether the unshared variant is offered.
TEST_F(ImpactMenu, ItemsFollowTheNodeAndTheState) {
    CGraphNode* root = AddNode(1, 0, 0, 0, CGraphNode::kFolded);
    CGraphNode* callee = AddNode(2, 0, 0);
    CGraphNode* variable = AddNode(3, 0, 0, 1);
    AddEdge(1, 2);
    struct Case {
        const char* what;
        ImpactMenuInput in;
        std::function<void(const std::vector<MenuEntry>&)> check;
    };
    ImpactMenuInput folded = On(root);
    ImpactMenuInput plain = On(callee);
    ImpactMenuInput hidden{};
    hidden.anyHidden = true;
    ImpactMenuInput notShown = On(callee);
    // With no graph on show there can be no node under the mouse, so both pointers are cleared
    // along with the flag.
    notShown.graphShown = false;
    notShown.node = notShown.hit = nullptr;
    ImpactMenuInput editor = On(root);
    editor.editor = editor.position1 = editor.position2 = true;
    ImpactMenuInput multi = On(root);
    multi.multiSelection = true;
    ImpactMenuInput onVariable = On(variable);
    const Case cases[] = {
        {"folded root", folded,
         [&](const auto& m) {
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)->text, LoadTermString(219));
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_UNSHARED), nullptr);
         }},
        {"plain node", plain,
         [&](const auto& m) {
             EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)->text, LoadTermString(217));
             EXPECT_NE(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_UNSHARED), nullptr);
             // The command is offered but disabled, because edge 1 to 2 leaves this node without
             // callees.
             EXPECT_FALSE(Enabled(m, ZEP_ID_FOLD_CALLEES_ALL));  // no callees
             EXPECT_TRUE(Enabled(m, ZEP_ID_IMPACT_OWN_VIEW_GRAPH));
             EXPECT_FALSE(Enabled(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST));  // a function
         }},
        {"something hidden", hidden, [&](const auto& m) { EXPECT_TRUE(Enabled(m, ZEP_ID_RESTORE_ALL)); }},
        {"graph not shown", notShown,
         [&](const auto& m) { EXPECT_EQ(Ids(m), (std::vector<unsigned>{ZEP_ID_DESELECT, ZEP_ID_GRAPH_REPORT})); }},
        {"editor", editor,
         [&](const auto& m) {
             // Stops this check before entries 4 and 5 are read from a menu that is too short.
             ASSERT_GT(m.size(), 5u);
             EXPECT_EQ(m[4].id, ZEP_ID_EXTERNAL_EDITOR);
             EXPECT_EQ(m[5].id, ZEP_ID_EXTERNAL_EDITOR_2);
             EXPECT_EQ(m[4].text, LoadTermString(95));
         }},
        {"multi-selection", multi,
         [&](const auto& m) {
             // The same root allows folding when it is selected alone; with several nodes
             // selected, these commands are disabled while the jump to the class list stays.
             for (unsigned id : {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_UNDETECTED_LINK, ZEP_ID_CLASS_RELATION_GRAPH}) EXPECT_FALSE(Enabled(m, id)) << id;
             EXPECT_TRUE(Enabled(m, ZEP_ID_NODE_JUMP_CLASS_LIST));
         }},
        {"variable", onVariable,
         [&](const auto& m) {
             EXPECT_FALSE(Enabled(m, ZEP_ID_UNDETECTED_LINK));
             EXPECT_FALSE(Enabled(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST));
             EXPECT_TRUE(Enabled(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = PrepareImpactGraphMenu(c.in);
        // These five commands must be missing from the menu in every case, not just disabled.
        for (unsigned never : {ZEP_ID_SOURCE_RELATION_GRAPH, ZEP_ID_SHOW_METRICS, ZEP_ID_GRAPH_REDRAW, ZEP_ID_TEST_DATA_LOAD_ANALYSIS, ZEP_ID_TEST_DATA_DELETE}) EXPECT_EQ(FindMenuEntry(m, never), nullptr);
        c.check(m);
    }
}

TEST_F(ImpactMenu, ExtractAndJumpCommandsSendTheirNotifications) {
    CGraphNode* n = AddNode(1, 0, 0);
    CGraphNode* other = AddNode(2, 0, 0);
    n->nameId = NameIdOf("alpha");
    // Only this node gets a symbolId1 here. That decides the build in the last two jumps:
    // secondBuild is 0 for this node and 1 for the other.
    n->symbolId1 = 11;
    other->nameId = NameIdOf("beta");
    view->multiSelection = {n, other};
    Recorder all(5555), classGraph(ZEP_OBSERVER_CLASS_RELATION_GRAPH), functions(ZEP_OBSERVER_FUNCTION_LIST), groups(ZEP_OBSERVER_SAME_ADDRESS_LIST), variables(ZEP_OBSERVER_VARIABLE_LIST), classes(ZEP_OBSERVER_CLASS_LIST),
        callGraph(ZEP_OBSERVER_CALLGRAPH);
    NodeSourcePosition none, group;
    // A position of this symbol kind sends the jump to the function list to the same-address list
    // instead, as the recorder named groups shows.
    group.symbolKind = 57;
    // Takes what the call graph recorder has received and empties it, so every count below covers
    // one command. It also checks that the recorder registered as 5555 got nothing.
    auto popups = [&] {
        // The extract requests go to the call graph view alone.
        std::vector<ZEPNotify_ViewPopUpCallGraphAllParam> out;
        EXPECT_TRUE(all.got.empty());
        for (auto& [id, p] : callGraph.got) {
            EXPECT_EQ(id, ZEP_NOTIFY_POPUP_CALLGRAPH_39);
            out.push_back(ZepPayload<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(p));
        }
        callGraph.got.clear();
        return out;
    };
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_GRAPH, n, none, none);
    auto sent = popups();
    ASSERT_EQ(sent.size(), 2u);
    // One request goes out for each node of the multi-selection, in its order, although the
    // command was given on the first node.
    EXPECT_EQ(sent[0].nodeIds, std::vector<std::uint64_t>{n->nameId});
    EXPECT_EQ(sent[1].nodeIds, std::vector<std::uint64_t>{other->nameId});
    EXPECT_EQ(std::tuple(sent[0].callerDepth, sent[0].calleeDepth, sent[0].pane, sent[0].listKind), std::tuple(-2, -2, 0, -1));
    // Levels asked per node in the level dialog; Cancel skips that node.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The settings directory points to a temporary folder while the level dialogs run and is put
    // back straight after, so a user's own settings stay out of the test.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    int asked = 0;
    apptest::ModalDriver modal;
    // The answers are used in order: the first dialog, for n, is cancelled, and the second, for
    // the other node, gives levels 3 and 4. Two dialogs therefore lead to a single request.
    modal.WhenEach<CDlgCallGraphLevelSelect>({apptest::LevelsCancelled(&asked), apptest::LevelsAnswer(3, 4, &asked)});
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_LEVEL, n, none, none);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(asked, 2);
    sent = popups();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::tuple(sent[0].nodeIds[0], sent[0].callerDepth, sent[0].calleeDepth), std::tuple(other->nameId, 3, 4));
    view->RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, n, none, none);
    sent = popups();
    // Unlike the plain extract command, this one sends a single request for the two selected
    // nodes.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pane, 1);

    // Expects exactly one notification with the given id and returns its parameters. The checks
    // for an empty list are needed because a failed EXPECT does not stop the function.
    auto find = [](Recorder& r, int id) {
        EXPECT_EQ(r.got.size(), 1u);
        EXPECT_EQ(r.got.empty() ? 0 : r.got[0].first, id);
        auto p = r.got.empty() ? ZEPNotify_FindListParam{} : ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(r.got[0].second);
        r.got.clear();
        return p;
    };
    view->RunMenuCommand(ZEP_ID_CLASS_RELATION_GRAPH, n, none, none);
    auto p = find(classGraph, 74);
    EXPECT_EQ(p.secondBuild, 0);
    // The class relation graph is asked for the clicked node alone, even though two nodes are
    // selected.
    EXPECT_EQ(p.nodeIds, std::vector<std::uint64_t>{n->nameId});
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_FUNCTION_LIST, n, group, none);
    EXPECT_EQ(find(groups, 69).secondBuild, 0);
    // A node of kind 4 belongs to the second build, so the jump now carries secondBuild 1 although
    // symbolId1 is still 11.
    n->kind = 4;
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_FUNCTION_LIST, n, none, none);
    EXPECT_EQ(find(functions, 69).secondBuild, 1);
    n->kind = 1;
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_VARIABLE_LIST, n, none, none);
    EXPECT_EQ(find(variables, 69).secondBuild, 0);
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_CLASS_LIST, n, none, none);
    EXPECT_EQ(find(classes, 52).secondBuild, 0);
    view->RunMenuCommand(ZEP_ID_NODE_JUMP_CLASS_LIST, other, none, none);
    EXPECT_EQ(find(classes, 52).secondBuild, 1);
}

// The hidden nodes (468), report (413) and link (497) commands open the
// program's dialogs for this impact graph.
TEST_F(ImpactMenu, DialogCommandsOpenTheProgramsDialogs) {
    CGraphNode* n = AddNode(1, 0, 0);
    n->nameId = NameIdOf("alpha");
    // With no symbol in the first build the link dialog has to receive symbolId2, which the last
    // expected string checks.
    n->symbolId1 = 0;
    n->symbolId2 = 0x5000000000000022ull;
    std::vector<std::string> opened;
    apptest::ModalDriver modal;
    // Each handler also closes its dialog, because RunMenuCommand does not return while the dialog
    // is open.
    modal.When<CHideNodeListDlg>([&](CHideNodeListDlg* d) {
        opened.push_back("hidden " + std::to_string(d->m_ImpactGraphKey));
        d->findChild<QPushButton*>("2")->click();
    });
    modal.When<CReportFunctioncallDlg>([&](CReportFunctioncallDlg* d) {
        // From the second call graph view (origin 3): the active impact graph, not the whole graph.
        const bool active = d->findChild<QRadioButton*>("1111")->isChecked() && !d->findChild<QRadioButton*>("1024")->isEnabled();
        opened.push_back(active ? "report 3" : "report ?");
        d->reject();
    });
    modal.When<CUFuncVal_dlg>([&](CUFuncVal_dlg* d) {
        opened.push_back("link " + std::to_string(d->CallerNodeId()) + " " + std::to_string(d->CallerNameId()));
        d->reject();
    });
    for (unsigned id : {ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_GRAPH_REPORT, ZEP_ID_UNDETECTED_LINK}) view->RunMenuCommand(id, n, {}, {});
    EXPECT_EQ(opened, (std::vector<std::string>{"hidden " + std::to_string(key), "report 3",
                                                "link " + std::to_string(n->symbolId2) + " " + std::to_string(n->nameId)}));
}

// Each node flips its own state, so a is hidden while b is shown again. Node a is both the hit and
// part of the selection and must be flipped once only, since a second flip would undo the first.
TEST_F(ImpactMenu, HideTogglesTheHitAndTheMultiSelectedNodes) {
    CGraphNode* a = AddNode(1, 0, 0);
    CGraphNode* b = AddNode(2, 0, 0, 0, CGraphNode::kHidden);
    CGraphNode* c = AddNode(3, 0, 0);
    view->multiSelection = {a, b};
    view->RunMenuCommand(ZEP_ID_TOGGLE_NODE_HIDDEN, a, {}, {});
    EXPECT_TRUE(a->flags & CGraphNode::kHidden);
    EXPECT_FALSE(b->flags & CGraphNode::kHidden);
    EXPECT_FALSE(c->flags & CGraphNode::kHidden);
}

TEST_F(ImpactMenu, ResetsReloadTheFirstLayoutKeepingOrDroppingTheMarks) {
    for (std::uint64_t k : {1, 2}) AddNode(k, 0, 0);
    ZEPNotify_TagCloudSelectParamFromCallGraph input;
    // Starts a real layout, after which the view has a saved first layout; the reset commands
    // below read that file back.
    Take(3);
    Pump();
    ASSERT_TRUE(view->layoutReady);
    ASSERT_TRUE(QFileInfo::exists(view->initialLayoutFile));
    CGraphNode* n = I().FindNode(1);
    const QPoint laidOut(n->x, n->y);
    // The program's OK/Cancel box, answered here (offscreen it is not shown).
    std::vector<QString> asked;
    // The hook holds this by reference, so a later assignment changes the reply to the next
    // question.
    int answer = ZEP_IDOK;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        asked.push_back(text);
        return answer;
    });
    // Both commands restore the positions. They differ in the low four flag bits: from 0x0F,
    // restoring moved nodes keeps all of them, while restoring everything leaves 0x01.
    for (auto [command, kept] : {std::pair{ZEP_ID_RESTORE_MOVED_NODES, 0x0Fu}, {ZEP_ID_RESTORE_ALL, 0x01u}}) {
        n->x += 500;
        n->flags = 0x0F;
        view->nodesMoved = true;
        view->RunMenuCommand(command, nullptr, {}, {});
        // The node is back before any event is pumped, so the positions are restored inside the
        // command itself.
        EXPECT_EQ(QPoint(n->x, n->y), laidOut) << command;
        EXPECT_EQ(n->flags & 0x0Fu, kept) << command;
        EXPECT_FALSE(view->nodesMoved);
        Pump();
        EXPECT_TRUE(view->layoutReady);
    }
    // A first layout that is gone: the graph stays as it is, ready, and says so.
    QFile::remove(view->initialLayoutFile);
    n->x += 500;
    view->RunMenuCommand(ZEP_ID_RESTORE_MOVED_NODES, nullptr, {}, {});
    Pump();
    EXPECT_TRUE(view->layoutReady);
    EXPECT_EQ(n->x, laidOut.x() + 500);
    EXPECT_EQ(output.Count("[function_call_view2] Load_Impact", 1), 1);
    // The question comes before the file is read: the third entry belongs to the reset whose
    // layout file was already gone.
    EXPECT_EQ(asked, (std::vector<QString>{LoadTermString(85), LoadTermString(86), LoadTermString(85)}));
    // Cancel changes nothing.
    answer = ZEP_IDCANCEL;
    n->flags |= CGraphNode::kHidden;
    view->RunMenuCommand(ZEP_ID_RESTORE_HIDDEN_NODES, nullptr, {}, {});
    EXPECT_TRUE(n->flags & CGraphNode::kHidden);
    EXPECT_EQ(asked.back(), LoadTermString(83));
    // The hook refers to locals of this test and must be removed before they go out of scope.
    SetMessageBoxHook({});
}

class ImpactFolding : public ImpactMenu {
protected:
    // R calls A and B; A and B call C; X, outside, calls B. B calls D, D calls itself.
    void SetUp() override {
        ImpactMenu::SetUp();
        for (std::uint64_t k : {1, 2, 3, 4, 5, 6}) AddNode(k, 0, 0);
        // Keys 1 to 6 are R, A, B, C, X and D. The pair {2, 6} makes D a callee of A, and {6, 6}
        // is its call to itself.
        for (auto [a, b] : {std::pair{1, 2}, {1, 3}, {2, 4}, {3, 4}, {5, 3}, {2, 6}, {6, 6}}) AddEdge(a, b);
    }
    // Only the two fold flags, so a test can compare for equality whatever other flags the node
    // has. kFolded marks the root of a fold, kFoldedAway a node hidden by one.
    std::uint32_t F(std::uint64_t k) { return I().FindNode(k)->flags & (CGraphNode::kFolded | CGraphNode::kFoldedAway); }
};

// A callee is folded away only if nothing that stays visible calls it. A has R as its only caller
// and goes; B is held by X, and C by B. D also stays, because its own call counts as one from
// outside.
TEST_F(ImpactFolding, KeepingCalleesReachedFromOutside) {
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_UNSHARED, I().FindNode(1), {}, {});
    EXPECT_EQ(F(1), CGraphNode::kFolded);
    EXPECT_EQ(F(2), CGraphNode::kFoldedAway);
    EXPECT_EQ(F(3), 0u);  // X calls it
    EXPECT_EQ(F(4), 0u);  // reached through B
    EXPECT_EQ(F(6), 0u);  // calls itself
    EXPECT_EQ(F(5), 0u);
}

TEST_F(ImpactFolding, UnconditionalFoldAndUnfoldStoppingAtNestedRoots) {
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_ALL, I().FindNode(2), {}, {});  // A first: C and D fold under it
    EXPECT_EQ(F(4), CGraphNode::kFoldedAway);
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_ALL, I().FindNode(1), {}, {});
    // Tested by bit because A now carries both flags: it is folded away under R and is still the
    // root of its own fold.
    for (std::uint64_t k : {2, 3, 4, 6}) EXPECT_TRUE(F(k) & CGraphNode::kFoldedAway) << k;
    // The same command unfolds when the node is already a folded root. It brings A back but does
    // not go below it, since A is folded in its own right.
    view->RunMenuCommand(ZEP_ID_FOLD_CALLEES_ALL, I().FindNode(1), {}, {});  // unfold R
    EXPECT_EQ(F(1), 0u);
    EXPECT_EQ(F(2), CGraphNode::kFolded);  // back, still a folded root
    EXPECT_EQ(F(3), 0u);
    EXPECT_TRUE(F(6) & CGraphNode::kFoldedAway);  // below A, stays folded
}

}  // namespace
