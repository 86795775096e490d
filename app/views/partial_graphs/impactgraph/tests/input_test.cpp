// Dragging, panning, the wheel zoom and its preview, multi-selection, the
// node tip and the metrics rows; the real window takes the clicks.
#include "impact_fixture.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "core/zep_state_machine.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

namespace {

// Drives the impact graph view's mouse, wheel, timer and scroll-bar handlers, mostly by calling
// them directly with client points. The fixture hands the view a fake timer table, so nothing
// fires by itself: a test reads which timer was asked for and calls OnTimer in its place. Most
// tests add nodes, call ShowAsLaidOut and, where the picture matters, RenderGraph, then compare
// positions, flags and RenderCount before and after the input. Two tests build a real window over
// the same graph table, to cover the path from Qt events and scroll bars to those handlers.
class Timers : public ViewTimers {
public:
    // A second Start with the same id replaces the period, so the map holds one entry for each
    // running timer, with its last requested milliseconds.
    void Start(int id, int ms) override { running[id] = ms; }
    // Erasing an id that is not running does nothing, so the view may kill a timer twice.
    void Kill(int id) override { running.erase(id); }
    std::map<int, int> running;
};

class ImpactInput : public ImpactTest {
protected:
    // The base set-up comes first because it provides the view and the graph key used here. The
    // timers must be in place before a test sends input, or a wheel turn or a rest would not show
    // up in the map.
    void SetUp() override {
        ImpactTest::SetUp();
        view->SetTimers(&timers);
        view->graphKey = key;
    }
    // ProjectMode is a global that several tests switch to compare mode. It is put back here, also
    // after a failed assertion, so the next test starts in analyze mode.
    void TearDown() override {
        ProjectMode = ZEP_MODE_ANALYZE;
        ImpactTest::TearDown();
    }
    Timers timers;
};

// Client points in this test are graph points plus (100, 100), so the press at (300, 300) lands on
// the node at (200, 200). The move to (420, 330) is a shift of (120, 30) and gives (320, 230).
TEST_F(ImpactInput, NodeDroppedOutsideTheCanvasGoesBackUnderTheDragStart) {
    CGraphNode* n = AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->OnLButtonDown({300, 300}, false, false);
    ASSERT_EQ(view->draggedNode, n);
    view->OnMouseMove({420, 330}, true);
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(320, 230));
    view->OnLButtonUp({50, 50});  // graph (-50, -50)
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(200, 200));
    // The flag stays set even though the node is back where it began: a drag that took place
    // counts as a move.
    EXPECT_TRUE(view->nodesMoved);
    EXPECT_EQ(view->draggedNode, nullptr);
    // Cleared by hand so that the second drag has to set it again. The same press point works
    // because the node is back at (200, 200).
    view->nodesMoved = false;
    view->OnLButtonDown({300, 300}, false, false);
    view->OnMouseMove({420, 330}, true);
    view->OnLButtonUp({420, 330});
    EXPECT_EQ(std::pair(n->x, n->y), std::pair(320, 230));
    EXPECT_TRUE(view->nodesMoved);
}

// One wheel notch of 120 changes the zoom by 0.1, clamped to 0.002 .. 3.0. The graph point under
// the cursor must stay there, which the test checks by mapping it back with the new zoom and
// scroll.
TEST_F(ImpactInput, ZoomStaysInItsRangeAndKeepsThePointUnderTheCursor) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    // Even at the lowest zoom, 500000 * 0.002 is 1000, wider than the 800 pixels of the client.
    // The refusal tested at the end therefore cannot hide the lower clamp here.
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
        // For zoom 1.0 the cursor at x 250 with scroll -1234 lies on graph x 1484. At zoom 1.1
        // that is 1632.4, so the scroll must become about -1382. The scroll is a whole number,
        // hence the tolerance of one pixel below.
        const double gx = (p.x() - view->scrollX) / double(c.from), gy = (p.y() - view->scrollY) / double(c.from);
        view->OnMouseWheel(c.delta, p);
        EXPECT_FLOAT_EQ(view->zoom, c.to) << c.from;
        EXPECT_NEAR(gx * view->zoom + view->scrollX, p.x(), 1.0) << c.from;
        EXPECT_NEAR(gy * view->zoom + view->scrollY, p.y(), 1.0) << c.from;
    }
    // Zooming out is refused while the whole canvas fits.
    I().canvasWidth = 1000;
    view->UpdateCanvasSize();
    // The graph is now far smaller than the client at this zoom. Without the refusal the turn
    // would take the zoom down to the lower limit, so an unchanged 0.1 proves that it was ignored.
    view->zoom = 0.1f;
    view->OnMouseWheel(-120, {10, 10});
    EXPECT_FLOAT_EQ(view->zoom, 0.1f);
}

