/*
 * Tests the metrics popup at three levels. A table checks the text builder alone, with fixed
 * captions; a fixture then shows the popup in a small view and sends it mouse events to check
 * size, place, drag, close and the forwarding of moves. The last test analyses two builds of a
 * fixture program, shows their metrics in comparison and checks the painted pixels. Fixture and
 * picture test each delete their popup before the view that is its parent goes away.
 */
#include "views/kits/metrics/metrics_popup.h"

#include "app/tests/support/glyphs.h"
#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup_text.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed captions keep the expected strings independent of the real string table. Lengths 2 and 5
// force padding, 119 is the id that the builder treats specially, and an unknown id gives an empty
// caption.
std::u16string CaptionOf(std::int32_t id) {
    static const std::map<std::int32_t, std::u16string> captions = {{1, u"AB"}, {2, u"ABCDE"}, {119, u"DEL"}};
    const auto it = captions.find(id);
    return it == captions.end() ? std::u16string() : it->second;
}

// The spaces in the expected texts add up from two sources. For AB next to ABCDE, the caption pad
// is 2 * (5 - 2) = 6 spaces and the value 5 fills eight places with seven more, so 13 spaces stand
// between AB and 5.
TEST(MetricsPopupText, LinesByModeAndItem) {
    using Items = std::vector<MetricsItem>;
    struct Case {
        const char* what;
        int mode;
        // An empty optional becomes a null list pointer below, which the builder treats
        // differently from an empty list.
        std::optional<Items> first, second;
        std::u16string text;
    };
    const std::u16string gap = u"\u3000";
    const Case cases[] = {
        {"mode 0: plain and ratio; a caption three units short gets six spaces", 0,
         Items{{1, 0, 5, 0}, {2, 1, 3, 12}}, std::nullopt, u"AB             5\nABCDE       3/12(25.00%)"},
        {"mode 1: the second list's second values", 1, std::nullopt, Items{{1, 0, 5, 7}, {2, 1, 3, 12}},
         u"AB             7\nABCDE       3/12(25.00%)"},
        {"mode 2: build 2, then build 1 in brackets", 2, Items{{1, 0, 4, 0}}, Items{{1, 0, 9, 0}},
         u"AB       9" + gap + u"[4]"},
        {"mode 2: ratio lines with both percentages", 2, Items{{1, 1, 2, 8}}, Items{{1, 1, 3, 12}},
         u"AB       3/12(25.00%)" + gap + u"[2/8(25.00%)]"},
        {"deleted functions, plain: build 1's value alone", 2, Items{{119, 0, 4, 0}}, Items{{119, 0, 9, 0}},
         u"DEL       4"},
        {"deleted functions, ratio: build 2's ratio alone", 2, Items{{119, 1, 2, 8}}, Items{{119, 1, 3, 12}},
         u"DEL       3/12(25.00%)"},
        {"a zero numerator", 0, Items{{1, 1, 0, 5}}, std::nullopt, u"AB       0/5(0.00%)"},
        {"a zero denominator", 0, Items{{1, 1, 5, 0}}, std::nullopt, u"AB       5/0(0.00%)"},
        {"not available: a dash in the eight places", 0, Items{{1, 0, -1, 0}}, std::nullopt, u"AB       -"},
        {"not available in a ratio: no percentage", 0, Items{{1, 1, -1, 5}}, std::nullopt, u"AB       -/5(-)"},
        {"not available in build 1 of a comparison", 2, Items{{1, 0, -1, 0}, {1, 1, 2, -1}},
         Items{{1, 0, 3, 0}, {1, 1, 4, 8}}, u"AB       3" + gap + u"[-]\nAB       4/8(50.00%)" + gap + u"[2/-(-)]"},
        {"a first list missing: the second's captions", 2, std::nullopt, Items{{2, 0, 6, 0}},
         u"ABCDE       6" + gap + u"[6]"},
        {"no lists: no text", 0, std::nullopt, std::nullopt, u""},
        {"wide numbers keep their digits", 0, Items{{1, 0, 1234567890123, 0}}, std::nullopt, u"AB 1234567890123"},
    };
    for (const Case& c : cases) {
        const std::u16string text = BuildMetricsPopupText(c.first ? &*c.first : nullptr,
                                                          c.second ? &*c.second : nullptr, c.mode, CaptionOf);
        EXPECT_EQ(QString::fromStdU16String(text), QString::fromStdU16String(c.text)) << c.what;
    }
}

