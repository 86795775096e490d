// Thumb and Thumb-2 simulation: tables of halfwords assembled by
// arm-none-eabi-as (tests/fixtures/armsim/t32.s), run at 0x8000 unless a
// row needs a PC that is not word-aligned.
#include <gtest/gtest.h>

#include "arm_sim_test_support.h"

namespace {

using armsim::D;
// Rows start here unless a test passes another address. A 16-bit instruction that falls through
// leaves register 15 at A + 2 and a 32-bit one at A + 4, while an instruction that reads the PC as
// an operand sees A + 4 in both widths.
constexpr uint32_t A = ArmImage::kCode;

// The runner builds a new image per row, so rows can be reordered. Labels that repeat take the
// same instruction down another path, such as a known, zero or unknown operand.
TEST(ArmSimThumb, SixteenBitTable) {
    // The call row returns to A + 2 with bit 0 set to mark Thumb state, hence A + 3, while the
    // target 0x9001 loses that bit and becomes 0x9000. In the add row 0xFFFFFFFF + 1 wraps to 0,
    // which sets Z and C and gives 0b0110. The row that adds to the PC takes it as A + 4, so 0x11
    // ends as A + 4 + 0x10 once bit 0 is dropped.
    RunThumbRows({
        {.label = "t_bx_lr", .before = {{14, 0x8001}}, .result = 17, .after = {{15, 0x8000}}},
        {.label = "t_blx_r3", .before = {{3, 0x9001}}, .result = 13, .after = {{14, A + 3}, {15, 0x9000}}},
        {.label = "t_beq_self", .before = {}, .result = 1, .after = {{15, A}}, .flagsBefore = 0b0100},
        {.label = "t_beq_self", .before = {}, .result = 0, .after = {{15, A + 2}}, .flagsBefore = 0b1011},
        {.label = "t_adds", .before = {{1, 0xFFFFFFFF}, {2, 1}}, .result = 0, .after = {{0, 0}}, .flagsBefore = 0,
         .flagsAfter = 0b0110},
        {.label = "t_cbz", .before = {}, .result = 1, .after = {{15, A + 2}}},
        {.label = "t_cbz", .before = {{0, 0}}, .result = 1, .after = {{15, A + 4}}},
        {.label = "t_cbz", .before = {{0, 1}}, .result = 1, .after = {{15, A + 2}}},
        {.label = "t_rev16", .before = {{0, 0x11223344}}, .result = 7, .after = {{0, 0x22114433}}},
        {.label = "t_rev16", .before = {}, .result = 12, .after = {{0, kUnknown}}},
        {.label = "t_sxth", .before = {{0, 0x00018000}}, .result = 7, .after = {{0, 0xFFFF8000}}},
        {.label = "t_uxth", .before = {{0, 0x00018000}}, .result = 7, .after = {{0, 0x00008000}}},
        {.label = "t_mov_hi", .before = {{1, 0x1234}}, .result = 3, .after = {{8, 0x1234}}},
        {.label = "t_add_pc", .before = {{1, 0x11}}, .result = 0, .after = {{15, A + 4 + 0x10}}, .pcLoaded = 1},
        {.label = "t_ldr_lit", .before = {}, .result = 0, .after = {{0, 0xCAFE}}, .refAdr = 0xCAFE, .memAccess = 0,
         .setup = [](ArmImage& i) { i.Put32(A + 8, 0xCAFE); }},
        {.label = "t_push", .before = {{13, 0x1000}, {4, 1}, {14, 2}}, .result = 0, .after = {{13, 0xFF8}},
         .memAdr = 0xFF8, .memAccess = 16,
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0xFFC), 2u); }},
        {.label = "t_pop", .before = {{13, D}}, .result = 0, .after = {{4, 4}, {15, 0x9000}, {13, D + 8}},
         .pcLoaded = 1,
         .setup = [](ArmImage& i) {
             // The lowest register is popped from the lowest address, so register 4 gets the word
             // at D and the PC the one at D + 4. Two words move SP to D + 8, and bit 0 of 0x9001
             // selects Thumb state without being part of the address.
             i.Put32(D, 4);
             i.Put32(D + 4, 0x9001);
         }},
        {.label = "t_sub_sp", .before = {{13, 0x1000}}, .result = 7, .after = {{13, 0xFF0}}},
        {.label = "t_muls", .before = {{0, 3}, {1, 4}}, .result = 0, .after = {{0, 12}}, .flagsBefore = 0b0100,
         .flagsAfter = 0},
        {.label = "t_negs", .before = {{1, 1}}, .result = 7, .after = {{0, 0xFFFFFFFF}}, .flagsAfter = 0b1000},
        {.label = "t_str_imm", .before = {{0, 5}, {1, D}}, .result = 0, .after = {}, .memAdr = D + 4, .memAccess = 16,
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D + 4), 5u); }},
        {.label = "t_ldrsh_reg", .before = {{1, D}, {2, 2}}, .result = 0, .after = {{0, 0xFFFF8000}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x80000000); }},
        {.label = "t_svc", .before = {{0, 1}}, .result = 0, .after = {{0, 1}}},
    });
}

