// The view's window beside the graph: its scroll bars, the popup that
// confirms a wheel zoom, the node tip and the metrics window, through the
// real widgets offscreen, each grabbed into the test-output folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "callgraph/tests/table_fixture.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "core/zep_notify_id.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/popups.h"
#include "views/function_call_view/view.h"
#include "framework/zep_commands.h"

namespace {

// Stands in for the view's timers by writing the interval down under its id. Nothing ever fires by
// itself: a test reads the map to see what is pending and calls OnTimer with the id when it wants
// the timer to expire. Starting a running id again only replaces its interval, so count() answers
// 0 or 1.
class ManualTimers : public ViewTimers {
public:
    void Start(int id, int ms) override { running[id] = ms; }
    void Kill(int id) override { running.erase(id); }
    std::map<int, int> running;
};

// Compared with grabbed pixels for exact equality, so a probed point must lie on plain fill, away
// from the name, the frame and blended edges.
const QRgb kFunctionFill = QColor::fromRgbF(0.9f, 1.0f, 0.9f).rgb();

// Three functions in a row on a canvas wider and taller than the window.
class Popups : public TableTest {
protected:
    // The application comes first because Qt allows no widget without one.
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        for (std::uint64_t k : {1, 2, 3}) {
            CGraphNode* n = G().newNode(NameIdOf(k == 1 ? "main" : k == 2 ? "tick" : "idle"));
            n->nameId = n->key;
            n->symbolId1 = k;
            n->kind = 0;
            // The centres lie at 300, 1000 and 1700. The step of 700 is wider than the 640 pixel
            // window, so at zoom 1 a pixel test can tell which part of the canvas is in view.
            n->x = 300 + int(k - 1) * 700;
            n->y = 300;
            n->width = 160;
            n->height = 40;
        }
        G().addEdge(NameIdOf("main"), NameIdOf("tick"), 0x2, true, 0);
        G().canvasWidth = 2000;
        G().canvasHeight = 1400;
        window = std::make_unique<FunctionCallViewWindow>(table.get());
        window->SetTimers(&timers);
        window->resize(640, 400);
        window->show();
        Pump();
        // At zoom 1 one canvas unit is one pixel, which the fixed distances in InBox and in the
        // tests rely on.
        View().zoom = 1;
        View().m_bCenterPending = false;
        View().OnWndMsg(ZEP_WM_LAYOUT_LOAD_FINISHED, 0, 0, nullptr);
        // Set after the layout message, so whatever that message does to the offsets is
        // overwritten and the tests start from a known place: main's centre at client point (300,
        // 300).
        View().scrollX = -100;
        View().scrollY = -100;
        View().RenderAndUpdateScroll();
        Pump();
    }
    // The window was given a bare pointer to the table, so it has to go before the base class
    // tears the table down.
    void TearDown() override {
        window.reset();
        TableTest::TearDown();
    }
    function_call_view& View() { return window->View(); }
    // Handling one event may post another, so the queue is run several times. Ten rounds is a
    // fixed bound, not a wait: with an empty queue it returns at once.
    void Pump() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    // RGB32 makes the pixels opaque, so that they compare equal to the value of QColor::rgb().
    // Grabbing also paints the window, which the render counts have to allow for.
    QImage Grab(const QString& file) {
        QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(ViewTestOutputFolder() + "/" + file);
        return image;
    }
    // Inside the node's box, clear of its name.
    QPoint InBox(const char* name) { return Centre(name) - QPoint(60, 12); }
    // Turns a node's centre into a client point: 100 units of margin are added, then the zoom,
    // then the offset. With scrollX at -700, tick gives (1000 + 100) * 1 - 700 = 400. The result
    // may lie outside the window, and the name must belong to a node of the graph, since the
    // lookup is not checked.
    QPoint Centre(const char* name) {
        const CGraphNode* n = G().FindNode(NameIdOf(name));
        return QPoint(int((n->x + 100) * View().zoom) + View().scrollX, int((n->y + 100) * View().zoom) + View().scrollY);
    }
    // Delivered directly instead of posted, so the zoom has been handled when this returns. A
    // delta of 120 is one notch of a common wheel.
    void Wheel(QPoint at, int delta) {
        QWheelEvent e(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &e);
    }
    // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
    // window.
    ManualTimers timers;
    std::unique_ptr<FunctionCallViewWindow> window;
};

