// The class relation graphs' context menu for what lies under the mouse.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/function_call_view/tests/view_fixture.h"
#include "framework/zep_commands.h"

#include <set>

namespace {

using Clicked = ClassRelationMenuInput::Clicked;

// True for grey entries as well, since it asks just whether the id was found.
bool MenuShown(const std::vector<MenuEntry>& m, unsigned id) { return FindMenuEntry(m, id) != nullptr; }
// False both for a grey entry and for one that is absent, so a check for grey has to ask MenuShown
// too.
bool MenuEnabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}
// An absent id gives an empty string, so a comparison with a wording fails in the normal way
// instead of reading through null.
QString Text(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e ? e->text : QString();
}

// Holds one node for each state the menu distinguishes. The edges store addresses of sibling
// members, which works because gtest builds a fresh fixture for each test and the nodes live as
// long as it does.
class ClassRelationMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        // The kinds decide the rows below: 16 stands for a class, 0 for a method and 1 for a
        // field.
        classNode.kind = 16;
        member.kind = 0;
        field.kind = 1;
        marked.kind = 0;
        marked.flags = CGraphNode::kMarkSource;
        folded.kind = 16;
        folded.flags = CGraphNode::kFolded;
        selfOnly.kind = 0;
        // The callee list is not empty here, yet its single edge leads back to the node itself.
        // This tells a check for real callees from a mere check for an empty list.
        selfOnly.callees.push_back({&selfOnly, 1, 0});
        // One edge to another node makes folding possible. selfOnly is left out on purpose,
        // because a second edge would spoil its case.
        for (CGraphNode* n : {&classNode, &member, &field, &marked, &folded}) n->callees.push_back({&callee, 1, 0});
    }
    // Builds a consistent starting input that tests then bend one field at a time. The target
    // count includes the clicked node.
    ClassRelationMenuInput Input(Clicked c, const CGraphNode* node, int targets) {
        ClassRelationMenuInput in;
        in.clicked = c;
        in.node = node;
        in.targetCount = targets;
        // The clicked node does not count as a selection: one target on a node gives 1 > 1, false;
        // three give 3 > 1, true; two targets on empty canvas give 2 > 0, true.
        in.anySelected = targets > (node ? 1 : 0);
        // A clicked node starts with a place in both builds, and empty canvas has none. Tests for
        // a missing place clear one flag afterwards.
        in.position1 = in.position2 = node != nullptr;
        // With all three set, the restore items and the hidden node list start out active, so a
        // test that wants them grey must clear them.
        in.anyHidden = in.anyFolded = in.moved = true;
        return in;
    }
    CGraphNode classNode, member, field, marked, folded, selfOnly, callee;
};

