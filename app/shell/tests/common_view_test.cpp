/*
 * Checks the helpers behind the list views: colour parsing, kind ranks, the row comparator, name
 * qualification, find flags and difference states. Option values come from a local map through a
 * lambda, and trees, names and paths are small arrays reached through callbacks. Those lambdas
 * hold their data by reference, so a test can change a value and ask the same view again.
 * ProjectMode, the message box hook and the library's comparison mode are global and outlive a
 * test, which is why they are set explicitly before they matter.
 */
#include "views/kits/lists/common_view.h"

#include "framework/message_box.h"
#include "core/zep_state_machine.h"
#include "mpu_reader.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "core/option_keys.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

TEST(CommonView, HexToColorRef) {
    // The text is read as red, green, blue, but the result has red in its lowest byte: FF 00 00
    // becomes 0x0000FF.
    EXPECT_EQ(HexToColorRef("FF0000"), 0x0000FFu);
    EXPECT_EQ(HexToColorRef("0x00FF00"), 0x00FF00u);
    // Blanks in front and whatever follows the hex digits are skipped; 12 34 56 is turned round to
    // 0x563412.
    EXPECT_EQ(HexToColorRef("  123456zz"), 0x563412u);
    // "green" does not begin with a hex digit, so no number is read and the second argument comes
    // back.
    EXPECT_EQ(HexToColorRef("green", 0xABCDEF), 0xABCDEFu);
    EXPECT_EQ(HexToColorRef("", 7), 7u);
    // Ten digits do not fit into 32 bits. The default is returned, not the low part of the number.
    EXPECT_EQ(HexToColorRef("FFFFFFFFFF", 7), 7u);
}

TEST(CommonView, ConfirmManyItems) {
    int asked = 0;
    // The hook stands in for the box and supplies the answer. Its own checks run only if it is
    // called, so the counter is needed to prove that it was.
    SetMessageBoxHook([&](const QString& text, unsigned type) {
        ++asked;
        EXPECT_TRUE(text.contains("2001"));
        EXPECT_EQ(type, unsigned(ZEP_MB_OKCANCEL));
        return ZEP_IDCANCEL;
    });
    // 2000 still passes without a question, 2001 is the first count that asks; from there the
    // result is what the box answered.
    EXPECT_EQ(CCommonView::ConfirmManyItems(2000), ZEP_IDOK);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(CCommonView::ConfirmManyItems(2001), ZEP_IDCANCEL);
    EXPECT_EQ(asked, 1);
    // The hook refers to the local counter and must be gone before this function returns.
    SetMessageBoxHook({});
}

TEST(CommonView, MissingSourceText) {
    std::map<ZepOptionKey, QString> options = {{opt::kSourceRoot1, "/src/b1"}};
    // The count() test keeps operator[] from adding an empty entry for a key that is merely asked
    // for.
    CCommonView view([&](const ZepOptionKey& k) { return options.count(k) ? options[k] : QString(); });
    ProjectMode = 2;
    EXPECT_EQ(view.GetMissingSourceText(1), "分析対象外");
    EXPECT_EQ(view.GetMissingSourceText(2), "分析対象外");
    EXPECT_EQ(view.GetMissingSourceText(0), "定義ソース不明");
    // Root 2 was the missing piece for build 2: once it is set, the text changes from "not
    // analysed" to "source unknown".
    options[opt::kSourceRoot2] = "/src/b2";
    EXPECT_EQ(view.GetMissingSourceText(2), "定義ソース不明");
    ProjectMode = 1;
    options.erase(opt::kSourceRoot1);
    EXPECT_EQ(view.GetMissingSourceText(1), "分析対象外");
    ProjectMode = 0;

    // Loading the switches also puts the library into comparison mode.
    CZpProgram::SetCompareMode(false);
    // The comparison with "True" is exact. Lower-case "true" leaves the switch off, as the second
    // check shows.
    options = {{opt::kCompareDisassembly, "True"}, {opt::kCompareSources, "true"}};
    view.LoadDiffOptions();
    EXPECT_TRUE(view.CompareDisassembly());
    EXPECT_FALSE(view.CompareSources());
    EXPECT_TRUE(CZpProgram::IsCompareMode());
    options = {{opt::kCompareDisassembly, "False"}, {opt::kCompareSources, "True"}};
    // The changed map takes effect through another load; both switches flip, so neither value is
    // left over from the first one.
    view.LoadDiffOptions();
    EXPECT_FALSE(view.CompareDisassembly());
    EXPECT_TRUE(view.CompareSources());
}