// The rendered picture reaches one client width beyond the view, so a pan inside that margin can
// reuse it. The limit itself, 800 pixels, still counts as inside; 801 needs a new picture.
TEST_F(ImpactInput, PanRendersOnlyWhenItLeavesThePictureMargin) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->RenderGraph();
    // Does one whole pan to the left by dx and returns how many renders it caused. The press point
    // is away from the only node, otherwise the gesture would drag that node instead.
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
    // A render brings the accumulated pan back to zero. Without it the second pan would start at
    // -800 and would no longer test the limit of a single pan.
    view->RenderGraph();
    EXPECT_EQ(pan(801), 1);
    EXPECT_EQ(view->panAccumulation, QPoint(0, 0));
}

// While a preview is on, the wheel only changes the scale; the proper render comes once, when the
// preview ends. What ends it depends on confirmZoomByButton: timer 123 after 350 ms, or a click in
// the popup.
TEST_F(ImpactInput, PreviewEndsByTimerOrByTheConfirmButton) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();
    view->confirmZoomByButton = false;
    view->OnMouseWheel(120, {100, 100});
    EXPECT_TRUE(view->zoomPreview);
    EXPECT_EQ(timers.running.at(123), 350);
    view->OnMouseWheel(120, {100, 100});
    EXPECT_EQ(timers.running.at(123), 350);  // restarted by the last turn
    // Counted after both wheel turns, so the one extra render below belongs to the timer alone.
    const int renders = view->RenderCount();
    view->OnTimer(123);
    EXPECT_FALSE(view->zoomPreview);
    EXPECT_EQ(view->RenderCount(), renders + 1);

    view->confirmZoomByButton = true;
    view->OnMouseWheel(120, {100, 100});
    // In this mode the view puts up a popup with a title and a button, found by their object
    // names, and the preview lasts until that button is clicked.
    QWidget* popup = view->ZoomPopup();
    ASSERT_NE(popup, nullptr);
    auto* title = popup->findChild<QLabel*>("title");
    auto* button = popup->findChild<QPushButton*>("confirm");
    ASSERT_TRUE(title && button);
    EXPECT_EQ(title->text(), QStringLiteral("縮尺変更中"));
    EXPECT_EQ(button->text(), QStringLiteral("確定"));
    EXPECT_TRUE(view->zoomPreview);
    QTest::mouseClick(button, Qt::LeftButton);
    // Events are pumped before the popup is checked, because the click may leave part of the
    // closing to queued work.
    Pump();
    EXPECT_FALSE(view->zoomPreview);
    EXPECT_EQ(view->ZoomPopup(), nullptr);
}

// Kinds 1, 3 and 5 show callers only, the other kinds callers and callees. In compare mode kinds
// 0, 1 and 6 add a second count in brackets, while kinds 2 to 5 show a single count.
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
    // Build 2 links N to B and C, build 1 to C alone. Kind 4 therefore shows 2 callees and kind 2
    // shows 1, and kind 0 shows both as 2 and [1].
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

// Analyze mode gives one table of five rows; compare mode gives one table for each build, with
// rows 118 and 119 added after the second row.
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
    // Row 118 of the second table adds the methods and the static methods that were not detected
    // in build 2: 2 + 1 = 3.
    EXPECT_EQ(rows[1][2].impact, 3u);  // the two undetected counters together
}

// Through the real window: Ctrl pans, Shift toggles the multi-selection.
TEST_F(ImpactInput, CtrlClickPansAndShiftClickTogglesTheSelectionFrame) {
    // This window has its own view over the same graph table. The host, key and layout state are
    // filled in by hand below, so the fixture's view plays no part in the test.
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
    // Zoom and scroll are fixed so that (300, 300) hits the node; the Shift clicks further down
    // depend on that.
    v.zoom = 1;
    v.scrollX = v.scrollY = 0;
    v.RenderGraph();
    QTest::mousePress(&window, Qt::LeftButton, Qt::ControlModifier, {300, 300});
    EXPECT_TRUE(v.panning);
    // The node does lie under this point, so a null draggedNode shows that Ctrl takes precedence
    // over dragging.
    EXPECT_EQ(v.draggedNode, nullptr);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::ControlModifier, {300, 300});
    for (bool on : {true, false}) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, {300, 300});
        // The frame flag on the node and its entry in multiSelection have to change together: the
        // first click sets both and the second removes both.
        EXPECT_EQ((n->flags & CGraphNode::kFramed) != 0, on);
        EXPECT_EQ(v.multiSelection.size(), on ? 1u : 0u);
    }
    // Selects the node a third time, so that the saved picture shows a frame and the double click
    // on empty space has a selection to clear.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, {300, 300});
    window.grab().save(ImpactTestOutput() + "/impact_multiselected.png");
    QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, {700, 500});
    EXPECT_TRUE(v.multiSelection.empty());
    EXPECT_FALSE(n->flags & CGraphNode::kFramed);
}

