/*
 * Answers what a symbol kind is called, how it ranks and which family it belongs to. One constant
 * table of rows feeds the names and ranks, while switches over the code do the folding and the
 * tests. The name and rank maps are built from the rows on the first call that needs them and only
 * read afterwards. Folding, kind tests and metrics groups look at the low 8 bits of the argument,
 * whereas name and rank lookups treat a value above 255 as unknown. The column captions, dynamic
 * section names and CLI keywords are separate constant tables that share no state with the kinds.
 */
#include "zp_kind.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The two ranks are independent: code 63 has a group rank but no order rank, and code 72 has an
// order rank but no group rank. A rank must fit in 0 to 255, because the maps store it as uint8_t.
struct KindRow {
    uint8_t code;
    const char* shortName;
    // An empty text still makes an entry: code 61 is a key of the display name map and code 31 is
    // not, although KindDisplayName returns an empty text for both.
    const char16_t* displayName;  // null: no entry
    int groupRank;                // -1: no entry
    int orderRank;
};

// Rows must stand in code order without gaps, because KindShortName indexes by position while the
// maps use the code field. A row out of place would give a kind one row's short name and another
// row's display name and ranks.
const KindRow kKinds[kZpKindCount] = {
    {0, "Unk", u"", 99, 99},
    {1, "TOP", u"プログラムファイル", 99, 99},
    {2, "SEC", u"セクション", 99, 99},
    {3, "SRC", u"ソースファイル", 60, 80},
    {4, "INC", u"インクルードファイル", 61, 81},
    {5, "NSP", u"名前空間", 40, 70},
    {6, "CLS", u"クラス", 40, 72},
    {7, "STR", u"構造体", 40, 77},
    {8, "UNI", u"共用体", 40, 78},
    {9, "ENM", u"列挙体", 40, 79},
    {10, "BCL", u"基本クラス", 0, 0},
    {11, "MBN", u"メンバ", 10, 4},
    {12, "MBB", u"メンバ", 10, 5},
    {13, "MBE", u"列挙子", 10, 12},
    {14, "FNC", u"関数", 20, 21},
    {15, "IFN", u"インライン関数", 20, 22},
    {16, "FLA", u"関数ラベル(codeラベル)", 20, 23},
    {17, "VLA", u"変数ラベル(dataラベル)", 30, 46},
    {18, "NLA", u"定数ラベル(notypeラベル)", 20, 26},
    {19, "GVR", u"グローバル変数", 30, 36},
    {20, "FVR", u"関数内スタティック変数", -1, -1},
    {21, "SVR", u"スタティック変数", 30, 44},
    {22, "PAR", u"関数引数", -1, -1},
    {23, "LVR", u"ローカル変数", -1, -1},
    {24, "UFN", u"関連未検出関数", 20, 24},
    {25, "UFL", u"関連未検出関数ラベル(codeラベル)", 20, 25},
    {26, "UVL", u"関連未検出変数ラベル(dataラベル)", 30, 63},
    {27, "UNL", u"関連未検出定数ラベル(notypeラベル)", 20, 27},
    {28, "UGV", u"関連未検出グローバル変数", 30, 53},
    {29, "UFV", u"関連未検出関数内スタティック変数", -1, -1},
    {30, "USV", u"関連未検出スタティック変数", 30, 61},
    {31, "SRD", nullptr, -1, -1},
    {32, "IND", nullptr, -1, -1},
    {33, "GCL", u"クラス グローバル変数", 30, 30},
    {34, "GST", u"構造体 グローバル変数", 30, 32},
    {35, "GUN", u"共用体 グローバル変数", 30, 34},
    {36, "SCL", u"クラス スタティック変数", 30, 38},
    {37, "SST", u"構造体 スタティック変数", 30, 40},
    {38, "SUN", u"共用体 スタティック変数", 30, 42},
    {39, "UGC", u"関連未検出 クラス グローバル変数", 30, 47},
    {40, "UGT", u"関連未検出 構造体 グローバル変数", 30, 49},
    {41, "UGU", u"関連未検出 共用体 グローバル変数", 30, 51},
    {42, "USC", u"関連未検出 クラス スタティック変数", 30, 55},
    {43, "USS", u"関連未検出 構造体 スタティック変数", 30, 57},
    {44, "USU", u"関連未検出 共用体 スタティック変数", 30, 59},
    {45, "MCL", u"クラス メンバ", 10, 1},
    {46, "MST", u"構造体 メンバ", 10, 2},
    {47, "MUN", u"共用体 メンバ", 10, 3},
    {48, "CST", u"クラス or 構造体", 40, 72},
    {49, "GCS", u"クラス or 構造体 グローバル変数", 30, 30},
    {50, "SCS", u"クラス or 構造体 スタティック変数", 30, 38},
    {51, "UGCS", u"関連未検出 クラス or 構造体 グローバル変数", 30, 47},
    {52, "USCS", u"関連未検出 クラス or 構造体 スタティック変数", 30, 55},
    {53, "MCS", u"クラス or 構造体 メンバ", 10, 1},
    {54, "FNC", u"関数(デマングル不可)", 20, 21},
    {55, "IFN", u"インライン関数(デマングル不可)", 20, 22},
    {56, "UFN", u"関連未検出関数(デマングル不可)", 20, 24},
    {57, "AFN", u"同アドレス関数グループ", 20, 21},
    {58, "UAFN", u"同アドレス未検出関数グループ", 20, 24},
    {59, "ELM", nullptr, -1, -1},
    {60, "GRP", nullptr, 20, 21},
    {61, "MAC", u"", 99, 99},
    {62, "RNM", nullptr, -1, -1},
    {63, "RCL", nullptr, 40, -1},
    {64, "ITF", u"インターフェース", 40, 75},
    {65, "DLG", u"デリゲート", 40, 76},
    {66, "MTD", u"メソッド", 20, 15},
    {67, "SMD", u"スタティック メソッド", 20, 13},
    {68, "FLD", u"フィールド", 8, 8},
    {69, "SFD", u"スタティック フィールド", 8, 6},
    {70, "PRP", u"プロパティ", 8, 10},
    {71, "EVT", u"イベント", 8, 11},
    // The module has no short name of its own: the probe prints the next kind's.
    {72, "UMT", u"モジュール", -1, 82},
    {73, "UMT", u"関連未検出メソッド", 20, 20},
    {74, "USM", u"関連未検出スタティック メソッド", 20, 18},
    {75, "UFL", u"関連未検出フィールド", 8, 9},
    {76, "USF", u"関連未検出スタティック フィールド", 8, 7},
    {77, "ACL", u"抽象クラス", 40, 73},
    {78, "GCL", u"ジェネリッククラス", 40, 74},
    {79, "AMD", u"抽象メソッド", 20, 16},
    {80, "GMD", u"ジェネリックメソッド", 20, 17},
    {81, "SGMD", u"スタティック ジェネリックメソッド", 20, 14},
    {82, "UGMD", nullptr, -1, -1},
    {83, "USGMD", u"関連未検出スタティック ジェネリックメソッド", 20, 19},
    {84, "EVTINS", u"イベント", 8, 11},
    {85, "EVTREF", nullptr, 8, 11},
};

