// The file pair report: its page from the chains pair a.c - b.c against golden
// pages, the rules of its tables on small models, its tiles and its folder.
#include "chains_fixture.h"
#include "recorders.h"

#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_param.h"
#include "views/kits/reports/report_html.h"
#include "tests/support/golden.h"
#include "tests/support/outside_programs.h"
#include "app/views/call_stack/tests/browser.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Key of the pair's impact graph in the table. Building the graph and reading the report model
// back must both use it, or the model would be looked up under a key that holds no graph.
constexpr std::uint64_t kPairKey = 1ull << 20;

// Reads in binary mode so that the page's CR LF line ends and its CP932 bytes arrive unchanged. A
// file that cannot be opened gives an empty string and no error, so a caller has to check the
// content it expects.
std::string FileBytes(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Decodes the CP932 page to Unicode, which lets the tests compare it with ordinary string
// literals.
QString Page(const QString& folder) {
    return QString::fromStdString(
        platform::ToUtf8(FileBytes(QDir(folder).filePath("ReportFileRelation.html")), platform::Encoding::Cp932));
}

// Splits at CR LF only; a lone LF stays inside its line and would make the whole-line checks fail.
// The empty piece after a final line end is dropped: "a\r\nb\r\n" splits into "a", "b" and "" and
// gives two lines.
QStringList Lines(const QString& page) {
    QStringList lines = page.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Path of a golden page below the test data folder.
QString Data(const char* name) { return (QString::fromUtf8(QUARRIN_TEST_DATA) + QStringLiteral("/data/")) + name; }

// Gives each SetUp a fresh chains graph and an empty report folder. Tests that need a second model
// call TearDown and SetUp themselves, so the calls have to stay balanced with those of the test
// framework.
class FilePairReport : public ChainsFileGraph {
protected:
    void SetUp() override {
        ChainsFileGraph::SetUp();
        // The count rises with every SetUp, also one made inside a test, so two pages written by
        // one test never share a folder.
        folder = QDir(GetProcessTempFolder()).filePath(QStringLiteral("pair-report-%1").arg(++s_count));
        // Whatever lies under this name is removed first, since a page left there could satisfy a
        // check although nothing was written.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    // Opens the chains project, builds the impact graph of a.c and b.c under kPairKey and reads
    // the report model back from it. The name ids and the keys are passed in the same file order,
    // a.c first, which makes a.c the left file of the page.
    FilePairReportModel ChainsPair(bool comparison) {
        OpenChains(comparison);
        CGraphNode* a = File("a.c");
        CGraphNode* b = File("b.c");
        table->BuildFilePairImpactGraph(kPairKey, {a->nameId, b->nameId}, {a->key, b->key});
        FilePairReportModel m = FilePairReportModelOf(*table, kPairKey, a->key, b->key);
        m.comparison = comparison;
        // The object paths as the page names them, the same on every machine.
        m.objectPath1 = u"/fixtures/chains/thumb/v1/chains.elf";
        m.objectPath2 = u"/fixtures/chains/thumb/v2/chains.elf";
        return m;
    }
    // Writes the page and compares its raw bytes, so encoding and line ends count too. The
    // assertion leaves only this helper: after a failed write the comparison is skipped, but the
    // calling test goes on. The comparison below needs its leading colons, as this method hides
    // the free function of the same name.
    void ExpectGolden(const FilePairReportModel& m, const char* golden) {
        QString error;
        ASSERT_TRUE(WriteFileRelationPage(folder, m, &error)) << qPrintable(error);
        const std::string got = FileBytes(QDir(folder).filePath("ReportFileRelation.html"));
        ::ExpectGolden(got, Data(golden).toStdString());
    }
    QString folder;
    static inline int s_count = 0;
};

TEST_F(FilePairReport, TheChainsPairGivesTheGoldenPages) {
    FilePairReportModel v1 = ChainsPair(false);
    // Both files must have rows, otherwise the golden page would be compared with one whose tables
    // came out empty.
    ASSERT_FALSE(v1.columns[0].empty());
    ASSERT_FALSE(v1.columns[1].empty());
    v1.incoming = true;
    ExpectGolden(v1, "ReportFileRelation-v1-incoming.html");
    // Starts over with a new table and folder, because ChainsPair opens the project again, this
    // time with both builds.
    TearDown();
    SetUp();
    FilePairReportModel v2 = ChainsPair(true);
    v2.incoming = false;
    v2.currentColumn = 1;
    v2.sourceColumn = 1;
    v2.pairPictureColumns = 2;
    ExpectGolden(v2, "ReportFileRelation-v1v2-outgoing.html");
}

// What an object file defines and what each of its functions refers to,
// as readelf reads its symbols and the relocations of its code.
struct ObjectRefs {
    // Names the object file defines itself; undefined symbols are left out by the pattern in
    // ReadObject.
    std::set<std::string> functions, objects;
    std::set<std::pair<std::string, std::string>> refs;  // (function, symbol)
};
// Reads the symbols first and the relocations second: a relocation only gives an address, and the
// function it belongs to is found through the address ranges collected from the symbols.
ObjectRefs ReadObject(const std::string& path) {
    ObjectRefs o;
    // A function's code as a half-open range: the address "to" already belongs to whatever
    // follows.
    struct Range {
        unsigned long from, to;
        std::string name;
    };
    std::vector<Range> code;
    // The groups are value (hex), size (decimal), type, section index and name. The section index
    // has to be a number, so symbols marked UND, which the file only refers to, do not match.
    const std::regex sym(R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+(FUNC|OBJECT)\s+\S+\s+\S+\s+(\d+)\s+(\S+)\s*$)");
    std::istringstream symbols(outside::Output({"readelf", "-sW", path}));
    for (std::string line; std::getline(symbols, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, sym)) continue;
        if (m[3] == "FUNC") {
            o.functions.insert(m[5]);
            // The value of a Thumb function symbol has bit 0 set, while its code starts at the
            // even address. A value of 0x21 with size 12 gives the range 0x20 to 0x2c; without the
            // mask a relocation at 0x20 would find no function.
            const unsigned long at = std::stoul(m[1], nullptr, 16) & ~1ul;
            code.push_back({at, at + std::stoul(m[2]), m[5]});
        } else {
            o.objects.insert(m[5]);
        }
    }
    // Offset, info, type, symbol value and symbol name. Headings and blank lines do not fit the
    // pattern and drop out here.
    const std::regex rel(R"(^([0-9a-f]+)\s+[0-9a-f]+\s+\S+\s+[0-9a-f]+\s+(\S+)\s*$)");
    std::istringstream relocs(outside::Output({"readelf", "-rW", path}));
    bool text = false;
    for (std::string line; std::getline(relocs, line);) {
        // The flag holds from one section heading to the next. The quotes are part of the search,
        // so only the section named exactly .rel.text counts, not the relocations of debug data.
        if (line.rfind("Relocation section", 0) == 0) text = line.find("'.rel.text'") != std::string::npos;
        std::smatch m;
        if (!text || !std::regex_match(line, m, rel)) continue;
        // In an object file this offset and the symbol values are both relative to their section,
        // which is why they can be compared directly. Several references from one function to the
        // same symbol become one entry of the set.
        const unsigned long at = std::stoul(m[1], nullptr, 16);
        for (const Range& r : code)
            if (r.from <= at && at < r.to) o.refs.insert({r.name, m[2]});
    }
    return o;
}

// The rows of the table that follows the heading, as cell texts.
std::vector<std::vector<std::string>> RowsAfter(const std::string& dom, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    const size_t at = dom.find("<h4>" + heading + "</h4>");
    // An absent heading gives no rows, the same result as an empty table, so callers compare with
    // something that is not empty.
    if (at == std::string::npos) return rows;
    // The next heading of the same level ends the search area; the last table runs to the end of
    // the page.
    const size_t end = dom.find("<h4>", at + 1);
    const std::string part = dom.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The class [\s\S] also matches line breaks, which a dot would not, and the lazy quantifier
    // stops at the first closing tag, so two rows are not read as one.
    const std::regex tr(R"(<tr>([\s\S]*?)</tr>)"), td(R"(<td[^>]*>([\s\S]*?)</td>)");
    for (std::sregex_iterator it(part.begin(), part.end(), tr), e; it != e; ++it) {
        // The row is copied into a string that outlives the inner loop, because the cell iterator
        // keeps pointing into it.
        const std::string row = (*it)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row.begin(), row.end(), td); c != e; ++c) cells.push_back((*c)[1]);
        // Heading rows hold th cells only, give no td cell and are left out.
        if (!cells.empty()) rows.push_back(cells);
    }
    return rows;
}

