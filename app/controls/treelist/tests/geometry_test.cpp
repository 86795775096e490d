/*
 * Sends window messages to a tree list core and checks how rows map to pixels, scroll positions
 * and items. Results are read from the reply, from the control's data through D(), or from a host
 * that records scroll calls. Without a header the default window holds ten 16-pixel rows, and the
 * largest first row is the row count - 10 + 1, so several expected values follow from that sum.
 * Items are numbered from 1 in order of insertion, which lets some tests write handles as plain
 * numbers.
 */
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

// Keeps what the control last reported and hands back a track position chosen by the test. The -1
// start values cannot be mistaken for a range that was really set.
class RecordingHost : public TreeListHost {
public:
    int trackPos = 0;
    int lastMax = -1, lastPos = -1;
    int vRangeCalls = 0, invalidations = 0;
    int GetScrollTrackPos(int) override { return trackPos; }
    void SetScrollInfo(int bar, int max, int, int pos) override {
        // Bar 1 is SB_VERT; calls for the horizontal bar must not disturb the counts.
        if (bar == 1) {
            lastMax = max;
            lastPos = pos;
            ++vRangeCalls;
        }
    }
    void Invalidate(const RECT&, bool) override { ++invalidations; }
};

class GeometryTest : public TreeListTest {
protected:
    // The control talks to the host until it is gone; the host, a member of
    // this class, would otherwise die before the base's control.
    ~GeometryTest() override { tl.reset(); }
    // Builds the control on `host`, for tests that watch or steer scrolling. All rows are roots,
    // so the row count equals `rows`.
    void MakeWithHost(uint32_t rows) {
        tl = std::make_unique<TreeListCore>(&parent, &host, 0);
        Resize(400, 160);
        for (uint32_t i = 0; i < rows; ++i) Insert(TVI_ROOT, u"row");
    }
    RecordingHost host;
};

// A fill sets the range and repaints once, when the outermost fill ends; rows
// and items are there at once.
TEST_F(GeometryTest, AFillSetsTheRangeOnceAtItsEnd) {
    MakeWithHost(0);
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        tl->Send(TVM_DELETEITEM, 0, TVI_ROOT);
        // Cleared after the tree is emptied, so that calls caused by the deletion are not counted.
        host.vRangeCalls = host.invalidations = 0;
        tl->BeginFill();
        if (nested) tl->BeginFill();
        uint32_t first = Insert(TVI_ROOT, u"top");
        for (int i = 0; i < 99; ++i) Insert(TVI_ROOT, u"row");
        // The parent is collapsed, so 101 items give 100 rows; expanding `first` below makes it
        // 101.
        Insert(first, u"child");
        EXPECT_EQ(tl->Send(TLM_GETROWCOUNT, 0, 0), 100);
        // The inner end must stay silent: only the end that matches the first BeginFill reports.
        if (nested) tl->EndFill();
        EXPECT_EQ(host.vRangeCalls, 0);
        EXPECT_EQ(host.invalidations, 0);
        tl->EndFill();
        EXPECT_EQ(host.vRangeCalls, 1);
        EXPECT_EQ(host.lastMax, 100);
        EXPECT_GE(host.invalidations, 1);
        Expand(first);
        EXPECT_EQ(host.lastMax, 101) << "outside a fill the range follows each change";
        tl->EndFill();  // an unmatched end changes nothing
        Insert(TVI_ROOT, u"after");
        EXPECT_EQ(host.lastMax, 102);
    }
}

TEST_F(GeometryTest, FirstRowLimit) {
    Make();
    for (int i = 0; i < 100; ++i) Insert(TVI_ROOT, u"x");
    // The limit below rests on this: 100 - 10 + 1 = 91. The request for 95 is cut to it, and
    // paging down from there moves nothing.
    ASSERT_EQ(tl->Send(TVM_GETVISIBLECOUNT, 0, 0), 10);
    tl->Send(WM_VSCROLL, 4 | (95 << 16), 0);
    EXPECT_EQ(D()->firstRow, 91u);
    for (int i = 0; i < 5; ++i) tl->Send(WM_VSCROLL, 3, 0);
    EXPECT_EQ(D()->firstRow, 91u);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 5, 0), tl->Send(TLM_GETROWITEM, 0, 91));
}

TEST_F(GeometryTest, WheelRows) {
    struct Case {
        uint32_t keys;
        uint32_t expected;
    } cases[] = {{0, 48}, {MK_CONTROL, 32}, {MK_SHIFT, 44}, {MK_LBUTTON, 50}};
    for (const auto& c : cases) {
        // A new control for each case, so that every wheel step starts at row 50. One notch up
        // moves 2 rows plain, 18 with Control, 6 with Shift and none while the left button is
        // held.
        Make();
        for (int i = 0; i < 100; ++i) Insert(TVI_ROOT, u"x");
        tl->Send(WM_VSCROLL, 4 | (50 << 16), 0);
        tl->Send(WM_MOUSEWHEEL, c.keys | (120u << 16), 0);
        EXPECT_EQ(D()->firstRow, c.expected) << c.keys;
    }
}

TEST_F(GeometryTest, RectOfRowAboveWindowIsEmpty) {
    Make();
    for (int i = 0; i < 30; ++i) Insert(TVI_ROOT, u"x");
    tl->Send(WM_VSCROLL, 4 | (10 << 16), 0);
    RECT r;
    // The message takes the item in `left` and overwrites it with the result. Item 2 is row 1,
    // above first row 10, so the reply is 0 and the rectangle is zeroed.
    r.left = 2;
    EXPECT_EQ(tl->Send(TVM_GETITEMRECT, 0, &r), 0);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    r = RECT{};
    // Item 12 is row 11, the second row in the window, hence 16 to 32.
    r.left = 12;
    EXPECT_EQ(tl->Send(TVM_GETITEMRECT, 0, &r), 1);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.bottom, 32);
    EXPECT_EQ(r.right, 400);
}

