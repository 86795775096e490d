// Dragging, panning, the wheel zoom and its preview, multi-selection, the
// node tip and the metrics rows; the real window takes the clicks.
#include "impact_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shell/zep_state_machine.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

namespace {

class Timers : public ViewTimers {
public:
    void Start(int id, int ms) override { running[id] = ms; }
    void Kill(int id) override { running.erase(id); }
    std::map<int, int> running;
};

class ImpactInput : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        view->SetTimers(&timers);
        view->graphKey = key;
    }
    void TearDown() override {
        ProjectMode = ZEP_MODE_ANALYZE;
        ImpactTest::TearDown();
    }
    Timers timers;
};

TEST_F(ImpactInput, NodeDroppedOutsideTheCanvasGoesBackUnderTheDragStart) {
    CGraphNode* n = AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->OnLButtonDown({300, 300}, false, false);
    ASSERT_EQ(view->draggedNode, n);
    view->OnMouseMove({420, 330}, true);
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(320, 230));
    view->OnLButtonUp({50, 50});  // graph (-50, -50)
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(200, 200));
    EXPECT_TRUE(view->nodesMoved);
    EXPECT_EQ(view->draggedNode, nullptr);
    view->nodesMoved = false;
    view->OnLButtonDown({300, 300}, false, false);
    view->OnMouseMove({420, 330}, true);
    view->OnLButtonUp({420, 330});
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(320, 230));
    EXPECT_TRUE(view->nodesMoved);
}

TEST_F(ImpactInput, ZoomStaysInItsRangeAndKeepsThePointUnderTheCursor) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    I().canvasWidth = 500000;  // a canvas that never fits
    view->UpdateCanvasSize();
    view->confirmZoomByButton = false;
    struct Case {
        float from;
        int delta;
        float to;
    } cases[] = {{2.9f, 120, 3.0f}, {3.0f, 120, 3.0f}, {1.0f, 120, 1.1f}, {1.0f, -120, 0.9f}, {0.0021f, -120, 0.002f},
                 {0.002f, -120, 0.002f}};
    for (const Case& c : cases) {
        view->zoom = c.from;
        view->scrollX = -1234, view->scrollY = -321;
        const QPoint p(250, 170);
        const double gx = (p.x() - view->scrollX) / double(c.from), gy = (p.y() - view->scrollY) / double(c.from);
        view->OnMouseWheel(c.delta, p);
        EXPECT_FLOAT_EQ(view->zoom, c.to) << c.from;
        EXPECT_NEAR(gx * view->zoom + view->scrollX, p.x(), 1.0) << c.from;
        EXPECT_NEAR(gy * view->zoom + view->scrollY, p.y(), 1.0) << c.from;
    }
    // Zooming out is refused while the whole canvas fits.
    I().canvasWidth = 1000;
    view->UpdateCanvasSize();
    view->zoom = 0.1f;
    view->OnMouseWheel(-120, {10, 10});
    EXPECT_FLOAT_EQ(view->zoom, 0.1f);
}

TEST_F(ImpactInput, PanRendersOnlyWhenItLeavesThePictureMargin) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->RenderGraph();
    auto pan = [&](int dx) {
        const int before = view->RenderCount();
        view->OnLButtonDown({700, 500}, false, false);
        EXPECT_TRUE(view->panning);
        view->OnMouseMove({700 - dx, 500}, true);
        view->OnLButtonUp({700 - dx, 500});
        EXPECT_FALSE(view->panning);
        return view->RenderCount() - before;
    };
    EXPECT_EQ(pan(800), 0);  // one client width
    EXPECT_EQ(view->panAccumulation, QPoint(-800, 0));
    view->RenderGraph();
    EXPECT_EQ(pan(801), 1);
    EXPECT_EQ(view->panAccumulation, QPoint(0, 0));
}

TEST_F(ImpactInput, PreviewEndsByTimerOrByTheConfirmButton) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->confirmZoomByButton = false;
    view->OnMouseWheel(120, {100, 100});
    EXPECT_TRUE(view->zoomPreview);
    EXPECT_EQ(timers.running.at(123), 350);
    view->OnMouseWheel(120, {100, 100});
    EXPECT_EQ(timers.running.at(123), 350);  // restarted by the last turn
    const int renders = view->RenderCount();
    view->OnTimer(123);
    EXPECT_FALSE(view->zoomPreview);
    EXPECT_EQ(view->RenderCount(), renders + 1);

    view->confirmZoomByButton = true;
    view->OnMouseWheel(120, {100, 100});
    QWidget* popup = view->ZoomPopup();
    ASSERT_NE(popup, nullptr);
    auto* title = popup->findChild<QLabel*>("title");
    auto* button = popup->findChild<QPushButton*>("confirm");
    ASSERT_TRUE(title && button);
    EXPECT_EQ(title->text(), QStringLiteral("縮尺変更中"));
    EXPECT_EQ(button->text(), QStringLiteral("確定"));
    EXPECT_TRUE(view->zoomPreview);
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    EXPECT_FALSE(view->zoomPreview);
    EXPECT_EQ(view->ZoomPopup(), nullptr);
}

