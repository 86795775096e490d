// The UML box of a class: its rows from the build, its sizes, the hit test
// of a point, the placement between bases and derived classes, the jumps
// and the context menu states.
#include "fake_class_program.h"
#include "real_build.h"
#include "views/class_hierarchy/uml_box_model.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using classtest::RealClasses;

// A member row without its id, so that expected rows can be written as plain text. The type
// includes its separator, as in " : int", and is compared with it.
struct RowText {
    std::u16string mark, name, type;
    bool isStatic;
    bool operator==(const RowText& o) const {
        return mark == o.mark && name == o.name && type == o.type && isStatic == o.isStatic;
    }
};
// Lets a failed comparison print readable rows, such as "+ Total : long static". It has to stand
// in the same namespace as RowText, where GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const RowText& r) {
    return os << QString::fromStdU16String(r.mark + u" " + r.name + r.type).toStdString() << (r.isStatic ? " static" : "");
}
std::vector<RowText> Texts(const std::vector<UmlMemberRow>& rows) {
    std::vector<RowText> out;
    for (const UmlMemberRow& r : rows) out.push_back({r.mark, r.name, r.type, r.isStatic});
    return out;
}

// An access word is found anywhere in the attribute text, as in "virtual,public". With two of them
// private wins, so "private protected" gives a minus. The plus sign in "+12" is not a mark; that
// text holds no access word and falls back to the default.
TEST(UmlBoxModel, VisibilityMarks) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"public static", u"+"}, {"private ", u"-"}, {"protected,+12", u"#"}, {"+12", u"-"},
        {"", u"-"}, {"virtual,public", u"+"}, {"private protected", u"-"},
    };
    for (const auto& [attr, mark] : cases) EXPECT_EQ(VisibilityMark(attr), mark) << attr;
    // A struct's or union's member without an access word is public.
    const std::pair<const char*, const char16_t*> structCases[] = {
        {"", u"+"}, {"+12", u"+"}, {"static", u"+"}, {"private", u"-"}, {"protected", u"#"},
    };
    // The flag true changes just the default from minus to plus; a written access word still
    // decides, so "private" stays a minus in a struct.
    for (const auto& [attr, mark] : structCases) EXPECT_EQ(VisibilityMark(attr, true), mark) << attr;
}

// Kinds 68, 69, 70, 71 and 76 go to the member section and 66, 67 and 79 to the method section;
// other kinds give no row. Within a section the rows keep the order in which the program lists
// them, here 11, 12, 13, 14, 19, without sorting by name.
TEST(UmlBoxModel, RowsBySectionAndKind) {
    FakeClassProgram program;
    program.programKind = 8;
    program.nodes[1] = {"N.Model", "", "", "", 6};
    const struct {
        std::uint64_t id;
        std::uint8_t kind;
        // The name field is empty in these nodes, so the row text has to come from the second
        // field.
        FakeNode node;
    } members[] = {
        {10, 66, {"", "Run()", "public cil managed", "void", 66}},
        {11, 68, {"", "count", "private ", "int", 68}},
        {12, 69, {"", "Total", "public static ", "long", 69}},
        {13, 70, {"", "Name", "public ", "string", 70}},
        {14, 71, {"", "Changed", "public ", "Handler", 71}},
        {15, 67, {"", "Make()", "public static cil managed", "N.Model", 67}},
        {16, 72, {"", "mod", "", "", 72}},    // module: skipped
        {17, 6, {"", "Inner", "", "", 6}},    // nested type: skipped
        {18, 10, {"", "Base", "", "", 10}},   // base entry: skipped
        {19, 76, {"", "K", "protected static (literal)", "int", 76}},
        {20, 79, {"", "A<T>&", "family", "List<T>", 79}},
    };
    for (const auto& m : members) {
        program.members[1].push_back({m.id, m.kind});
        program.nodes[m.id] = m.node;
    }
    const UmlMemberRows rows = CollectMemberRows(program, 1);
    EXPECT_EQ(Texts(rows.members), (std::vector<RowText>{{u"-", u"count", u" : int", false},
                                                        {u"+", u"Total", u" : long", true},
                                                        {u"+", u"Name", u" : string", false},
                                                        {u"+", u"Changed", u" : Handler", false},
                                                        {u"#", u"K", u" : int", true}}));
    // Static is read from the attribute text and not from the kind: Make() is static because its
    // attributes contain the word.
    EXPECT_EQ(Texts(rows.methods), (std::vector<RowText>{{u"+", u"Run()", u" : void", false},
                                                        {u"+", u"Make()", u" : N.Model", true},
                                                        {u"-", u"A<T>&", u" : List<T>", false}}));
    // The same kinds on an ELF build: a data member and a member function count.
    FakeClassProgram elf;
    elf.nodes[1] = {"Canvas", "", "", "", 6};
    // 32 and 33 have kinds that give no row, and no node is set up for them.
    elf.members[1] = {{30, 11}, {31, 14}, {32, 10}, {33, 13}, {34, 21}};
    elf.nodes[30] = {"origin", "", "+0", "Point", 11};
    // The row drops the class prefix, so "Canvas::draw()" is listed as "draw()" and
    // "Canvas::count" as "count". The attribute "+0" of origin has no access word, which makes it
    // private in a class.
    elf.nodes[31] = {"Canvas::draw()", "", "public", "void", 14};
    elf.nodes[34] = {"Canvas::count", "", "public,static", "int", 21};
    const UmlMemberRows e = CollectMemberRows(elf, 1);
    EXPECT_EQ(Texts(e.members), (std::vector<RowText>{{u"-", u"origin", u" : Point", false},
                                                     {u"+", u"count", u" : int", true}}));
    EXPECT_EQ(Texts(e.methods), (std::vector<RowText>{{u"+", u"draw()", u" : void", false}}));
}

