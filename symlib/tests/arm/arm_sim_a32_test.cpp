// A32 simulation: tables of instruction words assembled by arm-none-eabi-as
// (tests/fixtures/armsim/a32.s), each with the registers, flags and memory
// before it and what it must leave behind.
#include <gtest/gtest.h>

#include "arm_sim_test_support.h"

namespace {

using armsim::D;

// An index into g_RotImm is a 12-bit ARM immediate: the top four bits, doubled, are the right
// rotation of the low byte. 0x1FF rotates 0xFF by 2 and gives 0xC000003F; 0xF01 rotates 1 by 30
// and gives 4.
TEST(ArmSimState, TablesAndRegisterFile) {
    EXPECT_EQ(g_RotImm[0x4FF], 0xFF000000u);
    EXPECT_EQ(g_RotImm[0x1FF], 0xC000003Fu);
    EXPECT_EQ(g_RotImm[0xF01], 4u);
    // Four bytes for each set bit: 0x81 has two registers, hence 8.
    EXPECT_EQ(g_RegListBytes[0xFF], 32);
    EXPECT_EQ(g_RegListBytes[0x81], 8);
    EXPECT_EQ(g_RegListBytes[0], 0);
    EXPECT_EQ(g_ModeToBank[0x13], 3);
    EXPECT_EQ(g_ModeToBank[0x14], 6);

    ArmImage img;
    Regs32& r = *img.cpu->m_regs;
    // The file ends at r15, so index 16 reads as all ones and the Set below must be ignored.
    EXPECT_EQ(r.Value(16), 0xFFFFFFFFu);
    EXPECT_EQ(r.IsKnown(16), 0);
    r.Set(16, 5);
    EXPECT_EQ(r.IsKnown(16), 0);
    EXPECT_EQ(img.cpu->m_bProg32, 1u);
    // 14 is the ARM condition code for "always".
    EXPECT_EQ(img.cpu->m_nItCond, 14u);
    EXPECT_EQ(img.cpu->m_savedSp, -1);
}

// Reading r15 gives address + 8; a store of r15 writes address + 12. The
// condition field is never evaluated.
TEST(ArmSimState, ProgramCounterAndConditions) {
    // The rows run at 0x8000, so an instruction that does not branch leaves r15 at 0x8008.
    // mov_pc_lsl puts 0x8008 << 1 = 0x10010 in r0, and str_pc stores 0x800C. beq_self is taken
    // with Z clear, which shows that the condition is not consulted.
    RunArmRows({
        {.label = "mov_pc_lsl", .before = {}, .result = 3, .after = {{0, 0x8008u << 1}, {15, 0x8008}}},
        {.label = "str_pc", .before = {{1, D}}, .result = 0, .after = {},
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D), 0x800Cu); }},
        {.label = "beq_self", .before = {}, .result = 1, .after = {{15, 0x8000}}, .flagsBefore = 0},
        {.label = "setend", .before = {{0, 1}}, .result = 0, .after = {{0, 1}, {15, 0x8008}}},
        {.label = "pld", .before = {{1, D}}, .result = 0, .after = {}, .memAccess = 0},
        {.label = "blx_imm", .before = {}, .result = 2, .after = {{14, 0x8004}, {15, 0x8020}},
         .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_nThumb, 0u); }},
    });
}

