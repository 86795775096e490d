// Rows of the common list: collection by side, changed pairs, propagation of
// changes upward, depth and count limits, filter, sorting, greying, states.
#include "list_fixture.h"

#include <QCheckBox>

#include "controls/prompt_edit.h"
#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_pair.h"
#include "framework/zep_messages.h"

using namespace listtest;
using namespace treelist;

namespace {

// The tests share one pattern. AddSymbol fills a symbol table by build and parent name,
// CollectItems turns it into rows, and RebuildList puts the rows into the panes as items. Row
// types as the expectations use them: 0 with a single build, 1 in build 1 alone, 2 in build 2
// alone, 3 unchanged itself but with a change below, 4 equal in both, 5 and 6 the build-1 and
// build-2 halves of a changed pair.
class Rows : public ListTest {
protected:
    // Both builds are loaded (two panes); the rows come from the symbol table.
    TestListView& Compare() {
        OpenPair();
        return Make();
    }
};

// A view whose type-6 rows show the build-1 side only.
class Build1TwinView : public TestListView {
public:
    bool IsBuild1Only(const tag_TreeDataCommon& row) const override { return row.rowType == kListRowDeleted || row.rowType == kListRowChangedNew; }
};

// Rows are collected in build-1 order with members right after their parent, and what exists in
// build 2 alone comes last. "grown" has size 4 in one build and 8 in the other, so it becomes two
// rows. RowSummary shows this collection order, while PaneTree shows the names sorted.
TEST_F(Rows, TypesBySideAndChangedPairs) {
    TestListView& v = Compare();
    v.AddSymbol(1, "", "only1");
    v.AddSymbol(1, "", "same");
    v.AddSymbol(1, "", "grown", ZK_FNC, 4);
    v.AddSymbol(2, "", "same");
    v.AddSymbol(2, "", "grown", ZK_FNC, 8);
    v.AddSymbol(2, "", "only2");
    v.AddSymbol(1, "grown", "inner", ZK_GVR);
    v.AddSymbol(2, "grown", "inner", ZK_GVR);
    v.CollectItems();
    EXPECT_EQ(RowSummary(),
              (std::vector<std::string>{"only1:1", "same:4", "grown:5", "grown:6", "inner:4", "only2:2"}));
    // The children of a changed pair hang under its type-6 row.
    const std::int64_t twin = RowNamed("grown", 6) - v.Rows().data();
    // Links works on row indices, so the row pointers are turned into indices before the
    // comparison.
    EXPECT_EQ(v.Links().ParentOf(RowNamed("inner") - v.Rows().data()), twin);
    // The two halves of a changed pair must be neighbours in the row array, type 5 first.
    EXPECT_EQ(RowNamed("grown", 5) + 1, RowNamed("grown", 6));

    v.RebuildList();
    EXPECT_EQ(PaneTree(v.LeftPane()),
              (std::vector<std::string>{"grown:5", "grown:6", "  inner:4", "only1:1", "only2:2", "same:4"}));
    // Both panes got the same items.
    EXPECT_EQ(PaneTree(v.LeftPane()), PaneTree(v.RightPane()));
}

// The same symbols as in the test above, but the view now calls the type-6 row a build-1 row. That
// moves "inner" from the type-6 half to the type-5 half.
TEST_F(Rows, MembersOfABuild1OnlyTwinHangUnderTheType5Row) {
    OpenPair();
    auto& v = Make<Build1TwinView>();
    v.AddSymbol(1, "", "grown", ZK_FNC, 4);
    v.AddSymbol(2, "", "grown", ZK_FNC, 8);
    v.AddSymbol(1, "grown", "inner", ZK_GVR);
    v.AddSymbol(2, "grown", "inner", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"grown:5", "  inner:4", "grown:6"}));
}

// The one difference is the size of "leaf", 4 against 2, which makes it a 5/6 pair. Its three
// ancestors are equal in themselves and would be type 4, but the change below turns them into type
// 3. "quiet" has no change below it and keeps type 4.
TEST_F(Rows, AChangeThreeLevelsDownMarksEveryLevelAbove) {
    TestListView& v = Compare();
    for (int b : {1, 2}) {
        v.AddSymbol(b, "", "outer", ZK_STR);
        v.AddSymbol(b, "outer", "mid", ZK_STR);
        v.AddSymbol(b, "mid", "low", ZK_STR);
        v.AddSymbol(b, "low", "leaf", ZK_GVR, b == 1 ? 4 : 2);
        v.AddSymbol(b, "", "quiet", ZK_GVR);
    }
    v.CollectItems();
    EXPECT_EQ(RowSummary(), (std::vector<std::string>{"outer:3", "mid:3", "low:3", "leaf:5", "leaf:6", "quiet:4"}));
    // Besides the row type, bit 0 of the flags also records the change below, and it has to be set
    // on each ancestor, not just on the direct parent.
    for (const char* name : {"outer", "mid", "low"}) EXPECT_EQ(RowNamed(name)->flags & 1, 1) << name;
    EXPECT_EQ(RowNamed("quiet")->flags & 1, 0);
}