// A view that keeps the mouse moves that reach it.
class MoveRecordingView : public QWidget {
public:
    // Without tracking, QApplication drops moves that have no button held, even those passed to
    // sendEvent, and the forwarding test would record nothing.
    MoveRecordingView() { setMouseTracking(true); }
    std::vector<QPoint> moves;

protected:
    void mouseMoveEvent(QMouseEvent* e) override { moves.push_back(e->position().toPoint()); }
};

// Sends one event straight to the widget and returns after it is handled. The global position is
// mapped at the time of the call, so it follows a popup that has moved. The buttons argument is
// the state after the event: left for a press, none for a release.
void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Both points are local to the popup. From a corner at (100, 80), a drag from (30, 30) to (50, 20)
// puts the pointer at (150, 100) in the view; less the grabbed point, the new corner is (120, 70).
// The release maps its point from the new place, which is harmless since it only ends the drag.
void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

class MetricsPopupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(500, 360);
        view.show();
    }
    // Runs before the members are destroyed, so the popup leaves its parent's child list first and
    // the view does not delete it a second time. A slot that is still null is fine to delete.
    void TearDown() override { delete slot; }
    CGraphMetricsWnd* Show(const std::vector<MetricsItem>& items) {
        return MetricsManager::get_instance().ShowMetricsPopup(slot, &view, &items, nullptr, 0);
    }
    MoveRecordingView view;
    CGraphMetricsWnd* slot = nullptr;
    // Two plain lines and one ratio line, which reads 3/40(7.50%).
    const std::vector<MetricsItem> items{{253, 0, 12, 0}, {9027, 0, 345, 0}, {252, 1, 3, 40}};
};