// What an unknown source does depends on the form: add_imm and mov_reg leave the destination as it
// was, while add_reg makes it unknown. An unknown shift amount acts as 0, so orr_lsl_reg without
// r3 gives 0xF0 | 0x0F = 0xFF, and with r3 = 4 it gives 0xF0 | 0xF0 = 0xF0.
TEST(ArmSimDataProcessing, Table) {
    // Flag literals read N, Z, C, V from bit 3 down to bit 0. On subtraction C means no borrow: 0
    // - 1 gives 0b1000, while 0x80000000 - 1 gives 0b0011 with overflow. tst_reg replaces N and Z
    // but keeps C and V, so 0b0111 becomes 0b1011. movs_rrx shifts the old carry into bit 31 and
    // bit 0 into the carry: 3 becomes 0x80000001 with 0b1010. adcs_imm adds the carry too:
    // 0x7FFFFFFF + 1 + 1 = 0x80000001.
    RunArmRows({
        {.label = "mov_imm", .before = {}, .result = 0, .after = {{0, 0x3FC}}, .refAdr = 0x3FC, .refKind = 3},
        {.label = "add_imm", .before = {{0, 7}}, .result = 12, .after = {{0, 7}}, .refKind = 0},
        {.label = "add_imm", .before = {{1, 0x10}}, .result = 7, .after = {{0, 0x14}}, .refAdr = 0x14},
        {.label = "add_reg", .before = {{0, 7}}, .result = 0, .after = {{0, kUnknown}}},
        {.label = "mov_reg", .before = {{2, 5}}, .result = 3, .after = {{1, 5}}},
        {.label = "mov_reg", .before = {{1, 9}}, .result = 12, .after = {{1, 9}}},
        {.label = "mov_pc_lr", .before = {{14, 0x9001}}, .result = 3, .after = {{15, 0x9001}}, .refAdr = 0x9001,
         .pcLoaded = 0},
        {.label = "add_pc_shift", .before = {{0, 2}}, .result = 0, .after = {{15, 0x8010}}, .pcLoaded = 1},
        {.label = "bic_reg", .before = {{1, 0xFF}, {2, 0x0F}}, .result = 3, .after = {{0, 0xF0}}},
        {.label = "tst_reg", .before = {{0, 0x55}, {1, 0x80000000}, {2, 0x80000000}}, .result = 0,
         .after = {{0, 0x55}}, .flagsBefore = 0b0111, .flagsAfter = 0b1011},
        {.label = "orr_lsl_reg", .before = {{1, 0xF0}, {2, 0x0F}}, .result = 3, .after = {{0, 0xFF}}},
        {.label = "and_lsl_reg", .before = {{1, 0xF0}, {2, 0x0F}}, .result = 0, .after = {{0, 0}}},
        {.label = "orr_lsl_reg", .before = {{1, 0xF0}, {2, 0x0F}, {3, 4}}, .result = 3, .after = {{0, 0xF0}}},
        {.label = "adds_reg", .before = {{1, 0xFFFFFFFF}, {2, 1}}, .result = 0, .after = {{0, 0}},
         .flagsBefore = 0, .flagsAfter = 0b0110},
        {.label = "adds_reg", .before = {{1, 0x7FFFFFFF}, {2, 1}}, .result = 0, .after = {{0, 0x80000000}},
         .flagsBefore = 0, .flagsAfter = 0b1001},
        {.label = "subs_reg", .before = {{1, 0}, {2, 1}}, .result = 0, .after = {{0, 0xFFFFFFFF}},
         .flagsBefore = 0b0110, .flagsAfter = 0b1000},
        {.label = "subs_reg", .before = {{1, 0x80000000}, {2, 1}}, .result = 0, .after = {{0, 0x7FFFFFFF}},
         .flagsBefore = 0, .flagsAfter = 0b0011},
        // A register that is unknown changes no flag.
        {.label = "subs_reg", .before = {{1, 5}}, .result = 0, .after = {{0, kUnknown}}, .flagsBefore = 0b1111,
         .flagsAfter = 0b1111},
        {.label = "adcs_imm", .before = {{1, 0x7FFFFFFF}}, .result = 7, .after = {{0, 0x80000001}},
         .flagsBefore = 0b0010, .flagsAfter = 0b1001},
        {.label = "rsbs_imm", .before = {{1, 1}}, .result = 7, .after = {{0, 0xFFFFFFFF}}, .flagsBefore = 0,
         .flagsAfter = 0b1000},
        {.label = "cmp_imm", .before = {{1, 1}}, .result = 0, .after = {}, .flagsBefore = 0, .flagsAfter = 0b0110},
        {.label = "cmn_reg", .before = {{1, 0xFFFFFFFF}, {2, 1}}, .result = 7, .after = {}, .flagsBefore = 0,
         .flagsAfter = 0b0110},
        {.label = "cmn_reg", .before = {{1, 1}}, .result = 12, .after = {}, .flagsBefore = 0, .flagsAfter = 0},
        {.label = "movs_lsr32", .before = {{1, 0x80000000}}, .result = 3, .after = {{0, 0}}, .flagsBefore = 0,
         .flagsAfter = 0b0110},
        {.label = "movs_rrx", .before = {{1, 3}}, .result = 3, .after = {{0, 0x80000001}}, .flagsBefore = 0b0010,
         .flagsAfter = 0b1010},
    });
}

