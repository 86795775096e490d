/*
 * Drives three small controls directly, without the program's frame: a tooltip tied to a tracked
 * cursor point, a menu entry that unfolds into one entry per tool, and a header laid over a
 * QHeaderView. Each test takes one control through all its steps, so later checks rest on the
 * state earlier calls left.
 */
#include "shell/small_controls.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ToolTipEx, OnePixelMoveHidesYZeroStays) {
    QWidget owner;
    owner.resize(200, 100);
    CToolTipCtrlEx tip;
    QPoint at;
    ASSERT_TRUE(tip.TrackCursor(&owner, owner.mapToGlobal(QPoint(30, 40)), at));
    EXPECT_EQ(at, QPoint(30, 40));
    tip.Show(&owner, "tip", owner.mapToGlobal(at));
    tip.RelayMouseMove(QPoint(30, 40));
    EXPECT_TRUE(tip.IsShown());
    tip.RelayMouseMove(QPoint(31, 40));
    EXPECT_FALSE(tip.IsShown());
    EXPECT_EQ(tip.TrackedPoint(), QPoint());

    // The hide cleared the tracked point, so the cursor is tracked anew. With y at 0, even the
    // move to (90, 50) leaves the tip shown.
    ASSERT_TRUE(tip.TrackCursor(&owner, owner.mapToGlobal(QPoint(30, 0)), at));
    tip.Show(&owner, "tip", owner.mapToGlobal(at));
    tip.RelayMouseMove(QPoint(90, 50));
    EXPECT_TRUE(tip.IsShown());
    EXPECT_FALSE(tip.TrackCursor(nullptr, QPoint(), at));
}

TEST(ControlTools, UnfoldsIntoOneButtonPerTool) {
    QMenu menu;
    QAction* before = menu.addAction("before");
    QAction* button = menu.addAction("tools");
    button->setData(ZEP_ID_32818);
    QAction* after = menu.addAction("after");
    CControlTools tools(&menu, button);
    // Hidden actions are skipped, and an action without data reads as 0.
    auto ids = [&] {
        QStringList out;
        for (QAction* a : menu.actions())
            if (a->isVisible()) out << QString("%1:%2").arg(a->data().toUInt()).arg(a->text());
        return out;
    };
    tools.Layout({});
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    tools.Layout({{"a", "x", 0}, {"b", "y", 0}, {"c", "z", 0}});
    EXPECT_EQ(ids(), QStringList({"0:before", "1006:a", "1006:b", "1006:c", "0:after"}));
    int chosen = -1;
    tools.onTool = [&](int i) { chosen = i; };
    // Index 3 counts the hidden button too: before, tools, a, b. The tools share id 1006, so only
    // the callback's index, 1 for b, tells them apart.
    menu.actions()[3]->trigger();
    EXPECT_EQ(chosen, 1);
    tools.Layout({{"only", "x", 0}});
    EXPECT_EQ(ids(), QStringList({"0:before", "1006:only", "0:after"}));
    // With the flag set, an empty list leaves the button enabled, unlike the first Layout.
    tools.Layout({}, true);
    EXPECT_EQ(ids(), QStringList({"0:before", "32818:tools", "0:after"}));
    EXPECT_TRUE(button->isEnabled());
    (void)before;
    (void)after;
    EXPECT_TRUE(CControlTools::CanDrop(true));
    EXPECT_FALSE(CControlTools::CanDrop(false));
}

TEST(HeaderCtrlEx, ItemsAndPlacement) {
    QWidget owner;
    owner.resize(300, 200);
    QHeaderView view(Qt::Horizontal, &owner);
    CHeaderCtrlEx header(&view);
    EXPECT_EQ(header.SetOwnerView(&owner, 22), QRect(0, 0, 300, 22));
    header.InsertItemText(0, 80, "Addr", Qt::AlignCenter);
    header.InsertItemText(1, 120, " Data ", Qt::AlignLeft);
    // No height is passed: the 22 given to SetOwnerView is kept.
    header.PlaceAtTop(&owner);
    EXPECT_EQ(view.geometry(), QRect(0, 0, 300, 22));
    int left = -1, width = -1;
    // Item 1 starts where item 0's 80 pixels end.
    ASSERT_TRUE(header.GetItemLeftWidth(1, left, width));
    EXPECT_EQ(left, 80);
    EXPECT_EQ(width, 120);
    EXPECT_FALSE(header.GetItemLeftWidth(5, left, width));
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}
