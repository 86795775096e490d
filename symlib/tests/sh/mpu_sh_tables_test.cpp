// SH decoder and printer: the instruction forms by example, and every row
// of both pattern tables decoded back from a word built from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mpu_sh/mpu_sh_tables.h"

namespace {

// The printer writes into a string that starts empty, so a word that decodes to no instruction is
// expected to come back as "", as "0000" does in the cases below.
std::string Text(const std::string& hex) {
    std::string t;
    ShFormatInsn(ShDecodeInsn(hex), t);
    return t;
}

TEST(ShDecode, InstructionTexts) {
    // The hex is written most significant digit first, four digits for a 16-bit form and eight for
    // a 32-bit one. Displacements are printed in bytes: the last digit of "5123" is 3 and a long
    // is 4 bytes, giving @(12,r2), while in "8523" the same 3 counts words and gives @(6,r2).
    struct Case {
        const char* hex;
        const char* text;
    } cases[] = {
        {"6123", "mov\tr2,r1"},
        {"5123", "mov.l\t@(12,r2),r1"},
        {"2f16", "mov.l\tr1,@-r15"},
        {"4f22", "sts.l\tpr,@-r15"},
        {"7ffc", "add\t#-4,r15"},
        {"c9ff", "and\t#255,r0"},
        {"e1ff", "mov\t#-1,r1"},
        {"88ff", "cmp/eq\t#255,r0"},
        {"d102", "mov.l\t<>,r1"},
        {"000b", "rts"},
        {"0009", "nop"},
        {"410b", "jsr\t@r1"},
        {"4111", "cmp/pz\tr1"},
        {"4110", "dt\tr1"},
        {"9103", "mov.w\t<>,r1"},
        {"c7ff", "mova\t<>,r0"},
        {"8d05", "bt/s\t<>"},
        {"c0ff", "mov.b\tr0,@(255,gbr)"},
        {"8523", "mov.w\t@(6,r2),r0"},
        {"0103", "bsrf\tr1"},
        {"0123", "braf\tr1"},
        {"4f26", "lds.l\t@r15+,pr"},
        {"0217", "mul.l\tr1,r2"},
        {"c3ff", "trapa\t#255"},
        {"412e", "ldc\tr1,vbr"},
        {"419e", "ldc\tr1,r1_bank"},
        {"f2ed", "fipr\tfv8,fv0"},
        {"f4ad", "fcnvsd\tfpul,dr4"},
        {"f4bd", "fcnvds\tdr4,fpul"},
        {"fbfd", "frchg"},
        {"f31e", "fmac\tfr0,fr1,fr3"},
        {"f12c", "fmov\tfr2,fr1"},
        {"f12a", "fmov.s\tfr2,@r1"},
        {"8601", "bclr\t#1,r0"},
        {"8302", "jsr/n\t@@(8,tbr)"},
        {"4f10", "dt\tr15"},
        // 32-bit SH-2A forms.
        {"02f0fffb", "movi20\t#-5,r2"},
        {"01010001", "movi20s\t#256,r1"},
        {"31214004", "mov.b\t@(4,r2),r1"},
        {"31216002", "mov.l\t@(8,r2),r1"},
        {"31219003", "movu.w\t@(6,r2),r1"},
        {"32790010", "bclr.b\t#7,@(16,r2)"},
        {"32213005", "fmov.d\tdr2,@(40,r2)"},
        {"32313005", "fmov.s\tfr3,@(20,r2)"},
        {"34117005", "fmov.d\t@(40,r1),dr4"},
        {"35117005", "fmov.s\t@(20,r1),fr5"},
        // No instruction.
        {"0000", ""},
        {"0120", ""},
        {"ffff", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.hex), c.text) << c.hex;
}

// Values are checked before printing. In "affe" the low twelve bits 0xffe sign-extend to -2, and
// the operand keeps that count as it is, neither doubled to bytes nor added to an address. In
// "01710001" the field is 0x7 followed by 0x0001, so 0x70001 times 256 gives 0x7000100.
TEST(ShDecode, SignedFieldsAndRegisterScaling) {
    struct Case {
        const char* hex;
        uint8_t code;
        int32_t value1;
        uint8_t reg1, reg2;
    } cases[] = {
        {"affe", 22, -2, 0, 0},            // bra: 12-bit displacement
        {"a7ff", 22, 2047, 0, 0},
        {"8bff", 26, -1, 0, 0},            // bf: 8-bit displacement
        {"897f", 28, 127, 0, 0},
        {"e180", 0, -128, 0, 1},           // mov #imm: 8 bits
        {"70ff", 37, -1, 0, 0},            // add #imm
        {"cbff", 98, 255, 0, 0},           // or #imm stays unsigned
        {"01f0ffff", 14, -1, 0, 1},        // movi20 with bit 19 set
        {"01707fff", 14, 0x77fff, 0, 1},
        {"01f1ffff", 15, -256, 0, 1},      // movi20s: the field times 256
        {"01710001", 15, 0x7000100, 0, 1},
        {"f3ed", 83, 0, 12, 0},            // fipr: fv numbers times 4
        {"f6ad", 70, 0, 0, 6},            // fcnvsd: dr numbers doubled
    };
    for (const Case& c : cases) {
        const ShInsn insn = ShDecodeInsn(c.hex);
        EXPECT_EQ(insn.code, c.code) << c.hex;
        EXPECT_EQ(insn.op1.value, c.value1) << c.hex;
        EXPECT_EQ(insn.op1.reg, c.reg1) << c.hex;
        EXPECT_EQ(insn.op2.reg, c.reg2) << c.hex;
    }
    // Unmatched words carry nothing.
    for (const char* hex : {"0000", "0120", "3121"}) {
        // "0120" and "3121" are first halves of 32-bit forms. Without the other four digits they
        // must match no row.
        const ShInsn insn = ShDecodeInsn(hex);
        EXPECT_EQ(insn.code, kShUnknown) << hex;
        // The fields are joined with OR, so the result is 0 just when each of them is 0, and a
        // single check covers both operands.
        EXPECT_EQ(insn.op1.kind | insn.op2.kind | insn.op1.value | insn.op2.value | insn.op1.reg | insn.op2.reg, 0)
            << hex;
    }
}

// A text for the row with every field set to non-zero digits; odd register
// fields where a row must not be taken for the double-precision one before it.
std::string Fill(const ShPattern& row, bool bitMode, bool oddRegisters) {
    std::string out;
    int position = 0;
    for (const char* p = row.pattern; *p; ++p, ++position) {
        const char c = *p;
        // D, I, M and N mark the bits or digits of a variable field. Any other character is a
        // fixed part of the encoding and is copied unchanged.
        if (c != 'D' && c != 'I' && c != 'M' && c != 'N') {
            out += c;
            continue;
        }
        // In bit mode, positions 1, 4, 7 and so on become 0 unless odd registers are asked for.
        // Position 7 ends the second hex digit, so a register field there comes out even, or odd
        // with the flag set. In digit mode the character depends on position and runs from 1 to f,
        // so no field digit is 0.
        if (bitMode)
            out += (oddRegisters || position % 3 != 1) ? '1' : '0';
        else
            out += "123456789abcdef"[position % 15];
    }
    if (!bitMode) return out;
    std::string hex;
    // Four pattern bits make one hex digit, the first being the highest: "0110" gives 6. The bound
    // i + 3 keeps the group inside the string.
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        int v = 0;
        for (int b = 0; b < 4; ++b) v = v * 2 + (out[i + b] == '1');
        hex += "0123456789abcdef"[v];
    }
    return hex;
}

