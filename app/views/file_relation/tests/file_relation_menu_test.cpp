// The context menu of the file relation graph for what lies under the mouse.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/file_relation/file_relation_menu.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "views/function_call_view/tests/view_fixture.h"
#include "framework/zep_commands.h"

#include <set>

namespace {

using Clicked = FileRelationMenuInput::Clicked;

// One node for each thing that can be clicked. The kinds set here (16 for a file box, 0 for a
// function, 1 for a variable) tell them apart, and the folded box differs from the plain one only
// by its flag.
struct Nodes {
    CGraphNode file, function, variable, folded, callee;
    Nodes() {
        file.kind = 16;
        function.kind = 0;
        variable.kind = 1;
        folded.kind = 16;
        folded.flags = CGraphNode::kFolded;
        // The variable gets no callee, so it stands for a node with nothing to fold. The edges
        // point at this object's own member: a copied Nodes would still refer to the callee of the
        // original.
        for (CGraphNode* n : {&file, &function, &folded}) n->callees.push_back({&callee, 1, 0});
    }
};

bool Shown(const std::vector<MenuEntry>& m, unsigned id) { return FindMenuEntry(m, id) != nullptr; }
// False for a missing entry as well as for a disabled one, so a check for a grey item has to ask
// Shown too.
bool MenuEnabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

// gtest builds a new fixture object for each test, so no test sees flags or edges that another one
// changed in n.
class FileRelationMenu : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
    Nodes n;
};

