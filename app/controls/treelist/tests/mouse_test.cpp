// Presses and releases through QTest on the viewport: multi-selection with
// Ctrl and Shift, presses that act at the release, click and double-click
// edits; cell moves with Left and Right; the depth-first selection walks.
#include <QLineEdit>

#include "controls/treelist/treelist_editor.h"
#include "controls/treelist/treelist_input.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

class MouseTest : public WidgetTest {
protected:
    // Six rows "r0" … "r5" in a multi-selection list.
    void MakeRows(uint32_t exStyle = TLS_EX_MULTISELECT) {
        MakeWidget(TVS_EDITLABELS, 400, 200);
        widget->Send(TVM_SETEXTENDEDSTYLE, exStyle, exStyle);
        rows.clear();
        for (int i = 0; i < 6; ++i) rows.push_back(Add(TVI_ROOT, u"r" + std::u16string(1, char16_t(u'0' + i))));
        widget->setFocus();
    }
    QPoint Label(int row) { return QPoint(int(W()->indent) + 8, RowTop(uint32_t(row)) + int(W()->rowHeight) / 2); }
    QPoint CellPoint(int row, int column, int dx = 20) {
        return QPoint(W()->columnEdges[size_t(column)] + dx, RowTop(uint32_t(row)) + int(W()->rowHeight) / 2);
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(widget->viewport(), b, mods, p);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(widget->viewport(), b, mods, p);
    }
    void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(Label(row), mods);
        Release(Label(row), mods);
    }
    // Rows whose item is selected, as a string of row digits.
    std::string Selected() {
        std::string out;
        for (size_t i = 0; i < rows.size(); ++i)
            if (ctrl.GetItemState(rows[i], TVIS_SELECTED, 0) & TVIS_SELECTED) out += char('0' + i);
        return out;
    }
    std::vector<uint32_t> rows;
};

TEST_F(MouseTest, CtrlAndShiftClicksBuildTheSelection) {
    // Each step: modifiers and the row clicked, then the selected rows.
    struct Step {
        Qt::KeyboardModifiers mods;
        int row;
        const char* selected;
    };
    const Step plain[] = {
        {Qt::NoModifier, 1, "1"},
        {Qt::ShiftModifier, 4, "1234"},     // caret row 1 is the anchor
        {Qt::ShiftModifier, 2, "12"},       // back toward the anchor shrinks
        {Qt::ControlModifier, 4, "124"},    // Ctrl adds an unselected row
        {Qt::ControlModifier, 2, "14"},     // and takes a selected one out
        {Qt::NoModifier, 5, "5"},           // a plain click keeps only its row
        {Qt::ControlModifier, 0, "05"},     // the anchor is now row 0, pending
        {Qt::ShiftModifier, 3, "0123"},     // pending anchor: the range alone
    };
    MakeRows();
    for (const Step& s : plain) {
        Click(s.row, s.mods);
        EXPECT_EQ(Selected(), s.selected) << "row " << s.row << " mods " << int(s.mods);
    }
    EXPECT_FALSE(W()->anchorPending);
    EXPECT_EQ(W()->caretItem, rows[3]);
}

TEST_F(MouseTest, CtrlClickOnASelectedRowMakesItTheHotCell) {
    MakeRows();
    Click(1);
    Click(3, Qt::ControlModifier);
    ASSERT_EQ(Selected(), "13");
    Click(3, Qt::ControlModifier);
    EXPECT_EQ(Selected(), "1");
    EXPECT_EQ(W()->caretItem, 0u);
    EXPECT_EQ(W()->hotItem, rows[3]);
    EXPECT_EQ(W()->selectionAnchor, rows[3]);
    EXPECT_TRUE(W()->anchorPending);
    // Without a caret the hot row stands in: Down moves on from row 3, and
    // with the anchor pending the move adds to the selection.
    Key(Qt::Key_Down);
    EXPECT_EQ(W()->caretItem, rows[4]);
    EXPECT_EQ(Selected(), "14");
}

TEST_F(MouseTest, ShiftArrowAfterCtrlClickSelectsFromTheAnchor) {
    MakeRows();
    Click(0);
    Click(2, Qt::ControlModifier);
    ASSERT_EQ(Selected(), "02");
    ASSERT_TRUE(W()->anchorPending);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "0234");
    EXPECT_FALSE(W()->anchorPending);
    EXPECT_EQ(W()->caretItem, rows[4]);
}

