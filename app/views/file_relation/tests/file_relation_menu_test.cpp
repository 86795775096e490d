// The context menu of the file relation graph for what lies under the mouse.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/file_relation/file_relation_menu.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "views/function_call_view/tests/view_fixture.h"

#include <set>

namespace {

using Clicked = FileRelationMenuInput::Clicked;

struct Nodes {
    CGraphNode file, function, variable, folded, callee;
    Nodes() {
        file.kind = 16;
        function.kind = 0;
        variable.kind = 1;
        folded.kind = 16;
        folded.flags = CGraphNode::kFolded;
        for (CGraphNode* n : {&file, &function, &folded}) n->callees.push_back({&callee, 1, 0});
    }
};

bool Shown(const std::vector<MenuEntry>& m, unsigned id) { return FindMenuEntry(m, id) != nullptr; }
bool MenuEnabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

class FileRelationMenu : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
    Nodes n;
};

TEST_F(FileRelationMenu, ItemsFollowWhatWasClicked) {
    const std::set<unsigned> program = {32847, 32920, 32986, 32987}, impact = {32946, 32936, 33027},
                             fold = {32962, 32963}, jumps = {33039, 33128, 33133};
    struct Case {
        const char* what;
        FileRelationMenuInput in;
        std::set<unsigned> absent, present, grey, active;
    };
    const auto input = [&](Clicked c, const CGraphNode* node, int set, bool p1, bool p2) {
        FileRelationMenuInput in;
        in.clicked = c;
        in.node = node;
        in.nodeSetSize = set;
        in.listsEmpty = set <= (node ? 1 : 0);
        in.position1 = p1;
        in.position2 = p2;
        return in;
    };
    auto several = input(Clicked::Symbol, &n.function, 3, true, true);
    several.markedCount = 2;
    several.listsEmpty = false;
    auto withEditor = input(Clicked::Symbol, &n.function, 1, true, true);
    withEditor.editor = true;
    const auto join = [](std::initializer_list<std::set<unsigned>> sets) {
        std::set<unsigned> out;
        for (const auto& s : sets) out.insert(s.begin(), s.end());
        return out;
    };
    const Case cases[] = {
        {"empty space", input(Clicked::None, nullptr, 0, false, false), join({program, impact, fold, jumps, {32961}}),
         {32926, 32956, 32957, 32959}, {33033, 33029}, {}},
        {"a lone file box", input(Clicked::File, &n.file, 1, false, false), join({program, impact, jumps}),
         {32961, 32962, 32963}, {33033}, {32962, 33029}},
        {"a function with both places", input(Clicked::Symbol, &n.function, 1, true, true),
         {32986, 32987, 33039, 33128, 33133}, join({{32847, 32920}, impact}), {}, {33033, 32962}},
        {"a function of build 1 only", input(Clicked::Symbol, &n.function, 1, true, false), {32920, 32987}, {32847},
         {}, {}},
        {"a variable", input(Clicked::Symbol, &n.variable, 1, true, true), {}, {}, {33033, 32962, 32963}, {}},
        {"one of several marked symbols", several, program, fold, {32962, 32963, 33033}, {33029}},
        {"a function with an editor", withEditor, {}, {32986, 32987}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = PrepareFileRelationMenu(c.in);
        ASSERT_FALSE(m.empty());
        for (unsigned id : c.absent) EXPECT_FALSE(Shown(m, id)) << id;
        for (unsigned id : c.present) EXPECT_TRUE(Shown(m, id)) << id;
        for (unsigned id : c.grey) EXPECT_TRUE(Shown(m, id) && !MenuEnabled(m, id)) << id;
        for (unsigned id : c.active) EXPECT_TRUE(MenuEnabled(m, id)) << id;
    }
    // The editor items stand at positions 4 and 5, build 1 first.
    const auto m = PrepareFileRelationMenu(withEditor);
    ASSERT_GT(m.size(), 5u);
    EXPECT_EQ(m[4].id, 32986u);
    EXPECT_EQ(m[4].text, LoadTermString(95));
    EXPECT_EQ(m[5].id, 32987u);
}

TEST_F(FileRelationMenu, TextsAndTheResetSubmenuFollowTheViewState) {
    FileRelationMenuInput folded;
    folded.clicked = Clicked::File;
    folded.node = &n.folded;
    folded.nodeSetSize = 1;
    auto m = PrepareFileRelationMenu(folded);
    EXPECT_EQ(FindMenuEntry(m, 32962)->text, LoadTermString(219));
    EXPECT_FALSE(Shown(m, 32963));

    FileRelationMenuInput plain;
    for (bool on : {true, false}) {
        plain.showSymbolRelations = on;
        EXPECT_EQ(FindMenuEntry(PrepareFileRelationMenu(plain), 32959)->text, LoadTermString(on ? 224 : 223));
    }
    for (int edges : {1000, 1001}) {
        plain.fileEdges = edges;
        m = PrepareFileRelationMenu(plain);
        const MenuEntry* all = FindMenuEntry(m, 32956);
        EXPECT_EQ(all->enabled, edges == 1000);
        EXPECT_EQ(all->text.endsWith(QStringLiteral("(ソース間の関連が1000以上の時は無効)")), edges == 1001);
    }
    plain.fileEdges = 0;
    struct Reset {
        bool hidden, folded, moved;
    } resets[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Reset& r : resets) {
        plain.anyHidden = r.hidden;
        plain.anyFolded = r.folded;
        plain.layoutChanged = r.moved;
        m = PrepareFileRelationMenu(plain);
        ASSERT_TRUE(m.size() > 1 && m[1].popup);
        EXPECT_EQ(m[1].enabled, r.hidden || r.folded || r.moved);
        EXPECT_EQ(MenuEnabled(m[1].children, 33011), r.hidden);
        EXPECT_EQ(MenuEnabled(m, 33008), r.hidden);
        EXPECT_EQ(MenuEnabled(m[1].children, 33010), r.folded);
        EXPECT_EQ(MenuEnabled(m[1].children, 33012), r.moved);
    }
}

TEST(GraphMenuHelpers, MarksAcrossTheGraphAndSubmenus) {
    CGraphAttribute g;
    g.newNode(1)->flags = CGraphNode::kHidden;
    g.newNode(2)->flags = CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kSelected;
    EXPECT_TRUE(HasHiddenNode(g));
    EXPECT_TRUE(HasFoldedNode(g));
    UnhideAllNodes(g);
    EXPECT_FALSE(HasHiddenNode(g));
    UnfoldAllNodes(g);
    EXPECT_FALSE(HasFoldedNode(g));
    EXPECT_EQ(g.FindNode(2)->flags, CGraphNode::kSelected);

    std::vector<MenuEntry> m(3);
    m[0].id = 1;
    m[1].popup = true;
    m[1].children.resize(1);
    m[1].children[0].popup = true;
    m[1].children[0].children.resize(1);
    m[1].children[0].children[0].id = 7;
    m[2].id = 7;
    RemoveSubMenuContaining(m, 9);
    EXPECT_EQ(m.size(), 3u);
    RemoveSubMenuContaining(m, 7);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].id, 7u) << "the item outside any popup stays";
}

}  // namespace
