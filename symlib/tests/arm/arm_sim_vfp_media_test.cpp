// VFP transfers and ARMv6 media instructions as A32 words.
#include <gtest/gtest.h>

#include "arm_sim_test_support.h"

namespace {

using armsim::D;

// The index counts single registers, so double n starts at 2 * n: 16 is d8 and 10 is d5. Within a
// double the low half comes first.
void SetVfp(ArmImage& i, uint32_t first, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) i.cpu->m_uVfpRegs[first++] = w;
}

TEST(ArmSimVfp, TransfersTable) {
    const auto d8d9 = [](ArmImage& i) { SetVfp(i, 16, {0x11111111, 0x22222222, 0x33333333, 0x44444444}); };
    // The rows sit inside the loop because several expectations depend on the byte order.
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        RunArmRows(
            {
                // d8's low half lands at SP on a little-endian image, its high half on a big-endian one.
                {.label = "vpush", .before = {{13, D + 0x100}}, .result = 0, .after = {{13, D + 0xF0}}, .setup = d8d9,
                 .check = [be](ArmImage& i) {
                     // Four words bring SP down to D + 0xF0. Byte order swaps the halves inside a
                     // double but not the doubles themselves, so on a big-endian image the last
                     // word is the low half of d9, 0x33333333.
                     EXPECT_EQ(i.Get32(D + 0xF0), be ? 0x22222222u : 0x11111111u);
                     EXPECT_EQ(i.Get32(D + 0xFC), be ? 0x33333333u : 0x44444444u);
                 }},
                {.label = "vpop", .before = {{13, D}}, .result = 0, .after = {{13, D + 8}},
                 .setup = [](ArmImage& i) {
                     // The lower address fills the lower register in both byte orders here, unlike
                     // the double transfers, whose halves trade places.
                     i.Put32(D, 5);
                     i.Put32(D + 4, 6);
                 },
                 .check = [](ArmImage& i) {
                     EXPECT_EQ(i.cpu->m_uVfpRegs[16], 5u);
                     EXPECT_EQ(i.cpu->m_uVfpRegs[17], 6u);
                 }},
                {.label = "vldr_neg", .before = {}, .result = 0, .after = {{1, kUnknown}}, .memAccess = 0,
                 .setup = [](ArmImage& i) { i.cpu->m_uVfpRegs[0] = 9; },
                 .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_uVfpRegs[0], 9u); }},
                {.label = "vldr_d", .before = {{1, D}}, .result = 0, .after = {}, .memAdr = be ? D : D + 4,
                 .memAccess = 15,
                 .setup = [](ArmImage& i) {
                     // The address expected for this row is that of the word that ends up in the
                     // high half: D + 4 on a little-endian image, D on a big-endian one.
                     i.Put32(D, 0xAAAA);
                     i.Put32(D + 4, 0xBBBB);
                 },
                 .check = [be](ArmImage& i) {
                     EXPECT_EQ(i.cpu->m_uVfpRegs[2], be ? 0xBBBBu : 0xAAAAu);
                     EXPECT_EQ(i.cpu->m_uVfpRegs[3], be ? 0xAAAAu : 0xBBBBu);
                 }},
                {.label = "vmov_rrd", .before = {}, .result = 0, .after = {{0, 0x55}, {1, 0x66}},
                 .setup = [](ArmImage& i) { SetVfp(i, 10, {0x55, 0x66}); }},
                {.label = "vmov_drr", .before = {{0, 1}}, .result = 0, .after = {},
                 .setup = [](ArmImage& i) { SetVfp(i, 10, {0x55, 0x66}); },
                 .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_uVfpRegs[10], 0x55u); }},
                {.label = "vmov_drr", .before = {{0, 1}, {1, 2}}, .result = 0, .after = {},
                 .check = [](ArmImage& i) {
                     // Both source registers are known here, so both halves are written. In the
                     // row before, one is unknown and the old 0x55 stays.
                     EXPECT_EQ(i.cpu->m_uVfpRegs[10], 1u);
                     EXPECT_EQ(i.cpu->m_uVfpRegs[11], 2u);
                 }},
            },
            be);
    }
}