// Status words, modes and banks.
TEST(ArmSimStatus, BanksAndModes) {
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    c.m_regs->Set(13, 0x100);
    // A switch from a mode to itself selects the bank number but must not save the live registers,
    // as the check on bank 3 below shows.
    EXPECT_EQ(c.SwitchBank(0x13, 0x13), 0x13u);
    EXPECT_EQ(c.m_nBank, 3u);
    // All banks share one flat register file, indexed by bank * 16 + register, so r13 of bank 3 is
    // entry 61.
    EXPECT_EQ(c.m_bankedRegs->IsKnown(3 * 16 + 13), 0);  // nothing saved

    // Supervisor to IRQ and back keeps supervisor's r13, r14; r8-r12 stay.
    c.m_regs->Set(8, 88);
    c.m_regs->Set(13, 0x1300);
    c.m_regs->Set(14, 0x1400);
    // The first argument is the mode being left, which decides where r13 and r14 are saved; the
    // second decides what is loaded.
    c.SwitchBank(0x13, 0x12);
    EXPECT_EQ(c.m_nBank, 2u);
    EXPECT_EQ(c.m_regs->Value(13), 0u);  // never saved: a known 0
    EXPECT_EQ(c.m_regs->IsKnown(13), 1);
    // IRQ gets an r13 of its own, so the check after the return can tell a restored 0x1300 from a
    // value merely left in place.
    c.m_regs->Set(13, 0x2200);
    c.SwitchBank(0x12, 0x13);
    EXPECT_EQ(c.m_regs->Value(13), 0x1300u);
    EXPECT_EQ(c.m_regs->Value(14), 0x1400u);
    // r8 has not been swapped, because supervisor and IRQ share r8-r12.
    EXPECT_EQ(c.m_regs->Value(8), 88u);

    // User to FIQ swaps r8-r14; back again restores them.
    c.SwitchBank(0x13, 0x10);
    c.m_regs->Set(9, 99);
    c.SwitchBank(0x10, 0x11);
    EXPECT_EQ(c.m_regs->Value(9), 0u);
    // Overwriting r9 in FIQ mode makes sure that the 99 read later comes from the saved user
    // registers.
    c.m_regs->Set(9, 1);
    c.SwitchBank(0x11, 0x10);
    EXPECT_EQ(c.m_regs->Value(9), 99u);

    // A mode outside the table selects the dummy bank: r8-r14 known zeros.
    c.m_regs->ResetAll();
    // The live registers were just made unknown, so the known zeros checked below can only come
    // from this switch.
    c.SwitchBank(0x10, 0x14);
    EXPECT_EQ(c.m_nBank, 6u);
    for (int r = 8; r <= 14; ++r) {
        EXPECT_EQ(c.m_regs->IsKnown(r), 1) << r;
        EXPECT_EQ(c.m_regs->Value(r), 0u) << r;
    }
}