TEST_F(Popups, AHiddenWindowDrawsItsPictureAtItsFirstPaintOnly) {
    window->hide();
    // The count is the measure here: two changes of offset while hidden must not add to it, and
    // showing the window must add exactly one.
    const int renders = View().RenderCount();
    View().scrollX = -400;
    View().RenderAndUpdateScroll();
    View().scrollX = -700;
    View().RenderAndUpdateScroll();
    EXPECT_EQ(View().RenderCount(), renders);
    window->show();
    const QImage shown = Grab("callgraph_first_paint.png");
    EXPECT_EQ(View().RenderCount(), renders + 1);
    // Only the last offset counts. At -700 tick's centre is at x 400 and the probed point at (340,
    // 288); at -400 the centre would be at 700, beyond the window.
    EXPECT_EQ(shown.pixel(InBox("tick")), kFunctionFill);
    // Once shown it draws as it did.
    View().RenderAndUpdateScroll();
    EXPECT_EQ(View().RenderCount(), renders + 2);
}

TEST_F(Popups, ScrollBarsFollowTheOffsetsAndMoveThePicture) {
    QScrollBar* h = window->HorizontalBar();
    QScrollBar* v = window->VerticalBar();
    // The bars lie on top of the window's right and lower edges, so the area left for the graph is
    // smaller than the window by their thickness.
    const QSize client(window->width() - v->width(), window->height() - h->height());
    // The scrolled length is the canvas plus its margin of 100 on both sides: 2000 + 200 = 2200
    // across and 1400 + 200 = 1600 down. The page step is the visible part and the maximum is the
    // rest, as Qt's bars expect. A bar's value is the offset with its sign turned, so -100 shows
    // as 100.
    EXPECT_EQ(std::make_tuple(h->maximum(), h->pageStep(), h->value()), std::make_tuple(2200 - client.width(), client.width(), 100));
    EXPECT_EQ(std::make_tuple(v->maximum(), v->pageStep(), v->value()), std::make_tuple(1600 - client.height(), client.height(), 100));
    EXPECT_EQ(Grab("callgraph_scroll_before.png").pixel(InBox("main")), kFunctionFill);

    // A thumb drag moves the picture at once and draws it anew at the release.
    const int renders = View().RenderCount();
    // Marks the thumb as held. Until it is let go, setValue shifts the offset but must not cost a
    // render.
    h->setSliderDown(true);
    h->setValue(700);
    EXPECT_EQ(View().scrollX, -700);
    EXPECT_EQ(View().RenderCount(), renders);
    h->setSliderDown(false);
    EXPECT_EQ(View().RenderCount(), renders + 1);
    const QImage after = Grab("callgraph_scrollbars.png");
    const QPoint tick = InBox("tick");
    // Stops the test before pixel() reads outside the image, and makes sure the point is not
    // covered by a bar.
    ASSERT_TRUE(QRect(QPoint(0, 0), client).contains(tick));
    EXPECT_EQ(after.pixel(tick), kFunctionFill);
    EXPECT_NE(after.pixel(tick - QPoint(300, 0)), kFunctionFill);  // where tick was not
    // The bars are painted over the window's edges, not the graph.
    EXPECT_NE(after.pixel(window->width() - v->width() / 2, 5), QColor(255, 255, 255).rgb());

    // A line step is one pixel; the vertical bar moves the graph up.
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(View().scrollX, -701);
    v->setValue(250);
    EXPECT_EQ(View().scrollY, -250);
    EXPECT_EQ(Grab("callgraph_scroll_down.png").pixel(InBox("tick")), kFunctionFill);

    // Panning sets the bars.
    View().OnLButtonDown({10, 10}, Qt::ControlModifier);
    View().OnMouseMove({60, 30}, true);
    // The mouse went 50 right and 20 down, and the offsets go with it: -701 + 50 = -651 and -250 +
    // 20 = -230, which the bars show as 651 and 230.
    EXPECT_EQ(std::make_pair(h->value(), v->value()), std::make_pair(651, 230));
}