// Walks a table of clicks and compares three outcomes for the ids listed: absent, active or grey.
// An id that a row does not mention is not checked there, so a new menu item needs its own entries
// in the rows where it matters.
TEST_F(ClassRelationMenu, StateFollowsWhatWasClicked) {
    const std::set<unsigned> program = {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2}, impact = {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH},
                             fold = {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED};
    // Forms the union of sets, so a row can mix whole groups with single ids. Duplicates collapse.
    const auto join = [](std::initializer_list<std::set<unsigned>> sets) {
        std::set<unsigned> out;
        for (const auto& s : sets) out.insert(s.begin(), s.end());
        return out;
    };
    struct Case {
        const char* what;
        ClassRelationMenuInput in;
        std::set<unsigned> absent, active, grey;
    };
    auto emptySelected = Input(Clicked::None, nullptr, 2);
    auto amongSeveral = Input(Clicked::Class, &classNode, 3);
    auto twoMembers = Input(Clicked::Member, &member, 3);
    // Input does not derive this count from the targets, so it is set by hand. The row then
    // expects the program items to go and the folds to turn grey.
    twoMembers.selectedMembers = 2;
    auto noBuild1 = Input(Clicked::Member, &member, 1);
    // position2 stays true, so the row can show that the two program items depend on separate
    // places: the first is grey, the second active.
    noBuild1.position1 = false;
    // The pair variants are copies that differ in one flag, so a different expectation comes from
    // pairGraph alone. Without a build-1 place the first program item is grey in the plain graph
    // but absent in the pair graph.
    auto pairNoBuild1 = noBuild1;
    pairNoBuild1.pairGraph = true;
    // For two selected members the pair flag turns the class list jump from grey to active, while
    // the folds stay grey.
    auto pairTwoMembers = twoMembers;
    pairTwoMembers.pairGraph = true;
    const Case cases[] = {
        {"empty canvas", Input(Clicked::None, nullptr, 0), join({program, impact, fold, {ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST}}),
         {ZEP_ID_DESELECT, ZEP_ID_EXPAND_ALL_SOURCES, ZEP_ID_COLLAPSE_ALL_SOURCES, ZEP_ID_SHOW_SOURCE_LINKS, ZEP_ID_SHOW_METRICS, ZEP_ID_HIDDEN_NODE_LIST}, {ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK}},
        {"empty canvas with selected nodes", emptySelected, join({program, impact, fold, {ZEP_ID_NODE_JUMP_CLASS_LIST}}), {ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_EXCLUDE_FROM_GRAPH},
         {ZEP_ID_UNDETECTED_LINK}},
        {"one class node", Input(Clicked::Class, &classNode, 1), join({program, impact, {ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST}}),
         {ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH}, {ZEP_ID_UNDETECTED_LINK}},
        {"a class among several selected", amongSeveral, join({impact, {ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2}}), {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_NODE_JUMP_CLASS_LIST}, {ZEP_ID_UNDETECTED_LINK}},
        {"a member", Input(Clicked::Member, &member, 1), {ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST},
         join({{ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_UNDETECTED_LINK}, impact, fold}), {}},
        {"a field", Input(Clicked::Member, &field, 1), {}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_IMPACT_OWN_VIEW_LEVEL}, {ZEP_ID_UNDETECTED_LINK}},
        {"a member with a call mark", Input(Clicked::Member, &marked, 1), {ZEP_ID_JUMP_SOURCE_LIST}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_UNDETECTED_LINK}, {ZEP_ID_NODE_JUMP_CLASS_LIST}},
        {"two selected members", twoMembers, program, {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_EXCLUDE_FROM_GRAPH}, {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_UNDETECTED_LINK}},
        {"pair graph, two selected members", pairTwoMembers, program, {ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_IMPACT_OWN_VIEW_LEVEL}, {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_UNDETECTED_LINK}},
        {"no build-1 place", noBuild1, {}, {ZEP_ID_PROGRAM_VIEW_2}, {ZEP_ID_PROGRAM_VIEW}},
        {"pair graph, no build-1 place", pairNoBuild1, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR}, {ZEP_ID_PROGRAM_VIEW_2}, {}},
        {"a member whose only callee is itself", Input(Clicked::Member, &selfOnly, 1), {}, {ZEP_ID_TOGGLE_NODE_HIDDEN}, {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED}},
    };
    for (const Case& c : cases) {
        // Puts the row's description into each failure message, as the ids alone would not tell
        // which row failed.
        SCOPED_TRACE(c.what);
        const auto m = PrepareClassRelationMenu(c.in);
        for (unsigned id : c.absent) EXPECT_FALSE(MenuShown(m, id)) << id;
        for (unsigned id : c.active) EXPECT_TRUE(MenuEnabled(m, id)) << id;
        // Both halves are needed: without MenuShown, an item missing altogether would pass as
        // grey.
        for (unsigned id : c.grey) EXPECT_TRUE(MenuShown(m, id) && !MenuEnabled(m, id)) << id;
    }
}

// Checks the wordings for classes and members, then searches the whole menu for general words that
// do not belong in this graph.
TEST_F(ClassRelationMenu, TextsSpeakOfMethodsFieldsAndClasses) {
    auto in = Input(Clicked::Member, &member, 1);
    // The item words the action, not the state: with lines shown it offers to hide them, and with
    // lines hidden it offers to show them.
    in.crossLinesShown = true;
    auto m = PrepareClassRelationMenu(in);
    EXPECT_EQ(Text(m, ZEP_ID_SHOW_SOURCE_LINKS), QStringLiteral("メソッド/フィールドのクラス間の関連線を表示しない"));
    EXPECT_EQ(Text(m, ZEP_ID_EXPAND_ALL_SOURCES), QStringLiteral("クラスを全て展開"));
    EXPECT_EQ(Text(m, ZEP_ID_COLLAPSE_ALL_SOURCES), QStringLiteral("クラスを全て閉じる"));
    EXPECT_EQ(Text(m, ZEP_ID_NODE_JUMP_CLASS_LIST), QStringLiteral("ジャンプ(クラス(ソース)リスト)"));
    EXPECT_EQ(Text(m, ZEP_ID_UNDETECTED_LINK), QStringLiteral("未検出メソッド/フィールドに関連付け"));
    EXPECT_EQ(Text(m, ZEP_ID_FOLD_CALLEES_ALL), LoadTermString(217));
    in.crossLinesShown = false;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), ZEP_ID_SHOW_SOURCE_LINKS), QStringLiteral("メソッド/フィールドのクラス間の関連線を表示する"));
    // A std::function is used because the lambda must call itself by name, which it does through
    // the reference capture. It descends into children, so submenu entries are also kept free of
    // the words for function and variable.
    std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            EXPECT_FALSE(e.text.contains(QStringLiteral("関数")) || e.text.contains(QStringLiteral("変数"))) << e.text.toStdString();
            walk(e.children);
        }
    };
    walk(m);
    // A folded class: unfolding instead of the two folds.
    const auto f = PrepareClassRelationMenu(Input(Clicked::Class, &folded, 1));
    // The same command id serves both directions. On a folded node it carries string 219 in place
    // of 217, and the unshared variant disappears.
    EXPECT_EQ(Text(f, ZEP_ID_FOLD_CALLEES_ALL), LoadTermString(219));
    EXPECT_FALSE(MenuShown(f, ZEP_ID_FOLD_CALLEES_UNSHARED));
}