// The chain has 300 levels, 0 to 299. Collection stops after level 254, which gives 255 rows
// because level 0 counts too.
TEST_F(Rows, CollectedDownToLevel254Only) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    std::string parent;
    for (int level = 0; level < 300; ++level) {
        const std::string name = "n" + std::to_string(level);
        v.AddSymbol(1, parent, name, ZK_STR);
        parent = name;
    }
    v.CollectItems();
    EXPECT_EQ(v.Rows().size(), 255u);
    EXPECT_EQ(v.Rows().back().depth, 254);
    int deepest = 0;
    // `asked` records the levels for which the view was asked for rows. A maximum of 254 shows
    // that collection stops before asking for level 255, rather than asking and dropping the
    // answer.
    for (const auto& [level, p] : v.asked) deepest = std::max(deepest, level);
    EXPECT_EQ(deepest, 254);
}

// Refusing "gone" must hide "below" too, though "below" is not refused itself, since its parent
// has no item to hang it under. The sibling "stays" shows that the walk goes on after a refused
// branch.
TEST_F(Rows, ARefusedRowTakesItsDescendants) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "kept", ZK_STR);
    v.AddSymbol(1, "kept", "gone", ZK_STR);
    v.AddSymbol(1, "gone", "below", ZK_GVR);
    v.AddSymbol(1, "kept", "stays", ZK_GVR);
    v.refused = {QStringLiteral("gone")};
    v.CollectItems();
    v.RebuildList();
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"kept:0", "  stays:0"}));
    // Refused rows have no entry in the item map either, so a lookup by row index cannot find an
    // item for them.
    EXPECT_EQ(v.RowItems().size(), 2u);
}

// The table is a chain with one symbol per level, so the count grows by one with each level: level
// 0 counts "top", level 1 adds "member", and level 2 adds "deeper".
TEST_F(Rows, RowsBelowTheCountLevelAreNotCounted) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "top", ZK_STR);
    v.AddSymbol(1, "top", "member", ZK_GVR);
    v.AddSymbol(1, "member", "deeper", ZK_GVR);
    v.CollectItems();
    for (std::uint8_t level : {0, 1, 2}) {
        v.m_countLevel = level;
        v.RebuildList();
        std::uint64_t counted = 0;
        // One build is open, so adding up the build-1 half of each counter pair gives the total.
        for (const auto& [kind, c] : v.KindCounters()) counted += c.first;
        EXPECT_EQ(counted, level + 1u) << "count level " << int(level);
    }
}

// CountRowKind over the row types and the build-only predicates.
class PredicateView : public TestListView {
public:
    // The predicates ignore the row they are given, which lets a case combine any row type with
    // any answer.
    bool b1 = false, b2 = false;
    bool IsBuild1Only(const tag_TreeDataCommon&) const override { return b1; }
    bool IsBuild2Only(const tag_TreeDataCommon&) const override { return b2; }
};

