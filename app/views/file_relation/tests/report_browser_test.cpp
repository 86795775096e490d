// The file pair report of the chains pair as Debian's chromium reads it.
#include "chains_fixture.h"

#include "views/call_stack/tests/browser.h"
#include "views/kits/reports/report_html.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace {

class FilePairReportInBrowser : public ChainsFileGraph {};

TEST_F(FilePairReportInBrowser, TheChainsPageShowsItsTablesAndTiles) {
    OpenChains(true);
    LayOut();
    CGraphNode* a = File("a.c");
    CGraphNode* b = File("b.c");
    const std::uint64_t key = 1ull << 20;
    table->BuildFilePairImpactGraph(key, {a->nameId, b->nameId}, {a->key, b->key});
    FilePairReportModel m = FilePairReportModelOf(*table, key, a->key, b->key);
    m.comparison = true;
    m.objectPath1 = u"/fixtures/chains/thumb/v1/chains.elf";
    m.objectPath2 = u"/fixtures/chains/thumb/v2/chains.elf";
    ASSERT_FALSE(m.columns[0].empty());
    // A name with markup characters, related to the first row of file 1.
    FilePairReportRow odd;
    odd.name = u"op<&>";
    odd.kind = 0;
    odd.layoutId = 77;
    odd.callers = {m.columns[0].front().layoutId};
    m.columns[1].push_back(odd);
    m.canvasWidth = 600;
    m.canvasHeight = 260;

    const std::filesystem::path out = ReportOutputFolder("file_relation_report");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const QString folder = QString::fromStdString(out.string());
    // The pair graph pane's picture: the file graph as the view draws it.
    ASSERT_TRUE(view->SaveGraphImagePng(0, 0, FilePairPicturePath(folder, 2, 0, 0), {}, 0));
    const auto paint = [&](QPainter& p) {
        p.setPen(QPen(Qt::darkGray, 3));
        p.drawRect(QRectF(10, 10, 200, 240));
        p.drawRect(QRectF(360, 10, 200, 240));
    };
    ASSERT_EQ(WriteFilePairReport(folder, m, paint, nullptr), 1);

    const std::filesystem::path page = out / "ReportFileRelation.html";
    const QString dom = QString::fromStdString(ChromiumDom(page));
    ASSERT_FALSE(dom.isEmpty());
    EXPECT_TRUE(dom.contains(QStringLiteral("2ソース間関連分析レポート"))) << "read as Shift_JIS";
    // The sections in order.
    const qsizetype calls = dom.indexOf(QStringLiteral("<h4>コールリスト</h4>"));
    const qsizetype relations = dom.indexOf(QStringLiteral("<h4>呼び出し関係リスト</h4>"));
    const qsizetype members = dom.indexOf(QStringLiteral("リスト</h4>"), relations + 10);
    EXPECT_GT(calls, dom.indexOf(QStringLiteral("分析ファイル2：")));
    EXPECT_GT(relations, calls);
    EXPECT_GT(members, relations);
    // Call rows name both symbols around the arrow; markup in a name is text.
    const QString first = QString::fromStdU16String(m.columns[0].front().name);
    EXPECT_TRUE(dom.contains(QRegularExpression(QStringLiteral("<td>%1</td><td>[→←]</td><td width=\"4%\"></td><td>g</td>")
                                                    .arg(QRegularExpression::escape(first)))));
    EXPECT_TRUE(dom.contains(QStringLiteral(">op&lt;&amp;&gt;</td>")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<op"))) << "no element made of a name";
    // Every picture the page shows is a file of the folder.
    const QRegularExpression src(QStringLiteral("src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto it = src.globalMatch(dom); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(name.startsWith("FileGraph2_") || name.startsWith("FileGraph3_")) << qPrintable(name);
        EXPECT_TRUE(std::filesystem::is_regular_file(out / name.toStdString())) << qPrintable(name);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
    ChromiumScreenshot(page, out / "ReportFileRelation.png");
    EXPECT_TRUE(std::filesystem::exists(out / "ReportFileRelation.png"));
}

}  // namespace
