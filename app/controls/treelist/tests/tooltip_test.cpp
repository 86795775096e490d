// Tips of cut-off texts: when they show, where, and when they go.
#include <QLabel>
#include <QMouseEvent>

#include "controls/treelist/treelist_tooltip.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

class TooltipTest : public WidgetTest {
protected:
    void MakeList(uint32_t style = 0) {
        MakeWidget(style, 300, 200);
        ctrl.SetColumnInfo(0, u"a", 0, 60);
        ctrl.SetColumnInfo(1, u"b", 0, 200);
        shortItem = Add(TVI_ROOT, u"ab");
        longItem = Add(TVI_ROOT, u"とても長い名前の関数です");
        long2 = Add(TVI_ROOT, u"もう一つの長い名前です");
        Grab();  // measures the cached text widths
    }
    void MoveTo(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, widget->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    }
    QPoint Over(uint32_t row) { return QPoint(int(W()->indent) + 20, RowTop(row) + 4); }
    bool Shown() { return widget->ToolTip() && widget->ToolTip()->isVisible(); }
    uint32_t shortItem = 0, longItem = 0, long2 = 0;
};

TEST_F(TooltipTest, ShowsOnlyCutOffLabelsAndFollowsTheMouse) {
    MakeList();
    MoveTo(Over(0) - QPoint(int(W()->indent), 0));
    EXPECT_FALSE(Shown());
    QPoint p(10, RowTop(1) + 4);
    MoveTo(p);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), longItem);
    RECT r;
    TreeListGetItemRect(W(), longItem, 1 | 0x80, &r);
    EXPECT_EQ(widget->ToolTip()->pos(), widget->viewport()->mapToGlobal(QPoint(r.left + 5, r.top + 2)));
    MoveTo(QPoint(10, RowTop(2) + 4));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), long2);
    MoveTo(QPoint(10, RowTop(6)));
    EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, ParentDelayCountsTicks) {
    MakeList();
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_TIPFROMPARENT, TLS_EX_TIPFROMPARENT);
    static char16_t text[] = u"説明";
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code != TLN_GETTIPTEXT) return 0;
        auto* nm = reinterpret_cast<NMTLTIPTEXT*>(h);
        nm->item.pszText = text;
        nm->item.mask |= 0x40000000;
        nm->item.lParam = 1200;
        return 1;
    };
    QPoint p(10, RowTop(0) + 4);
    TreeListWidget::SetCursorForTest([&] { return p; });
    MoveTo(p);
    EXPECT_FALSE(Shown());
    widget->ToolTipTick();
    widget->ToolTipTick();
    EXPECT_FALSE(Shown());
    widget->ToolTipTick();
    EXPECT_TRUE(Shown());
    // Leaving the items: the next tick hides it.
    p = QPoint(10, RowTop(8));
    widget->ToolTipTick();
    EXPECT_FALSE(Shown());
    TreeListWidget::SetCursorForTest(nullptr);
}

TEST_F(TooltipTest, NoTipsWithTheStyleOrOnTheEditedCell) {
    MakeList(TVS_NOTOOLTIPS);
    MoveTo(QPoint(10, RowTop(1) + 4));
    EXPECT_FALSE(Shown());
    MakeList(TVS_EDITLABELS);
    widget->Send(TVM_EDITLABELW, 0, LPARAM(longItem));
    ASSERT_EQ(W()->editItem, longItem);
    MoveTo(QPoint(10, RowTop(1) + 4));
    EXPECT_FALSE(Shown());
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(TooltipTest, PressUnderAShownTipCanBeADoubleClick) {
    uint32_t now = 50000;
    TreeListWidget::SetClockForTest([&] { return now; });
    auto press = [&](QPoint p) {
        QMouseEvent down(QEvent::MouseButtonPress, p, widget->viewport()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, widget->viewport()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &up);
    };
    for (bool withTip : {true, false}) {
        MakeList();
        QPoint p(10, RowTop(1) + 4);
        if (withTip) MoveTo(p);
        ASSERT_EQ(Shown(), withTip);
        press(p);
        now += 650;
        parent.codes.clear();
        press(p + QPoint(4, 0));
        EXPECT_EQ(parent.Count(NM_DBLCLK), withTip ? 1 : 0) << withTip;
        EXPECT_EQ(parent.Count(NM_CLICK), withTip ? 0 : 1) << withTip;
    }
    TreeListWidget::SetClockForTest(nullptr);
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

struct Owner : TreeListTipOwner {
    std::vector<std::pair<WPARAM, LPARAM>> asked;
    const WCHAR* OwnerTipText(WPARAM item, LPARAM which) override {
        asked.push_back({item, which});
        return u"所有者のテキスト";
    }
};

TEST_F(TooltipTest, PairRoleThreeAsksTheOwner) {
    MakeList();
    Owner owner;
    widget->Send(TLM_LINKPANE, 0, LPARAM(14) << 16);
    widget->Send(TLM_LINKPANE, 0x1000 | (WPARAM(14) << 16), LPARAM(reinterpret_cast<intptr_t>(&owner)));
    ASSERT_EQ(TreeListGetPaneRole(widget->Core()), 3);
    uint32_t n = Add(TVI_ROOT, u"x");
    ctrl.SetItemText(n, u"最後の列のとても長いテキストで、列の幅を超えるほど長いものです", 1);
    Grab();
    RECT r;
    TreeListGetItemRect(W(), n, 1 | 0x80 | (WPARAM(1) << 24), &r);
    MoveTo(QPoint(r.left + 5, r.top + 4));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(widget->TipColumn(), 1u);
    EXPECT_EQ(static_cast<QLabel*>(widget->ToolTip())->text(), QString::fromUtf16(u"所有者のテキスト"));
    ASSERT_FALSE(owner.asked.empty());
    EXPECT_EQ(owner.asked.back(), std::make_pair(WPARAM(n), LPARAM(1)));
}

}  // namespace
}  // namespace treelist::test