TEST_F(Rows, CountRowKindTable) {
    Open("cmp/thumb-pair-v1.elf");
    auto& v = Make<PredicateView>();
    // The two sides get different kinds so that a counter tells which node was counted: ZK_FNC
    // stands for node 1 and ZK_GVR for node 2.
    ZpSymNode k1, k2;
    k1.kind = ZK_FNC;
    k2.kind = ZK_GVR;
    struct Case {
        int type;
        bool b1, b2;
        std::uint64_t fun1, var2;  // build-1 count of kind 1, build-2 count of kind 2
    };
    // Types 0, 1 and 5 count build 1, and types 2 and 6 count build 2. Types 3 and 4 count both
    // unless a predicate narrows them to one side. When both predicates answer true, build 1 wins,
    // as in {3, true, true, 1, 0}. Type 7 counts nowhere.
    const Case cases[] = {
        {0, false, false, 1, 0}, {1, false, false, 1, 0}, {5, false, false, 1, 0}, {2, false, false, 0, 1},
        {6, false, false, 0, 1}, {3, false, false, 1, 1}, {4, false, false, 1, 1}, {4, true, false, 1, 0},
        {3, true, true, 1, 0},   {4, false, true, 0, 1},  {3, false, true, 0, 1}, {7, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        v.b1 = c.b1;
        v.b2 = c.b2;
        // A fresh fill empties the counters.
        v.RebuildList();
        // The row is built by hand and passed straight to CountRowKind, so the table also covers
        // combinations that collection might not produce.
        tag_TreeDataCommon row;
        row.node1 = &k1;
        row.node2 = &k2;
        row.rowType = std::uint8_t(c.type);
        v.CountRowKind(row);
        auto get = [&](unsigned kind, bool first) -> std::uint64_t {
            // A kind that was never counted has no entry in the map, so a missing entry reads as
            // zero.
            auto it = v.KindCounters().find(std::uint8_t(kind));
            return it == v.KindCounters().end() ? 0 : (first ? it->second.first : it->second.second);
        };
        EXPECT_EQ(get(ZK_FNC, true), c.fun1) << "type " << c.type << " b1 " << c.b1 << " b2 " << c.b2;
        EXPECT_EQ(get(ZK_GVR, false), c.var2) << "type " << c.type << " b1 " << c.b1 << " b2 " << c.b2;
        // Node 1 must not reach the build-2 counter, nor node 2 the build-1 counter, whatever the
        // type.
        EXPECT_EQ(get(ZK_FNC, false) + get(ZK_GVR, true), 0u);
    }
}

// ---- filter ----

TEST_F(Rows, FilterChoosesAnchorsWithTheirAncestorsAndDescendants) {
    // The names cover the matching rules: "abc" finds "xAbCy", so case is ignored and any part of
    // a name will do. "*" finds just "a*c" and "a?c" does not find "a*c", so both characters are
    // taken literally and not as wildcards.
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "xAbCy", ZK_STR);
    v.AddSymbol(1, "xAbCy", "child", ZK_GVR);
    v.AddSymbol(1, "", "other", ZK_STR);
    v.AddSymbol(1, "other", "abc_member", ZK_GVR);
    v.AddSymbol(1, "", "a*c", ZK_GVR);
    v.AddSymbol(1, "", "a?c", ZK_GVR);
    v.CollectItems();
    struct Case {
        const char* filter;
        std::uint8_t level;
        std::vector<std::string> tree;
    };
    const Case cases[] = {
        {"abc", 0, {"xAbCy:0", "  child:0"}},
        // A member matches once the filter reaches its level, and brings its parent.
        {"abc", 1, {"other:0", "  abc_member:0", "xAbCy:0", "  child:0"}},
        {"*", 0, {"a*c:0"}},
        {"a?c", 0, {"a?c:0"}},
        {"nothing", 0, {}},
        {"", 0, {"a*c:0", "a?c:0", "other:0", "  abc_member:0", "xAbCy:0", "  child:0"}},
    };
    for (const Case& c : cases) {
        // The filter level is the deepest level whose names are compared. At level 0 "abc_member"
        // is not looked at and "other" stays hidden. At level 1 it matches, and "other" comes
        // along as its parent.
        v.m_filterLevel = c.level;
        v.FilterBox()->setFocus();
        v.FilterBox()->setText(QString::fromUtf8(c.filter));
        v.RebuildList();
        EXPECT_EQ(PaneTree(v.LeftPane()), c.tree) << "filter " << c.filter << " level " << int(c.level);
    }
}

// The box displays its prompt as ordinary text. If RebuildList took that text as a filter, no name
// would match and the list would go empty, so "ALP" has to stay in force and still show "alpha".
TEST_F(Rows, WhileTheBoxShowsItsPromptTheLastFilterStays) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "alpha", ZK_GVR);
    v.AddSymbol(1, "", "beta", ZK_GVR);
    v.CollectItems();
    v.FilterBox()->setText(QStringLiteral("ALP"));
    v.RebuildList();
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"alpha:0"}));
    v.FilterBox()->setText(v.FilterBox()->GetPrompt());
    ASSERT_TRUE(v.FilterBox()->IsPromptShown());
    v.RebuildList();
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"alpha:0"}));
}

// A filter that matches nothing must still leave a usable pane: the file name item stays in both
// panes, while the summary loses the line it had for "f".
TEST_F(Rows, AnEmptyRowSetLeavesTheFileNameRowAndRefillsTheSummary) {
    TestListView& v = Compare();
    v.AddSymbol(1, "", "f", ZK_FNC);
    v.CollectItems();
    v.RebuildList();
    ASSERT_EQ(int(v.SummaryPane().Send(TVM_GETCOUNT)), 1);
    v.AddSymbol(1, "", "unused_parent_key", ZK_FNC);  // keeps the table mode
    v.FilterBox()->setText(QStringLiteral("no such name"));
    v.RebuildList();
    // Passing false keeps the file name item in the output, as it is the one item expected here.
    EXPECT_EQ(PaneTree(v.LeftPane(), false), (std::vector<std::string>{"thumb-pair-v1.elf"}));
    EXPECT_EQ(PaneTree(v.RightPane(), false), (std::vector<std::string>{"thumb-pair-v2.elf"}));
    EXPECT_EQ(int(v.SummaryPane().Send(TVM_GETCOUNT)), 0);
}

