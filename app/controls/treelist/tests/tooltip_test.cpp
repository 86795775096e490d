// Tips of cut-off texts: when they show, where, and when they go.
#include <QLabel>
#include <QMouseEvent>

#include "controls/treelist/treelist_tooltip.h"
#include "logging/log.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

// The list has three root items: row 0 has a label that fits column 0, rows 1 and 2 have labels
// that it cuts off. Rows from 3 on are empty unless a test adds items, so tests move there to
// leave the items.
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
    // sendEvent delivers the move before it returns, so a test can check the tip on the next line
    // without running an event loop.
    void MoveTo(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, widget->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    }
    QPoint Over(uint32_t row) { return QPoint(int(W()->indent) + 20, RowTop(row) + 4); }
    // The tip window can be missing altogether, which counts as not shown.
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
    // The tip sits 5 pixels right of and 2 below the corner of the label's rectangle, in screen
    // coordinates.
    EXPECT_EQ(widget->ToolTip()->pos(), widget->viewport()->mapToGlobal(QPoint(r.left + 5, r.top + 2)));
    // Going straight from one cut-off label to another keeps a tip up and only changes its item.
    MoveTo(QPoint(10, RowTop(2) + 4));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), long2);
    MoveTo(QPoint(10, RowTop(6)));
    EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, ParentDelayCountsTicks) {
    MakeList();
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_TIPFROMPARENT, TLS_EX_TIPFROMPARENT);
    // Static, since the hook hands out only a pointer and the text must still exist after the hook
    // has returned.
    static char16_t text[] = u"説明";
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code != TLN_GETTIPTEXT) return 0;
        auto* nm = reinterpret_cast<NMTLTIPTEXT*>(h);
        nm->item.pszText = text;
        nm->item.mask |= 0x40000000;
        // The delay the parent asks for: with 1200 two ticks are not enough and the third shows
        // the tip. The label "ab" fits its column, so the tip comes from the parent's text alone.
        nm->item.lParam = 1200;
        return 1;
    };
    QPoint p(10, RowTop(0) + 4);
    // The ticks read the mouse position from this function. It captures p by reference, so
    // assigning p later moves the mouse for the ticks without any move event.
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
    // The function refers to a local variable and must not outlive this test.
    TreeListWidget::SetCursorForTest(nullptr);
}

TEST_F(TooltipTest, NoTipsWithTheStyleOrOnTheEditedCell) {
    MakeList(TVS_NOTOOLTIPS);
    MoveTo(QPoint(10, RowTop(1) + 4));
    EXPECT_FALSE(Shown());
    // The second list has tips enabled, so here it is the open label edit alone that keeps the tip
    // away.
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
    // A clock of its own lets the test jump 650 ahead between two presses without waiting.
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
        // Each round gets a new control, so a click of the first round cannot pair up with one of
        // the second.
        MakeList();
        QPoint p(10, RowTop(1) + 4);
        if (withTip) MoveTo(p);
        ASSERT_EQ(Shown(), withTip);
        press(p);
        now += 650;
        // Forgets what the first press reported, so the counts below belong to the second press
        // only.
        parent.codes.clear();
        press(p + QPoint(4, 0));
        // The second press comes 650 later and 4 pixels to the right. With a tip up the two still
        // make a double click; without one they are two single clicks.
        EXPECT_EQ(parent.Count(NM_DBLCLK), withTip ? 1 : 0) << withTip;
        EXPECT_EQ(parent.Count(NM_CLICK), withTip ? 0 : 1) << withTip;
    }
    TreeListWidget::SetClockForTest(nullptr);
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