TEST_F(GeometryTest, HitTestAboveAndOnRows) {
    Make();
    InsertColumn(u"one", LVCF_WIDTH, 200);
    InsertColumn(u"two", LVCF_WIDTH, 200);
    uint32_t n = Insert(TVI_ROOT, u"abc");
    TVHITTESTINFO info;
    info.pt = POINT{10, int32_t(D()->headerHeight) - 5};
    EXPECT_EQ(tl->Send(TVM_HITTEST, 0, &info), 0);
    EXPECT_EQ(info.flags, TVHT_ABOVE);
    EXPECT_EQ(info.hItem, 0u);
    // x = 250 lies in the second 200-pixel column; the column index comes back in the top byte of
    // the flags.
    info.pt = POINT{250, int32_t(D()->headerHeight) + 3};
    EXPECT_EQ(tl->Send(TVM_HITTEST, 0, &info), n);
    EXPECT_EQ(info.flags >> 24, 1u);
    // Three rows below the header, where the single item no longer reaches.
    info.pt = POINT{10, int32_t(D()->headerHeight) + 3 * 16};
    EXPECT_EQ(tl->Send(TVM_HITTEST, 0, &info), 0);
    EXPECT_EQ(info.flags, TVHT_NOWHERE);
}

TEST_F(GeometryTest, EnsureVisibleExpandsAncestorsAndScrolls) {
    Make();
    for (int i = 0; i < 20; ++i) Insert(TVI_ROOT, u"x");
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t b = Insert(a, u"b");
    uint32_t c = Insert(b, u"c");
    // The reply is 0 when ancestors had to be expanded, 1 when the item was already in view and -1
    // for an unknown item.
    EXPECT_EQ(tl->Send(TVM_ENSUREVISIBLE, 0, LPARAM(c)), 0);
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    EXPECT_TRUE(State(b) & TVIS_EXPANDED);
    EXPECT_EQ(tl->Send(TLM_GETITEMROW, 0, c), 22);
    // c is row 22 and becomes the last of ten rows, 13 to 22.
    EXPECT_EQ(D()->firstRow, 22u - 10u + 1u);
    EXPECT_EQ(tl->Send(TVM_ENSUREVISIBLE, 0, LPARAM(c)), 1);
    EXPECT_EQ(tl->Send(TVM_ENSUREVISIBLE, 0, LPARAM(999)), -1);
}

TEST_F(GeometryTest, ThumbUsesTrackPositionAbove32511Rows) {
    MakeWithHost(40000);
    host.trackPos = 39991;
    tl->Send(WM_VSCROLL, 5 | (39991u & 0xFFFF) << 16, 0);
    EXPECT_EQ(D()->firstRow, 39991u);
    // The message says 5 and the host says 100: the host wins, since the message has only 16 bits
    // for the position.
    host.trackPos = 100;
    tl->Send(WM_VSCROLL, 5 | (5u << 16), 0);
    EXPECT_EQ(D()->firstRow, 100u);
    EXPECT_EQ(host.lastMax, 40000);
}

TEST_F(GeometryTest, NextItemCodes) {
    Make(0, 400, 48);  // three whole rows
    uint32_t a = Insert(TVI_ROOT, u"a");
    uint32_t a1 = Insert(a, u"a1");
    uint32_t a2 = Insert(a, u"a2");
    uint32_t b = Insert(TVI_ROOT, u"b");
    uint32_t c = Insert(TVI_ROOT, u"c");
    uint32_t d = Insert(TVI_ROOT, u"d");
    // Rows are now a, a1, a2, b, c, d, and the first three fill the window.
    Expand(a);
    tl->Send(TVM_SELECTITEM, TVGN_CARET, a2);
    tl->Send(TLM_SETTRACKCELL, 0, LPARAM(b));
    // TVI_ROOT as the item starts a walk before the first item. Code 6 from a2 on row 2 still
    // reaches b just below the window, but from b, itself outside, it gives 0.
    struct Case {
        uint32_t code;
        uint64_t item;
        LRESULT expected;
    } cases[] = {
        {0, 0, a},           {1, a, b},          {2, b, a},          {3, a1, a},         {4, a, a1},
        {4, TVI_ROOT, a},    {5, 0, a},          {6, a, a1},         {6, a2, b}, {6, b, 0}, {6, TVI_ROOT, a},
        {7, a1, a},          {8, 0, b},          {9, 0, a2},         {10, 0, d},         {11, TVI_ROOT, a2},
        {11, a2, 0},         {12, 0, 0},         {13, 0, 0},         {14, a, 0},         {15, 0, a2},
        {16, 0, 0},          {17, a, a2},        {17, b, 0},         {18, a, a2},        {18, TVI_ROOT, d},
        {19, a, a1},         {19, a2, b},        {19, TVI_ROOT, a},  {19, d, 0},         {20, a, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, k.code, LPARAM(k.item)), k.expected) << "code " << k.code << " item " << k.item;
    }
    (void)c;
}

TEST_F(GeometryTest, WalkAllItemsInPreorder) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    for (int i = 0; i < 3; ++i) Insert(p, u"c");
    Insert(TVI_ROOT, u"q");
    std::vector<LRESULT> seen;
    // Code 19 visits children of collapsed items too: p was never expanded, yet 2, 3 and 4 come
    // between p and q.
    for (LRESULT n = tl->Send(TVM_GETNEXTITEM, 19, LPARAM(TVI_ROOT)); n; n = tl->Send(TVM_GETNEXTITEM, 19, n)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<LRESULT>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace treelist::test