// Being noreturn lets the lookups go on to use their iterator after the test without a further
// return path.
[[noreturn]] void MissingKey() { throw std::out_of_range("invalid map<K, T> key"); }

// Tables are built by inserting pairs in order; a key already present keeps its value.
template <class Map, class K, class V>
void InsertFirst(Map& m, K key, V value) {
    m.emplace(key, std::move(value));
}

}  // namespace

// Short names are not unique, so they cannot be turned back into a code: 14 and 54 both give
// "FNC", 25 and 75 both give "UFL".
const char* KindShortName(unsigned kind) { return kind < kZpKindCount ? kKinds[kind].shortName : ""; }

std::u16string KindDisplayName(unsigned kind) {
    const auto& t = KindDisplayNameTable();
    // The search sees only the low 8 bits, so the range test on the next line has to discard false
    // hits: 270 is cut to 14 and finds that row, but the result is still empty.
    auto it = t.find(static_cast<uint8_t>(kind));
    return kind <= 0xFF && it != t.end() ? it->second : std::u16string();
}

// Only undetected function kinds and the group kind 58 change here; undetected data kinds such as
// 28 or 75 come back as they are. Kind 56 becomes 54 and not 14, so the form that could not be
// demangled is kept; a caller that wants the base kind folds the result as well.
uint8_t KindWithRelationsFound(unsigned kind) {
    const uint8_t k = static_cast<uint8_t>(kind);
    switch (k) {
        case 24: return 14;
        case 25: return 16;
        case 27: return 18;
        case 56: return 54;
        case 58: return 57;
        case 73: return 66;
        case 74: return 67;
        case 82: return 80;
        case 83: return 81;
        default: return k;
    }
}

