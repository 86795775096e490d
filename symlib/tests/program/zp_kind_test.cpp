#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "zp_kind.h"

namespace {

enum Tests { kCode = 1, kData = 2, kUndetected = 4, kScope = 8 };

struct KindRow {
    int code;
    const char* shortName;
    const char16_t* display;  // null: no entry
    int fold;
    int tests;
    int groupRank;  // -1: no entry
    int orderRank;
};

const KindRow kKindRows[] = {
    {0, "Unk", u"", 0, 0, 99, 99},
    {1, "TOP", u"プログラムファイル", 1, 0, 99, 99},
    {2, "SEC", u"セクション", 2, 0, 99, 99},
    {3, "SRC", u"ソースファイル", 3, 0, 60, 80},
    {4, "INC", u"インクルードファイル", 4, 0, 61, 81},
    {5, "NSP", u"名前空間", 5, kScope, 40, 70},
    {6, "CLS", u"クラス", 6, kScope, 40, 72},
    {7, "STR", u"構造体", 7, kScope, 40, 77},
    {8, "UNI", u"共用体", 8, kScope, 40, 78},
    {9, "ENM", u"列挙体", 9, kScope, 40, 79},
    {10, "BCL", u"基本クラス", 10, 0, 0, 0},
    {11, "MBN", u"メンバ", 11, 0, 10, 4},
    {12, "MBB", u"メンバ", 12, 0, 10, 5},
    {13, "MBE", u"列挙子", 13, 0, 10, 12},
    {14, "FNC", u"関数", 14, kCode, 20, 21},
    {15, "IFN", u"インライン関数", 15, kCode, 20, 22},
    {16, "FLA", u"関数ラベル(codeラベル)", 16, kCode, 20, 23},
    {17, "VLA", u"変数ラベル(dataラベル)", 17, kData, 30, 46},
    {18, "NLA", u"定数ラベル(notypeラベル)", 18, kCode, 20, 26},
    {19, "GVR", u"グローバル変数", 19, kData, 30, 36},
    {20, "FVR", u"関数内スタティック変数", 20, kData, -1, -1},
    {21, "SVR", u"スタティック変数", 21, kData, 30, 44},
    {22, "PAR", u"関数引数", 22, 0, -1, -1},
    {23, "LVR", u"ローカル変数", 23, 0, -1, -1},
    {24, "UFN", u"関連未検出関数", 24, kCode, 20, 24},
    {25, "UFL", u"関連未検出関数ラベル(codeラベル)", 25, kCode, 20, 25},
    {26, "UVL", u"関連未検出変数ラベル(dataラベル)", 26, kData|kUndetected, 30, 63},
    {27, "UNL", u"関連未検出定数ラベル(notypeラベル)", 27, kCode, 20, 27},
    {28, "UGV", u"関連未検出グローバル変数", 28, kData|kUndetected, 30, 53},
    {29, "UFV", u"関連未検出関数内スタティック変数", 29, kData|kUndetected, -1, -1},
    {30, "USV", u"関連未検出スタティック変数", 30, kData|kUndetected, 30, 61},
    {31, "SRD", nullptr, 31, 0, -1, -1},
    {32, "IND", nullptr, 32, 0, -1, -1},
    {33, "GCL", u"クラス グローバル変数", 19, kData, 30, 30},
    {34, "GST", u"構造体 グローバル変数", 19, kData, 30, 32},
    {35, "GUN", u"共用体 グローバル変数", 19, kData, 30, 34},
    {36, "SCL", u"クラス スタティック変数", 21, kData, 30, 38},
    {37, "SST", u"構造体 スタティック変数", 21, kData, 30, 40},
    {38, "SUN", u"共用体 スタティック変数", 21, kData, 30, 42},
    {39, "UGC", u"関連未検出 クラス グローバル変数", 28, kData|kUndetected, 30, 47},
    {40, "UGT", u"関連未検出 構造体 グローバル変数", 28, kData|kUndetected, 30, 49},
    {41, "UGU", u"関連未検出 共用体 グローバル変数", 28, kData|kUndetected, 30, 51},
    {42, "USC", u"関連未検出 クラス スタティック変数", 30, kData|kUndetected, 30, 55},
    {43, "USS", u"関連未検出 構造体 スタティック変数", 30, kData|kUndetected, 30, 57},
    {44, "USU", u"関連未検出 共用体 スタティック変数", 30, kData|kUndetected, 30, 59},
    {45, "MCL", u"クラス メンバ", 11, 0, 10, 1},
    {46, "MST", u"構造体 メンバ", 11, 0, 10, 2},
    {47, "MUN", u"共用体 メンバ", 11, 0, 10, 3},
    {48, "CST", u"クラス or 構造体", 48, kScope, 40, 72},
    {49, "GCS", u"クラス or 構造体 グローバル変数", 19, kData, 30, 30},
    {50, "SCS", u"クラス or 構造体 スタティック変数", 21, kData, 30, 38},
    {51, "UGCS", u"関連未検出 クラス or 構造体 グローバル変数", 28, kData|kUndetected, 30, 47},
    {52, "USCS", u"関連未検出 クラス or 構造体 スタティック変数", 30, kData|kUndetected, 30, 55},
    {53, "MCS", u"クラス or 構造体 メンバ", 11, 0, 10, 1},
    {54, "FNC", u"関数(デマングル不可)", 14, kCode, 20, 21},
    {55, "IFN", u"インライン関数(デマングル不可)", 15, kCode, 20, 22},
    {56, "UFN", u"関連未検出関数(デマングル不可)", 24, kCode, 20, 24},
    {57, "AFN", u"同アドレス関数グループ", 57, 0, 20, 21},
    {58, "UAFN", u"同アドレス未検出関数グループ", 58, 0, 20, 24},
    {59, "ELM", nullptr, 59, 0, -1, -1},
    {60, "GRP", nullptr, 60, 0, 20, 21},
    {61, "MAC", u"", 61, 0, 99, 99},
    {62, "RNM", nullptr, 62, kScope, -1, -1},
    {63, "RCL", nullptr, 63, kScope, 40, -1},
    {64, "ITF", u"インターフェース", 64, kScope, 40, 75},
    {65, "DLG", u"デリゲート", 65, kScope, 40, 76},
    {66, "MTD", u"メソッド", 66, kCode, 20, 15},
    {67, "SMD", u"スタティック メソッド", 67, kCode, 20, 13},
    {68, "FLD", u"フィールド", 68, kData, 8, 8},
    {69, "SFD", u"スタティック フィールド", 68, kData, 8, 6},
    {70, "PRP", u"プロパティ", 70, 0, 8, 10},
    {71, "EVT", u"イベント", 71, 0, 8, 11},
    {72, "UMT", u"モジュール", 72, 0, -1, 82},
    {73, "UMT", u"関連未検出メソッド", 73, kCode, 20, 20},
    {74, "USM", u"関連未検出スタティック メソッド", 74, kCode, 20, 18},
    {75, "UFL", u"関連未検出フィールド", 75, kData|kUndetected, 8, 9},
    {76, "USF", u"関連未検出スタティック フィールド", 75, kData|kUndetected, 8, 7},
    {77, "ACL", u"抽象クラス", 77, kScope, 40, 73},
    {78, "GCL", u"ジェネリッククラス", 78, kScope, 40, 74},
    {79, "AMD", u"抽象メソッド", 79, kCode, 20, 16},
    {80, "GMD", u"ジェネリックメソッド", 80, kCode, 20, 17},
    {81, "SGMD", u"スタティック ジェネリックメソッド", 81, kCode, 20, 14},
    {82, "UGMD", nullptr, 82, kCode, -1, -1},
    {83, "USGMD", u"関連未検出スタティック ジェネリックメソッド", 83, kCode, 20, 19},
    {84, "EVTINS", u"イベント", 84, 0, 8, 11},
    {85, "EVTREF", nullptr, 85, 0, 8, 11},
};

std::string OutOfRangeText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no exception";
}

