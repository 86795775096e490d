/*
 * Drives a splitter bar with synthetic mouse and key events and follows a drag through its life.
 * The press lays a rectangle over the bar and confines the cursor, moves shift only that
 * rectangle, and a release, Escape or a right press removes it and lays out the panes.
 * LayoutChanged reports the distance moved, and a drag that ends where it began emits nothing.
 */
#include "controls/splitters.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parent 400 wide; left pane from 10, bar at 150 (4 wide), right pane to 390,
// margins 10: the bar's left edge may go from 20, its right edge to 381.
struct DragFixture {
    QWidget parent;
    QWidget* left;
    QWidget* bar;
    QWidget* right;
    // Declared last so that it is destroyed before the parent, which takes the bound bar and panes
    // with it.
    std::unique_ptr<CxSplitterWnd> splitter;

    DragFixture() {
        parent.resize(400, 100);
        left = new QWidget(&parent);
        bar = new QWidget(&parent);
        right = new QWidget(&parent);
        left->setGeometry(10, 0, 139, 100);
        bar->setGeometry(150, 0, 4, 100);
        right->setGeometry(155, 0, 235, 100);
        bar->setProperty("controlId", 1054);
        splitter = std::make_unique<CxSplitterWnd>();
        splitter->BindBar(&parent, bar);
        splitter->SetMargins(10, 10);
        splitter->AddLeftPane(left);
        splitter->AddRightPane(right);
        parent.show();
    }
    // Positions are given in the parent's coordinates, which stay put while the bar moves, and are
    // converted to the bar-local and global ones the event carries.
    void Mouse(QEvent::Type type, QPoint inParent, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint global = parent.mapToGlobal(inParent);
        QMouseEvent e(type, QPointF(bar->mapFrom(&parent, inParent)), QPointF(global), button,
                      type == QEvent::MouseMove ? Qt::LeftButton : button, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
};

TEST(SplitterDrag, RectangleFollowsTheCursorInsideTheConfinement) {
    ASSERT_EQ(QWidget().logicalDpiX(), 96) << "the limits below assume 96 dpi";
    // The press at 152 is 2 pixels into the bar, so its left edge is the cursor x minus 2: 182
    // gives 180. At 600 it is held at 381 - 4 = 377, at -50 at the left limit 20.
    struct Row {
        int moveTo;  // cursor x in the parent, pressed at 152
        int barLeft;
    } rows[] = {{182, 180}, {600, 377}, {-50, 20}, {152, 150}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.moveTo);
        DragFixture f;
        QSignalSpy spy(f.splitter.get(), &CxSplitterWnd::LayoutChanged);
        f.Mouse(QEvent::MouseButtonPress, QPoint(152, 50));
        ASSERT_NE(f.splitter->DragRect(), nullptr);
        EXPECT_TRUE(f.splitter->DragRect()->isVisible());
        EXPECT_EQ(f.splitter->DragRect()->geometry(), f.bar->geometry());
        // The cursor's range is the bar's range plus the 2 pixel grab offset: 20 + 2 = 22 and 377
        // + 2 = 379.
        EXPECT_EQ(f.splitter->CursorClip(),
                  QRect(f.parent.mapToGlobal(QPoint(22, 0)), f.parent.mapToGlobal(QPoint(379, 99))));
        f.Mouse(QEvent::MouseMove, QPoint(r.moveTo, 50));
        EXPECT_EQ(f.splitter->DragRect()->geometry(), QRect(r.barLeft, 0, 4, 100));
        // The bar itself stays until the drag ends.
        EXPECT_EQ(f.bar->x(), 150);
        f.Mouse(QEvent::MouseButtonRelease, QPoint(r.moveTo, 50));
        EXPECT_EQ(f.splitter->DragRect(), nullptr);
        EXPECT_TRUE(f.splitter->CursorClip().isNull());
        EXPECT_EQ(f.bar->x(), r.barLeft);
        EXPECT_EQ(spy.count(), r.barLeft == 150 ? 0 : 1);
        if (spy.count()) {
            EXPECT_EQ(spy[0][0].toInt(), r.barLeft - 150);
        }
        // One pixel stays free on each side of the bar: at 180 the left pane's width ends at 179
        // and the right pane starts at 180 + 4 + 1 = 185.
        EXPECT_EQ(f.left->x() + f.left->width(), r.barLeft - 1);
        EXPECT_EQ(f.right->x(), r.barLeft + 5);
    }
}

TEST(SplitterDrag, EscapeAndRightButtonApplyTheLastPositionOtherKeysAreSwallowed) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        DragFixture f;
        QSignalSpy spy(f.splitter.get(), &CxSplitterWnd::LayoutChanged);
        f.Mouse(QEvent::MouseButtonPress, QPoint(152, 50));
        f.Mouse(QEvent::MouseMove, QPoint(112, 50));
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(f.bar, &other);
        EXPECT_NE(f.splitter->DragRect(), nullptr);
        if (escape) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(f.bar, &esc);
        } else {
            f.Mouse(QEvent::MouseButtonPress, QPoint(112, 50), Qt::RightButton);
        }
        EXPECT_EQ(f.splitter->DragRect(), nullptr);
        ASSERT_EQ(spy.count(), 1);
        // Escape keeps the drag's last position instead of undoing it: 112 - 152 = -40, and 150 -
        // 40 = 110.
        EXPECT_EQ(spy[0][0].toInt(), -40);
        EXPECT_EQ(f.bar->x(), 110);
    }
}

TEST(SplitterDrag, FrozenBarShowsNoRectangle) {
    DragFixture f;
    f.right->setGeometry(155, 0, 10, 100);  // right limit 155: below the left limit plus the bar
    // The left limit becomes 150 + 10 = 160, already past the right limit.
    f.left->setGeometry(150, 0, 1, 100);
    f.Mouse(QEvent::MouseButtonPress, QPoint(152, 50));
    EXPECT_EQ(f.splitter->DragRect(), nullptr);
    EXPECT_TRUE(f.splitter->CursorClip().isNull());
}

}  // namespace