// Drops the class, struct or union flavour of variables and members, the mark for names that
// cannot be demangled, and the static mark of .NET fields. Undetected kinds stay undetected: 41
// becomes 28, not 19. No result is itself a case of the switch, so folding twice equals folding
// once; a new case must keep that.
uint8_t FoldSymbolKind(unsigned kind) {
    const uint8_t k = static_cast<uint8_t>(kind);
    switch (k) {
        case 33: case 34: case 35: case 49: return 19;
        case 36: case 37: case 38: case 50: return 21;
        case 39: case 40: case 41: case 51: return 28;
        case 42: case 43: case 44: case 52: return 30;
        case 45: case 46: case 47: case 53: return 11;
        case 54: return 14;
        case 55: return 15;
        case 56: return 24;
        case 69: return 68;
        case 76: return 75;
        default: return k;
    }
}

// Folding first lets 54, 55 and 56 pass through their base kinds 14, 15 and 24. Code labels and
// notype labels count as functions, data labels do not, and neither do the same-address groups 57
// and 58.
bool IsFunctionSymbolKind(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 14: case 15: case 16: case 18: case 24: case 25: case 27: case 66:
        case 67: case 73: case 74: case 79: case 80: case 81: case 82: case 83:
            return true;
        default:
            return false;
    }
}

ZpMetricsGroup MetricsGroupOfKind(unsigned kind) {
    using G = ZpMetricsGroup;
    // The .NET kinds are matched before folding, because folding turns 69 into 68 and 76 into 75
    // and would count static fields as plain ones.
    switch (static_cast<uint8_t>(kind)) {
        case 66: case 79: case 80: return G::kMethod;
        case 67: case 81: return G::kStaticMethod;
        case 73: case 82: return G::kUndetectedMethod;
        case 74: case 83: return G::kUndetectedStaticMethod;
        case 68: return G::kField;
        case 69: return G::kStaticField;
        case 75: return G::kUndetectedField;
        case 76: return G::kUndetectedStaticField;
        default: break;
    }
    // The remaining kinds are matched by base kind: 44 folds to 30 and lands in
    // kUndetectedStaticField. Passing IsFunctionSymbolKind or IsDataSymbolKind does not imply a
    // group: the notype label 18 and the data label 17 both end in kNone.
    switch (FoldSymbolKind(kind)) {
        case 14: case 15: case 16: return G::kMethod;
        case 24: case 25: return G::kUndetectedMethod;
        case 11: case 12: case 19: return G::kField;
        case 20: case 21: return G::kStaticField;
        case 28: return G::kUndetectedField;
        case 29: case 30: return G::kUndetectedStaticField;
        default: return G::kNone;
    }
}

// Members (11, 12), arguments (22) and locals (23) are not data symbols here, although
// MetricsGroupOfKind counts members as fields. Static .NET fields pass because 69 folds to 68 and
// 76 to 75.
bool IsDataSymbolKind(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 75:
            return true;
        default:
            return false;
    }
}

// Whatever passes here also passes IsDataSymbolKind, so the two lists have to be changed together.
// For example, 41 folds to 28 and is accepted by both.
bool IsUndetectedDataSymbolKind(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 26: case 28: case 29: case 30: case 75: case 76:
            return true;
        default:
            return false;
    }
}