// ---- sorting ----

TEST_F(Rows, SortKeysZeroAndThree) {
    // Mixed case, one name with two kinds, and members added out of order together cover the sort
    // rules. "Alpha" precedes "beta" because uppercase letters have lower codes. The ZK_MBN
    // members "m2" and "m1" stay as added, while the ZK_GVR members "c" and "a" are sorted.
    TestListView& v = Compare();
    v.AddSymbol(1, "", "beta", ZK_FNC);
    v.AddSymbol(1, "", "Alpha", ZK_GVR);
    v.AddSymbol(1, "", "twin", ZK_FNC);
    v.AddSymbol(2, "", "twin", ZK_GVR);  // another kind: two one-sided rows of one name
    v.AddSymbol(1, "", "gamma", ZK_STR);
    v.AddSymbol(1, "gamma", "m2", ZK_MBN);
    v.AddSymbol(1, "gamma", "m1", ZK_MBN);
    v.AddSymbol(1, "", "delta", ZK_STR);
    v.AddSymbol(1, "delta", "c", ZK_GVR);
    v.AddSymbol(1, "delta", "a", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    // Case-sensitive names, level by level; equal names build-1-only first;
    // members keep their insertion order.
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"Alpha:1", "beta:1", "delta:1", "  a:1", "  c:1",
                                                                  "gamma:1", "  m2:1", "  m1:1", "twin:1", "twin:2"}));
    auto top = [&] {
        std::vector<std::string> out;
        for (const std::string& line : PaneTree(v.LeftPane()))
            if (line[0] != ' ') out.push_back(line);
        return out;
    };
    // Descending order also swaps rows of equal name, so "twin:2" now comes before "twin:1".
    v.SortState().ascending = 0;
    v.SortPanes();
    EXPECT_EQ(top(), (std::vector<std::string>{"twin:2", "twin:1", "gamma:1", "delta:1", "beta:1", "Alpha:1"}));
    // Key 3 (the check box): kind rank, then name; the direction does not count.
    v.OnSortByKindCheck(true);
    // The ranks that show here are ZK_FNC, then ZK_GVR, then ZK_STR. "twin:1" and "twin:2" have
    // different kinds and so end up in different groups. The direction is still descending at this
    // point, yet the names within a group ascend.
    const std::vector<std::string> byKind = PaneTree(v.LeftPane());
    EXPECT_EQ(byKind, (std::vector<std::string>{"beta:1", "twin:1", "Alpha:1", "twin:2", "delta:1", "  a:1", "  c:1",
                                                "gamma:1", "  m2:1", "  m1:1"}));
    EXPECT_EQ(PaneTree(v.RightPane()), byKind);
    // Sorting moves items and neither adds nor drops rows.
    EXPECT_EQ(v.Rows().size(), 10u);
    // Sorting again with the opposite direction must give the same order, as key 3 does not use
    // it.
    v.SortState().ascending = 1;
    v.SortPanes();
    EXPECT_EQ(PaneTree(v.LeftPane()), byKind);
    v.OnSortByKindCheck(false);
    EXPECT_EQ(v.SortState().key, 0u);
}