TEST(ArmSimStatus, StatusWords) {
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    c.m_nMode = 0x10;
    c.m_nFlagZ = 1;
    // User mode has no saved status word, so asking for one gives the current status. With Z at
    // bit 30 and mode 0x10 that is 0x40000010.
    EXPECT_EQ(c.GetSpsr(0x10), c.GetCpsr());
    EXPECT_EQ(c.GetCpsr(), 0x40000010u);

    // A 26-bit status write keeps the flags, I, F and mode bits 1-0.
    c.m_bProg32 = 0;
    c.m_uCpsr = 0x600000D3;
    // CpsrWritten spreads the raw word over the separate mode, flag, Thumb and interrupt fields.
    // Assigning m_uCpsr alone would leave those fields stale.
    c.CpsrWritten();
    EXPECT_EQ(c.m_nMode, 3u);
    EXPECT_EQ(c.m_nThumb, 0u);
    EXPECT_EQ(c.m_bModeWidthChanged, 1u);
    EXPECT_EQ(c.m_nIntMask, 3u);
    EXPECT_EQ(Flags(c), 0b0110u);

    // MRS never shows the T bit; MRS of the SPSR in supervisor mode reads bank 3's.
    ArmImage t;
    Mpu_ARM& d = *t.cpu;
    // The mode must be set first, since it selects which m_uSpsr entry the instructions below use.
    d.m_uCpsr = 0x13;
    d.CpsrWritten();
    d.m_uSpsr[3] = 0x80000010;
    t.A32(Arm("mrs_spsr"));
    EXPECT_EQ(d.m_regs->Value(0), 0x80000010u);
    t.A32(Arm("msr_spsr_f"));
    // Only the flag byte is written: 0x80000010 becomes 0xF0000010 and the mode bits stay.
    EXPECT_EQ(d.m_uSpsr[3], 0xF0000010u);
    // ExecuteARM is called directly here, so the test sets the Thumb state and the instruction
    // size itself. Bit 5 (0x20) is the T bit that must read as 0.
    d.m_nThumb = 1;
    d.m_insnSize = 4;
    d.ExecuteARM(0x8000, Arm("mrs"));
    EXPECT_EQ(d.m_regs->Value(0) & 0x20, 0u);
    EXPECT_EQ(d.m_regs->Value(0) & 0x1F, 0x13u);
}

// SUBS pc, lr, #4 in supervisor mode is an exception return.
TEST(ArmSimStatus, ExceptionReturnRestoresSavedStatus) {
    ArmImage img;
    Mpu_ARM& c = *img.cpu;
    // Supervisor mode is entered first, so that the return takes its status from m_uSpsr[3].
    c.m_uCpsr = 0x13;
    c.CpsrWritten();
    c.m_uSpsr[3] = 0x20000030;  // user mode, Thumb, C
    // 0x9005 - 4 = 0x9001; the restored state is Thumb, so bit 0 is dropped and r15 ends at
    // 0x9000.
    c.m_regs->Set(14, 0x9005);
    c.m_regs->Set(13, 0x1234);
    EXPECT_EQ(img.A32(Arm("subs_pc_lr")), 7);
    EXPECT_EQ(c.m_nMode, 0x10u);
    EXPECT_EQ(c.m_nThumb, 1u);
    EXPECT_EQ(Flags(c), 0b0010u);
    EXPECT_EQ(c.m_regs->Value(15), 0x9000u);
    EXPECT_EQ(c.m_pcLoaded, 1);
    // Leaving supervisor mode also has to save its r13 in bank 3, just as an explicit SwitchBank
    // does.
    EXPECT_EQ(c.m_bankedRegs->Value(3 * 16 + 13), 0x1234u);
}

