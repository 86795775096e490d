/*
 * Pins the exact text that Advanced SIMD words decode to, including the tab after the mnemonic,
 * trailing comments and the markers printed for illegal operands. ARM words go through DecodeArm.
 * Thumb words go through T, after OpenIt when a case needs an IT block, and also have their
 * unpredictable flag checked. The remaining tests look beneath the text, at the return codes of
 * the table search and at the position, masks and use counters of the table rows.
 */
#include <gtest/gtest.h>

#include "arm_test_support.h"

namespace {

using thumbtest::OpenIt;
using thumbtest::T;

struct SimdCase {
    uint32_t word;
    const char* text;
};

TEST(ArmExtSimd, DataProcessingTexts) {
    // Some operands are derived from several fields. In 0xf39d0052 bits 16 to 21 hold 29, and a
    // 16-bit right shift is 32 - 29 = 3. In 0xf2810a12 the byte 0x12 is put together from bits 16
    // to 18 and 0 to 3, then moved up by 8 to give 0x1200, or 4608. Malformed words still yield
    // text: the table list in 0xf3bf0b8e starts at d31 and spans four registers, so its end is
    // printed as an overflow at d34.
    const SimdCase cases[] = {
        {0xf2220844, "vadd.i32\tq0, q1, q2"},
        {0xf3b00302, "aese.8\tq0, q1"},
        {0xf3b00341, "aesd.8\tq0, <illegal q0.5>"},
        {0xf3820e35, "vmov.i64\td0, #0xff00ff0000ff00ff"},
        {0xf2870f10, "vmov.f32\td0, #1\t; 0x3f800000"},
        {0xf291004a, "vmla.i16\td0, d1, d2[1]"},
        {0xf39d0052, "vshr.u16\tq0, q1, #3"},
        {0xf2810a12, "vmov.i16\td0, #4608\t; 0x1200"},
        {0xf3ba0c41, "vdup.16\tq0, d1[2]"},
        {0xf3b10903, "vtbl.8\td0, {d1-d2}, d3"},
        {0xf3bf0b8e, "vtbl.8\td0, {d31-<overflow d34>}, d14"},
        {0xf3b80f52, "vcvt.u32.f32\tq0, q1, #8"},
        {0xf2b00840, "vext.8\tq0, q0, q0, #8"},
        {0xf2b00800, "vmlal.s<illegal width 64>\tq0, d0, d0"},
        {0xf3880a10, "vmovl.u8\tq0, d0"},
        {0xf2890a10, "vshll.s8\tq0, d0, #1"},
        {0xf3b20300, "vshll.i8\tq0, d0, #8"},
        {0xf2120401, "vshl.s16\td0, d1, d2"},
        {0xf2100d00, "vadd.f<illegal width 64>\td0, d0, d0"},
        {0xf3b00581, "vmvn\td0, d1"},
        {0xf3b10001, "vcgt.s8\td0, d1, #0"},
        {0xf3b90401, "vcgt.f32\td0, d1, #0"},
        {0xf2900540, "vmls.f16\td0, d0, d0[0]"},
        {0xf2900140, "vmla.f<illegal width 16>\td0, d0, d0[0]"},
        {0xf2880510, "vshl.s8\td0, d0, #0"},
        {0xf3bb0640, "vcvt.f32.s32\tq0, q0"},
        {0xf3bb07c0, "vcvt.u32.f32\tq0, q0"},
        {0xf3bb0340, "vcvtm.s32.f32\tq0, q0"},
        {0xf3ba0580, "vrintz.f32\td0, d0"},
        {0xf3ba0600, "vrint?.f32\td0, d0"},
        {0xf3ea0e00, "vmull.p64\tq8, d10, d0"},
        {0xf2800051, "vmov.i32\tq0, #1\t; 0x00000001"},
        {0xf2800151, "vorr.i32\tq0, #1\t; 0x00000001"},
        {0xf387065f, "vmov.i32\tq0, #-16777216\t; 0xff000000"},
        {0xf3000c40, "sha256h.32\tq0, q0, q0"},
        {0xf3b60600, "vcvt.f16.f32\td0, q0"},
        {0xf2000c10, "vfma.f32\td0, d0, d0"},
        {0xf3000b10, "vqrdmlah.s<illegal width 8>\td0, d0, d0"},
        {0xf3880810, "vqshrun.s16\td0, q0, #8"},
        {0xf2880810, "vshrn.i16\td0, q0, #8"},
    };
    for (const SimdCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(DecodeArm(d, c.word), c.text) << std::hex << c.word;
    }
}

TEST(ArmExtSimd, LoadStoreTexts) {
    // The lowest four bits choose the write-back form: 15 prints none, 13 prints "!", and another
    // value names the index register, as in 0xf443fad5 with r5. The word 0xf4a0089f has a lane and
    // alignment field that the operand printer rejects, so its text stops after the mnemonic and
    // the tab.
    const SimdCase cases[] = {
        {0xf421022d, "vld1.8\t{d0-d3}, [r1 :128]!"},
        {0xf420070f, "vld1.8\t{d0}, [r0]"},
        {0xf422414f, "vld4.16\t{d4,d6,d8,d10}, [r2]"},
        {0xf443fad5, "vst1.64\t{d31-d32}, [r3 :64], r5"},
        {0xf4a00572, "vld2.16\t{d0[1],d2[1]}, [r0 :32], r2"},
        {0xf4a008bf, "vld1.32\t{d0[1]}, [r0 :32]"},
        {0xf4a0089f, "vld1.32\t"},
        {0xf4a30fbf, "vld4.32\t{d0[],d2[],d4[],d6[]}, [r3 :64]"},
        {0xf4a30c3f, "vld1.8\t{d0[]-d1[]}, [r3 :<bad nAlign 8>]"},
        {0xf4a30e5d, "vld3.16\t{d0[]-d2[]}, [r3 :<bad nAlign 48>]!"},
        {0xf40008cf, "vst2.<illegal width 64>\t{d0-d1}, [r0]"},
        {0xf4800c0f, "vst1.<illegal width 64>\t{d0[0]}, [r0]"},
    };
    for (const SimdCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(DecodeArm(d, c.word), c.text) << std::hex << c.word;
    }
}

TEST(ArmExtSimd, ThumbWordsAreRewrittenAndTakeTheItCondition) {
    // A cond of -1 decodes outside an IT block; otherwise it is the condition number, 0 for eq and
    // 1 for ne. The same word can be fine outside a block and unpredictable inside one, as
    // 0xffb00302 shows, and the condition suffix is printed even then.
    const struct {
        int cond;
        uint32_t word;
        const char* text;
        bool unpredictable;
    } cases[] = {
        {0, 0xef220844, "vaddeq.i32\tq0, q1, q2", false},
        {-1, 0xef220844, "vadd.i32\tq0, q1, q2", false},
        {-1, 0xffb00302, "aese.8\tq0, q1", false},
        {1, 0xffb00302, "aesene.8\tq0, q1", true},
        {0, 0xf900084f, "vst2eq.16\t{d0-d1}, [r0]", false},
        {1, 0xffbb0640, "vcvtne.f32.s32\tq0, q0", false},
        {0, 0xff000f10, "vmaxnmeq.f32\td0, d0, d0", true},
        {-1, 0xff000f10, "vmaxnm.f32\td0, d0, d0", false},
        {1, 0xffba0500, "vrintane.f32\td0, d0", true},
    };
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        // The block has to be open before T runs, because the suffix comes from the IT state at
        // the time of decoding.
        if (c.cond >= 0) OpenIt(d, static_cast<uint32_t>(c.cond));
        EXPECT_EQ(T(d, c.word), c.text) << std::hex << c.word;
        EXPECT_EQ(d.m_unpredictable, c.unpredictable) << std::hex << c.word;
    }
    // The flag belongs to one instruction: the next one starts without it.
    Arm_DisASM d(nullptr, 0, false, nullptr);
    OpenIt(d, 0);
    T(d, 0xffb00302);
    ASSERT_TRUE(d.m_unpredictable);
    T(d, 0xbf00);  // nop after the block
    EXPECT_FALSE(d.m_unpredictable);
}