TEST_F(RealClasses, CSharpCircleBox) {
    ZpClassProgram program = Open("cs/App.exe");
    const std::uint64_t circle = ClassNamed(program, "Shapes.Core.Circle");
    ASSERT_NE(circle, 0u);
    const UmlMemberRows rows = CollectMemberRows(program, circle);
    std::vector<RowText> members = Texts(rows.members);
    // Looks for a row by mark, name, type and static flag together. The exact counts further down
    // then catch surplus rows that these single lookups would miss.
    auto has = [](const std::vector<RowText>& rows, const RowText& r) {
        return std::find(rows.begin(), rows.end(), r) != rows.end();
    };
    EXPECT_TRUE(has(members, {u"-", u"Table", u" : int[]", true}));
    EXPECT_TRUE(has(members, {u"+", u"Answer", u" : int", true}));
    EXPECT_TRUE(has(members, {u"+", u"Radius", u" : double", false}));
    // A field that the C# compiler makes for an automatic property is listed like any other;
    // nothing filters it out.
    EXPECT_TRUE(has(members, {u"-", u"<Size>k__BackingField", u" : int", false}));
    const std::vector<RowText> methods = Texts(rows.methods);
    EXPECT_TRUE(has(methods, {u"+", u"Grow(int)", u" : void", false}));
    EXPECT_TRUE(has(methods, {u"+", u"Area()", u" : double", false}));
    // The static constructor counts as a method and carries the static flag.
    EXPECT_TRUE(has(methods, {u"-", u".cctor()", u" : void", true}));
    EXPECT_EQ(members.size(), 9u);
    EXPECT_EQ(methods.size(), 6u);
    // The base entry is no row.
    for (const RowText& r : members) EXPECT_NE(r.name, u"Shapes.Core.Shape");
}

TEST_F(RealClasses, CppRectBoxListsDataMembersAndMethods) {
    ZpClassProgram program = Open("x86_64/cpp-O0.elf");
    const std::uint64_t rect = ClassNamed(program, "geo::Rect");
    ASSERT_NE(rect, 0u);
    const UmlMemberRows rows = CollectMemberRows(program, rect);
    EXPECT_EQ(Texts(rows.members),
              (std::vector<RowText>{{u"#", u"w_", u" : int", false}, {u"#", u"h_", u" : int", false}}));
    std::vector<std::u16string> methods;
    for (const UmlMemberRow& r : rows.methods) methods.push_back(r.name);
    // The const after the parameter list belongs to the row's name, while the prefix geo::Rect::
    // is gone.
    EXPECT_NE(std::find(methods.begin(), methods.end(), u"area() const"), methods.end());
    EXPECT_NE(std::find(methods.begin(), methods.end(), u"Rect(int, int, int)"), methods.end());
    // The two names above are samples; the count holds the rest of the list in place without
    // naming it.
    EXPECT_EQ(methods.size(), 7u);
}

