// The class pair page of geo::Canvas and geo::Circle (both builds) as
// Debian's chromium reads it.
#include "classes_fixture.h"

#include "views/call_stack/tests/browser.h"
#include "views/class_relation/class_pair_graph.h"
#include "views/kits/reports/report_html.h"

#include <QPainter>
#include <QRegularExpression>

#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Writes report pages of class pairs, loads them in chromium and checks the resulting DOM. The
// first test adds a member whose name holds markup and looks at escaping, encoding and picture
// links. The second compares the page's relation and member lists with what objdump and readelf
// say about the same binaries, so the expected values do not come from the program's own analysis.
// The helpers between them turn tool output and page sections into sets and rows of plain text
// that can be compared directly.
class ClassPairReportInBrowser : public CppClassGraph {};

TEST_F(ClassPairReportInBrowser, ThePageShowsItsClassesRowsAndTiles) {
    OpenClasses("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    CGraphNode* canvas = Class("geo::Canvas");
    CGraphNode* circle = Class("geo::Circle");
    ASSERT_TRUE(canvas && circle);
    const std::uint64_t key = 1ull << 40;
    table->BuildClassPairImpactGraph(key, {canvas->nameId, circle->nameId}, {canvas->key, circle->key});
    FilePairReportModel m = ClassPairReportModelOf(*table, key, canvas->key, circle->key);
    m.comparison = true;
    m.incoming = false;
    m.objectPath1 = u"/fixtures/classes/x86_64/v1/classes.elf";
    m.objectPath2 = u"/fixtures/classes/x86_64/v2/classes.elf";
    ASSERT_FALSE(m.columns[0].empty());
    // A member whose name holds markup, related to Canvas's first member.
    FilePairReportRow odd;
    odd.name = u"geo::Circle::operator<&>(int)";
    // The layout id is what relations refer to. The new relation is entered at both ends: 77 among
    // the callees of Canvas's first member, and that member's id among this row's callers.
    odd.layoutId = 77;
    odd.callers = {m.columns[0].front().layoutId};
    m.columns[1].push_back(odd);
    m.columns[0].front().callees.push_back(77);
    // The canvas just holds the two rectangles painted below: they reach 360 + 200 = 560 across
    // and 10 + 240 = 250 down, within 600 by 260.
    m.canvasWidth = 600;
    m.canvasHeight = 260;

    const std::filesystem::path out = ReportOutputFolder("class_relation_report");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const QString folder = QString::fromStdString(out.string());
    QImage pairGraph(400, 200, QImage::Format_RGB32);
    pairGraph.fill(Qt::white);
    // The page also links a picture of the pair graph, which the paint callback does not draw. The
    // test saves a blank one under the expected name, so that the link leads to a file.
    ASSERT_TRUE(pairGraph.save(FilePairPicturePath(folder, 2, 0, 0, m.texts.picturePrefix)));
    const auto paint = [&](QPainter& p) {
        p.setPen(QPen(Qt::darkGray, 3));
        p.drawRect(QRectF(10, 10, 200, 240));
        p.drawRect(QRectF(360, 10, 200, 240));
    };
    ASSERT_EQ(WriteFilePairReport(folder, m, paint, nullptr), 1);

    const std::filesystem::path page = out / "ReportFileRelation.html";
    const QString dom = QString::fromStdString(ChromiumDom(page));
    ASSERT_FALSE(dom.isEmpty());
    EXPECT_TRUE(dom.contains(QStringLiteral("2クラス間関連分析レポート"))) << "read as Shift_JIS";
    EXPECT_TRUE(dom.contains(QStringLiteral(">クラス1</th>")));
    EXPECT_TRUE(dom.contains(QStringLiteral(">クラス2</th>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<td>geo::Canvas</td>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<td colspan=\"2\">geo::Canvas::draw()</td><td>→</td>")));
    EXPECT_TRUE(dom.contains(QStringLiteral(">geo::Circle::operator&lt;&amp;&gt;(int)</td>")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<&>"))) << "no markup made of a name";
    const QRegularExpression src(QStringLiteral("src=\"([^\"]+)\""));
    int pictures = 0;
    // Each linked picture must carry a class prefix and exist in the folder, so a page that names
    // a tile nobody wrote fails here. The count of two stands for one tile of each kind.
    for (auto it = src.globalMatch(dom); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(name.startsWith("ClassGraph2_") || name.startsWith("ClassGraph3_")) << qPrintable(name);
        EXPECT_TRUE(std::filesystem::is_regular_file(out / name.toStdString())) << qPrintable(name);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
    ChromiumScreenshot(page, out / "ReportClassRelation.png");
    EXPECT_TRUE(std::filesystem::exists(out / "ReportClassRelation.png"));
}

}  // namespace

namespace {

// The direct calls objdump finds in a build, by demangled names; calls
// through a register (virtual calls) name no target and stay out.
std::set<std::pair<std::string, std::string>> ObjdumpCalls(const std::string& elf) {
    // A set, so a function that calls another several times gives one pair, as the relation list
    // is compared by pairs and not by call sites.
    std::set<std::pair<std::string, std::string>> calls;
    std::istringstream in(outside::Output({"objdump", "-d", "-C", "--no-show-raw-insn", elf}));
    // A header such as "0000000000001139 <geo::Canvas::draw()>:" names the function that the
    // following lines belong to. A call line counts when a hexadecimal address and a name in angle
    // brackets follow the call. The greedy match runs to the last bracket, so names with template
    // arguments stay whole.
    const std::regex function(R"(^[0-9a-f]+ <(.+)>:$)"), call(R"(^\s*[0-9a-f]+:\s+call\s+[0-9a-f]+ <(.+)>$)");
    std::string current;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, function)) current = m[1];
        else if (std::regex_match(line, m, call)) calls.insert({current, m[1]});
    }
    return calls;
}

// The functions readelf lists as members of a class (its own, not those of
// a nested or derived class), demangled.
std::set<std::string> ReadelfMethods(const std::string& elf, const std::string& cls) {
    // Constructor variants with different mangled names demangle to the same text, and the set
    // folds them into one member.
    std::set<std::string> out;
    std::istringstream in(outside::Output({"readelf", "-sW", "-C", elf}));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string num, value, size, type, bind, vis, ndx;
        // The heading line also splits into seven words, but its type column reads "Type", so it
        // is skipped like other rows that are no functions. Shorter lines fail the read.
        if (!(f >> num >> value >> size >> type >> bind >> vis >> ndx) || type != "FUNC") continue;
        std::string name;
        // The name is the rest of the line, not one more word, because demangled names hold
        // spaces, as in "geo::Canvas::Canvas(geo::Circle*, geo::Named*)".
        std::getline(f, name);
        name.erase(0, name.find_first_not_of(' '));
        const std::string prefix = cls + "::";
        // The search for a further "::" stops at the parameter list.
        // "geo::Canvas::Canvas(geo::Circle*, geo::Named*)" is kept, as the scope marks in its
        // parameters do not count, while a name like "geo::Canvas::Inner::f()" would be left out.
        const auto paren = name.find('(');
        if (name.rfind(prefix, 0) == 0 && paren != std::string::npos &&
            name.substr(prefix.size(), paren - prefix.size()).find("::") == std::string::npos)
            out.insert(name);
    }
    return out;
}

