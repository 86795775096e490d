// Operand comparison and masking of instruction texts, per processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_compare.h"
#include "mpu_dumper/mpu_generic.h"

namespace {

enum Proc { V800, RX, ARM, RL78 };
const char* Name(Proc p) { return p == V800 ? "V800" : p == RX ? "RX" : p == ARM ? "ARM" : "RL78"; }

bool Same(Proc p, const std::string& a, const std::string& b, uint32_t flag) {
    switch (p) {
    case V800: return compareOperandV800().compare(a, b, flag);
    case RX: return compareOperandRX().compare(a, b, flag);
    case ARM: return compareOperandArm().compare(a, b, flag);
    default: return compareOperand_RL78().compare(a, b, flag);
    }
}

std::string Masked(Proc p, const std::string& text, uint32_t flag) {
    std::string out = "stale";
    bool ok = false;
    switch (p) {
    case V800: ok = compareOperandV800().maskOperands(text, out, flag); break;
    case RX: ok = compareOperandRX().maskOperands(text, out, flag); break;
    case ARM: ok = compareOperandArm().maskOperands(text, out, flag); break;
    default: ok = compareOperand_RL78().maskOperands(text, out, flag); break;
    }
    EXPECT_TRUE(ok);
    return out;
}

const std::vector<Proc> kAll{V800, RX, ARM, RL78};

TEST(MpuCompare, CompareOperandsTable) {
    struct Row {
        std::vector<Proc> procs;
        const char *first, *second;
        bool flag0, flag1;
    } rows[] = {
        {{V800}, "ld.w 4[sp], r10", "ld.w 8[sp], r10", true, false},
        {{V800}, "jarl 0x1234 <foo>, lp", "jarl 0x2000 <bar>, lp", true, false},
        {{V800}, "jarl 0x1234 <foo>, lp", "jarl 0x1234 <bar>, lp", true, true},
        {kAll, "mov r1, r2", "mov r1, r3", false, false},
        {{V800, RX, ARM}, "mov r1, r2 ; a", "mov r1, r2 ; b", true, true},
        {{RL78}, "mov r1, r2 ; a", "mov r1, r2 ; b", false, false},
        {kAll, "add r1, r2", "sub r1, r2", false, false},
        {kAll, "nop", "nop r1", true, true},
        {kAll, "nop r1", "nop", false, false},
        {{V800}, "mov.l -4[r1], r2", "mov.l -8[r1], r2", true, false},
        {{RX}, "mov.l -4[r1], r2", "mov.l -8[r1], r2", false, false},
        {{V800, RX}, "jmp 0x10[r3]", "jmp 0x20[r4]", true, true},
        {{ARM}, "ldr r0, [r1, #4]", "ldr r0, [r1, #8]", true, false},
        {{ARM}, "push {r4, lr}", "push {r4, pc}", false, false},
        // A label with a comma and a blank stays one token, set aside.
        {{ARM}, "bl 0x1 <f, g>", "bl 0x1 <x, y>", true, true},
        // A value is what strtoull reads whole: at most 64 bits, "0x" before a digit.
        {{ARM}, "mov r0, #0xffffffffffffffff", "mov r0, #0x1", true, false},
        {{ARM}, "mov r0, #0x10000000000000000", "mov r0, #0x1", false, false},
        {{ARM}, "mov r0, #0x", "mov r0, #0x1", false, false},
        {{ARM}, "mov r0, #-0X1f", "mov r0, #0x1", true, false},
        {{RL78}, "mov a, !0x1234", "mov a, $0x1234", true, false},
        {{RL78}, "mov a, es:[hl+0x10]", "mov a, es:[hl+0x20]", false, false},
        // Texts without tokens; exactly one of them blank.
        {kAll, "", " \t ", true, true},
        {kAll, "", "nop", false, false},
        {kAll, "nop", "  ", false, false},
    };
    for (const Row& row : rows)
        for (Proc p : row.procs) {
            SCOPED_TRACE(testing::Message() << Name(p) << ": " << row.first << " | " << row.second);
            EXPECT_EQ(Same(p, row.first, row.second, 0), row.flag0);
            EXPECT_EQ(Same(p, row.first, row.second, 1), row.flag1);
        }
}

TEST(MpuCompare, MaskingTable) {
    struct Row {
        std::vector<Proc> procs;
        const char* text;
        const char *flag1, *flag0;
    } rows[] = {
        {{V800}, "jarl 0x1234 <foo>, lp", "jarl NN <SYM>, lp", "jarl  , lp"},
        {{V800}, "jarl 0x10 <f(int, int)>", "jarl NN <SYM>", "jarl  "},
        {kAll, "nop", "nop", "nop"},
        {{V800}, "st1 1, r1", "stNN 1, r1", "st 1, r1"},
        // A blank text comes back as it is.
        {kAll, "  ", "  ", "  "},
    };
    for (const Row& row : rows)
        for (Proc p : row.procs) {
            SCOPED_TRACE(testing::Message() << Name(p) << ": " << row.text);
            EXPECT_EQ(Masked(p, row.text, 1), row.flag1);
            EXPECT_EQ(Masked(p, row.text, 0), row.flag0);
        }
}

TEST(MpuCompare, RL78RecordsOfAnEsOperand) {
    std::vector<compareOperandData_RL78> list;
    compareOperand_RL78().makeOperandList(splitInstructionText("mov a, es:[hl+0x10]"), list, true);
    std::vector<std::pair<std::string, int32_t>> got;
    for (const auto& r : list) got.emplace_back(r.m_text, r.m_kind);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"a", 15}, {"es:", 14}, {"[hl", 3}, {"0x10", 0}}));
}