TEST_F(RealClasses, CSharpModelBox) {
    ZpClassProgram program = Open("classes/cs/v1/Classes.exe");
    const std::uint64_t model = ClassNamed(program, "Classes.Model");
    ASSERT_NE(model, 0u);
    const UmlMemberRows rows = CollectMemberRows(program, model);
    // Here the rows come in character order, with upper case before lower case, so Title precedes
    // instances. That order is the program's, since the collecting step keeps what it is given.
    EXPECT_EQ(Texts(rows.members), (std::vector<RowText>{{u"-", u"<Title>k__BackingField", u" : string", false},
                                                        {u"+", u"Changed", u" : Classes.ValueChanged", false},
                                                        {u"+", u"Saved", u" : System.EventHandler", false},
                                                        {u"+", u"Title", u" : string", false},
                                                        {u"+", u"instances", u" : int", true},
                                                        {u"+", u"mode", u" : Classes.Mode", false},
                                                        {u"-", u"secret", u" : int", false},
                                                        {u"#", u"shared", u" : int", false},
                                                        {u"+", u"visible", u" : int", false}}));
    // The list is exact and has no get_ or add_ method, although the C# compiler makes such
    // accessors for the Title property and the two events. The box shows them through the property
    // and event rows alone.
    EXPECT_EQ(Texts(rows.methods), (std::vector<RowText>{{u"+", u".ctor()", u" : void", false},
                                                        {u"+", u"Peek()", u" : int", false},
                                                        {u"+", u"Save()", u" : void", false},
                                                        {u"+", u"Set(int)", u" : void", false}}));
}

TEST_F(RealClasses, CppCanvasBoxListsItsPointMember) {
    for (const char* object : {"classes/x86_64/v1/classes.elf", "classes/thumb/v1/classes.elf"}) {
        SCOPED_TRACE(object);
        ZpClassProgram program = Open(object);
        const std::uint64_t canvas = ClassNamed(program, "geo::Canvas");
        ASSERT_NE(canvas, 0u);
        const UmlMemberRows rows = CollectMemberRows(program, canvas);
        // Stops the test on an empty list, because the next line reads element 0.
        ASSERT_FALSE(rows.members.empty());
        // The type text keeps the word struct in front of the name, the same on both targets.
        EXPECT_EQ(Texts(rows.members)[0], (RowText{u"-", u"origin_", u" : struct geo::Point", false}));
        EXPECT_EQ(rows.members.size(), 3u);
        std::vector<std::u16string> methods;
        for (const UmlMemberRow& r : rows.methods) methods.push_back(r.name);
        EXPECT_EQ(methods, (std::vector<std::u16string>{u"Canvas(geo::Circle*, geo::Named*)", u"draw()"}));
        // Closes this object's build before the next pass opens another. GoogleTest calls TearDown
        // once more after the test, so it has to work on programs that are already closed.
        TearDown();
    }
}

// Fixed widths of 8 for a title character and 6 for a row character replace real fonts, so the
// expected sizes do not depend on the machine. A text height of 13 leads to rows 19 high.
UmlTextMetrics FixedMetrics() {
    UmlTextMetrics m;
    m.titleWidth = [](const std::u16string& s) { return int(s.size()) * 8; };
    m.rowWidth = [](const std::u16string& s) { return int(s.size()) * 6; };
    m.rowTextHeight = 13;
    return m;
}

// Member ids start at 100 and method ids at 200, so the two sections never share one for the small
// counts used here. Measure has to come last, as it works out the sizes from the title and rows
// already filled in.
UmlBoxModel Box(int members, int methods, std::u16string title = u"T") {
    UmlBoxModel box;
    box.title = title;
    for (int i = 0; i < members; ++i) box.rows.members.push_back({std::uint64_t(100 + i), false, u"+", u"m", u" : int"});
    for (int i = 0; i < methods; ++i) box.rows.methods.push_back({std::uint64_t(200 + i), false, u"+", u"f()", u" : void"});
    box.Measure(FixedMetrics());
    return box;
}