// Both golden pages read in chromium, each table held against what readelf
// reads in a.o and b.o (of both builds for the comparison): every
// reference of a function of one file to a symbol of the other is a row of
// the relation list, and the member list names what each file defines.
TEST_F(FilePairReport, ThePagesInTheBrowserHoldTheObjectsReferences) {
    struct Case {
        const char* what;
        bool comparison;
        std::vector<const char*> builds;
    } cases[] = {{"analysis, incoming", false, {"v1"}}, {"comparison, outgoing", true, {"v1", "v2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Done before the first case as well: the framework has already set the fixture up, so
        // each pass closes that state and opens its own.
        TearDown();
        SetUp();
        // Expected texts in the form of the relation list, the a.c symbol on the left. If f of a.c
        // refers to g of b.c the text is "f → g"; if g refers to f it is "f ← g".
        std::set<std::string> want, left, right;
        std::size_t functions[2] = {0, 0}, objects[2] = {0, 0};
        for (const char* build : c.builds) {
            const std::string dir = std::string(QUARRIN_FIXTURES) + "/chains/thumb/" + build + "/";
            const ObjectRefs a = ReadObject(dir + "a.o"), b = ReadObject(dir + "b.o");
            ASSERT_FALSE(a.functions.empty());
            ASSERT_FALSE(b.functions.empty());
            // A target counts only if the other object defines it, so references within one file
            // or to a third one are not expected in the list.
            auto defines = [](const ObjectRefs& o, const std::string& n) { return o.functions.count(n) || o.objects.count(n); };
            for (const auto& [f, target] : a.refs)
                if (defines(b, target)) want.insert(f + " → " + target);
            for (const auto& [g, target] : b.refs)
                if (defines(a, target)) want.insert(target + " ← " + g);
            // The names are gathered over the builds of the case, so a function found only in v1
            // is still expected in the comparison's member list.
            for (const ObjectRefs* o : {&a, &b}) {
                std::set<std::string>& side = o == &a ? left : right;
                side.insert(o->functions.begin(), o->functions.end());
                side.insert(o->objects.begin(), o->objects.end());
            }
            // Overwritten by each build, unlike the name sets, so the figures of the last build
            // remain: v2 in the comparison.
            functions[0] = a.functions.size(), functions[1] = b.functions.size();
            objects[0] = a.objects.size(), objects[1] = b.objects.size();
        }
        // Without this, a page that lists nothing would agree with an expectation that is empty
        // too.
        ASSERT_FALSE(want.empty());

        FilePairReportModel m = ChainsPair(c.comparison);
        m.incoming = !c.comparison;
        if (c.comparison) m.currentColumn = 1, m.sourceColumn = 1, m.pairPictureColumns = 2;
        QString error;
        ASSERT_TRUE(WriteFileRelationPage(folder, m, &error)) << qPrintable(error);
        const std::string dom = ChromiumDom(QDir(folder).filePath("ReportFileRelation.html").toStdString());
        ASSERT_FALSE(dom.empty());
        std::set<std::string> listed;
        // Only rows of three cells with an arrow in the middle are relations. They are collected
        // in a set, so order and repeated rows do not matter here; TablesFollowTheModel checks
        // those.
        for (const auto& row : RowsAfter(dom, "呼び出し関係リスト"))
            if (row.size() == 3 && (row[1] == "→" || row[1] == "←")) listed.insert(row[0] + " " + row[1] + " " + row[2]);
        EXPECT_EQ(listed, want);

        // The member list: each side's functions and variables, and (the
        // last build's) counts.
        std::set<std::string> shownLeft, shownRight;
        std::vector<std::string> counts;
        // The section holds two kinds of rows, told apart by their cell count. Six cells are file
        // name, functions and variables for each side; two cells are one member of each file,
        // where an empty cell only pads the shorter side.
        for (const auto& row : RowsAfter(dom, "メソッド/フィールドリスト")) {
            if (row.size() == 6 && row[0] == "a.c") counts = row;
            if (row.size() == 2) {
                if (!row[0].empty()) shownLeft.insert(row[0]);
                if (!row[1].empty()) shownRight.insert(row[1]);
            }
        }
        EXPECT_EQ(shownLeft, left);
        EXPECT_EQ(shownRight, right);
        // The row must have been found before its cells are read by index.
        ASSERT_EQ(counts.size(), 6u);
        EXPECT_EQ(counts[1], std::to_string(functions[0]));
        EXPECT_EQ(counts[2], std::to_string(objects[0]));
        EXPECT_EQ(counts[4], std::to_string(functions[1]));
        EXPECT_EQ(counts[5], std::to_string(objects[1]));
    }
}

// Builds one row of a report model. The tables match rows through the layout ids in callers and
// callees, not through names. As the counts checked below show, kinds 0 and 4 count as functions
// and kind 1 as a variable.
FilePairReportRow Row(std::u16string name, int kind, std::uint64_t id, std::vector<std::uint64_t> callers = {},
                      std::vector<std::uint64_t> callees = {}, bool marked = false) {
    FilePairReportRow r;
    r.name = std::move(name);
    r.kind = kind;
    r.layoutId = id;
    r.callers = std::move(callers);
    r.callees = std::move(callees);
    r.marked = marked;
    return r;
}

TEST_F(FilePairReport, TablesFollowTheModel) {
    FilePairReportModel m;
    m.objectPath1 = u"/b/one&two.elf";
    m.file1 = u"C:\\src\\x<1>.c";
    m.file2 = u"lib/y.c";
    // The two counts differ, so the page cannot pass by showing the incoming count where the
    // outgoing one belongs.
    m.incomingCount = 3;
    m.outgoingCount = 1;
    // Column 0: two rows of one layout id; column 1 calls it, and a variable.
    m.columns[0] = {Row(u"f<&g", 0, 10, {}, {20}, true), Row(u"f<&g", 0, 10, {}, {20}), Row(u"var\u00e9", 1, 11)};
    // Row h has id 20, which both f rows call; h and k call id 10, which both f rows carry. That
    // gives the relations f → h, f ← h and f ← k.
    m.columns[1] = {Row(u"h", 0, 20, {}, {10}, true), Row(u"k", 4, 21, {}, {10})};
    m.incoming = false;
    m.sourceColumn = 0;
    ASSERT_TRUE(WriteFileRelationPage(folder, m, nullptr));
    const QStringList lines = Lines(Page(folder));
    EXPECT_EQ(lines.filter(QStringLiteral("分析ファイル1：")).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("分析ファイル2：")).isEmpty()) << "one build";
    EXPECT_TRUE(lines.contains(QStringLiteral("<p>分析ファイル1：/b/one&amp;two.elf</p>")));
    // File names only, escaped; the count labels as they are.
    EXPECT_EQ(lines.filter(QStringLiteral("<td>x&lt;1&gt;.c</td><td>1</td>")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("<th width=\"10%\"><--コール数</th></tr>")).size(), 2);
    // The last table pads the shorter column.
    EXPECT_EQ(lines.filter(QStringLiteral("<tr><td colspan=3 >var?</td><td colspan=3 ></td></tr>")).size(), 1)
        << "a name CP932 cannot hold keeps its place as ?";
    // Function and variable counts under the narrower file columns (the
    // texts as the term swap gives them).
    const QString both = LoadTermString(61460) + LoadTermString(61461);
    const QString counts = "<tr><th width=\"34%\">ソース1</th>" + both + "<th width=\"34%\">ソース2</th>" + both + "</tr>";
    EXPECT_TRUE(lines.contains(counts));
    // Both rows of layout id 10 are counted: the left file has two functions and one variable, the
    // right file has h and k and no variable.
    EXPECT_TRUE(lines.contains(QStringLiteral("<tr><td>x&lt;1&gt;.c</td><td>2</td><td>1</td><td>y.c</td><td>2</td>"
                                              "<td>0</td></tr>")));
    // Calls from column 0 (outgoing): every matching row of column 1; "sel"
    // only where both rows are marked.
    const int calls = lines.indexOf(QStringLiteral("<hr><h4>コールリスト</h4>"));
    const int relations = lines.indexOf(QStringLiteral("<hr><h4>呼び出し関係リスト</h4>"));
    // A heading that is missing has index -1, and the slices below would then cover the wrong
    // lines.
    ASSERT_TRUE(calls > 0 && relations > calls);
    const QStringList callRows = lines.mid(calls, relations - calls).filter(QStringLiteral("<tr><td width=\"4%\">"));
    // Two f rows times the one row they call, h, make two rows; k is not called by f. In the
    // second row h is marked but this f is not, so both "sel" cells stay empty.
    EXPECT_EQ(callRows, (QStringList{
                            "<tr><td width=\"4%\">sel</td><td>f&lt;&amp;g</td><td>→</td><td width=\"4%\">sel</td>"
                            "<td>h</td></tr>",
                            "<tr><td width=\"4%\"></td><td>f&lt;&amp;g</td><td>→</td><td width=\"4%\"></td>"
                            "<td>h</td></tr>"}));
    // Relations with source column 0: the column-1 pass first, there only the
    // first row of column 0 that matches.
    const auto rel = [](const char* left, const char* arrow, const char* right) {
        return QStringLiteral("<tr><td colspan=2 >%1</td><td>%2</td><td colspan=2 >%3</td></tr>")
            .arg(QString::fromUtf8(left), QString::fromUtf8(arrow), QString::fromUtf8(right));
    };
    // Four rows: h and k each stop at the first f, which gives two, then each f row meets h, which
    // gives two more.
    EXPECT_EQ(lines.mid(relations).filter(QStringLiteral("<tr><td colspan=2 >")),
              (QStringList{rel("f&lt;&amp;g", "←", "h"), rel("f&lt;&amp;g", "←", "k"), rel("f&lt;&amp;g", "→", "h"),
                           rel("f&lt;&amp;g", "→", "h")}));
    // Another source column: the column-0 pass first, every match.
    m.sourceColumn = 1;
    ASSERT_TRUE(WriteFileRelationPage(folder, m, nullptr));
    // Six rows: two from the f rows, then h and k each with both f rows. The line index of the
    // first page is used again, which holds as long as the source column leaves the number of
    // lines above this table unchanged.
    EXPECT_EQ(Lines(Page(folder)).mid(relations).filter(QStringLiteral("<tr><td colspan=2 >")),
              (QStringList{rel("f&lt;&amp;g", "→", "h"), rel("f&lt;&amp;g", "→", "h"), rel("f&lt;&amp;g", "←", "h"),
                           rel("f&lt;&amp;g", "←", "h"), rel("f&lt;&amp;g", "←", "k"), rel("f&lt;&amp;g", "←", "k")}));
}

// One canvas that fits a single picture and one that has to be cut both ways. 5000 by 3000 becomes
// two columns and two rows of 2500 by 1500 each.
TEST_F(FilePairReport, TilesCutTheCanvasAndThePageShowsThem) {
    struct Case {
        float w, h;
        int columns, rows, tw, th;
    } cases[] = {{370, 300, 1, 1, 370, 300}, {5000, 3000, 2, 2, 2500, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // The folder is emptied for each case because the check below compares the complete list
        // of tiles in it.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        FilePairReportModel m;
        m.canvasWidth = c.w;
        m.canvasHeight = c.h;
        // The callback draws the whole graph each time and is called once per tile, so the number
        // of calls equals the number of tiles.
        int painted = 0;
        EXPECT_EQ(WriteFilePairReport(folder, m,
                                      [&](QPainter& p) {
                                          ++painted;
                                          p.fillRect(QRectF(10, 10, 100, 50), Qt::red);
                                      },
                                      nullptr),
                  1);
        EXPECT_EQ(painted, c.columns * c.rows);
        // Tile names carry the row first and the column second: 0_0, 0_1, 1_0 and 1_1 for the
        // larger canvas. Both lists are sorted so that the folder's order does not matter.
        QStringList want;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.columns; ++col) want << QString::asprintf("FileGraph3_Report_%d_%d.png", r, col);
        QStringList got = QDir(folder).entryList({"FileGraph3_*.png"}, QDir::Files);
        want.sort();
        got.sort();
        EXPECT_EQ(got, want);
        for (const QString& name : got) EXPECT_EQ(QImage(QDir(folder).filePath(name)).size(), QSize(c.tw, c.th));
        // The rectangle covers 10 to 110 across and 10 to 60 down, so (50, 30) lies in it and
        // (200, 200) shows the background, which must be white and not transparent.
        const QImage first(QDir(folder).filePath("FileGraph3_Report_0_0.png"));
        EXPECT_EQ(first.pixelColor(50, 30), QColor(Qt::red));
        EXPECT_EQ(first.pixelColor(200, 200), QColor(Qt::white));
        const QStringList lines = Lines(Page(folder));
        // Each row of tiles is one line of the page, with one image per column.
        EXPECT_EQ(lines.filter(QStringLiteral("src=\"FileGraph3_")).size(), c.rows);
        EXPECT_EQ(lines.filter(QStringLiteral("src=\"FileGraph3_Report_0_")).front().count(QStringLiteral("<img")),
                  c.columns);
    }
}

TEST_F(FilePairReport, AFailedTileIsReportedAndTheOthersFollow) {
    // Collects the output messages, so it has to exist before the report is written.
    OutputLines output;
    FilePairReportModel m;
    // Wide but low: the canvas gives two tiles side by side, of which the first is blocked.
    m.canvasWidth = 5000;
    m.canvasHeight = 100;
    // A folder where the first tile should go: that picture cannot be written.
    ASSERT_TRUE(QDir(folder).mkdir("FileGraph3_Report_0_0.png"));
    // A tile that fails does not fail the report; the result is 1, as for a complete one.
    EXPECT_EQ(WriteFilePairReport(folder, m, {}, nullptr), 1);
    // Messages may be queued, so a few rounds of the event loop run before they are counted.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("FileGraph3_Report_0_1.png")).isFile());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("ReportFileRelation.html")));
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].first, 1);
    EXPECT_TRUE(output.lines[0].second.startsWith(QDir::toNativeSeparators(QDir(folder).filePath("FileGraph3_Report_0_0.png"))));

    // Cancelled after the first tile: that tile only, no page.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ZepEvent cancel;
    // Set before the report starts, yet one tile is still written: the event is looked at after a
    // tile. The result 2 tells a cancelled report from a finished one.
    cancel.SetEvent();
    EXPECT_EQ(WriteFilePairReport(folder, m, {}, &cancel), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"FileGraph3_Report_0_0.png"});
}

