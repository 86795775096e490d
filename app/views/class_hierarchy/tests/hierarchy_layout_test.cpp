// The inheritance diagram's records and positions from tables of relation
// rows, the find walk, the hover text and the context menu states.
#include "fake_class_program.h"
#include "views/class_hierarchy/hierarchy_layout.h"
#include "framework/zep_commands.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Positions = std::map<std::uint64_t, std::pair<int, int>>;
using Arrows = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// Keyed by id, so a record placed twice would collapse into one entry here. Tests that must notice
// this compare the size of Placed() as well.
Positions PositionsOf(const HierarchyLayout& layout) {
    Positions out;
    for (const HierarchyNodeRecord* r : layout.Placed()) out[r->id] = {r->x, r->y};
    return out;
}

// The derived class comes first in the pair and its base second, the same order as in a relation
// row. The set drops duplicates and drawing order, so neither is tested through it.
Arrows ArrowsOf(const HierarchyLayout& layout) {
    Arrows out;
    for (const HierarchyArrow& a : layout.Arrows()) out.insert({a.derived->id, a.base->id});
    return out;
}

// A row is {class, base}, and base 0 stands for a class without a base. The expected arrows
// therefore repeat the rows, less those with base 0.
struct LayoutCase {
    const char* name;
    std::vector<ClassRelationRow> rows;
    Positions positions;
    Arrows arrows;
};