TEST(ArmSimMultiply, Table) {
    // muls gives 2^32, whose low word is 0, so Z is set and N cleared. umull of two 0xFFFFFFFF
    // gives 0xFFFFFFFE00000001, low word in r0. The second umlal carries from the low word into
    // the high one. qdadd saturates twice: doubling 0x40000000 gives 0x7FFFFFFF, and adding 1
    // stays there. smlabb takes the low half 0xFFFF as -1, so -1 * 3 + 10 = 7. An unknown operand
    // leaves the old destination of mla and umlal, but umulls_same makes its destination unknown.
    RunArmRows({
        {.label = "mul_dm", .before = {{0, 9}}, .result = 0, .after = {{0, 0}}},
        {.label = "muls", .before = {{3, 0x10000}, {4, 0x10000}}, .result = 0, .after = {{2, 0}},
         .flagsBefore = 0b1000, .flagsAfter = 0b0100},
        {.label = "mla", .before = {{1, 3}, {2, 4}, {3, 5}}, .result = 0, .after = {{0, 17}}},
        {.label = "mla", .before = {{0, 1}, {1, 3}, {2, 4}}, .result = 0, .after = {{0, 1}}},
        {.label = "umull", .before = {{2, 0xFFFFFFFF}, {3, 0xFFFFFFFF}}, .result = 0,
         .after = {{0, 1}, {1, 0xFFFFFFFE}}},
        {.label = "smull", .before = {{2, static_cast<uint32_t>(-2)}, {3, 3}}, .result = 0,
         .after = {{0, 0xFFFFFFFA}, {1, 0xFFFFFFFF}}},
        {.label = "umulls_same", .before = {{2, 2}, {3, 3}}, .result = 0, .after = {{0, kUnknown}},
         .flagsBefore = 0b1000, .flagsAfter = 0b0100},
        {.label = "umlal", .before = {{0, 1}, {1, 2}, {3, 3}}, .result = 0, .after = {{0, 1}, {1, 2}}},
        {.label = "umlal", .before = {{0, 0xFFFFFFFF}, {1, 0}, {2, 1}, {3, 1}}, .result = 0,
         .after = {{0, 0}, {1, 1}}},
        {.label = "qadd", .before = {{1, 0x7FFFFFFF}, {2, 1}}, .result = 0, .after = {{0, 0x7FFFFFFF}}, .q = 1},
        {.label = "qadd", .before = {{1, 5}, {2, 1}}, .result = 0, .after = {{0, 6}}, .q = 0},
        {.label = "qsub", .before = {{1, 0x80000000}, {2, 1}}, .result = 0, .after = {{0, 0x80000000}}, .q = 1},
        {.label = "qdadd", .before = {{1, 1}, {2, 0x40000000}}, .result = 0, .after = {{0, 0x7FFFFFFF}}, .q = 1},
        {.label = "smlabb", .before = {{1, 0x0002FFFF}, {2, 3}, {3, 10}}, .result = 0, .after = {{0, 7}}},
        {.label = "smulbt", .before = {{1, 0xFFFE}, {2, 0x00030000}}, .result = 0, .after = {{0, 0xFFFFFFFA}}},
    });
}

TEST(ArmSimMultiply, InvalidLongMultiplyTrace) {
    ArmImage img;
    // Both sources are known, so the message cannot be the result of an unknown operand.
    img.cpu->m_regs->Set(2, 2);
    img.cpu->m_regs->Set(3, 3);
    // G_trace is global, so it is put back at the end; otherwise later tests would run with a
    // changed trace. The check is an EXPECT, so a mismatch does not skip that step.
    const uint32_t saved = G_trace;
    for (uint32_t trace : {0u, 1u}) {
        G_trace = trace;
        StdoutCapture out;
        img.A32(Arm("umulls_same"));
        EXPECT_EQ(out.Take(), trace ? "Multiply64 - INVALID ARGUMENTS\n" : "");
    }
    G_trace = saved;
}