// The rows of one section of the page (by its heading), each row's cells
// without their markup.
std::vector<std::vector<std::string>> SectionRows(const std::string& dom, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    const auto at = dom.find("<h4>" + heading + "</h4>");
    if (at == std::string::npos) return rows;
    // The search starts behind the section's own <h4> tag, or it would find that heading again.
    // The last section runs to the end of the page.
    const auto next = dom.find("<h4>", at + 4);
    const std::string part = dom.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // The lazy [\s\S]*? crosses line breaks and stops at the first closing tag, so neighbouring
    // rows and cells are not joined.
    const std::regex tr(R"(<tr>([\s\S]*?)</tr>)"), td(R"(<td[^>]*>([\s\S]*?)</td>)"), tag("<[^>]*>");
    for (std::sregex_iterator it(part.begin(), part.end(), tr), end; it != end; ++it) {
        const std::string row = (*it)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row.begin(), row.end(), td); c != end; ++c)
            cells.push_back(std::regex_replace(std::string((*c)[1]), tag, ""));
        // Heading rows made of <th> cells yield no <td> match and are dropped here.
        if (!cells.empty()) rows.push_back(cells);
    }
    return rows;
}

std::string Unescaped(std::string s) {
    // &amp; comes last, so that text is decoded once: "&amp;lt;" becomes "&lt;" and stays so.
    // Decoded first, it would turn into "<". The search goes on behind each replacement.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

}  // namespace

