// The class pair page of geo::Canvas and geo::Circle (both builds) as
// Debian's chromium reads it.
#include "classes_fixture.h"

#include "views/call_stack/tests/browser.h"
#include "views/class_relation/class_pair_graph.h"

#include <QPainter>
#include <QRegularExpression>

namespace {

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
    odd.layoutId = 77;
    odd.callers = {m.columns[0].front().layoutId};
    m.columns[1].push_back(odd);
    m.columns[0].front().callees.push_back(77);
    m.canvasWidth = 600;
    m.canvasHeight = 260;

    const std::filesystem::path out = ReportOutputFolder("class_relation_report");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const QString folder = QString::fromStdString(out.string());
    QImage pairGraph(400, 200, QImage::Format_RGB32);
    pairGraph.fill(Qt::white);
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
