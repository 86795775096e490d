/*
 * Checks how the control reorders sibling items by text, by a caller's comparison or by numeric
 * keys, and how it finds items by text or data. The control tests build a tree with the fixture's
 * Make and Insert, send one message, then walk the sibling links, where TVM_GETNEXTITEM with 4
 * gives the first child and with 1 the next sibling. Handles stay the same across a sort, so the
 * tests tell items apart by text or by lParam. SortByKeys and WildcardMatch are called directly,
 * without a control.
 */
#include "treelist_fixture.h"
#include "core/wildcard.h"

namespace treelist::test {
namespace {

using SortTest = TreeListTest;

// The underscore (0x5F) lies between the capitals and the small letters, so the second case tells
// the foldings apart: folded to lower case "_a" comes before "a" and "b", folded to upper case it
// would come last, and unfolded it would stand between "A" and "b".
TEST_F(SortTest, TextSortFoldsToLowerCase) {
    struct Case {
        std::vector<std::u16string> in, out;
    } cases[] = {
        {{u"b", u"A", u"c"}, {u"A", u"b", u"c"}},
        {{u"b", u"_a", u"A"}, {u"_a", u"A", u"b"}},
    };
    for (const auto& c : cases) {
        // A new control for each case, or the items of the first would still be among the root's
        // children.
        Make();
        for (const auto& t : c.in) Insert(TVI_ROOT, t);
        EXPECT_EQ(tl->Send(TVM_SORTCHILDREN, 0, LPARAM(TVI_ROOT)), 1);
        EXPECT_EQ(Children(TVI_ROOT), c.out);
        // The first row must show the new first root, so the sort has to update both the head of
        // the root list and the rows.
        EXPECT_EQ(tl->Send(TLM_GETROWITEM, 0, 0), D()->firstRoot);
    }
}

// When the parent has just one child there is nothing to order at that level, and the sort goes on
// to the children of that child, even with wParam 0.
TEST_F(SortTest, SingleChildSortsGrandchildren) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    uint32_t only = Insert(p, u"only");
    for (auto t : {u"z", u"m", u"a"}) Insert(only, t);
    EXPECT_EQ(tl->Send(TVM_SORTCHILDREN, 0, LPARAM(p)), 1);
    EXPECT_EQ(Children(only), (std::vector<std::u16string>{u"a", u"m", u"z"}));
    // No item has this id, and the sort answers 0 instead of 1.
    EXPECT_EQ(tl->Send(TVM_SORTCHILDREN, 0, LPARAM(9999)), 0);
}

TEST_F(SortTest, ThreeHundredChildrenByCallback) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p");
    // 7919 shares no factor with 300, so the data are 0 to 299, each once and shuffled: i = 1
    // gives 119.
    for (int i = 0; i < 300; ++i) Insert(p, u"x", TVI_LAST, (i * 7919) % 300);
    TVSORTCB cb;
    cb.hParent = p;
    // The callback receives the data of the two items, not their handles, so lParam alone sets the
    // order here.
    cb.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : (a > b ? 1 : 0); };
    EXPECT_EQ(tl->Send(TVM_SORTCHILDRENCB, 0, &cb), 1);
    LPARAM expected = 0;
    uint32_t count = 0;
    // Each step checks the data and the link back to the parent. The count afterwards catches a
    // chain that ends early, which the checks inside the loop would miss.
    for (auto n = tl->Send(TVM_GETNEXTITEM, 4, p); n; n = tl->Send(TVM_GETNEXTITEM, 1, n), ++count) {
        ASSERT_EQ(LPARAM(Item(D(), n)->lParam), expected++);
        ASSERT_EQ(tl->Send(TVM_GETNEXTITEM, 3, n), p);
    }
    EXPECT_EQ(count, 300u);
    // The forward walk does not read the parent's last-child link, so it is checked on its own,
    // both through the message and in the data.
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 18, p), D()->itemTable[p]->lastChild);
    EXPECT_EQ(LPARAM(Item(D(), Item(D(), p)->lastChild)->lParam), 299);
}