// Rows whose PC is 2 past a word (at = A + 0x22, PC = A + 0x26): PC-relative
// bases are word-aligned (A + 0x24).
TEST(ArmSimThumb, AlignedProgramCounterBase) {
    // These cases need their own loop because the shared row runner starts at A, which is
    // word-aligned and would give the same results with or without the rounding.
    struct Row {
        const char* label;
        int reg;
        uint32_t value;
    };
    // Without the rounding the address rows would come out 2 too high, for example A + 0x26 for
    // the second one. The fourth row adds first, A + 0x26 + 8 = A + 0x2E, and rounds down to A +
    // 0x2C; rounding the base first gives the same word.
    const Row rows[] = {
        {"t_ldr_lit", 0, 0xCAFE},      // [A + 0x24 + 4]
        {"t_adr", 0, A + 0x24},        // A + 0x24 + 0
        {"t_addw_pc", 0, A + 0x24 + 8},
        {"t_ldr_w_lit", 3, 0xBEEF},    // (A + 0x26 + 8) aligned down
        {"t_ldrb_w_pc", 0, 0xEF},      // [A + 0x24 - 8]
        {"t_ldrd_lit", 0, 0xBEEF},     // [A + 0x24 + 8]
    };
    // The instruction takes up A + 0x22 to A + 0x25 at most, so placing it cannot overwrite the
    // byte at A + 0x1C or the literals from A + 0x28 on.
    constexpr uint32_t at = A + 0x22;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ArmImage img;
        // The two literals differ, so reading a neighbouring word shows up as a wrong value. The
        // pair load reads A + 0x2C and the word after it, which is why A + 0x30 is set as well.
        img.Put32(A + 0x28, 0xCAFE);
        img.Put32(A + 0x2C, 0xBEEF);
        img.Put32(A + 0x30, 0);
        *img.At(A + 0x1C) = 0xEF;
        img.Thumb(Thumb(row.label), at);
        EXPECT_EQ(img.cpu->m_regs->Value(row.reg), row.value);
    }
}

