/*
 * Runs the class list view over built program files and hand-made symbol tables, and checks its
 * rows, cell texts, colours, exports, reactions to notifications and search. A typical test opens
 * one or two builds, creates the list, fills it, then looks rows up by name and compares their
 * level, type or cell text. The hand-made cases add their types and members to the readers between
 * opening and filling, since the rows are collected from those tables. Options live in a
 * process-wide project manager, so a test that changes one under an existing list rebuilds the
 * list or notifies it before looking again.
 */
#include "class_fixture.h"
#include "core/zep_payload.h"

#include <QFile>

#include <set>
#include <thread>

#include "core/zep_notify_param.h"
#include "views/class_lists/class_display_view.h"
#include "zp_kind.h"

namespace {

using namespace treelist;
using classtest::Catcher;
using classtest::TableReader;

// Adds text views of the row vector to the shared fixture, so that an expected tree can be written
// as strings. Level and name go into one string: "1 geo::Rect" is a row of depth 1, and a row at
// the wrong level fails the same comparison as a missing one.
class ClassList : public classtest::ClassListTest<CClassDisplayView> {
protected:
    // "level name" of the rows, in row order.
    std::vector<std::string> Levels() const {
        // Walks the flat row vector from front to back, so a comparison with this result checks
        // the order of the rows as well as their levels.
        std::vector<std::string> out;
        for (const tag_TreeDataCommon& r : list->Rows())
            out.push_back(std::to_string(r.depth) + " " + NameOf(r.GetSymbol()));
        return out;
    }
    // Level and name have to match on the same row. A name that appears at several levels is found
    // when one of its rows has the level asked for.
    bool HasRow(int level, const std::string& name) const {
        for (const tag_TreeDataCommon& r : list->Rows())
            if (r.depth == level && NameOf(r.GetSymbol()) == name) return true;
        return false;
    }
    // The rows below a named row, as "level name".
    std::vector<std::string> ChildrenOf(const std::string& name) const {
        const tag_TreeDataCommon* row = Row(name);
        std::vector<std::string> out;
        // An unknown name gives an empty result, so a comparison with the expected children fails
        // with a readable message and no null row is used.
        if (!row) return out;
        // The links are keyed by row index, which is the distance of the row from the start of the
        // vector. This needs a pointer into Rows() itself; a copied row would give a meaningless
        // index.
        for (std::int64_t c : list->Links().ChildrenOf(row - list->Rows().data())) {
            const tag_TreeDataCommon& r = list->Rows()[size_t(c)];
            out.push_back(std::to_string(r.depth) + " " + NameOf(r.GetSymbol()));
        }
        return out;
    }
    // Exports the list and returns the file as Unicode text. The checks in here are EXPECT and not
    // ASSERT because the ASSERT macros return without a value, which a function with a result
    // can't do.
    QString Csv() {
        // One file per test: ctest runs the tests of this file side by side.
        const QString base = QStringLiteral("class_list_") +
                             QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_EQ(list->MakeBatchCsvPath(listtest::OutputFolder(), base), 0);
        // The export appends "List.CSV" to the base name: a test named X writes
        // class_list_XList.CSV.
        QFile f(listtest::OutputFolder() + QStringLiteral("/") + base + QStringLiteral("List.CSV"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is in code page 932, so its bytes are converted to UTF-8 before Qt decodes
        // them. Decoding them directly would spoil the Japanese texts and the tree marks.
        return QString::fromUtf8(platform_ToUtf8(f.readAll()));
    }
    static QByteArray platform_ToUtf8(const QByteArray& cp932);
};

}  // namespace

#include "platform/codepage.h"
#include "framework/zep_commands.h"
#include "core/option_keys.h"
#include "views/kits/lists/list_row_type.h"

QByteArray ClassList::platform_ToUtf8(const QByteArray& bytes) {
    return QByteArray::fromStdString(platform::ToUtf8(bytes.toStdString(), platform::Encoding::Cp932));
}

namespace {

// ---- rows of the C++ build ----

TEST_F(ClassList, CppBuildListsTypesBasesAndMembersByLevel) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    Fill();
    // A class inside a namespace is a top-level row; base entries sit at 1.
    EXPECT_TRUE(HasRow(0, "geo::Circle"));
    EXPECT_TRUE(HasRow(0, "geo"));
    // The order matters here: the base comes first at level 1, then the methods at level 2.
    // Members are at 2 even directly below a top-level class, because level 1 is kept for bases
    // and nested types.
    EXPECT_EQ(ChildrenOf("geo::Square"),
              (std::vector<std::string>{"1 geo::Rect", "2 geo::Square::Square(int, int)",
                                        "2 geo::Square::perimeter() const"}));
    // Depth 3 and below belongs to the members of member variables, which the list leaves out
    // until its member level limit is raised.
    for (const tag_TreeDataCommon& r : list->Rows()) EXPECT_LE(r.depth, 2) << NameOf(r.GetSymbol());
    // Without source roots the library's missing-source text.
    EXPECT_EQ(Cell(list->LeftPane(), Item("geo::Circle"), 4), QStringLiteral("分析対象外"));
    EXPECT_EQ(Cell(list->LeftPane(), Item("geo::Circle"), 0), QStringLiteral("geo::Circle"));
    EXPECT_EQ(Cell(list->LeftPane(), Item("r_"), 1), QStringLiteral("r_"));
    EXPECT_EQ(Cell(list->LeftPane(), Item("r_"), 3), QStringLiteral("int"));
    // With a source root the same row's source is unknown, not outside the analysis.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, QStringLiteral("/src"));
    // The option alone changes no row that is already collected. The rebuild makes the list work
    // out the source text again with the new root.
    list->RebuildList();
    EXPECT_EQ(Cell(list->LeftPane(), Item("geo::Circle"), 4), QStringLiteral("定義ソース不明"));
    // The project manager outlives the list, so the source root is emptied again here.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, QString());
}

// The C# class fixture: Sheet is declared over two sources, which the
// source analysis finds (positions recorded as it records them); the
// counts are the sources' own.
TEST_F(ClassList, CSharpFixturePartialClassSourcesAndMemberCounts) {
    Open("classes/cs/v1/Classes.exe");
    ProjectManager::Instance().SetOption(opt::kClassListMetrics, QStringLiteral("True"));
    MakeList();
    Fill();
    CTreeListCtrl& pane = list->LeftPane();
    ASSERT_TRUE(Item("Sheet"));
    EXPECT_EQ(Cell(pane, Item("Sheet"), 4), QStringLiteral("分析対象外"));
    std::map<std::string, ZpSymNode> sources;
    // Indexes the sources by name, because the ids needed below are known only to the opened
    // build.
    for (const ZpSymNode& n : *ZPManager::Instance().Analysed().GetDSources(false, 0)) sources[CZpProgram::IdToStr(n.nameId)] = n;
    const ZpSymNode sheet = *Row("Sheet")->node1;
    // A source missing from the fixture makes at() throw, which ends the test here and keeps an
    // invented id from being recorded.
    ASSERT_TRUE(ZPManager::Instance().Analysed().SetNodeSourcePosition(sheet.m_Id, sources.at("/classes/Sheet.cs").m_Id, 4));
    ASSERT_TRUE(ZPManager::Instance().Analysed().SetNodeSourcePosition(sheet.m_Id, sources.at("/classes/SheetColumns.cs").m_Id, 3));
    list->RebuildList();
    EXPECT_EQ(Cell(pane, Item("Sheet"), 4), QStringLiteral("/classes/Sheet.cs / /classes/SheetColumns.cs"));
    struct Case {
        const char* row;
        const char* counts;
    };
    const Case cases[] = {
        // AddRow, AddColumn and the implicit constructor; rows and cols.
        {"Sheet", "メソッド:3 スタティックメソッド:0 フィールド:2 スタティックフィールド:0 プロパティ:0 イベント:0 "},
        // The static `instances` is no plain field.
        {"Model", nullptr},
        {"Mode", "列挙子:2 "},
        {"Classes", ""},
    };
    for (const Case& c : cases) {
        // A null count text skips the exact comparison, while an empty one demands an empty cell.
        // So "Classes" must show nothing, and "Model" is left to the partial checks after the
        // loop.
        const QString text = Cell(pane, Item(c.row), 1);
        if (c.counts) EXPECT_EQ(text, QString::fromUtf8(c.counts)) << c.row;
    }
    const QString model = Cell(pane, Item("Model"), 1);
    EXPECT_TRUE(model.contains(QStringLiteral(" スタティックフィールド:1 "))) << model.toStdString();
    EXPECT_TRUE(model.endsWith(QStringLiteral("プロパティ:1 イベント:2 "))) << model.toStdString();
    ProjectManager::Instance().SetOption(opt::kClassListMetrics, QString());
}

// Builds the chain Canvas, origin, x, bit and shows that the limit counts steps below a member
// variable. The initial limit ends the rows at origin (level 2), a limit of 1 adds x (level 3),
// and bit would need one step more.
TEST_F(ClassList, MemberDepthDecidesWhetherMemberVariablesAreExpanded) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode canvas = r.Class("Canvas");
    ZpSymNode origin = r.Make("origin", ZK_MBN);
    // Make has already stored the node with its flag clear and returned a copy. The changed copy
    // is therefore written back to the node map on the next line, or the stored node would go on
    // saying that it has no members.
    origin.flags = 1;  // its type has members
    (*r.GetNodeMapOfId(origin.m_Id))[origin.m_Id] = origin;
    r.members[canvas.m_Id].Add(origin);
    ZpSymNode x = r.Make("x", ZK_MBN);
    x.flags = 1;
    (*r.GetNodeMapOfId(x.m_Id))[x.m_Id] = x;
    r.variableMembers[origin.m_Id].Add(x);
    // x carries the flag and has a member of its own, so the limit is what keeps "bit" out of the
    // rows, not a lack of members.
    r.variableMembers[x.m_Id].Add(r.Make("bit", ZK_MBN));
    MakeList();
    Fill();
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Canvas", "2 origin"}));
    // The limit is read while the rows are collected, so the list is filled again after the
    // change.
    list->m_memberLevelLimit = 1;
    Fill();
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Canvas", "2 origin", "3 x"}));
}

TEST_F(ClassList, ClassFixtureLevelsAndMemberDepth) {
    Open("classes/x86_64/v1/classes.elf");
    MakeList();
    Fill();
    EXPECT_TRUE(HasRow(0, "geo::Canvas"));
    EXPECT_TRUE(HasRow(0, "geo::Outer"));
    // A type with an enclosing class is no top-level row; it is its class's
    // nested type, with its own members.
    for (const tag_TreeDataCommon& r : list->Rows()) {
        if (NameOf(r.GetSymbol()) == "geo::Outer::Inner") EXPECT_EQ(r.depth, 1);
        EXPECT_LE(r.depth, 2);
    }
    // Compares children without regard to their order, for the cases where only the level and the
    // presence of a row matter.
    auto childSet = [&](const std::string& name) {
        const std::vector<std::string> c = ChildrenOf(name);
        return std::set<std::string>(c.begin(), c.end());
    };
    EXPECT_EQ(childSet("geo::Outer"), (std::set<std::string>{"1 geo::Outer::Inner", "2 inner"}));
    EXPECT_EQ(childSet("geo::Outer::Inner"), (std::set<std::string>{"2 geo::Outer::Inner::get() const", "2 value"}));
    // The bases are checked by position: they come before the other children, with Circle ahead of
    // Named.
    EXPECT_EQ(ChildrenOf("geo::NamedCircle")[0], "1 geo::Circle");
    EXPECT_EQ(ChildrenOf("geo::NamedCircle")[1], "1 geo::Named");
    // One level of member variables: Canvas's Point member gets Point's members.
    list->m_memberLevelLimit = 1;
    Fill();
    EXPECT_EQ(ChildrenOf("origin_"), (std::vector<std::string>{"3 x", "3 y"}));
    EXPECT_EQ(ChildrenOf("inner"), (std::vector<std::string>{"3 value"}));
}

TEST_F(ClassList, ClassFixtureComparison) {
    // Without this option the mark column shows "/" for a pair, so "*" and "-" can be expected
    // only when it is on.
    ProjectManager::Instance().SetOption(opt::kCompareDisassembly, QStringLiteral("True"));
    Open("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    MakeList();
    Fill();
    CTreeListCtrl& right = list->RightPane();
    const HTREEITEM area = Item("geo::Circle::area() const");
    EXPECT_EQ(Row("geo::Circle::area() const")->rowType, kListRowChangedPair);
    EXPECT_EQ(Cell(right, area, 5), QStringLiteral("*"));
    EXPECT_EQ(CellColour(right, area, 5), list->ListColours()[1]);
    EXPECT_EQ(Cell(right, Item("geo::Circle::radius() const"), 5), QStringLiteral("-"));
    EXPECT_EQ(Row("geo::Triangle")->rowType, kListRowAdded);
    EXPECT_EQ(Row("geo::Named::unused() const")->rowType, kListRowDeleted);
    EXPECT_EQ(Row("geo::Square::perimeter() const")->rowType, kListRowAdded);
    // The class changes through its method only.
    EXPECT_EQ(Row("geo::Circle")->rowType, kListRowChangedPair);
    // Flag value 1 alone says that the difference comes from the rows below the class. The class
    // itself has no changed attribute.
    EXPECT_EQ(Row("geo::Circle")->flags, 1);
    // Canvas uses other types of the fixture but has no changed row of its own below it, so it
    // stays an equal pair.
    EXPECT_EQ(Row("geo::Canvas")->rowType, kListRowEqualPair);
    QString left;
    list->GetNameText(Item("geo::Triangle"), *Row("geo::Triangle"), ZPManager::Instance().Comparison(), left, true, false);
    // Eight commas separate nine empty fields: the left side of a row that exists only in build 2
    // keeps its full width, so the columns of the right side stay aligned.
    EXPECT_EQ(left, QString(8, u','));
}

TEST_F(ClassList, TypeWithEnclosingClassOnlyBelowIt) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode outer = r.Class("Outer");
    ZpSymNode inner = r.Class("Outer::Inner");
    // Class has put Inner among the top-level types as well. This entry makes GetClassInf report a
    // parent for it, and the list then leaves out the row at level 0 and keeps the one below
    // Outer.
    r.nested.insert(inner.m_Id);
    r.members[outer.m_Id].Add(inner);
    r.Member(inner, "x", ZK_MBN);
    MakeList();
    Fill();
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Outer", "1 Outer::Inner", "2 x"}));
}

// A contains B and B contains A again. The walk has to leave out a type that is already on its
// path, or it would not end. Since A is added to B before f, the expected "2 f" also shows that
// the walk goes on with the next member after skipping one.
TEST_F(ClassList, NestingCycleStopsWhereTheTypeIsOnThePath) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode a = r.Class("A");
    // B is made without being added to the classes, so its row can come only from the members of
    // A.
    ZpSymNode b = r.Make("B", ZK_CLS);
    r.members[a.m_Id].Add(b);
    r.members[b.m_Id].Add(a);  // B nests A again
    r.Member(b, "f", ZK_FNC);
    MakeList();
    Fill();
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 A", "1 B", "2 f"}));
}

