/*
 * Drives the tree list core with messages and checks selection, expansion, insert marks, hot cells
 * and cell visibility through item states, row counts and return values. A test usually builds a
 * core with Make and rows with Insert, then sends the message under test. The parent records the
 * code and item of the notifications it gets, so a test that compares them clears the record right
 * before the step it checks. The return value of parent.hook answers the core, which is how tests
 * veto a change or choose between behaviours. The comparison of ExpandItems with single messages
 * builds two cores of its own instead.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

using SelectTest = TreeListTest;

TEST_F(SelectTest, MultiSelectKeepsBoth) {
    for (bool multi : {true, false}) {
        Make();
        // The style takes effect although the mask in wParam is 0; the two selected items expected
        // below depend on it.
        if (multi) tl->Send(TVM_SETEXTENDEDSTYLE, 0, TLS_EX_MULTISELECT);
        uint32_t a = Insert(TVI_ROOT, u"a");
        uint32_t b = Insert(TVI_ROOT, u"b");
        EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, a), 1);
        EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, b), 1);
        EXPECT_EQ(bool(State(a) & TVIS_SELECTED), multi);
        EXPECT_TRUE(State(b) & TVIS_SELECTED);
        EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), b);
        // Selecting b adds to a in multi-selection and replaces it otherwise, while the caret
        // moves to b in both runs.
        EXPECT_EQ(D()->selectedCount, multi ? 2u : 1u);
    }
}

TEST_F(SelectTest, VetoKeepsCaret) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    tl->Send(TVM_SELECTITEM, TVGN_CARET, a);
    // A nonzero answer to TVN_SELCHANGINGW refuses the change: the message returns 0, the caret
    // stays on a and b stays unselected.
    parent.hook = [](TreeListCore&, NMHDR* h) -> LRESULT { return h->code == TVN_SELCHANGINGW; };
    EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_CARET, b), 0);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), a);
    EXPECT_FALSE(State(b) & TVIS_SELECTED);
}

TEST_F(SelectTest, CollapsingAncestorMovesCaret) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    uint32_t c = Insert(p, u"c");
    uint32_t g = Insert(c, u"g");
    Expand(p);
    Expand(c);
    tl->Send(TVM_SELECTITEM, TVGN_CARET, g);
    // Drops the notifications from building, expanding and selecting, so the list below holds
    // those of the collapse alone.
    parent.codes.clear();
    parent.items.clear();
    EXPECT_EQ(Expand(p, TVE_COLLAPSE), 1);
    // The caret was two levels down, on g, and lands on the collapsed item itself rather than on
    // its child c.
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), p);
    // The order matters: the collapse is reported as finished before the selection starts to move.
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW, TVN_SELCHANGINGW,
                                                  TVN_SELCHANGEDW}));
}

TEST_F(SelectTest, ExpandCodes) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    uint32_t c = Insert(p, u"c");
    Insert(c, u"g");
    EXPECT_EQ(Expand(p), 1);
    parent.codes.clear();
    // Expanding an open item succeeds without telling the parent anything.
    EXPECT_EQ(Expand(p), 1);
    EXPECT_TRUE(parent.codes.empty());
    // The rows are p and c; g has none because c is still closed.
    EXPECT_EQ(D()->rowCount, 2u);
    // Vetoed expansion.
    parent.hook = [](TreeListCore&, NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGW; };
    EXPECT_EQ(Expand(c), 0);
    EXPECT_FALSE(State(c) & TVIS_EXPANDED);
}

TEST_F(SelectTest, CollapseResetDeletesChildrenKeepsState) {
    Make(TVS_CHECKBOXES);
    uint32_t p = Insert(TVI_ROOT, u"p");
    for (auto t : {u"a", u"b", u"c"}) Insert(p, t);
    Expand(p);
    tl->Send(TVM_SELECTITEM, TVGN_CARET, p);
    // Taken after the selection and before the collapse, so it holds the two parts of the state
    // that must survive.
    uint32_t before = State(p) & (TVIS_SELECTED | TVIS_STATEIMAGEMASK);
    EXPECT_EQ(Expand(p, TVE_COLLAPSE | TVE_COLLAPSERESET), 1);
    EXPECT_TRUE(Children(p).empty());
    EXPECT_EQ(State(p) & (TVIS_SELECTED | TVIS_STATEIMAGEMASK), before);
    // Pins the value itself, since two zero states would also compare equal. State image 1 sits in
    // bits 12 to 15 as 0x1000.
    EXPECT_EQ(before, TVIS_SELECTED | 0x1000u);
    // The reset clears this flag as well, so the item no longer counts as having been expanded
    // before.
    EXPECT_FALSE(State(p) & TVIS_EXPANDEDONCE);
}

TEST_F(SelectTest, ExpandWithAncestors) {
    Make();
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(a, u"b");
    uint32_t c = Insert(b, u"c");
    Insert(c, u"d");
    // The high bit added to TVE_EXPAND also opens the closed ancestors a and b, which brings all
    // four items into rows.
    EXPECT_EQ(Expand(c, TVE_EXPAND | 0x80000000), 1);
    for (uint32_t n : {a, b, c}) EXPECT_TRUE(State(n) & TVIS_EXPANDED) << n;
    EXPECT_EQ(D()->rowCount, 4u);
}

// ExpandItems against one TVM_EXPAND per item on twin trees: the same
// notifications in the same order, each with the lock released, and the same
// states, links and rows after, for every code and with a vetoed item.
TEST_F(SelectTest, ExpandItemsEqualsOneMessagePerItem) {
    // The core keeps a pointer to the parent, so the parent is declared first and destroyed last.
    // The hook captures the twin by reference, so a twin must not be moved once it is built.
    struct Twin {
        RecordingParent parent;
        std::unique_ptr<TreeListCore> core;
        std::vector<int> depths;  // lock depth seen by each notification
    };
    auto build = [](Twin& t) {
        t.core = std::make_unique<TreeListCore>(&t.parent, nullptr, TVS_HASBUTTONS | TVS_LINESATROOT);
        ASSERT_TRUE(t.core->Created());
        // LPARAM packs the size with the width of 400 in the low word and the height of 160 in the
        // high word.
        t.core->Send(WM_SIZE, 0, LPARAM(400 | (160 << 16)));
        auto insert = [&](uint32_t parentItem) {
            TVINSERTSTRUCTW ins;
            ins.hParent = parentItem ? HTREEITEM(parentItem) : TVI_ROOT;
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT;
            ins.item.pszText = LPSTR_TEXTCALLBACKW;
            return uint32_t(t.core->InsertItemLocked(ins));
        };
        // 1 { 2 { 3 { 4 5 } 6 } 7 { 8 } }, 9 { 10 }, 11
        const uint32_t parents[] = {0, 1, 2, 3, 3, 2, 1, 7, 0, 9, 0};
        // Entry i names the parent of item i + 1, with 0 for the root: the fourth entry is 3, so
        // item 4 goes under item 3.
        for (uint32_t p : parents) insert(p);
        t.core->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(7));  // already open before
        // Installed after the setup, so the depths cover only the step being compared. The answer
        // is 1 just for the expanding notification of item 6.
        t.parent.hook = [&t](TreeListCore& c, NMHDR* h) -> LRESULT {
            t.depths.push_back(c.Data()->lockDepth);
            return h->code == TVN_ITEMEXPANDINGW && reinterpret_cast<NMTREEVIEWW*>(h)->itemNew.hItem == 6;
        };
        t.parent.codes.clear();
        t.parent.items.clear();
    };
    auto snapshot = [](Twin& t) {
        std::vector<uint64_t> out;
        TreeListData* d = t.core->Data();
        // Handles run from 1 to lastItem. The row table is appended after the items, so a
        // difference in state, links, marks or row order makes the vectors unequal.
        for (uint32_t n = 1; n <= d->lastItem; ++n) {
            const BaseItem* it = Item(d, n);
            out.insert(out.end(), {it->state, it->row, it->firstChild, it->lastChild, it->nextSibling,
                                   it->prevSibling, it->parent, it->mark});
        }
        out.push_back(d->rowCount);
        for (uint32_t r = 0; r < d->rowCount; ++r) out.push_back(d->rowTable[r]);
        return out;
    };
    // Mixes children listed before their parents, items without children, the already open 7 and
    // the handle 99, which does not exist.
    const std::vector<uint32_t> items = {4, 3, 6, 8, 7, 2, 10, 1, 11, 99};
    for (uint32_t code : {uint32_t(TVE_EXPAND), uint32_t(TVE_COLLAPSE), uint32_t(TVE_TOGGLE),
                          uint32_t(TVE_EXPAND | 0x80000000u)}) {
        SCOPED_TRACE(code);
        Twin bulk, single;
        build(bulk);
        build(single);
        bulk.core->ExpandItems(items, code);
        for (uint32_t item : items) single.core->Send(TVM_EXPAND, code, LPARAM(item));
        EXPECT_EQ(bulk.parent.codes, single.parent.codes);
        EXPECT_EQ(bulk.parent.items, single.parent.items);
        EXPECT_EQ(snapshot(bulk), snapshot(single));
        // Compares with as many zeros as there were notifications, so each of them must have
        // arrived with the lock released.
        EXPECT_EQ(bulk.depths, std::vector<int>(bulk.depths.size(), 0));
        if (code == TVE_EXPAND) {
            EXPECT_FALSE(bulk.parent.codes.empty());
            EXPECT_FALSE(bulk.core->Send(TVM_GETITEMSTATE, 6, 0) & TVIS_EXPANDED);  // vetoed
            // With everything closed only the roots 1, 9 and 11 have rows, so more than 3 shows
            // that something really opened.
            EXPECT_GT(bulk.core->Data()->rowCount, 3u);
        }
        // The lock must be balanced at the end too, not only during the notifications.
        EXPECT_EQ(bulk.core->Data()->lockDepth, 0);
    }
}

TEST_F(SelectTest, InsertMarkTwiceLeavesOnePlaceholder) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 50);
    InsertColumn(u"b", LVCF_WIDTH, 50);
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    LRESULT m1 = tl->Send(TVM_SETINSERTMARK, 0, LPARAM(a));
    LRESULT m2 = tl->Send(TVM_SETINSERTMARK, 1, LPARAM(b));
    EXPECT_GT(m1, 0);
    EXPECT_GT(m2, 0);
    // The count is a, b and one placeholder: setting the second mark took the first away.
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 3);
    // With wParam 1 and item b the placeholder lands between a and b, so it is the next sibling of
    // a.
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 1, a), m2);
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, m2, 1), D()->colors[10]);
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, m2, 0), D()->colors[10]);
    InsertColumn(u"c", LVCF_WIDTH, 50);
    // A column added while the mark is shown gets the mark colour as well.
    EXPECT_EQ(tl->Send(TLM_GETCELLBKCOLOR, m2, 2), D()->colors[10]);
    // A null item removes the placeholder, which leaves a and b.
    tl->Send(TVM_SETINSERTMARK, 0, 0);
    EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 2);
}

TEST_F(SelectTest, SingleExpandCollapsesOldBranch) {
    for (LRESULT answer : {0, 1}) {
        Make(TVS_SINGLEEXPAND);
        uint32_t r = Insert(TVI_ROOT, u"r");
        uint32_t a = Insert(r, u"a");
        uint32_t a1 = Insert(a, u"a1");
        Insert(a1, u"a11");
        uint32_t b = Insert(r, u"b");
        uint32_t b1 = Insert(b, u"b1");
        Insert(b1, u"x");
        // In single-expand mode selecting a1 opens the branch above it, which gives the old branch
        // that the next selection may close.
        tl->Send(TVM_SELECTITEM, TVGN_CARET, a1);
        EXPECT_TRUE(State(a) & TVIS_EXPANDED);
        EXPECT_TRUE(State(r) & TVIS_EXPANDED);
        // Set only now, so that the first selection runs without an answer. The lambda copies the
        // answer, and the hook is cleared before the next pass builds its tree.
        parent.hook = [answer](TreeListCore&, NMHDR* h) -> LRESULT { return h->code == TVN_SINGLEEXPAND ? answer : 0; };
        // Moves from branch a to branch b. The common ancestor r stays open in both runs; answer 0
        // closes a and a1, and answer 1 leaves them open.
        tl->Send(TVM_SELECTITEM, TVGN_CARET, b1);
        EXPECT_TRUE(State(b) & TVIS_EXPANDED);
        EXPECT_TRUE(State(b1) & TVIS_EXPANDED);
        EXPECT_TRUE(State(r) & TVIS_EXPANDED);
        EXPECT_EQ(bool(State(a) & TVIS_EXPANDED), answer == 1) << answer;
        EXPECT_EQ(bool(State(a1) & TVIS_EXPANDED), answer == 1) << answer;
        parent.hook = nullptr;
    }
}

TEST_F(SelectTest, SelectBranchWithDescendants) {
    Make();
    tl->Send(TVM_SETEXTENDEDSTYLE, 0, TLS_EX_MULTISELECT);
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t a1 = Insert(a, u"a1");
    uint32_t b = Insert(TVI_ROOT, u"b");
    // Code 1 on the root selects the whole tree, including a1, which has no row because a is
    // closed.
    EXPECT_EQ(tl->Send(TLM_SELECTBRANCH, 1, LPARAM(TVI_ROOT)), 1);
    for (uint32_t n : {a, a1, b}) EXPECT_TRUE(State(n) & TVIS_SELECTED) << n;
    // Code 3 takes the selection off the given branch only, so b keeps its own.
    EXPECT_EQ(tl->Send(TLM_SELECTBRANCH, 3, LPARAM(a1)), 1);
    EXPECT_FALSE(State(a1) & TVIS_SELECTED);
    EXPECT_TRUE(State(b) & TVIS_SELECTED);
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(SelectTest, TrackAndHotCells) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 50);
    InsertColumn(u"b", LVCF_WIDTH, 50);
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(TVI_ROOT, u"b");
    EXPECT_EQ(tl->Send(TLM_SETTRACKCELL, 0, LPARAM(a)), 1);
    EXPECT_TRUE(Item(D(), a)->mark & kMarkTracking);
    // The drop highlight and the tracked cell share one mark: setting it on b takes it off a.
    EXPECT_EQ(tl->Send(TVM_SELECTITEM, TVGN_DROPHILITE, LPARAM(b)), 1);
    EXPECT_FALSE(Item(D(), a)->mark & kMarkTracking);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), b);
    // An unknown item is refused with 0, yet the old mark on b is cleared all the same.
    EXPECT_EQ(tl->Send(TLM_SETTRACKCELL, 0, LPARAM(999)), 0);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), 0);
    // Hot cell without multi-select is a plain selection.
    EXPECT_EQ(tl->Send(TLM_SETHOTCELL, 0, LPARAM(a)), 1);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, TVGN_CARET, 0), a);
    // With these two styles the hot cell is kept by itself: code 15 reads its item and code 16 its
    // column.
    tl->Send(TVM_SETEXTENDEDSTYLE, 0, TLS_EX_MULTISELECT | TLS_EX_CELLSELECT);
    EXPECT_EQ(tl->Send(TLM_SETHOTCELL, 1, LPARAM(b)), 1);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 15, 0), b);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 16, 0), 1);
    // Item 0 is accepted, and the hot item then reads as a, the item selected before the styles
    // were set.
    EXPECT_EQ(tl->Send(TLM_SETHOTCELL, 0, 0), 1);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 15, 0), a);
}

TEST_F(SelectTest, CellVisibility) {
    Make(0, 400, 168);  // under the header: nine whole rows and part of a tenth
    InsertColumn(u"a", LVCF_WIDTH, 300);
    InsertColumn(u"b", LVCF_WIDTH, 300);
    uint32_t p = Insert(TVI_ROOT, u"p");
    uint32_t hidden = Insert(p, u"h");
    for (int i = 0; i < 20; ++i) Insert(TVI_ROOT, u"x");
    // Rows count from 0, so row 9 is the tenth one, which is cut off by the bottom edge.
    uint32_t partRow = uint32_t(tl->Send(TLM_GETROWITEM, 0, 9));
    struct Case {
        uint32_t item, column;
        LRESULT expected;
    } cases[] = {{999, 0, 255}, {hidden, 0, 0}, {p, 0, 4}, {p, 1, 3}, {p, 5, 4},
                 {partRow, 0, 2}, {uint32_t(tl->Send(TLM_GETROWITEM, 0, 15)), 0, 1}};
    // Result 255 means no such item, and 0 an item without a row. In a 400 px window column 0 of p
    // fits whole and gives 4, while column 1 runs from 300 to 600 and is cut, giving 3. The partly
    // shown row gives 2, and row 15, below the window, gives 1.
    for (const auto& c : cases) EXPECT_EQ(tl->Send(TLM_GETCELLVISIBILITY, c.column, LPARAM(c.item)), c.expected) << c.item;
    EXPECT_EQ(tl->Send(TLM_EXPANDEDIMAGEOFFSET, 1, 0), 1);
    // The high bit in wParam turns the query into a write: 5 is stored under 1 and read back by
    // the next line, while 2 still reads 0.
    EXPECT_EQ(tl->Send(TLM_EXPANDEDIMAGEOFFSET, 0x80000001, 5), 1);
    EXPECT_EQ(tl->Send(TLM_EXPANDEDIMAGEOFFSET, 1, 0), 5);
    EXPECT_EQ(tl->Send(TLM_EXPANDEDIMAGEOFFSET, 2, 0), 0);
}

}  // namespace
}  // namespace treelist::test