// Records each question, so that a test can check what was asked, and answers with a literal,
// whose pointer stays valid after the call.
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
    // The expectations below hold only for this role, so the test stops here if the two link
    // messages did not bring it about.
    ASSERT_EQ(TreeListGetPaneRole(widget->Core()), 3);
    uint32_t n = Add(TVI_ROOT, u"x");
    ctrl.SetItemText(n, u"最後の列のとても長いテキストで、列の幅を超えるほど長いものです", 1);
    Grab();
    RECT r;
    // The column goes into the bits from 24 up; without them, as in the other tests, the rectangle
    // is that of column 0.
    TreeListGetItemRect(W(), n, 1 | 0x80 | (WPARAM(1) << 24), &r);
    MoveTo(QPoint(r.left + 5, r.top + 4));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(widget->TipColumn(), 1u);
    // The tip shows the owner's answer, not the text of the cut-off cell.
    EXPECT_EQ(static_cast<QLabel*>(widget->ToolTip())->text(), QString::fromUtf16(u"所有者のテキスト"));
    ASSERT_FALSE(owner.asked.empty());
    EXPECT_EQ(owner.asked.back(), std::make_pair(WPARAM(n), LPARAM(1)));
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(TooltipTest, TipOnlyWhenTheLabelIsCutByLessThanFourPixels) {
    MakeList();
    // Widen column 0 until the long label has exactly width + 4 visible pixels, then one more.
    RECT label;
    TreeListGetItemRect(W(), longItem, 1 | 0x80, &label);
    const int textWidth = Item(W(), longItem)->textWidth;
    // The width is a cached value that painting fills in. With 0 the pixel counts below would say
    // nothing about the text.
    ASSERT_GT(textWidth, 0);
    const int labelLeft = label.left;
    // The tip shows as long as the label has at most 4 pixels more than its text needs. For a text
    // 100 wide, 104 visible pixels still give a tip, 105 do not, and 103 do.
    for (int extra : {0, 1, -1}) {
        const int visible = textWidth + 4 + extra;
        // Visible pixels end at the label's right edge or at the client area's, whichever comes
        // first. The rectangle is read again on each call because the column width changes.
        auto shown = [&] {
            TreeListGetItemRect(W(), longItem, 1 | 0x80, &label);
            return std::min<int>(int(W()->clientWidth), label.right) - label.left;
        };
        ctrl.SetColumnInfo(0, u"a", 0, labelLeft + visible);
        // The first width is an estimate, and this adds what it fell short by: if 104 pixels were
        // wanted and 100 are visible, the column grows by 4.
        widget->Send(TLM_SETCOLUMNWIDTH, 0, labelLeft + visible + (visible - shown()));
        Grab();
        TreeListGetItemRect(W(), longItem, 1 | 0x80, &label);
        ASSERT_EQ(std::min<int>(int(W()->clientWidth), label.right) - label.left, visible) << extra;
        MoveTo(QPoint(10, RowTop(5)));  // off the items: no tip
        ASSERT_FALSE(Shown());
        MoveTo(QPoint(label.left + 3, RowTop(1) + 4));
        EXPECT_EQ(Shown(), extra <= 0) << extra;
    }
}

TEST_F(TooltipTest, InfoTipShowsWhatTheParentLeftInTheBuffer) {
    MakeList(TVS_INFOTIP);
    int32_t size = 0;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code != TVN_GETINFOTIPW) return 0;
        auto* nm = reinterpret_cast<NMTLTIPTEXT*>(h);
        size = nm->item.cchTextMax;
        // The buffer arrives with the item's label already in it, and the parent may overwrite it
        // in place.
        EXPECT_EQ(std::u16string(nm->item.pszText), u"ab");
        std::u16string text = u"ab: 詳しい説明";
        std::copy(text.begin(), text.end(), nm->item.pszText);
        // The copy brings no terminator, so it is added here; without it the end of the text would
        // depend on what the buffer held before.
        nm->item.pszText[text.size()] = 0;
        return 0;  // the answer does not matter
    };
    // The short label fits, yet the offer is made and its text shown.
    MoveTo(QPoint(4, RowTop(0) + 4));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(static_cast<QLabel*>(widget->ToolTip())->text(), QString::fromUtf16(u"ab: 詳しい説明"));
}

TEST_F(TooltipTest, TimerTicksHideTheTipOnceTheMouseHasLeft) {
    MakeList();
    QPoint cursor(10, RowTop(1) + 4);
    TreeListWidget::SetCursorForTest([&] { return cursor; });
    MoveTo(cursor);
    ASSERT_TRUE(Shown());
    // While the cursor is still over the item, a tick leaves the tip alone.
    widget->ToolTipTick();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), longItem);
    // The mouse went outside the control without a move reaching it.
    cursor = QPoint(-20, -20);
    widget->ToolTipTick();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(widget->TipItem(), 0u);
    TreeListWidget::SetCursorForTest(nullptr);
}

TEST_F(TooltipTest, PanesOfAPairPrepareEvenFittingTexts) {
    MakeList();
    Owner owner;
    widget->Send(TLM_LINKPANE, 0, LPARAM(14) << 16);
    widget->Send(TLM_LINKPANE, 0x1000 | (WPARAM(14) << 16), LPARAM(reinterpret_cast<intptr_t>(&owner)));
    ASSERT_EQ(TreeListGetPaneRole(widget->Core()), 3);
    QPoint cursor(4, RowTop(0) + 4);
    TreeListWidget::SetCursorForTest([&] { return cursor; });
    MoveTo(cursor);
    // "ab" fits: prepared, shown after two ticks while the mouse stays.
    EXPECT_FALSE(Shown());
    // A prepared tip already has its item while it is still hidden, so TipItem alone does not tell
    // whether a tip is visible.
    EXPECT_EQ(widget->TipItem(), shortItem);
    widget->ToolTipTick();
    EXPECT_FALSE(Shown());
    widget->ToolTipTick();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(static_cast<QLabel*>(widget->ToolTip())->text(), QString::fromUtf16(u"所有者のテキスト"));
    // Prepared again, but the mouse moves away before the countdown ends: nothing shows.
    MoveTo(QPoint(10, RowTop(7)));
    ASSERT_FALSE(Shown());
    MoveTo(cursor);
    EXPECT_FALSE(Shown());
    // Only the position seen by the ticks changes, no move event is sent, so the ticks themselves
    // have to notice that the mouse has left.
    cursor = QPoint(10, RowTop(7));
    widget->ToolTipTick();
    widget->ToolTipTick();
    EXPECT_FALSE(Shown());
    TreeListWidget::SetCursorForTest(nullptr);
}