// IT records its mask: flag-setting 16-bit forms do not set flags inside the
// block, compares and shifts by an immediate still do, and the mask runs out.
TEST(ArmSimThumb, ItBlock) {
    // One image serves the whole test because the IT mask has to survive from one call to the
    // next; the clearing done before a step does not touch it.
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    // With these operands the add gives 0 with a carry, so running it as a flag setter leaves
    // 0b0110, which is easy to tell from the cleared flags.
    c.m_regs->Set(1, 0xFFFFFFFF);
    c.m_regs->Set(2, 1);
    const uint16_t adds = Thumb("t_adds")[0], it = Thumb("t_it_eq")[0], lsls = Thumb("t_lsls")[0];
    SetFlags(c, 0);
    img.Thumb({adds});
    EXPECT_EQ(Flags(c), 0b0110u);
    EXPECT_EQ(img.Thumb({it}), 12);
    // A mask of 8 covers a single following instruction, and condition 0 is EQ. The next add uses
    // the mask up, so it reads 0 afterwards.
    EXPECT_EQ(c.m_nItMask, 8u);
    EXPECT_EQ(c.m_nItCond, 0u);
    // Flags are cleared after the IT and before the add, so a result of 0 shows that the add left
    // them alone; the 0b0110 from the first add would hide that.
    SetFlags(c, 0);
    img.Thumb({adds});
    EXPECT_EQ(Flags(c), 0u);
    EXPECT_EQ(c.m_nItMask, 0u);
    // The same add outside the block sets flags again, which shows that the suppression ended with
    // the mask.
    img.Thumb({adds});
    EXPECT_EQ(Flags(c), 0b0110u);

    c.m_regs->Set(1, 0x40000000);
    // The earlier block has run out, so a new IT is needed to put the shift inside one. The flags
    // are cleared after it, and Z and C can then come from the shift alone.
    img.Thumb({it});
    SetFlags(c, 0);
    img.Thumb({lsls});
    EXPECT_EQ(c.m_regs->Value(0), 0u);
    EXPECT_EQ(Flags(c), 0b0110u);  // the carry out of bit 30 shifted by 2
}

