/*
 * Covers messages that concern the control as a whole: colour slots, image lists, user data,
 * linked panes, failed lookups, dragging, focus and dialog keys. Messages go through Send, and the
 * results come back as return values, as codes recorded by the parent, or as fields of the
 * control's data. Some settings depend on order, such as the user data size, which has to be set
 * before the first item is inserted.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

using DispatchTest = TreeListTest;

TEST_F(DispatchTest, BackgroundColourSlots) {
    Make();
    // Slot 16 is past the last one, so the call reports 0xFFFFFFFF and leaves slot 0 white.
    EXPECT_EQ(tl->Send(TVM_SETBKCOLOR, 16, 0x123456), 0xFFFFFFFF);
    EXPECT_EQ(tl->Send(TVM_GETBKCOLOR, 0, 0), 0xFFFFFF);
    EXPECT_EQ(tl->Send(TVM_SETBKCOLOR, 0, 0x123456), 0xFFFFFF);
    EXPECT_EQ(tl->Send(TVM_GETBKCOLOR, 0, 0), 0x123456);
    // CLR_DEFAULT removes the colour that was set. The call still returns that old colour, and the
    // slot then reads as the default again.
    EXPECT_EQ(tl->Send(TVM_SETBKCOLOR, 0, LPARAM(CLR_DEFAULT)), 0x123456);
    EXPECT_EQ(tl->Send(TVM_GETBKCOLOR, 0, 0), 0xFFFFFF);
    EXPECT_EQ(tl->Send(TVM_SETTEXTCOLOR, 0, 0x0000FF), 0);
    EXPECT_EQ(tl->Send(TVM_GETTEXTCOLOR, 0, 0), 0x0000FF);
}

TEST_F(DispatchTest, DefaultSlotsFollowTheRules) {
    Make();
    auto slot = [&](int s) { return COLORREF(tl->Send(TVM_GETBKCOLOR, s, 0)); };
    // Window white, highlight 0xD77800 (B=0xD7, G=0x78, R=0x00).
    EXPECT_EQ(slot(1), 0xFFFFFFu);
    EXPECT_EQ(slot(2), 0xF2FCEBu);
    EXPECT_EQ(slot(7), 0x000000u ^ 0xFF0000u);
    auto mix = [](COLORREF a, COLORREF b) {
        COLORREF r = 0;
        // Each channel takes seven parts of a and one of b, both divided by 8 first. For 0xFF and
        // 0xD7 this is 31 * 7 + 26 = 243. The maximum is 248, so no channel carries into the next.
        for (int i = 0; i < 3; ++i) r |= ((((a >> (8 * i)) & 0xFF) >> 3) * 7 + (((b >> (8 * i)) & 0xFF) >> 3)) << (8 * i);
        return r;
    };
    EXPECT_EQ(slot(8), mix(0xFFFFFF, 0xD77800));
    EXPECT_EQ(slot(9), mix(0xF2FCEB, 0xD77800));
    EXPECT_EQ(slot(12), 0xEFEFEFu);
    EXPECT_EQ(slot(13), 0xEFEFEFu);
    EXPECT_EQ(slot(15), 0x646464u + 0x7F7F7Fu);
    // Slot 2 close to the window colour: slot 1 becomes slot 2 with blue less 8.
    tl->Send(TVM_SETBKCOLOR, 2, 0xFDFEFF);
    EXPECT_EQ(slot(1), 0xF5FEFFu);
    // Slot 13 is slot 1 with 16 taken from each channel: F5, FE and FF become E5, EE and EF. It
    // therefore follows when slot 1 changes.
    EXPECT_EQ(slot(13), 0xE5EEEFu);
    tl->Send(TVM_SETBKCOLOR, 2, 0x000000);
    // Black is far from the window colour, so slot 1 falls back to white.
    EXPECT_EQ(slot(1), 0xFFFFFFu);
    // Darkening leaves channels under 16 alone.
    tl->Send(TVM_SETBKCOLOR, 1, 0x0A2030);
    // 0x20 and 0x30 each lose 16, but 0x0A would drop below zero and stays.
    EXPECT_EQ(slot(13), 0x0A1020u);
}

TEST_F(DispatchTest, ImageListTypes) {
    Make();
    EXPECT_EQ(tl->Send(TVM_SETIMAGELIST, 0, LPARAM(0x1234)), 0);
    EXPECT_EQ(tl->Send(TVM_GETIMAGELIST, 0, 0), 0x1234);
    EXPECT_EQ(tl->Send(TVM_GETIMAGELIST, 4, 0), 0);
    // Setting list type 0 also fills cellImages, and the item height grows from the default 16 to
    // 18.
    EXPECT_EQ(D()->cellImages, HIMAGELIST(0x1234));
    EXPECT_EQ(tl->Send(TVM_GETITEMHEIGHT, 0, 0), 18);
}

TEST_F(DispatchTest, UserDataSize) {
    Make();
    EXPECT_EQ(tl->Send(TLM_SETUSERDATASIZE, 0, 0x1000001), -1);
    EXPECT_EQ(tl->Send(TLM_SETUSERDATASIZE, 0, -1), -1);
    EXPECT_EQ(tl->Send(TLM_SETUSERDATASIZE, 0, 10), 10);
    EXPECT_EQ(D()->itemStore.RecordSize(), 72u);
    InsertColumn(u"a", LVCF_WIDTH, 50);
    InsertColumn(u"b", LVCF_WIDTH, 50);
    // This figure counts the columns as well: 40 + 52 + 10 = 102. The item record keeps its 72
    // bytes, as the distance between two items shows below.
    EXPECT_EQ(tl->Send(TLM_GETITEMBYTES, 0, 0), 40 + 26 * 2 + 10);
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    // With items present the size can no longer change. The call returns 0 and the 10 bytes stay
    // in force.
    EXPECT_EQ(tl->Send(TLM_SETUSERDATASIZE, 0, 4), 0);
    auto* data = reinterpret_cast<char*>(tl->Send(TLM_GETUSERDATA, 0, LPARAM(b)));
    ASSERT_NE(data, nullptr);
    // User data takes the last bytes of the record: 72 - 10 = 62. Records lie one after another,
    // so b's data starts 72 + 62 bytes after the start of a.
    EXPECT_EQ(data, reinterpret_cast<char*>(Item(D(), b)) + 62);
    EXPECT_EQ(data - reinterpret_cast<char*>(Item(D(), a)), 72 + 62);
    // Filling all ten bytes must not disturb the item's own fields, so its text is read again
    // afterwards.
    memcpy(data, "0123456789", 10);
    EXPECT_EQ(Text(b), u"b");
    EXPECT_EQ(tl->Send(TLM_GETUSERDATA, 0, LPARAM(77)), 0);
}

TEST_F(DispatchTest, PanePairs) {
    Make();
    TreeListCore other(&parent);
    EXPECT_EQ(tl->Send(TLM_ISACTIVEPANE, 0, 0), 0);
    // Number 21 is not accepted as a link, so the pane stays inactive. With 3, both controls join
    // the same pair and the one linked with 0 starts out active.
    tl->Send(TLM_LINKPANE, 0, LPARAM(21) << 16);
    EXPECT_EQ(tl->Send(TLM_ISACTIVEPANE, 0, 0), 0);
    tl->Send(TLM_LINKPANE, 0, LPARAM(3) << 16);
    other.Send(TLM_LINKPANE, 1, LPARAM(3) << 16);
    EXPECT_EQ(tl->Send(TLM_ISACTIVEPANE, 0, 0), 1);
    EXPECT_EQ(other.Send(TLM_ISACTIVEPANE, 0, 0), 0);
}

TEST_F(DispatchTest, UnknownItemsFailAndChangeNothing) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    TVITEMW tv;
    tv.mask = TVIF_TEXT;
    // No item has this number. The failure value depends on the message: 0 for most, -1 for a row
    // and 255 for a visibility.
    tv.hItem = 5000;
    tv.pszText = const_cast<WCHAR*>(u"x");
    EXPECT_EQ(tl->Send(TVM_SETITEMW, 0, &tv), 0);
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, 5000), 0);
    EXPECT_EQ(tl->Send(TVM_EXPAND, TVE_EXPAND, 5000), 0);
    EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, 5000), 0);
    EXPECT_EQ(tl->Send(TLM_GETITEMROW, 0, 5000), -1);
    EXPECT_EQ(tl->Send(TLM_GETCELLVISIBILITY, 0, 5000), 255);
    EXPECT_EQ(tl->Send(TLM_DELETECOLUMN, 0, 0), 0);
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Text(a), u"a");
}

TEST_F(DispatchTest, ParentCanSendMessagesBackFromNotifications) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    std::u16string seen;
    parent.hook = [&](TreeListCore& ctl, NMHDR* h) -> LRESULT {
        if (h->code == TVN_SELCHANGEDW) {
            WCHAR buffer[10] = {};
            TVITEMW tv;
            tv.mask = TVIF_TEXT;
            tv.hItem = reinterpret_cast<NMTREEVIEWW*>(h)->itemNew.hItem;
            tv.pszText = buffer;
            tv.cchTextMax = 10;
            ctl.Send(TVM_GETITEMW, 0, &tv);
            seen = buffer;
            // The notification runs with the lock released.
            EXPECT_EQ(ctl.Data()->lockDepth, 0);
            // Deleting another item inside the notification changes the tree while the select call
            // is still running. That call must still finish and return 1.
            ctl.Send(TVM_DELETEITEM, 0, LPARAM(a));
        }
        return 0;
    };
    EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, b), 1);
    EXPECT_EQ(seen, u"b");
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"b"}));
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(DispatchTest, DragStartsAfterMoreThanTwoPixels) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"abc");
    // Packs x into the low and y into the high 16 bits. The casts keep a negative x from spilling
    // into y.
    auto at = [](int x, int y) { return LPARAM(uint16_t(x) | (uint32_t(uint16_t(y)) << 16)); };
    tl->Send(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 5));
    // Two pixels from the press at 40 is still a click; the move to 43 makes it three and starts
    // the drag.
    tl->Send(WM_MOUSEMOVE, MK_LBUTTON, at(42, 5));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 0);
    tl->Send(WM_MOUSEMOVE, MK_LBUTTON, at(43, 5));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 1);
    EXPECT_EQ(parent.items.back(), a);
    // One press reports one drag start, however far the mouse moves on.
    tl->Send(WM_MOUSEMOVE, MK_LBUTTON, at(60, 5));
    EXPECT_EQ(parent.Count(TVN_BEGINDRAGW), 1);
    tl->Send(WM_LBUTTONUP, 0, at(60, 5));
    EXPECT_EQ(parent.codes.back(), TLN_CLICK);
}

TEST_F(DispatchTest, FocusAndDialogCode) {
    Make();
    tl->Send(WM_SETFOCUS, 0, 0);
    // Gaining the focus a second time must not notify the parent again, hence a single
    // NM_SETFOCUS.
    tl->Send(WM_SETFOCUS, 0, 0);
    tl->Send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{NM_SETFOCUS, NM_KILLFOCUS}));
    // The second word is the key. For Enter the control claims all keys, which keeps a dialog from
    // using it for its default button; for another key it asks for arrows and characters.
    uint64_t enter[2] = {0x0100, VK_RETURN}, other[2] = {0x0100, 0x41};
    EXPECT_EQ(tl->Send(WM_GETDLGCODE, 0, enter), DLGC_WANTALLKEYS);
    EXPECT_EQ(tl->Send(WM_GETDLGCODE, 0, other), DLGC_WANTARROWS | DLGC_WANTCHARS);
    tl->Send(WM_ENABLE, 0, 0);
    EXPECT_FALSE(D()->enabled);
    // The enabled flag and the style bit have to change together.
    EXPECT_TRUE(D()->style & WS_DISABLED);
}

}  // namespace
}  // namespace treelist::test