bool IsScopeSymbolKind(unsigned kind) {
    switch (static_cast<uint8_t>(kind)) {
        case 5: case 6: case 7: case 8: case 9: case 48: case 62: case 63: case 64: case 65: case 77: case 78:
            return true;
        default:
            return false;
    }
}

// The table is a function-local static, so the language builds it once, even when several threads
// make the first call, and other static initialisers can already use it. The returned reference
// stays valid until static objects are destroyed at exit.
const std::map<uint8_t, std::u16string>& KindDisplayNameTable() {
    static const auto table = [] {
        std::map<uint8_t, std::u16string> m;
        for (const KindRow& r : kKinds)
            if (r.displayName) InsertFirst(m, r.code, std::u16string(r.displayName));
        return m;
    }();
    return table;
}

// Rank 0 is a real entry, as for code 10; only a negative rank keeps a kind out of the map and
// makes KindGroupRank throw.
const std::map<uint8_t, uint8_t>& KindGroupRankTable() {
    static const auto table = [] {
        std::map<uint8_t, uint8_t> m;
        for (const KindRow& r : kKinds)
            if (r.groupRank >= 0) InsertFirst(m, r.code, static_cast<uint8_t>(r.groupRank));
        return m;
    }();
    return table;
}

const std::map<uint8_t, uint8_t>& KindOrderRankTable() {
    static const auto table = [] {
        std::map<uint8_t, uint8_t> m;
        for (const KindRow& r : kKinds)
            if (r.orderRank >= 0) InsertFirst(m, r.code, static_cast<uint8_t>(r.orderRank));
        return m;
    }();
    return table;
}

namespace {
int RankOf(const std::map<uint8_t, uint8_t>& table, unsigned kind) {
    // Tested before the cast, since 270 would otherwise be cut to 14 and return the rank of
    // another kind.
    if (kind > 0xFF) MissingKey();
    auto it = table.find(static_cast<uint8_t>(kind));
    if (it == table.end()) MissingKey();
    return it->second;
}
}  // namespace

int KindGroupRank(unsigned kind) { return RankOf(KindGroupRankTable(), kind); }
// Ranks are not unique: 6 and 48 share order rank 72, so a sort by rank needs a further key to
// tell such kinds apart.
int KindOrderRank(unsigned kind) { return RankOf(KindOrderRankTable(), kind); }

const std::map<int, std::u16string>& ListColumnCaptionTable() {
    static const std::map<int, std::u16string> table = {
        {0, u"名前"}, {1, u"名前"}, {3, u"種類"}, {4, u"アドレス"}, {5, u"サイズ"}, {6, u"型"}, {7, u"ソース"},
    };
    return table;
}

// Unlike the rank lookups, an unknown column is no error: column 2 has no row and yields an empty
// caption.
std::u16string ListColumnCaption(int column) {
    const auto& t = ListColumnCaptionTable();
    auto it = t.find(column);
    return it == t.end() ? std::u16string() : it->second;
}

const std::map<int, std::string>& DynamicSectionNameTable() {
    static const std::map<int, std::string> table = {
        {0, ".plt"}, {1, ".rel.dyn"}, {2, ".rela.dyn"}, {3, ".rel.plt"}, {4, ".rela.plt"}, {5, ".dynsym"}, {6, ".got"},
    };
    return table;
}

// The reference points into the static table, so callers may keep it without copying.
const std::string& DynamicSectionName(int kind) {
    const auto& t = DynamicSectionNameTable();
    auto it = t.find(kind);
    if (it == t.end()) MissingKey();
    return it->second;
}

// The comparison is exact and case-sensitive, so "System.Int32" gives "int" while "Int32" or
// "System.Int32[]" comes back unchanged. The result can hold a space, as in "native int", and
// cannot be mapped back, since two delegate types share one keyword.
std::string CliTypeKeyword(std::string_view cliTypeName) {
    static const std::pair<std::string_view, std::string_view> kPairs[] = {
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
    };
    for (const auto& [cli, keyword] : kPairs)
        if (cli == cliTypeName) return std::string(keyword);
    return std::string(cliTypeName);
}
