#include "shell/common_view.h"

#include "framework/message_box.h"
#include "shell/zep_state_machine.h"
#include "symlib/mpu_reader.h"
#include "symlib/zp_kind.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

TEST(CommonView, HexToColorRef) {
    EXPECT_EQ(HexToColorRef("FF0000"), 0x0000FFu);
    EXPECT_EQ(HexToColorRef("0x00FF00"), 0x00FF00u);
    EXPECT_EQ(HexToColorRef("  123456zz"), 0x563412u);
    EXPECT_EQ(HexToColorRef("green", 0xABCDEF), 0xABCDEFu);
    EXPECT_EQ(HexToColorRef("", 7), 7u);
    EXPECT_EQ(HexToColorRef("FFFFFFFFFF", 7), 7u);
}

TEST(CommonView, ConfirmManyItems) {
    int asked = 0;
    SetMessageBoxHook([&](const QString& text, unsigned type) {
        ++asked;
        EXPECT_TRUE(text.contains("2001"));
        EXPECT_EQ(type, unsigned(ZEP_MB_OKCANCEL));
        return ZEP_IDCANCEL;
    });
    EXPECT_EQ(CCommonView::ConfirmManyItems(2000), ZEP_IDOK);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(CCommonView::ConfirmManyItems(2001), ZEP_IDCANCEL);
    EXPECT_EQ(asked, 1);
    SetMessageBoxHook({});
}

TEST(CommonView, MissingSourceText) {
    std::map<ZepOptionKey, QString> options = {{{132, 9080}, "/src/b1"}};
    CCommonView view([&](const ZepOptionKey& k) { return options.count(k) ? options[k] : QString(); });
    ProjectMode = 2;
    EXPECT_EQ(view.GetMissingSourceText(1), "分析対象外");
    EXPECT_EQ(view.GetMissingSourceText(2), "分析対象外");
    EXPECT_EQ(view.GetMissingSourceText(0), "定義ソース不明");
    options[{132, 9083}] = "/src/b2";
    EXPECT_EQ(view.GetMissingSourceText(2), "定義ソース不明");
    ProjectMode = 1;
    options.erase({132, 9080});
    EXPECT_EQ(view.GetMissingSourceText(1), "分析対象外");
    ProjectMode = 0;

    options = {{{176, 180}, "True"}, {{176, 804}, "true"}};
    view.LoadDiffOptions();
    EXPECT_TRUE(view.CompareDisassembly());
    EXPECT_FALSE(view.CompareSources());
}

TEST(CommonView, KindRanksCoverEveryKind) {
    std::set<int> detail;
    for (unsigned k = 0; k < 86; ++k) {
        const int g = KindGroupOrder(k);
        EXPECT_TRUE(g == 0 || g == 8 || g == 10 || g == 20 || g == 30 || g == 40 || g == 60 || g == 61 || g == 99) << k;
        detail.insert(KindDetailOrder(k));
        for (unsigned j = 0; j < 86; ++j)
            if (KindGroupOrder(k) < KindGroupOrder(j)) EXPECT_LT(KindDetailOrder(k), KindDetailOrder(j)) << k << " " << j;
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
    EXPECT_EQ(KindGroupOrder(86), 99);
    EXPECT_EQ(KindDetailOrder(200), 99);
}

TEST(CommonView, ListComparatorKeys) {
    std::vector<ZpSymNode> nodes(4);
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
    auto sorted = [&](int key, bool ascending) {
        CommonListSortParam p;
        p.key = key;
        p.ascending = ascending;
        p.name = [](const ZpSymNode& n, bool) { return QString::number(200 - n.nameId); };
        std::vector<int> order = {0, 1, 2, 3};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return CompareListItemPairs(&rows[a], &rows[b], p) < 0; });
        return order;
    };
    // Key 4 descending: higher address first; equal addresses by ascending node id.
    EXPECT_EQ(sorted(4, false), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(sorted(4, true), (std::vector<int>{3, 2, 0, 1}));
    // Key 3 ignores the direction.
    EXPECT_EQ(sorted(3, true), sorted(3, false));
    // Functions before data before scopes; the two functions by name text.
    EXPECT_EQ(sorted(3, true), (std::vector<int>{0, 2, 1, 3}));
    // One symbol's rows keep handle order under every key.
    nodes[2] = nodes[0];
    for (int key = 0; key < 6; ++key) {
        for (bool asc : {true, false}) {
            CommonListSortParam p;
            p.key = key;
            p.ascending = asc;
            EXPECT_LT(CompareListItemPairs(&rows[0], &rows[2], p), 0) << key;
            EXPECT_GT(CompareListItemPairs(&rows[2], &rows[0], p), 0) << key;
        }
    }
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
    nodes[3].flags = 0x8;
    nodes[3].address = 0x10;
    parents[3] = 1;
    text = "k";
    EXPECT_FALSE(QualifyListItemName(text, tree, 3, rows[3]));
    EXPECT_EQ(text, "Class::k");
    text = "base";
    EXPECT_FALSE(QualifyListItemName(text, tree, 4, rows[4]));
    EXPECT_EQ(text, "base");
    text.clear();
    EXPECT_TRUE(QualifyListItemName(text, tree, 2, rows[2]));
}