TEST_F(TooltipTest, ClicksOnTheTipReachTheControlAtTheSamePoint) {
    MakeList();
    QPoint over(10, RowTop(1) + 4);
    MoveTo(over);
    ASSERT_TRUE(Shown());
    QWidget* tip = widget->ToolTip();
    std::vector<POINT> points;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code == NM_CLICK) points.push_back(reinterpret_cast<NMTREEVIEWW*>(h)->ptDrag);
        return 0;
    };
    const QPoint local(3, 4);
    // The same screen point seen from the viewport: the click goes to the tip in the tip's
    // coordinates, and the control must report it in its own.
    const QPoint expected = widget->viewport()->mapFromGlobal(tip->mapToGlobal(local));
    QMouseEvent down(QEvent::MouseButtonPress, local, tip->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tip, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, tip->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(tip, &up);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, expected.x());
    EXPECT_EQ(points[0].y, expected.y());
    // The click also acts on the row beneath the tip, as the caret is now on its item.
    EXPECT_EQ(W()->caretItem, longItem);
}

// Collects log lines for as long as the object lives. The sink holds a pointer to the object, so
// it must stay where it was made until the destructor resets the log.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        qlog::SetTestSink([this](int, std::string_view m) { lines.emplace_back(m); }, kLogDebug);
    }
    ~LogCapture() { qlog::ResetForTest(); }
    bool Has(const std::string& prefix) const {
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        // It lets a test leave out the part of a message that may vary.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

TEST_F(TooltipTest, MemoryFailuresLeaveTipAndDragImageSafe) {
    MakeList();
    LogCapture log;
    std::string failing;
    // The function reads failing by reference, so each assignment below chooses which allocation
    // fails next, and clearing it lets them all succeed.
    TreeListWidget::SetAllocationFailureForTest([&](const char* f) { return failing == f; });
    // A tip of more than 255 characters must grow the buffer; that fails.
    uint32_t huge = Add(TVI_ROOT, std::u16string(300, u'長'));
    Grab();
    MoveTo(QPoint(10, RowTop(1) + 4));
    ASSERT_TRUE(Shown());
    failing = "UpdateToolTipDetail";
    MoveTo(QPoint(10, RowTop(3) + 4));
    EXPECT_TRUE(log.Has("CMemoryException at func[UpdateToolTipDetail] line["));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), longItem);  // as it was
    failing = "CreateDragImage";
    EXPECT_EQ(widget->Send(TVM_CREATEDRAGIMAGE, 0, LPARAM(huge)), 0);
    EXPECT_TRUE(log.Has("CMemoryException at func[CreateDragImage] line[1314]"));
    failing.clear();
    EXPECT_NE(widget->Send(TVM_CREATEDRAGIMAGE, 0, LPARAM(huge)), 0);
    // Leaves the items first, so that the next move has to build the tip anew instead of finding
    // it already up.
    MoveTo(QPoint(10, RowTop(7)));
    MoveTo(QPoint(10, RowTop(3) + 4));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(widget->TipItem(), huge);
    TreeListWidget::SetAllocationFailureForTest(nullptr);
}

TEST_F(TooltipTest, ATipWindowThatCannotBeMadeLeavesTheControlWithoutTips) {
    // Installed before the list is made, so that no tip window can come into being earlier.
    TreeListWidget::SetAllocationFailureForTest([](const char* f) { return std::string(f) == "TreeListCreateToolTip"; });
    MakeList();
    MoveTo(QPoint(10, RowTop(1) + 4));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(widget->ToolTip(), nullptr);
    // Allocation works again from here on, so the last move also shows that the control does not
    // try a second time to make the window.
    TreeListWidget::SetAllocationFailureForTest(nullptr);
    // Everything else goes on: clicks select, later moves still show nothing.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, RowTop(2) + 4));
    EXPECT_EQ(W()->caretItem, long2);
    MoveTo(QPoint(10, RowTop(2) + 4));
    EXPECT_FALSE(Shown());
}

}  // namespace
}  // namespace treelist::test