// Boxes stand on a grid with x = 30 + 250 * column and y = 30 + 150 * row, so {280, 330} is column
// 1, row 2. In "two hierarchies" the first tree is two columns wide and the second starts at 30 +
// 2 * 250 = 530. With no tree at all, the isolated classes still begin at row 2, y = 330, and
// stand one to a row.
TEST(HierarchyLayout, PositionsAndArrowsOfRelationSets) {
    const LayoutCase cases[] = {
        {"chain", {{1, 0}, {2, 1}, {3, 2}}, {{1, {30, 30}}, {2, {30, 180}}, {3, {30, 330}}}, {{2, 1}, {3, 2}}},
        // D (4) derives from B (2) and C (3), both from A (1): D one row below
        // B, through which it is reached first.
        {"diamond",
         {{2, 1}, {3, 1}, {4, 2}, {4, 3}},
         {{1, {30, 30}}, {2, {30, 180}}, {4, {30, 330}}, {3, {280, 180}}},
         {{2, 1}, {3, 1}, {4, 2}, {4, 3}}},
        // The second tree starts right of the first's widest row.
        {"two hierarchies",
         {{2, 1}, {3, 1}, {5, 4}},
         {{1, {30, 30}}, {2, {30, 180}}, {3, {280, 180}}, {4, {530, 30}}, {5, {530, 180}}},
         {{2, 1}, {3, 1}, {5, 4}}},
        // Rows of m = 2 boxes under the trees.
        {"isolated under trees",
         {{2, 1}, {3, 1}, {7, 0}, {8, 0}, {9, 0}},
         {{1, {30, 30}}, {2, {30, 180}}, {3, {280, 180}}, {7, {30, 330}}, {8, {280, 330}}, {9, {30, 480}}},
         {{2, 1}, {3, 1}}},
        {"no relation at all", {{7, 0}, {8, 0}, {9, 0}}, {{7, {30, 330}}, {8, {30, 480}}, {9, {30, 630}}}, {}},
        // D (4) derives from Z (1), B (2) and C (3); B has three derived
        // classes, C one: from D, C is placed before B although B's id is lower.
        {"bases by derived count",
         {{4, 1}, {4, 2}, {4, 3}, {5, 2}, {6, 2}},
         {{1, {30, 30}}, {4, {30, 180}}, {3, {280, 30}}, {2, {530, 30}}, {5, {530, 180}}, {6, {780, 180}}},
         {{4, 1}, {4, 2}, {4, 3}, {5, 2}, {6, 2}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClassProgram program;
        // Nine classes exist in each case, but only those named in a relation row are expected to
        // get a box; the chain, for example, places three.
        program.Classes({1, 2, 3, 4, 5, 6, 7, 8, 9});
        program.rows = c.rows;
        HierarchyLayout layout;
        // CreateTree builds the records and their links, and ArrangeNodes then gives them
        // positions, so the two calls have to come in this order. The flag true keeps classes
        // without members.
        layout.CreateTree(&program, true);
        layout.ArrangeNodes();
        EXPECT_EQ(PositionsOf(layout), c.positions);
        EXPECT_EQ(ArrowsOf(layout), c.arrows);
        // Compares the raw list with the map, which catches a class that was placed twice under
        // one id.
        EXPECT_EQ(layout.Placed().size(), c.positions.size());
    }
}

TEST(HierarchyLayout, ClassesWithoutMembersFollowTheOption) {
    // 1 has no members; 2 derives from 1; 3 (no members) derives from 2.
    FakeClassProgram program;
    // The second list names the classes without members. When they are hidden, both rows lose one
    // end: {2, 1} its base and {3, 2} its derived class. That leaves class 2 alone and no arrow.
    program.Classes({1, 2, 3}, {1, 3});
    program.rows = {{2, 1}, {3, 2}};
    struct Case {
        bool show;
        std::set<std::uint64_t> shown;
        Arrows arrows;
    } cases[] = {{true, {1, 2, 3}, {{2, 1}, {3, 2}}}, {false, {2}, {}}};
    for (const Case& c : cases) {
        HierarchyLayout layout;
        layout.CreateTree(&program, c.show);
        layout.ArrangeNodes();
        std::set<std::uint64_t> shown;
        for (const HierarchyNodeRecord* r : layout.Placed()) shown.insert(r->id);
        EXPECT_EQ(shown, c.shown) << c.show;
        EXPECT_EQ(ArrowsOf(layout), c.arrows) << c.show;
        if (!c.show) {
            // Its base skipped, 2 stands at the top without bases.
            ASSERT_NE(layout.FindRecord(2), nullptr);
            EXPECT_TRUE(layout.FindRecord(2)->bases.empty());
            // The root record lists the top classes as its derived ones, so a class whose base was
            // skipped hangs there and is still reached by the placement.
            EXPECT_EQ(layout.Root().derived.count(2), 1u);
        }
    }
}

// The same number can count on one build kind and not on the other: 11 and 14 count as members
// only when dotNet is false. Judging a kind without the flag would hide or show the wrong classes.
TEST(HierarchyLayout, MemberKindsThatCountPerBuildKind) {
    struct Case {
        std::uint8_t kind;
        bool dotNet, counts;
    } cases[] = {
        {66, true, true},  {68, true, true},   {70, true, true},  {83, true, true},  {72, true, false},
        {77, true, false}, {14, true, false},  {11, true, false}, {11, false, true}, {12, false, true},
        {14, false, true}, {21, false, true},  {10, false, false}, {13, false, false}, {6, false, false},
        {45, false, true},
    };
    // The cast to int makes a failure print the number; a std::uint8_t would be streamed as a
    // character.
    for (const Case& c : cases) EXPECT_EQ(IsClassMemberKind(c.kind, c.dotNet), c.counts) << int(c.kind) << c.dotNet;
}

// Following bases and derived classes without a mark would never end on these rows. Each class has
// to appear once, while the arrows keep the full relation, including the arrow from a class to
// itself and both directions between 2 and 3. Coordinates are not checked here.
TEST(HierarchyLayout, CyclesAndSelfBasesPlaceEachClassOnce) {
    struct Case {
        const char* name;
        std::vector<ClassRelationRow> rows;
        std::size_t classes;
        Arrows arrows;
    } cases[] = {
        {"three in a ring", {{1, 2}, {2, 3}, {3, 1}}, 3, {{1, 2}, {2, 3}, {3, 1}}},
        {"own base", {{1, 1}}, 1, {{1, 1}}},
        {"ring under a tree", {{2, 1}, {3, 2}, {2, 3}}, 3, {{2, 1}, {3, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClassProgram program;
        program.Classes({1, 2, 3});
        program.rows = c.rows;
        HierarchyLayout layout;
        layout.CreateTree(&program, true);
        layout.ArrangeNodes();
        std::set<std::uint64_t> ids;
        for (const HierarchyNodeRecord* r : layout.Placed()) ids.insert(r->id);
        // The list and the set of ids must have the same size; a longer list would mean that a
        // class was placed again on the way round the ring.
        EXPECT_EQ(layout.Placed().size(), c.classes);
        EXPECT_EQ(ids.size(), c.classes);
        EXPECT_EQ(ArrowsOf(layout), c.arrows);
        for (const HierarchyNodeRecord* r : layout.Placed()) EXPECT_TRUE(r->placed);
    }
}

TEST(HierarchyLayout, BoxlessRecordIsPlacedOnceWithoutArrows) {
    FakeClassProgram program;
    program.Classes({1, 2, 3});
    program.rows = {{2, 1}, {3, 2}};
    HierarchyLayout layout;
    // Refusing the box for class 2 takes away both arrows, as each has 2 at one end, yet the
    // record keeps its place: 3 stays at y = 330 and does not move up to 180. The callback has to
    // be set before CreateTree.
    layout.addBox = [](HierarchyNodeRecord& r) { return r.id != 2; };
    layout.CreateTree(&program, true);
    layout.ArrangeNodes();
    EXPECT_EQ(PositionsOf(layout), (Positions{{1, {30, 30}}, {2, {30, 180}}, {3, {30, 330}}}));
    EXPECT_TRUE(ArrowsOf(layout).empty());
}

TEST(HierarchyLayout, ThrowingQuerySkipsItsRowOnly) {
    FakeClassProgram program;
    program.Classes({1, 2, 3});
    program.rows = {{2, 1}, {3, 1}};
    // The flag false below makes the members matter, and the query for class 2 throws. Its row {2,
    // 1} is dropped with one log entry, while {3, 1} still brings in 1 and 3. Class 3 then takes
    // the first column, x = 30, which 2 would have had.
    program.throwingMembersOf = 2;
    std::vector<std::string> logged;
    HierarchyLayout layout;
    layout.log = [&](const std::string& s) { logged.push_back(s); };
    layout.CreateTree(&program, false);
    layout.ArrangeNodes();
    EXPECT_EQ(PositionsOf(layout), (Positions{{1, {30, 30}}, {3, {30, 180}}}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("members unreadable"), std::string::npos);
}

TEST(HierarchyLayout, CaptionsAndRebuild) {
    FakeClassProgram program;
    program.Classes({1});
    // Without a name the caption falls back to id_ and the id as 16 upper-case hexadecimal digits,
    // padded with zeros.
    program.nodes[0x2A] = {};  // no name
    program.members[0x2A] = {{7, 66}};
    program.rows = {{0x2A, 1}};
    HierarchyLayout layout;
    layout.CreateTree(&program, true);
    layout.ArrangeNodes();
    ASSERT_NE(layout.FindRecord(0x2A), nullptr);
    EXPECT_EQ(layout.FindRecord(0x2A)->caption, u"id_000000000000002A");
    EXPECT_EQ(layout.FindRecord(1)->caption, u"C1");
    // A second build of the same program gives the same diagram.
    layout.CreateTree(&program, true);
    layout.ArrangeNodes();
    EXPECT_EQ(PositionsOf(layout), (Positions{{1, {30, 30}}, {0x2A, {30, 180}}}));
    EXPECT_EQ(layout.RecordCount(), 2u);
    // No program: nothing changes; an empty program: no box.
    layout.CreateTree(nullptr, true);
    EXPECT_EQ(layout.RecordCount(), 2u);
    FakeClassProgram none;
    layout.CreateTree(&none, true);
    layout.ArrangeNodes();
    EXPECT_TRUE(layout.Placed().empty());
}

// An index of -1 means no selection when passed in, and no box to select when returned. The
// caption "a" stands at 0 and 2, so going down from 0 gives 2, and going up from 2 gives 0.
TEST(HierarchyLayout, FindWalk) {
    // The vector gets its full size at once, because growing it later would invalidate the
    // pointers stored in placed.
    std::vector<HierarchyNodeRecord> records(4);
    const char16_t* captions[] = {u"a", u"b", u"a", u"c"};
    std::vector<HierarchyNodeRecord*> placed;
    for (int i = 0; i < 4; ++i) {
        records[i].caption = captions[i];
        placed.push_back(&records[i]);
    }
    auto isA = [](const std::u16string& c) { return c == u"a"; };
    auto isC = [](const std::u16string& c) { return c == u"c"; };
    auto none = [](const std::u16string&) { return false; };
    struct Case {
        int selected;
        bool down;
        std::function<bool(const std::u16string&)> match;
        int expected;
    } cases[] = {
        {-1, true, isA, 0}, {0, true, isA, 2},
        {2, true, isA, 2},  // no wrap: the matching selection is selected again
        {3, true, isA, -1},  // no match, the selection does not match: stays
        {2, false, isA, 0}, {0, false, isA, 0},
        {-1, false, isC, 3},  // upwards without a selection: from the last box
        {-1, false, isA, 2},  {1, true, none, -1}, {-1, false, none, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNextBox(placed, c.selected, c.down, c.match), c.expected) << c.selected << c.down;
    EXPECT_EQ(FindNextBox({}, -1, true, isA), -1);
}

TEST(HierarchyLayout, TipTextPadsLabelsToCp932Bytes) {
    const std::array<std::u16string, 9> labels{u"メソッド数",   u"スタティックメソッド数", u"フィールド数",
                                               u"スタティックフィールド数", u"プロパティ数", u"イベント数",
                                               u"基底クラス数", u"派生クラス数", u"派生深度"};
    // Nine different values make a swapped entry visible, and the -1 checks that a negative depth
    // is printed with its sign.
    const std::array<std::int64_t, 9> counts{10, 11, 12, 13, 14, 15, 16, 17, -1};
    const std::u16string text = HierarchyTipText(labels, counts);
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    // Splits at the line breaks; the text has none at its end, so the ninth line is added after
    // the loop.
    for (std::size_t nl; (nl = text.find(u'\n', start)) != std::u16string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(text.back(), u'\n');
    // "スタティックフィールド数" is 24 bytes in CP932: 12 characters, each two bytes.
    EXPECT_EQ(lines[3], u"スタティックフィールド数 : 13");
    // The padding fills the label up to 24 bytes: five characters are 10 bytes and need 14 spaces,
    // and the four of the last label are 8 bytes and need 16. Counting characters instead of bytes
    // would give the wrong number of spaces.
    EXPECT_EQ(lines[0], u"メソッド数" + std::u16string(14, u' ') + u" : 10");
    // Static methods are entry 2, fields entry 1.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), u"12");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), u"11");
    EXPECT_EQ(lines[8], u"派生深度" + std::u16string(16, u' ') + u" : -1");
}

TEST(HierarchyLayout, ContextMenuStates) {
    struct Case {
        const char* name;
        // The values are, in order: a box under the pointer, the program kind, a declaration
        // found, the class missing from the class graph, reset possible, and an external editor
        // present. The declaration outranks the editor: with an editor but no declaration the
        // entry turns gray and is not inserted.
        HierarchyMenuInput in;
        std::map<int, int> states;  // command -> 0 shown, 1 gray, 2 removed, 3 inserted
    } cases[] = {
        {"on a box",
         {true, 2, true, false, false, false},
         {{ZEP_ID_UML_JUMP_CLASS_DIAGRAM, 0}, {ZEP_ID_UML_JUMP_CLASS_LIST, 0}, {ZEP_ID_PROGRAM_VIEW, 0}, {ZEP_ID_CLASS_RELATION_GRAPH, 0}, {ZEP_ID_UML_RESET, 1}, {ZEP_ID_UML_DESELECT, 0}, {ZEP_ID_SHOW_METRICS, 0}, {ZEP_ID_UML_JUMP_FUNCTION_LIST, 2},
          {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 2}, {ZEP_ID_HIDDEN_NODE_LIST, 2}, {ZEP_ID_JUMP_SOURCE_LIST, 2}, {ZEP_ID_EXTERNAL_EDITOR, 0}}},
        {"program kind 7", {true, 7, true, false, true, false}, {{ZEP_ID_UML_JUMP_CLASS_DIAGRAM, 1}, {ZEP_ID_UML_RESET, 0}}},
        {"no declaration", {true, 2, false, false, false, true}, {{ZEP_ID_PROGRAM_VIEW, 1}, {ZEP_ID_EXTERNAL_EDITOR, 1}}},
        {"editor", {true, 2, true, false, false, true}, {{ZEP_ID_EXTERNAL_EDITOR, 3}}},
        {"not in the class graph", {true, 2, true, true, false, false}, {{ZEP_ID_CLASS_RELATION_GRAPH, 1}}},
        {"empty space",
         {false, 2, false, false, false, true},
         {{ZEP_ID_UML_JUMP_CLASS_DIAGRAM, 2}, {ZEP_ID_UML_JUMP_CLASS_LIST, 2}, {ZEP_ID_PROGRAM_VIEW, 2}, {ZEP_ID_CLASS_RELATION_GRAPH, 2}, {ZEP_ID_EXTERNAL_EDITOR, 2}, {ZEP_ID_UML_DESELECT, 0}, {ZEP_ID_SHOW_METRICS, 0}, {ZEP_ID_UML_RESET, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edits = HierarchyMenuEdits(c.in);
        // Only the commands listed in a case are compared, so a case may leave out entries that it
        // does not care about.
        for (const auto& [command, state] : c.states) EXPECT_EQ(MenuItemState(edits, command), state) << command;
    }
    // State 3 tells merely that the editor entry is inserted; this check also pins the value 4
    // that goes with the insertion.
    const auto withEditor = HierarchyMenuEdits({true, 2, true, false, false, true});
    EXPECT_NE(std::find(withEditor.begin(), withEditor.end(), MenuEdit{MenuEdit::InsertEditor, ZEP_ID_EXTERNAL_EDITOR, 4}),
              withEditor.end());
}

}  // namespace
