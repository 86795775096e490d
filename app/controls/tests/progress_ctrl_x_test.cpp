/*
 * Sets up CProgressCtrlX bars and checks them in two ways: by searching the image from grab() for
 * known colours, and by reading the text, filled interval, style and snake position. Bar gives the
 * tests one common setup, 200 pixels wide with the range 0 to 100, so one unit is two pixels.
 * grab() draws a widget that was never shown, so no window is needed.
 */
#include "controls/progress_ctrl_x.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

const QColor kBack(255, 255, 255), kBar(0, 0, 200), kTextOn(255, 255, 0), kTextOff(255, 0, 0);

CProgressCtrlX* Bar(CProgressCtrlX& bar) {
    bar.resize(200, 20);
    bar.SetBkColor(kBack);
    // The same colour at both ends makes the fill flat, so it can be compared exactly.
    bar.SetGradientColors(kBar, kBar);
    bar.SetTextColors(kTextOn, kTextOff);
    bar.SetRange(0, 100);
    return &bar;
}

// Antialiased text: compare by the dominant channels, not exact values.
bool Like(QColor p, QColor c) {
    if (c == kTextOn) return p.red() > 150 && p.green() > 150 && p.blue() < 120;
    if (c == kTextOff) return p.red() > 200 && p.green() < 150 && p.blue() < 150;
    return p == c;
}

bool HasColour(const QImage& img, QRect area, QColor c) {
    // QRect's bottom() and right() are the last pixels inside the area, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Like(img.pixelColor(x, y), c)) return true;
    return false;
}

TEST(ProgressCtrlX, OutsideTheRangeOnlyBackground) {
    CProgressCtrlX bar;
    Bar(bar);
    bar.SetRange(10, 100);
    // The common control clamps; force an outside value through the range.
    bar.SetPos(50);
    // A new range moves the position into it: 50 is raised to 60 here, and the next call cuts it
    // to 40.
    bar.SetRange(60, 100);
    bar.SetRange(0, 40);
    ASSERT_EQ(bar.GetPos(), 40);
    CProgressCtrlX outside;
    Bar(outside);
    outside.SetPos(50);
    outside.SetRange(60, 100);  // pos clamps to 60 in range: paint bar at 0
    const QImage img = outside.grab().toImage();
    // At the lower end of its range the bar has no length, so its colour must not appear.
    EXPECT_FALSE(HasColour(img, QRect(2, 2, 150, 15), kBar));
}

TEST(ProgressCtrlX, PercentageTextAndTwoColours) {
    CProgressCtrlX bar;
    Bar(bar);
    SetProgressText(&bar, "%d%%", PBS_TEXT_PERCENT);
    bar.SetWindowText("");
    bar.SetPos(50);
    EXPECT_EQ(bar.BarText(), "50%");
    QFont f = bar.font();
    f.setPixelSize(16);
    bar.setFont(f);
    const QImage img = bar.grab().toImage();
    if (const char* out = std::getenv("QUARRIN_SHOT_DIR")) img.save(QString::fromLocal8Bit(out) + "/progress_bar.png");
    // At 50 of 100 the fill ends at pixel 100, and the text changes colour there. The areas
    // checked for an absent colour leave out the pixels next to that edge.
    EXPECT_TRUE(HasColour(img, QRect(80, 0, 20, 20), kTextOn));
    EXPECT_FALSE(HasColour(img, QRect(80, 0, 19, 20), kTextOff));
    EXPECT_TRUE(HasColour(img, QRect(101, 0, 20, 20), kTextOff));
    EXPECT_FALSE(HasColour(img, QRect(101, 0, 20, 20), kTextOn));
    EXPECT_EQ(bar.BarInterval(200), std::make_pair(0, 100));
}

TEST(ProgressCtrlX, TextFormattingNeverUsesPrintf) {
    const struct {
        const char* text;
        int value;
        // Only the first %d is replaced and %% becomes %. Other sequences stay as text: "%d/%d"
        // with 4 gives "4/%d".
        const char* shown;
    } rows[] = {{"%d%%", 50, "50%"}, {"x%sy", 3, "x%sy"}, {"%d/%d", 4, "4/%d"}, {"done", 0, "done"}};
    for (const auto& r : rows) EXPECT_EQ(FormatBarText(r.text, r.value), r.shown) << r.text;
    CProgressCtrlX bar;
    Bar(bar);
    // A range of no width would make the percentage a division by zero. It has to count as 0% with
    // an empty bar, and painting has to cope with it too.
    bar.SetRange(5, 5);
    SetProgressText(&bar, "%d%%", PBS_TEXT_PERCENT);
    EXPECT_EQ(bar.BarText(), "0%");
    EXPECT_EQ(bar.BarInterval(200), std::make_pair(0, 0));
    (void)bar.grab();
}

TEST(ProgressCtrlX, SetProgressTextEmptyClearsTextAndMode) {
    CProgressCtrlX bar;
    Bar(bar);
    SetProgressText(&bar, "%d%%", PBS_TEXT_PERCENT);
    EXPECT_EQ(bar.Style() & PBS_TEXT_MASK, unsigned(PBS_TEXT_PERCENT));
    // An empty text clears the mode, even though a mode is passed along with it.
    SetProgressText(&bar, "", PBS_TEXT_PERCENT);
    EXPECT_EQ(bar.Style() & PBS_TEXT_MASK, 0u);
    EXPECT_EQ(bar.WindowText(), "");
    EXPECT_EQ(bar.BarText(), "");
}

TEST(ProgressCtrlX, SnakeLeavesTheRangeFlipsAndComesBack) {
    CProgressCtrlX bar;
    Bar(bar);
    bar.SetStyle(PBS_SNAKE);
    bar.SetStep(10);
    bool flipped = false;
    int maxTail = 0;
    // Stops at the first flip of direction. The 30 steps only keep a snake that never turns from
    // looping for ever.
    for (int i = 0; i < 30 && !flipped; ++i) {
        bar.StepIt();
        maxTail = std::max(maxTail, bar.SnakeTail());
        flipped = bar.Style() & PBS_REVERSE;
    }
    EXPECT_TRUE(flipped);
    EXPECT_EQ(maxTail, 100);  // the tail reached the end: the snake left the range
    EXPECT_LT(bar.GetPos(), 100);  // and starts again from the other side
    EXPECT_EQ(bar.SnakeTail(), 0);
}

}  // namespace