// Pins the two editor items to fixed places in the plain and the pair graph. Indices count from
// zero.
TEST_F(ClassRelationMenu, EditorItemsComeFourthAndFifth) {
    for (bool pair : {false, true}) {
        auto in = Input(Clicked::Member, &member, 1);
        in.editor = true;
        in.pairGraph = pair;
        const auto m = PrepareClassRelationMenu(in);
        // Must stay fatal, as the next lines read index 5 and would run past the end of a shorter
        // menu.
        ASSERT_GT(m.size(), 5u);
        EXPECT_EQ(m[4].id, ZEP_ID_EXTERNAL_EDITOR) << pair;
        EXPECT_EQ(m[5].id, ZEP_ID_EXTERNAL_EDITOR_2) << pair;
        EXPECT_EQ(m[4].text, LoadTermString(95));
    }
    // Classes never get them.
    auto in = Input(Clicked::Class, &classNode, 3);
    // The flag is on, so the absence below is due to the class that was clicked.
    in.editor = true;
    EXPECT_FALSE(MenuShown(PrepareClassRelationMenu(in), ZEP_ID_EXTERNAL_EDITOR));
}

// Tests both sides of the limit: 1000 edges leave the item active, 1001 make it grey.
TEST_F(ClassRelationMenu, ExpandAllUpToAThousandEdges) {
    auto in = Input(Clicked::None, nullptr, 0);
    in.edges = 1000;
    EXPECT_TRUE(MenuEnabled(PrepareClassRelationMenu(in), ZEP_ID_EXPAND_ALL_SOURCES));
    in.edges = 1001;
    const auto m = PrepareClassRelationMenu(in);
    // This alone would also pass for a missing item. The two text checks below rule that out,
    // because a missing item has an empty text.
    EXPECT_FALSE(MenuEnabled(m, ZEP_ID_EXPAND_ALL_SOURCES));
    EXPECT_TRUE(Text(m, ZEP_ID_EXPAND_ALL_SOURCES).endsWith(QStringLiteral("(ソース間の関連が1000以上の時は無効)")));
    EXPECT_TRUE(Text(m, ZEP_ID_EXPAND_ALL_SOURCES).startsWith(QStringLiteral("クラスを全て展開")));
}

// Sets one kind of change per row and expects the matching restore item alone to follow it. The
// popup is active as soon as one of the three is set.
TEST_F(ClassRelationMenu, RestorePopupByWhatChanged) {
    struct Case {
        bool hidden, folded, moved;
        // Expected states in the order of the checks below. For instance, hidden nodes alone
        // activate the popup, the show-all item and the hidden node list, but neither unfolding
        // nor moving back.
        bool popup, showAll, unfold, unmove, hiddenList;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, false, false},
        {true, false, false, true, true, false, false, true},
        {false, true, false, true, false, true, false, false},
        {false, false, true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        auto in = Input(Clicked::None, nullptr, 0);
        in.anyHidden = c.hidden;
        in.anyFolded = c.folded;
        in.moved = c.moved;
        const auto m = PrepareClassRelationMenu(in);
        // Guards the index and confirms that the second entry is the popup whose children are read
        // next.
        ASSERT_TRUE(m.size() > 1 && m[1].popup);
        EXPECT_EQ(m[1].enabled, c.popup);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_HIDDEN_NODES), c.showAll);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_FOLDED_NODES), c.unfold);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_MOVED_NODES), c.unmove);
        // Holds in the first row too, where nothing changed: the grey popup, not this item, then
        // blocks the way to it.
        EXPECT_TRUE(MenuEnabled(m[1].children, ZEP_ID_RESTORE_ALL));
        EXPECT_EQ(MenuEnabled(m, ZEP_ID_HIDDEN_NODE_LIST), c.hiddenList);
    }
}

// Nodes in the exclusion list do not change the wording by themselves; with the pair flag added,
// the item takes string 120.
TEST_F(ClassRelationMenu, PairGraphRenamesExclusionWhenTheListHoldsNodes) {
    auto in = Input(Clicked::Member, &member, 1);
    in.excludeListHasNodes = true;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), ZEP_ID_EXCLUDE_FROM_GRAPH), QStringLiteral("グラフ分析対象外設定"));
    in.pairGraph = true;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), ZEP_ID_EXCLUDE_FROM_GRAPH), LoadTermString(120));
}

}  // namespace
