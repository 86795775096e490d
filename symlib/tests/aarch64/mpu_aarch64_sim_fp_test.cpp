// Scalar floating point of the AArch64 simulator: select, immediate moves,
// compares, arithmetic, rounding, and the moves and conversions between
// floating-point and general registers.
#include <cmath>
#include <limits>

#include "mpu_aarch64_sim_fp_support.h"

namespace {

using namespace a64fp;

const double kInf = std::numeric_limits<double>::infinity();
const float kInfF = std::numeric_limits<float>::infinity();

// Puts the double v in the low half of register n and leaves the background of n above it. The
// number has to be that of the register in the row: an expected V0 built with DReg(0, ...) also
// demands that V0 kept its old upper half.
V128 DReg(int n, double v) { return Low64(Bg(n), Db(v)); }
// The same for a single, where bits 127 to 32 are the background.
V128 S(int n, float v) { return Low32(Bg(n), Sb(v)); }

// The bits of imm8 are a sign, three exponent bits and four fraction bits. In 0x70 the three
// exponent bits are 1, which expands to the double exponent 0x3FF and gives 1.0. In 0x3F the first
// of them is 0, the exponent becomes 0x403, and 16 * (1 + 15/16) is 31. The 0x170 row shows that
// bits above the low eight are ignored.
TEST(A64SimFp, ImmediateExpansion) {
    const struct {
        uint32_t imm8;
        double value;
    } rows[] = {{0x70, 1.0}, {0x00, 2.0}, {0x80, -2.0}, {0x3F, 31.0}, {0x40, 0.125}, {0xF0, -1.0}, {0x170, 1.0}};
    for (const auto& r : rows) {
        EXPECT_EQ(ExpandFPImm64(r.imm8), r.value) << r.imm8;
        // The listed values are exact in single precision, so the cast loses nothing.
        EXPECT_EQ(ExpandFPImm32(r.imm8), static_cast<float>(r.value)) << r.imm8;
    }
}

TEST(A64SimFp, SelectAndImmediateMoves) {
    Fixture f("fp_scalar");
    // In nzcv N is 8, Z is 4, C is 2 and V is 1. With 4 the EQ condition holds and fcsel_s_eq
    // takes 5.0 from V1; with 0 it takes 7.0 from V2. The AL and NV rows run with clear flags and
    // still take V1.
    f.RunAll({
        {"fmov_s_1", {}, {{0, S(0, 1.0f)}}, {}, {}, false, "fmovs()"},
        {"fmov_d_m2", {}, {{0, DReg(0, -2.0)}}, {}, {}, false, "fmovd()"},
        {"fmov_s_bad", {}, {}, {}, {}, true, ""},
        // EQ holds: Rn; the upper bits of Rd keep their value.
        {"fcsel_s_eq", {{1, S(1, 5.0f)}, {2, S(2, 7.0f)}}, {{0, S(0, 5.0f)}}, {}, {}, false, "de_SimpleFPCondSelect()",
         "-", 4},
        {"fcsel_s_eq", {{1, S(1, 5.0f)}, {2, S(2, 7.0f)}}, {{0, S(0, 7.0f)}}, {}, {}, false, "-", "-", 0},
        {"fcsel_d_al", {{1, DReg(1, 5.0)}}, {{0, DReg(0, 5.0)}}},
        {"fcsel_d_nv", {{1, DReg(1, 5.0)}}, {{0, DReg(0, 5.0)}}},
        {"fcsel_h", {}, {}, {}, {}, true, ""},
    });
}

TEST(A64SimFp, Compares) {
    Fixture f("fp_scalar");
    // The smallest subnormals must compare greater than zero below, which would fail if inputs
    // were flushed to zero.
    const double sub = std::numeric_limits<double>::denorm_min();
    const float subF = std::numeric_limits<float>::denorm_min();
    // The flags start at 0 and must end as given: 6 for equal, 8 for less, 2 for greater and 3 for
    // unordered.
    auto fcmp = [](double a, double b, int flags) {
        return Row{"fcmp_d", {{1, DReg(1, a)}, {2, DReg(2, b)}}, {}, {}, {}, false, "fcmpd()", "-", 0, flags};
    };
    // The second fcmp_s row goes from flags 9 to 6, so N and V must be cleared as well as Z and C
    // set. The fcmpe_d row has FPSR 0x10 before and after. For FCCMP, nzcv 4 makes EQ true and the
    // registers are compared; with nzcv 0 the result is the immediate, 5, in spite of the NaN in
    // V1.
    f.RunAll({
        fcmp(0.0, -0.0, 6),
        fcmp(1.0, kNaN, 3),
        fcmp(kInf, kInf, 6),
        fcmp(kInf, -kInf, 2),
        fcmp(-kInf, 5.0, 8),
        fcmp(sub, 0.0, 2),
        fcmp(-1e308, 1e308, 8),
        {"fcmp_s", {{1, S(1, subF)}, {2, S(2, 0.0f)}}, {}, {}, {}, false, "fcmps()", "-", 0, 2},
        {"fcmp_s", {{1, S(1, -kInfF)}, {2, S(2, -kInfF)}}, {}, {}, {}, false, "-", "-", 9, 6},
        // The zero form ignores Rm.
        {"fcmp_d_zero_rm", {{1, DReg(1, -3.0)}, {15, DReg(15, -9.0)}}, {}, {}, {}, false, "fcmpzd()", "-", 0, 8},
        // The signalling form records nothing for a NaN.
        {"fcmpe_d", {{1, DReg(1, kNaN)}}, {}, {}, {}, false, "fcmped()", "-", 0, 3, 0x10},
        {"fcmp_h", {}, {}, {}, {}, true, ""},
        // FCCMP: a false condition gives the immediate without reading the registers.
        {"fccmp_d_eq", {{1, DReg(1, kNaN)}}, {}, {}, {}, false, "de_SimpleFPCondCompare()", "-", 0, 5},
        {"fccmp_d_eq", {{1, DReg(1, kNaN)}, {2, DReg(2, 1.0)}}, {}, {}, {}, false, "-", "-", 4, 3},
        {"fccmp_d_eq", {{1, DReg(1, 1.0)}, {2, DReg(2, 2.0)}}, {}, {}, {}, false, "-", "-", 4, 8},
        {"fccmp_d_eq", {{1, DReg(1, 2.0)}, {2, DReg(2, 2.0)}}, {}, {}, {}, false, "-", "-", 4, 6},
        {"fccmpe_d", {}, {}, {}, {}, true, "", "-", 4},
    });
}

TEST(A64SimFp, Arithmetic) {
    Fixture f("fp_scalar");
    // The square of n is 1 + 2^-11 + 2^-24. Singles just above 1 are 2^-23 apart, so the last term
    // is half a step, and the tie goes to the even neighbour 1 + 2^-11. Adding -1 then leaves
    // 2^-11, where a fused operation would give 2^-11 + 2^-24.
    const float n = 1.0f + std::ldexp(1.0f, -12);
    // Two quiet NaNs with different payloads, so the comparison of bits tells which operand came
    // back.
    const double nanA = std::bit_cast<double>(0x7FF8000000000001ULL), nanB = std::bit_cast<double>(0x7FF8000000000002ULL);
    auto two = [](const char* name, double a, double b, double r, const char* trace = "-") {
        return Row{name, {{1, DReg(1, a)}, {2, DReg(2, b)}}, {{0, DReg(0, r)}}, {}, {}, false, trace};
    };
    // With 2, 3 and 10 in V1 to V3, FMSUB is 10 - 6 = 4, FNMADD is -10 - 6 = -16 and FNMSUB is 6 -
    // 10 = -4. These rows leave fpsrOut at -1, so the division by zero must give infinity and
    // still keep FPSR at 0.
    f.RunAll({
        // Two roundings: the 2^-24 term of the exact product is lost.
        {"fmadd_s", {{1, S(1, n)}, {2, S(2, n)}, {3, S(3, -1.0f)}}, {{0, S(0, std::ldexp(1.0f, -11))}}, {}, {}, false,
         "fmadds()"},
        {"fmsub_d", {{1, DReg(1, 2.0)}, {2, DReg(2, 3.0)}, {3, DReg(3, 10.0)}}, {{0, DReg(0, 4.0)}}, {}, {}, false, "fmsubd()"},
        {"fnmadd_d", {{1, DReg(1, 2.0)}, {2, DReg(2, 3.0)}, {3, DReg(3, 10.0)}}, {{0, DReg(0, -16.0)}}, {}, {}, false, "fnmaddd()"},
        {"fnmsub_d", {{1, DReg(1, 2.0)}, {2, DReg(2, 3.0)}, {3, DReg(3, 10.0)}}, {{0, DReg(0, -4.0)}}, {}, {}, false, "fnmsubd()"},
        two("fadd_d", 1.5, 2.25, 3.75, "faddd()"),
        two("fmul_d", 1.5, -2.0, -3.0, "fmuld()"),
        two("fdiv_d", 1.0, 0.0, kInf, "fdivd()"),
        {"fsub_s", {{1, S(1, 1.0f)}, {2, S(2, 0.25f)}}, {{0, S(0, 0.75f)}}, {}, {}, false, "fsubs()"},
        {"fnmul_s", {{1, S(1, 2.0f)}, {2, S(2, 3.0f)}}, {{0, S(0, -6.0f)}}, {}, {}, false, "fnmuls()"},
        two("fmaxnm_d", kNaN, 3.0, 3.0, "do_FMAXNM()"),
        two("fmaxnm_d", 3.0, kNaN, 3.0),
        two("fmaxnm_d", nanA, nanB, nanA),  // the first NaN, bit for bit
        two("fmaxnm_d", 0.0, -0.0, -0.0),   // equal values give the second
        two("fmaxnm_d", -0.0, 0.0, 0.0),
        {"fminnm_s", {{1, S(1, kNaNF)}, {2, S(2, 3.0f)}}, {{0, S(0, 3.0f)}}, {}, {}, false, "do_FMINNM()"},
        {"fminnm_s", {{1, S(1, -1.0f)}, {2, S(2, 3.0f)}}, {{0, S(0, -1.0f)}}},
        {"fmax_d", {}, {}, {}, {}, true, ""},
        {"fmin_s", {}, {}, {}, {}, true, ""},
    });
}

TEST(A64SimFp, OneSourceAndRounding) {
    Fixture f("fp_scalar");
    // fpcr is the last field of Row, so it is set by name instead of spelling out the fields
    // before it.
    auto one = [](const char* name, double a, double r, uint32_t fpcr = 0) {
        Row row{name, {{1, DReg(1, a)}}, {{0, DReg(0, r)}}};
        row.fpcr = fpcr;
        return row;
    };
    // Zeros are compared with their sign: -0.4 must round to -0.0. FRINTN sends ties to the even
    // neighbour, 2.5 to 2 and 3.5 to 4; FRINTA sends them away from zero, 2.5 to 3. FRINTI takes
    // its mode from FPCR bits 23 and 22: 0 nearest, 1 up (2.1 to 3), 2 down (-2.1 to -3), 3 toward
    // zero (-2.9 to -2). In the half precision rows 1.5f is 0x3FC00000, whose upper 16 bits are
    // 0x3FC0.
    f.RunAll({
        {"fmov_d_reg", {{1, DReg(1, -7.5)}}, {{0, DReg(0, -7.5)}}, {}, {}, false, "ffmovd()"},
        {"fabs_s", {{1, S(1, -7.5f)}}, {{0, S(0, 7.5f)}}, {}, {}, false, "fabss()"},
        {"fneg_d", {{1, DReg(1, 0.0)}}, {{0, DReg(0, -0.0)}}, {}, {}, false, "fnegd()"},
        {"fsqrt_d", {{1, DReg(1, 2.25)}}, {{0, DReg(0, 1.5)}}, {}, {}, false, "fsqrtd()"},
        {"fcvt_s_d", {{1, DReg(1, 1.0 / 3)}}, {{0, S(0, 1.0f / 3)}}, {}, {}, false, "fcvtds()"},
        {"fcvt_d_s", {{1, S(1, 0.1f)}}, {{0, DReg(0, static_cast<double>(0.1f))}}, {}, {}, false, "fcvtcpu()"},
        {"fcvt_s_s", {}, {}, {}, {}, true, ""},
        {"fcvt_d_d", {}, {}, {}, {}, true, ""},
        // Half precision is the upper 16 bits of a single.
        {"fcvt_h_s", {{1, S(1, 1.5f)}}, {{0, Low32(Bg(0), 0x3FC0)}}, {}, {}, false, "do_FCVT_single_to_half()"},
        {"fcvt_s_h", {{1, Low32(Bg(1), 0x3FC0)}}, {{0, S(0, 1.5f)}}, {}, {}, false, "do_FCVT_half_to_single()"},
        one("frintn_d", 2.5, 2.0), one("frintn_d", -2.5, -2.0), one("frintn_d", 3.5, 4.0), one("frintn_d", -0.4, -0.0),
        one("frinta_d", 2.5, 3.0), one("frinta_d", -2.5, -3.0),
        one("frintp_d", 2.3, 3.0), one("frintp_d", -2.7, -2.0), one("frintp_d", -0.5, -0.0),
        one("frintm_d", 2.7, 2.0), one("frintm_d", -2.3, -3.0),
        one("frintz_d", -2.7, -2.0), one("frintz_d", 1e300, 1e300), one("frintz_d", -kInf, -kInf),
        one("frinti_d", 2.1, 3.0, 1u << 22), one("frinti_d", 2.5, 2.0, 0), one("frinti_d", -2.1, -3.0, 2u << 22),
        one("frinti_d", -2.9, -2.0, 3u << 22),
        {"frintx_s", {{1, S(1, 2.5f)}}, {{0, S(0, 2.0f)}}, {}, {}, false, "do_FRINT()"},
        {"scvtf_fixed", {}, {}, {{1, 5}}, {}, true, ""},
    });
}

TEST(A64SimFp, ConversionsToGeneralRegisters) {
    Fixture f("fp_convert");
    const double sub = std::numeric_limits<double>::denorm_min();
    // x is the whole 64-bit X0, so the W forms also check that its upper half is 0: -2.9 gives
    // 0xFFFFFFFE. FPSR holds fpsrIn before the step, and an fpsrOut of -1 asks for it unchanged.
    auto cvt = [](const char* name, double v, uint64_t x, int fpsrIn, int fpsrOut, const char* trace = "-") {
        Row r{name, {{1, DReg(1, v)}}, {}, {}, {{0, x}}, false, trace};
        r.fpsr = fpsrIn;
        r.fpsrOut = fpsrOut;
        return r;
    };
    // The same for a single in V1, with FPSR starting at 0.
    auto cvtS = [](const char* name, float v, uint64_t x, int fpsrOut) {
        Row r{name, {{1, S(1, v)}}, {}, {}, {{0, x}}};
        r.fpsrOut = fpsrOut;
        return r;
    };
    // FPSR has IOC at 0x01, IXC at 0x10 and IDC at 0x80. Saturation gives 0x11 and starts at the
    // limit itself: 2147483647.0 counts as saturated, while 2147483646.9 is cut to 2147483646 with
    // FPSR unchanged. NaN and infinity leave exactly 0x01, a subnormal 0x90. Unsigned -0.5 gives 0
    // in both widths but changes FPSR in the W form alone. 2147483520 and 4294967040 are the
    // largest singles below 2^31 and 2^32, so they convert without saturating.
    f.RunAll({
        cvt("fcvtzs_w_d", 3.0e9, 0x7FFFFFFF, 0, 0x11, "fcvtszd32()"),
        cvt("fcvtzs_x_d", 3.0e9, 3000000000u, 0, -1, "fcvtszd()"),
        cvt("fcvtzs_x_d", 1.0e19, 0x7FFFFFFFFFFFFFFF, 0, 0x11),
        cvt("fcvtzs_x_d", -1.0e19, 0x8000000000000000, 0, 0x11),
        cvt("fcvtzs_w_d", 2147483647.0, 0x7FFFFFFF, 0, 0x11),
        cvt("fcvtzs_w_d", 2147483646.9, 2147483646, 0, -1),
        cvt("fcvtzs_w_d", -2147483648.0, 0x80000000, 0, 0x11),  // zero-extended in X
        cvt("fcvtzs_w_d", -2.9, 0xFFFFFFFE, 0, -1),
        cvt("fcvtzs_w_d", -kInf, 0x80000000, 0x90, 0x01),  // FPSR becomes exactly IOC
        cvt("fcvtzs_x_d", kNaN, 0x7FFFFFFFFFFFFFFF, 0, 0x01),
        cvt("fcvtzs_w_d", sub, 0, 0x01, 0x90),  // a subnormal clears IOC
        cvt("fcvtzs_w_d", -0.0, 0, 0x10, -1),
        cvtS("fcvtzs_w_s", 2147483648.0f, 0x7FFFFFFF, 0x11),
        cvtS("fcvtzs_w_s", 2147483520.0f, 0x7FFFFF80, -1),
        cvtS("fcvtzs_x_s", -1.5f, 0xFFFFFFFFFFFFFFFF, -1),
        cvt("fcvtzu_x_d", -0.5, 0, 0, -1, "do_fcvtzu()"),
        cvt("fcvtzu_w_d", -0.5, 0, 0, 0x11),
        cvt("fcvtzu_w_d", 3.0e9, 3000000000u, 0, -1),
        cvt("fcvtzu_w_d", 4294967295.0, 0xFFFFFFFF, 0, 0x11),
        cvt("fcvtzu_x_d", 9223372036854777856.0, 0x8000000000000800, 0, -1),  // 2^63 + 2048
        cvt("fcvtzu_x_d", 18446744073709551616.0, 0xFFFFFFFFFFFFFFFF, 0, 0x11),
        cvt("fcvtzu_x_d", -2.0, 0, 0, 0x11),
        // NaN and infinities reach the classification whatever the host's conversion gives.
        cvt("fcvtzu_x_d", kNaN, 0xFFFFFFFFFFFFFFFF, 0x10, 0x01),
        cvt("fcvtzu_x_d", -kInf, 0, 0, 0x01),
        cvt("fcvtzu_x_d", -kNaN, 0, 0, 0x01),
        cvtS("fcvtzu_w_s", 4294967296.0f, 0xFFFFFFFF, 0x11),
        cvtS("fcvtzu_w_s", 4294967040.0f, 4294967040u, -1),
    });
}

TEST(A64SimFp, ConversionsAndMovesFromGeneralRegisters) {
    Fixture f("fp_convert");
    // The input ~0 is 2^64 - 1, too long for either format, and rounds up to 2^64. The S from W
    // rows put 0x12345678 in the upper half of X1, which must not reach the result. Several FMOV
    // rows carry signalling NaN patterns such as 0x7FA00001, which a detour through arithmetic
    // could turn quiet. fmov_v_d1_x writes the high half and keeps the low one; fmov_x_v_d1 reads
    // the high half, 0x99 and not 1.
    f.RunAll({
        {"ucvtf_d_x", {}, {{0, DReg(0, 18446744073709551616.0)}}, {{1, ~0ULL}}, {}, false, "do_UCVTF()"},
        {"ucvtf_d_x", {}, {{0, DReg(0, 5.0)}}, {{1, 5}}},
        {"ucvtf_s_w", {}, {{0, S(0, 4294967296.0f)}}, {{1, 0x12345678FFFFFFFFULL}}},
        {"ucvtf_s_x", {}, {{0, S(0, 18446744073709551616.0f)}}, {{1, ~0ULL}}},
        {"scvtf_s_w", {}, {{0, S(0, -2147483648.0f)}}, {{1, 0x1234567880000000ULL}}, {}, false, "scvtf32()"},
        {"scvtf_d_x", {}, {{0, DReg(0, -5.0)}}, {{1, static_cast<uint64_t>(-5)}}, {}, false, "scvtd()"},
        // X1 holds no value: refused from the register file, nothing written.
        {"scvtf_d_x", {}, {}, {}, {}, true},
        {"ucvtf_s_w", {}, {}, {}, {}, true},
        {"fmov_d_x", {}, {}, {}, {}, true},
        {"fmov_v_d1_x", {}, {}, {}, {}, true},
        // Bit patterns move unchanged, lane 0 only.
        {"fmov_s_w", {}, {{0, Low32(Bg(0), 0x7FA00001)}}, {{1, 0x123456787FA00001ULL}}, {}, false, "fgmovs()", "w"},
        {"fmov_w_s", {{1, Low32(Bg(1), 0xFF800001)}}, {}, {}, {{0, 0xFF800001}}, false, "gfmovs()"},
        {"fmov_d_x", {}, {{0, Low64(Bg(0), 0x7FF0000000000001ULL)}}, {{1, 0x7FF0000000000001ULL}}, {}, false,
         "fgmovd()", "v"},
        {"fmov_x_d", {{1, Q(0x7FF0000000000001ULL, 5)}}, {}, {}, {{0, 0x7FF0000000000001ULL}}, false, "gfmovd()"},
        {"fmov_v_d1_x", {}, {{0, Q(Bg(0).lo, 0x1122334455667788ULL)}}, {{1, 0x1122334455667788ULL}}, {}, false,
         "float_vector_move()", "v"},
        {"fmov_x_v_d1", {{1, Q(1, 0x99)}}, {}, {}, {{0, 0x99}}, false, "float_vector_move()"},
        {"fmov_w_d", {}, {}, {{1, 1}}, {}, true, ""},
        {"fcvtns_w_d", {}, {}, {}, {}, true, ""},
    });
}

}  // namespace