// The title takes 30, and a section with n rows takes 3 + n * 19 + 3. Two members and three
// methods give 30 + 44 + 63 = 137, with the first method row at 30 + 44 + 3 = 77. An empty section
// takes no height and has the top -1, so without members the methods start at 33.
TEST(UmlBoxModel, SizesOfTheBox) {
    struct Case {
        int members, methods;
        int height;
        int methodTop;
    } cases[] = {
        {0, 0, 30, -1},
        {2, 0, 30 + 3 + 2 * 19 + 3, -1},
        {0, 3, 30 + 3 + 3 * 19 + 3, 33},
        {2, 3, 30 + 44 + 63, 30 + 44 + 3},
    };
    for (const Case& c : cases) {
        const UmlBoxModel box = Box(c.members, c.methods);
        EXPECT_EQ(box.fullHeight, c.height) << c.members << "/" << c.methods;
        EXPECT_EQ(box.height, c.height);
        EXPECT_EQ(box.SectionTop(1), c.methodTop);
        if (c.members) EXPECT_EQ(box.SectionTop(0), 33);
    }
    // Wide enough for the longest row and the title; at least 100.
    EXPECT_EQ(Box(0, 0).width, 100);
    // Twenty characters of 8 make 160, and 11 are added for the margins; the result of 171 is
    // above the minimum of 100.
    EXPECT_EQ(Box(0, 0, std::u16string(20, u'x')).width, 160 + 11);
    const UmlBoxModel one = Box(1, 0);
    // The text cell begins where the mark cell ends, at 3 + 15 = 18. A width of 23 less than the
    // box leaves 5 free at the right edge.
    EXPECT_EQ(one.MarkCell(0, 0).x, 3);
    EXPECT_EQ(one.MarkCell(0, 0).w, 15);
    EXPECT_EQ(one.TextCell(0, 0).x, 18);
    EXPECT_EQ(one.TextCell(0, 0).w, one.width - 23);
}

