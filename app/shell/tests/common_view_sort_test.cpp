/*
 * Checks the sorting of report and list rows in a tree control, and the building of qualified
 * names from a row's parents. Each test inserts items that carry only a row index; the code under
 * test gets the row, node, name and kind through callbacks that look into local tables. The order
 * of siblings, or the text built, is then compared with the expected one.
 */
#include "controls/treelist/tests/treelist_fixture.h"
#include "views/kits/lists/common_view.h"
#include "mpu_reader.h"
#include "zp_kind.h"
#include "zp_program.h"

#include <QString>

#include <map>

namespace {

using CommonViewSortTest = treelist::test::TreeListTest;
using namespace treelist;

// Sorts one small tree by name and by kind, in both directions and for either build. The cases run
// on the same tree, so each starts from the order the previous one left.
TEST_F(CommonViewSortTest, TreeReportRowsByNameAndKind) {
    // Name ids give the texts; node ids give the kinds, per build.
    const std::map<std::uint64_t, QString> names = {{1, "b"}, {2, "a"}, {3, "c"}, {4, "B"}, {5, "z"}, {6, "y"}};
    const std::map<std::uint64_t, unsigned> kinds1 = {{11, ZK_CLS}, {12, ZK_FNC}, {13, ZK_FNC}};
    const std::map<std::uint64_t, unsigned> kinds2 = {{21, ZK_GVR}, {22, ZK_CLS}, {23, ZK_BCL}};
    // The third value of a row is its node id in build 2 and the fourth the one in build 1; 0
    // means the row has no node in that build.
    std::vector<CommonTreeRow> rows = {
        {1, kTreeRowOwn0, 21, 11, false},   // "b": build 1 class, build 2 data
        {2, kTreeRowBuild1, 0, 12, false},  // "a": only build 1, function
        {3, kTreeRowBuild2, 23, 0, false},  // "c": only build 2, base class
        {4, kTreeRowOwn1, 22, 13, false},   // "B": build 1 function, build 2 class
        {5, kTreeRowOwn0, 0, 12, false},    // "z" and "y": children of "b"
        {6, kTreeRowOwn0, 0, 12, false},
    };
    Make();
    std::vector<uint32_t> items;
    const char16_t* texts[] = {u"b", u"a", u"c", u"B"};
    for (size_t i = 0; i < 4; ++i) items.push_back(Insert(TVI_ROOT, texts[i], TVI_LAST, ListItemData::OfRow(i)));
    // Both are functions in build 1, so sorting by kind leaves them tied and the name decides.
    Insert(items[0], u"z", TVI_LAST, ListItemData::OfRow(4));
    Insert(items[0], u"y", TVI_LAST, ListItemData::OfRow(5));

    struct Case {
        int key;
        bool ascending, secondBuild;
        std::vector<std::u16string> order;
    } cases[] = {
        {0, true, false, {u"B", u"a", u"b", u"c"}},
        {0, false, false, {u"c", u"b", u"a", u"B"}},
        // Kind groups: base class 0, code 20, data 30, scopes 40.
        {1, true, false, {u"c", u"B", u"a", u"b"}},
        {1, true, true, {u"c", u"a", u"b", u"B"}},
        {1, false, true, {u"B", u"b", u"a", u"c"}},
    };
    for (const auto& c : cases) {
        CommonTreeSortParam p;
        p.key = c.key;
        p.ascending = c.ascending;
        p.secondBuild = c.secondBuild;
        p.name = [&](std::uint64_t id, bool) { return names.count(id) ? names.at(id) : QString(); };
        p.kind = [&](std::uint64_t id, bool build1) {
            const auto& table = build1 ? kinds1 : kinds2;
            return table.count(id) ? table.at(id) : 0u;
        };
        // Hands out pointers into rows, so rows must not grow while a sort uses them.
        p.row = [&](size_t r) { return r < rows.size() ? &rows[r] : nullptr; };
        EXPECT_EQ(SortTreeItems(*tl, p), 1);
        EXPECT_EQ(Children(TVI_ROOT), c.order) << c.key << c.ascending << c.secondBuild;
        // Grandchildren are sorted too.
        EXPECT_EQ(Children(items[0]), c.ascending ? (std::vector<std::u16string>{u"y", u"z"})
                                                  : (std::vector<std::u16string>{u"z", u"y"}));
    }
    CommonTreeSortParam other;
    other.key = 2;
    // The two rows differ in name and in kind, yet key 2 compares them as equal, without any
    // callback set.
    EXPECT_EQ(CompareTreeItems(&rows[0], &rows[1], other), 0);
}

// Sorts by address with key 4. Unlike the name ties in the tree report, ties here keep their order
// when the direction is reversed.
TEST_F(CommonViewSortTest, ListRowsByAddressKeepItemOrderForTies) {
    std::vector<ZpSymNode> nodes(4);
    const std::uint64_t address[] = {0x200, 0x100, 0x300, 0x100};
    // The ids run against the insertion order for the two nodes at 0x100: "q" has id 4 and "s" has
    // id 3, so "s" must come first although it was inserted later.
    const std::uint64_t ids[] = {1, 4, 2, 3};
    for (int i = 0; i < 4; ++i) {
        nodes[i].m_Id = ids[i];
        nodes[i].kind = ZK_GVR;
        nodes[i].address = address[i];
        nodes[i].nameId = 50 + ids[i];
    }
    std::vector<CommonListRow> rows(4);
    // Rows point into nodes, which has its full size already; growing it later would leave these
    // pointers dangling.
    for (int i = 0; i < 4; ++i) rows[i].node1 = &nodes[i];
    // A second row for node 0's symbol.
    rows.push_back(rows[0]);
    Make();
    const char16_t* texts[] = {u"p", u"q", u"r", u"s", u"p2"};
    for (size_t i = 0; i < 5; ++i) Insert(TVI_ROOT, texts[i], TVI_LAST, ListItemData::OfRow(i));
    CommonListSortParam p;
    p.row = [&](size_t r) -> const CommonListRow* { return r < rows.size() ? &rows[r] : nullptr; };
    p.key = 4;
    p.ascending = false;
    EXPECT_EQ(SortTreeDiffItems(*tl, p), 1);
    // Same symbol rows by item handle; equal addresses by ascending node id.
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"r", u"p", u"p2", u"s", u"q"}));
    // Only the address groups change places: 0x100 (s, q), 0x200 (p, p2), 0x300 (r). Within a
    // group the order is the same as in the descending sort.
    p.ascending = true;
    SortTreeDiffItems(*tl, p);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"s", u"q", u"p", u"p2", u"r"}));
}