TEST_F(ClassList, SummaryByProgramKind) {
    struct Case {
        uint16_t programKind;
        std::map<unsigned, std::int64_t> expected;
    };
    // All cases use the same eleven types, one for each kind number in the loop below. The
    // expected counts add up to 10, 3 and 5, so a type is counted or left out depending on the
    // program kind. Whole maps are compared, so an extra entry with a count of zero would fail
    // too.
    const Case cases[] = {
        {8, {{108, 1}, {253, 5}, {9031, 1}, {9032, 1}, {269, 1}, {271, 1}}},
        {7, {{730, 1}, {270, 1}, {271, 1}}},
        {6, {{108, 1}, {253, 1}, {269, 1}, {270, 1}, {271, 1}}},
    };
    for (const Case& c : cases) {
        TableReader& r = *OpenTables(1)[0];
        // Has to be set before the list is made and filled, since the reader answers
        // GetProgramKind from this field.
        r.programKind = c.programKind;
        int n = 0;
        // The running number gives every type its own name and with it its own id, because the
        // reader derives ids from name and kind.
        for (unsigned kind : {5u, 77u, 63u, 48u, 6u, 78u, 64u, 65u, 7u, 8u, 9u})
            r.Class("T" + std::to_string(n++), kind);
        MakeList();
        Fill();
        std::map<unsigned, std::pair<std::int64_t, std::int64_t>> counts;
        list->CollectSummaryCounts(counts);
        std::map<unsigned, std::int64_t> got;
        for (const auto& [id, v] : counts) got[id] = v.first;
        EXPECT_EQ(got, c.expected) << "program kind " << c.programKind;
        // The list goes first, while the build whose nodes it shows is still open. Then the build
        // is closed and the program globals are reset, so that the next case starts without names
        // or nodes of this one.
        list.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
}

TEST_F(ClassList, MemberCountsTextOfClassEnumAndNamespace) {
    TableReader& r = *OpenTables(1)[0];
    r.programKind = 8;
    ZpSymNode cls = r.Class("Model");
    // Two kinds can share one counter: 66 and 73 both count as methods, 68 and 75 as fields, 69
    // and 76 as static fields. The nine members thus give 2, 1, 2, 2, 1 and 1.
    for (auto [name, kind] : std::vector<std::pair<std::string, unsigned>>{
             {"M1", 66}, {"M2", 73}, {"S1", 67}, {"F1", 68}, {"F2", 75}, {"SF", 69}, {"SF2", 76}, {"P", 70}, {"E", 71}})
        r.Member(cls, name, kind);
    ZpSymNode empty = r.Class("Empty");
    ZpSymNode en = r.Class("Colour", ZK_ENM);
    r.Member(en, "Red", ZK_MBE);
    r.Member(en, "Blue", ZK_MBE);
    r.Class("Space", ZK_NSP);
    ProjectManager::Instance().SetOption(opt::kClassListMetrics, QStringLiteral("True"));
    MakeList();
    Fill();
    EXPECT_EQ(Cell(list->LeftPane(), Item("Model"), 1),
              QStringLiteral("メソッド:2 スタティックメソッド:1 フィールド:2 スタティックフィールド:2 プロパティ:1 イベント:1 "));
    // A class without members still shows all its counters with zeros, whereas the namespace below
    // gets no text at all.
    EXPECT_EQ(Cell(list->LeftPane(), Item("Empty"), 1),
              QStringLiteral("メソッド:0 スタティックメソッド:0 フィールド:0 スタティックフィールド:0 プロパティ:0 イベント:0 "));
    EXPECT_EQ(Cell(list->LeftPane(), Item("Colour"), 1), QStringLiteral("列挙子:2 "));
    EXPECT_EQ(Cell(list->LeftPane(), Item("Space"), 1), QString());
    (void)empty;
    // Only the exact text "True" shows them.
    ProjectManager::Instance().SetOption(opt::kClassListMetrics, QStringLiteral("true"));
    list->RebuildList();
    EXPECT_EQ(Cell(list->LeftPane(), Item("Model"), 1), QString());
}

TEST_F(ClassList, ARecordOutsideTheRowsGivesEmptyCells) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    Fill();
    // The copy has the same contents as the row but lies outside Rows(). The list must notice this
    // from the address, as nothing in the record itself tells the two apart.
    tag_TreeDataCommon stray = *Row("geo::Circle");
    QString text = QStringLiteral("untouched");
    list->GetRowText(list->LeftPane(), Item("geo::Circle"), stray, ZPManager::Instance().Analysed(), text, false, true,
                     false);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    // The same call with the other value of the seventh argument. No text is expected from it; the
    // test asks only that it returns.
    list->GetRowText(list->LeftPane(), Item("geo::Circle"), stray, ZPManager::Instance().Analysed(), text, false, false,
                     false);
}

