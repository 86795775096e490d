/*
 * Covers where inserted items land, which insertions are refused, and what a deletion does to the
 * selection, rows, scroll position and storage. The tests send insert and delete messages, then
 * compare the child order from Children(), the handles and the counters in D(). Several call back
 * into the control from a parent notification or a compare routine, since the tree has to stay
 * consistent when a message arrives in the middle of another. Handles count up from 1 and start
 * again only when the whole tree is cleared.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

using ItemInsertTest = TreeListTest;

// The roots already stand in order when case is ignored. By plain character codes D would come
// before b, so c between b and D shows the folding. A second c goes before the first one.
TEST_F(ItemInsertTest, SortedInsertFoldsCaseAndPutsEqualTextsFirst) {
    Make();
    uint32_t b = Insert(TVI_ROOT, u"b");
    Insert(TVI_ROOT, u"D");
    Insert(TVI_ROOT, u"f");
    uint32_t c1 = Insert(TVI_ROOT, u"c", TVI_SORT);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"b", u"c", u"D", u"f"}));
    uint32_t c2 = Insert(TVI_ROOT, u"c", TVI_SORT);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 1, b), c2);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 1, c2), c1);
    EXPECT_FALSE(D()->sortRunning);
}

// The count is added to TVI_AFTER_CHILD: 2 lands behind B, 0 before the first child, and 9, more
// than the three children there are, at the end.
TEST_F(ItemInsertTest, PositionAfterNthChild) {
    struct Case {
        uint32_t n;
        std::vector<std::u16string> expected;
    } cases[] = {
        {2, {u"A", u"B", u"x", u"C"}},
        {0, {u"x", u"A", u"B", u"C"}},
        {9, {u"A", u"B", u"C", u"x"}},
    };
    for (const auto& c : cases) {
        Make();
        uint32_t p = Insert(TVI_ROOT, u"P");
        for (auto t : {u"A", u"B", u"C"}) Insert(p, t);
        EXPECT_GT(Insert(p, u"x", TVI_AFTER_CHILD + c.n), 0u);
        EXPECT_EQ(Children(p), c.expected) << "n=" << c.n;
    }
}

// Both positions name A as the parent, yet the new item becomes a sibling of A. TVI_BEFORE_PARENT
// puts it directly before A, while TVI_AFTER_PARENT puts it at the end of that level, behind B.
TEST_F(ItemInsertTest, OwnPositionsAroundTheParent) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"A");
    Insert(TVI_ROOT, u"B");
    Insert(a, u"a1");
    Insert(a, u"before", TVI_BEFORE_PARENT);
    Insert(a, u"last", TVI_AFTER_PARENT);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"before", u"A", u"B", u"last"}));
}

TEST_F(ItemInsertTest, RefusedInsertions) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"A");
    uint32_t gone = Insert(TVI_ROOT, u"gone");
    ASSERT_EQ(tl->Send(TVM_DELETEITEM, 0, gone), 1);
    // A deleted handle and one never given out are both refused with 0 as parents.
    EXPECT_EQ(Insert(gone, u"x"), 0u);
    EXPECT_EQ(Insert(12345, u"x"), 0u);
    // Sorted with a routine but without one: nothing changes.
    TVINSERTSTRUCTW ins;
    ins.hParent = a;
    ins.hInsertAfter = TVI_SORTEX;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<WCHAR*>(u"y");
    EXPECT_EQ(tl->Send(TVM_INSERTITEMW, 0, &ins), 0);
    EXPECT_FALSE(D()->sortRunning);
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 1);
}

// Gets the sibling's text before the new one. The sign is turned round, so the order is
// descending: for a new c the result is positive against f and d and negative against b, which
// puts c between d and b.
int ReverseCompare(TreeListCore*, HTREEITEM, const WCHAR* sibling, const WCHAR* text, LPARAM, LPARAM) {
    return -CompareNoCase(text, sibling);
}

TEST_F(ItemInsertTest, SortedWithCompareRoutine) {
    Make();
    for (auto t : {u"f", u"d", u"b"}) Insert(TVI_ROOT, t);
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_SORTEX;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<WCHAR*>(u"c");
    // With TVI_SORTEX the item field carries the address of the compare routine, not a handle.
    ins.item.hItem = reinterpret_cast<uintptr_t>(&ReverseCompare);
    EXPECT_GT(tl->Send(TVM_INSERTITEMW, 0, &ins), 0);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"f", u"d", u"c", u"b"}));
}

TEST_F(ItemInsertTest, TenThousandAndOneInsertsRunOneMaintenance) {
    Make();
    // Only the difference counts, so runs from before the loop do not matter.
    uint32_t before = D()->storeMaintenanceRuns;
    for (int i = 0; i < 10001; ++i) ASSERT_GT(Insert(TVI_ROOT, u"x"), 0u);
    EXPECT_EQ(D()->storeMaintenanceRuns - before, 1u);
    EXPECT_EQ(D()->rowCount, 10001u);
    // Rows count from 0 and handles from 1, so row 10000 holds item 10001.
    EXPECT_EQ(tl->Send(TLM_GETROWITEM, 0, 10000), 10001);
}

TEST_F(ItemInsertTest, ClearingTheTreeRestartsNumberingInNewFiles) {
    Make();
    for (int i = 0; i < 5; ++i) Insert(TVI_ROOT, u"x");
    // Copies, because the stores take new paths when the tree is cleared.
    std::string oldItems = D()->itemStore.Path(), oldTable = D()->itemTableStore.Path();
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)), 1);
    // Clearing everything sends no notification per item, unlike deleting a single item.
    EXPECT_EQ(parent.Count(TVN_DELETEITEMW), 0);
    EXPECT_EQ(Insert(TVI_ROOT, u"new"), 1u);
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 1);
    EXPECT_NE(D()->itemStore.Path(), oldItems);
    EXPECT_NE(D()->itemTableStore.Path(), oldTable);
    EXPECT_EQ(access(oldItems.c_str(), F_OK), -1);
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)), 1);
    // Nothing is left to delete, so the reply changes from 1 to 0.
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)), 0);
}

TEST_F(ItemInsertTest, LongTextIsCappedAt65535) {
    Make();
    std::u16string longText(70000, u'a');
    uint32_t n = Insert(TVI_ROOT, longText);
    EXPECT_EQ(Item(D(), n)->textLength, 65535);
    TVITEMW tv;
    tv.mask = TVIF_TEXT;
    tv.hItem = n;
    tv.pszText = const_cast<WCHAR*>(std::u16string(65536 + 10, u'b').c_str());
    // 65546 characters: a length cut to 16 bits would come out as 10, so this checks that the text
    // is capped and not wrapped.
    std::u16string wrapped(65536 + 10, u'b');
    tv.pszText = wrapped.data();
    EXPECT_EQ(tl->Send(TVM_SETITEMW, 0, &tv), 1);
    EXPECT_EQ(Item(D(), n)->textLength, 65535);
    // Index 65534 is the last character kept.
    EXPECT_EQ(static_cast<WCHAR*>(Item(D(), n)->text)[65534], u'b');
}

TEST_F(ItemInsertTest, InsertAndDeleteRefusedWhileSortRuns) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    Insert(TVI_ROOT, u"b");
    // 99 is neither reply, so a 0 afterwards also proves that the compare function ran.
    LRESULT inner = 99, innerDelete = 99;
    TVSORTFN sort;
    sort.hParent = TVI_ROOT;
    struct Ctx {
        TreeListTest* self;
        LRESULT* inner;
        LRESULT* innerDelete;
        uint32_t a;
    } ctx{this, &inner, &innerDelete, a};
    sort.context = &ctx;
    // Converts to a plain function pointer only because it captures nothing; what it needs comes
    // through `context`.
    sort.fn = [](void* c, TreeListCore* ctl, HTREEITEM x, HTREEITEM y, LPARAM, LPARAM, int64_t) {
        auto* cx = static_cast<Ctx*>(c);
        TVINSERTSTRUCTW ins;
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        *cx->inner = ctl->Send(TVM_INSERTITEMW, 0, &ins);
        *cx->innerDelete = ctl->Send(TVM_DELETEITEM, 0, LPARAM(cx->a));
        // Orders by handle, a steady result that lets the sort finish normally.
        return int(x) - int(y);
    };
    EXPECT_EQ(tl->Send(TLM_SORTCHILDRENFN, 0, &sort), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(innerDelete, 0);
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 2);
}

using ItemDeleteTest = TreeListTest;

TEST_F(ItemDeleteTest, CaretDeletionSendsSelChangedFirst) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    ASSERT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, a), 1);
    // Drops the notifications of the selection above, so that the list holds just those of the
    // deletion.
    parent.codes.clear();
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, a), 1);
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{TVN_SELCHANGEDW, TVN_DELETEITEMW}));
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    EXPECT_EQ(D()->selectedCount, 0u);
}

TEST_F(ItemDeleteTest, ParentDeletingAnotherItemInsideNotificationKeepsTreeConsistent) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    uint32_t c = Insert(TVI_ROOT, u"c");
    Insert(b, u"b1");
    // Deleting a triggers the deletion of c from inside the notification. The nested notification
    // names c, so the hook does not call itself again. First and last root both go within one
    // outer call, and b must end up as both ends of the chain.
    parent.hook = [&](TreeListCore& ctl, NMHDR* h) -> LRESULT {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(h);
        if (h->code == TVN_DELETEITEMW && nm->itemOld.hItem == a) ctl.Send(TVM_DELETEITEM, 0, LPARAM(c));
        return 0;
    };
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, a), 1);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"b"}));
    // b and its child b1 remain; b is collapsed, so there is only one row.
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(D()->firstRoot, b);
    EXPECT_EQ(D()->lastRoot, b);
    EXPECT_EQ(D()->rowCount, 1u);
    EXPECT_EQ(tl->Send(TLM_GETROWITEM, 0, 0), b);
}

TEST_F(ItemDeleteTest, ChildrenOnlyAndButtonMark) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    uint32_t leaf = Insert(TVI_ROOT, u"leaf");
    Insert(p, u"c1");
    Insert(p, u"c2");
    // With 0x88 the item itself stays and only its children go. A leaf has none, so the reply is
    // 0.
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0x88, leaf), 0);
    EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0x88, p), 1);
    EXPECT_TRUE(Children(p).empty());
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 2);

    // Children member set to 1 by the caller, then the last child goes.
    TVITEMW tv;
    tv.mask = TVIF_CHILDREN;
    tv.hItem = p;
    // The caller's claim that there are children does not outlive the real ones: deleting the last
    // child clears the button mark.
    tv.cChildren = 1;
    tl->Send(TVM_SETITEMW, 0, &tv);
    uint32_t only = Insert(p, u"only");
    EXPECT_TRUE(Item(D(), p)->mark & kMarkButton);
    tl->Send(TVM_DELETEITEM, 0, only);
    EXPECT_FALSE(Item(D(), p)->mark & kMarkButton);
}

TEST_F(ItemDeleteTest, FirstRowIsClampedAfterDeletion) {
    Make();
    for (int i = 0; i < 30; ++i) Insert(TVI_ROOT, u"x");
    // 21 is the limit for 30 rows (30 - 10 + 1). With 15 rows left it drops to 6, and the first
    // row has to follow.
    tl->Send(WM_VSCROLL, 4 | (21 << 16), 0);
    ASSERT_EQ(D()->firstRow, 21u);
    // lastRoot is read again each time, as every deletion moves it.
    for (int i = 0; i < 15; ++i) tl->Send(TVM_DELETEITEM, 0, D()->lastRoot);
    EXPECT_EQ(D()->firstRow, 15u - 10u + 1u);
}

}  // namespace
}  // namespace treelist::test
