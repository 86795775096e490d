/*
 * Turns the hexadecimal digits of one SH instruction into a decoded instruction and prints it as
 * assembler text. ShDecodeInsn searches the digit table first; if no row fits, it spreads the
 * digits into bits and searches the bit table, which holds, among others, the encodings whose
 * fields do not end on a digit border. Both searches go through ShMatchPatternTable, which picks
 * the row, and MatchedRow, which fills the operands. ShFormatInsn later joins mnemonic, size
 * suffix and operand texts. The rows use plain numbers for codes and operand kinds, and the
 * functions compare with the same numbers, so both have to change together.
 */
#include "mpu_sh/mpu_sh_tables.h"

#include <array>
#include <cstring>

// The keys are the numbers used by the pattern rows, by the ShCode names and by the ranges in
// NoSuffix, so an entry cannot be renumbered here alone. Below 150 the numbers 21, 36, 95, 102,
// 119 and 140 have no entry, and ShFormatInsn prints nothing for a code that is absent.
const std::map<ShInsnCode, std::string> ShMnemonicTable = {
    {0, "mov"},
    {1, "mova"},
    {2, "movca"},
    {3, "movco"},
    {4, "movli"},
    {5, "movua"},
    {6, "movt"},
    {7, "swap"},
    {8, "xtrct"},
    {9, "fmov"},
    {10, "ldc"},
    {11, "lds"},
    {12, "stc"},
    {13, "sts"},
    {14, "movi20"},
    {15, "movi20s"},
    {16, "movml"},
    {17, "movmu"},
    {18, "movrt"},
    {19, "movu"},
    {20, "nott"},
    {22, "bra"},
    {23, "braf"},
    {24, "bsr"},
    {25, "bsrf"},
    {26, "bf"},
    {27, "bf/s"},
    {28, "bt"},
    {29, "bt/s"},
    {30, "jmp"},
    {31, "jsr"},
    {32, "rts"},
    {33, "jsr/n"},
    {34, "rts/n"},
    {35, "rtv/n"},
    {37, "add"},
    {38, "addc"},
    {39, "addv"},
    {40, "sub"},
    {41, "subc"},
    {42, "subv"},
    {43, "mac"},
    {44, "extu"},
    {45, "exts"},
    {46, "cmp/eq"},
    {47, "cmp/ge"},
    {48, "cmp/gt"},
    {49, "cmp/hi"},
    {50, "cmp/hs"},
    {51, "cmp/pl"},
    {52, "cmp/pz"},
    {53, "cmp/str"},
    {54, "div0s"},
    {55, "div0u"},
    {56, "div1"},
    {57, "dmuls"},
    {58, "dmulu"},
    {59, "dt"},
    {60, "mul"},
    {61, "muls"},
    {62, "mulu"},
    {63, "neg"},
    {64, "negc"},
    {65, "fabs"},
    {66, "fadd"},
    {67, "fcmp/eq"},
    {68, "fcmp/gt"},
    {69, "fcnvds"},
    {70, "fcnvsd"},
    {71, "fdiv"},
    {72, "fldi0"},
    {73, "fldi1"},
    {74, "flds"},
    {75, "float"},
    {76, "fmac"},
    {77, "fmul"},
    {78, "fneg"},
    {79, "fsqrt"},
    {80, "fsts"},
    {81, "fsub"},
    {82, "ftrc"},
    {83, "fipr"},
    {84, "fpchg"},
    {85, "frchg"},
    {86, "fsca"},
    {87, "fschg"},
    {88, "fsrra"},
    {89, "ftrv"},
    {90, "clips"},
    {91, "clipu"},
    {92, "divs"},
    {93, "divu"},
    {94, "mulr"},
    {96, "and"},
    {97, "not"},
    {98, "or"},
    {99, "tas"},
    {100, "tst"},
    {101, "xor"},
    {103, "shll"},
    {104, "shll2"},
    {105, "shll8"},
    {106, "shll16"},
    {107, "shlr"},
    {108, "shlr2"},
    {109, "shlr8"},
    {110, "shlr16"},
    {111, "shad"},
    {112, "shld"},
    {113, "shal"},
    {114, "shar"},
    {115, "rotl"},
    {116, "rotr"},
    {117, "rotcl"},
    {118, "rotcr"},
    {120, "clrmac"},
    {121, "clrs"},
    {122, "clrt"},
    {123, "ldtlb"},
    {124, "nop"},
    {125, "ocbi"},
    {126, "ocbp"},
    {127, "ocbwb"},
    {128, "pref"},
    {129, "rte"},
    {130, "sets"},
    {131, "sett"},
    {132, "sleep"},
    {133, "trapa"},
    {134, "icbi"},
    {135, "prefi"},
    {136, "synco"},
    {137, "ldbank"},
    {138, "resbank"},
    {139, "stbank"},
    {141, "band"},
    {142, "bandnot"},
    {143, "bclr"},
    {144, "bld"},
    {145, "bldnot"},
    {146, "bor"},
    {147, "bornot"},
    {148, "bset"},
    {149, "bst"},
    {150, "bxor"},
};

