// The control on screen: painting probes, keys and mouse through QTest, the
// wrapper and its text export.
#include "widget_fixture.h"

namespace treelist::test {
namespace {

// Checks the export as a whole first, then the quoting of single fields through ExportField, then
// both together. The string passed in is replaced, not appended to: the same one serves several
// calls.
TEST_F(WidgetTest, ExportQuotesOnlyFieldsThatNeedIt) {
    MakeWidget();
    std::u16string out;
    ctrl.GetAllItemsText(out, false, false, false);
    EXPECT_EQ(out, u"");
    ctrl.SetColumnInfo(0, u"a", 0, 100);
    ctrl.SetColumnInfo(1, u"b", 0, 100);
    uint32_t first = Add(TVI_ROOT, u"x");
    ctrl.SetItemText(first, u"y", 1);
    // The first flag is set while no item has been selected, and the export comes out empty
    // although a row exists.
    ctrl.GetAllItemsText(out, true, false, false);
    EXPECT_EQ(out, u"");
    ctrl.GetAllItemsText(out, false, false, false);
    EXPECT_EQ(out, u"x,y\n");
    uint32_t empty = Add(TVI_ROOT, u"");
    // The last two flags together turn commas into tabs and LF into CR LF. The item without texts
    // still gives a line of its own, made of just the separator.
    ctrl.GetAllItemsText(out, false, true, true);
    EXPECT_EQ(out, u"x\ty\r\n\t\r\n");
    (void)empty;

    // Quoting depends on the separator in use: a comma matters for comma output and a tab for tab
    // output, while quotes and line breaks force it in both. Quotes inside a quoted field are
    // doubled.
    struct Case {
        std::u16string cell;
        bool tab;
        std::u16string field;
    } cases[] = {
        {u"int f(int a, int b)", false, u"\"int f(int a, int b)\""},
        {u"int f(int a, int b)", true, u"int f(int a, int b)"},
        {u"say \"hi\"", false, u"\"say \"\"hi\"\"\""},
        {u"say \"hi\"", true, u"\"say \"\"hi\"\"\""},
        {u"two\nlines", false, u"\"two\nlines\""},
        {u"two\nlines", true, u"\"two\nlines\""},
        {u"a\tb", true, u"\"a\tb\""},
        {u"a\tb", false, u"a\tb"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportField(c.cell, c.tab ? u'\t' : u','), c.field);
    ctrl.SetItemText(first, u"int f(int a, int b)", 1);
    ctrl.GetAllItemsText(out, false, false, false);
    EXPECT_EQ(out, u"x,\"int f(int a, int b)\"\n,\n");
}

TEST_F(WidgetTest, ColumnInfoAndUserData) {
    MakeWidget();
    EXPECT_EQ(ctrl.SetColumnInfo(0, u"fixed", 0, 120), 0);
    // A negative width is a share of the free space instead of pixels: -3 is stored as weight 3,
    // while the fixed 120 leaves the weight at 0. The call returns the column's index.
    EXPECT_EQ(ctrl.SetColumnInfo(1, u"share", 0, -3), 1);
    EXPECT_EQ(W()->columns[0].weight, 0);
    EXPECT_EQ(W()->columns[0].width, 120);
    EXPECT_EQ(W()->columns[1].weight, 3);
    uint32_t a = Add(TVI_ROOT, u"a");
    // No user data size was set, so a valid item has none to point at; an unknown handle gives
    // null as well.
    EXPECT_EQ(ctrl.GetItemUserData(a), nullptr);
    EXPECT_EQ(ctrl.GetItemUserData(999999), nullptr);
    // The setter returns the colour the cell had before, here none. Reading it back takes the item
    // and the column as two separate message arguments.
    EXPECT_EQ(ctrl.SetItemBkColor(a, 1, 0x123456), TL_NOCOLOR);
    EXPECT_EQ(widget->Send(TLM_GETCELLBKCOLOR, a, 1), 0x123456);
    EXPECT_EQ(std::u16string(ctrl.GetItemText(a, 0)), u"a");
}

// Visible rows are 0 root, 1 child, 2 its sibling and 3 the closed item, whose own child takes no
// row. The pixel probes below count on that numbering.
TEST_F(WidgetTest, PaintsTreeWithButtonsEllipsisAndRowColours) {
    MakeWidget(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 420, 220);
    ctrl.SetColumnInfo(0, u"名前", 0, 200);
    ctrl.SetColumnInfo(1, u"種類\n詳細", 0, 60);
    ctrl.SetColumnInfo(2, u"位置", 0, 150);
    uint32_t root = Add(TVI_ROOT, u"関数一覧");
    uint32_t child = Add(root, u"メイン関数");
    Add(root, u"初期化処理");
    uint32_t closed = Add(TVI_ROOT, u"変数");
    Add(closed, u"グローバル");
    ctrl.SetItemText(child, u"とても長い説明文がここに入ります", 1);
    ctrl.SetItemText(child, u"main.c", 2);
    ctrl.Expand(root, TVE_EXPAND);
    ctrl.SelectItem(child);
    widget->setFocus();
    QApplication::processEvents();
    QImage img = Grab();
    img.copy(0, 0, 220, 110).scaled(660, 330).save(OutputFolder() + "/treelist_buttons_zoom.png");

    // Buttons: minus for the expanded root (no vertical bar), plus for the closed one.
    auto buttonCentre = [&](uint32_t row) {
        // The offset is the x of the button's centre for a top-level row, so the probes below work
        // for rows 0 and 3 but would miss a nested one.
        return QPoint(int(W()->buttonOffset), RowTop(row) + int(W()->rowHeight) / 2);
    };
    QColor sign = TreeListWidget::Color(W()->colors[5]);
    // Two pixels left of the centre lies on the horizontal bar, two above on the vertical bar,
    // which a minus lacks. Four pixels out on both axes is the corner of the frame, drawn in
    // another colour slot.
    QPoint r0 = buttonCentre(0), r3 = buttonCentre(3);
    EXPECT_EQ(img.pixelColor(r0.x() - 2, r0.y()), sign);
    EXPECT_NE(img.pixelColor(r0.x(), r0.y() - 2), sign);
    EXPECT_EQ(img.pixelColor(r3.x(), r3.y() - 2), sign);
    EXPECT_EQ(img.pixelColor(r3.x() - 4, r3.y() - 4), TreeListWidget::Color(W()->colors[6]));

    // Nothing drawn past the 60 px cell: the next column's left part stays background.
    int cellRight = W()->columnEdges[2];
    QColor bg = TreeListWidget::Color(W()->colors[0]);
    // Row 1 has the long text in the 60 px column. One pixel column just past the cell is scanned,
    // leaving out the top and bottom pixel lines of the row.
    for (int y = RowTop(1) + 1; y < RowTop(2) - 1; ++y) EXPECT_EQ(img.pixelColor(cellRight + 1, y), bg) << y;
}

// The colour belongs to the absolute row, not to the place on screen: row 0 shows slot 2 at the
// top, and after one line of scrolling row 1 stands there with slot 1. Thirty rows in 120 px make
// sure there is something to scroll.
TEST_F(WidgetTest, AltRowColoursFollowTheTreeRow) {
    MakeWidget(0, 300, 120);
    widget->Send(TVM_SETEXTENDEDSTYLE, 0x00020000, 0x00020000);
    for (int i = 0; i < 30; ++i) Add(TVI_ROOT, u"r" + std::u16string(1, char16_t(u'a' + i % 26)));
    auto probe = [&] {
        QImage img = Grab();
        // x = 200 lies right of the two-letter texts, so the probe meets background and not ink.
        return img.pixelColor(200, RowTop(W()->firstRow) + 1);
    };
    EXPECT_EQ(probe(), TreeListWidget::Color(W()->colors[2]));
    widget->Send(WM_VSCROLL, 1);
    EXPECT_EQ(W()->firstRow, 1u);
    EXPECT_EQ(probe(), TreeListWidget::Color(W()->colors[1]));
    widget->Send(WM_VSCROLL, 0);
    EXPECT_EQ(probe(), TreeListWidget::Color(W()->colors[2]));
}

TEST_F(WidgetTest, DownOnLastRowOnlyReportsTheKey) {
    MakeWidget();
    Add(TVI_ROOT, u"one");
    uint32_t last = Add(TVI_ROOT, u"two");
    ctrl.SelectItem(last);
    parent.codes.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(W()->caretItem, last);
    // The whole list is compared, so a selection change reported for a caret that did not move
    // would fail here too.
    EXPECT_EQ(parent.codes, std::vector<int32_t>{TVN_KEYDOWN});
}

TEST_F(WidgetTest, TypeAheadWithInjectedClock) {
    MakeWidget();
    uint32_t now = 100000;
    // The clock is static and the lambda refers to a local variable, so it has to be reset before
    // the test returns. The checks in between are EXPECT, which carry on after a failure and so
    // reach that reset.
    TreeListWidget::SetClockForTest([&] { return now; });
    uint32_t start = Add(TVI_ROOT, u"start");
    uint32_t a1 = Add(TVI_ROOT, u"Apple");
    uint32_t ab = Add(TVI_ROOT, u"aBc");
    uint32_t a2 = Add(TVI_ROOT, u"avocado");
    ctrl.SelectItem(start);
    QTest::keyClicks(widget.get(), "a");
    EXPECT_EQ(W()->caretItem, a1);
    // 300 ms later the b joins the a, and "ab" finds "aBc" whatever the case. After 2000 ms the
    // search starts afresh and looks on from the caret, which gives "avocado".
    now += 300;
    QTest::keyClicks(widget.get(), "b");
    EXPECT_EQ(W()->caretItem, ab);
    now += 2000;
    QTest::keyClicks(widget.get(), "a");
    EXPECT_EQ(W()->caretItem, a2);
    now += 100;
    QTest::keyClicks(widget.get(), "a");  // a twice: the next row starting with a
    // The search wraps round: the caret was on the last row, so the next match is "Apple" near the
    // top.
    EXPECT_EQ(W()->caretItem, a1);
    // A key the parent answered nonzero suppresses the next character.
    parent.hook = [](TreeListCore&, NMHDR* h) -> LRESULT { return h->code == TVN_KEYDOWN ? 1 : 0; };
    now += 2000;
    Key(Qt::Key_Home);
    // The caret is read after Home, so the check does not depend on whether the answered key still
    // moved it.
    uint32_t caret = W()->caretItem;
    QTest::keyClick(widget.get(), 'a');
    EXPECT_EQ(W()->caretItem, caret);
    TreeListWidget::SetClockForTest(nullptr);
}

// The first item stays the anchor: three steps down select rows 1 to 3, and one step up lets go of
// row 3 instead of starting a new range.
TEST_F(WidgetTest, ShiftDownExtendsAndShiftUpShrinks) {
    MakeWidget();
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_MULTISELECT, TLS_EX_MULTISELECT);
    std::vector<uint32_t> items;
    for (int i = 0; i < 6; ++i) items.push_back(Add(TVI_ROOT, u"row"));
    ctrl.SelectItem(items[0]);
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Down, Qt::ShiftModifier);
    auto selected = [&](int i) { return (ctrl.GetItemState(items[size_t(i)], TVIS_SELECTED, 0) & TVIS_SELECTED) != 0; };
    EXPECT_TRUE(selected(1));
    EXPECT_TRUE(selected(2));
    EXPECT_TRUE(selected(3));
    EXPECT_FALSE(selected(4));
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_FALSE(selected(3));
    EXPECT_TRUE(selected(2));
}

TEST_F(WidgetTest, CtrlPageDownScrollsAndKeepsCaret) {
    MakeWidget(0, 300, 120);
    for (int i = 0; i < 40; ++i) Add(TVI_ROOT, u"row");
    // Handles count up from 1 in the order of insertion, so 1 is the first row.
    ctrl.SelectItem(1);
    uint32_t whole = W()->wholeRows;
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    // A page is one row less than fits: with 7 whole rows the view starts at row 6, which was the
    // last whole row before.
    EXPECT_EQ(W()->firstRow, whole - 1);
    EXPECT_EQ(W()->caretItem, 1u);
}

TEST_F(WidgetTest, ClickOnButtonTogglesUnlessParentAnswers) {
    MakeWidget();
    uint32_t root = Add(TVI_ROOT, u"root");
    Add(root, u"child");
    QPoint button(int(W()->buttonOffset), RowTop(0) + int(W()->rowHeight) / 2);
    // A nonzero answer to NM_CLICK tells the control that the parent has dealt with the click, and
    // the button then does nothing.
    parent.hook = [](TreeListCore&, NMHDR* h) -> LRESULT { return h->code == NM_CLICK ? 1 : 0; };
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(ctrl.GetItemState(root, TVIS_EXPANDED, 0) & TVIS_EXPANDED);
    parent.hook = nullptr;
    parent.codes.clear();
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_TRUE(ctrl.GetItemState(root, TVIS_EXPANDED, 0) & TVIS_EXPANDED);
    auto click = std::find(parent.codes.begin(), parent.codes.end(), NM_CLICK);
    auto expanding = std::find(parent.codes.begin(), parent.codes.end(), TVN_ITEMEXPANDINGW);
    // The click has to be reported before the expansion, or the parent could not prevent it. If
    // NM_CLICK were missing, find would give end(), which is not less than anything.
    EXPECT_LT(click, expanding);
}

TEST_F(WidgetTest, DragStartsAfterThreePixels) {
    MakeWidget();
    Add(TVI_ROOT, u"drag me");
    QPoint p(60, RowTop(0) + 5);
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    auto move = [&](QPoint to) {
        // The move names no button as its cause but carries the left one as held, which is how Qt
        // describes a drag.
        QMouseEvent e(QEvent::MouseMove, to, widget->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    };
    // Both distances count from the press: 2 px is too little, 3 px starts the drag. Going on to
    // 10 px must not report a second one.
    move(p + QPoint(2, 0));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 0);
    move(p + QPoint(3, 0));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 1);
    move(p + QPoint(10, 0));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 1);
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, p + QPoint(10, 0));
}

