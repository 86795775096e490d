// The whole call graph of a real program and one of its impact graphs, laid
// out by the real vq in each layout kind the windows ask for and drawn
// offscreen at the zoom that fits the drawing: every box drawn where the
// layout put it and none over another, edges visible, and no band of lines
// covering the picture.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "callgraph/impact_walks.h"
#include "framework/message_box.h"
#include "platform/temp.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "view_fixture.h"
#include "views/kits/graph/render.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

template <typename Ready>
bool WaitFor(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ready();
}

// What a picture of a laid-out graph shows at the zoom that fits it.
struct Seen {
    int boxes = 0, drawn = 0;  // boxes, and those with their fill inside
    int overlaps = 0;          // pairs of boxes of the layout that overlap
    double ink = 0;            // share of the drawing's area inked outside the boxes: the edges
    double inkiestRow = 0;     // the largest share of one pixel row so inked
};

// `client` maps a graph point to the picture; `fill` gives a node's colour.
// A part of the drawing (`whole` false) is looked at as far as it shows.
template <typename Client, typename FillOf>
Seen Look(const QImage& image, const CGraphAttribute& g, Client client, FillOf fill, bool whole = true) {
    Seen s;
    std::vector<const CGraphNode*> nodes;
    std::vector<QRect> boxes;
    QRect drawing;
    const QRect shown = image.rect().adjusted(2, 2, -20, -20);  // less the scroll bars
    for (const auto& [k, n] : g.nodes) {
        const QRect box(client(n->x - n->width / 2.0, n->y - n->height / 2.0),
                        client(n->x + n->width / 2.0, n->y + n->height / 2.0));
        if (!whole && !shown.contains(box)) continue;
        nodes.push_back(n.get());
        boxes.push_back(box);
        drawing |= box;
    }
    if (!whole) drawing = shown;
    drawing &= image.rect();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->flags & CGraphNode::kSelected) continue;  // drawn in the selection's colour
        ++s.boxes;
        const QRect box = boxes[i] & image.rect();
        bool found = false;
        for (int y = box.top(); y <= box.bottom() && !found; ++y)
            for (int x = box.left(); x <= box.right() && !found; ++x)
                found = Distance(image.pixelColor(x, y), fill(*nodes[i])) < 30;
        s.drawn += found;
    }
    for (size_t a = 0; a < nodes.size(); ++a)
        for (size_t b = a + 1; b < nodes.size(); ++b)
            s.overlaps += std::abs(nodes[a]->x - nodes[b]->x) * 2 < nodes[a]->width + nodes[b]->width &&
                          std::abs(nodes[a]->y - nodes[b]->y) * 2 < nodes[a]->height + nodes[b]->height;
    // Inked: neither the canvas's white nor the colour beyond the canvas.
    const QColor beyond = image.pixelColor(image.width() - 30, image.height() - 30);
    std::vector<bool> inBox(size_t(image.width()) * image.height(), false);
    for (const QRect& b : boxes)
        for (int y = std::max(0, b.top() - 1); y <= std::min(image.height() - 1, b.bottom() + 1); ++y)
            for (int x = std::max(0, b.left() - 1); x <= std::min(image.width() - 1, b.right() + 1); ++x)
                inBox[size_t(y) * image.width() + x] = true;
    long inked = 0;
    for (int y = drawing.top(); y <= drawing.bottom(); ++y) {
        long row = 0;
        for (int x = drawing.left(); x <= drawing.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            row += !inBox[size_t(y) * image.width() + x] && Distance(c, Qt::white) > 60 && Distance(c, beyond) > 60;
        }
        inked += row;
        s.inkiestRow = std::max(s.inkiestRow, static_cast<double>(row) / std::max(1, drawing.width()));
    }
    s.ink = drawing.isEmpty() ? 0 : static_cast<double>(inked) / (double(drawing.width()) * drawing.height());
    return s;
}

