// The class relation graphs' context menu for what lies under the mouse.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/function_call_view/tests/view_fixture.h"

#include <set>

namespace {

using Clicked = ClassRelationMenuInput::Clicked;

bool MenuShown(const std::vector<MenuEntry>& m, unsigned id) { return FindMenuEntry(m, id) != nullptr; }
bool MenuEnabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}
QString Text(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e ? e->text : QString();
}

class ClassRelationMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        classNode.kind = 16;
        member.kind = 0;
        field.kind = 1;
        marked.kind = 0;
        marked.flags = CGraphNode::kMarkSource;
        folded.kind = 16;
        folded.flags = CGraphNode::kFolded;
        selfOnly.kind = 0;
        selfOnly.callees.push_back({&selfOnly, 1, 0});
        for (CGraphNode* n : {&classNode, &member, &field, &marked, &folded}) n->callees.push_back({&callee, 1, 0});
    }
    ClassRelationMenuInput Input(Clicked c, const CGraphNode* node, int targets) {
        ClassRelationMenuInput in;
        in.clicked = c;
        in.node = node;
        in.targetCount = targets;
        in.anySelected = targets > (node ? 1 : 0);
        in.position1 = in.position2 = node != nullptr;
        in.anyHidden = in.anyFolded = in.moved = true;
        return in;
    }
    CGraphNode classNode, member, field, marked, folded, selfOnly, callee;
};

TEST_F(ClassRelationMenu, StateFollowsWhatWasClicked) {
    const std::set<unsigned> program = {32847, 32920, 32986, 32987}, impact = {32946, 32936, 33027},
                             fold = {32962, 32963};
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
    twoMembers.selectedMembers = 2;
    auto noBuild1 = Input(Clicked::Member, &member, 1);
    noBuild1.position1 = false;
    auto pairNoBuild1 = noBuild1;
    pairNoBuild1.pairGraph = true;
    auto pairTwoMembers = twoMembers;
    pairTwoMembers.pairGraph = true;
    const Case cases[] = {
        {"empty canvas", Input(Clicked::None, nullptr, 0), join({program, impact, fold, {32961, 33039, 33128, 33133}}),
         {32926, 32956, 32957, 32959, 32985, 33008}, {33029, 33033}},
        {"empty canvas with selected nodes", emptySelected, join({program, impact, fold, {33133}}), {32961, 33029},
         {33033}},
        {"one class node", Input(Clicked::Class, &classNode, 1), join({program, impact, {33039, 33128}}),
         {32961, 32962, 32963, 33133, 33029}, {33033}},
        {"a class among several selected", amongSeveral, join({impact, {32986, 32987}}), {32847, 32920, 33133}, {33033}},
        {"a member", Input(Clicked::Member, &member, 1), {32986, 32987, 33039, 33128},
         join({{32847, 32920, 33133, 33033}, impact, fold}), {}},
        {"a field", Input(Clicked::Member, &field, 1), {}, {32847, 32946}, {33033}},
        {"a member with a call mark", Input(Clicked::Member, &marked, 1), {33039}, {32847, 33033}, {33133}},
        {"two selected members", twoMembers, program, {32946, 32961, 33029}, {32962, 32963, 33133, 33033}},
        {"pair graph, two selected members", pairTwoMembers, program, {33133, 32946}, {32962, 32963, 33033}},
        {"no build-1 place", noBuild1, {}, {32920}, {32847}},
        {"pair graph, no build-1 place", pairNoBuild1, {32847, 32986}, {32920}, {}},
        {"a member whose only callee is itself", Input(Clicked::Member, &selfOnly, 1), {}, {32961}, {32962, 32963}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = PrepareClassRelationMenu(c.in);
        for (unsigned id : c.absent) EXPECT_FALSE(MenuShown(m, id)) << id;
        for (unsigned id : c.active) EXPECT_TRUE(MenuEnabled(m, id)) << id;
        for (unsigned id : c.grey) EXPECT_TRUE(MenuShown(m, id) && !MenuEnabled(m, id)) << id;
    }
}

TEST_F(ClassRelationMenu, TextsSpeakOfMethodsFieldsAndClasses) {
    auto in = Input(Clicked::Member, &member, 1);
    in.crossLinesShown = true;
    auto m = PrepareClassRelationMenu(in);
    EXPECT_EQ(Text(m, 32959), QStringLiteral("メソッド/フィールドのクラス間の関連線を表示しない"));
    EXPECT_EQ(Text(m, 32956), QStringLiteral("クラスを全て展開"));
    EXPECT_EQ(Text(m, 32957), QStringLiteral("クラスを全て閉じる"));
    EXPECT_EQ(Text(m, 33133), QStringLiteral("ジャンプ(クラス(ソース)リスト)"));
    EXPECT_EQ(Text(m, 33033), QStringLiteral("未検出メソッド/フィールドに関連付け"));
    EXPECT_EQ(Text(m, 32962), LoadTermString(217));
    in.crossLinesShown = false;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), 32959), QStringLiteral("メソッド/フィールドのクラス間の関連線を表示する"));
    std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            EXPECT_FALSE(e.text.contains(QStringLiteral("関数")) || e.text.contains(QStringLiteral("変数"))) << e.text.toStdString();
            walk(e.children);
        }
    };
    walk(m);
    // A folded class: unfolding instead of the two folds.
    const auto f = PrepareClassRelationMenu(Input(Clicked::Class, &folded, 1));
    EXPECT_EQ(Text(f, 32962), LoadTermString(219));
    EXPECT_FALSE(MenuShown(f, 32963));
}