// Pages of class pairs of one build and of two, read in chromium, against objdump's
// direct calls between the members of the two classes and readelf's member
// functions. A constructor is a member like any other: NamedCircle's
// constructor calling Circle's is a relation of that pair.
TEST_F(ClassPairReportInBrowser, PairPagesHoldObjdumpsCallsAndReadelfsMembers) {
    struct Case {
        const char* first;
        const char* second;
    } pairs[] = {{"geo::Canvas", "geo::Circle"},
                 {"geo::NamedCircle", "geo::Circle"},
                 {"geo::NamedCircle", "geo::Named"},
                 {"geo::Canvas", "geo::Named"}};
    // A folder of its own: the test above empties its folder while this runs beside it.
    const std::filesystem::path out = ReportOutputFolder("class_pair_pages");
    // Counts the expected relations over all pairs. Two empty sets compare as equal, so without
    // this total the test could pass with nothing compared.
    std::size_t callsSeen = 0;
    for (bool comparison : {false, true}) {
        // A comparison lists what either build has.
        const std::string build = comparison ? "v1v2" : "v1";
        std::vector<std::string> elves{std::string(QUARRIN_FIXTURES) + "/classes/x86_64/v1/classes.elf"};
        if (comparison) elves.push_back(std::string(QUARRIN_FIXTURES) + "/classes/x86_64/v2/classes.elf");
        std::set<std::pair<std::string, std::string>> calls;
        // The calls of both builds are united, so a call found in one build alone is still
        // expected on the comparison page.
        for (const std::string& elf : elves) calls.merge(ObjdumpCalls(elf));
        ASSERT_FALSE(calls.empty());
        auto methods = [&](const char* cls) {
            std::set<std::string> all;
            for (const std::string& elf : elves) all.merge(ReadelfMethods(elf, cls));
            return all;
        };
        for (const Case& c : pairs) {
            SCOPED_TRACE(build + " " + c.first + " / " + c.second);
            // Each pair gets a fresh table, because all of them are built under the same key.
            TearDown();
            SetUp();
            OpenClasses("classes/x86_64/v1/classes.elf", comparison ? "classes/x86_64/v2/classes.elf" : "");
            CGraphNode* a = Class(c.first);
            CGraphNode* b = Class(c.second);
            ASSERT_TRUE(a && b);
            const std::uint64_t key = 1ull << 40;
            table->BuildClassPairImpactGraph(key, {a->nameId, b->nameId}, {a->key, b->key});
            FilePairReportModel m = ClassPairReportModelOf(*table, key, a->key, b->key);
            m.comparison = comparison;
            m.incoming = false;
            m.objectPath1 = u"/fixtures/classes/x86_64/v1/classes.elf";
            m.objectPath2 = u"/fixtures/classes/x86_64/v2/classes.elf";
            // The number is the pair's index in the array, found from its address, so the folders
            // run from v1-0 to v1v2-3 and no page overwrites another.
            const std::filesystem::path folder = out / (build + "-" + std::to_string(&c - pairs));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            QString error;
            ASSERT_TRUE(WriteFileRelationPage(QString::fromStdString(folder.string()), m, &error)) << qPrintable(error);
            const std::string dom = ChromiumDom(folder / "ReportFileRelation.html");
            ASSERT_FALSE(dom.empty());

            // Calls both ways between the members, as the call relation list
            // shows them: caller → callee, or callee ← caller.
            std::set<std::pair<std::string, std::string>> want, listed;
            // The trailing "::" belongs to the test: "geo::NamedCircle::" does not start with
            // "geo::Circle::", so the two classes' members are kept apart.
            auto member = [](const std::string& f, const char* cls) { return f.rfind(std::string(cls) + "::", 0) == 0; };
            // One end must lie in each class, in either direction. Calls within one class are no
            // relation of the pair and are left out.
            for (const auto& [from, to] : calls)
                if ((member(from, c.first) && member(to, c.second)) || (member(from, c.second) && member(to, c.first)))
                    want.insert({from, to});
            for (const auto& row : SectionRows(dom, "呼び出し関係リスト")) {
                if (row.size() != 3) continue;
                const std::string left = Unescaped(row[0]), right = Unescaped(row[2]);
                // Both arrows are brought to the order caller, callee. A row "A ← B" is entered as
                // (B, A), which matches the pairs from objdump.
                if (row[1] == "→") listed.insert({left, right});
                else if (row[1] == "←") listed.insert({right, left});
                else ADD_FAILURE() << "no direction: " << row[1];
            }
            EXPECT_EQ(listed, want);
            callsSeen += want.size();

            // The member list: each class's member functions in this build.
            std::set<std::string> left, right;
            for (const auto& row : SectionRows(dom, "メソッド/フィールドリスト")) {
                if (row.size() != 2) continue;
                // The two classes' members stand side by side in one table, so the shorter column
                // ends in empty cells, which are no members.
                if (!row[0].empty()) left.insert(Unescaped(row[0]));
                if (!row[1].empty()) right.insert(Unescaped(row[1]));
            }
            EXPECT_EQ(left, methods(c.first));
            EXPECT_EQ(right, methods(c.second));
        }
    }
    EXPECT_GT(callsSeen, 4u) << "the pairs hold calls to compare";
}