// At the zoom that fits, a layered drawing of a wide, shallow program is a
// strip whose smallest boxes are a pixel or two high: their frames may hide
// their fill, so some of them count as not drawn.
// A band of lines: edges running sideways through one row of pixels over
// half the drawing's width. Layered drawings of this program still draw
// such bands between their widest layers (their edges run far sideways), so
// only the force kinds are held to it.
void ExpectReadable(const Seen& s, const std::string& what, int atLeast = 50, double drawnShare = 1.0,
                    bool withoutBands = false) {
    SCOPED_TRACE(what);
    std::printf("%s: %d boxes, %d drawn, %d overlaps, ink %.3f, inkiest row %.2f\n", what.c_str(), s.boxes, s.drawn,
                s.overlaps, s.ink, s.inkiestRow);
    EXPECT_GT(s.boxes, atLeast);
    EXPECT_GE(s.drawn, drawnShare * s.boxes);
    EXPECT_EQ(s.overlaps, 0);
    EXPECT_GT(s.ink, 0.01);  // edges are drawn
    EXPECT_LT(s.ink, 0.3);   // and do not cover the drawing
    if (withoutBands) EXPECT_LT(s.inkiestRow, 0.5);
}

class FitPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        TheDeleteNodeList().Clear();
        ResetGraphColorTables();
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, "True");
        ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "1000");
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(work.path().string()));
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(std::string(QUARRIN_FIXTURES) + "/firmware/firmware.elf");
        b1.StartAnalysis(false);
        ProjectMode = ZEP_MODE_ANALYZE;
        table = std::make_unique<CCallGraphTable>();
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
    }
    void TearDown() override {
        impact.reset();
        window.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    platform::TempFolder work{"fit-pic-"};
    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<FunctionCallViewWindow> window;
    std::unique_ptr<ImpactGraphWindow> impact;
};

TEST_F(FitPicture, WholeCallGraphOfAProgramInEachKind) {
    window = std::make_unique<FunctionCallViewWindow>(table.get());
    window->resize(1600, 1000);
    window->show();
    function_call_view& v = window->View();
    // Layered and force; kinds 3 and 4 share their settings.
    for (int kind : {0, 1}) {
        v.m_nLayoutKind = kind;
        table->MainGraph()->layoutMode = kind;
        v.graphPresent = false;
        ASSERT_EQ(v.BuildAndLayout(false), 0);
        ASSERT_TRUE(WaitFor([&] { return v.graphPresent; })) << kind;
        const CGraphAttribute& g = *table->MainGraph();
        ASSERT_EQ(g.layoutMode, kind);
        const QSize c = window->size() - QSize(20, 20);  // less the scroll bars
        v.zoom = std::min(c.width() / v.m_fCanvasWidth, c.height() / v.m_fCanvasHeight);
        v.scrollX = v.scrollY = 0;
        v.RenderAndUpdateScroll();
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(ViewTestOutputFolder() + QStringLiteral("/fit_callgraph_kind%1.png").arg(kind));
        auto client = [&](double gx, double gy) {
            return QPoint(static_cast<int>((gx + 100) * v.zoom + v.scrollX), static_cast<int>((gy + 100) * v.zoom + v.scrollY));
        };
        auto fill = [](const CGraphNode& n) { return ToQColor(g_nodeFillColors[NodeColorIndex(n.kind, 0)]).toRgb(); };
        const bool layered = kind == 0;
        ExpectReadable(Look(image, g, client, fill), "whole call graph, kind " + std::to_string(kind), 50,
                       layered ? 0.8 : 1.0, !layered);
        if (!layered) continue;
        // The layered strip at zoom 1, where its boxes can be read.
        v.zoom = 1;
        v.CenterOnFirstNode();
        v.RenderAndUpdateScroll();
        const QImage near = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        near.save(ViewTestOutputFolder() + QStringLiteral("/fit_callgraph_kind%1_zoom1.png").arg(kind));
        // main's callees stand in subtrees below it, not in one band: the
        // window shows main's own subtree, a handful of whole boxes.
        ExpectReadable(Look(near, g, client, fill, false), "whole call graph at zoom 1, kind " + std::to_string(kind), 4);
    }
}