TEST_F(ClassRelationMenu, EditorItemsComeFourthAndFifth) {
    for (bool pair : {false, true}) {
        auto in = Input(Clicked::Member, &member, 1);
        in.editor = true;
        in.pairGraph = pair;
        const auto m = PrepareClassRelationMenu(in);
        ASSERT_GT(m.size(), 5u);
        EXPECT_EQ(m[4].id, 32986u) << pair;
        EXPECT_EQ(m[5].id, 32987u) << pair;
        EXPECT_EQ(m[4].text, LoadTermString(95));
    }
    // Classes never get them.
    auto in = Input(Clicked::Class, &classNode, 3);
    in.editor = true;
    EXPECT_FALSE(MenuShown(PrepareClassRelationMenu(in), 32986));
}

TEST_F(ClassRelationMenu, ExpandAllUpToAThousandEdges) {
    auto in = Input(Clicked::None, nullptr, 0);
    in.edges = 1000;
    EXPECT_TRUE(MenuEnabled(PrepareClassRelationMenu(in), 32956));
    in.edges = 1001;
    const auto m = PrepareClassRelationMenu(in);
    EXPECT_FALSE(MenuEnabled(m, 32956));
    EXPECT_TRUE(Text(m, 32956).endsWith(QStringLiteral("(ソース間の関連が1000以上の時は無効)")));
    EXPECT_TRUE(Text(m, 32956).startsWith(QStringLiteral("クラスを全て展開")));
}

TEST_F(ClassRelationMenu, RestorePopupByWhatChanged) {
    struct Case {
        bool hidden, folded, moved;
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
        ASSERT_TRUE(m.size() > 1 && m[1].popup);
        EXPECT_EQ(m[1].enabled, c.popup);
        EXPECT_EQ(MenuEnabled(m[1].children, 33011), c.showAll);
        EXPECT_EQ(MenuEnabled(m[1].children, 33010), c.unfold);
        EXPECT_EQ(MenuEnabled(m[1].children, 33012), c.unmove);
        EXPECT_TRUE(MenuEnabled(m[1].children, 33013));
        EXPECT_EQ(MenuEnabled(m, 33008), c.hiddenList);
    }
}

TEST_F(ClassRelationMenu, PairGraphRenamesExclusionWhenTheListHoldsNodes) {
    auto in = Input(Clicked::Member, &member, 1);
    in.excludeListHasNodes = true;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), 33029), QStringLiteral("グラフ分析対象外設定"));
    in.pairGraph = true;
    EXPECT_EQ(Text(PrepareClassRelationMenu(in), 33029), LoadTermString(120));
}

}  // namespace
