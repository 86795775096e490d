#include "views/viewers/comparison/overview_bar.h"

#include "views/viewers/comparison/diff_rows.h"

#include <gtest/gtest.h>

namespace {

struct Bar {
    std::vector<DiffLines> hunks;
    DiffRows left, right;
    DiffOverviewPainter painter;
    Bar(std::vector<DiffLines> h, int lines1, int lines2, int width, int height, int current = -1, int visible = 10)
        : hunks(std::move(h)) {
        left.Build(hunks, 0, lines1);
        right.Build(hunks, 1, lines2);
        painter.SetSource({&left, &right, &hunks, current, 0, visible});
        painter.Resize(width, height);
    }
    QRgb At(int x, int y) const { return painter.Image().pixel(x, y) & 0xFFFFFF; }
};

constexpr QRgb kBackground = 0xE8E8F4;  // (232, 232, 244)

// A band's first pixel is its colour up to the gradient's rounding.
::testing::AssertionResult NearColour(QRgb got, int r, int g, int b) {
    if (std::abs(qRed(got) - r) <= 3 && std::abs(qGreen(got) - g) <= 3 && std::abs(qBlue(got) - b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << ")";
}

TEST(OverviewBar, ScaleAndBars) {
    Bar bar({}, 10, 10, 100, 400, -1, 0);
    bar.painter.Draw();
    EXPECT_DOUBLE_EQ(bar.painter.PixelsPerLine(), 8.0);
    EXPECT_EQ(bar.painter.LeftBar().bottom() + 1, 86);
    EXPECT_EQ(bar.painter.LeftBar().left(), 5);
    EXPECT_EQ(bar.painter.RightBar().left(), int((100 - 15) / 2 + 10.0));
    EXPECT_EQ(bar.At(20, 85), 0x000000u) << "the bar's lower border";
    EXPECT_EQ(bar.At(20, 86), kBackground);
    EXPECT_EQ(bar.At(1, 200), kBackground);
}

TEST(OverviewBar, MarksOfAChangeWithMoreLinesOnTheLeft) {
    // Lines 3..7 against 3..4 of the other build.
    Bar bar({DiffLines("3,7c3,4")}, 20, 17, 100, 400);
    bar.painter.Draw();
    const auto& marks = bar.painter.Marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].lastLine - marks[0].firstLine + 1, 2);
    EXPECT_EQ(marks[1].lastLine - marks[1].firstLine + 1, 3);
    EXPECT_EQ(marks[1].firstLine, marks[0].lastLine + 1);
    EXPECT_EQ(marks[0].hunk, 0);
    EXPECT_EQ(marks[1].hunk, 0);
    EXPECT_EQ(marks[0].top, int(2 * bar.painter.PixelsPerLine() + 5.0));
}

TEST(OverviewBar, BandsEndingOnOneRowArePaintedOnceExceptTheCurrent) {
    // 1000 rows on 110 pixels: three one-line changes end on row 5.
    Bar bar({DiffLines("2c2"), DiffLines("4c4"), DiffLines("6c6")}, 1000, 1000, 60, 110, 1);
    bar.painter.Source().topLine = 900;  // the view window elsewhere
    bar.painter.Draw();
    const auto& marks = bar.painter.Marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].bottom, marks[2].bottom);
    // The current band (1) was drawn last: its colour (248, 112, 78) at the
    // right bar's left edge (the left one is under the arrow).
    const int x = bar.painter.RightBar().left() + 1;
    EXPECT_TRUE(NearColour(bar.At(x, marks[1].top), 248, 112, 78));
    // Arrows at the outer edges, filled (128, 128, 255).
    EXPECT_EQ(bar.At(bar.painter.LeftBar().left() + 2, marks[1].top), qRgb(128, 128, 255) & 0xFFFFFF);
    // With no current band the first one stays on top.
    Bar other({DiffLines("2c2"), DiffLines("4c4"), DiffLines("6c6")}, 1000, 1000, 60, 110, -1);
    other.painter.Source().topLine = 900;
    other.painter.Draw();
    EXPECT_TRUE(NearColour(other.At(x, marks[0].top), 228, 155, 82));
}