// Lowercase letters and decimal digits in a pattern must appear in the text as they stand; D, I, M
// and N take in any digit. The first matching row in table order wins, so where two rows overlap
// the narrower one has to come first. The size also scales displacements: "5123" fits "5NMD" with
// N = 1, M = 2 and D = 3, and as size is 4 it prints as mov.l @(12,r2),r1.
const std::vector<ShPattern> ShHexPatternTable = {
    {"6NM3", 0, 0, 2, 2},  // mov
    {"5NMD", 0, 4, 8, 2},  // mov
    {"dNDD", 0, 4, 10, 2},  // mov
    {"eNII", 0, 0, 1, 2},  // mov
    {"1NMD", 0, 4, 2, 8},  // mov
    {"9NDD", 0, 2, 10, 2},  // mov
    {"6NM6", 0, 4, 4, 2},  // mov
    {"2NM6", 0, 4, 2, 5},  // mov
    {"6NM2", 0, 4, 3, 2},  // mov
    {"0NM4", 0, 1, 2, 6},  // mov
    {"0NM5", 0, 2, 2, 6},  // mov
    {"0NM6", 0, 4, 2, 6},  // mov
    {"0NMc", 0, 1, 6, 2},  // mov
    {"0NMd", 0, 2, 6, 2},  // mov
    {"0NMe", 0, 4, 6, 2},  // mov
    {"2NM0", 0, 1, 2, 3},  // mov
    {"2NM1", 0, 2, 2, 3},  // mov
    {"2NM2", 0, 4, 2, 3},  // mov
    {"2NM4", 0, 1, 2, 5},  // mov
    {"2NM5", 0, 2, 2, 5},  // mov
    {"6NM0", 0, 1, 3, 2},  // mov
    {"6NM1", 0, 2, 3, 2},  // mov
    {"6NM4", 0, 1, 4, 2},  // mov
    {"6NM5", 0, 2, 4, 2},  // mov
    {"80ND", 0, 1, 16, 8},  // mov
    {"81ND", 0, 2, 16, 8},  // mov
    {"84MD", 0, 1, 8, 16},  // mov
    {"85MD", 0, 2, 8, 16},  // mov
    {"c0DD", 0, 1, 16, 9},  // mov
    {"c1DD", 0, 2, 16, 9},  // mov
    {"c2DD", 0, 4, 16, 9},  // mov
    {"c4DD", 0, 1, 9, 16},  // mov
    {"c5DD", 0, 2, 9, 16},  // mov
    {"c6DD", 0, 4, 9, 16},  // mov
    {"3NM14DDD", 0, 1, 8, 2},  // mov
    {"3NM16DDD", 0, 4, 8, 2},  // mov
    {"3NM15DDD", 0, 2, 8, 2},  // mov
    {"3NM10DDD", 0, 1, 2, 8},  // mov
    {"3NM12DDD", 0, 4, 2, 8},  // mov
    {"3NM11DDD", 0, 2, 2, 8},  // mov
    {"4N8b", 0, 1, 16, 4},  // mov
    {"4N9b", 0, 2, 16, 4},  // mov
    {"4Nab", 0, 4, 16, 4},  // mov
    {"4Mcb", 0, 1, 5, 16},  // mov
    {"4Mdb", 0, 2, 5, 16},  // mov
    {"4Meb", 0, 4, 5, 16},  // mov
    {"c7DD", 1, 4, 15, 16},  // mova
    {"0Nc3", 2, 4, 16, 3},  // movca
    {"0N73", 3, 4, 16, 3},  // movco
    {"0M63", 4, 4, 3, 16},  // movli
    {"4Ma9", 5, 4, 3, 16},  // movua
    {"4Me9", 5, 4, 4, 16},  // movua
    {"0M29", 6, 0, 2, 0},  // movt
    {"6NM8", 7, 1, 2, 2},  // swap
    {"6NM9", 7, 2, 2, 2},  // swap
    {"2NMd", 8, 0, 2, 2},  // xtrct
    {"fNM6", 9, 4, 6, 19},  // fmov
    {"fNM7", 9, 4, 19, 6},  // fmov
    {"fNM8", 9, 4, 3, 19},  // fmov
    {"fNM9", 9, 4, 4, 19},  // fmov
    {"fNMa", 9, 4, 19, 3},  // fmov
    {"fNMb", 9, 4, 19, 5},  // fmov
    {"fNMc", 9, 0, 19, 19},  // fmov
    {"4M2e", 10, 0, 2, 31},  // ldc
    {"4M3a", 10, 0, 2, 29},  // ldc
    {"4M3e", 10, 0, 2, 27},  // ldc
    {"4M4e", 10, 0, 2, 28},  // ldc
    {"4M0e", 10, 0, 2, 25},  // ldc
    {"4Mfa", 10, 0, 2, 30},  // ldc
    {"4M1e", 10, 0, 2, 26},  // ldc
    {"4M07", 10, 4, 4, 25},  // ldc
    {"4M17", 10, 4, 4, 26},  // ldc
    {"4M27", 10, 4, 4, 31},  // ldc
    {"4M36", 10, 4, 4, 29},  // ldc
    {"4M37", 10, 4, 4, 27},  // ldc
    {"4M47", 10, 4, 4, 28},  // ldc
    {"4Mf6", 10, 4, 4, 30},  // ldc
    {"4M4a", 10, 0, 2, 32},  // ldc
    {"4M0a", 11, 0, 2, 33},  // lds
    {"4M1a", 11, 0, 2, 34},  // lds
    {"4M2a", 11, 0, 2, 35},  // lds
    {"4M5a", 11, 0, 2, 37},  // lds
    {"4M6a", 11, 0, 2, 36},  // lds
    {"4M16", 11, 4, 4, 34},  // lds
    {"4M26", 11, 4, 4, 35},  // lds
    {"4M06", 11, 4, 4, 33},  // lds
    {"4M56", 11, 4, 4, 37},  // lds
    {"4M66", 11, 4, 4, 36},  // lds
    {"0N02", 12, 0, 25, 2},  // stc
    {"0N12", 12, 0, 26, 2},  // stc
    {"0N22", 12, 0, 31, 2},  // stc
    {"0N32", 12, 0, 27, 2},  // stc
    {"0N3a", 12, 0, 29, 2},  // stc
    {"0N42", 12, 0, 28, 2},  // stc
    {"0Nfa", 12, 0, 30, 2},  // stc
    {"4N03", 12, 4, 25, 5},  // stc
    {"4N13", 12, 4, 26, 5},  // stc
    {"4N23", 12, 4, 31, 5},  // stc
    {"4N32", 12, 4, 29, 5},  // stc
    {"4N33", 12, 4, 27, 5},  // stc
    {"4N43", 12, 4, 28, 5},  // stc
    {"4Nf2", 12, 4, 30, 5},  // stc
    {"0N4a", 12, 0, 32, 2},  // stc
    {"0N0a", 13, 0, 33, 2},  // sts
    {"0N1a", 13, 0, 34, 2},  // sts
    {"0N2a", 13, 0, 35, 2},  // sts
    {"0N5a", 13, 0, 37, 2},  // sts
    {"0N6a", 13, 0, 36, 2},  // sts
    {"4N02", 13, 4, 33, 5},  // sts
    {"4N12", 13, 4, 34, 5},  // sts
    {"4N22", 13, 4, 35, 5},  // sts
    {"4N52", 13, 4, 37, 5},  // sts
    {"4N62", 13, 4, 36, 5},  // sts
    {"0NI0IIII", 14, 0, 1, 2},  // movi20
    {"0NI1IIII", 15, 0, 1, 2},  // movi20s
    {"4Mf1", 16, 4, 2, 13},  // movml
    {"4Nf5", 16, 4, 12, 2},  // movml
    {"4Mf0", 17, 4, 2, 13},  // movmu
    {"4Nf4", 17, 4, 12, 2},  // movmu
    {"0M39", 18, 0, 2, 0},  // movrt
    {"3NM18DDD", 19, 1, 8, 2},  // movu
    {"3NM19DDD", 19, 2, 8, 2},  // movu
    {"0068", 20, 0, 0, 0},  // nott
    {"aDDD", 22, 2, 10, 0},  // bra
    {"0M23", 23, 0, 14, 0},  // braf
    {"bDDD", 24, 2, 10, 0},  // bsr
    {"0M03", 25, 0, 14, 0},  // bsrf
    {"8bDD", 26, 2, 10, 0},  // bf
    {"8fDD", 27, 2, 10, 0},  // bf/s
    {"89DD", 28, 2, 10, 0},  // bt
    {"8dDD", 29, 2, 10, 0},  // bt/s
    {"4M2b", 30, 0, 3, 0},  // jmp
    {"4M0b", 31, 0, 3, 0},  // jsr
    {"000b", 32, 0, 0, 0},  // rts
    {"4M4b", 33, 0, 3, 0},  // jsr/n
    {"83DD", 33, 4, 11, 0},  // jsr/n
    {"006b", 34, 0, 0, 0},  // rts/n
    {"0M7b", 35, 0, 2, 0},  // rtv/n
    {"7NII", 37, 1, 1, 2},  // add
    {"3NMc", 37, 0, 2, 2},  // add
    {"3NMe", 38, 0, 2, 2},  // addc
    {"3NMf", 39, 0, 2, 2},  // addv
    {"3NM8", 40, 0, 2, 2},  // sub
    {"3NMa", 41, 0, 2, 2},  // subc
    {"3NMb", 42, 0, 2, 2},  // subv
    {"0NMf", 43, 4, 4, 4},  // mac
    {"4NMf", 43, 2, 4, 4},  // mac
    {"6NMc", 44, 1, 2, 2},  // extu
    {"6NMd", 44, 2, 2, 2},  // extu
    {"6NMe", 45, 1, 2, 2},  // exts
    {"6NMf", 45, 2, 2, 2},  // exts
    {"3NM0", 46, 0, 2, 2},  // cmp/eq
    {"88II", 46, 0, 1, 16},  // cmp/eq
    {"3NM3", 47, 0, 2, 2},  // cmp/ge
    {"3NM7", 48, 0, 2, 2},  // cmp/gt
    {"3NM6", 49, 0, 2, 2},  // cmp/hi
    {"3NM2", 50, 0, 2, 2},  // cmp/hs
    {"4M15", 51, 0, 2, 0},  // cmp/pl
    {"4M11", 52, 0, 2, 0},  // cmp/pz
    {"2NMc", 53, 0, 2, 2},  // cmp/str
    {"2NM7", 54, 0, 2, 2},  // div0s
    {"0019", 55, 0, 0, 0},  // div0u
    {"3NM4", 56, 0, 2, 2},  // div1
    {"3NMd", 57, 4, 2, 2},  // dmuls
    {"3NM5", 58, 4, 2, 2},  // dmulu
    {"4M10", 59, 0, 2, 0},  // dt
    {"0NM7", 60, 4, 2, 2},  // mul
    {"2NMf", 61, 2, 2, 2},  // muls
    {"2NMe", 62, 2, 2, 2},  // mulu
    {"6NMb", 63, 0, 2, 2},  // neg
    {"6NMa", 64, 0, 2, 2},  // negc
    {"fM5d", 65, 0, 19, 0},  // fabs
    {"fNM0", 66, 0, 19, 19},  // fadd
    {"fNM4", 67, 0, 19, 19},  // fcmp/eq
    {"fNM5", 68, 0, 19, 19},  // fcmp/gt
    {"fNM3", 71, 0, 19, 19},  // fdiv
    {"fM8d", 72, 0, 19, 0},  // fldi0
    {"fM9d", 73, 0, 19, 0},  // fldi1
    {"fM1d", 74, 0, 19, 37},  // flds
    {"fN2d", 75, 0, 37, 19},  // float
    {"fNMe", 76, 0, 18, 19},  // fmac
    {"fNM2", 77, 0, 19, 19},  // fmul
    {"fM4d", 78, 0, 19, 0},  // fneg
    {"fM6d", 79, 0, 19, 0},  // fsqrt
    {"fN0d", 80, 0, 37, 19},  // fsts
    {"fNM1", 81, 0, 19, 19},  // fsub
    {"fM3d", 82, 0, 19, 37},  // ftrc
    {"f7fd", 84, 0, 0, 0},  // fpchg
    {"fbfd", 85, 0, 0, 0},  // frchg
    {"f3fd", 87, 0, 0, 0},  // fschg
    {"fM7d", 88, 0, 19, 0},  // fsrra
    {"4M91", 90, 1, 2, 0},  // clips
    {"4M95", 90, 2, 2, 0},  // clips
    {"4M81", 91, 1, 2, 0},  // clipu
    {"4M85", 91, 2, 2, 0},  // clipu
    {"4N94", 92, 0, 16, 2},  // divs
    {"4N84", 93, 0, 16, 2},  // divu
    {"4N80", 94, 0, 16, 2},  // mulr
    {"2NM9", 96, 0, 2, 2},  // and
    {"c9II", 96, 0, 1, 16},  // and
    {"cdII", 96, 1, 1, 7},  // and
    {"6NM7", 97, 0, 2, 2},  // not
    {"2NMb", 98, 0, 2, 2},  // or
    {"cbII", 98, 0, 1, 16},  // or
    {"cfII", 98, 1, 1, 7},  // or
    {"4M1b", 99, 1, 3, 0},  // tas
    {"2NM8", 100, 0, 2, 2},  // tst
    {"c8II", 100, 0, 1, 16},  // tst
    {"ccII", 100, 1, 1, 7},  // tst
    {"2NMa", 101, 0, 2, 2},  // xor
    {"caII", 101, 0, 1, 16},  // xor
    {"ceII", 101, 1, 1, 7},  // xor
    {"4M00", 103, 0, 2, 0},  // shll
    {"4M08", 104, 0, 2, 0},  // shll2
    {"4M18", 105, 0, 2, 0},  // shll8
    {"4M28", 106, 0, 2, 0},  // shll16
    {"4M01", 107, 0, 2, 0},  // shlr
    {"4M09", 108, 0, 2, 0},  // shlr2
    {"4M19", 109, 0, 2, 0},  // shlr8
    {"4M29", 110, 0, 2, 0},  // shlr16
    {"4NMc", 111, 4, 2, 2},  // shad
    {"4NMd", 112, 4, 2, 2},  // shld
    {"4M20", 113, 0, 2, 0},  // shal
    {"4M21", 114, 0, 2, 0},  // shar
    {"4M04", 115, 0, 2, 0},  // rotl
    {"4M05", 116, 0, 2, 0},  // rotr
    {"4M24", 117, 0, 2, 0},  // rotcl
    {"4M25", 118, 0, 2, 0},  // rotcr
    {"0028", 120, 0, 0, 0},  // clrmac
    {"0048", 121, 0, 0, 0},  // clrs
    {"0008", 122, 0, 0, 0},  // clrt
    {"0038", 123, 0, 0, 0},  // ldtlb
    {"0009", 124, 0, 0, 0},  // nop
    {"0M93", 125, 0, 3, 0},  // ocbi
    {"0Ma3", 126, 0, 3, 0},  // ocbp
    {"0Mb3", 127, 0, 3, 0},  // ocbwb
    {"0M83", 128, 0, 3, 0},  // pref
    {"002b", 129, 0, 0, 0},  // rte
    {"0058", 130, 0, 0, 0},  // sets
    {"0018", 131, 0, 0, 0},  // sett
    {"001b", 132, 0, 0, 0},  // sleep
    {"c3II", 133, 0, 1, 0},  // trapa
    {"0Me3", 134, 0, 3, 0},  // icbi
    {"0Md3", 135, 0, 3, 0},  // prefi
    {"00ab", 136, 0, 0, 0},  // synco
    {"4Me5", 137, 0, 3, 16},  // ldbank
    {"005b", 138, 0, 0, 0},  // resbank
    {"4Ne1", 139, 0, 16, 3},  // stbank
    {"3NI94DDD", 141, 1, 1, 8},  // band
    {"3NI9cDDD", 142, 1, 1, 8},  // bandnot
    {"3NI90DDD", 143, 1, 1, 8},  // bclr
    {"3NI93DDD", 144, 1, 1, 8},  // bld
    {"3NI9bDDD", 145, 1, 1, 8},  // bldnot
    {"3NI95DDD", 146, 1, 1, 8},  // bor
    {"3NI9dDDD", 147, 1, 1, 8},  // bornot
    {"3NI91DDD", 148, 1, 1, 8},  // bset
    {"3NI92DDD", 149, 1, 1, 8},  // bst
    {"3NI96DDD", 150, 1, 1, 8},  // bxor
};