TEST(ArmSimLoadStore, Table) {
    // ldr_off adds 4 to r2: D + 0x105 is rounded down to D + 0x104, and the word arrives
    // unrotated. In ldr_post_same the base is also the destination, and the loaded 0x55 wins over
    // the write-back. ldrb at D + 1 picks 0xCC from 0xAABBCCDD because the image is little-endian.
    // ldrsh reads the halfword 0x8001 at D + 2 and extends its sign.
    RunArmRows({
        {.label = "ldr_pc", .before = {}, .result = 0, .after = {{0, 0x12345678}}, .refAdr = 0x12345678,
         .refKind = 3, .memAccess = 0, .setup = [](ArmImage& i) { i.Put32(0x8010, 0x12345678); }},
        {.label = "ldr_off", .before = {{2, D + 0x101}}, .result = 0, .after = {{1, 0xAABBCCDD}}, .memAdr = D + 0x104,
         .memAccess = 15, .setup = [](ArmImage& i) { i.Put32(D + 0x104, 0xAABBCCDD); }},
        // A read the image cannot answer changes nothing and records nothing.
        {.label = "ldr_off", .before = {{1, 7}, {2, 0x4000}}, .result = 0, .after = {{1, 7}}, .refKind = 0,
         .memAccess = 0},
        {.label = "ldr_post_same", .before = {{2, D}}, .result = 0, .after = {{2, 0x55}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x55); }},
        {.label = "ldr_reg_lsl", .before = {{1, D}, {2, 1}}, .result = 0, .after = {{0, 0x66}},
         .setup = [](ArmImage& i) { i.Put32(D + 4, 0x66); }},
        {.label = "str_pre_sp", .before = {{13, 0x1000}}, .result = 0, .after = {{13, 0xFFC}}, .memAdr = 0xFFC,
         .memAccess = 16, .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0xFFC), 0u); }},
        {.label = "ldrb", .before = {{1, D + 1}}, .result = 0, .after = {{0, 0xCC}}, .memAdr = D + 1,
         .setup = [](ArmImage& i) { i.Put32(D, 0xAABBCCDD); }},
        {.label = "ldrsh", .before = {{1, D}}, .result = 0, .after = {{0, 0xFFFF8001}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x80010000); }},
        {.label = "strh", .before = {{0, 0x12345678}, {1, D}}, .result = 0, .after = {{1, D}}, .memAdr = D + 2,
         .memAccess = 16, .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D), 0x56780000u); }},
        {.label = "ldm_pop_pc", .before = {{13, D}}, .result = 0, .after = {{4, 4}, {13, D + 8}, {15, 0x9000}},
         .pcLoaded = 1, .lrLoaded = 0,
         .setup = [](ArmImage& i) {
             // The lower word goes to r4 and the next to r15. Bit 0 of 0x9001 selects Thumb state
             // and is removed from the address.
             i.Put32(D, 4);
             i.Put32(D + 4, 0x9001);
         },
         .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_nThumb, 1u); }},
        {.label = "ldm_pop_lr", .before = {{13, D}}, .result = 0, .after = {{4, 4}, {14, 0x9001}, {13, D + 8}},
         .pcLoaded = 0, .lrLoaded = 1,
         .setup = [](ArmImage& i) {
             // The same two words, but a load into r14 keeps bit 0, so the register holds 0x9001
             // and the state is not checked.
             i.Put32(D, 4);
             i.Put32(D + 4, 0x9001);
         }},
        // The second word lies past the image: r4 keeps what it loaded.
        {.label = "ldm_pop_pc", .before = {{13, D + 0xFFC}}, .result = 0,
         .after = {{4, 0x44}, {13, D + 0x1004}, {15, 0x800C}},
         .setup = [](ArmImage& i) { i.Put32(D + 0xFFC, 0x44); }},
        {.label = "stmdb_push", .before = {{13, 0x1000}, {4, 1}, {14, 2}}, .result = 0, .after = {{13, 0xFF8}},
         .memAdr = 0xFF8, .memAccess = 16,
         .check = [](ArmImage& i) {
             // The lowest register goes to the lowest address: r4 at 0x1000 - 8 and r14 four bytes
             // above it.
             EXPECT_EQ(i.Get32(0xFF8), 1u);
             EXPECT_EQ(i.Get32(0xFFC), 2u);
         }},
        {.label = "ldrd", .before = {{2, 0x1002}}, .result = 0, .after = {{0, kUnknown}, {1, kUnknown}},
         .memAccess = 0},
        {.label = "ldrd", .before = {{2, 0x1000}}, .result = 0, .after = {{0, 7}, {1, 8}}, .memAdr = 0x1000,
         .setup = [](ArmImage& i) {
             // 0x1000 is a multiple of 8 and the pair is loaded. The row before it, at 0x1002,
             // loads nothing; strd likewise does nothing at 0x1004 but stores at 0x1008.
             i.Put32(0x1000, 7);
             i.Put32(0x1004, 8);
         }},
        {.label = "strd", .before = {{0, 1}, {1, 2}, {2, 0x1004}}, .result = 0, .after = {}, .memAccess = 0,
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0x1004), 0u); }},
        {.label = "strd", .before = {{0, 1}, {1, 2}, {2, 0x1008}}, .result = 0, .after = {}, .memAdr = 0x1008,
         .memAccess = 16, .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(0x100C), 2u); }},
        {.label = "ldm_empty", .before = {{0, D}}, .result = 0, .after = {{0, D}}, .memAdr = D, .memAccess = 15},
        {.label = "swpb", .before = {{1, 0xAB}, {2, D}}, .result = 0, .after = {{0, 0x11}}, .memAccess = 0,
         .setup = [](ArmImage& i) { i.Put32(D, 0x11); },
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D), 0xABu); }},
    });
}