// Keys that repeat (empty names, one kind) sort in n log n comparisons,
// not n squared, and every kind of run ends in order.
TEST_F(SortTest, RepeatedKeysSortInNLogNComparisons) {
    struct Case {
        const char* name;
        int n;
        std::function<LPARAM(int)> key;
    } cases[] = {
        {"all equal", 20000, [](int) { return LPARAM(7); }},
        {"two values", 20000, [](int i) { return LPARAM(i % 2); }},
        {"few values", 20000, [](int i) { return LPARAM((i * 7919) % 5); }},
        {"distinct", 20000, [](int i) { return LPARAM((i * 7919) % 20000); }},
        {"descending", 20000, [](int i) { return LPARAM(20000 - i); }},
        {"one", 1, [](int) { return LPARAM(1); }},
    };
    // Static, because a lambda that captures nothing can still reach it, and only such a lambda
    // converts to the plain function pointer of lpfnCompare.
    static long long compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        uint32_t p = Insert(TVI_ROOT, u"p");
        for (int i = 0; i < c.n; ++i) Insert(p, u"", TVI_LAST, c.key(i));
        TVSORTCB cb;
        cb.hParent = p;
        cb.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM) {
            ++compared;
            return a < b ? -1 : (a > b ? 1 : 0);
        };
        compared = 0;
        EXPECT_EQ(tl->Send(TVM_SORTCHILDRENCB, 0, &cb), 1);
        // For 20000 items the limit is 1,200,004 comparisons, where n squared would be 400
        // million. The + 4 leaves some room for tiny inputs.
        EXPECT_LT(compared, 4LL * c.n * 15 + 4);  // 15 > log2 20000
        std::vector<LPARAM> got;
        for (auto n = tl->Send(TVM_GETNEXTITEM, 4, p); n; n = tl->Send(TVM_GETNEXTITEM, 1, n))
            got.push_back(LPARAM(Item(D(), n)->lParam));
        ASSERT_EQ(int(got.size()), c.n);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        // Being sorted is not enough: a sort that lost one item and repeated another could pass
        // that check. Comparing with the sorted input keys catches it.
        std::vector<LPARAM> want;
        for (int i = 0; i < c.n; ++i) want.push_back(c.key(i));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// With keys, a level follows them and the comparison decides only between
// items of one key; one item without a key leaves the level to the
// comparison. The comparison here orders ties against their data, so that
// what decided shows in the order.
TEST_F(SortTest, KeyedSortFollowsTheKeysAndComparesOnlyTies) {
    // In "ties" the keys of 21, 10, 20, 11, 3, 0, 12 are 2, 1, 2, 1, 0, 0, 1. Key 0 gives 3, 0,
    // key 1 gives 12, 11, 10 and key 2 gives 21, 20, as the comparison puts the larger data first.
    struct Case {
        const char* name;
        std::vector<LPARAM> in, out;  // item data; the key is data / 10, none for a negative
        bool keyed;
    } cases[] = {
        {"distinct keys", {50, 10, 40, 0, 30, 20}, {0, 10, 20, 30, 40, 50}, true},
        {"ties", {21, 10, 20, 11, 3, 0, 12}, {3, 0, 12, 11, 10, 21, 20}, true},
        {"one without a key", {10, -5, 30, 20}, {30, 20, 10, -5}, false},
        {"one item", {7}, {7}, true},
    };
    static std::vector<std::pair<LPARAM, LPARAM>> compared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nested round puts the items below p but still names the root as hParent, so they get
        // sorted only if the sort descends.
        for (bool nested : {false, true}) {
            Make();
            const HTREEITEM parent = nested ? Insert(TVI_ROOT, u"p") : TVI_ROOT;
            for (LPARAM data : c.in) Insert(parent, u"", TVI_LAST, data);
            TVSORTFN sort;
            sort.hParent = TVI_ROOT;
            sort.fn = [](void*, TreeListCore*, HTREEITEM, HTREEITEM, LPARAM a, LPARAM b, int64_t) {
                compared.emplace_back(a, b);
                return a > b ? -1 : 1;
            };
            sort.key = [](void*, HTREEITEM, LPARAM data, uint64_t* key) {
                *key = uint64_t(data / 10);
                // For -5 the key written is 0, which looks like a valid one. Only the false result
                // says that the item has no key.
                return data >= 0;
            };
            compared.clear();
            EXPECT_EQ(tl->Send(TLM_SORTCHILDRENFN, 1, &sort), 1);
            std::vector<LPARAM> got;
            for (auto n = tl->Send(TVM_GETNEXTITEM, 4, parent); n; n = tl->Send(TVM_GETNEXTITEM, 1, n))
                got.push_back(LPARAM(Item(D(), n)->lParam));
            EXPECT_EQ(got, c.out);
            if (c.keyed) {
                // With distinct keys this allows no comparison between two different items, since
                // their data / 10 would differ.
                for (const auto& [a, b] : compared) EXPECT_EQ(a / 10, b / 10) << a << " against " << b;
            } else {
                EXPECT_FALSE(compared.empty());
            }
            // Places follow the tree's order: the parent first, then its children as sorted.
            const std::vector<uint32_t> places = tl->TreePlaces();
            // Places count from 1. In the nested round p takes 1 and its children start at 2.
            uint32_t place = nested ? 1 : 0;
            if (nested) EXPECT_EQ(places[size_t(parent)], 1u);
            for (auto n = tl->Send(TVM_GETNEXTITEM, 4, parent); n; n = tl->Send(TVM_GETNEXTITEM, 1, n))
                EXPECT_EQ(places[size_t(n)], ++place);
        }
    }
}

