/*
 * Checks how columns are added, sized, ordered, fixed and deleted, and how header notifications
 * act on them. Messages and HeaderNotify calls go in at the front, and most results are read from
 * the control's data: column widths, shares, order and edges. The order in which columns are
 * inserted matters, since it sets their indexes and, for proportional columns, how the window
 * width is divided among them.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

using ColumnTest = TreeListTest;

TEST_F(ColumnTest, ThirtyThirdColumnFails) {
    Make();
    // Indexes are handed out from 0 to 31. The next insert is refused and leaves the count at 32,
    // which makes the item size 40 + 26 * 32 = 872 bytes.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(InsertColumn(u"c", LVCF_WIDTH, 10), i);
    EXPECT_EQ(InsertColumn(u"c", LVCF_WIDTH, 10), -1);
    EXPECT_EQ(tl->Send(TLM_GETCOLUMNCOUNT, 0, 0), 32);
    EXPECT_EQ(tl->Send(TLM_GETITEMBYTES, 0, 0), 40 + 26 * 32);
}

TEST_F(ColumnTest, ProportionalSharesFollowTheWidth) {
    Make();
    EXPECT_EQ(InsertColumn(u"a", LVCF_SUBITEM, 1), 0);
    EXPECT_EQ(InsertColumn(u"b", LVCF_SUBITEM, 3), 1);
    // Weights 1 and 3 divide a width of 400 into 100 and 300. At 440 a quarter is 110, so the
    // shares become 110 and 330.
    EXPECT_EQ(D()->columns[0].share, 100);
    EXPECT_EQ(D()->columns[1].share, 300);
    Resize(440, 160);
    EXPECT_EQ(D()->columns[0].share, 110);
    EXPECT_EQ(D()->columns[1].share, 330);
    EXPECT_EQ(tl->Send(TLM_GETCOLUMNWIDTH, 1, 0), 330);
    // The entry of a column is its left start less one, here 110 - 1. The entry past the last
    // column holds the total width.
    EXPECT_EQ(D()->columnEdges[1], 109);
    EXPECT_EQ(D()->columnEdges[2], 440);
    // Shrinking shares the loss the same way and keeps the sum.
    Resize(397, 160);
    // 397 does not divide by four, so the rounding has to go to one of the columns or a gap would
    // remain.
    EXPECT_EQ(D()->columns[0].share + D()->columns[1].share, 397);
}

TEST_F(ColumnTest, MinimumFromOrderHolds) {
    Make(0, 100, 160);
    InsertColumn(u"a", LVCF_SUBITEM, 9);
    EXPECT_EQ(InsertColumn(u"b", LVCF_SUBITEM | LVCF_ORDER, 1, 50), 1);
    // Weight 1 of 10 gives a share of 10 from the width of 100. The order value 50 acts as the
    // minimum and raises the width, but the share stays at 10.
    EXPECT_EQ(D()->columns[1].share, 10);
    EXPECT_EQ(D()->columns[1].width, 50);
    EXPECT_TRUE(D()->columns[1].hasMinimum);
    NMHEADERW n;
    n.hdr.code = HDN_ENDTRACKW;
    n.iItem = 1;
    // A drag that ends at 20 is below the minimum of 50, so the width does not move.
    n.width = 20;
    tl->HeaderNotify(&n);
    EXPECT_EQ(D()->columns[1].width, 50);
    // A negative order gives the minimum without the flag.
    InsertColumn(u"c", LVCF_WIDTH | LVCF_ORDER, 5, -30);
    EXPECT_EQ(D()->columns[2].minWidth, 30);
    EXPECT_FALSE(D()->columns[2].hasMinimum);
}

TEST_F(ColumnTest, SetColumnOrderValidation) {
    Make();
    for (int i = 0; i < 3; ++i) InsertColumn(u"c", LVCF_WIDTH, 50);
    // The refused orders move column 0 from the front, repeat a column, name column 3 of three, or
    // are too short. Sending the valid order twice succeeds both times.
    struct Case {
        std::vector<uint32_t> order;
        LRESULT expected;
    } cases[] = {
        {{1, 0, 2}, 0}, {{0, 1, 1}, 0}, {{0, 1, 3}, 0}, {{0, 1}, 0}, {{0, 2, 1}, 1}, {{0, 2, 1}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tl->Send(TLM_SETCOLUMNORDER, c.order.size(), c.order.data()), c.expected);
    }
    // columnOrder maps a place to a column and position maps back, so both must change together.
    // Column 2 now starts after 50 pixels and column 1 after 100, each stored less one.
    EXPECT_EQ(D()->columnOrder[1], 2);
    EXPECT_EQ(D()->columns[2].position, 1);
    EXPECT_EQ(D()->columnEdges[2], 49);
    EXPECT_EQ(D()->columnEdges[1], 99);
    // A null list puts the columns back in index order.
    EXPECT_EQ(tl->Send(TLM_SETCOLUMNORDER, 3, LPARAM(0)), 1);
    EXPECT_EQ(D()->columnOrder[1], 1);
}

TEST_F(ColumnTest, HeaderDrags) {
    Make();
    for (int i = 0; i < 3; ++i) InsertColumn(u"c", LVCF_WIDTH, 50);
    NMHEADERW n;
    n.hdr.code = HDN_BEGINDRAG;
    n.iItem = 2;
    // A result of 1 refuses the drag and 0 allows it. Without TLS_EX_DRAGCOLUMNS both the start
    // and the drop are refused.
    EXPECT_EQ(tl->HeaderNotify(&n), 1);
    n.hdr.code = HDN_ENDDRAG;
    n.newOrder = 1;
    EXPECT_EQ(tl->HeaderNotify(&n), 1);
    tl->Send(TVM_SETEXTENDEDSTYLE, 0, TLS_EX_DRAGCOLUMNS);
    n.hdr.code = HDN_BEGINDRAG;
    EXPECT_EQ(tl->HeaderNotify(&n), 0);
    // Column 0 keeps the first place: it cannot be dragged itself, and no other column can be
    // dropped on place 0.
    n.iItem = 0;
    EXPECT_EQ(tl->HeaderNotify(&n), 1);
    n.hdr.code = HDN_ENDDRAG;
    n.iItem = 2;
    n.newOrder = 0;
    EXPECT_EQ(tl->HeaderNotify(&n), 1);
    n.newOrder = 1;
    EXPECT_EQ(tl->HeaderNotify(&n), 0);
    EXPECT_EQ(D()->columnOrder[1], 2);
}

TEST_F(ColumnTest, ItemHeight) {
    Make();
    EXPECT_EQ(tl->Send(TVM_GETITEMHEIGHT, 0, 0), 16);
    // An odd height is rounded down unless TLS_EX_ODDHEIGHT is set, so 17 gives 16. The result is
    // held between 1 and 256, and -1 brings back the default.
    struct Case {
        int32_t set;
        bool odd;
        LRESULT expected;
    } cases[] = {{17, false, 16}, {17, true, 17}, {300, false, 256}, {0, false, 1}, {-1, false, 16}};
    for (const auto& c : cases) {
        tl->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_ODDHEIGHT, c.odd ? LPARAM(TLS_EX_ODDHEIGHT) : LPARAM(0));
        // Widening through int64_t keeps the sign, so -1 arrives as -1 and not as a large positive
        // height.
        tl->Send(TVM_SETITEMHEIGHT, WPARAM(int64_t(c.set)), 0);
        EXPECT_EQ(tl->Send(TVM_GETITEMHEIGHT, 0, 0), c.expected) << c.set;
    }
}

TEST_F(ColumnTest, HeaderHeightGrowsWithLineBreak) {
    Make();
    InsertColumn(u"plain", LVCF_WIDTH, 50);
    EXPECT_EQ(D()->headerHeight, 17u);
    InsertColumn(u"two\nlines", LVCF_WIDTH, 50);
    // Two lines take 2 * 17 - 2 = 32 pixels. The taller header leaves 128 of the 160 pixels, which
    // is 8 whole rows of 16.
    EXPECT_EQ(D()->headerHeight, 2u * 17u - 2u);
    EXPECT_EQ(D()->wholeRows, (160u - 32u) / 16u);
}

TEST_F(ColumnTest, SetColumnRightAlignedAndFixed) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 50);
    InsertColumn(u"b", LVCF_WIDTH, 50);
    LVCOLUMNW col;
    col.mask = LVCF_FMT | LVCF_FIXED;
    col.fmt = LVCFMT_RIGHT | LVCFMT_FIXED;
    EXPECT_EQ(tl->Send(TLM_SETCOLUMN, 1, &col), 1);
    EXPECT_EQ(D()->columns[1].alignment, 2);
    EXPECT_TRUE(D()->columns[1].fixed);
    EXPECT_EQ(D()->fixedColumns, 1u);
    LVCOLUMNW get;
    get.mask = LVCF_FMT;
    get.fmt = LVCFMT_FIXED;
    EXPECT_EQ(tl->Send(TLM_GETCOLUMN, 1, &get), 1);
    EXPECT_EQ(get.fmt, LVCFMT_RIGHT | LVCFMT_FIXED);
    // The two columns have indexes 0 and 1, so 2 is refused.
    EXPECT_EQ(tl->Send(TLM_SETCOLUMN, 2, &col), 0);
    NMHEADERW n;
    n.hdr.code = HDN_BEGINTRACKW;
    n.iItem = 1;
    // A fixed column refuses to be resized by the user; 1 stops the tracking before it begins.
    EXPECT_EQ(tl->HeaderNotify(&n), 1);
}

TEST_F(ColumnTest, DividerDoubleClickFitsWidestText) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 100);
    InsertColumn(u"b", LVCF_WIDTH, 100);
    // The longest text sits in the middle row, so taking the width from the first or last row
    // would give a wrong result.
    for (const char16_t* t : {u"abc", u"abcdefghij", u"ab"}) {
        uint32_t n = Insert(TVI_ROOT, u"x");
        TVITEMW tv;
        tv.mask = TVIF_TEXT | TVIF_SUBITEM;
        tv.hItem = n;
        tv.cChildren = 1;
        tv.pszText = const_cast<WCHAR*>(t);
        tl->Send(TVM_SETITEMW, 0, &tv);
    }
    NMHEADERW n;
    n.hdr.code = HDN_DIVIDERDBLCLICKW;
    n.iItem = 1;
    parent.codes.clear();
    tl->HeaderNotify(&n);
    // Ten characters of 7 pixels each plus 8 give 78.
    EXPECT_EQ(D()->columns[1].width, 10 * 7 + 8);
    EXPECT_EQ(tl->Send(TLM_GETCOLUMNWIDTH, 1, 0), 78);
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{HDN_DIVIDERDBLCLICKW}));
}

TEST_F(ColumnTest, DeleteColumnMovesCells) {
    Make();
    for (int i = 0; i < 4; ++i) InsertColumn(u"c", LVCF_WIDTH, 50);
    uint32_t n = Insert(TVI_ROOT, u"x");
    for (int c = 1; c < 4; ++c) {
        std::u16string t = u"cell" + std::u16string(1, char16_t(u'0' + c));
        TVITEMW tv;
        tv.mask = TVIF_TEXT | TVIF_SUBITEM;
        tv.hItem = n;
        tv.cChildren = c;
        tv.pszText = t.data();
        tl->Send(TVM_SETITEMW, 0, &tv);
    }
    EXPECT_EQ(tl->Send(TLM_DELETECOLUMN, 2, 0), 1);
    EXPECT_EQ(Text(n, 1), u"cell1");
    // Cells behind the deleted column move down by one, so the text of column 3 is now found at 2.
    EXPECT_EQ(Text(n, 2), u"cell3");
    EXPECT_EQ(Text(n, 3), u"<none>");
    EXPECT_EQ(tl->Send(TLM_DELETECOLUMN, 3, 0), 0);
    EXPECT_EQ(InsertColumn(u"new", LVCF_WIDTH, 50), 3);
    // The new column reuses index 3 and must start empty, without text left over from the column
    // that had this index before.
    EXPECT_EQ(Text(n, 3), u"");
    // More items than the cell tables had room for.
    for (int i = 0; i < 200; ++i) Insert(TVI_ROOT, u"y");
    TVITEMW tv;
    tv.mask = TVIF_TEXT | TVIF_SUBITEM;
    tv.hItem = 150;
    tv.cChildren = 3;
    tv.pszText = const_cast<WCHAR*>(u"far");
    EXPECT_EQ(tl->Send(TVM_SETITEMW, 0, &tv), 1);
    EXPECT_EQ(Text(150, 3), u"far");
}

}  // namespace
}  // namespace treelist::test