TEST_F(ClassList, PartialClassShowsBothSources) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode cls = r.Class("Form1");
    // The reader returns the sources in the order they were added, and the cell joins them in that
    // order with " / ".
    r.Source(cls, "Form1.cs");
    r.Source(cls, "Form1.Designer.cs");
    MakeList();
    Fill();
    EXPECT_EQ(Cell(list->LeftPane(), Item("Form1"), 4), QStringLiteral("Form1.cs / Form1.Designer.cs"));
}

// ---- comparison ----

TEST_F(ClassList, ComparisonRowTypesMarksAndColours) {
    ProjectManager::Instance().SetOption(opt::kCompareDisassembly, QStringLiteral("True"));
    Open("cs/App.exe", "cs/App_v2.exe");
    MakeList();
    Fill();
    CTreeListCtrl& right = list->RightPane();
    const HTREEITEM grow = Item("Grow(double)");
    ASSERT_TRUE(grow);
    // A pair that differs shows in three places that must agree: the row type, the "*" in column 5
    // and the second list colour.
    EXPECT_EQ(Row("Grow(double)")->rowType, kListRowChangedPair);
    EXPECT_EQ(Cell(right, grow, 5), QStringLiteral("*"));
    EXPECT_EQ(CellColour(right, grow, 5), list->ListColours()[1]);
    const HTREEITEM area = Item("Area()");
    EXPECT_EQ(Cell(right, area, 5), QStringLiteral("-"));
    EXPECT_EQ(Row("First()")->rowType, kListRowDeleted);
    EXPECT_EQ(Row("Last()")->rowType, kListRowAdded);
    // Type rows change only through the rows below them.
    EXPECT_EQ(Row("Circle")->rowType, kListRowChangedPair);
    EXPECT_EQ(Row("Circle")->flags, 1);
    EXPECT_EQ(Row("Changed")->rowType, kListRowEqualPair);
    // Attribute and type cells of a changed row: coloured only by their bits.
    EXPECT_EQ(Row("Grow(double)")->flags & 0x0A, 0);
    EXPECT_EQ(CellColour(right, grow, 2), list->ListColours()[0]);
    EXPECT_EQ(CellColour(right, grow, 3), list->ListColours()[0]);
    EXPECT_EQ(CellColour(right, grow, 0), list->ListColours()[1]);
    // A build-2-only row: added colour on the right, nothing on the left.
    const HTREEITEM last = Item("Last()");
    EXPECT_EQ(CellColour(right, last, 1), list->ListColours()[2]);
    EXPECT_EQ(Cell(list->LeftPane(), last, 1), QString());
    EXPECT_EQ(Cell(right, Item("First()"), 1), QString());
}

