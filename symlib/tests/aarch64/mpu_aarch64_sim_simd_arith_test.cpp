// Advanced SIMD arithmetic of the AArch64 simulator: vector floating point,
// compares, integer arithmetic and reductions, shifts and widening forms.
#include <cmath>
#include <limits>

#include "mpu_aarch64_sim_fp_support.h"

namespace {

using namespace a64fp;


TEST(A64SimSimdArith, VectorFloatingPoint) {
    Fixture f("simd_arith");
    const V128 a = S4(1, 2, 3, 4), b = S4(10, 20, 30, 40);
    f.RunAll({
        {"fadd_2d", {{1, D2(1.5, -1)}, {2, D2(2.25, 1)}}, {{0, D2(3.75, 0)}}, {}, {}, false, "do_vec_op1() do_vec_fadd()",
         "DD"},
        {"fadd_1d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_fadd()"},
        {"fsub_4s", {{1, b}, {2, a}}, {{0, S4(9, 18, 27, 36)}}},
        {"fmul_4s", {{1, a}, {2, b}}, {{0, S4(10, 40, 90, 160)}}, {}, {}, false, "do_vec_FMUL()", "SSSS"},
        {"fdiv_2d", {{1, D2(1, -1)}, {2, D2(4, 0)}}, {{0, D2(0.25, -std::numeric_limits<double>::infinity())}}, {}, {},
         false, "do_vec_FDIV()"},
        {"fmla_4s", {{0, S4(1, 1, 1, 1)}, {1, a}, {2, b}}, {{0, S4(11, 41, 91, 161)}}, {}, {}, false,
         "do_vec_op1() do_vec_FMLA()"},
        // The element is lane 1 of V0 as it was before the instruction.
        {"fmla_elem_same", {{0, S4(1, 2, 3, 4)}, {1, S4(1, 1, 1, 1)}}, {{0, S4(3, 4, 5, 6)}}, {}, {}, false,
         "do_FMLA_by_element()"},
        {"fmla_elem_2d", {{0, D2(1, 1)}, {1, D2(2, 3)}, {2, D2(9, 10)}}, {{0, D2(21, 31)}}},
        {"faddp_4s_same", {{0, a}, {1, b}}, {{0, S4(3, 7, 30, 70)}}, {}, {}, false, "do_vec_FADDP()"},
        {"faddp_2d", {{1, D2(1, 2)}, {2, D2(3, 4)}}, {{0, D2(3, 7)}}},
        {"fmaxnm_4s", {{1, S4(kNaNF, 1, -0.0f, 5)}, {2, S4(1, kNaNF, 0.0f, 6)}}, {{0, S4(1, 1, 0.0f, 6)}}, {}, {}, false,
         "do_vec_op1() do_vec_Fminmax()"},
        {"fmax_4s", {{1, S4(kNaNF, 1, 2, 5)}, {2, S4(1, kNaNF, 3, 4)}}, {{0, S4(1, 1, 3, 5)}}},
        {"fmax_2d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_Fminmax()"},
        {"fminnm_2d", {{1, D2(kNaN, 2)}, {2, D2(1, 3)}}, {{0, D2(1, 2)}}},
        {"fmaxnmp_2d", {{1, D2(1, 5)}, {2, D2(7, kNaN)}}, {{0, D2(5, 7)}}, {}, {}, false, "do_vec_FminmaxNMP()"},
        // The second pair comes from V1 as it was.
        {"fminnmp_same", {{1, D2(4, 3)}, {2, D2(1, 2)}}, {{1, D2(1, 3)}}},
        {"fmaxnmv_4s", {{1, S4(kNaNF, 3, kNaNF, -1)}}, {{0, Low32(Bg(0), Sb(3.0f))}}, {}, {}, false,
         "do_vec_compare() do_vec_fminmaxV()"},
        {"fminv_2s", {}, {}, {}, {}, true, ""},
    });
}

// FMAXV (opcode6 111110 of the U = 1 group) is sent to FNEG and FSQRT by the
// dispatcher and refused there, so its lane-order rule is checked on the handler.
TEST(A64SimSimdArith, AcrossLanesMaximumLetsANaNLaneWinByOrder) {
    Fixture f("simd_arith");
    EXPECT_EQ(f.Word("fmaxv_4s") & 0xFFFFFC00u, 0x6E30F800u);
    const struct {
        V128 in;
        uint32_t out;
    } rows[] = {{S4(1, kNaNF, 2, 0.5f), Sb(2.0f)}, {S4(1, 2, 3, kNaNF), Sb(kNaNF)}, {S4(kNaNF, 1, 5, 2), Sb(5.0f)}};
    for (const auto& r : rows) {
        A64Sim sim;
        std::memcpy(sim.cpu.VecBytes(1), &r.in.lo, 8);
        std::memcpy(sim.cpu.VecBytes(1) + 8, &r.in.hi, 8);
        sim.curInsn = f.Word("fmaxv_4s");
        sim.do_vec_fminmaxV();
        EXPECT_EQ(sim.cpu.GetVecU32(0, 0), r.out);
    }
    A64Sim sim;
    sim.curInsn = f.Word("fmaxv_4s");
    EXPECT_EQ(sim.Step(0x400000, reinterpret_cast<const uint8_t*>(&sim.curInsn)), 0u);
}

TEST(A64SimSimdArith, Compares) {
    Fixture f("simd_arith");
    const V128 bytesA = Bytes({0x80, 0x01, 5, 0xFF, 0, 0, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0, 0});
    const V128 bytesB = Bytes({0x01, 0x80, 5, 0x00, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0});
    f.RunAll({
        {"cmgt_16b", {{1, bytesA}, {2, bytesB}}, {{0, Bytes({0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0})}},
         {}, {}, false, "do_vec_op1() do_vec_compare()"},
        {"cmhi_16b", {{1, bytesA}, {2, bytesB}}, {{0, Bytes({0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
         {}, {}, false, "do_vec_compare()"},
        {"cmge_8h", {{1, H8(1, 0x8000, 3, 0, 0, 0, 0, 0)}, {2, H8(1, 0, 4, 0, 0, 0, 0, 1)}},
         {{0, H8(0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0)}}},
        {"cmhs_4s", {{1, W4(0x80000000, 1, 2, 3)}, {2, W4(1, 1, 3, 0)}}, {{0, W4(~0u, ~0u, 0, ~0u)}}},
        {"cmtst_4s", {{1, W4(0x0F, 1, 0, 3)}, {2, W4(0xF0, 1, 0, 2)}}, {{0, W4(0, ~0u, 0, ~0u)}}, {}, {}, false, "-",
         "wwww"},
        {"cmeq_2d_zero", {{1, Q(0, 1)}}, {{0, Q(~0ULL, 0)}}, {}, {}, false, "-", "vv"},
        {"cmeq_4s", {{1, W4(1, 2, 3, 4)}, {2, W4(1, 0, 3, 0)}}, {{0, W4(~0u, 0, ~0u, 0)}}},
        {"cmgt_1d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_compare()"},
        {"cmlt_16b_zero", {{1, bytesA}}, {{0, Bytes({0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}},
        {"cmle_8h_zero", {{1, H8(0, 1, 0xFFFF, 0x7FFF, 0x8000, 2, 2, 2)}}, {{0, H8(0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0, 0)}}},
        {"cmge_4s_zero", {{1, W4(0, 1, 0xFFFFFFFF, 0x80000000)}}, {{0, W4(~0u, ~0u, 0, 0)}}},
        {"cmgt_4s_zero", {{1, W4(0, 1, 0xFFFFFFFF, 0x7FFFFFFF)}}, {{0, W4(0, ~0u, 0, ~0u)}}},
        {"fcmge_4s", {{1, S4(1, kNaNF, 3, -1)}, {2, S4(1, 1, 2, 0)}}, {{0, W4(~0u, 0, ~0u, 0)}}},
        {"fcmgt_2d", {{1, D2(2, 1)}, {2, D2(1, 1)}}, {{0, Q(~0ULL, 0)}}, {}, {}, false, "-", "vv"},
        {"fcmeq_4s", {{1, S4(kNaNF, 0.0f, 1, 2)}, {2, S4(kNaNF, -0.0f, 1, 3)}}, {{0, W4(0, ~0u, ~0u, 0)}}},
        {"fcmeq_4s_zero", {{1, S4(-0.0f, 0, 1, kNaNF)}}, {{0, W4(~0u, ~0u, 0, 0)}}},
        {"fcmlt_2d_zero", {{1, D2(-1, 0)}}, {{0, Q(~0ULL, 0)}}},
        {"fcmle_4s_zero", {{1, S4(-0.0f, 1, -1, kNaNF)}}, {{0, W4(~0u, 0, ~0u, 0)}}},
        {"facgt_4s", {}, {}, {}, {}, true, "-"},
        {"scvtf_4s", {{1, W4(0xFFFFFFFF, 0x80000000, 7, 16777217)}}, {{0, S4(-1, -2147483648.0f, 7, 16777216.0f)}}, {}, {},
         false, "do_vec_op1() do_vec_compare() do_vec_SCVTF()", "SSSS"},
        {"scvtf_2d", {{1, Q(~0ULL, 1ULL << 53)}}, {{0, D2(-1, 9007199254740992.0)}}},
        {"scvtf_1d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_compare() do_vec_SCVTF()"},
        {"ucvtf_4s", {}, {}, {}, {}, true},
        {"smaxv_16b", {{1, Bytes({1, 0x7F, 0x80, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, {{0, Q(0x7F, Bg(0).hi)}}, {},
         {}, false, "do_vec_op1() do_vec_compare() do_vec_maxv()", "v"},
        // Zero-extended from the element, not sign-extended.
        {"sminv_8b", {{1, Bytes({1, 0x7F, 0x80, 5, 0, 0, 0, 0, 0x90, 0x90, 0, 0, 0, 0, 0, 0})}}, {{0, Q(0x80, Bg(0).hi)}}},
        {"umaxv_4s", {{1, W4(1, 0x80000000, 7, 0x7FFFFFFF)}}, {{0, Q(0x80000000, Bg(0).hi)}}},
        {"uminv_8h", {{1, H8(9, 8, 0xFFFF, 7, 3, 4, 5, 6)}}, {{0, Q(3, Bg(0).hi)}}},
    });
}

TEST(A64SimSimdArith, IntegerArithmetic) {
    Fixture f("simd_arith");
    f.RunAll({
        {"add_2d", {{1, Q(~0ULL, 2)}, {2, Q(2, 3)}}, {{0, Q(1, 5)}}, {}, {}, false, "do_vec_op1() do_vec_add()", "vv"},
        {"add_1d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_add()"},
        {"sub_16b", {{1, Rep8(0)}, {2, Rep8(1)}}, {{0, Rep8(0xFF)}}, {}, {}, false, "do_vec_SUB()",
         "BBBBBBBBBBBBBBBB"},
        {"mul_8h", {{1, H8(2, 0x100, 3, 0xFFFF, 0, 0, 0, 1)}, {2, H8(3, 0x100, 5, 2, 0, 0, 0, 7)}},
         {{0, H8(6, 0, 15, 0xFFFE, 0, 0, 0, 7)}}, {}, {}, false, "do_vec_op1() do_vec_mul()"},
        {"mla_4s", {{0, W4(1, 1, 1, 1)}, {1, W4(2, 3, 0x80000000, 0)}, {2, W4(3, 4, 2, 0)}}, {{0, W4(7, 13, 1, 1)}}},
        {"mls_8b", {{0, Rep8(10)}, {1, Rep8(3)}, {2, Rep8(4)}}, {{0, Q(0xFEFEFEFEFEFEFEFE, Rep8(10).hi)}}, {}, {}, false,
         "do_vec_MLS()", "bbbbbbbb"},
        {"abs_16b", {{1, Bytes({0x80, 0xFF, 1, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
         {{0, Bytes({0x80, 1, 1, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, {}, {}, false, "do_vec_op1() do_vec_ABS()"},
        {"neg_16b", {{1, Bytes({0x80, 0xFF, 1, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
         {{0, Bytes({0x80, 1, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, {}, {}, false, "do_vec_neg()"},
        {"neg_2d", {{1, Q(1, 0)}}, {{0, Q(~0ULL, 0)}}, {}, {}, false, "-", "VV"},
        {"smax_16b", {{1, Rep8(0x80)}, {2, Rep8(0x7F)}}, {{0, Rep8(0x7F)}}, {}, {}, false, "do_vec_op1() do_vec_max()"},
        {"umax_16b", {{1, Rep8(0x80)}, {2, Rep8(0x7F)}}, {{0, Rep8(0x80)}}, {}, {}, false, "do_vec_max()",
         "bbbbbbbbbbbbbbbb"},
        {"smin_8h", {{1, Rep16(0x8000)}, {2, Rep16(1)}}, {{0, Rep16(0x8000)}}, {}, {}, false, "-", "HHHHHHHH"},
        {"umin_4s", {{1, W4(0x80000000, 5, 0, 9)}, {2, W4(1, 5, 3, 8)}}, {{0, W4(1, 5, 0, 8)}}},
        {"clz_2d", {{1, Q(0, 1)}}, {{0, Q(64, 63)}}, {}, {}, false, "do_vec_CLZ()"},
        {"clz_16b", {{1, Bytes({1, 0, 0x80, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF})}},
         {{0, Bytes({7, 8, 0, 3, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0})}}},
        // Index H:L:M = 111 and element register bits 16-19.
        {"mul_elem_h7", {{1, Rep16(3)}, {2, H8(0, 0, 0, 0, 0, 0, 0, 5)}}, {{0, Rep16(15)}}, {}, {}, false,
         "do_vec_MUL_by_element()", "hhhhhhhh"},
        {"mls_elem_s3", {{0, Rep32(100)}, {1, W4(1, 2, 3, 4)}, {2, W4(0, 0, 0, 10)}}, {{0, W4(90, 80, 70, 60)}}, {}, {},
         false, "do_vec_mls_indexed()"},
        {"mul_elem_same", {{0, W4(1, 2, 3, 4)}}, {{0, W4(3, 6, 9, 12)}}},
        {"addp_4s_same", {{1, W4(1, 2, 3, 4)}, {2, W4(10, 20, 30, 40)}}, {{1, W4(3, 7, 30, 70)}}, {}, {}, false,
         "do_vec_op1() do_vec_ADDP()"},
        {"addp_2d", {{1, Q(1, 2)}, {2, Q(~0ULL, 1)}}, {{0, Q(3, 0)}}},
        {"addv_16b", {{1, Rep8(0x10)}}, {{0, Q(0, Bg(0).hi)}}, {}, {}, false, "do_vec_op1() do_vec_ADDV()"},
        {"addv_4h", {{1, H8(0xFFFF, 2, 3, 4, 9, 9, 9, 9)}}, {{0, Q(8, Bg(0).hi)}}},
        {"addv_2s", {}, {}, {}, {}, true, "do_vec_op1() do_vec_ADDV()"},
    });
}

TEST(A64SimSimdArith, ShiftsAndWidening) {
    Fixture f("simd_arith");
    f.RunAll({
        {"shl_4s_31", {{1, W4(3, 2, 0xFFFFFFFF, 1)}}, {{0, W4(0x80000000, 0, 0x80000000, 0x80000000)}}, {}, {}, false,
         "do_vec_SHL()", "wwww"},
        {"shl_16b_same", {{1, Rep8(0x81)}}, {{1, Rep8(0x02)}}},
        {"ushr_4s_32", {{1, W4(0xFFFFFFFF, 1, 2, 3)}}, {{0, W4(0, 0, 0, 0)}}, {}, {}, false, "do_vec_SSHR_USHR()"},
        {"sshr_4s_32", {{1, W4(0xFFFFFFFF, 1, 0x80000000, 0x7FFFFFFF)}}, {{0, W4(~0u, 0, ~0u, 0)}}, {}, {}, false,
         "do_vec_SSHR_USHR()", "WWWW"},
        {"sshr_2d_q0", {}, {}, {}, {}, true, "do_vec_SSHR_USHR()"},
        {"sshl_16b", {{1, Bytes({0x80, 0x40, 1, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
                      {2, Bytes({0xF8, 0xF8, 7, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
         {{0, Bytes({0xFF, 0, 0x80, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, {}, {}, false,
         "do_vec_op1() do_vec_SSHL()"},
        // Counts of 40 and -33 on 32-bit lanes give 0; the count is the lane's low byte.
        {"ushl_4s", {{1, W4(0xFFFFFFFF, 0xFFFFFFFF, 0x80000000, 1)}, {2, W4(40, 0xDF, 0xFF, 0x1FF)}},
         {{0, W4(0, 0, 0x40000000, 0)}}, {}, {}, false, "do_vec_USHL()"},
        {"sshll_2d_8", {{1, W4(0x80000000, 1, 9, 9)}}, {{0, Q(0xFFFFFF8000000000, 0x100)}}, {}, {}, false,
         "do_vec_xtl()", "VV"},
        {"ushll_2d_8", {{1, W4(0xFFFFFFFF, 1, 9, 9)}}, {{0, Q(0x000000FFFFFFFF00, 0x100)}}, {}, {}, false, "-", "vv"},
        {"sxtl2_same", {{1, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x80, 1, 0xFF, 2, 3, 4, 5, 0x7F})}},
         {{1, H8(0xFF80, 1, 0xFFFF, 2, 3, 4, 5, 0x7F)}}},
        {"usubl_4s", {{1, H8(1, 5, 0xFFFF, 0, 9, 9, 9, 9)}, {2, H8(2, 3, 1, 0, 0, 0, 0, 0)}},
         {{0, W4(0xFFFFFFFF, 2, 0xFFFE, 0)}}, {}, {}, false, "do_vec_sub_long()", "wwww"},
        {"ssubl2_2d", {{1, W4(0, 0, 0x80000000, 5)}, {2, W4(0, 0, 1, 0xFFFFFFFF)}},
         {{0, Q(0xFFFFFFFF7FFFFFFF, 6)}}, {}, {}, false, "-", "VV"},
        {"umull_2d", {{1, W4(0xFFFFFFFF, 3, 0, 0)}, {2, W4(0xFFFFFFFF, 5, 0, 0)}}, {{0, Q(0xFFFFFFFE00000001, 15)}}, {},
         {}, false, "do_vec_mull()"},  // U = 1: the rest path of the group
        {"smull2_8h_same", {{1, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xFF, 0, 0, 0, 0, 1})},
                            {2, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x80, 3, 2, 0, 0, 0, 0, 0xFF})}},
         {{1, H8(0x4000, 6, 0xFFFE, 0, 0, 0, 0, 0xFFFF)}}},
    });
}

}  // namespace