TEST(ZpKind, EveryKind) {
    ASSERT_EQ(std::size(kKindRows), 86u);
    for (const KindRow& r : kKindRows) {
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(KindShortName(r.code), r.shortName);
        EXPECT_EQ(KindDisplayName(r.code), r.display ? std::u16string(r.display) : std::u16string());
        EXPECT_EQ(KindDisplayNameTable().count(r.code), r.display ? 1u : 0u);
        EXPECT_EQ(FoldSymbolKind(r.code), r.fold);
        EXPECT_EQ(IsFunctionSymbolKind(r.code), (r.tests & kCode) != 0);
        EXPECT_EQ(IsDataSymbolKind(r.code), (r.tests & kData) != 0);
        EXPECT_EQ(IsUndetectedDataSymbolKind(r.code), (r.tests & kUndetected) != 0);
        EXPECT_EQ(IsScopeSymbolKind(r.code), (r.tests & kScope) != 0);
        if (r.groupRank >= 0)
            EXPECT_EQ(KindGroupRank(r.code), r.groupRank);
        else
            EXPECT_EQ(OutOfRangeText([&] { KindGroupRank(r.code); }), "invalid map<K, T> key");
        if (r.orderRank >= 0)
            EXPECT_EQ(KindOrderRank(r.code), r.orderRank);
        else
            EXPECT_EQ(OutOfRangeText([&] { KindOrderRank(r.code); }), "invalid map<K, T> key");
    }
    EXPECT_EQ(KindDisplayNameTable().size(), 78u);
    EXPECT_EQ(KindGroupRankTable().size(), 76u);
    EXPECT_EQ(KindOrderRankTable().size(), 76u);
}