// The same pair of builds as above, but the disassembly option is not set. An equal method then
// shows "/", not the "-" that would claim a comparison had been made.
TEST_F(ClassList, ComparisonOffShowsSlash) {
    Open("cs/App.exe", "cs/App_v2.exe");
    MakeList();
    Fill();
    EXPECT_EQ(Cell(list->RightPane(), Item("Area()"), 5), QStringLiteral("/"));
}

// ---- text ----

TEST_F(ClassList, CsvAndClipboardTextOfASubtree) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode canvas = r.Class("Canvas");
    ZpSymNode base = r.Member(canvas, "Base", ZK_BCL);
    ZpSymNode nested = r.Member(canvas, "Inner", ZK_STR);
    r.Member(nested, "depth", ZK_MBN);
    ZpSymNode point = r.Make("origin", ZK_MBN);
    // Set on the returned copy only, hence the write to the node map on the next line. Without it
    // the stored node would not announce the members x and y.
    point.flags = 1;
    (*r.GetNodeMapOfId(point.m_Id))[point.m_Id] = point;
    r.members[canvas.m_Id].Add(point);
    r.variableMembers[point.m_Id].Add(r.Make("x", ZK_MBN));
    r.variableMembers[point.m_Id].Add(r.Make("y", ZK_MBN));
    r.Member(canvas, "draw", ZK_FNC);
    // A last nested type: its members get three blanks for the bar.
    ZpSymNode box = r.Class("Box");
    ZpSymNode lid = r.Member(box, "Lid", ZK_STR);
    r.Member(lid, "w", ZK_MBN);
    (void)base;
    MakeList();
    // One level is enough for x and y below origin; they are the rows with an empty first field in
    // the expected text.
    list->m_memberLevelLimit = 1;
    Fill();
    list->LeftPane().ExpandAll(TVI_ROOT);
    const QString kind6 = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(ZK_CLS));
    const QString k10 = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(ZK_BCL));
    const QString k7 = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(ZK_STR));
    const QString k11 = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(ZK_MBN));
    const QString k14 = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(ZK_FNC));
    const QString missing = QStringLiteral("分析対象外");
    const QStringList lines = Csv().split(QStringLiteral("\r\n"));
    // Skips the heading lines, which end at the first empty line. If there were none, indexOf
    // would give -1 and mid(0) would keep everything, so the comparison below would fail.
    const QStringList rows = lines.mid(lines.indexOf(QString()) + 1);
    // The order is not that of insertion: Box comes before Canvas, and draw before origin. Nested
    // rows carry a bar while their parent has later siblings ("｜ └" below Inner) and blanks when
    // it is the last ("   └" below Lid). The empty string at the end is what split leaves after
    // the final line break.
    const QStringList expected = {
        QStringLiteral("\"Box\",,%1,,,%2").arg(kind6, missing),
        QStringLiteral("\"└ Lid\",,%1,,,%2").arg(k7, missing),
        QStringLiteral("   └,\"w\",%1,,,%2").arg(k11, missing),
        QStringLiteral("\"Canvas\",,%1,,,%2").arg(kind6, missing),
        QStringLiteral("\"├ Base\",,%1,,,%2").arg(k10, missing),
        QStringLiteral("\"├ Inner\",,%1,,,%2").arg(k7, missing),
        QStringLiteral("｜ └,\"depth\",%1,,,%2").arg(k11, missing),
        QStringLiteral("├,\"draw\",%1,,,%2").arg(k14, missing),
        QStringLiteral("└,\"origin\",%1,,,%2").arg(k11, missing),
        QStringLiteral(",\"├ x\",%1,,,%2").arg(k11, missing),
        QStringLiteral(",\"└ y\",%1,,,%2").arg(k11, missing),
        QString(),
    };
    EXPECT_EQ(rows, expected);
    // The clipboard form: tab-separated, no marks, "variable.member".
    QString text;
    const tag_TreeDataCommon* y = Row("y");
    // The last argument selects the clipboard form. For "y" below "origin" the first column stays
    // empty, hence the leading tab, and the name becomes "origin.y", since a single copied line
    // has no tree around it to show the parent.
    list->GetRowText(list->LeftPane(), Item("y"), *y, ZPManager::Instance().Analysed(), text, false, true, true);
    EXPECT_EQ(text, QStringLiteral("\t\"origin.y\"\t%1\t\t\t%2").arg(k11, missing));
}