TEST_F(MetricsPopupWindow, PlacedTopRightAndSizedToItsText) {
    CGraphMetricsWnd* w = Show(items);
    ASSERT_EQ(w, slot);
    ASSERT_TRUE(w->isVisible());
    const QString text = w->Text();
    EXPECT_EQ(text.count(u'\n'), 2);
    const QFontMetrics fm(CGraphMetricsWnd::PopupFont(&view));
    int widest = 0;
    // Repeats the measurement of SetText with the same font, so the expected right edge is this
    // width plus the left margin of 5.
    for (const QString& line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    EXPECT_EQ(w->TextRect().left, 5);
    EXPECT_EQ(w->TextRect().top, 16);
    EXPECT_EQ(w->TextRect().right, widest + 5);
    // Three lines of text need about three font heights; two pixels of slack are allowed for the
    // measured rectangle.
    EXPECT_GE(w->TextRect().bottom - 16, 3 * fm.height() - 2);
    EXPECT_EQ(w->size(), QSize(w->TextRect().right + 20, w->TextRect().bottom + 6));
    // The first show puts a new popup in the view's top right corner.
    EXPECT_EQ(w->pos(), QPoint(view.width() - w->width(), 0));
    EXPECT_EQ(w->CloseBox(), QRect(w->width() - 20, 6, 16, 16));
}

TEST_F(MetricsPopupWindow, DraggingClosingAndShowingAgain) {
    CGraphMetricsWnd* w = Show(items);
    w->move(100, 80);
    const QPoint start = w->pos();
    // Taken once, as the box is local to the popup and stays the same while only the position
    // changes.
    const QPoint cross = w->CloseBox().center();
    struct Case {
        const char* what;
        QPoint from, to;
        QPoint expected;
    };
    // The first two cases leave the drag origin null, one because the press hits the cross, the
    // other because (0, 0) is itself the null point. The last two aim far outside the view and end
    // at the clamped corners.
    const Case cases[] = {
        {"a press on the cross does not drag", cross, cross + QPoint(-60, 50), start},
        {"a press at (0, 0) starts no drag", QPoint(0, 0), QPoint(40, 30), start},
        {"a drag moves the popup", QPoint(30, 30), QPoint(50, 20), start + QPoint(20, -10)},
        {"drags stay inside the view", QPoint(30, 30), QPoint(900, 900),
         QPoint(view.width() - w->width(), view.height() - w->height())},
        {"and at its left and top", QPoint(30, 30), QPoint(-900, -900), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        // Each case starts from the same corner, whatever the one before it left behind.
        w->move(start);
        Drag(w, c.from, c.to);
        EXPECT_EQ(w->pos(), c.expected) << c.what;
        // The release has to clear the origin, or the next move with the button held would go on
        // dragging.
        EXPECT_TRUE(w->DragOrigin().isNull()) << c.what;
        EXPECT_TRUE(w->isVisible()) << c.what;
    }
    w->move(start);
    Mouse(w, QEvent::MouseButtonPress, cross, Qt::LeftButton);
    // The release over the cross is what hides the popup; the press alone only grabs the mouse.
    Mouse(w, QEvent::MouseButtonRelease, cross, Qt::NoButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->IsCloseHot());
    // Shown again: the same window at its place.
    EXPECT_EQ(Show(items), w);
    EXPECT_TRUE(w->isVisible());
    // Hiding keeps the slot and the position, and a popup that lies inside the view is not placed
    // anew.
    EXPECT_EQ(w->pos(), start);
}

TEST_F(MetricsPopupWindow, ANarrowerViewMovesItLeftAndMovesReachTheView) {
    CGraphMetricsWnd* w = Show(items);
    // At x 40 the popup now ends exactly at the view's edge. Narrowing the view by 30 makes it
    // stick out by 30, so the next paint moves it to x 10; y stays at 10.
    view.resize(w->width() + 40, 360);
    w->move(40, 10);
    view.resize(w->width() + 10, 360);
    QApplication::processEvents();
    w->grab();  // a paint
    EXPECT_EQ(w->pos(), QPoint(10, 10));
    // An existing popup beyond the right edge is shifted back at the next show.
    view.resize(w->width() + 60, 360);
    // Ends 15 past the view's edge. No paint comes in between, so it is the show that shifts it
    // back to x 60.
    w->move(75, 10);
    Show(items);
    EXPECT_EQ(w->x() + w->width(), view.width());
    // Moves over the popup (no button) reach the view at the same place.
    view.moves.clear();
    // The point lies outside the cross and no button is held, so the popup neither changes its
    // hover state nor drags and passes the move on.
    Mouse(w, QEvent::MouseMove, QPoint(12, 40), Qt::NoButton);
    ASSERT_EQ(view.moves.size(), 1u);
    EXPECT_EQ(view.moves[0], w->pos() + QPoint(12, 40));
}

// ---------------------------------------------------------------------------

QRgb At(const QImage& img, QPoint p) { return img.pixel(p); }

// Separates black text from the popup's light colours: the background has a grey value of 250 and
// even the cross 157. The border, at 80, counts as dark, so scans for text have to leave it out.
bool Dark(QRgb c) { return qGray(c) < 140; }

TEST(MetricsPopupPicture, CSharpProjectInComparison) {
    // The project lines of the C# fixture's two builds.
    ZpRegisterStandardReaders();
    // Build 1 is opened and analysed first, because build 2 is opened with it as partner.
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    const std::string fixtures = QUARRIN_FIXTURES;
    b1.Open(fixtures + "/classes/cs/v1/Classes.exe");
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(fixtures + "/classes/cs/v2/Classes.exe", &param);
    b2.StartAnalysis(false);
    ProjectMode = ZEP_MODE_COMPARE;
    // A manager of its own computes afresh, while the process-wide one would return an array it
    // had already computed.
    MetricsManager manager;
    const ProjectMetrics& data = *manager.GetAllDataP(2);
    // The two arrays run in parallel: captions[i] is the string id shown for metrics entry
    // entries[i]. A line added to one needs its partner at the same index in the other.
    const int captions[] = {108, 253, 9031, 9032, 269, 271, 712, 716, 9046, 714, 9047, 719, 9033, 9034, 261, 262, 245, 246};
    const int entries[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 21, 22, 23, 24, 25, 26};
    std::vector<MetricsItem> first, second;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        // Build 1's values go into the first list and build 2's into the second, as mode 2
        // expects.
        first.push_back({captions[i], 0, data[entries[i]].value[0], 0});
        second.push_back({captions[i], 0, data[entries[i]].value[1], 0});
    }
    // The lists hold copies of the numbers, so the mode can be reset and both builds closed before
    // the popup is made.
    ProjectMode = 0;
    b2.Close();
    b1.Close();

    QWidget view;
    view.resize(900, 700);
    view.show();
    CGraphMetricsWnd* w = nullptr;
    manager.ShowMetricsPopup(w, &view, &first, &second, 2);
    // Declared after the view and so destroyed before it, also when an assertion leaves the test
    // early.
    std::unique_ptr<CGraphMetricsWnd> owned(w);
    ASSERT_NE(w, nullptr);
    const QStringList lines = w->Text().split(u'\n');
    ASSERT_EQ(lines.size(), int(std::size(entries)));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const QString caption = LoadTermString(unsigned(captions[i]));
        // Needed for the next check to mean something, since every string starts with an empty
        // one.
        EXPECT_FALSE(caption.isEmpty()) << captions[i];
        EXPECT_TRUE(lines[int(i)].startsWith(caption)) << lines[int(i)].toStdString();
    }
    // Index 7 pairs caption 716 with entry 7. The value part is build 2's 17, an ideographic
    // space, then build 1's 17 in brackets.
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("├メソッド数"))) << lines[7].toStdString();
    EXPECT_TRUE(lines[7].endsWith(QStringLiteral("17\u3000[17]"))) << lines[7].toStdString();
    EXPECT_TRUE(apptest::DrawsWithoutNotdef(QString(w->Text()).remove(u'\n'), CGraphMetricsWnd::PopupFont(&view)));

    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    const QImage img = w->grab().toImage();
    ASSERT_TRUE(img.save(out + QStringLiteral("/metrics_popup.png")));
    const QRect box = w->CloseBox();
    // One pixel inside the left border, then one inside the bottom right corner: the background
    // has to reach right up to the frame.
    EXPECT_EQ(QColor(At(img, {1, img.height() / 2})), QColor(255, 255, 225));
    EXPECT_EQ(QColor(At(img, {img.width() - 2, img.height() - 2})), QColor(255, 255, 225));
    for (QPoint p : {QPoint(0, 0), QPoint(img.width() - 1, img.height() / 2), QPoint(img.width() / 2, img.height() - 1)})
        EXPECT_EQ(QColor(At(img, p)), QColor(80, 80, 80));
    // Offset (8, 2) lies in the box above the strokes, which start at offset 4; (8, 8) lies on the
    // falling diagonal. Painting without antialiasing lets the colours be compared exactly.
    const QPoint fill = box.topLeft() + QPoint(8, 2);
    const QPoint cross = box.topLeft() + QPoint(8, 8);
    EXPECT_EQ(QColor(At(img, fill)), QColor(255, 255, 245));
    EXPECT_EQ(QColor(At(img, cross)), QColor(170, 156, 135));
    // Text on every line's row, none right of the text rectangle.
    const CGraphMetricsWnd::Rect r = w->TextRect();
    const int rowHeight = (r.bottom - r.top) / int(lines.size());
    // One dark pixel in a row's band is enough, and the scan of that row stops there.
    for (int i = 0; i < lines.size(); ++i) {
        bool ink = false;
        for (int y = r.top + i * rowHeight; y < r.top + (i + 1) * rowHeight && !ink; ++y)
            for (int x = r.left; x < r.right && !ink; ++x) ink = Dark(At(img, {x, y}));
        EXPECT_TRUE(ink) << "line " << i;
    }
    // Covers the strip right of the text, without the border and without the close box widened by
    // one pixel, so a dark pixel here means text that ran over its rectangle.
    for (int y = 1; y < img.height() - 1; ++y)
        for (int x = r.right; x < img.width() - 1; ++x)
            if (!box.adjusted(-1, -1, 1, 1).contains(x, y)) ASSERT_FALSE(Dark(At(img, {x, y}))) << x << "," << y;
    // Hovered: the hot colours.
    Mouse(w, QEvent::MouseMove, box.center(), Qt::NoButton);
    ASSERT_TRUE(w->IsCloseHot());
    const QImage hot = w->grab().toImage();
    hot.save(out + QStringLiteral("/metrics_popup_hot.png"));
    // The same two offsets as before, now in the hot fill and the hot cross colour.
    EXPECT_EQ(QColor(At(hot, fill)), QColor(255, 189, 90));
    EXPECT_EQ(QColor(At(hot, cross)), QColor(245, 245, 245));
    // Moving off the cross cools it and also gives back the mouse that the hover had grabbed.
    Mouse(w, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton);
    EXPECT_FALSE(w->IsCloseHot());
    ResetZpProgramGlobalsForTest();
}

}  // namespace