TEST_F(FilePairReport, TheRequestNamesAFolderOfItsOwn) {
    OutputLines output;
    ZEPNotify_FileRelReport request;
    request.outputFolder = folder;
    // The folder takes the layout file's name without its last extension and lies below the
    // requested folder, not beside the layout file.
    EXPECT_EQ(MakeFilePairReportFolder(request, "/proj/ソース関連_a.c-b.c.fgl2"),
              QDir(folder).filePath("ソース関連_a.c-b.c"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("ソース関連_a.c-b.c")).isDir());
    // Only the last dot counts, whatever the folders hold.
    EXPECT_EQ(MakeFilePairReportFolder(request, "/r.fgl2.png/P.fgl2"), QDir(folder).filePath("P"));
    // A name without a dot still makes a folder below the requested one.
    const QString bare = MakeFilePairReportFolder(request, "/proj/P");
    EXPECT_FALSE(bare.isEmpty());
    EXPECT_NE(QDir::cleanPath(bare), QDir::cleanPath(folder));
    EXPECT_TRUE(QFileInfo(bare).isDir());
    // The rounds are needed for the absence check too, as a message still in the queue would go
    // unnoticed.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(output.lines.empty());
    // Made already, or not makeable: 61315 and nothing made.
    EXPECT_TRUE(MakeFilePairReportFolder(request, "/x/P.fgl2").isEmpty());
    // The parent folder is missing as well. The call must fail and not create the requested folder
    // on the way, which the check after it confirms.
    request.outputFolder = QDir(folder).filePath("missing/deeper");
    EXPECT_TRUE(MakeFilePairReportFolder(request, "/x/P.fgl2").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(request.outputFolder));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // One message for each of the two failed calls, and none from the calls that succeeded.
    ASSERT_EQ(output.lines.size(), 2u);
    for (const auto& [level, text] : output.lines) {
        EXPECT_EQ(level, 1);
        EXPECT_EQ(text, LoadTermString(61315));
    }
}

}  // namespace