TEST_F(ImpactInput, TipTextByModeAndKind) {
    // N has one caller in both builds and callees: B in build 2 only, C in both.
    CGraphNode* a = AddNode(1, 0, 0);
    CGraphNode* n = AddNode(2, 0, 0);
    CGraphNode* b = AddNode(3, 0, 0);
    CGraphNode* c = AddNode(4, 0, 0);
    for (CGraphNode* x : {a, n, b, c}) x->symbolId1 = x->symbolId2 = x->key + 100;
    AddEdge(1, 2);
    AddEdge(2, 3);
    AddEdge(2, 4);
    auto both = NodeLink::kBuild1 | NodeLink::kBuild2;
    for (NodeLink& l : n->callers) l.flags = both;
    for (NodeLink& l : n->callees) l.flags = l.node == b ? NodeLink::kBuild2 : both;
    const QString ideo(QChar(0x3000));
    struct Case {
        int mode, kind;
        QString text;
    } cases[] = {
        {ZEP_MODE_ANALYZE, 0, "呼び元 : 1\n呼び先 : 2"},
        {ZEP_MODE_ANALYZE, 1, "呼び元 : 1"},
        {ZEP_MODE_COMPARE, 0, "呼び元 : 1" + ideo + "[1]\n呼び先 : 2" + ideo + "[1]"},
        {ZEP_MODE_COMPARE, 6, "呼び元 : 1" + ideo + "[1]\n呼び先 : 2" + ideo + "[1]"},
        {ZEP_MODE_COMPARE, 1, "呼び元 : 1" + ideo + "[1]"},
        {ZEP_MODE_COMPARE, 3, "呼び元 : 1"},
        {ZEP_MODE_COMPARE, 4, "呼び元 : 1\n呼び先 : 2"},
        {ZEP_MODE_COMPARE, 5, "呼び元 : 1"},
        {ZEP_MODE_COMPARE, 2, "呼び元 : 1\n呼び先 : 1"},
    };
    for (const Case& k : cases) {
        ProjectMode = k.mode;
        n->kind = k.kind;
        EXPECT_EQ(view->NodeTipText(*n), k.text) << k.mode << "/" << k.kind;
    }
}

TEST_F(ImpactInput, MetricsRowsOfTheImpactGraphBesideTheWholeGraph) {
    I().counters.classes[0][GraphCounters::kMethods] = 7;
    I().counters.relations[0] = 3;
    I().counters.classes[1][GraphCounters::kUndetectedMethods] = 2;
    I().counters.classes[1][GraphCounters::kUndetectedStaticMethods] = 1;
    auto ids = [](const std::vector<function_call_view2::MetricsRow>& t) {
        std::vector<int> out;
        for (const auto& r : t) out.push_back(r.stringId);
        return out;
    };
    auto rows = view->GraphMetricsRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ids(rows[0]), (std::vector<int>{9027, 9115, 9029, 9116, 252}));
    EXPECT_EQ(rows[0][0].impact, 7u);
    EXPECT_EQ(rows[0][4].impact, 3u);
    ProjectMode = ZEP_MODE_COMPARE;
    rows = view->GraphMetricsRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& t : rows) EXPECT_EQ(ids(t), (std::vector<int>{9027, 9115, 118, 119, 9029, 9116, 252}));
    EXPECT_EQ(rows[1][2].impact, 3u);  // the two undetected counters together
}

// Through the real window: Ctrl pans, Shift toggles the multi-selection.
TEST_F(ImpactInput, CtrlClickPansAndShiftClickTogglesTheSelectionFrame) {
    ImpactGraphWindow window(table.get());
    window.resize(800, 600);
    window.show();
    function_call_view2& v = window.View();
    v.host = &frame;
    v.graphKey = key;
    CGraphNode* n = AddNode(1, 200, 200);
    I().canvasWidth = 1000, I().canvasHeight = 600;
    v.layoutReady = true;
    v.UpdateCanvasSize();
    v.zoom = 1;
    v.scrollX = v.scrollY = 0;
    v.RenderGraph();
    QTest::mousePress(&window, Qt::LeftButton, Qt::ControlModifier, {300, 300});
    EXPECT_TRUE(v.panning);
    EXPECT_EQ(v.draggedNode, nullptr);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::ControlModifier, {300, 300});
    for (bool on : {true, false}) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, {300, 300});
        EXPECT_EQ((n->flags & CGraphNode::kFramed) != 0, on);
        EXPECT_EQ(v.multiSelection.size(), on ? 1u : 0u);
    }
    QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, {300, 300});
    window.grab().save(ImpactTestOutput() + "/impact_multiselected.png");
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, {700, 500});
    EXPECT_TRUE(v.multiSelection.empty());
    EXPECT_FALSE(n->flags & CGraphNode::kFramed);
}

}  // namespace