// Rows 14/15 and 16/17 overlap: the earlier (double-precision) row takes an
// even register field.
const std::vector<ShPattern> ShBitPatternTable = {
    {"0100MMMM1NNN1110", 10, 0, 2, 24},  // ldc
    {"0100MMMM1NNN0111", 10, 4, 4, 24},  // ldc
    {"0000NNNN1MMM0010", 12, 0, 24, 2},  // stc
    {"0100NNNN1MMM0011", 12, 4, 24, 5},  // stc
    {"1111NNMM11101101", 83, 0, 22, 22},  // fipr
    {"1111NN0111111101", 89, 0, 23, 22},  // ftrv
    {"1111NNN011111101", 86, 0, 37, 20},  // fsca
    {"1111NNN010101101", 70, 0, 37, 20},  // fcnvsd
    {"1111MMM010111101", 69, 0, 20, 37},  // fcnvds
    {"10000110NNNN0III", 143, 0, 1, 2},  // bclr
    {"10000110NNNN1III", 148, 0, 1, 2},  // bset
    {"10000111NNNN1III", 144, 0, 1, 2},  // bld
    {"10000111NNNN0III", 149, 0, 1, 2},  // bst
    {"0011NNNNMMM000010011DDDDDDDDDDDD", 9, 8, 20, 8},  // fmov
    {"0011NNNNMMMM00010011DDDDDDDDDDDD", 9, 4, 19, 8},  // fmov
    {"0011NNN0MMMM00010111DDDDDDDDDDDD", 9, 8, 8, 20},  // fmov
    {"0011NNNNMMMM00010111DDDDDDDDDDDD", 9, 4, 8, 19},  // fmov
};