TEST_F(ClassList, CompareTextOfABuild2OnlyClassHasNineEmptyFieldsOnTheLeft) {
    // The readers come in the order of the builds, so r[0] is filled as build 1 and r[1] as build
    // 2. Triangle is given to the second only.
    std::vector<TableReader*> r = OpenTables(2);
    r[0]->Class("Kept");
    r[1]->Class("Kept");
    r[1]->Class("Triangle");
    MakeList();
    Fill();
    QString left, right;
    const tag_TreeDataCommon* t = Row("Triangle");
    ASSERT_EQ(t->rowType, kListRowAdded);
    list->GetNameText(Item("Triangle"), *t, ZPManager::Instance().Comparison(), left, true, false);
    // The right side is kept whole, as the CSV line below must repeat it exactly after the
    // separator.
    list->GetRowText(list->RightPane(), Item("Triangle"), *t, ZPManager::Instance().Comparison(), right, true, true,
                     false);
    EXPECT_EQ(left, QString(8, u','));
    EXPECT_TRUE(right.startsWith(QStringLiteral("\"Triangle\",,"))) << right.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral(",追加,"))) << right.toStdString();
    // The CSV line: the empty build-1 side, ",|,", the build-2 side.
    const QStringList lines = Csv().split(QStringLiteral("\r\n"));
    const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u"Triangle"); });
    // Stops the test when no line names the class, because the iterator is dereferenced next.
    ASSERT_NE(line, lines.end());
    // Put together, the line is the eight commas of the empty left side, then ",|,", then the
    // right side as GetRowText gave it.
    EXPECT_EQ(*line, QString(8, u',') + QStringLiteral(",|,") + right);
}

