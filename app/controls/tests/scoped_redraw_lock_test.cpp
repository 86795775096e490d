/*
 * Checks that a scoped lock on a widget turns its painting off and shows the wait cursor while it
 * lives, and that the cursor comes back at the end of the scope even when the widget was deleted
 * first.
 */
#include "controls/progress_ctrl_x.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(ScopedRedrawLock, HoldsPaintingAndCursorAndRepaintsOnlyWhenAsked) {
    PaintCounter w;
    w.resize(100, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (bool repaint : {false, true}) {
        SCOPED_TRACE(repaint);
        QApplication::processEvents();
        int before = 0;
        {
            ScopedRedrawLock lock(&w, repaint);
            EXPECT_FALSE(w.updatesEnabled());
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // With updates disabled this request paints nothing, so the count read after the event
            // loop is the baseline that only the end of the lock can raise.
            w.update();
            QApplication::processEvents();
            before = w.paints;
        }
        EXPECT_TRUE(w.updatesEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The repaint is immediate, before any event is handled.
        EXPECT_EQ(w.paints > before, repaint);
    }
}

TEST(ScopedRedrawLock, WindowGoneDuringTheLockStillRestoresTheCursor) {
    auto* w = new QWidget;
    {
        ScopedRedrawLock lock(w, true);
        delete w;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