// VMOV s0, r0 then VMOV r1, s0 keeps the value known in r1.
TEST(ArmSimVfp, SingleMovesBothWays) {
    ArmImage img;
    img.cpu->m_regs->Set(0, 0x08000100);
    img.A32(Arm("vmov_sr"));
    img.A32(Arm("vmov_rs"));
    // The known state is checked apart from the value, since it has to travel through the VFP
    // register too.
    EXPECT_EQ(img.cpu->m_regs->IsKnown(1), 1);
    EXPECT_EQ(img.cpu->m_regs->Value(1), 0x08000100u);
}

// The trace switch only adds a text: VMOV.32 d0[0], r0, an encoding other
// than VMOV s, r, is moved either way.
TEST(ArmSimVfp, TraceChangesNothing) {
    // The trace setting is global, so it is saved here and put back at the end of each pass to
    // keep it from reaching later tests.
    const uint32_t saved = G_trace;
    for (uint32_t trace : {0u, 4u}) {
        ArmImage img;
        img.cpu->m_regs->Set(0, 0x1234);
        G_trace = trace;
        StdoutCapture out;
        img.A32(Arm("vmov_scalar"));
        // Taking the text ends the capture before the next pass starts another; the destructor
        // then finds it already taken.
        EXPECT_EQ(out.Take(), trace ? "VFP: Unimplemented move insn e0\n" : "");
        EXPECT_EQ(img.cpu->m_uVfpRegs[0], 0x1234u);
        G_trace = saved;
    }
}

// A list of 255 registers stops at s31/d31: nothing past the register bank
// is written, and memory past the moved registers is left alone.
TEST(ArmSimVfp, ListsStopAtTheLastRegister) {
    for (const char* label : {"vldm_s255", "vldm_d255"}) {
        SCOPED_TRACE(label);
        ArmImage img;
        // Word k holds 0x1000 + k, so a register's value tells which word it was loaded from. 64
        // words are enough to fill d0 to d31.
        for (uint32_t k = 0; k < 64; ++k) img.Put32(D + 4 * k, 0x1000 + k);
        // The status word and the register fill act as markers: either one changing where no load
        // belongs means a write went too far.
        img.cpu->m_uFpscr = 0x5A5A5A5A;
        img.cpu->m_uVfpRegs.fill(0xEE);
        img.cpu->m_regs->Set(0, D);
        img.A32(Arm(label));
        const bool doubles = std::string(label) == "vldm_d255";
        EXPECT_EQ(img.cpu->m_uVfpRegs[31], 0x1000u + 31);
        // Index 32 is the low half of d16. The double list reaches it, while the single list ends
        // at s31 and leaves the fill value.
        EXPECT_EQ(img.cpu->m_uVfpRegs[32], doubles ? 0x1000u + 32 : 0xEEu);
        EXPECT_EQ(img.cpu->m_uFpscr, 0x5A5A5A5Au);
    }
    ArmImage img;
    img.cpu->m_uVfpRegs.fill(0x77);
    img.cpu->m_regs->Set(13, D + 0x800);
    img.A32(Arm("vpush_d255"));
    // SP moves by the full encoded count, 255 words or 1020 bytes, although 32 doubles fill just
    // 256 bytes. The last stored word is therefore at sp + 252, and sp + 256 still holds the
    // image's zero.
    const uint32_t sp = D + 0x800 - 1020;
    EXPECT_EQ(img.cpu->m_regs->Value(13), sp);
    EXPECT_EQ(img.Get32(sp + 252), 0x77u);
    EXPECT_EQ(img.Get32(sp + 256), 0u);
}

TEST(ArmSimVfp, FailedStoreTrace) {
    const uint32_t saved = G_trace;
    for (uint32_t trace : {0u, 4u}) {
        ArmImage img;
        // No section of the image covers 0x4000, so the store has nowhere to land and no access is
        // reported.
        img.cpu->m_regs->Set(1, 0x4000);
        G_trace = trace;
        StdoutCapture out;
        img.A32(Arm("vstr_d0"));
        EXPECT_EQ(out.Take(), trace ? "VFP: Unimplemented: 18\n" : "");
        EXPECT_EQ(img.cpu->m_memAccess, 0);
        G_trace = saved;
    }
}