// Sorting pairs by key keeps equal keys in their order, as std::sort of the
// pairs does when their indices ascend: short and long inputs, keys that
// differ only in one 16-bit digit, in the top one, or in every one.
TEST(SortByKeys, OrdersAsTheSortOfThePairs) {
    // "top digit" has only seven different keys for 5000 entries, so long runs of ties must keep
    // their order. "every digit" shifts each third key down by 40 bits, which mixes small keys
    // with full 64-bit ones.
    struct Case {
        const char* name;
        size_t count;
        uint64_t (*key)(uint64_t i);
    } cases[] = {
        {"short", 100, [](uint64_t i) { return (i * 7919) % 13; }},
        {"low digit", 5000, [](uint64_t i) { return (i * 7919) % 1000; }},
        {"top digit", 5000, [](uint64_t i) { return ((i * 7919) % 7) << 60 | 0x1234; }},
        {"every digit", 20000, [](uint64_t i) { return uint64_t(i * 0x9E3779B97F4A7C15ull) >> (i % 3 ? 0 : 40); }},
        {"all equal", 3000, [](uint64_t) { return uint64_t(42); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint64_t, uint32_t>> keyed(c.count);
        // The index is part of the pair, so two entries of equal key that change places make the
        // comparison fail; comparing keys alone would not notice.
        for (size_t i = 0; i < c.count; ++i) keyed[i] = {c.key(i), uint32_t(i)};
        std::vector<std::pair<uint64_t, uint32_t>> want = keyed;
        std::sort(want.begin(), want.end());
        SortByKeys(keyed);
        EXPECT_EQ(keyed, want);
    }
}

TEST_F(SortTest, RecursiveSortOrdersEveryLevel) {
    Make();
    uint32_t b = Insert(TVI_ROOT, u"b");
    uint32_t a = Insert(TVI_ROOT, u"a");
    for (auto t : {u"y", u"x"}) Insert(b, t);
    for (auto t : {u"q", u"p"}) Insert(a, t);
    // wParam 1 makes the sort descend: the children of a and b must be ordered as well, not just
    // the two roots.
    EXPECT_EQ(tl->Send(TVM_SORTCHILDREN, 1, LPARAM(TVI_ROOT)), 1);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(Children(a), (std::vector<std::u16string>{u"p", u"q"}));
    EXPECT_EQ(Children(b), (std::vector<std::u16string>{u"x", u"y"}));
}

TEST_F(SortTest, FindItem) {
    Make();
    uint32_t p = Insert(TVI_ROOT, u"p", TVI_LAST, 1);
    uint32_t c1 = Insert(p, u"abc", TVI_LAST, 5);
    uint32_t c2 = Insert(p, u"xabc", TVI_LAST, 7);
    uint32_t q = Insert(TVI_ROOT, u"qa", TVI_LAST, 7);
    auto find = [&](uint64_t start, uint32_t flags, const char16_t* text, LPARAM data = 0) {
        TVFIND f;
        f.uFlags = flags;
        f.pText = text;
        f.lParam = data;
        return tl->Send(TLM_FINDITEM, start, &f);
    };
    const uint32_t fwd = 0x04000000, whole = 0x02000000;
    // c2 is the last child of p. Without whole the search ends there, and with it goes on to q,
    // whose text "qa" contains "a".
    EXPECT_EQ(find(c2, fwd | 1, u"a"), 0);
    EXPECT_EQ(find(c2, fwd | whole | 1, u"a"), q);
    EXPECT_EQ(find(p, fwd | whole | 1 | 0x00400000, u"ab*"), c1);
    // The start item itself is not tested, and "ab*" has to match from the beginning of a text, so
    // "xabc" does not count.
    EXPECT_EQ(find(c1, fwd | whole | 1 | 0x00400000, u"ab*"), 0);
    EXPECT_EQ(find(p, fwd | whole | 1, u"a"), c1);
    EXPECT_EQ(find(c1, fwd | whole | 1, u"a"), c2);
    EXPECT_EQ(find(p, fwd | whole | 1 | 0x08000000, u"XA"), c2);
    // Both c2 and q carry 7; the first one after the start in tree order wins.
    EXPECT_EQ(find(p, fwd | whole | 4, nullptr, 7), c2);
    // Without fwd the search runs backwards from q, past c2 to c1, and in the next line up to the
    // root p.
    EXPECT_EQ(find(q, whole | 4, nullptr, 5), c1);
    EXPECT_EQ(find(q, whole | 4, nullptr, 1), p);
    // An unknown start item finds nothing, although p carries the data 1.
    EXPECT_EQ(find(12345, fwd | 4, nullptr, 1), 0);
}

// The control's wildcard find uses the shared matcher on its UTF-16 texts.
TEST(WildcardMatchU16, Table) {
    // A pattern must cover the whole text, so "*c" fails on "abcd". Case counts, "*" also matches
    // an empty text, and two stars in a row act like one.
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"abc", u"ab*", true},   {u"xabc", u"ab*", false}, {u"abc", u"a?c", true}, {u"abc", u"A?c", false},
        {u"", u"*", true},        {u"ab", u"ab**", true},   {u"abc", u"*c", true},  {u"abcd", u"*c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatch(std::u16string_view(c.text), std::u16string_view(c.pattern)), c.match) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

}  // namespace
}  // namespace treelist::test