// Timer 222 at rest near a bend point hovers it and puts the pointer on
// it; the hover holds within 5 pixels; a press there drags the bend, which
// the paint moves under the mouse and the release keeps.
TEST_F(ImpactInput, RestNearABendHoversItAndAPressDragsIt) {
    AddNode(1, 100, 100);
    AddNode(2, 500, 100);
    CEdge* e = AddEdge(1, 2);
    e->bends = {{300, 250}};
    ShowAsLaidOut();
    view->RenderGraph();
    ASSERT_EQ(view->FindBendPoint({300, 250}, 0), std::pair(e, 0));
    std::vector<QPoint> moved;
    // Stands in for moving the real pointer and records where the view wanted to put it.
    view->moveCursor = [&](QPoint p) { moved.push_back(p); };

    // Graph point (306, 250): six units off, outside the square of five.
    view->OnMouseMove({406, 350}, false);
    EXPECT_EQ(timers.running.at(222), 500);
    // The rest timer runs once for each rest: handling it also removes it, whether or not a bend
    // was near.
    view->OnTimer(222);
    EXPECT_FALSE(view->bendHover);
    EXPECT_TRUE(moved.empty());
    EXPECT_FALSE(timers.running.count(222));

    // Graph point (303, 252) is 3 and 2 units from the bend at (300, 250), inside the square. The
    // pointer is then put on the bend itself, at client (400, 350).
    view->OnMouseMove({403, 352}, false);
    view->OnTimer(222);
    ASSERT_TRUE(view->bendHover);
    EXPECT_EQ(view->hoveredEdge, e);
    EXPECT_EQ(view->hoveredBend, 0);
    EXPECT_EQ(moved, std::vector<QPoint>{QPoint(400, 350)});
    EXPECT_EQ(view->lastMouse, QPoint(400, 350));
    view->OnMouseMove({404, 354}, false);
    EXPECT_TRUE(view->bendHover);
    // Moving to 4 units off keeps the hover, and no new rest is timed while it holds.
    EXPECT_FALSE(timers.running.count(222));

    view->OnLButtonDown({400, 350}, false, false);
    EXPECT_TRUE(view->bendDrag);
    EXPECT_FALSE(view->panning);
    view->OnMouseMove({420, 390}, true);
    QImage client(800, 600, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&client);
        // The drag only takes effect in the paint, so the bend must be painted before it is read.
        // The mouse moved by (20, 40), which takes the bend from (300, 250) to (320, 290).
        view->PaintClient(p);
    }
    EXPECT_EQ(e->bends[0], (GraphPoint{320, 290}));
    const int renders = view->RenderCount();
    view->OnLButtonUp({420, 390});
    EXPECT_FALSE(view->bendDrag);
    EXPECT_FALSE(view->bendHover);
    EXPECT_EQ(view->RenderCount(), renders + 1);
    EXPECT_EQ(view->FindBendPoint({320, 290}, 0), std::pair(e, 0));
    // After the release the bend is found at its new place and no longer at the old one, even with
    // a reach of 5.
    EXPECT_EQ(view->FindBendPoint({300, 250}, 5).first, nullptr);

    // Leaving the square of a hovered bend ends the hover and restarts the rest.
    view->OnMouseMove({423, 393}, false);
    view->OnTimer(222);
    ASSERT_TRUE(view->bendHover);
    view->OnMouseMove({440, 390}, false);
    EXPECT_FALSE(view->bendHover);
    EXPECT_EQ(timers.running.at(222), 500);
}