TEST(OverviewBar, AColourlessBandTakesTheLastColour) {
    Bar bar({DiffLines("2c2"), DiffLines("10c10"), DiffLines("20c20")}, 40, 40, 60, 400);
    // The first band has no colour yet: not painted; the third takes the second's.
    bar.left.SetKind(1, kRowEqual);
    bar.left.SetKind(19, kRowEqual);
    bar.painter.Source().topLine = 30;
    bar.painter.Draw();
    const auto& marks = bar.painter.Marks();
    const int x = bar.painter.LeftBar().left() + 1;
    EXPECT_EQ(bar.At(x, marks[0].top), 0xFFFFFFu);
    EXPECT_TRUE(NearColour(bar.At(x, marks[1].top), 228, 155, 82));
    EXPECT_TRUE(NearColour(bar.At(x, marks[2].top), 228, 155, 82));
    // The right edge of a band is at half intensity.
    const QRgb edge = bar.painter.Image().pixel(bar.painter.LeftBar().right() - 1, marks[1].top);
    EXPECT_NEAR(qRed(edge), 114, 6);
    EXPECT_NEAR(qBlue(edge), 41, 6);
}

TEST(OverviewBar, PressesAndTheViewWindow) {
    Bar bar({}, 100, 100, 60, 400, -1, 20);
    EXPECT_FALSE(bar.painter.UpdateViewRect(0, 20)) << "nothing before the first full redraw";
    bar.painter.Draw();
    EXPECT_EQ(bar.painter.TopLineForPress(3), 0);
    const double lpp = 100.0 / 390.0;
    EXPECT_EQ(bar.painter.TopLineForPress(300), int((300 - 5) * lpp) - 10);
    // Cut to H - 5, then widened to 5 pixels even past it.
    ASSERT_TRUE(bar.painter.UpdateViewRect(90, 200));
    EXPECT_EQ(bar.painter.ViewBottom(), 395);
    ASSERT_TRUE(bar.painter.UpdateViewRect(99, 200));
    EXPECT_EQ(bar.painter.ViewTop(), int(99 * 3.9 + 5.0));
    EXPECT_EQ(bar.painter.ViewBottom(), bar.painter.ViewTop() + 5);
    ASSERT_TRUE(bar.painter.UpdateViewRect(10, 30));
    EXPECT_FALSE(bar.painter.UpdateViewRect(10, 30)) << "same place: not drawn again";
    ASSERT_TRUE(bar.painter.UpdateViewRect(99, 200));
    // The window's frame is red-tinted; the strip outside it is untouched.
    EXPECT_EQ(bar.At(2, bar.painter.ViewTop()), qRgb(int(232 * 0.95), int(232 * 0.3), int(244 * 0.2)) & 0xFFFFFF);
    EXPECT_EQ(bar.At(2, 10), kBackground);
    // A page larger than the text does not scroll.
    Bar shortText({}, 5, 5, 60, 400, -1, 20);
    shortText.painter.Draw();
    EXPECT_EQ(shortText.painter.TopLineForPress(100), -1);
}

TEST(OverviewBar, TintValues) {
    QImage grey(10, 10, QImage::Format_RGB32);
    grey.fill(qRgb(200, 200, 200));
    const QImage t = DiffOverviewPainter::Darkened(grey);
    struct Case {
        int i, j;  // j counted from the bottom
        QRgb want;
    } cases[] = {
        {5, 5, qRgb(190, 200, 190)},  // the middle keeps its green
        {1, 5, qRgb(190, 184, 190)},  // gx = 0.6: green x 0.92
        {0, 5, qRgb(180, 48, 38)},    // the frame over the inner tint
        {4, 0, qRgb(190, 60, 40)},
        {9, 9, qRgb(190, 60, 40)},
    };
    for (const Case& c : cases) EXPECT_EQ(t.pixel(c.i, 9 - c.j), c.want) << c.i << "," << c.j;
}

TEST(OverviewBar, LowOrEmpty) {
    Bar low({DiffLines("2c2")}, 10, 10, 60, 10);
    low.painter.Draw();
    for (int y = 0; y < 10; ++y) EXPECT_EQ(low.At(30, y), kBackground);
    Bar empty({}, 0, 0, 60, 200);
    empty.painter.Draw();
    EXPECT_EQ(empty.painter.LeftBar().bottom() + 1, 6);
}

}  // namespace