// The sort ranks names once (ASCII by bytes, the rest as UTF-16 texts): its
// order is the order of the plain comparison of the name texts, by key and
// direction, on real programs' names and on the cases where bytes and UTF-16
// disagree (a character above U+FFFF against one from U+E000 up).
TEST_F(Rows, RankedNamesSortAsThePlainComparisonOfTheirTexts) {
    // The table holds prefixes, names around eight characters long, case variants, the empty name
    // and broken UTF-8. "😀" against "～" is where the orders part: in UTF-8 its first byte 0xF0 is
    // above 0xEF, but in UTF-16 it starts with the surrogate 0xD83D, below 0xFF5E. Comparing bytes
    // alone would put the two the wrong way round.
    const char* table[] = {"abc", "Abc", "ABC", "abd", "ab", "", "abcdefgh", "abcdefghi", "abcdefgH", "abcdefgh_1",
                           "f10", "f9", "_x", "a\x7f", "\xc3\xa9", "e", "z", "日本", "日本語", "～", "😀", "a😀",
                           "a～", "abcdefg😀", "abcdefg～", "fn\xc3\xa9", "fnz", "\xff", "\xc3", "\xc3z", "Ω", "ω"};
    struct Scenario {
        std::string build1, build2;
        bool useTable, nonAscii;
    };
    // The first scenario uses the table, the others use symbols read from the opened build. The
    // last one expects ASCII names alone, so the byte ranking is also run without the UTF-16 one.
    const Scenario scenarios[] = {{"cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", true, true},
                                  {"cs/App.exe", "", false, true},
                                  {"dwarfsyms/x86_64-cpp-O0.elf", "", false, false}};
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.build1);
        Open(sc.build1, sc.build2);
        TestListView& v = Make();
        if (sc.useTable) {
            int i = 0;
            for (const char* name : table) {
                // Names in one build only as well, so that one-sided rows of one name meet.
                if (i % 3 != 1) v.AddSymbol(1, "", name, i % 2 ? ZK_FNC : ZK_GVR);
                // The remainder by 3 picks the builds: 0 means both, 1 build 2 alone, 2 build 1
                // alone. The kinds follow different remainders, so a name in both builds may still
                // fail to pair: at i = 0 it is ZK_GVR in one and ZK_FNC in the other, which gives
                // two one-sided rows, while at i = 6 both are ZK_GVR.
                if (i % 3 != 2) v.AddSymbol(2, "", name, i % 4 ? ZK_GVR : ZK_FNC);
                ++i;
            }
            // Rows that share a name three or four times over.
            for (unsigned kind : {ZK_FNC, ZK_GVR, ZK_FNC}) v.AddSymbol(1, "", "trio", kind);
            for (unsigned kind : {ZK_GVR, ZK_FNC}) v.AddSymbol(2, "", "trio", kind);
        }
        v.CollectItems();
        v.RebuildList();
        bool nonAscii = false;
        for (const tag_TreeDataCommon& r : v.Rows())
            for (QChar c : TestListView::Name(r.GetSymbol())) nonAscii = nonAscii || c.unicode() >= 0x80;
        // Confirms that the scenario really has the sort of names it is meant to cover. Without
        // this a changed input could leave the non-ASCII branch untested unnoticed.
        EXPECT_EQ(nonAscii, sc.nonAscii) << "non-ASCII names";
        if (sc.useTable) {
            EXPECT_GE(std::count_if(v.Rows().begin(), v.Rows().end(),
                                    [](const tag_TreeDataCommon& r) { return TestListView::Name(r.GetSymbol()) == "trio"; }),
                      3);
        }
        ASSERT_GT(v.Rows().size(), 10u);
        struct Order {
            std::uint32_t key;
            bool ascending;
            int listKind = 0;  // 1: functions keep their places, as in the function list
        };
        // The items back in insertion order: both sorts start from the same order, as
        // the comparison is not a strict order (member rows keep their places).
        auto insertionOrder = [&](CTreeListCtrl& pane) {
            treelist::TVSORTFN byItem;
            byItem.hParent = TVI_ROOT;
            byItem.fn = [](void*, treelist::TreeListCore*, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, std::int64_t) {
                // Orders by item handle, taking a smaller handle as the earlier insertion. Handles
                // are unique, so no equal result is needed.
                return a < b ? -1 : 1;
            };
            pane.Send(ZEP_WM_TREELIST_SORT, 1, &byItem);
        };
        const bool compare = !sc.build2.empty();
        // The view's own list kind is remembered because the loop overwrites it, and orders with
        // list kind 0 have to run with the original value.
        const int listKind = v.SortState().extra;
        for (const Order& o : {Order{0, true}, Order{0, false}, Order{3, true}, Order{0, true, 1}, Order{0, false, 1}}) {
            v.SortState().key = o.key;
            v.SortState().ascending = o.ascending;
            v.SortState().extra = o.listKind ? o.listKind : listKind;
            // Each sort starts from insertion order. Otherwise rows that keep their places would
            // still carry the order left by the previous pass of the loop.
            insertionOrder(v.LeftPane());
            if (compare) insertionOrder(v.RightPane());
            v.SortPanes();
            const std::vector<std::string> ranked = PaneTree(v.LeftPane());
            // The right pane takes the left pane's order without sorting again.
            const std::vector<std::string> right = compare ? PaneTree(v.RightPane()) : ranked;
            // The reference sort uses the same key, direction and list kind, but compares the
            // QString texts themselves and knows nothing of ranks.
            CommonListSortParam plain;
            plain.key = int(o.key);
            plain.ascending = o.ascending;
            plain.listKind = v.SortState().extra;
            plain.name = [](const ZpSymNode& n, bool) {
                const char* t = CZpProgram::IdToStr(n.nameId, false);
                // A name id without text compares as an empty string.
                return t ? QString::fromUtf8(t) : QString();
            };
            plain.row = [&v](size_t r) -> const CommonListRow* { return v.RowAt(r); };
            insertionOrder(v.LeftPane());
            // Sorts the left pane's core directly, bypassing SortPanes, so the ranking under test
            // has no part in the expected order.
            SortTreeDiffItems(*v.LeftPane().Core(), plain);
            EXPECT_EQ(PaneTree(v.LeftPane()), ranked) << "key " << o.key << (o.ascending ? " ascending" : " descending")
                                                    << ", list kind " << o.listKind;
            if (!compare) continue;
            // SortPanes copies the left order to the right pane. Sorting the right pane by itself
            // from insertion order has to lead to the same result.
            insertionOrder(v.RightPane());
            SortTreeDiffItems(*v.RightPane().Core(), plain);
            EXPECT_EQ(PaneTree(v.RightPane()), right) << "right pane, key " << o.key;
        }
        // The next scenario opens other builds in the same process-wide objects, so the view and
        // both builds are released here in the same order as in TearDown.
        view.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
}