TEST(ZpKind, DecidedPointsAndEdges) {
    // The module has no short name of its own: it prints as the undetected method after it.
    EXPECT_STREQ(KindShortName(72), KindShortName(73));
    EXPECT_EQ(KindOrderRank(10), 0);
    EXPECT_EQ(KindOrderRank(3), 80);
    EXPECT_EQ(KindOrderRank(4), 81);
    EXPECT_EQ(KindDisplayName(61), u"");
    EXPECT_EQ(KindDisplayName(62), u"");
    EXPECT_FALSE(IsScopeSymbolKind(53));  // no folding in the scope test
    EXPECT_TRUE(IsScopeSymbolKind(48));
    // Only the low 8 bits count: node flags above the kind byte are ignored.
    EXPECT_EQ(FoldSymbolKind(0x100 | 69), 68);
    EXPECT_EQ(FoldSymbolKind(0x800 | 33), 19);
    EXPECT_TRUE(IsDataSymbolKind(0x800 | 69));
    EXPECT_TRUE(IsFunctionSymbolKind(0x300 | 54));
    EXPECT_TRUE(IsScopeSymbolKind(0x100 | 6));
    EXPECT_FALSE(IsScopeSymbolKind(0x100 | 53));
    EXPECT_STREQ(KindShortName(86), "");
    EXPECT_EQ(KindDisplayName(200), u"");
}

TEST(ZpConstantTables, ColumnCaptions) {
    const std::u16string expect[] = {u"名前", u"名前", u"", u"種類", u"アドレス", u"サイズ", u"型", u"ソース", u""};
    for (int id = 0; id < 9; ++id) EXPECT_EQ(ListColumnCaption(id), expect[id]) << id;
    EXPECT_EQ(ListColumnCaption(-1), u"");
}

TEST(ZpConstantTables, DynamicSectionNames) {
    const char* expect[] = {".plt", ".rel.dyn", ".rela.dyn", ".rel.plt", ".rela.plt", ".dynsym", ".got"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(DynamicSectionName(k), expect[k]);
    for (int k : {-1, 7, 100}) EXPECT_EQ(OutOfRangeText([&] { DynamicSectionName(k); }), "invalid map<K, T> key");
}

TEST(ZpConstantTables, CliKeywords) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"System.Enum", "enum"},
        {"System.MulticastDelegate", "delegate"},
        {"System.Delegate", "delegate"},
        {"System.Array", "array"},
        {"System.ValueType", "struct"},
        {"System.Boolean", "bool"},
        {"System.Byte", "byte"},
        {"System.SByte", "sbyte"},
        {"System.Char", "char"},
        {"System.Decimal", "decimal"},
        {"System.Double", "double"},
        {"System.Single", "float"},
        {"System.Int32", "int"},
        {"System.UInt32", "uint"},
        {"System.Int64", "long"},
        {"System.UInt64", "ulong"},
        {"System.Object", "object"},
        {"System.Int16", "short"},
        {"System.UInt16", "unsigned short"},
        {"System.IntPtr", "native int"},
        {"System.UIntPtr", "native uint"},
        {"System.TypedReference", "ref"},
        {"System.String", "string"},
        // No exact, case-sensitive match: the name stays.
        {"system.string", "system.string"},
        {"System.String ", "System.String "},
        {"System.Int32[]", "System.Int32[]"},
        {"Int32", "Int32"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CliTypeKeyword(c.in), c.out) << c.in;
}

}  // namespace