TEST(ArmSimMedia, Table) {
    // The wanted value is captured by copy because the returned check runs long after this call
    // has ended.
    auto ge = [](uint32_t want) {
        return [want](ArmImage& i) { EXPECT_EQ((i.cpu->m_uCpsr >> 16) & 15, want); };
    };
    // Halfword saturation holds 0x7FFF + 1 at 0x7FFF while the low lane adds to 2. The byte
    // subtraction borrows in no lane, so all four lane flags are set, 15. With an unknown operand
    // the byte add leaves both the destination and the earlier flags, 5, as they were.
    RunArmRows({
        {.label = "movw", .before = {}, .result = 3, .after = {{0, 0x1234}}},
        {.label = "movt", .before = {{0, 0x1234}}, .result = 14, .after = {{0, 0x08001234}}, .refAdr = 0x08001234},
        {.label = "movt", .before = {}, .result = 3, .after = {{0, kUnknown}}},
        {.label = "qadd16", .before = {{1, 0x7FFF0001}, {2, 0x00010001}}, .result = 7, .after = {{0, 0x7FFF0002}}},
        {.label = "usub8", .before = {{1, 0x01020304}, {2, 0x01010101}}, .result = 7, .after = {{0, 0x00010203}},
         .check = ge(15)},
        {.label = "uadd8", .before = {{1, 0xFF000000}, {2, 0x01000000}}, .result = 7, .after = {{0, 0}},
         .check = ge(8)},
        {.label = "uadd8", .before = {{1, 0xFF000000}, {0, 3}}, .result = 0, .after = {{0, 3}},
         .setup = [](ArmImage& i) { i.cpu->m_uCpsr = 0x50000; }, .check = ge(5)},
        {.label = "sel", .before = {{1, 0xAABBCCDD}, {2, 0x11223344}}, .result = 7, .after = {{3, 0xAA223344}},
         .setup = [](ArmImage& i) { i.cpu->m_uCpsr = 0x80000; }},
        {.label = "sxtab", .before = {{1, 0x100}, {2, 0x80}}, .result = 7, .after = {{0, 0x80}}},
        {.label = "uxth", .before = {{1, 0x12345678}}, .result = 7, .after = {{0, 0x5678}}},
        {.label = "rev", .before = {{1, 0x11223344}}, .result = 7, .after = {{0, 0x44332211}}},
        {.label = "ubfx32", .before = {{1, 0xDEADBEEF}}, .result = 7, .after = {{0, 0xDEADBEEF}}},
        {.label = "sbfx", .before = {{1, 0x00000F80}}, .result = 7, .after = {{0, 0xFFFFFFF8}}},
        // msb 16 and above makes op 0x7D, whose result is always 0.
        {.label = "bfc32", .before = {{0, 0xFFFFFFFF}}, .result = 0, .after = {{0, 0}}},
        {.label = "bfi", .before = {{0, 0x12345678}, {1, 0xA}}, .result = 0, .after = {{0, 0xA2345678}}},
        {.label = "rbit", .before = {{1, 1}}, .result = 7, .after = {{0, 0x80000000}}},
        {.label = "rbit", .before = {{0, 5}}, .result = 7, .after = {{0, 5}}},
        {.label = "smmul", .before = {{1, 2}, {2, 3}, {0, 1}}, .result = 0, .after = {{0, 1}}},
    });
}

TEST(ArmSimMedia, UnhandledTraces) {
    struct Row {
        const char* label;
        const char* first;  // null: the UNKNOWN line alone
    };
    const Row rows[] = {
        {"smmul", "Unhandled v6 insn: smmla/smmls/smmul\n"},
        {"pkhbt", "PKH: not yet implemeted\n"},
    };
    const uint32_t saved = G_trace;
    for (const Row& row : rows) {
        // Media messages are switched on with 1, where the VFP tests above use 4. The result is 0
        // with the trace on or off.
        for (uint32_t trace : {0u, 1u}) {
            ArmImage img;
            G_trace = trace;
            StdoutCapture out;
            EXPECT_EQ(img.A32(Arm(row.label)), 0);
            char unknown[64];
            // The second line repeats the instruction word as eight hex digits with leading zeros,
            // so it is built from the same fixture word that was run.
            std::snprintf(unknown, sizeof unknown, "Unhandled v6 insn: UNKNOWN: %08x\n", Arm(row.label));
            EXPECT_EQ(out.Take(), trace ? std::string(row.first) + unknown : "") << row.label;
            G_trace = saved;
        }
    }
}

}  // namespace