// Forms left unsimulated while their sister forms run: TEQ with an
// immediate, SWP, STRH with a subtracted register, LDRD with a subtracted
// immediate.
TEST(ArmSimLoadStore, UnsimulatedSisterForms) {
    // The starting values are chosen so that a form that did run would show: swp would replace
    // 0x11 in memory, strh_neg_reg would write to D + 8 - 4 = D + 4, and ldrd_neg would make r0
    // and r1 known.
    RunArmRows({
        {.label = "teq_imm", .before = {{1, 1}}, .result = 0, .after = {}, .flagsBefore = 0, .flagsAfter = 0},
        {.label = "swp", .before = {{1, 0xAB}, {2, D}}, .result = 0, .after = {{0, kUnknown}},
         .setup = [](ArmImage& i) { i.Put32(D, 0x11); },
         .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D), 0x11u); }},
        {.label = "strh_neg_reg", .before = {{0, 0x1234}, {1, D + 8}, {2, 4}}, .result = 0, .after = {},
         .memAccess = 0, .check = [](ArmImage& i) { EXPECT_EQ(i.Get32(D + 4), 0u); }},
        {.label = "ldrd_neg", .before = {{2, D + 8}}, .result = 0, .after = {{0, kUnknown}, {1, kUnknown}},
         .memAccess = 0, .setup = [](ArmImage& i) { i.Put32(D, 1); }},
    });
}

// Accesses the image cannot answer fail quietly; big-endian words are read high byte first.
TEST(ArmSimLoadStore, ByteOrderAndFailedWrites) {
    // The final argument makes the images big-endian. 0x4000 lies in none of them, yet stmdb_push
    // still lowers r13 by 8 to 0x3FF8 and str_pre_sp by 4 to 0x3FFC, with no access recorded.
    RunArmRows(
        {
            {.label = "ldr_off", .before = {{2, D}}, .result = 0, .after = {{1, 0x11223344}},
             .setup = [](ArmImage& i) {
                 // The bytes are placed one by one because their order is what is tested: read low
                 // byte first, they would give 0x44332211.
                 const uint8_t b[] = {0x11, 0x22, 0x33, 0x44};
                 std::copy(b, b + 4, i.At(D + 4));
             }},
            // Pushes of known registers to a stack no image holds still move SP.
            {.label = "stmdb_push", .before = {{13, 0x4000}, {4, 1}, {14, 2}}, .result = 0,
             .after = {{13, 0x3FF8}}, .memAccess = 0},
            {.label = "str_pre_sp", .before = {{13, 0x4000}, {3, 1}}, .result = 0, .after = {{13, 0x3FFC}},
             .memAccess = 0},
            {.label = "strd_pre_sp", .before = {{13, 0x4000}, {4, 1}, {5, 2}}, .result = 0, .after = {{13, 0x4008}},
             .memAccess = 0},
            {.label = "ldr_off", .before = {{1, 7}, {2, 0x4000}}, .result = 0, .after = {{1, 7}, {2, 0x4000}},
             .memAccess = 0},
        },
        true);
}