TEST(MpuCompare, Tokens) {
    struct Row {
        const char* text;
        std::vector<std::string> tokens;
    } rows[] = {
        {"call <f(int, char)>", {"call", "<f(int_ char)>"}},
        {"  ld.w\t4[sp],   r10 ", {"ld.w", "4[sp],", "r10"}},
        {"mov r1, <a[2]>, r2", {"mov", "r1,", "<a[2_>,", "r2"}},
        {"b <x>>y z", {"b", "<x>>y", "z"}},
        // Bytes above 0x7f are not blanks, whatever the sign of char.
        {"call <\xc3\xa9t\xc3\xa9\xa0x>", {"call", "<\xc3\xa9t\xc3\xa9\xa0x>"}},
        {"\xa0\x85 r1", {"\xa0\x85", "r1"}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(splitInstructionText(row.text), row.tokens) << row.text;
}

TEST(MpuCompare, Classification) {
    struct Row {
        const char* text;
        int32_t v800, rx, arm, rl78;
    } rows[] = {
        {"", 0, 0, 0, 0},
        {"#0x10", 9, 9, 9, 7},
        {"#-0x10", 9, 9, 9, 7},
        {"#10", 9, 9, 9, 7},
        {"#zz", 0, 0, 0, 0},
        {"-4", 10, 12, 12, 15},
        {"0x1234", 10, 10, 10, 0},
        {"123", 10, 10, 10, 9},
        {"0x10000000000000000", 0, 0, 0, 0},  // beyond 64 bits
        {"18446744073709551616", 0, 0, 0, 0},
        {"<foo>", 4, 4, 4, 5},
        {";", 7, 7, 7, 15},
        {"[r1", 5, 5, 5, 3},
        {"r1]", 3, 3, 12, 15},
        {"{r4", 6, 6, 6, 15},
        {"(r1)", 12, 12, 3, 15},
        {"!lab", 1, 1, 1, 0},
        {"!0x12", 1, 1, 1, 12},
        {"!!0x12", 1, 1, 1, 13},
        {"$!0x12", 12, 12, 12, 11},
        {"$0x12", 12, 12, 12, 10},
        {".3", 12, 12, 12, 8},
        {"es:", 12, 12, 12, 14},
        {"*r1", 12, 12, 12, 15},
        {"r10", 12, 12, 12, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(compareOperandDataV800(row.text).m_kind, row.v800);
        EXPECT_EQ(compareOperandDataRX(row.text).m_kind, row.rx);
        EXPECT_EQ(compareOperandDataArm(row.text).m_kind, row.arm);
        EXPECT_EQ(compareOperandData_RL78(row.text).m_kind, row.rl78);
    }
    EXPECT_EQ(compareOperandData_RL78("*r1").m_text, "r1");
    EXPECT_EQ(compareOperandDataV800("#0x10").m_text, "#0x10");
}

TEST(MpuCompare, AnalyserUsesTheArmComparer) {
    FakeReader reader;
    Mpu_Generic mpu(&reader);
    EXPECT_TRUE(mpu.CompareOperands("ldr r0, [r1, #4]", "ldr r0, [r1, #8]", 0));
    EXPECT_FALSE(mpu.CompareOperands("ldr r0, [r1, #4]", "ldr r0, [r1, #8]", 1));
    std::string out;
    EXPECT_TRUE(mpu.CompareOperands2("bl 0x1234 <foo>", out, 1));
    EXPECT_EQ(out, "bl NN <SYM>");
}

}  // namespace