// The point is divided by the zoom before the test: (20, 80) at zoom 2 is (10, 40), the first
// member, and (20, 40) at 0.5 is (40, 80), the first method. Rows cover 33 to 71 and 77 to 115, so
// y = 31 and y = 74 fall between them and hit nothing.
TEST(UmlBoxModel, HitTestAtTwoZooms) {
    const UmlBoxModel box = Box(2, 2);  // members at 33, 52; methods at 33 + 44 = 77, 96
    struct Case {
        double x, y, zoom;
        UmlHit hit;
    } cases[] = {
        {10, 5, 1, {UmlHit::Title, 0, -1}},   {10, 29, 1, {UmlHit::Title, 0, -1}},
        {10, 40, 1, {UmlHit::Row, 0, 0}},     {90, 60, 1, {UmlHit::Row, 0, 1}},
        {5, 80, 1, {UmlHit::Row, 1, 0}},      {10, 100, 1, {UmlHit::Row, 1, 1}},
        {10, 31, 1, {}},                      {10, 74, 1, {}},  // spacers
        {10, 200, 1, {}},                     {-1, 40, 1, {}},
        {20, 58, 2, {UmlHit::Title, 0, -1}},  {20, 80, 2, {UmlHit::Row, 0, 0}},
        {20, 200, 2, {UmlHit::Row, 1, 1}},    {20, 40, 0.5, {UmlHit::Row, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(box.HitTest(c.x, c.y, c.zoom), c.hit) << c.x << "," << c.y << "@" << c.zoom;
}

// The return value tells whether the size changed. Collapsing sets height to the title's 30 and
// leaves fullHeight alone, which is how the second toggle finds its way back. The hit test uses
// the current height, so hidden rows cannot be hit.
TEST(UmlBoxModel, DoubleClickOnTheTitleTogglesTheSize) {
    UmlBoxModel box = Box(1, 1);
    const int full = box.fullHeight;
    EXPECT_FALSE(box.ToggleSize(10, 40, 1));  // a row: nothing
    EXPECT_EQ(box.height, full);
    EXPECT_TRUE(box.ToggleSize(10, 10, 1));
    EXPECT_EQ(box.height, 30);
    EXPECT_EQ(box.HitTest(10, 40, 1), UmlHit{});  // collapsed: no rows
    // At zoom 2 this is the point (10, 10), again on the title.
    EXPECT_TRUE(box.ToggleSize(20, 20, 2));
    EXPECT_EQ(box.height, full);
    // Without rows the full height is already 30, so there is nothing to fold and the call returns
    // false.
    UmlBoxModel empty = Box(0, 0);
    EXPECT_FALSE(empty.ToggleSize(10, 10, 1));
    EXPECT_EQ(empty.height, 30);
}

// Neighbours in a row are 100 apart: bases 120 and 100 wide stand at 30, 30 + 120 + 100 = 250 and
// 250 + 100 + 100 = 450. The class stands 100 below the tallest base, at 30 + 80 + 100 = 210, and
// the derived classes 100 below the class, at 180 + 60 + 100 = 340 in the second case. With no
// base the class is at 129, not 130.
TEST(UmlBoxModel, Placement) {
    struct Case {
        const char* name;
        std::vector<UmlSize> bases;
        UmlSize cls;
        std::vector<UmlSize> derived;
        UmlPlacement expected;
    } cases[] = {
        {"three bases", {{120, 50}, {100, 80}, {140, 30}}, {200, 60}, {},
         {{{30, 30}, {250, 30}, {450, 30}}, {130, 210}, {}}},
        {"one base", {{120, 50}}, {200, 60}, {{90, 30}, {110, 30}},
         {{{30, 30}}, {30, 180}, {{30, 340}, {220, 340}}}},
        {"no base", {}, {200, 60}, {{90, 30}}, {{}, {30, 129}, {{30, 289}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UmlPlacement p = PlaceUmlBoxes(c.bases, c.cls, c.derived);
        EXPECT_EQ(p.bases, c.expected.bases);
        EXPECT_EQ(p.cls, c.expected.cls);
        EXPECT_EQ(p.derived, c.expected.derived);
    }
}

// Which name id is sent depends on the kind. Data members and properties take the id of their ref
// node if there is one, 612 for node 12, and otherwise their own. A method uses its own id, and an
// unlisted kind falls back to the class's 501. An id of 0 gives no request at all.
TEST(UmlBoxModel, JumpFromSelection) {
    FakeClassProgram program;
    program.nodes[1] = {"K", "", "", "", 6, 501};
    program.nodes[0x77] = {"Z", "", "", "", 6, 0};  // a class without name id
    program.refNameIds[12] = 612;
    struct Case {
        const char* name;
        UmlSelection s;
        std::uint64_t cls;
        bool toGraph;
        std::optional<std::uint64_t> nameId;
    } cases[] = {
        {"class", {"", 1, 1, 6, 501}, 1, false, 501},
        {"data member with a ref node", {"", 1, 12, 68, 512}, 1, true, 612},
        {"data member without", {"", 1, 13, 68, 513}, 1, false, 513},
        {"property", {"", 1, 12, 70, 512}, 1, false, 612},
        {"method", {"", 1, 14, 66, 514}, 1, true, 514},
        {"other kind keeps the class", {"", 1, 15, 72, 515}, 1, false, 501},
        {"name id 0", {"", 1, 0x77, 6, 0}, 0x77, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = JumpFromUmlSelection(program, c.s, 1, c.cls, c.toGraph);
        ASSERT_EQ(r.has_value(), c.nameId.has_value());
        // Both sides are known to agree at this point, so an absent result ends the case before it
        // is dereferenced.
        if (!r) continue;
        EXPECT_EQ(r->nameId, *c.nameId);
        // The flag selects notification and target together; a graph notification sent to the
        // class list, or the reverse, would fail here.
        EXPECT_EQ(r->notification, c.toGraph ? ZEP_NOTIFY_FIND_RELATION_NODES : ZEP_NOTIFY_FIND_CLASS_LIST);
        EXPECT_EQ(r->target, c.toGraph ? ZEP_OBSERVER_CLASS_RELATION_GRAPH : ZEP_OBSERVER_CLASS_LIST);
        EXPECT_EQ(r->buildFlag, 1);
    }
}

TEST(UmlBoxModel, ContextMenuStates) {
    struct Case {
        const char* name;
        // The values are, in order: a box under the pointer, a declaration found, symbol id, kind,
        // reset possible, an external editor present, missing from the class graph, and missing
        // from the call graph. For the relation graph entry a class of kind 6 looks at the seventh
        // value and a method at the eighth, and each ignores the other.
        UmlMenuInput in;
        std::map<int, int> states;  // 0 shown, 1 gray, 2 removed, 3 inserted
    } cases[] = {
        {"data member", {true, true, 20, 68, false, false, false, false},
         {{ZEP_ID_UML_JUMP_FUNCTION_LIST, 2}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 0}, {ZEP_ID_UML_JUMP_CLASS_LIST, 0}, {ZEP_ID_PROGRAM_VIEW, 0}, {ZEP_ID_UML_RESET, 1}, {ZEP_ID_UML_JUMP_CLASS_DIAGRAM, 2}, {ZEP_ID_SHOW_METRICS, 2}, {ZEP_ID_HIDDEN_NODE_LIST, 2}, {ZEP_ID_JUMP_SOURCE_LIST, 2}}},
        {"property", {true, true, 20, 70, true, false, false, false}, {{ZEP_ID_UML_JUMP_FUNCTION_LIST, 2}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 2}, {ZEP_ID_UML_RESET, 0}}},
        {"method", {true, true, 20, 66, false, false, false, false}, {{ZEP_ID_UML_JUMP_FUNCTION_LIST, 0}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 2}}},
        {"symbol id 0", {true, false, 0, 68, false, false, false, false},
         {{ZEP_ID_UML_JUMP_FUNCTION_LIST, 2}, {ZEP_ID_UML_JUMP_CLASS_LIST, 1}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 1}, {ZEP_ID_PROGRAM_VIEW, 1}, {ZEP_ID_EXTERNAL_EDITOR, 1}}},
        {"symbol id 0, function kind", {true, false, 0, 66, false, false, false, false}, {{ZEP_ID_UML_JUMP_FUNCTION_LIST, 1}}},
        {"failed declaration lookup", {true, false, 20, 66, false, true, false, false}, {{ZEP_ID_PROGRAM_VIEW, 1}, {ZEP_ID_EXTERNAL_EDITOR, 1}}},
        {"class against the class graph", {true, true, 1, 6, false, false, true, false}, {{ZEP_ID_CLASS_RELATION_GRAPH, 1}}},
        {"class ignores the call graph", {true, true, 1, 6, false, false, false, true}, {{ZEP_ID_CLASS_RELATION_GRAPH, 0}}},
        {"method against the call graph", {true, true, 20, 66, false, false, true, false}, {{ZEP_ID_CLASS_RELATION_GRAPH, 0}}},
        {"method missing from the call graph", {true, true, 20, 66, false, false, false, true}, {{ZEP_ID_CLASS_RELATION_GRAPH, 1}}},
        {"editor", {true, true, 20, 66, false, true, false, false}, {{ZEP_ID_EXTERNAL_EDITOR, 3}}},
        {"empty space", {false, false, 0, 0, false, true, false, false},
         {{ZEP_ID_PROGRAM_VIEW, 2}, {ZEP_ID_EXTERNAL_EDITOR, 2}, {ZEP_ID_UML_JUMP_CLASS_LIST, 2}, {ZEP_ID_UML_JUMP_FUNCTION_LIST, 2}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST, 2}, {ZEP_ID_CLASS_RELATION_GRAPH, 2}, {ZEP_ID_UML_DESELECT, 0}, {ZEP_ID_UML_RESET, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edits = UmlMenuEdits(c.in);
        // Symbol id 0 grays the entries that fit the kind but does not bring back those that the
        // kind removes: for 68 the function list stays removed and the variable list turns gray.
        for (const auto& [command, state] : c.states) EXPECT_EQ(MenuItemState(edits, command), state) << command;
    }
    // Pins the value that goes with the insertion, which is 5 in this menu and 4 in the
    // hierarchy's.
    const auto withEditor = UmlMenuEdits({true, true, 20, 66, false, true, false, false});
    EXPECT_NE(std::find(withEditor.begin(), withEditor.end(), MenuEdit{MenuEdit::InsertEditor, ZEP_ID_EXTERNAL_EDITOR, 5}),
              withEditor.end());
}

}  // namespace
