// The impact graph of the sample project, laid out by the real vq and shown
// in the real window at zoom 1: every node's fill where the layout put it,
// names that fit their boxes in glyphs the font has, boxes apart.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "callgraph/impact_walks.h"
#include "core/zep_payload.h"
#include "impact_fixture.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// Builds the sample's call graph, walks the impact graph of main into the table, and has the
// window lay it out through vq. The test then reads the same node coordinates twice, once to find
// pixels in the grabbed image and once to compare positions directly. Table, window and temporary
// folder are fixture members, so TearDown can release them in order even when an assertion ends
// the test early.
class ImpactPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ImpactTestApp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ResetGraphColorTables();
        ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, "True");
        ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "1000");
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(work.path().string()));
    }
    void TearDown() override {
        // The window holds a raw pointer to the table, so it goes first; the table goes before the
        // program it was built from is closed.
        window.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    platform::TempFolder work{"impact-pic-"};
    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<ImpactGraphWindow> window;
};

TEST_F(ImpactPicture, SampleImpactGraphLaidOutByVq) {
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(std::string(QUARRIN_FIXTURES) + "/sample/sample.elf");
    b1.StartAnalysis(false);
    ProjectMode = ZEP_MODE_ANALYZE;
    table = std::make_unique<CCallGraphTable>();
    table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
    // The callback ignores its arguments, so what the layout reports does not reach the test log.
    table->layoutSettings.output = [](int, const std::string&) {};
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    CGraphAttribute& main = *table->MainGraph();
    ASSERT_GT(main.nodes.size(), 3u);
    // Zero stands for "not found" and is caught by the assertion after the loop. If several nodes
    // had the name, the last one visited would win.
    std::uint64_t key = 0;
    for (auto& [k, n] : main.nodes)
        if (n->GetName() == QStringLiteral("main")) key = k;
    ASSERT_NE(key, 0u);
    // Callers and callees of main with their levels, as the partial call graph window walks them.
    CGraphAttribute& g = *table->getGraphAttributeImpact(key);
    PathWalkState walks(table.get());
    // The start node comes from the main graph, while the key names the impact graph that receives
    // the walk; g refers to that graph and is filled here.
    walks.MarkNodePaths(main.FindNode(key), key);
    ASSERT_GT(g.nodes.size(), 3u);

    window = std::make_unique<ImpactGraphWindow>(table.get());
    window->resize(1280, 800);
    window->show();
    function_call_view2& v = window->View();
    ZEPNotify_TagCloudSelectParamFromCallGraph p;
    p.impactKey = key;
    p.graphFile = QString::fromStdString((work.path() / "main.cgl").string());
    p.nodeCount = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, p);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The layout finishes after the delivery returns, so events must be pumped for it to arrive.
    // The deadline turns a stuck layout into a failed assertion instead of a hang.
    while (!v.layoutReady && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(v.layoutReady);
    ASSERT_TRUE(v.ready);
    // At zoom 1 one graph unit is one pixel, which lets font metrics be compared with node widths
    // below. Centring and rendering come before the grab, so the image and the scroll offsets read
    // later agree.
    v.zoom = 1;
    v.CenterOnNode(key);
    v.RenderGraph();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(ImpactTestOutput() + "/impact_view.png");

    // Maps a graph point to a pixel of the view: a margin of 100, then zoom, then scroll. With
    // zoom 1 and scrollX -30, gx 50 becomes (50 + 100) * 1 - 30 = 120.
    auto client = [&](double gx, double gy) {
        return QPoint(static_cast<int>((gx + 100) * v.zoom + v.scrollX), static_cast<int>((gy + 100) * v.zoom + v.scrollY));
    };
    const QRect area(QPoint(2, 2), v.ClientSize() - QSize(4, 4));
    int checked = 0;
    const QFont font = GraphNameFont(false, 16);
    const QFontMetricsF metrics(font);
    EXPECT_GE(metrics.ascent() + metrics.descent(), 12.0);
    for (auto& [k, n] : g.nodes) {
        // A node's x and y are its centre: x 200 with width 80 spans 160 to 240.
        const QRect box(client(n->x - n->width / 2, n->y - n->height / 2), client(n->x + n->width / 2, n->y + n->height / 2));
        const QString name = n->GetName();
        // The layout needs a line before it yields glyph runs. Glyph index 0 is the font's
        // missing-glyph slot, so finding it means a character cannot be drawn.
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << name.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(name), n->width) << name.toStdString();
        // Boxes cut by the view's edge skip only the pixel checks; glyphs and name width were
        // already checked for them. The count after the loop keeps the test from passing with
        // nearly all boxes skipped.
        if (!area.contains(box)) continue;
        // The focus node is drawn in the selection's colours.
        const QColor at = image.pixelColor(client(n->x, n->y - n->height / 2 + 5));
        const bool focus = n->key == key;
        // For the focus node the sampled pixel itself serves as the fill, so its name is measured
        // against whatever selection colour was drawn. Other nodes must match the colour table.
        const QColor fill = focus ? at : ToQColor(g_nodeFillColors[NodeColorIndex(n->kind, 1)]).toRgb();
        if (focus)
            EXPECT_GT(Distance(at, QColor(Qt::white)), 150) << name.toStdString();
        else
            EXPECT_LT(Distance(at, fill), 12) << name.toStdString();
        // The name is inked inside the box.
        int ink = 0;
        // The inset keeps the border out of the count: a box from x 100 to 180 is scanned from 103
        // to 176.
        for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
            for (int x = box.left() + 3; x < box.right() - 3; ++x) ink += Distance(image.pixelColor(x, y), fill) > 150;
        EXPECT_GT(ink, 10) << name.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 3);
    // The levels stand apart: main's callers above it, its callees below.
    std::set<int> rows;
    // Equal y values collapse in the set, so a graph laid out in one row would leave a single
    // entry.
    for (auto& [k, n] : g.nodes) rows.insert(n->y);
    EXPECT_GE(rows.size(), 2u);
    const CGraphNode& top = *g.FindNode(key);
    for (auto& [k, n] : g.nodes)
        if (n->level > 0) EXPECT_GT(n->y, top.y) << n->GetName().toStdString();
    for (auto a = g.nodes.begin(); a != g.nodes.end(); ++a)
        for (auto b = std::next(a); b != g.nodes.end(); ++b) {
            const CGraphNode &p1 = *a->second, &q = *b->second;
            // Two boxes are apart when their centres differ by at least half the summed sizes on
            // one axis; both sides are doubled to avoid halving. Widths 80 and 60 with centres 70
            // apart give 140 >= 140, so touching passes; at 69 the vertical distance must separate
            // them.
            EXPECT_TRUE(std::abs(p1.x - q.x) * 2 >= p1.width + q.width || std::abs(p1.y - q.y) * 2 >= p1.height + q.height)
                << p1.GetName().toStdString() << " / " << q.GetName().toStdString();
        }
}

}  // namespace