// The search returns 0 when a row takes the word and -2154 when none does.
TEST(ArmExtSimd, UnmatchedWordsGoOnToTheOtherTables) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    // cmode 15 with op 1
    EXPECT_EQ(d.SearchUncondTable(0xf2800f30, false), -2154);
    // Differs from the word above only in bit 5, which is enough to turn a miss into a match.
    EXPECT_EQ(d.SearchUncondTable(0xf2800f10, false), 0);
    EXPECT_EQ(d.SearchUncondTable(0xe1a00000, true), -2154);
}

TEST(ArmExtSimd, TableRowsAndUseCounts) {
    ASSERT_EQ(Arm_TableRows(Arm_SimdTable), 251);
    // For these rows the coproc field holds a feature bit, which is why it is compared with
    // feature below.
    const struct {
        int index;
        uint32_t value, mask, feature;
    } rows[] = {
        {0, 0xf2b00840, 0xffb00850, 0x400000},  {13, 0xf3b00300, 0xffbf0fd0, 0x8000},
        {20, 0xf2880a10, 0xfebf0fd0, 0x400000}, {115, 0xf3000b10, 0xff800f10, 0x1000},
        {188, 0xf2a00e00, 0xfeb00f50, 0x8000},  {203, 0xf2800800, 0xfe800f50, 0x400000},
        {232, 0xf4a00fc0, 0xffb00fc0, 0x400000}, {250, 0xf4800300, 0xff900300, 0x400000},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Arm_SimdTable[r.index].value, r.value) << r.index;
        EXPECT_EQ(Arm_SimdTable[r.index].mask, r.mask) << r.index;
        EXPECT_EQ(Arm_SimdTable[r.index].coproc, r.feature) << r.index;
        // OR-ing the two halves lets one comparison require that both are zero.
        EXPECT_EQ(Arm_SimdTable[r.index].coreLow | Arm_SimdTable[r.index].coreHigh, 0u);
    }
    // Both words below land on row 20: its mask 0xfebf0fd0 leaves bit 24 open, and 0xf3880a10 and
    // 0xf2880a10 differ only there. The counter may already have moved in earlier tests, so the
    // check uses the difference.
    const uint32_t before = Arm_SimdTable[20].Uses();
    Arm_DisASM d(nullptr, 0, false, nullptr);
    DecodeArm(d, 0xf3880a10);
    DecodeArm(d, 0xf2880a10);
    EXPECT_EQ(Arm_SimdTable[20].Uses(), before + 2);
}

}  // namespace