namespace {

// Reads the low bits of value as a two's complement number of the given width, which must be 1 to
// 32. Flipping the sign bit and then subtracting it leaves positive numbers alone and wraps
// negative ones: for 0xfe and 8 bits, 0xfe ^ 0x80 is 0x7e, and 0x7e - 0x80 is -2.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    // Drops whatever stands above the field. Width 32 needs its own branch because shifting a
    // 32-bit one by 32 is undefined.
    value &= (bits == 32 ? ~0u : (1u << bits) - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Knows lowercase letters only and gives -1 for any other character. The two cases must stay
// apart, since in a pattern D is a field while d is the digit 13.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsField(char c) { return c == 'D' || c == 'I' || c == 'M' || c == 'N'; }

// Kinds whose value comes from the D digits. MatchedRow stores the displacement only in operands
// of these kinds, so a new displacement kind left out here would keep value 0.
bool IsDispKind(ShOperandKind k) {
    return k == SHK_DISPREG || k == SHK_DISPGBR || k == SHK_PCREL || k == SHK_TBRENT || k == SHK_PCADDR;
}

// The patterns' lengths of the two tables, taken once: a pattern is tried
// only on a text of its length.
const std::vector<size_t>* KnownLengths(const std::vector<ShPattern>& table) {
    auto lengths = [](const std::vector<ShPattern>& t) {
        std::vector<size_t> out;
        out.reserve(t.size());
        for (const ShPattern& row : t) out.push_back(std::strlen(row.pattern));
        return out;
    };
    // Built on the first call and kept. Entry k belongs to row k of the table, so the order of the
    // rows is preserved.
    static const std::vector<size_t> hex = lengths(ShHexPatternTable), bit = lengths(ShBitPatternTable);
    // The tables are told apart by address, not by content. A copy of one of them, or a table of
    // the caller's own, gives null, and the caller then measures each pattern itself.
    if (&table == &ShHexPatternTable) return &hex;
    if (&table == &ShBitPatternTable) return &bit;
    return nullptr;
}

// The fixed digits of each pattern of the two tables as bits, taken once: on
// a text of lowercase hex digits (or of bits) a row matches exactly where
// the text's bits agree with them. A row with a fixed character that is no
// such digit never matches one. The rows that can match a text are listed,
// in table order, by the text's first four bits.
struct FixedBits {
    // The first character of the pattern lands in the highest bits used. A bit that is 0 in mask
    // is 0 in value too, so one AND and one comparison test a whole row. For "6NM3" mask is 0xf00f
    // and value is 0x6003.
    uint32_t mask = 0, value = 0;
    size_t length = 0;
};

struct FixedTable {
    // Runs parallel to the pattern table: rows[k] describes table[k].
    std::vector<FixedBits> rows;
    // Row numbers in ascending order, which keeps the rule that the earliest row wins. Being 16
    // bits wide, they can number at most 65536 rows.
    std::array<std::vector<uint16_t>, 16> byFirst;
};

const FixedTable* KnownFixedBits(const std::vector<ShPattern>& table) {
    auto fixed = [](const std::vector<ShPattern>& t, bool bitMode) {
        FixedTable out;
        const int width = bitMode ? 1 : 4;
        for (size_t k = 0; k < t.size(); ++k) {
            FixedBits f;
            f.length = std::strlen(t[k].pattern);
            // Only patterns that fill 4 to 32 bits are listed, the same bounds TextBits sets for a
            // text. They keep mask and value within one 32-bit word and the shift below from going
            // negative.
            bool possible = f.length * width <= 32 && f.length * width >= 4;
            for (size_t i = 0; i < f.length && possible; ++i) {
                const char c = t[k].pattern[i];
                f.mask <<= width;
                f.value <<= width;
                // A field leaves zeros in both words, so its bits play no part in the comparison.
                if (IsField(c)) continue;
                const int d = bitMode ? (c == '0' ? 0 : c == '1' ? 1 : -1) : HexDigit(c);
                if (d < 0) {
                    possible = false;
                    break;
                }
                f.mask |= bitMode ? 1u : 15u;
                f.value |= static_cast<uint32_t>(d);
            }
            // Stored even for a row that cannot be listed, since otherwise all later rows would
            // slip out of step with the table.
            out.rows.push_back(f);
            if (!possible) continue;
            const unsigned shift = static_cast<unsigned>(f.length * width - 4);
            // Lists the row under each leading four-bit value that its fixed bits permit. For
            // "6NM3" the shift is 12 and only 6 fits; a field among the first four bits would put
            // the row into several lists.
            for (uint32_t first = 0; first < 16; ++first)
                if (((first << shift) & f.mask) == (f.value & (15u << shift)))
                    out.byFirst[first].push_back(static_cast<uint16_t>(k));
        }
        return out;
    };
    // The digit width is tied to the table here: four bits a character for the hexadecimal table,
    // one for the bit table. Callers have to pass the matching bitMode.
    static const FixedTable hex = fixed(ShHexPatternTable, false), bit = fixed(ShBitPatternTable, true);
    if (&table == &ShHexPatternTable) return &hex;
    if (&table == &ShBitPatternTable) return &bit;
    return nullptr;
}

// The text's digits as bits, if every character is one and they fill 4 to 32 bits.
bool TextBits(const std::string& text, bool bitMode, uint32_t& bits) {
    const size_t width = bitMode ? 1 : 4;
    // With more than 32 bits the leading digits would be shifted out of the word, and with fewer
    // than 4 the caller's shift by the bit count less 4 would wrap.
    if (text.size() * width > 32 || text.size() * width < 4) return false;
    bits = 0;
    for (const char c : text) {
        const int d = bitMode ? (c == '0' ? 0 : c == '1' ? 1 : -1) : HexDigit(c);
        if (d < 0) return false;
        bits = bits << width | static_cast<uint32_t>(d);
    }
    return true;
}

// The row's operands from the text it matches.
ShInsn MatchedRow(const ShPattern& row, size_t n, const std::string& text, bool bitMode) {
    ShInsn r;
    r.code = row.code;
    r.size = row.size;
    r.op1.kind = row.kind1;
    r.op2.kind = row.kind2;
    const uint32_t radix = bitMode ? 2 : 16;
    // Digits under the same letter are joined in reading order, even with fixed digits between
    // them. For "0NI0IIII" the text "01f0ffff" gives N = 1 and I = 0xfffff.
    uint32_t m = 0, nn = 0, imm = 0, disp = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = bitMode ? (text[i] == '1' ? 1 : 0) : HexDigit(text[i]);
        switch (row.pattern[i]) {
        case 'M': m = m * radix + d; break;
        case 'N': nn = nn * radix + d; break;
        case 'I': imm = imm * radix + d; break;
        case 'D': disp = disp * radix + d; break;
        default: break;
        }
    }
    // M always fills the first operand's register and N the second's, whatever their kinds. That
    // is why a row with a single register operand, such as dt, has to write its field as M.
    r.op1.reg = static_cast<uint8_t>(m);
    r.op2.reg = static_cast<uint8_t>(nn);
    for (ShOperand* op : {&r.op1, &r.op2}) {
        if (op->kind == SHK_IMM) op->value = static_cast<int32_t>(imm);
        if (IsDispKind(op->kind)) op->value = static_cast<int32_t>(disp);
    }
    // Immediates were gathered as unsigned digits; these codes read them as signed. The byte ff of
    // a mov becomes -1, and 0xfffff becomes -1 for movi20, but -256 for code 15, which first
    // shifts it left by 8 and so needs 28 bits. Logical operations and trapa keep the unsigned
    // number.
    if (r.op1.kind == SHK_IMM) {
        if (r.code == 0 || r.code == SH_ADD)
            r.op1.value = SignExtend(imm, r.size < 2 ? 8 : 16);
        else if (r.code == SH_MOVI20)
            r.op1.value = SignExtend(imm, 20);
        else if (r.code == 15)
            r.op1.value = SignExtend(imm << 8, 28);
    }
    // Branch displacements are signed as well, 12 bits wide for bra and bsr and 8 for the four
    // conditional branches. "affe" gives 0xffe, which becomes -2. The value remains a count and is
    // not yet scaled by the size.
    if (r.code == SH_BRA || r.code == SH_BSR)
        r.op1.value = SignExtend(static_cast<uint32_t>(r.op1.value), 12);
    else if (r.code >= SH_BF && r.code <= SH_BTS)
        r.op1.value = SignExtend(static_cast<uint32_t>(r.op1.value), 8);
    // These register fields hold a pair or group number, while the printed name uses the first
    // register in it. A three-bit field of 3 becomes dr6, and a two-bit field of 1 becomes fv4.
    for (ShOperand* op : {&r.op1, &r.op2}) {
        if (op->kind == SHK_DR || op->kind == SHK_XD) op->reg = static_cast<uint8_t>(op->reg * 2);
        if (op->kind == SHK_FV) op->reg = static_cast<uint8_t>(op->reg * 4);
    }
    return r;
}

}  // namespace

