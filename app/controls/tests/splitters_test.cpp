/*
 * Checks the splitters' arithmetic and layout: equal shares, scroll positions scaled between
 * panes, pane geometry at a fixed 96 dpi and the limits of a drag. Most tests call the methods
 * directly, with EndDrag taking the offset a drag would have produced, and a signal spy tells a
 * layout that changed from one that did not.
 */
#include "controls/splitters.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Splitters, EqualiseSizes) {
    // The sum is shared out: 700 + 290 = 990 gives 495 each. In the next case 301 over three panes
    // leaves 1, which belongs to the last pane.
    EXPECT_EQ(CSplitterWndEx2::EqualSizes({700, 290}), (std::vector<int>{495, 495}));
    EXPECT_EQ(CSplitterWndEx2::EqualSizes({100, 100, 101}), (std::vector<int>{100, 100, 101}));
    EXPECT_EQ(CSplitterWndEx2::EqualSizes({300}), (std::vector<int>{300}));
    EXPECT_EQ(CSplitterWndEx2::EqualSizes({0, 0}), (std::vector<int>{0, 0}));
}

TEST(Splitters, EqualisedSplitterSharesAfterResize) {
    QWidget owner;
    CSplitterWndEx2 split(Qt::Horizontal, &owner);
    // Without a handle all 990 pixels go to the panes, so the shares are exactly 495.
    split.setHandleWidth(0);
    auto* a = new QWidget;
    auto* b = new QWidget;
    split.addWidget(a);
    split.addWidget(b);
    split.resize(990, 100);
    split.setSizes({700, 290});
    split.equalise = 1;
    QSignalSpy spy(&split, &CSplitterWndEx2::LayoutChanged);
    split.resize(990, 120);
    // A widget that is not shown gets its resize event only later, so one is sent by hand to make
    // the sharing run now.
    QResizeEvent e(split.size(), QSize(990, 100));
    QCoreApplication::sendEvent(&split, &e);
    EXPECT_EQ(split.sizes(), QList<int>({495, 495}));
    EXPECT_GE(spy.count(), 1);
}

TEST(Splitters, RowsScrollTogether) {
    // The position keeps its proportion: 40 of 100 becomes 20 of 50. A source range of 0 gives 0.
    EXPECT_EQ(CSplitterWndEx2::ScaledScrollPos(40, 100, 50), 20);
    EXPECT_EQ(CSplitterWndEx2::ScaledScrollPos(40, 0, 50), 0);
    CSplitterWndEx2 split(Qt::Vertical);
    auto* top = new QAbstractScrollArea;
    auto* bottom = new QAbstractScrollArea;
    split.addWidget(top);
    split.addWidget(bottom);
    top->verticalScrollBar()->setRange(0, 100);
    bottom->verticalScrollBar()->setRange(0, 50);
    top->verticalScrollBar()->setValue(40);
    split.SyncScroll(top->verticalScrollBar());
    EXPECT_EQ(bottom->verticalScrollBar()->value(), 20);
}

TEST(Splitters, RecalcLayoutAt96Dpi) {
    QWidget owner;
    owner.resize(600, 400);
    auto* left = new QWidget(&owner);
    auto* bar = new QWidget(&owner);
    auto* right = new QWidget(&owner);
    CxSplitterWndEx splitter;
    // Set before Attach lays out the panes, so the pixel values below do not depend on the screen.
    splitter.SetDpiForTest(96);
    splitter.Attach(&owner, bar, 2, 2, left, right, 13, 200);
    // The bar starts at 2 + 200 = 202 and is 2 wide, so the right pane begins at 204 and ends at
    // 600 - 2 = 598.
    EXPECT_EQ(left->geometry(), QRect(2, 23, 200, 398 - 23));
    EXPECT_EQ(bar->geometry(), QRect(202, 23, 2, 398 - 23));
    EXPECT_EQ(right->x(), 204);
    EXPECT_EQ(right->x() + right->width(), 598);
}

TEST(Splitters, DragOfZeroSendsNothingAndAMoveSends) {
    QWidget owner;
    owner.resize(600, 400);
    auto* left = new QWidget(&owner);
    auto* bar = new QWidget(&owner);
    auto* right = new QWidget(&owner);
    bar->setProperty("controlId", 1054);
    CxSplitterWndEx splitter;
    splitter.SetDpiForTest(96);
    splitter.Attach(&owner, bar, 2, 2, left, right, 13, 200);
    owner.show();
    QSignalSpy spy(&splitter, &CxSplitterWnd::LayoutChanged);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 50));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(1, 50));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(bar->x(), 202);
    splitter.EndDrag(30);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 30);
    EXPECT_EQ(spy[0][1].toInt(), 1054);
    // The offset is added to both values: the bar goes from 202 to 232, the stored position from
    // 200 to 230. The right pane follows at 232 + 2 + 1 = 235.
    EXPECT_EQ(bar->x(), 232);
    EXPECT_EQ(splitter.SplitPos(), 230);
    EXPECT_EQ(left->x() + left->width(), 231);  // one pixel gap
    EXPECT_EQ(right->x(), 235);
}

TEST(Splitters, RightControlsWithinTheMarginFreezeTheBar) {
    QWidget owner;
    owner.resize(600, 400);
    auto* left = new QWidget(&owner);
    auto* bar = new QWidget(&owner);
    auto* right = new QWidget(&owner);
    // Left limit 100 + 10; the right control allows at most 114 - 10.
    left->setGeometry(100, 0, 1, 50);
    bar->setGeometry(101, 0, 2, 50);
    right->setGeometry(104, 0, 10, 50);
    CxSplitterWnd splitter;
    splitter.BindBar(&owner, bar);
    splitter.SetMargins(10, 10);
    splitter.AddLeftPane(left);
    splitter.AddRightPane(right);
    int a = 0, b = 0;
    // The left limit 110 lies beyond the right limit 104, so there is no range to drag in and even
    // a direct EndDrag emits nothing.
    EXPECT_FALSE(splitter.DragLimits(a, b));
    QSignalSpy spy(&splitter, &CxSplitterWnd::LayoutChanged);
    splitter.EndDrag(5);
    EXPECT_EQ(spy.count(), 0);
}

}  // namespace