TEST(CommonView, KindRanksCoverEveryKind) {
    std::set<int> detail;
    for (unsigned k = 0; k < 86; ++k) {
        const int g = KindGroupOrder(k);
        EXPECT_TRUE(g == 0 || g == 8 || g == 10 || g == 20 || g == 30 || g == 40 || g == 60 || g == 61 || g == 99) << k;
        // Collects the ranks of all 86 kinds; the size check after the loop then proves that no
        // two kinds share one.
        detail.insert(KindDetailOrder(k));
        for (unsigned j = 0; j < 86; ++j)
            if (KindGroupOrder(k) < KindGroupOrder(j)) {
                // The detail order may only refine the group order: a kind of a lower group must
                // also have the lower detail rank, or the two orders would contradict each other.
                EXPECT_LT(KindDetailOrder(k), KindDetailOrder(j)) << k << " " << j;
            }
    }
    EXPECT_EQ(detail.size(), 86u);
    EXPECT_EQ(KindGroupOrder(ZK_BCL), 0);
    EXPECT_EQ(KindGroupOrder(ZK_PRP), 8);
    EXPECT_EQ(KindGroupOrder(ZK_FNC), 20);
    EXPECT_EQ(KindGroupOrder(ZK_GVR), 30);
    EXPECT_EQ(KindGroupOrder(ZK_CLS), 40);
    EXPECT_EQ(KindGroupOrder(ZK_SRC), 60);
    EXPECT_EQ(KindGroupOrder(ZK_INC), 61);
    EXPECT_EQ(KindGroupOrder(ZK_SEC), 99);
    EXPECT_LT(KindDetailOrder(ZK_FNC), KindDetailOrder(ZK_IFN));
    // 86 is the first number past the known kinds. Unknown kinds get rank 99 and so sort with the
    // last group.
    EXPECT_EQ(KindGroupOrder(86), 99);
    EXPECT_EQ(KindDetailOrder(200), 99);
}