// ---- greying ----

class Greying : public ListTest {
protected:
    // Asks the pane for the text colour of the item's first column, the colour it would draw with.
    std::uint32_t Colour(CTreeListCtrl& pane, HTREEITEM item) {
        return std::uint32_t(pane.Send(TLM_GETCELLTEXTCOLOR, item, 0));
    }
    // Marks a function or variable as excluded by its name id and switches the list on. The entry
    // holds no build, so it applies to both.
    void Exclude(const char* name) {
        DeleteNodeList& list = TheDeleteNodeList();
        list.applied = true;
        list.FindOrAdd(CZpProgram::GetOrAddNameId(name)).flag = 1;
    }
};

// "gone" exists in build 1 alone and "new" in build 2 alone, yet both must be grey in the left and
// right pane. "nested" shows that an excluded function inside a namespace is found too, and "kept"
// that an unlisted one is left alone.
TEST_F(Greying, ExcludedFunctionsByPaneAndSide) {
    OpenPair();
    TestListView& v = Make();
    v.AddSymbol(1, "", "both", ZK_FNC);
    v.AddSymbol(2, "", "both", ZK_FNC);
    v.AddSymbol(1, "", "gone", ZK_FNC);
    v.AddSymbol(2, "", "new", ZK_FNC);
    v.AddSymbol(1, "", "inl", ZK_IFN);
    v.AddSymbol(1, "", "ns", ZK_NSP);
    v.AddSymbol(1, "ns", "nested", ZK_FNC);
    v.AddSymbol(1, "", "kept", ZK_FNC);
    for (const char* n : {"both", "gone", "new", "inl", "nested"}) Exclude(n);
    v.CollectItems();
    v.RebuildList();
    struct Case {
        const char* name;
        bool left, right;
    };
    const Case cases[] = {{"both", true, true}, {"gone", true, true}, {"new", true, true},
                          {"inl", true, true},  {"nested", true, true}, {"kept", false, false}};
    for (const Case& c : cases) {
        const HTREEITEM item = ItemOf(c.name);
        ASSERT_NE(item, 0u) << c.name;
        EXPECT_EQ(v.HasIdInSide(item, true), c.left) << c.name;
        EXPECT_EQ(v.HasIdInSide(item, false), c.right) << c.name;
        if (c.left) {
            EXPECT_EQ(Colour(v.LeftPane(), item), 0xC0C0C0u) << c.name;
        }
    }
    // Without the list applied nothing is grey.
    TheDeleteNodeList().applied = false;
    // The entries are still in the list. Turning off `applied` is enough to remove the grey at the
    // next fill.
    v.RebuildList();
    EXPECT_FALSE(v.HasIdInSide(ItemOf("both"), true));
}

// Only "var" is on the list. "field" and its child "sub" turn grey through their ancestor, which
// shows that the search upward goes beyond the direct parent.
TEST_F(Greying, AnExcludedVariableGreysItsWholeSubtreeInBothPanes) {
    OpenPair();
    TestListView& v = Make();
    for (int b : {1, 2}) {
        v.AddSymbol(b, "", "var", ZK_GVR);
        v.AddSymbol(b, "var", "field", ZK_MBN);
        v.AddSymbol(b, "field", "sub", ZK_MBN);
    }
    v.AddSymbol(1, "", "free", ZK_GVR);
    Exclude("var");
    v.CollectItems();
    v.RebuildList();
    for (const char* n : {"var", "field", "sub"}) {
        EXPECT_TRUE(v.HasIdInSide(ItemOf(n), true)) << n;
        EXPECT_TRUE(v.HasIdInSide(ItemOf(n), false)) << n;
    }
    EXPECT_FALSE(v.HasIdInSide(ItemOf("free"), true));
}

// ---- states ----

