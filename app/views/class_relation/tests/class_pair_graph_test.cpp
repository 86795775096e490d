// The graph of one class pair over the compared class model: its page
// against golden pages and its popup rows.
#include "classes_fixture.h"

#include "../../file_relation/tests/recorders.h"
#include "platform/codepage.h"
#include "controls/main_frm_helpers.h"
#include "views/class_relation/class_pair_graph.h"
#include "views/class_relation/class_pair_texts.h"
#include "tests/support/golden.h"

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

// Checks what is made from the impact graph of one class pair: the HTML report page against stored
// pages, and the rows of the metrics popup against counts summed in the test. A test calls Pair
// first, which opens one or two builds, sets a and b and has the table build the graph. Everything
// after that finds the graph in the table again by kPairKey. The key leaves its low 40 bits zero,
// so adding a class key gives the key of that class's member graph.
constexpr std::uint64_t kPairKey = 1ull << 40;

// Binary mode keeps the page's code page 932 bytes and line ends as written. A file that cannot be
// opened gives an empty string.
std::string Bytes(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
QString Data(const char* name) { return (QString::fromUtf8(QUARRIN_TEST_DATA) + QStringLiteral("/data/")) + name; }

class ClassPair : public CppClassGraph {
protected:
    // An empty second path opens one build alone. The asserted pointers are dereferenced in the
    // build call, so the check has to come first.
    void Pair(bool comparison, const char* first, const char* second) {
        OpenClasses("classes/x86_64/v1/classes.elf", comparison ? "classes/x86_64/v2/classes.elf" : "");
        a = Class(first);
        b = Class(second);
        ASSERT_TRUE(a && b);
        table->BuildClassPairImpactGraph(kPairKey, {a->nameId, b->nameId}, {a->key, b->key});
    }
    // The object paths are fixed text, so the folder the fixtures really lie in does not enter the
    // model through them.
    FilePairReportModel Model(bool comparison) {
        FilePairReportModel m = ClassPairReportModelOf(*table, kPairKey, a->key, b->key);
        m.comparison = comparison;
        m.objectPath1 = u"/fixtures/classes/x86_64/v1/classes.elf";
        m.objectPath2 = u"/fixtures/classes/x86_64/v2/classes.elf";
        return m;
    }
    void ExpectGolden(const FilePairReportModel& m, const char* golden) {
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(WriteFileRelationPage(dir.path(), m, &error)) << qPrintable(error);
        // A class pair's page is also written as ReportFileRelation.html; the names of the golden
        // files differ from it.
        const std::string got = Bytes(QDir(dir.path()).filePath("ReportFileRelation.html"));
        ::ExpectGolden(got, Data(golden).toStdString());
    }
    CGraphNode* a = nullptr;
    CGraphNode* b = nullptr;
};

TEST_F(ClassPair, CanvasAndCircleGiveTheGoldenPages) {
    Pair(false, "geo::Canvas", "geo::Circle");
    FilePairReportModel v1 = Model(false);
    ASSERT_FALSE(v1.columns[0].empty());
    ASSERT_FALSE(v1.columns[1].empty());
    v1.incoming = false;
    ExpectGolden(v1, "ReportClassRelation-v1-outgoing.html");
    // The stored page is decoded here, not the one just written, so the checks below tie the
    // golden file itself to the class wording.
    const QString page = QString::fromStdString(
        platform::ToUtf8(Bytes(Data("ReportClassRelation-v1-outgoing.html")), platform::Encoding::Cp932));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2 align=\"center\">2クラス間関連分析レポート</h2>")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"ClassGraph2_Report_0_0.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"ClassGraph3_Report_0_0.png\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("FileGraph")));
    EXPECT_TRUE(page.contains(QStringLiteral(">クラス1</th>")) && page.contains(QStringLiteral(">クラス2</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>→</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("フィールド名／メソッド名")));
    EXPECT_FALSE(page.contains(QStringLiteral("ソース")));
    EXPECT_TRUE(page.contains(QStringLiteral("geo::Canvas::draw()")));
    EXPECT_TRUE(page.contains(QStringLiteral("geo::Canvas::Canvas(geo::Circle*, geo::Named*)")));
    // A second run within one test needs a fresh table, so the fixture is taken down and set up by
    // hand. Pair then sets a and b anew, as the old nodes belong to the first table.
    TearDown();
    SetUp();
    Pair(true, "geo::Canvas", "geo::Circle");
    FilePairReportModel v2 = Model(true);
    v2.incoming = true;
    v2.currentColumn = 1;
    v2.sourceColumn = 1;
    ExpectGolden(v2, "ReportClassRelation-v1v2-incoming.html");
}

TEST_F(ClassPair, PopupSumsTheRecountedMemberGraphsOfBothClasses) {
    Pair(true, "geo::Canvas", "geo::Named");
    CGraphAttribute* pair = table->getGraphAttributeClassImpact(kPairKey);
    ASSERT_NE(pair, nullptr);
    GraphCounters expected;
    for (auto& [k, n] : pair->nodes) {
        CGraphAttribute* members = table->getGraphAttributeNodeInClassImpact(kPairKey + k, true);
        ASSERT_NE(members, nullptr);
        members->counters = GraphCounters();  // stale: the rows recount
        table->UpdateGraphCounts(members);
        // The counts are copied before the graph's own counters are cleared again. Clearing them
        // makes ClassPairMetricsRows recount: without a recount its sums would come out as zero.
        const GraphCounters own = members->counters;
        expected.deletedFunctions += own.deletedFunctions;
        for (int c = 0; c < GraphCounters::kClassCount; ++c) expected.classes[1][c] += own.classes[1][c];
        members->counters = GraphCounters();
    }
    // Named lost unused() in build 2.
    EXPECT_GE(expected.deletedFunctions, 1u);
    const auto rows = ClassPairMetricsRows(*table, *pair, kPairKey, 1, true);
    std::vector<int> captions;
    for (const auto& r : rows) captions.push_back(r.caption);
    // The order matters, because the rows are read by position below: row 0 counts the two
    // classes, row 1 the methods and row 4 the deleted functions. A single build gives six rows
    // instead of seven.
    EXPECT_EQ(captions, (std::vector<int>{253, 9027, 9115, 118, 119, 9029, 9116}));
    EXPECT_EQ(rows[0].value, 2u);
    EXPECT_EQ(rows[4].value, expected.deletedFunctions);
    EXPECT_EQ(rows[1].value, expected.classes[1][GraphCounters::kMethods]);
    EXPECT_EQ(ClassPairMetricsRows(*table, *pair, kPairKey, 0, false).size(), 6u);
}

}  // namespace