// Of the bends near a rest the least (x, y) is found, of equal ones the
// last drawn.
TEST_F(ImpactInput, BendFoundByARestIsTheLeastOfThoseNearIt) {
    AddNode(1, 100, 100);
    AddNode(2, 500, 100);
    AddNode(3, 500, 500);
    CEdge* a = AddEdge(1, 2);
    CEdge* b = AddEdge(1, 3);
    // The point (296, 258) is on both edges, as second bend of a and first of b, which makes the
    // tie that drawing order has to settle.
    a->bends = {{303, 252}, {296, 258}};
    b->bends = {{296, 258}, {299, 240}};
    ShowAsLaidOut();
    view->RenderGraph();
    ASSERT_EQ(view->bendEdges, (std::vector<CEdge*>{a, b}));
    struct Case {
        QPoint at;
        int half;
        CEdge* edge;
        int bend;
    } cases[] = {
        {{300, 250}, 5, a, 0},   // only (303, 252) is in reach
        {{300, 255}, 5, b, 0},   // (296, 258) twice: the later edge
        {{303, 252}, 0, a, 0},   // exactly on it
        {{300, 240}, 2, b, 1},   // the only one near
        {{400, 400}, 5, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " half " << c.half);
        const auto found = view->FindBendPoint(c.at, c.half);
        EXPECT_EQ(found.first, c.edge);
        // When nothing is found the bend index means nothing, so it is compared only together with
        // an edge.
        if (c.edge) {
            EXPECT_EQ(found.second, c.bend);
        }
    }
}

// The bar codes move the position by pixels within 0 .. canvas - page; only
// the end of a scroll renders.
TEST_F(ImpactInput, ScrollBarCodes) {
    AddNode(1, 200, 200);
    ShowAsLaidOut();  // canvas 4800 x 2400 at zoom 1, client 800 x 600
    view->RenderGraph();
    struct Case {
        bool horizontal;
        int code, from, track, to;
    } cases[] = {
        {true, 0, 100, 0, 99},     {true, 0, 0, 0, 0},          {true, 1, 100, 0, 101},   {true, 1, 4000, 0, 4000},
        {true, 2, 1000, 0, 200},   {true, 2, 500, 0, 0},        {true, 3, 100, 0, 900},   {true, 3, 3500, 0, 4000},
        {true, 6, 700, 0, 0},      {true, 7, 700, 0, 4000},     {true, 5, 10, 1234, 1234}, {true, 4, 10, 77, 77},
        {false, 3, 1500, 0, 1800}, {false, 1, 1800, 0, 1800},   {false, 2, 300, 0, 0},    {false, 5, 0, 999, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.horizontal ? "h" : "v") << " code " << c.code << " from " << c.from);
        int& offset = c.horizontal ? view->scrollX : view->scrollY;
        // The scroll offsets are the negated bar position, so position 100 is stored as -100.
        offset = -c.from;
        const int renders = view->RenderCount();
        view->OnScroll(c.horizontal, c.code, c.track);
        EXPECT_EQ(-offset, c.to);
        EXPECT_EQ(view->RenderCount(), renders);
        // Code 8 ends a scroll: it leaves the position alone and causes the one render that the
        // codes before it put off.
        view->OnScroll(c.horizontal, 8, 0);
        EXPECT_EQ(-offset, c.to);
        EXPECT_EQ(view->RenderCount(), renders + 1);
    }
}

// The window's bars: a step is a position and an end of scroll; a thumb
// drag tracks without rendering until it is released.
TEST_F(ImpactInput, WindowBarsRenderAtTheEndOfAScroll) {
    ImpactGraphWindow window(table.get());
    window.resize(816, 616);
    window.show();
    function_call_view2& v = window.View();
    v.host = &frame;
    v.graphKey = key;
    AddNode(1, 200, 200);
    I().canvasWidth = 1000, I().canvasHeight = 600;
    v.layoutReady = true;
    v.UpdateCanvasSize();
    v.RenderGraph();
    QScrollBar* bar = window.HorizontalBar();
    ASSERT_GT(bar->maximum(), 1000);
    int renders = v.RenderCount();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v.scrollX, -1);
    EXPECT_EQ(v.RenderCount(), renders + 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(v.scrollX, -1 - bar->pageStep());
    // Taken again because the page step before it has rendered too; the drag below must add
    // nothing until the slider is let go.
    renders = v.RenderCount();
    bar->setSliderDown(true);
    bar->setSliderPosition(1500);
    EXPECT_EQ(v.scrollX, -1500);
    EXPECT_EQ(v.RenderCount(), renders);
    bar->setSliderDown(false);
    EXPECT_EQ(v.RenderCount(), renders + 1);
    EXPECT_EQ(bar->value(), 1500);
}

}  // namespace