// A row overlapped by another that is matched before it would come back with the other row's code
// and fail here, so this also checks the order of the tables.
TEST(ShDecode, EveryTableRowDecodesToItself) {
    for (const ShPattern& row : ShHexPatternTable) {
        const ShInsn insn = ShDecodeInsn(Fill(row, false, false));
        EXPECT_EQ(insn.code, row.code) << row.pattern;
        EXPECT_EQ(insn.size, row.size) << row.pattern;
        EXPECT_EQ(insn.op1.kind, row.kind1) << row.pattern;
        EXPECT_EQ(insn.op2.kind, row.kind2) << row.pattern;
    }
    // This table is walked by index because two rows are picked out by position. Inserting or
    // removing a row ahead of them means changing 14 and 16 below.
    for (size_t i = 0; i < ShBitPatternTable.size(); ++i) {
        const ShPattern& row = ShBitPatternTable[i];
        // Rows 15 and 17 (single precision) are reached only with odd fields.
        const bool odd = i == 14 || i == 16;
        const std::string hex = Fill(row, true, odd);
        const ShInsn insn = ShDecodeInsn(hex);
        EXPECT_EQ(insn.code, row.code) << row.pattern << " " << hex;
        EXPECT_EQ(insn.size, row.size) << row.pattern << " " << hex;
        EXPECT_EQ(insn.op1.kind, row.kind1) << row.pattern << " " << hex;
        EXPECT_EQ(insn.op2.kind, row.kind2) << row.pattern << " " << hex;
    }
}

// The map is checked both ways: the listed gaps must be absent and the other codes up to 150
// present, then each row of both tables must find its code. A new instruction therefore needs a
// map entry, and its code must leave the gap list.
TEST(ShDecode, MnemonicMapHoldsTheAssignedCodes) {
    for (int code = 0; code <= 153; ++code) {
        const bool gap = code == 21 || code == 36 || code == 95 || code == 102 || code == 119 || code == 140 ||
                         code >= 151;
        EXPECT_EQ(ShMnemonicTable.count(static_cast<ShInsnCode>(code)) == 0, gap) << code;
    }
    // Every row's code has its mnemonic.
    for (const auto* table : {&ShHexPatternTable, &ShBitPatternTable})
        for (const ShPattern& row : *table) EXPECT_TRUE(ShMnemonicTable.count(row.code)) << row.pattern;
}

}  // namespace