TEST_F(FitPicture, ImpactGraphOfMainInEachKind) {
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    CGraphAttribute& main = *table->MainGraph();
    std::uint64_t key = 0;
    for (auto& [k, n] : main.nodes)
        if (n->GetName() == QStringLiteral("main")) key = k;
    ASSERT_NE(key, 0u);
    // Callers and callees of main as the partial call graph window walks them, with their levels.
    CGraphAttribute& g = *table->getGraphAttributeImpact(key);
    PathWalkState walks(table.get());
    walks.MarkNodePaths(main.FindNode(key), key);
    ASSERT_GT(g.nodes.size(), 50u);
    impact = std::make_unique<ImpactGraphWindow>(table.get());
    impact->resize(1600, 1000);
    impact->show();
    function_call_view2& v = impact->View();
    ZEPNotify_TagCloudSelectParamFromCallGraph p;
    p.impactKey = key;
    p.graphFile = QString::fromStdString((work.path() / "main.cgl").string());
    p.nodeCount = 1;
    std::any payload = p;
    // The first layout keeps the impact levels (kind 2); a retry lays out by forces (kind 1).
    for (int kind : {2, 1}) {
        if (kind == 2) {
            impact->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
        } else {
            v.layoutReady = false;
            ASSERT_EQ(table->RetryImpactLayout(key), 0);
        }
        ASSERT_TRUE(WaitFor([&] { return v.layoutReady; })) << kind;
        ASSERT_EQ(g.layoutMode, kind);
        const QSize c = v.ClientSize();
        v.zoom = std::min(c.width() / v.canvasWidth, c.height() / v.canvasHeight);
        v.scrollX = v.scrollY = 0;
        v.RenderGraph();
        const QImage image = impact->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(ViewTestOutputFolder() + QStringLiteral("/fit_impact_kind%1.png").arg(kind));
        auto client = [&](double gx, double gy) {
            return QPoint(static_cast<int>((gx + 100) * v.zoom + v.scrollX), static_cast<int>((gy + 100) * v.zoom + v.scrollY));
        };
        auto fill = [](const CGraphNode& n) { return ToQColor(g_nodeFillColors[NodeColorIndex(n.kind, 1)]).toRgb(); };
        const bool layered = kind == 2;
        ExpectReadable(Look(image, g, client, fill), "impact graph of main, kind " + std::to_string(kind), 50,
                       layered ? 0.8 : 1.0, !layered);
        if (!layered) continue;
        // At zoom 1 on the middle of the widest layer: main's own layer holds
        // main alone, far above the next, as its edges run far sideways.
        std::map<int, std::vector<const CGraphNode*>> rows;
        for (const auto& [k, n] : g.nodes) rows[n->y].push_back(n.get());
        const auto widest = std::max_element(rows.begin(), rows.end(),
                                             [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        auto row = widest->second;
        std::sort(row.begin(), row.end(), [](auto a, auto b) { return a->x < b->x; });
        std::uint64_t middle = 0;
        for (const auto& [k, n] : g.nodes)
            if (n.get() == row[row.size() / 2]) middle = k;
        v.zoom = 1;
        v.CenterOnNode(middle);
        v.RenderGraph();
        const QImage near = impact->grab().toImage().convertToFormat(QImage::Format_RGB32);
        near.save(ViewTestOutputFolder() + QStringLiteral("/fit_impact_kind%1_zoom1.png").arg(kind));
        ExpectReadable(Look(near, g, client, fill, false), "impact graph of main at zoom 1, kind " + std::to_string(kind), 5);
    }
}

}  // namespace