TEST(ArmSimBranch, Table) {
    // A link register receives the address after the branch, 0x8004. Bit 0 of the target picks the
    // state: bx_lr to 0x8001 goes to 0x8000 in Thumb state, blx_r3 to 0x9000 stays in ARM state.
    // With r3 unknown neither branch is taken, and blx_r3 leaves r14 alone. A coprocessor read
    // into r15 sets the flags from the top four bits instead: FPSCR 0xA0000000 gives 0b1010, and
    // the zero read by mrc_p15_pc clears all four.
    RunArmRows({
        {.label = "bl_fwd", .before = {}, .result = 2, .after = {{14, 0x8004}, {15, 0x8048}}},
        {.label = "b_self", .before = {}, .result = 1, .after = {{15, 0x8000}}},
        {.label = "bx_lr", .before = {{14, 0x8001}}, .result = 17, .after = {{15, 0x8000}},
         .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_nThumb, 1u); }},
        {.label = "bx_r3", .before = {}, .result = 12, .after = {{15, 0x8008}}},
        {.label = "blx_r3", .before = {{3, 0x9000}}, .result = 13, .after = {{14, 0x8004}, {15, 0x9000}},
         .check = [](ArmImage& i) { EXPECT_EQ(i.cpu->m_nThumb, 0u); }},
        {.label = "blx_r3", .before = {{14, 5}}, .result = 12, .after = {{14, 5}}},
        {.label = "mrc_p15", .before = {}, .result = 0, .after = {{0, 0}}},
        {.label = "mrc_p15_pc", .before = {}, .result = 0, .after = {}, .flagsBefore = 0b1111, .flagsAfter = 0},
        {.label = "ldc_p2", .before = {{1, D}}, .result = 0, .after = {{1, D}}},
        {.label = "vmrs_pc", .before = {}, .result = 0, .after = {}, .flagsBefore = 0, .flagsAfter = 0b1010,
         .setup = [](ArmImage& i) { i.cpu->m_uFpscr = 0xA0000000; }},
        {.label = "vmrs_r0", .before = {}, .result = 0, .after = {{0, 0xA0000000}},
         .setup = [](ArmImage& i) { i.cpu->m_uFpscr = 0xA0000000; }},
        {.label = "svc", .before = {{0, 3}}, .result = 0, .after = {{0, 3}}},
    });
}

// Coprocessor texts appear only under their trace bits.
TEST(ArmSimBranch, CoprocessorTraces) {
    struct Row {
        const char* label;
        uint32_t bit;
        // A printf format that takes the instruction word, so the expected line is built per row.
        const char* text;
    };
    const Row rows[] = {
        {"ldc_p2", 0x10, "LCD: Unhandleded: %08x\n"},
        {"mrc_p15", 0x10, "MRC: Unhandleded: %08x\n"},
        {"cdp_p3", 0x10, "CDP: Unhandleded: %08x\n"},
    };
    const uint32_t saved = G_trace;
    for (const Row& row : rows) {
        ArmImage img;
        img.cpu->m_regs->Set(1, D);
        char want[64];
        std::snprintf(want, sizeof want, row.text, Arm(row.label));
        // Three settings per row: silent, only the row's own bit, and everything except that bit
        // (0xFFFFFFEF). The last one catches a text that is printed under some other trace bit.
        for (uint32_t trace : {0u, row.bit, 0xFFFFFFFFu & ~row.bit}) {
            G_trace = trace;
            StdoutCapture out;
            img.A32(Arm(row.label));
            EXPECT_EQ(out.Take(), trace & row.bit ? want : "") << row.label;
        }
        // Restored after every row, so the next image is created under the original trace setting.
        G_trace = saved;
    }
}

}  // namespace