TEST_F(MouseTest, PressOnASelectedRowActsAtTheRelease) {
    MakeRows();
    Click(1);
    Click(3, Qt::ShiftModifier);
    ASSERT_EQ(Selected(), "123");
    Press(Label(2));
    // The selection stays for a drag until the button comes up.
    EXPECT_EQ(Selected(), "123");
    EXPECT_TRUE(W()->pendingPress);
    Release(Label(2));
    EXPECT_EQ(Selected(), "2");
    EXPECT_EQ(W()->caretItem, rows[2]);
    EXPECT_FALSE(W()->pendingPress);

    // A right press on a multi-selection changes nothing, but is reported.
    Click(4, Qt::ShiftModifier);
    ASSERT_EQ(Selected(), "234");
    parent.codes.clear();
    Press(Label(3), Qt::NoModifier, Qt::RightButton);
    Release(Label(3), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(Selected(), "234");
    EXPECT_EQ(W()->caretItem, rows[4]);
    EXPECT_EQ(parent.Count(NM_RCLICK), 1);
    EXPECT_EQ(parent.Count(TVN_SELCHANGEDW), 0);
}

TEST_F(MouseTest, ClickEditStartsAtTheReleaseOnTheCaretCell) {
    constexpr uint32_t kClickEdit = 0x40000000;
    MakeRows(kClickEdit | TLS_EX_CELLSELECT);
    ctrl.SetColumnInfo(0, u"name", 0, 150);
    ctrl.SetColumnInfo(1, u"value", 0, 150);
    for (uint32_t r : rows) ctrl.SetItemText(r, u"v", 1);
    auto lineShown = [&] { return qobject_cast<QLineEdit*>(widget->Editor()) && widget->Editor()->isVisible(); };
    // Column 1 edits as an edit box; column 0 asks the parent.
    widget->Send(TLM_SETCOLUMNEDIT, (1u << 8) | (1u << 11), 0);
    std::vector<uint32_t> requests;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code == TLN_EDITREQUEST) requests.push_back(reinterpret_cast<NMTLEDITREQUEST*>(h)->key);
        return 0;
    };
    // First press selects the cell; only a press on the caret cell edits, at the release.
    Press(CellPoint(2, 1));
    Release(CellPoint(2, 1));
    EXPECT_FALSE(lineShown());
    ASSERT_EQ(W()->caretColumn, 1u);
    Press(CellPoint(2, 1));
    EXPECT_FALSE(lineShown());
    EXPECT_TRUE(W()->editOnRelease);
    Release(CellPoint(2, 1));
    ASSERT_TRUE(lineShown());
    EXPECT_EQ(W()->editItem, rows[2]);
    EXPECT_EQ(W()->editColumn, 1u);
    QTest::keyClick(widget->Editor(), Qt::Key_Escape);
    ASSERT_FALSE(lineShown());

    // With Ctrl the same press only selects.
    Press(CellPoint(2, 1), Qt::ControlModifier);
    Release(CellPoint(2, 1), Qt::ControlModifier);
    EXPECT_FALSE(lineShown());

    // Column 0 without an edit mode: the release asks the parent with 0x10002.
    Click(3);
    EXPECT_TRUE(requests.empty());
    Click(3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], 0x10002u);
}

TEST_F(MouseTest, DoubleClickAndImageClickEdits) {
    MakeRows(TLS_EX_CELLSELECT);
    ctrl.SetColumnInfo(0, u"name", 0, 150);
    ctrl.SetColumnInfo(1, u"check", 0, 100);
    ctrl.SetColumnInfo(2, u"text", 0, 100);
    for (uint32_t r : rows) {
        ctrl.SetItemText(r, u"t", 1);
        ctrl.SetItemText(r, u"t", 2);
    }
    auto editWord = [](uint32_t column, uint32_t mode, uint32_t flags) {
        return WPARAM(flags | (mode << 8) | (column << 11));
    };
    // Column 1: check box with flag 0x40 (a press on the image toggles it in place).
    ASSERT_EQ(widget->Send(TLM_SETCOLUMNEDIT, editWord(1, 6, 0x40), 0), 1);
    // Column 2: edit box with flag 0x02 (a double click opens it).
    ASSERT_EQ(widget->Send(TLM_SETCOLUMNEDIT, editWord(2, 1, 0x02), 0), 1);
    ctrl.SetItemState(rows[1], 1, 0x1000, 0xF000);
    Grab();
    ASSERT_GT(W()->checkImageWidth, 0);
    TVHITTESTINFO hit;
    QPoint image = CellPoint(1, 1, 3);
    hit.pt = POINT{image.x(), image.y()};
    widget->Send(TVM_HITTEST, 0, &hit);
    ASSERT_TRUE(hit.flags & 0x200000) << std::hex << hit.flags;
    parent.codes.clear();
    Press(image);
    Release(image);
    EXPECT_EQ(ctrl.GetItemState(rows[1], 0xF000, 1), 0x2000u);
    EXPECT_EQ(parent.Count(TLN_CHECKTOGGLED), 1);
    // The text part of the same cell does not toggle.
    Press(CellPoint(1, 1, 40));
    Release(CellPoint(1, 1, 40));
    EXPECT_EQ(ctrl.GetItemState(rows[1], 0xF000, 1), 0x2000u);

    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(4, 2));
    ASSERT_TRUE(widget->Editor() && widget->Editor()->isVisible());
    EXPECT_EQ(W()->editItem, rows[4]);
    EXPECT_EQ(W()->editColumn, 2u);
    QTest::keyClick(widget->Editor(), Qt::Key_Escape);
}