// ---- notifications ----

TEST_F(ClassList, FindListRequestSelectsTheLastIdAndBringsTheViewUp) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    Fill();
    // Registered in the place of the main frame, so the request to show the view ends up in its
    // record.
    Catcher frame(ZEP_OBSERVER_MAINFRAME);
    // The payload carries name ids, not node ids.
    const std::uint64_t circle = Row("geo::Circle")->node1->nameId;
    const std::uint64_t member = Row("r_")->node1->nameId;
    std::any payload = ZEPNotify_FindListParam{0, {circle, member}};
    // A class of a namespace is listed under it too: the item map keeps one of its rows.
    auto selected = [&] {
        std::vector<std::string> out;
        CTreeListCtrl& pane = list->LeftPane();
        // Starts at the root and asks again from each item returned until there is none. All
        // selected rows are collected, so comparing with a single name also proves that an earlier
        // selection was cleared.
        for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
             n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
            if (const tag_TreeDataCommon* r = list->RowOf(pane, n)) out.push_back(NameOf(r->GetSymbol()));
        return out;
    };
    list->OnZEPNotify(ZEP_NOTIFY_FIND_CLASS_LIST, payload);
    EXPECT_EQ(selected(), std::vector<std::string>{"r_"});
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].first, ZEP_NOTIFY_SHOW_VIEW_COMMAND);
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(frame.got[0].second), ZEP_ID_VIEW_CLASS_LIST);
    // 69 goes through the class item map: a member is not there.
    ZepDeliver<ZEP_NOTIFY_FIND_LIST>(*list, ZEPNotify_FindListParam{0, {member}});
    // The count is still 1: an id that is not found must not bring the view to the front. The
    // unknown id further down is checked in the same way.
    EXPECT_EQ(frame.got.size(), 1u);
    ZepDeliver<ZEP_NOTIFY_FIND_LIST>(*list, ZEPNotify_FindListParam{0, {circle}});
    EXPECT_EQ(selected(), std::vector<std::string>{"geo::Circle"});
    EXPECT_EQ(frame.got.size(), 2u);
    ZepDeliver<ZEP_NOTIFY_FIND_CLASS_LIST>(*list, ZEPNotify_FindListParam{0, {0x7777777}});
    EXPECT_EQ(frame.got.size(), 2u);
    std::any wrong = 5;
    // A payload of the wrong type is reported to the sender as an exception and not silently
    // ignored.
    EXPECT_THROW(list->OnZEPNotify(ZEP_NOTIFY_FIND_CLASS_LIST, wrong), std::bad_any_cast);
}