// Finds the first row that matches text and writes out only in that case. The two built-in tables
// go through the prepared bit lists when the text consists of proper digits; any other table or
// text is compared character by character, with the same first-match order.
bool ShMatchPatternTable(const std::vector<ShPattern>& table, const std::string& text, bool bitMode, ShInsn& out) {
    const FixedTable* fixed = KnownFixedBits(table);
    uint32_t bits = 0;
    if (fixed && TextBits(text, bitMode, bits)) {
        const unsigned shift = static_cast<unsigned>(text.size() * (bitMode ? 1 : 4) - 4);
        for (const uint16_t k : fixed->byFirst[bits >> shift]) {
            const FixedBits& f = fixed->rows[k];
            // The length test is needed because one list holds both 16-bit and 32-bit rows. For
            // "6123" the list is that of 6, and 0x6123 & 0xf00f gives 0x6003, so "6NM3" matches
            // with N = 1 and M = 2, a mov from r2 to r1.
            if (f.length != text.size() || (bits & f.mask) != f.value) continue;
            out = MatchedRow(table[k], f.length, text, bitMode);
            return true;
        }
        // Final without trying the slower loop: each row that could match such a text is in the
        // list just walked.
        return false;
    }
    // Reached for a table without prepared bits or for a text with other characters. The stored
    // lengths spare a strlen for each row of the built-in tables.
    const std::vector<size_t>* known = KnownLengths(table);
    for (size_t k = 0; k < table.size(); ++k) {
        const ShPattern& row = table[k];
        const size_t n = known ? (*known)[k] : std::strlen(row.pattern);
        if (n != text.size()) continue;
        bool match = true;
        for (size_t i = 0; i < n && match; ++i) match = IsField(row.pattern[i]) || row.pattern[i] == text[i];
        if (!match) continue;
        out = MatchedRow(row, n, text, bitMode);
        return true;
    }
    return false;
}

