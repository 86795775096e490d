// Advanced SIMD of the AArch64 simulator: the scalar group, the vector
// dispatch with the instructions it runs itself, element moves,
// permutations and modified immediates.
#include <cmath>
#include <limits>

#include "mpu_aarch64_sim_fp_support.h"

namespace {

using namespace a64fp;

// Byte 0 is the lowest byte of lo and byte 8 the lowest of hi, so Seq(0x10) gives lo
// 0x1716151413121110 and hi 0x1F1E1D1C1B1A1918. The mask wraps values past 0xFF back to 0. Bytes
// are only ORed in, so the result relies on a fresh V128 being zero.
V128 Seq(int start) {  // bytes start, start+1, ...
    V128 v;
    for (int i = 0; i < 16; ++i) {
        const uint64_t b = static_cast<uint64_t>((start + i) & 0xFF);
        // The halves are filled separately because shifting a 64-bit value by 64 or more is
        // undefined in C++; byte 8 therefore goes into hi with a shift of 0.
        if (i < 8)
            v.lo |= b << (8 * i);
        else
            v.hi |= b << (8 * (i - 8));
    }
    return v;
}

// Scalar results are expected in the low 64, 32 or 16 bits of V0, built on top of Bg(0), the value
// the register is taken to hold beforehand. The mov_h_v_h5 row spells this out: only the lowest 16
// bits become 0x5555, and the other 112 bits stay as they were.
TEST(A64SimSimd, ScalarGroup) {
    Fixture f("simd_scalar");
    // Builds a row for a shift by register. The count is the low byte of V2 read as signed:
    // positive shifts left, negative shifts right. 0xFC is -4 and turns 0xF0 into 0xF; 0xFF is -1
    // and halves 0x8000000000000000. At -64 the signed shift leaves 64 copies of the sign bit,
    // while the unsigned one leaves 0.
    auto count = [](const char* name, uint64_t v, uint8_t c, uint64_t r, const char* trace = "-") {
        // The upper halves 7 and 9 are filler: a handler that took its operand or its count from
        // the wrong half would give a different result.
        return Row{name, {{1, Q(v, 7)}, {2, Q(c, 9)}}, {{0, Lo(Bg(0), r)}}, {}, {}, false, trace};
    };
    // The second add_d row uses the bits of a signaling NaN: adding 0 must return them unchanged,
    // which holds for an integer sum but not for a floating-point one. Immediate right shifts by
    // 64 need care, since a plain C++ shift by the full width is undefined; the results are all
    // ones for a negative signed value and 0 for an unsigned one. The facgt and facge rows compare
    // magnitudes, so -3 beats 2 but -2 does not reach 3. In ucvtf, 2^64 - 1 does not fit a
    // double's 53-bit significand and rounds up to 2^64.
    f.RunAll({
        count("sshl_d", 0x8000000000000000, 0xC0, ~0ULL, "do_scalar_SSHL()"),  // -64
        count("sshl_d", 0x8000000000000000, 0x40, 0),                          // 64
        count("sshl_d", 0xF0, 0xFC, 0xF),                                      // -4
        count("ushl_d", 0x8000000000000000, 0xFF, 0x4000000000000000, "do_scalar_USHL()"),
        count("ushl_d", 0x8000000000000000, 0xC0, 0),
        {"add_d", {{1, Q(1, 5)}, {2, Q(~0ULL, 6)}}, {{0, Low64(Bg(0), 0)}}, {}, {}, false, "do_double_add()"},
        {"add_d", {{1, Q(0x7FF0000000000001ULL, 5)}, {2, Q(0, 6)}}, {{0, Low64(Bg(0), 0x7FF0000000000001ULL)}}},
        {"neg_d", {{1, Q(1, 5)}}, {{0, Lo(Bg(0), ~0ULL)}}, {}, {}, false, "do_scalar_NEG()", "v"},
        {"sshr_d_64", {{1, Q(0x8000000000000000, 5)}}, {{0, Lo(Bg(0), ~0ULL)}}, {}, {}, false, "do_scalar_shift()",
         "V"},
        {"ushr_d_64", {{1, Q(0x8000000000000000, 5)}}, {{0, Lo(Bg(0), 0)}}, {}, {}, false, "do_scalar_USHR()"},
        {"shl_d_3", {{1, Q(0x1000000000000001, 5)}}, {{0, Lo(Bg(0), 0x8000000000000008)}}, {}, {}, false, "do_scalar_shift()"},
        // Compares with zero: -0.0 equals zero, a NaN makes every relation false.
        {"fcmeq_d_zero", {{1, D2(-0.0, 1)}}, {{0, Lo(Bg(0), ~0ULL)}}, {}, {}, false, "do_scalar_FCMEQ_zero()"},
        {"fcmeq_d_zero", {{1, D2(kNaN, 1)}}, {{0, Lo(Bg(0), 0)}}},
        {"fcmgt_s_zero", {{1, S4(2.0f, 0, 0, 0)}}, {{0, Low32(Bg(0), ~0u)}}, {}, {}, false, "do_scalar_FCMGT_zero()", "w"},
        {"fcmlt_d_zero", {{1, D2(-1e-300, 0)}}, {{0, Lo(Bg(0), ~0ULL)}}},
        {"fcmge_d_zero", {{1, D2(0.0, 0)}}, {{0, Lo(Bg(0), ~0ULL)}}},
        {"fcmle_s_zero", {{1, S4(kNaNF, 0, 0, 0)}}, {{0, Low32(Bg(0), 0)}}},
        // Compares of two registers: the mask width follows the precision.
        {"fcmgt_d", {{1, D2(3.0, 0)}, {2, D2(2.0, 0)}}, {{0, Lo(Bg(0), ~0ULL)}}, {}, {}, false, "do_scalar_FCM()", "v"},
        {"fcmgt_s", {{1, S4(3.0f, 0, 0, 0)}, {2, S4(2.0f, 0, 0, 0)}}, {{0, Low32(Bg(0), ~0u)}}, {}, {}, false, "-", "w"},
        {"fcmeq_d", {{1, D2(kNaN, 0)}, {2, D2(kNaN, 0)}}, {{0, Lo(Bg(0), 0)}}},
        {"fcmge_d", {{1, D2(2.0, 0)}, {2, D2(2.0, 0)}}, {{0, Lo(Bg(0), ~0ULL)}}},
        {"facgt_d", {{1, D2(-3.0, 0)}, {2, D2(2.0, 0)}}, {{0, Lo(Bg(0), ~0ULL)}}},
        {"facge_s", {{1, S4(-2.0f, 0, 0, 0)}, {2, S4(3.0f, 0, 0, 0)}}, {{0, Low32(Bg(0), 0)}}},
        {"faddp_d", {{1, D2(1.5, 2.25)}}, {{0, Low64(Bg(0), Db(3.75))}}, {}, {}, false, "do_scalar_FADDP()"},
        {"faddp_s", {{1, S4(1.5f, 2.0f, 9, 9)}}, {{0, Low32(Bg(0), Sb(3.5f))}}},
        {"fabd_s", {{1, S4(1.0f, 0, 0, 0)}, {2, S4(3.5f, 0, 0, 0)}}, {{0, Low32(Bg(0), Sb(2.5f))}}, {}, {}, false,
         "do_scalar_FABD()"},
        {"ucvtf_d_scalar", {{1, Q(~0ULL, 3)}}, {{0, Lo(Bg(0), Db(18446744073709551616.0))}}, {}, {}, false,
         "do_scalar_UCVTF()", "D"},
        {"mov_s_v_s3", {{1, W4(1, 2, 3, 0xABCD1234)}}, {{0, Low32(Bg(0), 0xABCD1234)}}, {}, {}, false,
         "do_scalar_MOV()", "w"},
        {"mov_h_v_h5", {{1, H8(0, 1, 2, 3, 4, 0x5555, 6, 7)}}, {{0, Q((Bg(0).lo & ~0xFFFFULL) | 0x5555, Bg(0).hi)}}},
        // An ignored key of row 010111100 changes nothing and is not refused.
        {"sqadd_h", {}, {}, {}, {}, false, ""},
        {"sqadd_d", {}, {}, {}, {}, true, ""},  // 64-bit elements: row 010111101
        {"cmgt_d", {}, {}, {}, {}, true, ""},
        {"cmhi_d", {}, {}, {}, {}, true, ""},
    });
}

// Checks which handlers a word passes through, and whether it is refused at dispatch or inside a
// handler. ext_8b is refused with an empty trace, whereas rev32_s is refused after do_vec_REV32()
// has already printed its name, so a handler in the trace does not mean the word was accepted.
TEST(A64SimSimd, DispatchTraces) {
    Fixture f("simd_vec");
    // MOV of a whole vector is ORR with both sources equal. That is why mov_16b reaches
    // do_vec_MOV_whole_vector() while orr_16b, with two different sources, goes through
    // do_vec_ORR(). The 8-byte form expects the upper half of the destination to keep its previous
    // value.
    f.RunAll({
        {"mov_16b", {{2, Q(1, 2)}}, {{1, Q(1, 2)}}, {}, {}, false, "do_vec_MOV_whole_vector()", "vv"},
        {"mov_8b", {{2, Q(1, 2)}}, {{1, Q(1, Bg(1).hi)}}, {}, {}, false, "do_vec_MOV_whole_vector()", "v"},
        {"orr_16b", {{2, Rep8(0x01)}, {3, Rep8(0x10)}}, {{1, Rep8(0x11)}}, {}, {}, false, "do_vec_op1() do_vec_ORR()",
         "bbbbbbbbbbbbbbbb"},
        {"ext_8b", {}, {}, {}, {}, true, ""},
        {"rev32_s", {}, {}, {}, {}, true, "do_vec_REV32()"},
        {"u_op000011", {}, {}, {}, {}, true, ""},
        {"tbx_16b", {}, {}, {}, {}, true, "do_vec_op1()"},
        {"xtn_d", {}, {}, {}, {}, false, "do_vec_op1() do_vec_XTN()"},
        {"cnt_h", {}, {}, {}, {}, true, "do_vec_op1()"},
        {"fneg_1d", {}, {}, {}, {}, true, "do_vec_FNEG()"},
        {"rev64_d", {}, {}, {}, {}, true, "do_vec_op1() do_vec_REV64()"},
        {"orr_4s_imm", {}, {}, {}, {}, true, "do_vec_MOV_immediate()"},
        {"bic_4s_imm", {}, {}, {}, {}, true, "do_vec_MVNI()"},
        {"fmov_1d_imm", {}, {}, {}, {}, true, "do_vec_MVNI()"},
    });
}

TEST(A64SimSimd, LogicAndNarrowing) {
    Fixture f("simd_vec");
    // All four halves differ, so an operation that mixes up operands or halves shows in the
    // result. For example, the low half of the AND is 0x0F000F0000000000.
    const V128 a = Q(0xFF00FF00F0F0F0F0, 0x0123456789ABCDEF), b = Q(0x0F0F0F0F0F0F0F0F, 0xFFFF0000FFFF0000);
    // The three select rows differ in where the mask sits. BSL takes it from V0: ones pick V1 and
    // zeros pick V2, giving a.lo and b.hi. BIT copies V1 into V0 where V2 has ones, and BIF where
    // V2 has zeros, so BIF keeps the 5 and replaces only the upper half. REV32 reverses the
    // elements inside each 32-bit group: bytes 0 1 2 3 become 3 2 1 0, but as halfwords they
    // become 2 3 0 1.
    f.RunAll({
        {"and_16b", {{1, a}, {2, b}}, {{0, Q(a.lo & b.lo, a.hi & b.hi)}}, {}, {}, false, "-", "wwww"},
        {"bic_8b", {{1, a}, {2, b}}, {{0, Q(a.lo & ~b.lo, Bg(0).hi)}}, {}, {}, false, "do_vec_op1() do_vec_BIC()",
         "bbbbbbbb"},
        {"orn_16b", {{1, a}, {2, b}}, {{0, Q(a.lo | ~b.lo, a.hi | ~b.hi)}}, {}, {}, false, "do_vec_op1() do_vec_ORN()",
         "bbbbbbbbbbbbbbbb"},
        {"eor_8b", {{1, a}, {2, b}}, {{0, Q(a.lo ^ b.lo, Bg(0).hi)}}, {}, {}, false, "do_vec_EOR()", "ww"},
        {"bsl_16b", {{0, Q(~0ULL, 0)}, {1, a}, {2, b}}, {{0, Q(a.lo, b.hi)}}, {}, {}, false, "do_vec_BSL()"},
        {"bit_16b", {{0, Q(0, ~0ULL)}, {1, a}, {2, Q(~0ULL, 0)}}, {{0, Q(a.lo, ~0ULL)}}, {}, {}, false, "do_vec_bit()"},
        {"bif_16b", {{0, Q(5, 6)}, {1, a}, {2, Q(~0ULL, 0)}}, {{0, Q(5, a.hi)}}},
        {"not_8b", {{1, a}}, {{0, Q(~a.lo, Bg(0).hi)}}, {}, {}, false, "do_vec_NOT()"},
        {"rev32_16b", {{1, Seq(0)}}, {{0, Bytes({3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12})}}, {}, {}, false,
         "do_vec_REV32()", "vv"},
        {"rev32_8h", {{1, Seq(0)}}, {{0, Bytes({2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13})}}},
        {"rev16_16b", {{1, Seq(0)}}, {{0, Bytes({1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14})}}, {}, {}, false,
         "do_vec_op1() do_vec_REV16()"},
        {"rev64_4s", {{1, W4(1, 2, 3, 4)}}, {{0, W4(2, 1, 4, 3)}}},
        {"rev64_8b", {{0, Seq(0)}}, {{0, Q(Bytes({7, 6, 5, 4, 3, 2, 1, 0}).lo, Seq(0).hi)}}},
        {"xtn_8b", {{1, H8(0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606, 0x7707, 0x8808)}},
         {{0, Q(0x0807060504030201, Bg(0).hi)}}, {}, {}, false, "do_vec_op1() do_vec_XTN()", "bbbbbbbb"},
        // XTN2 with Rd = Rn narrows the old halfwords into bytes 8-15.
        {"xtn2_16b_same", {{0, H8(0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606, 0x7707, 0x8808)}},
         {{0, Q(H8(0x1101, 0x2202, 0x3303, 0x4404, 0, 0, 0, 0).lo, 0x0807060504030201)}}},
        {"cnt_16b", {{1, Bytes({0xFF, 0, 1, 0x80, 0x55, 0xF0, 7, 3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x81})}},
         {{0, Bytes({8, 0, 1, 1, 4, 4, 3, 2, 8, 8, 0, 0, 0, 0, 0, 2})}}, {}, {}, false, "do_vec_op1() do_vec_CNT()"},
    });
}

TEST(A64SimSimd, VectorFloatOneSource) {
    Fixture f("simd_vec");
    // The 9s in the FCVTL and FABS inputs fill lanes that must not reach the result. Widening is
    // exact, so the expected value is the float -0.1f converted to double, not the double literal
    // -0.1, which has different bits. In the FCVTZS rows 3.0e9 exceeds 2^31 - 1 and becomes
    // 0x7FFFFFFF, -2.9 truncates to -2, and 1e19 exceeds 2^63 - 1.
    f.RunAll({
        {"fcvtl_2d", {{1, S4(1.5f, -0.1f, 9, 9)}}, {{0, D2(1.5, static_cast<double>(-0.1f))}}, {}, {}, false,
         "do_vec_op1() do_vec_FCVTL()", "DD"},
        {"fcvtl2_2d", {{1, S4(9, 9, 2.5f, -4.0f)}}, {{0, D2(2.5, -4.0)}}},
        {"fcvtl_4s", {}, {}, {}, {}, true, "do_vec_op1() do_vec_FCVTL()"},
        {"fneg_2d", {{1, D2(1.0, -0.0)}}, {{0, D2(-1.0, 0.0)}}, {}, {}, false, "do_vec_FNEG()", "DD"},
        {"fsqrt_4s", {{1, S4(4, 9, 0.25f, 2)}}, {{0, S4(2, 3, 0.5f, std::sqrt(2.0f))}}, {}, {}, false, "do_vec_FSQRT()"},
        {"fabs_2s", {{1, S4(-1, 2, 9, 9)}}, {{0, Q(S4(1, 2, 0, 0).lo, Bg(0).hi)}}, {}, {}, false,
         "do_vec_op1() do_vec_FABS()", "SS"},
        // Saturating toward zero, NaN gives 0.
        {"fcvtzs_4s", {{1, S4(3.0e9f, kNaNF, -3.0e9f, -2.9f)}}, {{0, W4(0x7FFFFFFF, 0, 0x80000000, 0xFFFFFFFE)}}, {}, {},
         false, "do_vec_op1() do_vec_FCVTZS()", "WWWW"},
        {"fcvtzs_2d", {{1, D2(1e19, -1.5)}}, {{0, Q(0x7FFFFFFFFFFFFFFF, ~0ULL)}}},
    });
}

TEST(A64SimSimd, ElementMoves) {
    Fixture f("simd_vec");
    // Moves from a general register use only the low bits the element needs: 0x1234 duplicates as
    // 0x34, and 0xAA12345678 inserts 0x12345678 into the top word. In the other direction SMOV
    // extends the sign to the destination width, so byte 0x80 gives 0xFFFFFFFFFFFFFF80 in an X
    // register, while halfword 0x8001 in a W register gives 0xFFFF8001 with the upper 32 bits
    // clear. A source register without a value makes the word refused, although its handler has
    // already been entered.
    f.RunAll({
        {"dup_16b_w", {}, {{0, Rep8(0x34)}}, {{1, 0x1234}}, {}, false, "do_vec_DUP_scalar_into_vector()"},
        {"dup_4s_wzr", {}, {{0, Q(0, 0)}}},
        {"dup_2d_x", {}, {{0, Q(0x1122334455667788, 0x1122334455667788)}}, {{1, 0x1122334455667788}}, {}, false, "-",
         "vv"},
        {"dup_16b_w", {}, {}, {}, {}, true, "do_vec_DUP_scalar_into_vector()"},  // W1 holds no value
        {"dup_bad_imm5", {}, {}, {{1, 1}}, {}, true, ""},
        {"dup_1d_x", {}, {}, {{1, 1}}, {}, true, ""},
        {"dup_4s_elem", {{0, W4(1, 2, 3, 4)}}, {{0, Rep32(4)}}, {}, {}, false,
         "do_vec_op1() do_vec_DUP_vector_into_vector()"},
        {"ins_h3_w", {{0, Q(0, 0)}}, {{0, Q(0x5678000000000000, 0)}}, {{2, 0x12345678}}, {}, false,
         "do_vec_op1() do_vec_INS()", "h"},
        {"ins_s3_w", {{0, Q(0, 0)}}, {{0, Q(0, 0x1234567800000000)}}, {{2, 0xAA12345678}}, {}, false,
         "do_vec_op1() do_vec_ins_2()", "w"},
        {"ins_b1_w", {{3, Q(0, 0)}}, {{3, Q(0x7700, 0)}}, {{5, 0x77}}, {}, false, "do_vec_op1() do_vec_INS()"},
        {"ins_b1_w", {}, {}, {}, {}, true, "do_vec_op1() do_vec_INS()"},  // W5 holds no value
        {"ins_s3_w", {}, {}, {}, {}, true},
        {"smov_x_b15", {{1, Q(0, 0x8000000000000000)}}, {}, {}, {{0, 0xFFFFFFFFFFFFFF80}}, false,
         "do_vec_op1() do_vec_SMOV_into_scalar()"},
        {"smov_w_h0", {{1, Q(0x8001, 0)}}, {}, {}, {{0, 0xFFFF8001}}},
        {"smov_w_s0", {}, {}, {}, {}, true, "do_vec_op1()"},
        {"umov_x_d1", {{1, Q(1, 0xFEDCBA9876543210)}}, {}, {}, {{0, 0xFEDCBA9876543210}}, false,
         "do_vec_op1() do_vec_ins_2()"},
        {"umov_w_s1", {{1, Q(0x8000000100000002, 0)}}, {}, {}, {{0, 0x80000001}}, false,
         "do_vec_op1() do_vec_UMOV_into_scalar()"},
        {"mov_h1_h5", {{0, Q(0, 0)}, {1, H8(0, 1, 2, 3, 4, 0xABCD, 6, 7)}}, {{0, Q(0xABCD0000, 0)}}, {}, {}, false,
         "do_vec_MOV_element()", "h"},
        {"mov_h_bad_imm4", {}, {}, {}, {}, true, ""},
        {"mov_s_same", {{0, W4(1, 2, 3, 4)}}, {{0, W4(4, 2, 3, 4)}}},
    });
}

TEST(A64SimSimd, Rearrangements) {
    Fixture f("simd_vec");
    // The byte values do not overlap, so each result byte names its source: 0x00 to 0x0F come from
    // n, 0x10 to 0x1F from m.
    const V128 n = Seq(0x00), m = Seq(0x10);
    // In the rows ending in _same the destination is also a source, so both sources must be read
    // in full before anything is written. With zip1_same, storing 0x10 into byte 1 of V1 too early
    // would destroy the 1 that belongs in byte 2. TBL gives 0 for an index past its table: with
    // two registers 31 still selects 0x1F but 32 and 255 give 0, and with one register 16 is
    // already too large.
    f.RunAll({
        {"ext_0", {{1, n}, {2, m}}, {{0, n}}, {}, {}, false, "do_vec_EXT()", "vv"},
        {"ext_15", {{1, n}, {2, m}}, {{0, Bytes({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})}}},
        {"ext_same", {{1, n}, {2, m}}, {{1, Seq(3)}}},
        // V31 then V0 (wrapping); V0 is also the destination and is read as it was.
        {"tbl_wrap", {{31, n}, {0, m}, {2, Bytes({0, 17, 31, 32, 255, 16, 15, 1, 0, 0, 0, 0, 0, 0, 0, 33})}},
         {{0, Bytes({0, 0x11, 0x1F, 0, 0, 0x10, 15, 1, 0, 0, 0, 0, 0, 0, 0, 0})}}, {}, {}, false,
         "do_vec_op1() do_vec_TBL()"},
        {"tbl_8b", {{1, n}, {2, Bytes({5, 16, 4, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9})}},
         {{0, Q(Bytes({5, 0, 4, 0, 0, 0, 0, 0}).lo, Bg(0).hi)}}},
        {"trn1_4s", {{1, W4(10, 11, 12, 13)}, {2, W4(20, 21, 22, 23)}}, {{0, W4(10, 20, 12, 22)}}, {}, {}, false,
         "do_vec_op1() do_vec_TRN()", "wwww"},
        {"trn2_4s", {{1, W4(10, 11, 12, 13)}, {2, W4(20, 21, 22, 23)}}, {{0, W4(11, 21, 13, 23)}}},
        {"trn2_16b", {{1, n}, {2, m}},
         {{0, Bytes({1, 0x11, 3, 0x13, 5, 0x15, 7, 0x17, 9, 0x19, 11, 0x1B, 13, 0x1D, 15, 0x1F})}}, {}, {}, false,
         "do_vec_op1() do_vec_TRN()"},
        {"trn1_same", {{1, H8(0, 1, 2, 3, 4, 5, 6, 7)}, {2, H8(10, 11, 12, 13, 14, 15, 16, 17)}},
         {{1, H8(0, 10, 2, 12, 4, 14, 6, 16)}}},
        {"uzp1_8b", {{1, n}, {2, m}}, {{0, Q(Bytes({0, 2, 4, 6, 0x10, 0x12, 0x14, 0x16}).lo, Bg(0).hi)}}, {}, {}, false,
         "do_vec_op1() do_vec_UZP()", "v"},
        {"uzp2_4s_same", {{1, W4(10, 11, 12, 13)}, {2, W4(20, 21, 22, 23)}}, {{2, W4(11, 13, 21, 23)}}},
        {"zip1_8h", {{1, H8(0, 1, 2, 3, 4, 5, 6, 7)}, {2, H8(10, 11, 12, 13, 14, 15, 16, 17)}},
         {{0, H8(0, 10, 1, 11, 2, 12, 3, 13)}}, {}, {}, false, "do_vec_op1() do_vec_ZIP()"},
        {"zip2_2s", {{1, W4(10, 11, 12, 13)}, {2, W4(20, 21, 22, 23)}}, {{0, Q(W4(11, 21, 0, 0).lo, Bg(0).hi)}}},
        {"zip1_same", {{1, n}, {2, m}}, {{1, Bytes({0, 0x10, 1, 0x11, 2, 0x12, 3, 0x13, 4, 0x14, 5, 0x15, 6, 0x16, 7, 0x17})}}},
    });
}

TEST(A64SimSimd, ModifiedImmediates) {
    Fixture f("simd_vec");
    // LSL fills with zeros and MSL with ones, so 0xAB shifted by 16 gives 0x00AB0000 or
    // 0x00ABFFFF. MVNI inverts after the shift: 0x1200 becomes 0xEDFF, and 0x12FF becomes
    // 0xFFFFED00. The 64-bit MOVI widens each immediate bit to a whole byte. The handler follows
    // the op bit of the encoding rather than the mnemonic, which is why movi_2d and fmov_2d_imm
    // are traced as do_vec_MVNI().
    f.RunAll({
        {"movi_16b_0", {}, {{0, Q(0, 0)}}, {}, {}, false, "do_vec_MOV_immediate()", "bbbbbbbbbbbbbbbb"},
        {"movi_8b_0", {}, {{0, Q(0, Bg(0).hi)}}, {}, {}, false, "-", "bbbbbbbb"},
        {"movi_4s_lsl16", {}, {{0, Rep32(0x00AB0000)}}, {}, {}, false, "-", "wwww"},
        {"movi_4s_msl16", {}, {{0, Rep32(0x00ABFFFF)}}},
        {"mvni_8h_lsl8", {}, {{0, Rep16(0xEDFF)}}, {}, {}, false, "do_vec_MVNI()", "hhhhhhhh"},
        {"mvni_4s_msl8", {}, {{0, Rep32(0xFFFFED00)}}},
        {"movi_2d", {}, {{0, Q(0xFF00FF00FF00FF00, 0xFF00FF00FF00FF00)}}, {}, {}, false, "do_vec_MVNI()", "vv"},
        {"movi_d0", {}, {{0, Q(0xFF00000000000000, Bg(0).hi)}}},
        {"fmov_4s_imm", {}, {{0, S4(1, 1, 1, 1)}}, {}, {}, false, "do_vec_MOV_immediate()", "SSSS"},
        {"fmov_2d_imm", {}, {{0, D2(1, 1)}}, {}, {}, false, "do_vec_MVNI()", "DD"},
    });
}

}  // namespace