// Sends five notifications that each make the list collect its rows, and checks during delivery to
// the metrics window that the list's lock is held. The list is not filled beforehand, so the rows
// must come from the notifications.
TEST_F(ClassList, RowsGoToTheMetricsWindowAfterEveryCollectionUnderTheLock) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    Catcher metrics(ZEP_OBSERVER_METRICS);
    std::vector<bool> lockedElsewhere;
    std::vector<std::size_t> rowCounts;
    metrics.onNotify = [&](ZEPNotifyID id, std::any& p) {
        ASSERT_EQ(id, ZEP_NOTIFY_MAKE_METRICS_LIST);
        const auto& param = ZepPayload<ZEP_NOTIFY_MAKE_METRICS_LIST>(p);
        // The message points at the list's own vectors and holds no copy. That is why the lock
        // matters: another thread must not change the rows while the receiver reads them.
        EXPECT_EQ(param.rows, &list->Rows());
        EXPECT_EQ(param.links, &list->Links());
        rowCounts.push_back(list->Rows().size());
        bool free = false;
        // The lock is tried from a second thread, because the delivering thread may hold it
        // already and its own attempt would prove nothing. The join makes it sound to read "free"
        // afterwards.
        std::thread other([&] {
            free = list->HandlerLock().try_lock();
            if (free) list->HandlerLock().unlock();
        });
        other.join();
        lockedElsewhere.push_back(!free);
    };
    struct Step {
        ZEPNotifyID id;
        std::any payload;
    };
    std::vector<Step> steps = {{ZEP_NOTIFY_ANALYZE_PROJECT_READY, {}}, {ZEP_NOTIFY_COMPARE_PROJECT_READY, {}},
                               {ZEP_NOTIFY_VIEW_REBUILD, true},
                               {ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, {}}, {ZEP_NOTIFY_SEARCH_STALE, {}}};
    for (Step& s : steps) list->OnZEPNotify(s.id, s.payload);
    // Guards the indexing below and shows that the five steps produced five messages in total.
    ASSERT_EQ(rowCounts.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(lockedElsewhere[i]) << "step " << i;
        EXPECT_GT(rowCounts[i], 0u) << "step " << i;
    }
    std::any wrong = 1;
    EXPECT_THROW(list->OnZEPNotify(ZEP_NOTIFY_VIEW_REBUILD, wrong), std::bad_any_cast);
}