TEST_F(Rows, RefreshKeepsTheSelectedRowsAlsoAfterAFilterChange) {
    // Refresh builds new items, so a selection kept by item or by position would be lost or land
    // on another row. With "ap" the list shrinks to "apple" and "apricot", and the selection must
    // stay on "apricot".
    TestListView& v = Compare();
    for (const char* n : {"apple", "apricot", "banana"}) {
        v.AddSymbol(1, "", n, ZK_GVR);
        v.AddSymbol(2, "", n, ZK_GVR);
    }
    v.CollectItems();
    v.RebuildList();
    v.LeftPane().SetItemState(ItemOf("apricot"), 0, TVIS_SELECTED, TVIS_SELECTED);
    v.LeftPane().SetItemState(ItemOf("banana"), 0, TVIS_SELECTED, TVIS_SELECTED);
    v.FilterBox()->setText(QStringLiteral("ap"));
    v.Refresh();
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"apple:4", "apricot:4"}));
    EXPECT_TRUE(v.LeftPane().GetItemState(ItemOf("apricot"), TVIS_SELECTED, 0) & TVIS_SELECTED);
    EXPECT_FALSE(v.LeftPane().GetItemState(ItemOf("apple"), TVIS_SELECTED, 0) & TVIS_SELECTED);
    // The other pane shows the same selection.
    EXPECT_TRUE(v.RightPane().GetItemState(ItemOf("apricot"), TVIS_SELECTED, 0) & TVIS_SELECTED);
    // Checking the unselected row as well rules out a pane that simply selects everything.
    EXPECT_FALSE(v.RightPane().GetItemState(ItemOf("apple"), TVIS_SELECTED, 0) & TVIS_SELECTED);
    v.FilterBox()->clear();
    v.Refresh();
    EXPECT_EQ(PaneTree(v.LeftPane()).size(), 3u);
}

// "inner" differs in size, 1 against 2, so it becomes a pair and "box" becomes type 3. Showing
// changes only then drops "plain", the one row of type 4 here.
TEST_F(Rows, ChangedOnlyKeepsSelectionAndExpansion) {
    TestListView& v = Compare();
    for (int b : {1, 2}) {
        v.AddSymbol(b, "", "box", ZK_STR);
        v.AddSymbol(b, "box", "inner", ZK_GVR, b == 1 ? 1 : 2);
        v.AddSymbol(b, "", "plain", ZK_GVR);
    }
    v.CollectItems();
    v.RebuildList();
    v.LeftPane().Expand(ItemOf("box"), TVE_EXPAND);
    // The type is needed: without it ItemOf would return the type-5 half, and the check below
    // would not show that the two halves are told apart.
    v.LeftPane().SetItemState(ItemOf("inner", 6), 0, TVIS_SELECTED, TVIS_SELECTED);
    v.OnChangedOnlyCheck(true);
    EXPECT_EQ(PaneTree(v.LeftPane()), (std::vector<std::string>{"box:3", "  inner:5", "  inner:6"}));
    EXPECT_TRUE(v.LeftPane().GetItemState(ItemOf("box"), TVIS_EXPANDED, 0) & TVIS_EXPANDED);
    EXPECT_TRUE(v.LeftPane().GetItemState(ItemOf("inner", 6), TVIS_SELECTED, 0) & TVIS_SELECTED);
    v.OnChangedOnlyCheck(false);
    // Four items: "box", both halves of "inner", and "plain", which is back.
    EXPECT_EQ(PaneTree(v.LeftPane()).size(), 4u);
}

TEST_F(Rows, ReloadWithWaitCursorTable) {
    OpenPair();
    struct Case {
        bool keep, requested, saved, collect;
        bool savedAfter, requestedAfter;
        bool restored;  // the rows are the saved copy
    };
    const Case cases[] = {
        {true, false, false, false, false, true, false},  // K, not R: set R, collect, nothing saved
        {true, false, false, true, false, false, false},
        {false, true, false, true, true, true, false},  // R: save once, collect
        {false, true, true, true, true, true, false},   // already saved: no second copy
        {false, false, false, true, false, false, false},
        {false, true, true, false, true, true, true},   // without collect: the saved rows come back
    };
    for (const Case& c : cases) {
        // A new view per case starts with its own flags, rows and saved copy, so cases cannot
        // affect each other.
        TestListView& v = Make();
        v.AddSymbol(1, "", "first", ZK_GVR);
        v.AddSymbol(2, "", "first", ZK_GVR);
        v.CollectItems();
        v.RebuildList();
        // The preparation leaves a saved copy holding the single row "first". The call below then
        // adds "second", so the row count tells the sources apart: one row means the saved copy
        // came back, two mean a fresh collection.
        if (c.saved) {
            v.m_copyRequested = true;
            v.ReloadWithWaitCursor(true);  // saves the one-row set
        }
        v.m_keepCopyMode = c.keep;
        v.m_copyRequested = c.requested;
        // The symbol is added after the copy was saved and without collecting, so it can appear
        // only if the reload itself collects.
        v.AddSymbol(1, "", "second", ZK_GVR);
        v.ReloadWithWaitCursor(c.collect);
        EXPECT_EQ(v.m_savedCopyExists, c.savedAfter);
        EXPECT_EQ(v.m_copyRequested, c.requestedAfter);
        EXPECT_EQ(v.Rows().size(), c.restored ? 1u : 2u);
        // The panes have to be refilled from whichever row set the reload ended with.
        EXPECT_EQ(PaneTree(v.LeftPane()).size(), v.Rows().size());
    }
}

