#include <gtest/gtest.h>

#include "arm_test_support.h"

namespace {

using thumbtest::OpenIt;
using thumbtest::T;

struct CoprocCase {
    uint32_t word;
    const char* text;
};

TEST(ArmExtCoproc, GenericXScaleFpaAndMaverickTexts) {
    const CoprocCase cases[] = {
        {0xee000000, "cdp\t0, 0, cr0, cr0, cr0, {0}"},
        {0x0e1000f0, "mrceq\t0, 0, r0, cr0, cr0, {7}"},
        {0x0e10f0f0, "mrceq\t0, 0, APSR_nzcv, cr0, cr0, {7}"},
        {0xfe10f0f0, "mrc2\t0, 0, pc, cr0, cr0, {7}"},
        {0x0dd00001, "ldcleq\t0, cr0, [r0, #4]"},
        {0xfdd00001, "ldc2l\t0, cr0, [r0, #4]"},
        {0xee200a10, "mcr\t10, 1, r0, cr0, cr0, {0}"},
        {0xec443005, "mcrr\t0, 0, r3, r4, cr5"},
        {0xfc543005, "mrrc2\t0, 0, r3, r4, cr5"},
        {0xec410000, "mar\tacc0, r0, r1"},
        {0xec510000, "mra\tr0, r1, acc0"},
        {0xee200012, "mia\tacc0, r2, r0"},
        {0xee2e0010, "miaTB\tacc0, r0, r0"},
        {0xee2d0010, "miaBT\tacc0, r0, r0"},
        {0xee0801e0, "adf<illegal precision>z\tf0, f0, f0"},
        {0xee00010e, "adfs\tf0, f0, #0.5"},
        {0xee01110f, "adfs\tf1, f1, #10.0"},
        {0xee008109, "mvfs\tf0, #1.0"},
        {0xeec08180, "acsd\tf0, f0"},
        {0xeed00100, "cdp\t1, 13, cr0, cr0, cr0, {0}"},
        {0xee100110, "fix\tr0, f0"},
        {0xee100117, "fix\tr0, f7"},
        {0xee0001f0, "fltdz\tf0, r0"},
        {0xed800200, "sfm\tf0, 4, [r0]"},
        {0xedd08201, "lfm\tf0, 3, [r0, #4]"},
        {0xed908101, "ldfd\tf0, [r0, #4]"},
        {0xee90f119, "cmf\tf0, #1.0"},
        {0xee0005ef, "cfsh32\tmvfx0, mvfx0, #-1"},
        {0xee00056f, "cfsh32\tmvfx0, mvfx0, #63"},
        {0x0e100450, "cfmvrseq\tr0, mvf0"},
        {0xee012450, "cfmvsr\tmvf1, r2"},
        {0xee312482, "cfadds\tmvf2, mvf1, mvf2"},
        {0xed912401, "cfldrs\tmvf2, [r1, #4]"},
        {0xee2004e0, "cfmvsc32\tdspsc, mvdx0"},
        {0xee1004e0, "cfmv32sc\tmvdx0, dspsc"},
        {0xee1234b3, "cfcmpd\tr3, mvd2, mvd3"},
        {0xee2126a3, "cfmadda32\tmvax5, mvax2, mvfx1, mvfx3"},
    };
    for (const CoprocCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(DecodeArm(d, c.word), c.text) << std::hex << c.word;
    }
    // An MCRR on coprocessor 1 is an FPA store, whatever the variant.
    for (uint32_t mach : {0u, 5u, 13u}) {
        Arm_DisASM d(nullptr, mach, false, nullptr);
        EXPECT_EQ(DecodeArm(d, 0xec400100).substr(0, 5), "stfe\t");
    }
}

TEST(ArmExtCoproc, VfpTexts) {
    const CoprocCase cases[] = {
        {0xec900b02, "vldmia\tr0, {d0}"},
        {0xecb00b04, "vldmia\tr0!, {d0-d1}"},
        {0xec905b00, "vldmia\tr0, {d5-d4}"},
        {0xed6deb06, "vpush\t{d30-<overflow reg d32>}"},
        {0xecbd8b10, "vpop\t{d8-d15}"},
        {0xed300b02, "vldmdb\tr0!, {d0}"},
        {0xed210b02, "vstmdb\tr1!, {d0}"},
        {0xed2d8a02, "vpush\t{s16-s17}"},
        {0x0d300b03, "fldmdbxeq\tr0!, {d0}"},
        {0xed200b03, "fstmdbx\tr0!, {d0}"},
        {0xec900b03, "fldmiax\tr0, {d0}"},
        {0xed9f0a01, "vldr\ts0, [pc, #4]\t; 0x0000010c"},
        {0xeeb40ac0, "vcmpe.f32\ts0, s0"},
        {0xeeb50a40, "vcmp.f32\ts0, #0.0"},
        {0xeef51bc0, "vcmpe.f64\td17, #0.0"},
        {0xeeba0a40, "vcvt.f32.s16\ts0, s0, #16"},
        {0xeefb1bef, "vcvt.f64.u32\td17, d17, #1"},
        {0xeebe0ac4, "vcvt.s32.f32\ts0, s0, #24"},
        {0xeeb70a00, "vmov.f32\ts0, #112\t; 0x3f800000  1.0"},
        {0xeebf0a00, "vmov.f32\ts0, #240\t; 0xbf800000 -1.0"},
        {0xeeb50a00, "vmov.f32\ts0, #80\t; 0x3e800000  0.250"},
        {0xeeb70a0f, "vmov.f32\ts0, #127\t; 0x3ff80000  1.9375000"},
        {0xeeb70b00, "vmov.f64\td0, #112\t; 0x3f800000  1.0"},
        {0xeee50a10, "vmsr\t<impl def 0x5>, r0"},
        {0xeee10a10, "vmsr\tfpscr, r0"},
        {0xeef1fa10, "vmrs\tAPSR_nzcv, fpscr"},
        {0xeef0fa10, "vmrs\tpc, fpsid"},
        {0xeef23a10, "vmrs\tr3, <impl def 0x2>"},
        {0xee001a10, "vmov\ts0, r1"},
        {0xee101a90, "vmov\tr1, s1"},
        {0xec410b30, "vmov\td16, r0, r1"},
        {0xec510b30, "vmov\tr0, r1, d16"},
        {0xec410a30, "vmov\ts1, s2, r0, r1"},
        {0xee210b10, "vmov.32\td1[1], r0"},
        {0xeed10b50, "vmov.u8\tr0, d1[2]"},
        {0xee910bf0, "vmov.u16\tr0, d17[1]"},
        {0xee110b70, "vmov.s16\tr0, d1[1]"},
        {0xeea10b10, "vdup.32\t<illegal reg q0.5>, r0"},
        {0xeea20b30, "vdup.16\tq1, r0"},
        {0xfe000a00, "vseleq.f32\ts0, s0, s0"},
        {0xfe300b00, "vselgt.f64\td0, d0, d0"},
        {0xfe800a40, "vminnm.f32\ts0, s0, s0"},
        {0xfebd0ac0, "vcvtn.s32.f32\ts0, s0"},
        {0xfebb0b40, "vrintm.f64\td0, d0"},
        {0xeebd0a40, "vcvtr.s32.f32\ts0, s0"},
        {0xeebd0ac0, "vcvt.s32.f32\ts0, s0"},
        {0xeebc0bc0, "vcvt.u32.f64\ts0, d0"},
        {0xeeb60a40, "vrintr.f32\ts0, s0"},
        {0xeeb60ac0, "vrintz.f32\ts0, s0"},
        {0xeeb70a40, "vrintx.f32\ts0, s0"},
        {0xeeb70ac0, "vcvt.f64.f32\td0, s0"},
        {0xeeb20ac0, "vcvtt.f32.f16\ts0, s0"},
        {0xee300a01, "vadd.f32\ts0, s0, s2"},
        {0xee311b02, "vadd.f64\td1, d1, d2"},
        {0xeea10a82, "vfma.f32\ts0, s3, s4"},
        {0x1e800b01, "vdivne.f64\td0, d0, d1"},
    };
    for (const CoprocCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(DecodeArm(d, c.word, 0x100), c.text) << std::hex << c.word;
    }
}

TEST(ArmExtCoproc, ThumbWordsTakeTheItCondition) {
    const struct {
        int cond;  // -1: outside an IT block
        uint32_t word;
        const char* text;
    } cases[] = {
        {-1, 0xee000000, "cdp\t0, 0, cr0, cr0, cr0, {0}"},
        {1, 0xee000000, "cdpne\t0, 0, cr0, cr0, cr0, {0}"},
        {-1, 0xfe000a00, "vseleq.f32\ts0, s0, s0"},
        {0, 0xfe000a00, "vseleqeq.f32\ts0, s0, s0"},
        {1, 0xfe000100, "cdp2ne\t1, 0, cr0, cr0, cr0, {0}"},
        {1, 0xee300a01, "vaddne.f32\ts0, s0, s2"},
        {0, 0xed2d8b02, "vpusheq\t{d8}"},
    };
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        if (c.cond >= 0) OpenIt(d, static_cast<uint32_t>(c.cond));
        EXPECT_EQ(T(d, c.word), c.text) << std::hex << c.word;
    }
    Arm_DisASM d(nullptr, 0, false, nullptr);
    for (uint32_t top = 0xe8; top <= 0xfb; ++top) {
        if (top >= 0xec && top <= 0xef) continue;
        EXPECT_EQ(d.SearchCondTable((top << 24) | 0x00000a00u, true), -2153) << std::hex << top;
        EXPECT_EQ(d.SearchCondTable((top << 24) | 0x00100b10u, true), -2153) << std::hex << top;
    }
}