TEST(ArmSimThumb, ThirtyTwoBitTable) {
    // Some results worked out: the shifted add is 1 + (1 << 4) = 17; multiply-subtract is 4 - 2 *
    // 3 = -2, or 0xFFFFFFFE; the halfword multiply takes 0xFFFF as -1, so -1 * 3 + 10 = 7. The
    // byte table holds 3 at index 1, and table entries count halfwords, so the branch goes 6 bytes
    // past A + 4.
    RunThumbRows({
        {.label = "t_bl_self", .before = {}, .result = 2, .after = {{14, A + 5}, {15, A}}},
        {.label = "t_bw", .before = {}, .result = 1, .after = {{15, A + 4}}},
        // Taken whatever the flags while no status write crossed mode widths.
        {.label = "t_beq_w", .before = {}, .result = 1, .after = {{15, A + 8}}, .flagsBefore = 0},
        {.label = "t_beq_w", .before = {}, .result = 12, .after = {{15, A + 4}}, .flagsBefore = 0,
         .setup = [](ArmImage& i) { i.cpu->m_bModeWidthChanged = 1; }},
        {.label = "t_pop_w", .before = {{13, D}}, .result = 0, .after = {{4, 1}, {7, 4}, {15, 0x9000}, {13, D + 20}},
         .pcLoaded = 1,
         .setup = [](ArmImage& i) {
             // Words 1 to 4 go to registers 4 to 7 in address order, and the fifth word, at D +
             // 16, is the PC. Five words move SP by 20.
             for (uint32_t k = 0; k < 4; ++k) i.Put32(D + 4 * k, k + 1);
             i.Put32(D + 16, 0x9001);
         }},
        {.label = "t_push_w", .before = {{13, 0x1000}, {4, 1}, {5, 2}, {6, 3}, {7, 4}, {14, 5}}, .result = 0,
         .after = {{13, 0x1000 - 20}},
         .check = [](ArmImage& i) {
             // Five registers take 20 bytes, stored with the lowest number at the lowest address:
             // register 4 at the new SP, register 14 in the word just under the old one.
             EXPECT_EQ(i.Get32(0x1000 - 20), 1u);
             EXPECT_EQ(i.Get32(0x1000 - 4), 5u);
         }},
        {.label = "t_stm_w", .before = {{0, D}, {4, 1}, {5, 2}, {6, 3}, {7, 4}}, .result = 0, .after = {{0, D}},
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D + 12), 4u); }},
        {.label = "t_ldmdb", .before = {{0, D + 16}}, .result = 0, .after = {{0, D + 16}, {4, 1}, {7, 4}},
         .setup = [](ArmImage& i) {
             // The base D + 16 lies just past the last word. Decrement-before reads the four words
             // below it, still filling register 4 from the lowest address, and the base is not
             // written back.
             for (uint32_t k = 0; k < 4; ++k) i.Put32(D + 4 * k, k + 1);
         }},
        {.label = "t_strd", .before = {{2, 0x1000}, {4, 1}, {5, 2}}, .result = 0, .after = {{2, 0x1000}},
         .memAdr = 0x1008, .memAccess = 16,
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0x100C), 2u); }},
        {.label = "t_and_w", .before = {{1, 0xF0}, {2, 0x3C}}, .result = 0, .after = {{3, 0x30}}},
        {.label = "t_eor_w", .before = {{1, 0xF0}, {2, 0x3C}}, .result = 0, .after = {{3, 0xCC}}},
        {.label = "t_add_w_lsl", .before = {{1, 1}, {2, 1}}, .result = 0, .after = {{3, 17}}},
        {.label = "t_orr_imm", .before = {{1, 1}}, .result = 3, .after = {{3, 0x101}}},
        {.label = "t_mov_w", .before = {}, .result = 3, .after = {{3, 0x100}}},
        {.label = "t_cmn_imm", .before = {{1, 0xFFFFFFFF}}, .result = 7, .after = {}, .flagsBefore = 0,
         .flagsAfter = 0b0110},
        {.label = "t_subs_imm", .before = {{1, 0}}, .result = 7, .after = {{3, 0xFFFFFFFF}}, .flagsBefore = 0b0110,
         .flagsAfter = 0b1000},
        {.label = "t_bfc", .before = {{3, 0xFFFFFFFF}}, .result = 7, .after = {{3, 0x0FFFFFFF}}},
        {.label = "t_bfi", .before = {{3, 0}, {1, 0xF5}}, .result = 7, .after = {{3, 0x500}}},
        {.label = "t_ubfx", .before = {{1, 0x1234}}, .result = 7, .after = {{3, 0x23}}},
        {.label = "t_sxth_w", .before = {{2, 0x12345678}}, .result = 7, .after = {{3, 0x5678}}},
        {.label = "t_uxth_w", .before = {{2, 0x1234F678}}, .result = 7, .after = {{3, 0xF678}}},
        {.label = "t_lsl_w", .before = {{1, 1}, {2, 32}}, .result = 7, .after = {{3, 0}}},
        {.label = "t_lsl_w", .before = {{1, 1}, {2, 4}}, .result = 7, .after = {{3, 16}}},
        {.label = "t_asr_w", .before = {{1, 0x80000000}, {2, 4}}, .result = 3, .after = {{3, 0xF8000000}}},
        {.label = "t_pld", .before = {{1, D}}, .result = 12, .after = {{1, D}}},
        {.label = "t_tbb", .before = {{0, D}, {1, 1}}, .result = 1, .after = {{15, A + 4 + 6}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x0300); }},
        {.label = "t_tbb", .before = {{0, 0x4000}, {1, 1}}, .result = 12, .after = {{15, A + 4}}},
        {.label = "t_tbh", .before = {{0, D}, {1, 1}}, .result = 1, .after = {{15, A + 4 + 0x20}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x00100000); }},
        {.label = "t_ldrh_w", .before = {{1, D}}, .result = 0, .after = {{3, 0xABCD}}, .memAdr = D + 2,
         .memAccess = 15, .setup = [](ArmImage& i) { i.Put32(D, 0xABCD0000); }},
        {.label = "t_ldrh_w", .before = {{1, 0x4000}, {3, 7}}, .result = 12, .after = {{3, 7}}, .memAccess = 0},
        {.label = "t_ldr_w", .before = {{1, D}}, .result = 3, .after = {{3, 0x77}}, .refAdr = 0x77, .memAdr = D + 8,
         .setup = [](ArmImage& i) { i.Put32(D + 8, 0x77); }},
        {.label = "t_str_w", .before = {{1, D}, {3, 9}}, .result = 0, .after = {}, .memAdr = D + 8, .memAccess = 16,
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D + 8), 9u); }},
        {.label = "t_str_push1", .before = {{13, 0x1000}, {3, 5}}, .result = 0, .after = {{13, 0xFFC}},
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0xFFC), 5u); }},
        {.label = "t_mla", .before = {{1, 2}, {2, 3}, {3, 4}}, .result = 7, .after = {{0, 10}}},
        {.label = "t_mla", .before = {{1, 2}, {2, 3}}, .result = 12, .after = {{0, kUnknown}}},
        {.label = "t_mls", .before = {{1, 2}, {2, 3}, {3, 4}}, .result = 7, .after = {{0, 0xFFFFFFFE}}},
        {.label = "t_smull", .before = {{2, static_cast<uint32_t>(-2)}, {3, 3}}, .result = 0,
         .after = {{0, 0xFFFFFFFA}, {1, 0xFFFFFFFF}}},
        {.label = "t_smlabb", .before = {{1, 0x0002FFFF}, {2, 3}, {3, 10}}, .result = 7, .after = {{0, 7}}},
        {.label = "t_rev_w", .before = {{1, 0x11223344}}, .result = 7, .after = {{0, 0x44332211}}},
    });
}