// The digit table has priority, so a bit row is reached only by a text that no digit row accepts.
// "f6fd" is such a text: its second digit 0110 splits into NNN = 011 and a fixed 0, which gives
// fsca fpul,dr6.
ShInsn ShDecodeInsn(const std::string& text) {
    ShInsn result;
    // No row accepts the all-zero halfword, so this only saves two searches. The result still has
    // its default code, kShUnknown.
    if (text == "0000") return result;
    if (ShMatchPatternTable(ShHexPatternTable, text, false, result)) return result;
    std::string bits;
    // Writes each digit as four characters, highest bit first, so "6" becomes "0110". Characters
    // that are no lowercase hexadecimal digit are left out.
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) continue;
        for (int b = 3; b >= 0; --b) bits += ((d >> b) & 1) ? '1' : '0';
    }
    if (ShMatchPatternTable(ShBitPatternTable, bits, true, result)) return result;
    return ShInsn{};
}

// size is needed because displacements are stored as counts of the access size: value 4 with size
// 4 and register 2 prints as @(16,r2). Immediates are printed unscaled. A kind without a printed
// form gives an empty string.
std::string ShFormatOperand(const ShOperand& op, uint8_t size) {
    const std::string n = std::to_string(op.reg);
    const std::string v = std::to_string(op.value);
    // Widened to 64 bits before the multiplication, so a large value cannot overflow a 32-bit int.
    const std::string sv = std::to_string(static_cast<int64_t>(size) * op.value);
    switch (op.kind) {
    case SHK_IMM: return "#" + v;
    case SHK_REG: return "r" + n;
    case SHK_IND: return "@r" + n;
    case SHK_POSTINC: return "@r" + n + "+";
    case SHK_PREDEC: return "@-r" + n;
    case SHK_R0IDX: return "@(r0,r" + n + ")";
    case SHK_R0GBR: return "@(r0,gbr)";
    case SHK_DISPREG: return "@(" + sv + ",r" + n + ")";
    case SHK_DISPGBR: return "@(" + sv + ",gbr)";
    // The target depends on the instruction's own address, which is not known here. Only a
    // placeholder is printed, and the displacement stays available in value.
    case SHK_PCREL:
    case SHK_PCADDR: return "<>";
    case SHK_TBRENT: return "@@(" + sv + ",tbr)";
    case SHK_POP: return "@r15+";
    case SHK_PUSH: return "@-r15";
    case SHK_PCREG: return "r" + n;
    case SHK_R0: return "r0";
    case SHK_FR0: return "fr0";
    // A single operand prints two registers: fmac takes three, and ShInsn has room for two
    // operands only.
    case SHK_FR0FRN: return "fr0,fr" + n;
    case SHK_FR: return "fr" + n;
    case SHK_DR: return "dr" + n;
    case SHK_XD: return "xd" + n;
    case SHK_FV: return "fv" + n;
    case SHK_XMTRX: return "xmtrx";
    case SHK_BANK: return "r" + n + "_bank";
    default: break;
    }
    static const char* const kRegs[] = {"sr",  "gbr", "ssr",  "spc", "sgr", "dbr", "vbr",
                                        "tbr", "mach", "macl", "pr", "fpscr", "fpul"};
    // Kinds 25 to 37 run in the same order as the names, so kind 32 gives index 7, "tbr". A kind
    // added between them needs a name at the same place.
    if (op.kind >= SHK_SR && op.kind <= SHK_FPUL) return kRegs[op.kind - SHK_SR];
    return "";
}