TEST(ArmExtCoproc, TableBlocksStandInOrder) {
    EXPECT_EQ(Arm_TableRows(Arm_CoprocTable), 270);
    int markers = 0;
    for (int i = 0; i < Arm_TableRows(Arm_CoprocTable); ++i)
        if (Arm_CoprocTable[i].IsMarker()) {
            ++markers;
            EXPECT_EQ(i, 254);
            EXPECT_EQ(Arm_CoprocTable[i].value, 3u);
        }
    EXPECT_EQ(markers, 1);
    const struct {
        int index;
        uint32_t value, mask;
    } rows[] = {
        {0, 0x0e200010, 0x0fff0ff0},   {5, 0x0e000100, 0x0ff08f10},   {47, 0x0c100200, 0x0e100f00},
        {48, 0x0d2d0b00, 0x0fbf0f01},  {64, 0x0d200b01, 0x0fb00f01},  {65, 0x0d300b01, 0x0fb00f01},
        {66, 0x0c800b01, 0x0f900f01},  {149, 0x0e800b00, 0x0fb00f50}, {150, 0x0d100400, 0x0f500f00},
        {166, 0x0e000450, 0x0ff00ff0}, {167, 0x0e100450, 0x0ff00ff0}, {233, 0x0e300600, 0x0ff00f10},
        {234, 0x0ea00a00, 0x0fb00f50}, {253, 0xfeb80b40, 0xffbc0f50}, {255, 0x0c400000, 0x0ff00000},
        {269, 0xfe100010, 0xff100010},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Arm_CoprocTable[r.index].value, r.value) << r.index;
        EXPECT_EQ(Arm_CoprocTable[r.index].mask, r.mask) << r.index;
    }
}

}  // namespace

namespace {

// Every word reaching tables A and B prints without an error: the bit ranges
// of the formatters are constants.
TEST(ArmExtCoproc, NoWordRaisesAnError) {
    Arm_DisASM arm(nullptr, 0, false, nullptr);
    Arm_DisASM thumb(nullptr, 0, false, nullptr);
    uint32_t x = 0x12345678;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Coprocessor space (bits 25-27 = 110 or 111) and the unconditional space.
        const uint32_t cop = (x & 0xF1FFFFFF) | 0x0C000000;
        const uint32_t simd = (x & 0x01FFFFFF) | (i & 1 ? 0xF2000000 : 0xF4000000);
        EXPECT_NO_THROW(DecodeArm(arm, cop));
        EXPECT_NO_THROW(DecodeArm(arm, simd));
        Zp_Dasm line;
        uint64_t next = 0;
        EXPECT_NO_THROW(thumb.DecodeLine(line, (cop & 0x1FFFFFFF) | 0xE0000000, 0, next));
        EXPECT_NO_THROW(thumb.DecodeLine(line, (x & 0x10FFFFFF) | 0xEF000000, 0, next));
    }
}

}  // namespace
