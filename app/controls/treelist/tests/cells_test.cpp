/*
 * Sends messages to a tree list control and checks what its cells store and give back: text,
 * images, selection state and colours. Each test builds the control first and then inserts items,
 * because later messages address a row by the number the insert returned. A column other than the
 * first is named through cChildren together with TVIF_SUBITEM. Results are read back by message,
 * or from the item record where a flag or pointer is the point.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

using CellTest = TreeListTest;

TEST_F(CellTest, TextCopyIntoShortBuffers) {
    Make();
    uint32_t n = Insert(TVI_ROOT, u"0123456789");
    // The filler leaves no zero in the array, so the compare ends correctly only if the control
    // writes a terminator: a size of 5 gives four characters plus the zero.
    WCHAR buffer[8] = {u'z', u'z', u'z', u'z', u'z', u'z', u'z', u'z'};
    TVITEMW tv;
    tv.mask = TVIF_TEXT;
    tv.hItem = n;
    tv.pszText = buffer;
    tv.cchTextMax = 5;
    EXPECT_EQ(tl->Send(TVM_GETITEMW, 0, &tv), 1);
    EXPECT_EQ(std::u16string(buffer), u"0123");
    // With a size of 0 the call still succeeds but must not write even a terminator, which the
    // marker would reveal.
    buffer[0] = u'q';
    tv.cchTextMax = 0;
    EXPECT_EQ(tl->Send(TVM_GETITEMW, 0, &tv), 1);
    EXPECT_EQ(buffer[0], u'q');
}

TEST_F(CellTest, ColumnAtOrBeyondCountFails) {
    Make();
    for (auto t : {u"a", u"b", u"c"}) InsertColumn(t, LVCF_WIDTH, 50);
    uint32_t n = Insert(TVI_ROOT, u"x");
    // Three columns have indexes 0 to 2, so column 2 is valid but empty, while 3 equals the count
    // and fails, for reading here and for writing below.
    EXPECT_EQ(Text(n, 2), u"");
    EXPECT_EQ(Text(n, 3), u"<none>");
    EXPECT_EQ(Text(99), u"<none>");
    TVITEMW tv;
    tv.mask = TVIF_TEXT | TVIF_SUBITEM;
    tv.hItem = n;
    tv.cChildren = 3;
    tv.pszText = const_cast<WCHAR*>(u"no");
    EXPECT_EQ(tl->Send(TVM_SETITEMW, 0, &tv), 0);
}

TEST_F(CellTest, ImageCallbackThenValue) {
    Make();
    uint32_t n = Insert(TVI_ROOT, u"x");
    TVITEMW tv;
    tv.mask = TVIF_IMAGE;
    tv.hItem = n;
    // An image of -1 asks for a callback instead of naming an image. Storing a real index must
    // clear the flag again.
    tv.iImage = -1;
    tl->Send(TVM_SETITEMW, 0, &tv);
    EXPECT_TRUE(Item(D(), n)->callback & kCbImage);
    tv.iImage = 4;
    tl->Send(TVM_SETITEMW, 0, &tv);
    EXPECT_FALSE(Item(D(), n)->callback & kCbImage);
    TVITEMW get;
    get.mask = TVIF_IMAGE;
    get.hItem = n;
    tl->Send(TVM_GETITEMW, 0, &get);
    EXPECT_EQ(get.iImage, 4);
}

TEST_F(CellTest, SelectedStateThroughSetItemNotifies) {
    Make();
    uint32_t n = Insert(TVI_ROOT, u"x");
    TVITEMW tv;
    tv.mask = TVIF_STATE;
    tv.hItem = n;
    tv.state = TVIS_SELECTED;
    tv.stateMask = TVIS_SELECTED;
    EXPECT_EQ(tl->Send(TVM_SETITEMW, 0, &tv), 1);
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), n);
    EXPECT_TRUE(State(n) & TVIS_SELECTED);
}

TEST_F(CellTest, RowColourForEveryColumnAndClear) {
    Make();
    for (auto t : {u"a", u"b", u"c"}) InsertColumn(t, LVCF_WIDTH, 50);
    uint32_t n = Insert(TVI_ROOT, u"x");
    const COLORREF red = 0x0000FF;
    // The top byte holds the column and the low 24 bits the item; column 255 addresses the whole
    // row. The call returns the previous colour, -1 when there was none.
    EXPECT_EQ(tl->Send(TLM_SETCELLTEXTCOLOR, n | (255u << 24), red), -1);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(tl->Send(TLM_GETCELLTEXTCOLOR, n, c), red) << c;
    EXPECT_EQ(tl->Send(TLM_SETCELLTEXTCOLOR, n | (255u << 24), -1), red);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(tl->Send(TLM_GETCELLTEXTCOLOR, n, c), 0xFFFFFFFF) << c;
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, 999, 0), 0xFFFFFFFF);
}

TEST_F(CellTest, CellColourTakesItemNumbersAbove24Bits) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 50);
    InsertColumn(u"b", LVCF_WIDTH, 50);
    uint32_t n = Insert(TVI_ROOT, u"x");
    // The packed message keeps only 24 bits; the direct call does not.
    EXPECT_EQ(tl->SetCellColor(n | 0x1000000, 1, 0x00FF00, true), 0xFFFFFFFF);
    // The call above named an item that does not exist. Had its number been cut to 24 bits, it
    // would have coloured n.
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, n, 1), 0xFFFFFFFF);
    EXPECT_EQ(tl->SetCellColor(n, 1, 0x00FF00, true), 0xFFFFFFFF);
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, n, 1), 0x00FF00);
}

TEST_F(CellTest, CallbackTextIsAskedAgainAfterScrollingBack) {
    Make();
    std::vector<uint32_t> asked;
    parent.hook = [&](TreeListCore& ctl, NMHDR* h) -> LRESULT {
        if (h->code != TVN_GETDISPINFOW) return 0;
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(h);
        asked.push_back(uint32_t(di->item.hItem));
        std::u16string text = u"t" + std::u16string(1, char16_t(u'0' + di->item.hItem % 10));
        TVITEMW tv;
        tv.mask = TVIF_TEXT;
        tv.hItem = di->item.hItem;
        tv.pszText = text.data();
        // Storing the text during the request keeps it with the item, so the second DisplayText
        // below asks nothing and one 3 is recorded.
        ctl.Send(TVM_SETITEMW, 0, &tv);
        return 0;
    };
    for (int i = 0; i < 50; ++i) {
        TVINSERTSTRUCTW ins;
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = LPSTR_TEXTCALLBACKW;
        tl->Send(TVM_INSERTITEMW, 0, &ins);
    }
    EXPECT_EQ(tl->DisplayText(3, 0), u"t3");
    EXPECT_EQ(tl->DisplayText(3, 0), u"t3");
    EXPECT_EQ(asked, (std::vector<uint32_t>{3}));
    tl->Send(WM_VSCROLL, 4 | (30 << 16), 0);
    // Scrolling to row 30 takes item 3 out of view and drops its stored text, so showing it again
    // needs a second request.
    EXPECT_EQ(static_cast<WCHAR*>(Item(D(), 3)->text), nullptr);
    tl->Send(WM_VSCROLL, 4 | (0 << 16), 0);
    EXPECT_EQ(tl->DisplayText(3, 0), u"t3");
    EXPECT_EQ(asked, (std::vector<uint32_t>{3, 3}));
}

}  // namespace
}  // namespace treelist::test