namespace {

// Codes printed without a size suffix.
bool NoSuffix(ShInsnCode c) {
    // Many of these codes do carry a size, which serves scaling or later analysis and must not
    // show in the text: bra has size 2 and add with an immediate has size 1, yet both print bare.
    // The ranges also span unused numbers, so a new code placed in a gap loses its suffix unless
    // they are split.
    if (c == 1 || c == 6 || c == 8 || c == 14 || c == 15 || c == 18) return true;
    if ((c >= 20 && c <= 42) || (c >= 46 && c <= 56) || c == 59 || (c >= 63 && c <= 89)) return true;
    if ((c >= 92 && c <= 95) || c == 97 || (c >= 102 && c <= 140) || c > 150) return true;
    return false;
}

}  // namespace

// Produces the mnemonic, a tab and the operands joined by a comma. The line is built in a local
// string, so text changes only once the mnemonic has been found.
void ShFormatInsn(const ShInsn& insn, std::string& text) {
    auto it = ShMnemonicTable.find(insn.code);
    if (it == ShMnemonicTable.end()) return;
    std::string t = it->second;
    // Floating-point moves name the same sizes differently, .s for 4 and .d for 8. The
    // register-to-register form has size 0 and gets no suffix.
    if (insn.code == 9) {
        if (insn.size == 4) t += ".s";
        if (insn.size == 8) t += ".d";
    } else if (!NoSuffix(insn.code)) {
        if (insn.size == 1) t += ".b";
        if (insn.size == 2) t += ".w";
        if (insn.size == 4) t += ".l";
    }
    // The second operand is looked at only when there is a first, so a row with one operand has to
    // put it in kind1.
    if (insn.op1.kind != 0) {
        t += '\t';
        t += ShFormatOperand(insn.op1, insn.size);
        if (insn.op2.kind != 0) {
            t += ',';
            t += ShFormatOperand(insn.op2, insn.size);
        }
    }
    text = std::move(t);
}
