// Symbol node kinds: codes, names, folding onto base kinds, the kind tests,
// the rank tables, and the other constant tables built at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum Zp_Kind : uint8_t {
    ZK_UNK = 0,
    ZK_TOP = 1,
    ZK_SEC = 2,
    ZK_SRC = 3,
    ZK_INC = 4,
    ZK_NSP = 5,
    ZK_CLS = 6,
    ZK_STR = 7,
    ZK_UNI = 8,
    ZK_ENM = 9,
    ZK_BCL = 10,
    ZK_MBN = 11,
    ZK_MBB = 12,
    ZK_MBE = 13,
    ZK_FNC = 14,
    ZK_IFN = 15,
    ZK_FLA = 16,
    ZK_VLA = 17,
    ZK_NLA = 18,
    ZK_GVR = 19,
    ZK_FVR = 20,
    ZK_SVR = 21,
    ZK_PAR = 22,
    ZK_LVR = 23,
    ZK_UFN = 24,
    ZK_UFL = 25,
    ZK_UVL = 26,
    ZK_UNL = 27,
    ZK_UGV = 28,
    ZK_UFV = 29,
    ZK_USV = 30,
    ZK_SRD = 31,
    ZK_IND = 32,
    ZK_GCL = 33,
    ZK_GST = 34,
    ZK_GUN = 35,
    ZK_SCL = 36,
    ZK_SST = 37,
    ZK_SUN = 38,
    ZK_UGC = 39,
    ZK_UGT = 40,
    ZK_UGU = 41,
    ZK_USC = 42,
    ZK_USS = 43,
    ZK_USU = 44,
    ZK_MCL = 45,
    ZK_MST = 46,
    ZK_MUN = 47,
    ZK_CST = 48,
    ZK_GCS = 49,
    ZK_SCS = 50,
    ZK_UGCS = 51,
    ZK_USCS = 52,
    ZK_MCS = 53,
    ZK_FNC_ND = 54,
    ZK_IFN_ND = 55,
    ZK_UFN_ND = 56,
    ZK_AFN = 57,
    ZK_UAFN = 58,
    ZK_ELM = 59,
    ZK_GRP = 60,
    ZK_MAC = 61,
    ZK_RNM = 62,
    ZK_RCL = 63,
    ZK_ITF = 64,
    ZK_DLG = 65,
    ZK_MTD = 66,
    ZK_SMD = 67,
    ZK_FLD = 68,
    ZK_SFD = 69,
    ZK_PRP = 70,
    ZK_EVT = 71,
    ZK_MOD = 72,
    ZK_UMT = 73,
    ZK_USM = 74,
    ZK_UFLD = 75,
    ZK_USFD = 76,
    ZK_ACL = 77,
    ZK_GNCL = 78,
    ZK_AMD = 79,
    ZK_GMD = 80,
    ZK_SGMD = 81,
    ZK_UGMD = 82,
    ZK_USGMD = 83,
    ZK_EVTINS = 84,
    ZK_EVTREF = 85,
};

constexpr int kZpKindCount = 86;

// Short name as the probe program prints it; "" for a code above the last kind.
const char* KindShortName(unsigned kind);
// Display name; an empty text for a kind without one.
std::u16string KindDisplayName(unsigned kind);

// Kinds are 8-bit: only the low 8 bits of the argument count, here and in the tests.
uint8_t FoldSymbolKind(unsigned kind);
// A function kind with its relations found (an undetected kind maps to its
// detected one): whether a build found them is no change of the function.
uint8_t KindWithRelationsFound(unsigned kind);
bool IsFunctionSymbolKind(unsigned kind);
bool IsDataSymbolKind(unsigned kind);
bool IsUndetectedDataSymbolKind(unsigned kind);
// Tests the kind itself, without folding.
bool IsScopeSymbolKind(unsigned kind);

// The metrics group of a function or variable kind. The .NET kinds have
// groups of their own; the ELF kinds join them as the function and variable
// lists count them (functions and labels as methods, global variables and
// member variables as fields, static ones as static fields, and their
// relation-undetected forms), so a C or C++ program is not counted empty.
enum class ZpMetricsGroup {
    kNone,
    kMethod,
    kStaticMethod,
    kUndetectedMethod,
    kUndetectedStaticMethod,
    kField,
    kStaticField,
    kUndetectedField,
    kUndetectedStaticField,
};
ZpMetricsGroup MetricsGroupOfKind(unsigned kind);

const std::map<uint8_t, std::u16string>& KindDisplayNameTable();
const std::map<uint8_t, uint8_t>& KindGroupRankTable();
const std::map<uint8_t, uint8_t>& KindOrderRankTable();
// Rank lookups of a kind the table lacks throw std::out_of_range.
int KindGroupRank(unsigned kind);
int KindOrderRank(unsigned kind);

const std::map<int, std::u16string>& ListColumnCaptionTable();
std::u16string ListColumnCaption(int column);

const std::map<int, std::string>& DynamicSectionNameTable();
// Kinds 0-6; any other throws std::out_of_range.
const std::string& DynamicSectionName(int kind);

// The C# keyword of a CLI type's full name; no exact match leaves the name.
std::string CliTypeKeyword(std::string_view cliTypeName);