// Builds one menu per case and checks it against four lists of ids. A case names only the items it
// is about; an id in none of its lists is not checked at all.
TEST_F(FileRelationMenu, ItemsFollowWhatWasClicked) {
    const std::set<unsigned> program = {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2}, impact = {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH},
                             fold = {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED}, jumps = {ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST};
    struct Case {
        const char* what;
        FileRelationMenuInput in;
        // Present asks only that the entry exists, enabled or not; grey wants it there but
        // disabled, and active wants it there and enabled. An id may stand in two lists, as the
        // fold item of the lone file box does.
        std::set<unsigned> absent, present, grey, active;
    };
    const auto input = [&](Clicked c, const CGraphNode* node, int set, bool p1, bool p2) {
        FileRelationMenuInput in;
        in.clicked = c;
        in.node = node;
        in.nodeSetSize = set;
        // The set counts the clicked node itself, so the lists are empty when nothing else is in
        // it. With a node, a size of 1 gives true and 3 gives false; on empty space a size of 0
        // gives true.
        in.listsEmpty = set <= (node ? 1 : 0);
        in.position1 = p1;
        in.position2 = p2;
        return in;
    };
    // Both positions are given here, yet the case expects no program or editor items: the size of
    // the selection decides, not the places.
    auto several = input(Clicked::Symbol, &n.function, 3, true, true);
    several.markedCount = 2;
    several.listsEmpty = false;
    // Same click as the case with both places. Only the editor flag differs, so it alone must
    // account for the editor items being absent there and present here.
    auto withEditor = input(Clicked::Symbol, &n.function, 1, true, true);
    withEditor.editor = true;
    // Builds the union of the sets, so an id named in two of them is kept once.
    const auto join = [](std::initializer_list<std::set<unsigned>> sets) {
        std::set<unsigned> out;
        for (const auto& s : sets) out.insert(s.begin(), s.end());
        return out;
    };
    // The inputs are copied into the table but their node pointers lead into the fixture's n,
    // which outlives it.
    const Case cases[] = {
        {"empty space", input(Clicked::None, nullptr, 0, false, false), join({program, impact, fold, jumps, {ZEP_ID_TOGGLE_NODE_HIDDEN}}),
         {ZEP_ID_DESELECT, ZEP_ID_EXPAND_ALL_SOURCES, ZEP_ID_COLLAPSE_ALL_SOURCES, ZEP_ID_SHOW_SOURCE_LINKS}, {ZEP_ID_UNDETECTED_LINK, ZEP_ID_EXCLUDE_FROM_GRAPH}, {}},
        {"a lone file box", input(Clicked::File, &n.file, 1, false, false), join({program, impact, jumps}),
         {ZEP_ID_TOGGLE_NODE_HIDDEN, ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED}, {ZEP_ID_UNDETECTED_LINK}, {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_EXCLUDE_FROM_GRAPH}},
        {"a function with both places", input(Clicked::Symbol, &n.function, 1, true, true),
         {ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST}, join({{ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2}, impact}), {}, {ZEP_ID_UNDETECTED_LINK, ZEP_ID_FOLD_CALLEES_ALL}},
        {"a function of build 1 only", input(Clicked::Symbol, &n.function, 1, true, false), {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2}, {ZEP_ID_PROGRAM_VIEW},
         {}, {}},
        {"a variable", input(Clicked::Symbol, &n.variable, 1, true, true), {}, {}, {ZEP_ID_UNDETECTED_LINK, ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED}, {}},
        {"one of several marked symbols", several, program, fold, {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_UNDETECTED_LINK}, {ZEP_ID_EXCLUDE_FROM_GRAPH}},
        {"a function with an editor", withEditor, {}, {ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2}, {}, {}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to each failure message, since the ids print as bare numbers.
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
    // Ends the test before the indexing below could run past the end; index 5 needs at least six
    // entries.
    ASSERT_GT(m.size(), 5u);
    EXPECT_EQ(m[4].id, ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(m[4].text, LoadTermString(95));
    EXPECT_EQ(m[5].id, ZEP_ID_EXTERNAL_EDITOR_2);
}

TEST_F(FileRelationMenu, TextsAndTheResetSubmenuFollowTheViewState) {
    FileRelationMenuInput folded;
    folded.clicked = Clicked::File;
    folded.node = &n.folded;
    folded.nodeSetSize = 1;
    auto m = PrepareFileRelationMenu(folded);
    // On a box that is already folded the item keeps its id and changes its text, while the second
    // fold item disappears.
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)->text, LoadTermString(219));
    EXPECT_FALSE(Shown(m, ZEP_ID_FOLD_CALLEES_UNSHARED));

    FileRelationMenuInput plain;
    for (bool on : {true, false}) {
        plain.showSymbolRelations = on;
        // The menu is a temporary here. It lives until the end of the full expression, which is
        // long enough for the text to be compared.
        EXPECT_EQ(FindMenuEntry(PrepareFileRelationMenu(plain), ZEP_ID_SHOW_SOURCE_LINKS)->text, LoadTermString(on ? 224 : 223));
    }
    // The two sides of the limit: 1000 edges still leave the item enabled, 1001 grey it and add
    // the reason to its text.
    for (int edges : {1000, 1001}) {
        plain.fileEdges = edges;
        m = PrepareFileRelationMenu(plain);
        const MenuEntry* all = FindMenuEntry(m, ZEP_ID_EXPAND_ALL_SOURCES);
        EXPECT_EQ(all->enabled, edges == 1000);
        EXPECT_EQ(all->text.endsWith(QStringLiteral("(ソース間の関連が1000以上の時は無効)")), edges == 1001);
    }
    // The same input is used again below, so the edge count goes back to zero and only the three
    // reset flags vary.
    plain.fileEdges = 0;
    // No flag first, then each flag alone, so an item tied to the wrong flag fails in at least one
    // row.
    struct Reset {
        bool hidden, folded, moved;
    } resets[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Reset& r : resets) {
        plain.anyHidden = r.hidden;
        plain.anyFolded = r.folded;
        plain.layoutChanged = r.moved;
        m = PrepareFileRelationMenu(plain);
        ASSERT_TRUE(m.size() > 1 && m[1].popup);
        // The submenu is enabled as soon as one of its reasons holds. With only folded set, the
        // popup and its unfold item are enabled and the other two items stay grey.
        EXPECT_EQ(m[1].enabled, r.hidden || r.folded || r.moved);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_HIDDEN_NODES), r.hidden);
        // Looked up from the top of the menu, unlike the restore items, which are searched among
        // the children of the popup.
        EXPECT_EQ(MenuEnabled(m, ZEP_ID_HIDDEN_NODE_LIST), r.hidden);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_FOLDED_NODES), r.folded);
        EXPECT_EQ(MenuEnabled(m[1].children, ZEP_ID_RESTORE_MOVED_NODES), r.moved);
    }
}

TEST(GraphMenuHelpers, MarksAcrossTheGraphAndSubmenus) {
    CGraphAttribute g;
    g.newNode(1)->flags = CGraphNode::kHidden;
    // Three flags on one node: unfolding has to clear both fold flags and leave the selection. The
    // exact comparison at the end catches a bit too many or too few.
    g.newNode(2)->flags = CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kSelected;
    EXPECT_TRUE(HasHiddenNode(g));
    EXPECT_TRUE(HasFoldedNode(g));
    UnhideAllNodes(g);
    EXPECT_FALSE(HasHiddenNode(g));
    UnfoldAllNodes(g);
    EXPECT_FALSE(HasFoldedNode(g));
    EXPECT_EQ(g.FindNode(2)->flags, CGraphNode::kSelected);

    // The menu becomes id 1, a popup holding a popup that holds 7, and a plain item 7. An id found
    // nowhere removes nothing. Asking for 7 drops the whole outer popup although the match lies
    // two levels down, and the plain 7 moves up to index 1.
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