// Hand-made second halfwords that no assembler accepts.
TEST(ArmSimThumb, RefusedEncodings) {
    // Halfwords are written out here because the fixture labels lead to words that came from an
    // assembler.
    struct Row {
        const char* what;
        std::vector<uint16_t> halves;
        std::vector<std::pair<int, uint32_t>> before;
        instKind result;
    };
    // In the first row bits 9 to 6 of 0xF380 hold the condition, 14. In 0x4540 the low byte 0x40
    // is the immediate 64, and in 0x4602 the two register fields are 4 and 6. The registers used
    // are given known values, so a refusal cannot be put down to an unknown operand.
    const Row rows[] = {
        {"B<c>.W with condition 14", {0xF380, 0x8000}, {}, 12},
        {"STRD imm8 64", {0xE9C2, 0x4540}, {{2, 0x1000}, {4, 1}, {5, 2}}, 12},
        {"STRD Rt2 not Rt + 1", {0xE9C2, 0x4602}, {{2, 0x1000}, {4, 1}, {6, 2}}, 12},
        {"LDRBT", {0xF811, 0x0E01}, {{1, D}}, 12},
        {"coprocessor 7 load", {0xED91, 0x0700}, {{1, D}}, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ArmImage img;
        for (auto [r, v] : row.before) img.cpu->m_regs->Set(r, v);
        EXPECT_EQ(img.Thumb(row.halves), row.result);
        // A refused instruction is still stepped over as a whole, both halfwords, so the
        // simulation carries on at the next one.
        EXPECT_EQ(img.cpu->m_regs->Value(15), A + 4);
        EXPECT_EQ(img.cpu->m_memAccess, 0);
        // The third row would store here if it ran: base 0x1000 plus its immediate 2 times 4.
        EXPECT_EQ(img.Get32(0x1008), 0u);
    }
}

// The code order decides how halfwords are read; a 32-bit prefix in the
// last halfword of the image is not run, and nothing past it is read.
TEST(ArmSimThumb, ByteOrderAndImageEnd) {
    ArmImage be(true);
    EXPECT_EQ(be.Thumb(Thumb("t_bl_self")), 2);
    EXPECT_EQ(be.cpu->m_regs->Value(14), A + 5);
    EXPECT_EQ(be.cpu->m_regs->Value(15), A);
    // The high byte of the first halfword comes first in memory, so the call above was decoded
    // from big-endian code and not from a little-endian image by mistake.
    EXPECT_EQ(be.At(A)[0], 0xF7);

    ArmImage img;
    // This is 0x8FFE, which leaves 2 bytes of code section and no room for a second halfword.
    const uint32_t last = A + ArmImage::kCodeSize - 2;
    EXPECT_EQ(img.Thumb({0xF7FF}, last, 2u), 12);
    // A call that had run would have set the link register, so it has to be unknown still.
    EXPECT_EQ(img.cpu->m_regs->IsKnown(14), 0);
    // A 16-bit return at the same address runs normally, so it is the absent second halfword that
    // causes the refusal and not the position.
    img.cpu->m_regs->Set(14, 0x9001);
    EXPECT_EQ(img.Thumb({0x4770}, last, 2u), 17);
}

// VFP transfers of Thumb-2 code run as their A32 words, so VPUSH moves SP
// and VMOV keeps a value known.
TEST(ArmSimThumb, VfpThroughA32) {
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    // Indexes 16 to 21 are d8 to d10, six words or 24 bytes. Each value carries its index, 0x110
    // for the first and 0x115 for the last, so a shifted or swapped transfer shows.
    for (uint32_t k = 16; k < 22; ++k) c.m_uVfpRegs[k] = 0x100 + k;
    c.m_regs->Set(13, 0x1000);
    img.Thumb(Thumb("t_vpush"));
    EXPECT_EQ(c.m_regs->Value(13), 0x1000u - 24);
    EXPECT_EQ(img.Get32(0x1000 - 24), 0x110u);
    // Clearing the registers makes the pop prove itself; otherwise the old 0x115 would satisfy the
    // last check.
    for (uint32_t k = 16; k < 22; ++k) c.m_uVfpRegs[k] = 0;
    img.Thumb(Thumb("t_vpop"));
    EXPECT_EQ(c.m_regs->Value(13), 0x1000u);
    EXPECT_EQ(c.m_uVfpRegs[21], 0x115u);

    c.m_regs->Set(0, 0x20000040);
    img.Thumb(Thumb("t_vmov_sr"));
    img.Thumb(Thumb("t_vmov_rs"));
    EXPECT_EQ(c.m_regs->IsKnown(1), 1);
    EXPECT_EQ(c.m_regs->Value(1), 0x20000040u);

    // VLDR from the literal pool: the PC base is word-aligned.
    img.Put32(A + 0xC, 0x3F800000);
    // From A + 2 the PC reads as A + 6, which rounds down to A + 4, and an offset of 8 reaches the
    // literal at A + 0xC.
    img.Thumb(Thumb("t_vldr_lit"), A + 2);
    EXPECT_EQ(c.m_uVfpRegs[2], 0x3F800000u);
}

// MOVW/MOVT and the parallel adds reach the media handler from Thumb-2.
TEST(ArmSimThumb, WideMovesAndMedia) {
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    // The low half has to be known before the high half is joined to it, so the order matters:
    // 0x1234 first, then 0x0800 above it.
    EXPECT_EQ(img.Thumb(Thumb("t_movw")), 3);
    EXPECT_EQ(img.Thumb(Thumb("t_movt")), 14);
    EXPECT_EQ(c.m_regs->Value(0), 0x08001234u);
    EXPECT_EQ(c.m_refAdr, 0x08001234u);
    c.m_regs->Set(1, 0xFF000000);
    c.m_regs->Set(2, 0x01000000);
    EXPECT_EQ(img.Thumb(Thumb("t_uadd8")), 7);
    EXPECT_EQ(c.m_regs->Value(0), 0u);
    // Bits 19 to 16 of the status register hold one flag per byte lane. Only the top lane carries,
    // 0xFF + 0x01, so the field is 8.
    EXPECT_EQ((c.m_uCpsr >> 16) & 15, 8u);
    // Loading new operands leaves the lane flags from the add in place, and the select depends on
    // them: flag 8 takes the top byte 0xAA from register 1 and the other three from register 2.
    c.m_regs->Set(1, 0xAABBCCDD);
    c.m_regs->Set(2, 0x11223344);
    EXPECT_EQ(img.Thumb(Thumb("t_sel")), 7);
    EXPECT_EQ(c.m_regs->Value(3), 0xAA223344u);
}

}  // namespace