TEST(CommonView, ListComparatorKeys) {
    std::vector<ZpSymNode> nodes(4);
    // Rows 0 and 2 share both address and kind, which forces the comparator to its tie-breaks.
    const std::uint64_t address[] = {0x100, 0x200, 0x100, 0x50};
    const std::uint8_t kind[] = {ZK_FNC, ZK_GVR, ZK_FNC, ZK_CLS};
    for (int i = 0; i < 4; ++i) {
        nodes[i].m_Id = 10 + (3 - i);  // node ids descend with the rows
        nodes[i].kind = kind[i];
        nodes[i].address = address[i];
        nodes[i].nameId = 100 + i;
    }
    std::vector<CommonListRow> rows(4);
    for (int i = 0; i < 4; ++i) {
        rows[i].node1 = &nodes[i];
        rows[i].handle = 1000 + i;
        rows[i].depth = 1;
    }
    auto sorted = [&](int key, bool ascending, std::function<std::int64_t(const ZpSymNode&, bool)> rank = {}) {
        CommonListSortParam p;
        p.key = key;
        p.ascending = ascending;
        // Names run against the index: rows 0 to 3 are called "100", "99", "98" and "97".
        p.name = [](const ZpSymNode& n, bool) { return QString::number(200 - n.nameId); };
        p.nameRank = rank;
        std::vector<int> order = {0, 1, 2, 3};
        // A stable sort keeps rows that compare equal in index order, so the expected order is
        // exact even for a tie.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return CompareListItemPairs(&rows[a], &rows[b], p) < 0; });
        return order;
    };
    // Key 4 descending: higher address first; equal addresses by ascending node id.
    EXPECT_EQ(sorted(4, false), (std::vector<int>{1, 2, 0, 3}));
    // Only the address follows the direction. Rows 2 and 0 at 0x100 stay in the order of their
    // ids, 11 before 13.
    EXPECT_EQ(sorted(4, true), (std::vector<int>{3, 2, 0, 1}));
    // Key 3 ignores the direction.
    EXPECT_EQ(sorted(3, true), sorted(3, false));
    // Functions before data before scopes; the two functions by name text.
    EXPECT_EQ(sorted(3, true), (std::vector<int>{0, 2, 1, 3}));
    // Places of the names ("100" < "97" < "98" < "99") order as the texts do; a
    // node without a place is compared by its text.
    for (std::int64_t unknown : {-2, 101, 102}) {
        // Gives name ids 100, 103, 102, 101 the places 0, 1, 2, 3, matching the text order. -1
        // means that no place is known; the value -2 matches no node, so in that round all four
        // have places.
        auto rank = [unknown](const ZpSymNode& n, bool) -> std::int64_t {
            if (std::int64_t(n.nameId) == unknown) return -1;
            return n.nameId == 100 ? 0 : 103 - std::int64_t(n.nameId) + 1;
        };
        for (int key : {0, 1, 3, 5})
            for (bool asc : {true, false}) EXPECT_EQ(sorted(key, asc, rank), sorted(key, asc)) << key << asc << unknown;
    }
    // One symbol's rows keep handle order under every key.
    nodes[2] = nodes[0];
    // The two rows now show the same node and differ in their handles, 1000 and 1002. The name
    // callbacks are left empty, so the handle has to decide, and in both directions alike.
    for (int key = 0; key < 6; ++key) {
        for (bool asc : {true, false}) {
            CommonListSortParam p;
            p.key = key;
            p.ascending = asc;
            EXPECT_LT(CompareListItemPairs(&rows[0], &rows[2], p), 0) << key;
            EXPECT_GT(CompareListItemPairs(&rows[2], &rows[0], p), 0) << key;
        }
    }
    // A null row sorts before a real one, whichever side it is on.
    EXPECT_LT(CompareListItemPairs(nullptr, &rows[0], {}), 0);
    EXPECT_GT(CompareListItemPairs(&rows[0], nullptr, {}), 0);
}

TEST(CommonView, FindFlagsFromTheRecord) {
    struct Row {
        CommonFindRecord r;
        std::uint32_t flags;
    } rows[] = {{{"a", true, false, false, false}, 0x1},
                {{"a", false, false, false, false}, 0x8000001},
                {{"a", true, true, true, true}, 0x1 | 0x4000000 | 0x400000 | 0x2000000}};
    // A false first switch adds 0x8000000. The last record sets the other three together, so it
    // proves their sum but not which switch gives which bit.
    for (const auto& row : rows) EXPECT_EQ(FindTreeFlags(row.r), row.flags);
}