TEST_F(ClassList, OptionResults) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    struct Case {
        ZepOptionKey key;
        int result;
    };
    const Case cases[] = {{opt::kOtherAssemblies, 3}, {opt::kPropertyAccessors, 3}, {opt::kEventAccessors, 3}, {opt::kCompareDisassembly, 3},
                          {opt::kCompareIgnoreNumbers, 3}, {opt::kClassListMetrics, 1}, {opt::kListColourChanged, 1}, {opt::kFileGraphNamesOnly, 0}};
    // Three results are told apart: 3 for options that affect which rows there are or how they
    // compare, 1 for the metrics text and the colours, 0 for an option this list does not use.
    for (const Case& c : cases) EXPECT_EQ(list->OnOptionUpdate(c.key), c.result);
    ProjectManager::Instance().SetOptionForTest(opt::kListColourChanged, QStringLiteral("123456"));
    list->OnOptionUpdate({182});
    EXPECT_EQ(list->ListColours()[1], list->GetRowTypeColour(3));
    // Two colours that were both left at zero would pass the comparison above, so zero is ruled
    // out separately.
    EXPECT_NE(list->ListColours()[1], 0u);
}

TEST_F(ClassList, FindSearchesNamesThenMembers) {
    Open("x86_64/cpp-O0.elf");
    MakeList();
    Fill();
    auto caret = [&] {
        CTreeListCtrl& pane = list->LeftPane();
        // With no current item, or one without a row, the result is an empty string, which matches
        // none of the expected names.
        const tag_TreeDataCommon* r = list->RowOf(pane, HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)));
        return r ? NameOf(r->GetSymbol()) : std::string();
    };
    findParam p;
    p.text = QStringLiteral("geo::Square");
    list->FindNext(p);
    EXPECT_EQ(caret(), "geo::Square");
    p.text = QStringLiteral("total_");  // only a member name, further down
    // This search goes on from geo::Square, the row found before, so the member has to lie below
    // it.
    list->FindNext(p);
    EXPECT_EQ(caret(), "total_");
}

// Nothing below the last row: the search from the row before finds the
// start again and the selection stays.
TEST_F(ClassList, FindWithNothingFurtherDownKeepsTheSelection) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode alpha = r.Class("Alpha");
    r.Member(alpha, "run", ZK_FNC);
    r.Class("Beta");
    MakeList();
    Fill();
    // Makes the last row the starting point; the rows are Alpha, run, Beta.
    list->LeftPane().SelectItem(Item("Beta"));
    findParam p;
    p.text = QStringLiteral("Beta");
    list->FindNext(p);
    EXPECT_EQ(list->LeftPane().Send(TVM_GETNEXTITEM, TVGN_CARET, 0), LRESULT(Item("Beta")));
    p.text = QStringLiteral("Alpha");  // above only
    list->FindNext(p);
    // The search does not wrap round to the top, so a match that lies only above leaves the
    // current item alone.
    EXPECT_EQ(list->LeftPane().Send(TVM_GETNEXTITEM, TVGN_CARET, 0), LRESULT(Item("Beta")));
}

}  // namespace
