// AArch64 operand word parser: every printed name parses back; edge cases.
#include <gtest/gtest.h>

#include <string>

#include "mpu_aarch64/mpu_aarch64_disasm.h"

namespace {

void RoundTrip(const A64NameEntry* table, uint32_t kind, int type) {
    for (const A64NameEntry* e = table; e->name; ++e) {
        A64ParsedOperand out{};
        // Write-only registers parse only as a destination, read-only ones only as a source.
        int t = type;
        if (kind == 20) t = (e->access & 1) ? 2 : (e->access & 2) ? 1 : 0;
        if (kind == 20 && e->access == 0) {
            EXPECT_EQ(A64ParseSysReg(1, e->name, out), 2) << e->name;
            EXPECT_EQ(A64ParseSysReg(2, e->name, out), 2) << e->name;
            continue;
        }
        ASSERT_EQ(A64ParseOperandWord(t, e->name, out), 0) << e->name;
        EXPECT_EQ(out.kind, kind) << e->name;
        EXPECT_EQ(out.value, e->value) << e->name;
    }
}

TEST(A64Parse, EveryTableNameParsesBack) {
    RoundTrip(a64::kCondNames, 15, 0);
    RoundTrip(a64::kBarrierNames, 21, 0);
    RoundTrip(a64::kPrefetchNames, 18, 0);
    RoundTrip(a64::kPstateNames, 19, 1);
    RoundTrip(a64::kSysRegNames, 20, 0);
    RoundTrip(a64::kAtNames, 22, 0);
    RoundTrip(a64::kDcNames, 23, 0);
    RoundTrip(a64::kIcNames, 24, 0);
    RoundTrip(a64::kTlbiNames, 25, 0);
    for (uint32_t code = 1; code <= 13; ++code) {
        A64ParsedOperand out{};
        ASSERT_EQ(A64ParseOperandWord(0, a64::kShiftNames[code].name, out), 0);
        EXPECT_EQ(out.kind, 16u);
        EXPECT_EQ(out.value, code);
    }
}

TEST(A64Parse, EdgeCases) {
    A64ParsedOperand out{};
    ASSERT_EQ(A64ParseCondition(0, "HS", out), 0);
    EXPECT_EQ(out.value, 2u);
    EXPECT_STREQ(a64::kCondNames[out.value].name, "CS");  // prints back under the first name

    EXPECT_EQ(A64ParseSysReg(1, "DBGDTRRX_EL0", out), 2);
    EXPECT_EQ(A64ParseSysReg(2, "DBGDTRRX_EL0", out), 0);
    EXPECT_EQ(A64ParseSysReg(1, "DBGDTRTX_EL0", out), 0);
    EXPECT_EQ(A64ParseSysReg(2, "DBGDTRTX_EL0", out), 2);

    ASSERT_EQ(A64ParseShift(0, "LSL #12", out), 0);
    EXPECT_EQ(out.kind, 17u);
    EXPECT_EQ(out.value, 2u);
    EXPECT_EQ(out.amount.low, 12u);
    EXPECT_EQ(A64ParseShift(0, "LSL #12 x", out), 2);

    struct {
        const char* text;
        uint32_t low, negative, base;
    } numbers[] = {{"#&FF", 255, 0, 16}, {"#0XFF", 255, 0, 16}, {"#2_101", 5, 0, 2}, {"#-0X10", 16, 1, 16},
                   {"#8_17", 15, 0, 8},  {"42", 42, 0, 10}};
    for (auto& n : numbers) {
        A64ParsedNumber num{};
        ASSERT_EQ(A64ParseImmediateText(n.text, num), 0) << n.text;
        EXPECT_EQ(num.low, n.low) << n.text;
        EXPECT_EQ(num.negative, n.negative) << n.text;
        EXPECT_EQ(num.base, n.base) << n.text;
    }
    A64ParsedNumber num{};
    ASSERT_EQ(A64ParseImmediateText("#0x123456789", num), 0);
    EXPECT_EQ(num.high, 1u);
    EXPECT_EQ(num.low, 0x23456789u);
    EXPECT_EQ(A64ParseImmediateText("#4294967296", num), 1);  // overflows 32 bits
    EXPECT_EQ(A64ParseImmediateText("#12z", num), 2);
    EXPECT_EQ(A64ParseImmediateText(("#" + std::string(65, '1')).c_str(), num), 2);
    ASSERT_EQ(A64ParseImmediateText("0.0", num), 0);
    EXPECT_EQ(num.high | num.low, 0u);

    ASSERT_EQ(A64ParseRegAlias(0, "WZR", out), 0);
    EXPECT_EQ(out.kind, 3u);
    EXPECT_EQ(out.extra, 2u);
    ASSERT_EQ(A64ParseRegAlias(0, "SP", out), 0);
    EXPECT_EQ(out.kind, 2u);
    EXPECT_EQ(out.extra, 1u);
    EXPECT_EQ(A64ParseOperandWord(0, "IVAU", out), 0);
    EXPECT_EQ(out.kind, 24u);
    EXPECT_EQ(out.extra, 2u);
}

}  // namespace