// ---- bad input ----

TEST_F(Rows, AMissingParentLinkAndRowsOutsideTheArray) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    // Static because the rows keep a pointer to the node, and the view lives on until TearDown,
    // after the locals of this test are gone.
    static ZpSymNode s;
    s.kind = ZK_GVR;
    v.AppendItem(&s, 0, -1);
    v.AppendItem(&s, 1, -1);  // a member row without its parent
    // A plain try block is used so that the message text can be checked along with the exception
    // type.
    try {
        v.RebuildList();
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bimap<>: invalid key");
    }
    // The exception leaves the fill unfinished but must not touch the collected rows.
    EXPECT_EQ(v.Rows().size(), 2u);
}

}  // namespace

#include <csignal>
#include <sys/resource.h>

namespace {

TEST_F(Rows, AFailedItemStorageResizeEndsTheFillAndKeepsTheRows) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "first", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    // Collecting is done before the limit is lowered, so the failure hits the fill of the panes
    // and not the collection. With "first" there are 20001 rows.
    for (int i = 0; i < 20000; ++i) v.AddSymbol(1, "", "n" + std::to_string(i), ZK_GVR);
    v.CollectItems();
    // The item storage lives in files that may not grow now.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights. SIGXFSZ has to be ignored first, since by default
    // exceeding the limit ends the process.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    questions.clear();
    v.RebuildList();
    // Limit and signal are restored before the expectations, as both apply to the whole process
    // and would also affect other files written from here on.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(questions.size(), 1u) << "the memory report";
    EXPECT_EQ(v.Rows().size(), 20001u);
    // The fill stopped partway, so some rows have no item. The row set itself is complete, which
    // is what allows the retry below to succeed.
    EXPECT_LT(v.RowItems().size(), 20001u);
    // With room again the next fill shows every row.
    v.RebuildList();
    // Still one: the successful fill raises no further report.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(v.RowItems().size(), 20001u);
    EXPECT_EQ(PaneTree(v.LeftPane()).size(), 20001u);
}

TEST_F(Rows, APaneWhoseStorageCannotGrowIsFilledAgainLater) {
    OpenPair();
    TestListView& v = Make();
    // Even numbers go to build 1 and odd ones to build 2. No name is in both, so the 3000 symbols
    // give 3000 one-sided rows.
    for (int i = 0; i < 3000; ++i) v.AddSymbol(1 + i % 2, "", "n" + std::to_string(i), ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    ASSERT_EQ(v.RowItems().size(), 3000u);
    // The left pane's storage grows; the right one's cannot.
    int large = 0;
    // The first request above 1000 entries passes and later ones fail. The label and size are
    // tested first, so smaller requests do not use up the one that may pass. The hook refers to
    // the local `large` and is removed right after the fill.
    treelist::SetMapFailureForTest(
        [&](const std::string& label, size_t capacity) { return label == "struct BaseItem" && capacity > 1000 && large++ > 0; });
    questions.clear();
    v.RebuildList();
    treelist::SetMapFailureForTest(nullptr);
    EXPECT_EQ(questions.size(), 1u) << "the memory report";
    // The left pane had room, but items in one pane alone would leave the two out of step, so the
    // whole item map is dropped and not just the failed half.
    EXPECT_TRUE(v.RowItems().empty());
    // The right pane is left without any item, not even the file name.
    EXPECT_EQ(v.RightPane().GetChildItem(TVI_ROOT), HTREEITEM(0));
    v.RebuildList();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(v.RowItems().size(), 3000u);
    EXPECT_EQ(PaneTree(v.LeftPane()).size(), 3000u);
    // After the retry both panes again hold the same items in the same order, so the failure left
    // nothing behind.
    EXPECT_EQ(PaneTree(v.RightPane()), PaneTree(v.LeftPane()));
}

}  // namespace