// Climbs from an item through its parents and puts their names before the given text. The
// namespace n1 at the top adds nothing to any of the results.
TEST_F(CommonViewSortTest, QualifiedReportNames) {
    // Node id i: kind and name "n<i>"; the row of item i shows node i (ids over 100 only in build 2).
    struct N {
        std::uint64_t id;
        unsigned kind;
        std::uint8_t flags;
        std::uint64_t address;
    } table[] = {{1, ZK_NSP, 0, 0}, {102, ZK_GVR, 0, 0}, {3, ZK_MBN, 0, 0},  {4, ZK_FNC, 0, 0},
                 {5, ZK_MBN, 0, 0}, {6, ZK_BCL, 0, 0},   {7, ZK_MBN, 0, 0},  {8, ZK_FNC, 0, 0},
                 {9, ZK_MBN, 0x8, 0x10}, {10, ZK_BCL, 0, 0}, {11, ZK_MBN, 0, 0}};
    std::map<std::uint64_t, ZpSymNode> nodes;
    for (const auto& n : table) {
        ZpSymNode z;
        z.m_Id = n.id;
        z.kind = std::uint8_t(n.kind);
        z.flags = n.flags;
        z.address = n.address;
        z.nameId = n.id;
        nodes[n.id] = z;
    }
    std::vector<CommonTreeRow> rows(11);
    for (int i = 0; i < 11; ++i) {
        const std::uint64_t id = table[i].id;
        rows[i].nameId = id;
        (id > 100 ? rows[i].node2Id : rows[i].node1Id) = id;
    }
    Make();
    std::vector<uint32_t> items(11);
    // Index of each item's parent, with -1 for a root. A parent always has a smaller index than
    // its child, so its handle is known by the time the child is inserted.
    const int parentOf[] = {-1, 0, 1, 0, 3, 0, 5, 0, 7, 0, -1};
    for (int i = 0; i < 11; ++i) {
        const HTREEITEM parentItem = parentOf[i] < 0 ? TVI_ROOT : items[parentOf[i]];
        items[i] = Insert(parentItem, u"x", TVI_LAST, ListItemData::OfRow(size_t(i)));
    }
    CommonReportAccess builds;
    builds.row = [&](size_t r) { return r < rows.size() ? &rows[r] : nullptr; };
    builds.node = [&](std::uint64_t id, bool build1, ZpSymNode& out) {
        // A node is found only in its own build, so node 102 is reached only if build 2 is asked
        // as well. The count check also keeps the map's operator[] from adding an empty node.
        if (!nodes.count(id) || build1 != (id < 100)) return false;
        out = nodes[id];
        return true;
    };
    builds.name = [](std::uint64_t id) { return QString("n%1").arg(id); };
    builds.classOfType = [](std::uint64_t id, bool build1) { return build1 ? QString("C%1").arg(id) : QString(); };
    // Item 8 is node 9, the only one with an address. Its parent is node 8, so classOfType gives
    // "C8", which is joined with "::" instead of the dot used for names, and the result is false.
    struct Case {
        int item;
        const char* in;
        const char* out;
        bool result;
    } cases[] = {
        {2, "m", "n102.m", true},  // stops at a variable, found in build 2
        {4, "x", "n4.x", true},    // a function parent, then the namespace
        {6, "y", "y", true},       // base-class level skipped
        {8, "k", "C8::k", false},  // member with an address: the parent's class
        {9, "b", "b", false},      // a base-class row itself
        {10, "r", "r", true},      // at the root
        {2, "", "", true},
    };
    for (const auto& c : cases) {
        // The text is both input and output: the prefix is added in place, and an empty text stays
        // empty even under a variable.
        QString text = QString::fromUtf8(c.in);
        EXPECT_EQ(GetQualifiedItemName(text, *tl, items[c.item], rows[c.item], builds), c.result) << c.item;
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.item;
    }
}

}  // namespace