TEST_F(WidgetTest, SingleCheckMovesTheCheck) {
    MakeWidget(TVS_CHECKBOXES);
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_SINGLECHECK, TLS_EX_SINGLECHECK);
    uint32_t a = Add(TVI_ROOT, u"a");
    uint32_t b = Add(TVI_ROOT, u"b");
    TVHITTESTINFO hit;
    auto boxOf = [&](uint32_t row) { return QPoint(6, RowTop(row) + int(W()->rowHeight) / 2); };
    hit.pt = POINT{boxOf(0).x(), boxOf(0).y()};
    widget->Send(TVM_HITTEST, 0, &hit);
    // Makes sure that x = 6 really hits the check box; the clicks below would prove nothing
    // otherwise.
    ASSERT_TRUE(hit.flags & TVHT_ONITEMSTATEICON) << hit.flags;
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code == -433) {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(h);
            reports.push_back({nm->itemNew.hItem, nm->itemOld.hItem});
        }
        return 0;
    };
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(0));
    EXPECT_EQ(ctrl.GetItemState(a, 0xF000, 0), 0x2000u);
    // A second click on the checked item neither clears it nor reports anything, which is why two
    // reports are expected after three clicks. State 0x1000 is unchecked and 0x2000 checked.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(0));
    EXPECT_EQ(ctrl.GetItemState(a, 0xF000, 0), 0x2000u);
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, boxOf(1));
    EXPECT_EQ(ctrl.GetItemState(b, 0xF000, 0), 0x2000u);
    EXPECT_EQ(ctrl.GetItemState(a, 0xF000, 0), 0x1000u);
    ASSERT_EQ(reports.size(), 2u);
    // One report covers the whole move: the new item gains the check and the old one loses it.
    EXPECT_EQ(reports[1], std::make_pair(uint64_t(b), uint64_t(a)));
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(WidgetTest, HeaderCaptionsHotLookAndDividerDrag) {
    MakeWidget(0, 400, 200);
    ctrl.SetColumnInfo(0, u"A", 0, 100);
    ctrl.SetColumnInfo(1, u"B\nC", 0, 100);
    ASSERT_EQ(W()->headerHeight, 32u);
    // "A" and "C" stand on one line: the ink rows of both captions match.
    QImage img = Grab();
    // Returns the first and last pixel line with ink. The margins leave out the dividers and the
    // header's bottom line, which would otherwise count as ink.
    auto inkRows = [&](int left, int right) {
        int top = -1, bottom = -1;
        QColor bg = img.pixelColor(left + 1, 1);
        for (int y = 0; y < int(W()->headerHeight) - 1; ++y)
            for (int x = left + 2; x < right - 4; ++x)
                if (img.pixelColor(x, y) != bg) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return std::make_pair(top, bottom);
    };
    auto a = inkRows(0, 100), bc = inkRows(100, 200);
    EXPECT_EQ(a.second, bc.second);
    // The first line of the two-line caption must stand clearly above the single line of the
    // other.
    EXPECT_LT(bc.first, a.first - 10);

    auto move = [&](QPoint to, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, to, widget->viewport()->mapToGlobal(to), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    };
    move(QPoint(50, 10));
    EXPECT_EQ(widget->HotHeaderItem(), 0);
    move(QPoint(150, 10));
    EXPECT_EQ(widget->HotHeaderItem(), 1);
    // y = 100 is below the 32 px header, so no caption is hot any more.
    move(QPoint(150, 100));
    EXPECT_EQ(widget->HotHeaderItem(), -1);

    // Dragging the divider of column 0 from 99 to 129 makes it 30 px wider.
    int edge = W()->columnEdges[1];
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, 10));
    move(QPoint(edge + 30, 10), Qt::LeftButton);
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 30, 10));
    EXPECT_NEAR(W()->columns[0].width, 130, 2);
}

}  // namespace
}  // namespace treelist::test
