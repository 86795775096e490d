#include "controls/tip_window.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class MouseLog : public QWidget {
public:
    struct Entry {
        QEvent::Type type;
        QPoint local;
    };
    std::vector<Entry> log;

protected:
    void mousePressEvent(QMouseEvent* e) override { log.push_back({e->type(), e->position().toPoint()}); }
    void mouseReleaseEvent(QMouseEvent* e) override { log.push_back({e->type(), e->position().toPoint()}); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { log.push_back({e->type(), e->position().toPoint()}); }
    void mouseMoveEvent(QMouseEvent* e) override { log.push_back({e->type(), e->position().toPoint()}); }
};

void Send(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(0, 0), QPointF(global), button, button == Qt::NoButton ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

TEST(TipWindowShadow, ShadowIsTheTipMovedRightAndDown) {
    CXTPTipWindow2 tip;
    tip.SetTipText(QStringLiteral("関数 main"), QStringLiteral("行 12"));
    EXPECT_TRUE(tip.ShadowRect().isEmpty());
    tip.SetTipStyle(CXTPTipWindow2::Shadow);
    const int dx = int(5 * tip.logicalDpiX() / 96.0), dy = int(5 * tip.logicalDpiY() / 96.0);
    EXPECT_EQ(tip.ShadowRect(), tip.ClientRect().translated(dx, dy));

    // Shown, the window holds the shadow; the tip itself stays where the work area put it.
    tip.ShowTipWindow(QPoint(50, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    EXPECT_EQ(tip.pos(), QPoint(50, 60));
    EXPECT_EQ(tip.size(), tip.TipSize() + QSize(dx, dy));
    const QImage img = tip.grab().toImage();
    const QSize s = tip.TipSize();
    // Inside the shadow strip, past the tip's own edges: darker than nothing.
    const QColor shadow = img.pixelColor(int((s.width() + dx / 2) * img.devicePixelRatio()),
                                         int((s.height() + dy / 2) * img.devicePixelRatio()));
    EXPECT_GT(shadow.alpha(), 0);
    EXPECT_LT(shadow.lightness(), 0x80);
    // The corner above the shadow's right strip stays clear.
    EXPECT_EQ(img.pixelColor(int((s.width() + dx / 2) * img.devicePixelRatio()), 0).alpha(), 0);
}

TEST(TipWindowMouse, ClicksGoToTheWindowBeneathAndMovesToTheParent) {
    MouseLog parent;
    parent.setGeometry(0, 0, 300, 200);
    parent.show();
    MouseLog other;
    other.setGeometry(500, 400, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    auto* tip = new CXTPTipWindow2(&parent);
    tip->SetTipText(QStringLiteral("t"), QStringLiteral("x"));

    // Over another window: the click is that window's, in its coordinates.
    const QPoint overOther = other.mapToGlobal(QPoint(30, 20));
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick})
        Send(tip, t, overOther);
    ASSERT_EQ(other.log.size(), 3u);
    EXPECT_EQ(other.log[0].type, QEvent::MouseButtonPress);
    EXPECT_EQ(other.log[2].type, QEvent::MouseButtonDblClick);
    for (const auto& e : other.log) EXPECT_EQ(e.local, QPoint(30, 20));
    EXPECT_TRUE(parent.log.empty());

    // Over the tip itself: the parent gets it, in the parent's coordinates.
    tip->ShowTipWindow(parent.mapToGlobal(QPoint(40, 50)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    ASSERT_EQ(QApplication::widgetAt(tip->mapToGlobal(QPoint(3, 3))), tip);
    Send(tip, QEvent::MouseButtonPress, tip->mapToGlobal(QPoint(3, 3)));
    ASSERT_EQ(parent.log.size(), 1u);
    EXPECT_EQ(parent.log[0].local, QPoint(43, 53));

    // A right click is not handed on; a move is posted to the parent, not sent.
    Send(tip, QEvent::MouseButtonPress, overOther, Qt::RightButton);
    EXPECT_EQ(other.log.size(), 3u);
    EXPECT_EQ(parent.log.size(), 1u);
    parent.setMouseTracking(true);
    Send(tip, QEvent::MouseMove, parent.mapToGlobal(QPoint(70, 80)), Qt::NoButton);
    EXPECT_EQ(parent.log.size(), 1u);
    QApplication::processEvents();
    ASSERT_EQ(parent.log.size(), 2u);
    EXPECT_EQ(parent.log[1].type, QEvent::MouseMove);
    EXPECT_EQ(parent.log[1].local, QPoint(70, 80));
}

}  // namespace