TEST(CommonView, QualifyListItemName) {
    // A fake tree: item i's parent is parents[i]; its row shows nodes[i].
    std::vector<ZpSymNode> nodes(6);
    const std::uint8_t kinds[] = {ZK_NSP, ZK_GVR, ZK_MBN, ZK_MBN, ZK_BCL, ZK_STR};
    const char* names[] = {"ns", "s", "m", "k", "base", "S"};
    for (int i = 0; i < 6; ++i) {
        nodes[i].kind = kinds[i];
        nodes[i].nameId = std::uint64_t(i);
    }
    std::map<std::uintptr_t, std::uintptr_t> parents = {{2, 1}, {1, 0}, {3, 5}, {5, 0}};
    std::vector<CommonListRow> rows(6);
    for (int i = 0; i < 6; ++i) rows[i].node1 = &nodes[i];
    CommonTreeAccess tree;
    // Item handles are plain indexes into the rows here; an item without an entry has parent 0.
    tree.parent = [&](std::uintptr_t item) { return parents.count(item) ? parents[item] : std::uintptr_t(0); };
    tree.row = [&](std::uintptr_t item) { return &rows[item]; };
    tree.name = [&](const ZpSymNode& n, bool) { return QString::fromLatin1(names[n.nameId]); };
    tree.classOfType = [](const ZpSymNode&, bool) { return QStringLiteral("Class"); };

    QString text = "m";
    rows[2].depth = 2;
    EXPECT_TRUE(QualifyListItemName(text, tree, 2, rows[2]));
    EXPECT_EQ(text, "s.m") << "a data parent ends the walk";
    text = "s";
    rows[1].depth = 1;
    EXPECT_TRUE(QualifyListItemName(text, tree, 1, rows[1]));
    EXPECT_EQ(text, "s") << "a namespace parent stops";
    text = "k";
    rows[3].depth = 1;
    EXPECT_TRUE(QualifyListItemName(text, tree, 3, rows[3]));
    EXPECT_EQ(text, "k") << "a struct parent is a scope";
    // With this flag, an address and a data parent, the class of the type qualifies the name
    // instead of the parent: "Class::k", not "s.k". The result also turns false.
    nodes[3].flags = 0x8;
    nodes[3].address = 0x10;
    parents[3] = 1;
    text = "k";
    EXPECT_FALSE(QualifyListItemName(text, tree, 3, rows[3]));
    EXPECT_EQ(text, "Class::k");
    text = "base";
    // A base class row keeps its text but returns false, so the return value does not tell whether
    // the text was changed.
    EXPECT_FALSE(QualifyListItemName(text, tree, 4, rows[4]));
    EXPECT_EQ(text, "base");
    text.clear();
    EXPECT_TRUE(QualifyListItemName(text, tree, 2, rows[2]));
}

TEST(CommonView, ColourOptions) {
    std::map<ZepOptionKey, QString> options = {
        {opt::kListColourNormal, "000000"}, {opt::kListColourChanged, "FF0000"}, {opt::kListColourAdded, "0x00FF00"}, {opt::kListColourDeleted, "123456"},
        {opt::kGraphFocusColour, "0000FF"}};
    CCommonView view([&](const ZepOptionKey& k) { return options.count(k) ? options[k] : QString(); });
    // Filled with 9 so that an output the call leaves alone shows up as a mismatch.
    std::uint32_t c[5] = {9, 9, 9, 9, 9};
    view.GetCompareColors(c[0], c[1], c[2], c[3], c[4]);
    // The fifth colour has no entry in the map; the view supplies 0x3CB371 for it by itself.
    const std::uint32_t want[5] = {0x000000, 0x0000FF, 0x00FF00, 0x563412, 0x3CB371};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i], want[i]) << i;
    std::uint32_t o[4] = {};
    view.GetCompareColorOptions(o[0], o[1], o[2], o[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], want[i]) << i;
    std::uint32_t focus = 0;
    view.GetGraphColorOption(focus);
    EXPECT_EQ(focus, 0xFF0000u);
}

TEST(CommonView, DiffStates) {
    std::map<ZepOptionKey, QString> options;
    CCommonView view([&](const ZepOptionKey& k) { return options.count(k) ? options[k] : QString(); });
    // The fake reader knows three answers: 0 for the pair 1 and 2, 1 when the first id is 3, and
    // -1 for the rest.
    view.SetDiffFlagReader([](std::uint64_t a, std::uint64_t b) { return a == 1 && b == 2 ? 0 : a == 3 ? 1 : -1; });
    CZpProgram program;
    view.LoadDiffOptions();
    EXPECT_EQ(view.GetAsmDiffStateById(1, 2, program), 0);
    // Source comparison is still off, so the state is 16 although the reader would answer 0 for
    // this pair.
    EXPECT_EQ(view.GetSourceDiffStateById(1, 2, program), 16);
    options[opt::kCompareSources] = "True";
    view.LoadDiffOptions();
    // With the switch on, the reader's 0, 1 and -1 become the states 32, 64 and 16.
    struct Row {
        std::uint64_t id1, id2;
        int state;
    } rows[] = {{1, 2, 32}, {3, 4, 64}, {5, 6, 16}};
    for (const auto& r : rows) EXPECT_EQ(view.GetSourceDiffStateById(r.id1, r.id2, program), r.state) << r.id1;
    ZpSymNode a, b;
    a.m_Id = 3;
    b.m_Id = 9;
    // The node overload goes by m_Id: 3 and 9 make the reader answer 1, hence 64. The disassembly
    // switch was never set, so that state stays 0.
    EXPECT_EQ(view.GetSourceDiffState(a, b, program), 64);
    EXPECT_EQ(view.GetAsmDiffState(a, b, program), 0);
}