TEST_F(Popups, ConfirmedZoomShowsThePopupUntilItsButtonEndsTheZoom) {
    View().m_bZoomNeedsConfirm = true;
    const QPoint at(200, 150);
    Wheel(at, 120);
    QWidget* popup = View().ZoomPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(View().m_bLiveZoom);
    EXPECT_EQ(timers.running.count(123), 0u);  // the button ends it, not the timer
    // Anchored at its lower-right corner on the mouse.
    EXPECT_EQ(popup->geometry().bottomRight() + QPoint(1, 1), window->mapToGlobal(at));
    EXPECT_EQ(popup->findChild<QLabel*>("title")->text(), "縮尺変更中");
    auto* confirm = popup->findChild<QPushButton*>("confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "確定");
    const QImage picture = popup->grab().toImage();
    picture.save(ViewTestOutputFolder() + "/callgraph_zoom_popup.png");
    EXPECT_EQ(picture.size(), QSize(130, 50));

    // Dragged past the window's corner it is put back inside.
    popup->move(window->mapToGlobal(QPoint(-500, -500)));
    SendZepMessage(&View(), ZEP_WM_POPUP_CONTROL_NOTIFY, 3, 0);
    EXPECT_EQ(popup->geometry().topLeft(), window->mapToGlobal(QPoint(0, 0)));
    // The view remembers the popup by its lower-right corner in screen coordinates, and that has
    // to follow the correction.
    EXPECT_EQ(View().m_ptZoomPopup, popup->geometry().bottomRight() + QPoint(1, 1));
    popup->move(window->mapToGlobal(QPoint(5000, 5000)));
    std::any none;
    // A second way into the same correction, this time past the opposite corner. The limit there
    // is the area without the scroll bars, not the window's full size.
    View().OnZEPNotify(ZEP_NOTIFY_WINDOW_MOVING, none);
    EXPECT_EQ(View().m_ptZoomPopup, window->mapToGlobal(QPoint(window->width() - window->VerticalBar()->width(),
                                                                window->height() - window->HorizontalBar()->height())));

    // Taken after the moves, so that only the render at the end of the zoom is counted.
    const int renders = View().RenderCount();
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(View().ZoomPopup(), nullptr);
    EXPECT_FALSE(View().m_bLiveZoom);
    EXPECT_EQ(View().RenderCount(), renders + 1);

    // The frame's message closes it too; without confirmation the timer ends the zoom.
    Wheel(at, 120);
    ASSERT_NE(View().ZoomPopup(), nullptr);
    // This one is posted to the window, not sent to the view, so nothing has happened until the
    // queue is run.
    PostZepMessage(window.get(), ZEP_WM_CLOSE_METRICS_POPUP);
    Pump();
    EXPECT_EQ(View().ZoomPopup(), nullptr);
    View().m_bZoomNeedsConfirm = false;
    Wheel(at, 120);
    EXPECT_EQ(View().ZoomPopup(), nullptr);
    EXPECT_EQ(timers.running.count(123), 1u);
}

TEST_F(Popups, NodeTipShowsAtTheRestingMouseAndHidesOutsideTheNode) {
    // The spelling matters: the tip text stays empty for "true" in small letters.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    const QPoint at = Centre("main");
    QTest::mouseMove(window.get(), at);
    // The view is told the position directly as well, so the tip timer does not depend on how the
    // mouse event is delivered.
    View().OnMouseMove(at, false);
    EXPECT_EQ(timers.running.count(124), 1u);
    // Plays the expiry of the resting timer, which is what brings the tip up.
    View().OnTimer(124);
    QWidget* w = View().TipWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    auto* tip = static_cast<GraphTipWindow*>(w);
    EXPECT_EQ(tip->Title(), "main");
    QRect none;
    const QString expected = View().GetNodeTipText(&none);
    // The tip splits the text of GetNodeTipText: the first line becomes the title and the rest the
    // body, so joining them with a line break must give the whole again.
    EXPECT_EQ("main\n" + tip->Text(), expected);
    // The last row counts what main calls, which is tick alone.
    EXPECT_TRUE(tip->Text().endsWith(" : 1")) << tip->Text().toStdString();
    EXPECT_EQ(tip->pos(), window->mapToGlobal(at) + QPoint(12, 12));
    // The node is 160 by 40, so half of that on either side of the centre (300, 300) gives the
    // corners (220, 280) and (380, 320).
    const QRect box(at - QPoint(80, 20), at + QPoint(80, 20));
    EXPECT_EQ(View().m_tipRect, box);
    const QImage picture = tip->grab().toImage();
    picture.save(ViewTestOutputFolder() + "/callgraph_tip.png");
    EXPECT_GT(picture.width(), 20);

    View().OnMouseMove(at + QPoint(30, 5), false);  // still on the node
    EXPECT_TRUE(w->isVisible());
    // 200 to the side is beyond the half width of 80. The tip window is hidden and not destroyed,
    // which is why w can still be asked below.
    View().OnMouseMove(at + QPoint(200, 0), false);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(View().m_tipRect.isEmpty());

    // Option off: no tip.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "False");
    View().OnMouseMove(at, false);
    // Called whether or not a timer is pending, so that the expiry itself is shown to respect the
    // option.
    View().OnTimer(124);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Popups, MetricsWindowListsTheGraphsCountsAtTheTopRight) {
    // The numbers are chosen to show the adding up: two rows below expect 3, and the undetected
    // counts 1 and 2 have no rows of their own, only their sum.
    G().counters.classes[0][GraphCounters::kMethods] = 3;
    G().counters.classes[0][GraphCounters::kUndetectedMethods] = 1;
    G().counters.classes[0][GraphCounters::kUndetectedStaticMethods] = 2;
    G().counters.relations[0] = 1;
    View().RunMenuCommand(ZEP_ID_SHOW_METRICS, nullptr, {}, {});
    QWidget* w = View().MetricsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), window.get());
    const int client = window->width() - window->VerticalBar()->width();
    EXPECT_EQ(std::make_pair(w->geometry().right() + 1, w->y()), std::make_pair(client, 0));
    // The graphs' one metrics popup: light yellow with its close box, not a plain frame.
    auto* popup = dynamic_cast<CGraphMetricsWnd*>(w);
    ASSERT_NE(popup, nullptr);
    const QImage shot = popup->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, shot.height() - 3), QColor(255, 255, 225));
    EXPECT_EQ(shot.pixelColor(popup->CloseBox().topLeft() + QPoint(3, 8)), QColor(255, 255, 245));  // beside its cross
    const QStringList lines = popup->Text().split('\n');
    ASSERT_EQ(lines.size(), 7);  // no deleted functions in analysis mode
    struct Row {
        unsigned caption;
        int value;
    } rows[] = {{253, 0}, {9027, 3}, {9115, 0}, {118, 3}, {9029, 0}, {9116, 0}, {252, 1}};
    // Every text starts with an empty string, so the loop below would pass with captions that
    // failed to load. A literal caption rules that out.
    EXPECT_TRUE(lines[0].startsWith("クラス数"));
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(lines[i].startsWith(LoadTermString(rows[i].caption))) << lines[i].toStdString();
        // The value is set right-aligned in eight places, so 12 becomes six blanks and two digits.
        EXPECT_TRUE(lines[i].endsWith(QString::asprintf("% 8d", rows[i].value))) << lines[i].toStdString();
        // Two blanks for each unit a caption is shorter: the values line up.
        const auto width = [&](int k) { return lines[k].size() + LoadTermString(rows[k].caption).size(); };
        // Adding the caption's length once more cancels the padding. With a longest caption of 6,
        // one of 4 gives 4 + 4 blanks + 8 + 4 = 20, and the longest gives 6 + 0 + 8 + 6 = 20.
        EXPECT_EQ(width(i), width(0));
    }
    Grab("callgraph_metrics.png");

    // A file graph laid out refreshes it; a resize keeps it at the right.
    G().counters.relations[0] = 12;
    std::any payload = 0;
    View().OnZEPNotify(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE, payload);
    EXPECT_TRUE(popup->Text().endsWith("      12"));
    window->resize(800, 500);
    // Lets the layout work that follows the resize run before the position is read.
    Pump();
    EXPECT_EQ(w->geometry().right() + 1, 800 - window->VerticalBar()->width());
}

}  // namespace