TEST_F(MouseTest, LeftAndRightMoveBetweenShownCells) {
    MakeRows(TLS_EX_CELLSELECT);
    ctrl.SetColumnInfo(0, u"a", 0, 80);
    ctrl.SetColumnInfo(1, u"b", 0, 80);
    ctrl.SetColumnInfo(2, u"hidden", 0, 80);
    ctrl.SetColumnInfo(3, u"d", 0, 80);
    widget->Send(TLM_SETCOLUMNWIDTH, 2, 0);
    ASSERT_EQ(W()->columns[2].width, 0);
    widget->Send(TLM_SELECTCELL, 0, LPARAM(rows[2]));
    ASSERT_EQ(W()->caretColumn, 0u);
    struct Step {
        Qt::Key key;
        uint32_t column;
    } steps[] = {
        {Qt::Key_Left, 0},  {Qt::Key_Right, 1}, {Qt::Key_Right, 3}, {Qt::Key_Right, 3},
        {Qt::Key_Left, 1},  {Qt::Key_Left, 0},  {Qt::Key_Down, 0},
    };
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(W()->caretColumn, s.column) << s.key;
    }
    EXPECT_EQ(W()->caretItem, rows[3]);
    // Without cell selection Left and Right act on the tree.
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_CELLSELECT, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(W()->caretColumn, 0u);
    EXPECT_EQ(W()->caretItem, rows[3]);
}

TEST_F(MouseTest, SelectionWalksStayInsideTheSubtree) {
    MakeRows();
    // rows[0] gets children a (with child a1) and b; rows[1] follows.
    uint32_t a = Add(rows[0], u"a");
    uint32_t a1 = Add(a, u"a1");
    uint32_t b = Add(rows[0], u"b");
    TreeListData* d = W();
    EXPECT_EQ(TreeListNextSelectedBelow(d, TVI_ROOT, 0), 0u);  // nothing selected
    EXPECT_EQ(TreeListNextUnselectedBelow(d, TVI_ROOT, 0), rows[0]);
    ctrl.SetItemState(a1, 0, TVIS_SELECTED, TVIS_SELECTED);
    ctrl.SetItemState(rows[2], 0, TVIS_SELECTED, TVIS_SELECTED);
    struct Case {
        bool selected;
        uint64_t from;
        uint32_t root;
        uint32_t expected;
    } cases[] = {
        {true, TVI_ROOT, 0, a1},       {true, rows[0], rows[0], a1}, {true, a1, rows[0], 0},
        {true, a1, 0, rows[2]},        {false, rows[0], rows[0], a}, {false, a, rows[0], b},
        {false, b, rows[0], 0},        {false, b, 0, rows[1]},       {true, rows[2], 0, 0},
        {false, TVI_ROOT, 0, rows[0]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.selected ? TreeListNextSelectedBelow(d, c.from, c.root) : TreeListNextUnselectedBelow(d, c.from, c.root),
                  c.expected)
            << c.selected << " " << c.from << " " << c.root;
}

TEST_F(MouseTest, HeaderColumnDragMovesTheColumnAtTheDrop) {
    MakeWidget(0, 400, 200);
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_DRAGCOLUMNS, TLS_EX_DRAGCOLUMNS);
    for (const char16_t* t : {u"a", u"b", u"c"}) ctrl.SetColumnInfo(int(W()->columnCount), t, 0, 100);
    auto move = [&](QPoint to) {
        QMouseEvent e(QEvent::MouseMove, to, widget->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    };
    auto order = [&] {
        std::string out;
        for (uint32_t pos = 0; pos < W()->columnCount; ++pos) out += char('0' + W()->columnOrder[pos]);
        return out;
    };
    const int distance = QApplication::startDragDistance();
    // Column 0 never moves: the drag does not begin.
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 8));
    move(QPoint(50 + distance + 5, 8));
    EXPECT_EQ(widget->DraggedHeaderItem(), -1);
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 8));
    EXPECT_EQ(order(), "012");

    const QPoint start(150, 8);
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    move(start + QPoint(distance - 1, 0));
    EXPECT_EQ(widget->DraggedHeaderItem(), -1);
    move(start + QPoint(distance, 0));
    EXPECT_EQ(widget->DraggedHeaderItem(), 1);
    move(QPoint(260, 8));
    EXPECT_EQ(order(), "012");  // nothing moves before the drop
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(260, 8));
    EXPECT_EQ(widget->DraggedHeaderItem(), -1);
    EXPECT_EQ(order(), "021");
    EXPECT_EQ(W()->columns[1].position, 2u);
}

}  // namespace
}  // namespace treelist::test