TEST(CommonView, ListComparatorTypeAndFileKeys) {
    // Rows 0-3: type texts and declaring files; handles ascend with the index.
    const char* types[] = {"int", "Char", "INT", "bool"};
    // Indexed by row; the values are indexes into the paths below, and 0 means that no file is
    // known.
    const std::uint64_t files[] = {7, 0, 5, 6};
    const char* paths[] = {"", "", "", "", "", "/b.c", "/B.c", "/a.c"};
    std::vector<ZpSymNode> nodes(4);
    std::vector<CommonListRow> rows(4);
    for (int i = 0; i < 4; ++i) {
        nodes[i].m_Id = 10 + i;
        nodes[i].kind = ZK_GVR;
        nodes[i].nameId = std::uint64_t(i);
        nodes[i].typeId = std::uint64_t(i);
        rows[i].node1 = &nodes[i];
        rows[i].handle = 1000 + i;
    }
    auto sorted = [&](int key, bool ascending) {
        CommonListSortParam p;
        p.key = key;
        p.ascending = ascending;
        // Names descend with the index, so a name tie-break reverses the rows.
        p.name = [](const ZpSymNode& n, bool) { return QString::number(9 - n.nameId); };
        p.typeText = [&](const ZpSymNode& n, bool) { return QString(types[n.typeId]); };
        p.declFileId = [&](const ZpSymNode& n, bool) { return files[n.nameId]; };
        p.filePath = [&](std::uint64_t id) { return QString(paths[id]); };
        std::vector<int> order = {0, 1, 2, 3};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return CompareListItemPairs(&rows[a], &rows[b], p) < 0; });
        return order;
    };
    // Ascending gives bool, Char, INT, int. Descending turns the types round, but row 2 (name "7")
    // still comes before row 0 (name "9").
    struct Case {
        int key;
        bool ascending;
        std::vector<int> order;
    } cases[] = {
        // "int" and "INT" tie without case, then by name (row 2 first).
        {6, true, {3, 1, 2, 0}},
        {6, false, {2, 0, 1, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(c.key, c.ascending), c.order) << c.key << " " << c.ascending;
    // Declaring files: row 0 "/a.c", row 1 none, row 2 "/b.c", row 3 "/B.c".
    struct Pair {
        int a, b;
        bool ascending;
        int sign;
    } pairs[] = {
        {0, 2, true, -1}, {0, 2, false, 1}, {0, 3, true, -1},  // paths without case
        {3, 2, true, -1}, {3, 2, false, -1},                   // same path: names, no direction
        {1, 0, true, -1}, {1, 0, false, -1}, {1, 2, true, 1},  // no file: names
    };
    for (const auto& c : pairs) {
        CommonListSortParam p;
        p.key = 7;
        p.ascending = c.ascending;
        p.name = [](const ZpSymNode& n, bool) { return QString::number(9 - n.nameId); };
        p.declFileId = [&](const ZpSymNode& n, bool) { return files[n.nameId]; };
        p.filePath = [&](std::uint64_t id) { return QString(paths[id]); };
        const int r = CompareListItemPairs(&rows[c.a], &rows[c.b], p);
        // The size of the comparator's result carries no meaning, so it is reduced to its sign
        // first.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << c.a << " " << c.b << " " << c.ascending;
    }
}
