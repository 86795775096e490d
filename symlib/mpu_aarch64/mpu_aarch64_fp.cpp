// AArch64 simulator: scalar floating point (select, immediate moves,
// compares, arithmetic, rounding, moves and conversions to and from general
// registers). Values are computed in the operand precision with the host's
// IEEE arithmetic; only the float-to-integer conversions touch FPSR.
// A fused host multiply-add would change the two-rounding results.
#pragma GCC optimize("fp-contract=off")

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

namespace {
using namespace a64sim;

// Powers of two are exact in both float and double, unlike INT64_MAX and UINT64_MAX, so they can
// serve as exact range limits.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// A single NaN counts as missing data and the number wins, so MaxNum(NaN, 1.0) is 1.0. The NaN
// tests must come first because a comparison with NaN is false and would simply hand back b.
template <typename T>
T MaxNum(T a, T b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na && nb) return a;
    if (na) return b;
    if (nb) return a;
    return a > b ? a : b;
}
// Same NaN handling as MaxNum, with the comparison turned round.
template <typename T>
T MinNum(T a, T b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na && nb) return a;
    if (na) return b;
    if (nb) return a;
    return a < b ? a : b;
}

// Rounding to an integral value by mode (0 nearest even, 1 up, 2 down,
// 3 toward zero, 4 nearest away), without touching the host's mode.
template <typename T>
T RoundIntegral(T x, uint32_t mode) {
    // Adding a NaN to itself turns a signalling NaN into a quiet one; the rounding functions below
    // never see a NaN.
    if (std::isnan(x)) return x + x;  // quiet
    // Infinities and zeros are already integral, and returning x itself keeps the sign of a zero.
    if (std::isinf(x) || x == 0) return x;
    T r;
    switch (mode) {
    case 1: r = std::ceil(x); break;
    case 2: r = std::floor(x); break;
    case 3: r = std::trunc(x); break;
    case 4: r = std::round(x); break;
    default: {
        // Ties to even are worked out from the floor, so the host's current rounding mode plays no
        // part. 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3 and moves to 4; -2.5
        // has floor -3 and moves to -2.
        r = std::floor(x);
        const T diff = x - r;  // exact
        if (diff > T(0.5) || (diff == T(0.5) && std::fmod(r, T(2)) != 0)) r += 1;
        break;
    }
    }
    // A result of zero takes the sign of the input. In nearest mode -0.3 has floor -1, and adding
    // 1 gives +0, which this line turns into -0.
    if (r == 0) r = std::copysign(T(0), x);
    return r;
}

// Compares two values and returns the NZCV nibble: 3 unordered, 6 equal, 8 less, 2 greater. Both
// precisions of the unconditional compare use it.
template <typename T>
uint32_t FcmpFlags(T a, T b) {
    const int ca = std::fpclassify(a), cb = std::fpclassify(b);
    if (ca == FP_NAN || cb == FP_NAN) return 3;
    // Two infinities are settled by sign, because subtracting equal ones gives NaN, which would
    // fall through to "greater".
    if (ca == FP_INFINITE && cb == FP_INFINITE) {
        const bool sa = std::signbit(a), sb = std::signbit(b);
        if (sa == sb) return 6;
        return sa ? 8 : 2;
    }
    // With one infinity at most, the sign of the difference gives the order. Gradual underflow
    // keeps the difference of unequal values from being zero, and an overflow to infinity still
    // has the right sign.
    const T d = a - b;
    if (d == 0) return 6;
    return d < 0 ? 8 : 2;
}

// Unsigned 64-bit to floating point: bit 63 set converts as the signed value plus 2^64.
template <typename T>
T FromU64(uint64_t v) {
    // Below 2^63 the signed conversion is already right. Above it the signed reading is 2^64 too
    // small: 0x8000000000000000 reads as -2^63, and adding 2^64 gives 2^63.
    if (!(v >> 63)) return static_cast<T>(static_cast<int64_t>(v));
    return static_cast<T>(static_cast<int64_t>(v)) + static_cast<T>(kTwo64);
}
}  // namespace

// Expands the 8-bit immediate: bit 7 is the sign, bits 6..4 choose the exponent and bits 3..0 are
// sixteenths added to 1. The magnitudes run from 0.125 to 31.
float ExpandFPImm32(uint32_t imm8) {
    imm8 &= 0xFF;
    const float mantissa = static_cast<float>(16 + (imm8 & 0xF)) / 16.0f;
    const int e3 = static_cast<int>((imm8 >> 4) & 7);
    // e3 still contains bit 6, so with that bit set it is 4 to 7 and the exponent -3 to 0; with it
    // clear the exponent is 1 to 4. 0x70 gives 1.0, 0x00 gives 2.0 and 0x3F gives 31.0.
    const float v = std::ldexp(mantissa, (imm8 & 0x40) ? e3 - 7 : e3 + 1);
    return (imm8 & 0x80) ? -v : v;
}

// Same expansion in double. The values of both versions agree, since five significant bits are
// exact in either type.
double ExpandFPImm64(uint32_t imm8) {
    imm8 &= 0xFF;
    const double mantissa = static_cast<double>(16 + (imm8 & 0xF)) / 16.0;
    const int e3 = static_cast<int>((imm8 >> 4) & 7);
    const double v = std::ldexp(mantissa, (imm8 & 0x40) ? e3 - 7 : e3 + 1);
    return (imm8 & 0x80) ? -v : v;
}

float MaxNumFloat(float a, float b) { return MaxNum(a, b); }
float MinNumFloat(float a, float b) { return MinNum(a, b); }
double MaxNumDouble(double a, double b) { return MaxNum(a, b); }
double MinNumDouble(double a, double b) { return MinNum(a, b); }

// Entry point of the scalar floating-point group. The tests run from the most general bit to the
// most specific, and each handler checks the remaining fixed bits of curInsn for itself.
void A64Sim::de_SimpleFP() {
    const uint32_t w = curInsn;
    if (Bit(w, 30)) return de_ScalarSIMD();
    // The three-source forms are split off before bit 21 is tested, because in them bit 21 selects
    // the negated variants.
    if (Bit(w, 24)) return de_SimpleFPDataProc3();
    if (!Bit(w, 21)) Refuse();  // fixed-point conversions
    switch (Bits(w, 11, 10)) {
    case 1: return de_SimpleFPCondCompare();
    case 2: return de_SimpleFPDataProc2();
    case 3: return de_SimpleFPCondSelect();
    default: break;
    }
    // Here bits 11..10 are zero and the lowest set bit above them names the group, so the order
    // matters. An immediate move keeps its constant in bits 20..13, which may set bits 13 and 14;
    // testing those first would send it to the wrong handler.
    if (Bit(w, 12)) return de_SimpleFPMoveImm();
    if (Bit(w, 13)) return de_SimpleFPCompare();
    if (Bit(w, 14)) return de_SimpleFPDataProc1();
    if (Bits(w, 15, 10) == 0) return de_FPIntConvert();
    Refuse();
}

void A64Sim::de_SimpleFPCondSelect() {
    const uint32_t w = curInsn;
    const bool holds = ConditionHolds(Bits(w, 15, 12)) != 0;
    // 0x3C in bits 31..23 fixes the group and leaves bit 23 clear, so bit 22 alone separates
    // double from single. Several handlers below rely on the same test.
    if (Bits(w, 31, 23) != 0x3C) Refuse();
    Trace("de_SimpleFPCondSelect()\n");
    // The condition picks the register number and just that register is read; the value is then
    // copied without arithmetic.
    const uint32_t src = holds ? Bits(w, 9, 5) : Bits(w, 20, 16), rd = Bits(w, 4, 0);
    if (Bit(w, 22))
        cpu.SetFRDouble(rd, cpu.GetFRDouble(src));
    else
        cpu.SetFRFloat(rd, cpu.GetFRFloat(src));
}

void A64Sim::de_SimpleFPMoveImm() {
    const uint32_t w = curInsn;
    // Bits 9..5 hold no register in this form and must be zero.
    if (Bits(w, 31, 23) != 0x3C || Bits(w, 9, 5) != 0) Refuse();
    const uint32_t imm8 = Bits(w, 20, 13), rd = Bits(w, 4, 0);
    if (Bit(w, 22)) {
        Trace("fmovd()\n");
        cpu.SetFRDouble(rd, ExpandFPImm64(imm8));
    } else {
        Trace("fmovs()\n");
        cpu.SetFRFloat(rd, ExpandFPImm32(imm8));
    }
}

// Thin wrappers that turn a comparison into a write of the flags; no vector register changes.
void A64Sim::SetFcmpFlagsDouble(double a, double b) { cpu.SetNZCV(FcmpFlags(a, b)); }
void A64Sim::SetFcmpFlagsFloat(float a, float b) { cpu.SetNZCV(FcmpFlags(a, b)); }

void A64Sim::de_SimpleFPCompare() {
    const uint32_t w = curInsn;
    // The unused low bits, bits 15..14 and the size bit 23 must all be zero, which leaves single
    // and double operands.
    if (Bits(w, 2, 0) != 0 || Bit(w, 31) || Bit(w, 29) || Bit(w, 23) || Bits(w, 15, 14) != 0) Refuse();
    static const char* const kTraces[8] = {"fcmps()\n", "fcmpzs()\n", "fcmpes()\n", "fcmpzes()\n",
                                           "fcmpd()\n", "fcmpzd()\n", "fcmped()\n", "fcmpzed()\n"};
    // Bit 3 selects the comparison with zero; rm is then not read.
    const bool dbl = Bit(w, 22), zero = Bit(w, 3);
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16);
    if (dbl) {
        const double a = cpu.GetFRDouble(rn), b = zero ? 0.0 : cpu.GetFRDouble(rm);
        // Bits 4..3 index the names within a precision: bit 4 is the "e" variant and bit 3 the
        // compare with zero, so 4 + 3 is fcmpzed.
        Trace(kTraces[4 + Bits(w, 4, 3)]);
        SetFcmpFlagsDouble(a, b);
    } else {
        const float a = cpu.GetFRFloat(rn), b = zero ? 0.0f : cpu.GetFRFloat(rm);
        Trace(kTraces[Bits(w, 4, 3)]);
        SetFcmpFlagsFloat(a, b);
    }
}

void A64Sim::de_SimpleFPCondCompare() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 23) != 0x3C || Bits(w, 11, 10) != 1 || Bit(w, 4)) Refuse();
    Trace("de_SimpleFPCondCompare()\n");
    // A failed condition loads the flags straight from the low four bits and leaves the operands
    // unread.
    if (!ConditionHolds(Bits(w, 15, 12))) {
        cpu.SetNZCV(Bits(w, 3, 0));
        return;
    }
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16);
    double a, b;
    if (Bit(w, 22)) {
        a = cpu.GetVecDouble(rn, 0);
        b = cpu.GetVecDouble(rm, 0);
    } else {
        // Widening single to double is exact, so one double comparison below serves both sizes
        // without changing the order.
        a = cpu.GetVecFloat(rn, 0);
        b = cpu.GetVecFloat(rm, 0);
    }
    uint32_t f = 2;
    // The unordered test must come first. NaN is neither equal nor less, so it would otherwise
    // keep the initial 2, which means greater.
    if (std::isunordered(a, b))
        f = 3;
    else if (a == b)
        f = 6;
    else if (a < b)
        f = 8;
    cpu.SetNZCV(f);
}

// One-operand group: bits 23..22 give the source format and bits 20..15 the operation.
// Half-precision sources are handled on their own because converting them is all that is
// supported.
void A64Sim::de_SimpleFPDataProc1() {
    const uint32_t w = curInsn;
    if (Bit(w, 31) || Bit(w, 29)) Refuse();
    const uint32_t type = Bits(w, 23, 22), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    // Drops rn and rd, so the whole remaining word can be compared with one exact encoding.
    const uint32_t high = w & ~0x3FFu;
    if (type == 3) {
        if (high == (0x1EE24000u & ~0x3FFu)) {
            Trace("do_FCVT_half_to_single()\n");
            cpu.SetFRFloat(rd, cpu.GetFRHalfAsFloat(rn));
            return;
        }
        if (high == (0x1EE2C000u & ~0x3FFu)) {
            Trace("do_FCVT_half_to_double()\n");
            cpu.SetFRDouble(rd, static_cast<double>(cpu.GetFRHalfAsFloat(rn)));
            return;
        }
        Refuse();
    }
    // Six opcode bits are read, though values above 15 have no handler. Type 2 is not a scalar
    // size here.
    const uint32_t opcode = Bits(w, 20, 15);
    if (type == 2 || opcode > 15) Refuse();
    const bool dbl = type == 1;
    switch (opcode) {
    case 0:
        if (dbl) {
            Trace("ffmovd()\n");
            cpu.SetFRDouble(rd, cpu.GetFRDouble(rn));
        } else {
            Trace("ffmovs()\n");
            cpu.SetFRFloat(rd, cpu.GetFRFloat(rn));
        }
        return;
    case 1:
        if (dbl) {
            Trace("fabcpu()\n");
            cpu.SetFRDouble(rd, std::fabs(cpu.GetFRDouble(rn)));
        } else {
            Trace("fabss()\n");
            cpu.SetFRFloat(rd, static_cast<float>(std::fabs(static_cast<double>(cpu.GetFRFloat(rn)))));
        }
        return;
    case 2:
        if (dbl) {
            Trace("fnegd()\n");
            cpu.SetFRDouble(rd, -cpu.GetFRDouble(rn));
        } else {
            Trace("fnegs()\n");
            cpu.SetFRFloat(rd, -cpu.GetFRFloat(rn));
        }
        return;
    case 3:
        if (dbl) {
            Trace("fsqrtd()\n");
            cpu.SetFRDouble(rd, std::sqrt(cpu.GetFRDouble(rn)));
        } else {
            Trace("fsqrts()\n");
            cpu.SetFRFloat(rd, std::sqrt(cpu.GetFRFloat(rn)));
        }
        return;
    case 4:
        // For conversions the opcode names the target and the type field the source. Opcode 4
        // produces single and so needs a double source; opcode 5 is the reverse.
        if (!dbl) Refuse();
        Trace("fcvtds()\n");
        cpu.SetFRFloat(rd, static_cast<float>(cpu.GetFRDouble(rn)));
        return;
    case 5:
        if (dbl) Refuse();
        Trace("fcvtcpu()\n");
        cpu.SetFRDouble(rd, static_cast<double>(cpu.GetFRFloat(rn)));
        return;
    case 7:
        if (dbl) {
            if (high != (0x1E63C000u & ~0x3FFu)) Refuse();
            Trace("do_FCVT_double_to_half()\n");
            cpu.SetFRHalfFromFloat(rd, static_cast<float>(cpu.GetFRDouble(rn)));
        } else {
            if (high != (0x1E23C000u & ~0x3FFu)) Refuse();
            Trace("do_FCVT_single_to_half()\n");
            cpu.SetFRHalfFromFloat(rd, cpu.GetFRFloat(rn));
        }
        return;
    // These opcodes round to integral values and share one handler, which takes the mode from the
    // low three opcode bits. The missing 13 falls to the refusal below.
    case 8: case 9: case 10: case 11: case 12: case 14: case 15: return do_FRINT();
    default: Refuse();
    }
}

void A64Sim::do_FRINT() {
    const uint32_t w = curInsn;
    // Fixes everything but the size bit 22, the mode and the registers; bits 21..18 equal to 9
    // limit the opcode to 8 through 15.
    if (Bits(w, 31, 23) != 0x3C || Bits(w, 21, 18) != 9 || Bits(w, 14, 10) != 0x10) Refuse();
    uint32_t mode = Bits(w, 17, 15);
    // Modes 0 to 4 are spelled out in the instruction, while 6 and 7 use the rounding field in
    // bits 23..22 of FPCR. Its values 0 to 3 have the same meaning as RoundIntegral's modes, so no
    // translation is needed.
    if (mode >= 6) mode = (cpu.GetFPCR() >> 22) & 3;
    Trace("do_FRINT()\n");
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    if (Bit(w, 22))
        cpu.SetFRDouble(rd, RoundIntegral(cpu.GetFRDouble(rn), mode));
    else
        cpu.SetFRFloat(rd, RoundIntegral(cpu.GetFRFloat(rn), mode));
}

// Two-operand arithmetic in the precision of the operands: both sources are read before rd is
// written, so rd may name either of them.
void A64Sim::de_SimpleFPDataProc2() {
    const uint32_t w = curInsn;
    const uint32_t type = Bits(w, 23, 22);
    if (type >= 2 || Bit(w, 31) || Bit(w, 29)) Refuse();
    const bool dbl = type == 1;
    const uint32_t opcode = Bits(w, 15, 12), rn = Bits(w, 9, 5), rm = Bits(w, 20, 16), rd = Bits(w, 4, 0);
    static const char* const kSingle[9] = {"fmuls()\n", "fdivs()\n", "fadds()\n", "fsubs()\n", nullptr,
                                           nullptr,     nullptr,     nullptr,     "fnmuls()\n"};
    static const char* const kDouble[9] = {"fmuld()\n", "fdivd()\n", "faddd()\n", "fsubd()\n", nullptr,
                                           nullptr,     nullptr,     nullptr,     "fnmuld()\n"};
    // Minimum and maximum leave before the table check, because their slots are null and would be
    // refused.
    if (opcode == 6) return do_FMAXNM();
    if (opcode == 7) return do_FMINNM();
    // The opcode bound has to precede the table access, which has nine entries. A null name marks
    // an opcode that is not run, so the tables also act as the list of supported operations.
    if (opcode > 8 || kSingle[opcode] == nullptr) Refuse();
    Trace(dbl ? kDouble[opcode] : kSingle[opcode]);
    if (dbl) {
        const double n = cpu.GetFRDouble(rn), m = cpu.GetFRDouble(rm);
        double r = 0;
        switch (opcode) {
        case 0: r = n * m; break;
        case 1: r = n / m; break;
        case 2: r = n + m; break;
        case 3: r = n - m; break;
        default: {
            // The product is rounded first and then negated, so 2 times 3 gives -6.
            const double p = n * m;
            r = -p;
        }
        }
        cpu.SetFRDouble(rd, r);
    } else {
        const float n = cpu.GetFRFloat(rn), m = cpu.GetFRFloat(rm);
        float r = 0;
        switch (opcode) {
        case 0: r = n * m; break;
        case 1: r = n / m; break;
        case 2: r = n + m; break;
        case 3: r = n - m; break;
        default: {
            const float p = n * m;
            r = -p;
        }
        }
        cpu.SetFRFloat(rd, r);
    }
}

// Shared body of maximum and minimum. The caller's choice is checked against the opcode in bits
// 15..10, so a mismatched call is refused instead of computing the other operation.
void A64Sim::MinMaxNum(bool max) {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 23) != 0x3C || Bits(w, 15, 10) != (max ? 0x1Au : 0x1Eu)) Refuse();
    Trace(max ? "do_FMAXNM()\n" : "do_FMINNM()\n");
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16), rd = Bits(w, 4, 0);
    if (Bit(w, 22)) {
        const double a = cpu.GetFRDouble(rn), b = cpu.GetFRDouble(rm);
        cpu.SetFRDouble(rd, max ? MaxNumDouble(a, b) : MinNumDouble(a, b));
    } else {
        const float a = cpu.GetFRFloat(rn), b = cpu.GetFRFloat(rm);
        cpu.SetFRFloat(rd, max ? MaxNumFloat(a, b) : MinNumFloat(a, b));
    }
}
void A64Sim::do_FMAXNM() { MinMaxNum(true); }
void A64Sim::do_FMINNM() { MinMaxNum(false); }

// Multiply-add in four sign variants. All three sources are read before the write, so rd may also
// be the accumulator.
void A64Sim::de_SimpleFPDataProc3() {
    const uint32_t w = curInsn;
    if (Bit(w, 31) || Bit(w, 29) || Bit(w, 23)) Refuse();
    // Bit 21 is the upper selector bit and bit 15 the lower.
    const uint32_t sel = (Bit(w, 21) ? 2u : 0u) | (Bit(w, 15) ? 1u : 0u);
    static const char* const kSingle[4] = {"fmadds()\n", "fmsubs()\n", "fnmadds()\n", "fnmsubs()\n"};
    static const char* const kDouble[4] = {"fmaddd()\n", "fmsubd()\n", "fnmaddd()\n", "fnmsubd()\n"};
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16), ra = Bits(w, 14, 10), rd = Bits(w, 4, 0);
    if (Bit(w, 22)) {
        Trace(kDouble[sel]);
        const double n = cpu.GetFRDouble(rn), m = cpu.GetFRDouble(rm), a = cpu.GetFRDouble(ra);
        const double p = n * m;  // rounded before the addition: these forms are not fused
        // With n = 2, m = 3 and a = 10 the selectors 0 to 3 give 16, 4, -16 and -4. Form 2 negates
        // the finished sum, so the rounding is that of a + p.
        const double r = sel == 0 ? a + p : sel == 1 ? a - p : sel == 2 ? -(a + p) : p - a;
        cpu.SetFRDouble(rd, r);
    } else {
        Trace(kSingle[sel]);
        const float n = cpu.GetFRFloat(rn), m = cpu.GetFRFloat(rm), a = cpu.GetFRFloat(ra);
        const float p = n * m;
        const float r = sel == 0 ? a + p : sel == 1 ? a - p : sel == 2 ? -(a + p) : p - a;
        cpu.SetFRFloat(rd, r);
    }
}

namespace {
// Truncating signed conversion of a finite or special value: result and FPSR effect.
template <typename T>
int64_t ConvertSigned(A64CpuState& cpu, T v, unsigned width) {
    // The limits are held in 64 bits for both widths, so one return type serves both and the
    // caller narrows a 32-bit result.
    const int64_t maxv = width == 32 ? INT32_MAX : INT64_MAX;
    const int64_t minv = width == 32 ? INT32_MIN : INT64_MIN;
    // Special values are settled before any cast, because converting a NaN, an infinity or an
    // out-of-range value to an integer is undefined in C++.
    switch (std::fpclassify(v)) {
    case FP_ZERO: return 0;
    case FP_SUBNORMAL: cpu.UpdateFPSR(0x91, 0x90); return 0;
    case FP_INFINITE:
    case FP_NAN: cpu.SetFPSR(0x01); return std::signbit(v) ? minv : maxv;
    default: break;
    }
    // The limit must be exact in the type being converted. INT32_MAX is a double but not a float:
    // the largest float below 2^31 is 2147483520, so 2^31 is the bound there. For 64 bits, 2^63 is
    // the first double that no longer fits.
    const double upper = width == 64 ? kTwo63 : (sizeof(T) == 8 ? 2147483647.0 : 2147483648.0);
    const double d = static_cast<double>(v);
    // Values at or above the limit saturate: 3e9 converted to 32 bits returns 2147483647.
    if (d >= upper) {
        cpu.UpdateFPSR(0x11, 0x11);
        return maxv;
    }
    // The lower limits are powers of two and therefore exact as doubles. At equality the saturated
    // value is the same number truncation would give.
    if (d <= static_cast<double>(minv)) {
        cpu.UpdateFPSR(0x11, 0x11);
        return minv;
    }
    // The range is established by now, so the cast is defined and drops the fraction toward zero:
    // -2.7 becomes -2.
    return static_cast<int64_t>(d);
}

// Unsigned counterpart of ConvertSigned: truncates toward zero and clamps to 0 and the largest
// value of the width.
template <typename T>
uint64_t ConvertUnsigned(A64CpuState& cpu, T v, unsigned width) {
    // Decided in floating point: NaN and infinities reach the classification.
    if (width == 64 && std::trunc(static_cast<double>(v)) == 0.0) return 0;
    const uint64_t maxv = width == 32 ? UINT32_MAX : UINT64_MAX;
    switch (std::fpclassify(v)) {
    case FP_ZERO: return 0;
    case FP_SUBNORMAL: cpu.UpdateFPSR(0x91, 0x90); return 0;
    case FP_INFINITE:
    case FP_NAN: cpu.SetFPSR(0x01); return std::signbit(v) ? 0 : maxv;
    default: break;
    }
    // As in the signed version, UINT32_MAX has no float of its own, so 2^32 is used for single
    // sources and 2^64 for the 64-bit width.
    const double upper = width == 64 ? kTwo64 : (sizeof(T) == 8 ? 4294967295.0 : 4294967296.0);
    const double d = static_cast<double>(v);
    if (d >= upper) {
        cpu.UpdateFPSR(0x11, 0x11);
        return maxv;
    }
    // Values below zero clamp to 0, so -3.0 returns 0. The remaining casts therefore see positive
    // input.
    if (d <= 0) {
        cpu.UpdateFPSR(0x11, 0x11);
        return 0;
    }
    // The upper half of the range is converted in two parts so that the cast value stays below
    // 2^63. 2^63 + 2048 casts 2048 and adds bit 63 back as an integer.
    if (d >= kTwo63) return static_cast<uint64_t>(std::trunc(d - kTwo63)) + (1ULL << 63);
    return static_cast<uint64_t>(std::trunc(d));
}
}  // namespace

// Moves and conversions between general and floating-point registers, chosen by bits 20..16. Moves
// copy raw bits, whereas conversions change the representation.
void A64Sim::de_FPIntConvert() {
    const uint32_t w = curInsn;
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    // This must precede the type test: the encoding has type 2, which the general path refuses.
    if (Bits(w, 31, 17) == 0x4F57) {  // FMOV to or from the upper half, D[1]
        if (Bits(w, 15, 10) != 0) Refuse();
        Trace("float_vector_move()\n");
        if (Bit(w, 16))
            cpu.SetVecU64(rd, 1, cpu.ReadGR(rn, false));
        else
            cpu.WriteGR(rd, false, cpu.GetVecU64(rn, 1));
        return;
    }
    const uint32_t type = Bits(w, 23, 22);
    if (Bit(w, 29) || type >= 2) Refuse();
    const bool sf = Bit(w, 31), dbl = type == 1;
    // Joins both sizes: bit 1 is a 64-bit general register and bit 0 a double. Moves need them to
    // match, so they accept 0 and 3.
    const uint32_t form = (sf ? 2u : 0u) | (dbl ? 1u : 0u);
    switch (Bits(w, 20, 16)) {
    case 2: {  // SCVTF
        static const char* const kTraces[4] = {"scvtf32()\n", "scvtd32()\n", "scvtf()\n", "scvtd()\n"};
        Trace(kTraces[form]);
        const uint64_t x = cpu.ReadGR(rn, false);
        // A 32-bit source is narrowed and then sign-extended, which ignores the register's upper
        // half. 0xFFFFFFFF becomes -1, while the unsigned form below makes 4294967295 of it.
        const int64_t s = sf ? static_cast<int64_t>(x) : static_cast<int64_t>(static_cast<int32_t>(x));
        if (dbl)
            cpu.SetFRDouble(rd, static_cast<double>(s));
        else
            cpu.SetFRFloat(rd, static_cast<float>(s));
        return;
    }
    case 3: {  // UCVTF
        if (Bits(w, 30, 23) != 0x3C || !Bit(w, 21)) Refuse();
        Trace("do_UCVTF()\n");
        const uint64_t x = cpu.ReadGR(rn, false);
        if (!sf) {
            const uint32_t u = static_cast<uint32_t>(x);
            if (dbl)
                cpu.SetFRDouble(rd, static_cast<double>(u));
            else
                cpu.SetFRFloat(rd, static_cast<float>(u));
        } else if (dbl) {
            cpu.SetFRDouble(rd, FromU64<double>(x));
        } else {
            // The 64-bit value goes to float without passing through double first; FromU64 handles
            // bit 63.
            cpu.SetFRFloat(rd, FromU64<float>(x));
        }
        return;
    }
    case 6:  // FMOV to a general register
        // The bit pattern is copied, so 1.0f arrives as 0x3F800000. The mixed sizes, forms 1 and
        // 2, are refused.
        if (form == 0) {
            Trace("gfmovs()\n");
            cpu.WriteGR(rd, false, cpu.GetVecU32(rn, 0));
        } else if (form == 3) {
            Trace("gfmovd()\n");
            cpu.WriteGR(rd, false, cpu.GetVecU64(rn, 0));
        } else {
            Refuse();
        }
        return;
    case 7:  // FMOV from a general register
        if (form == 0) {
            Trace("fgmovs()\n");
            cpu.SetVecU32(rd, 0, static_cast<uint32_t>(cpu.ReadGR(rn, false)));
        } else if (form == 3) {
            Trace("fgmovd()\n");
            cpu.SetVecU64(rd, 0, cpu.ReadGR(rn, false));
        } else {
            Refuse();
        }
        return;
    case 0x18: {  // FCVTZS
        static const char* const kTraces[4] = {"fcvtszs32()\n", "fcvtszd32()\n", "fcvtszs()\n", "fcvtszd()\n"};
        const unsigned width = sf ? 64 : 32;
        const int64_t r = dbl ? ConvertSigned(cpu, cpu.GetFRDouble(rn), width)
                              : ConvertSigned(cpu, cpu.GetFRFloat(rn), width);
        Trace(kTraces[form]);
        // A negative 32-bit result is cut to its low word before the write: -1 is stored as
        // 0x00000000FFFFFFFF, not as 64 ones.
        if (sf)
            cpu.WriteGRLoad(rd, false, static_cast<uint64_t>(r));
        else
            cpu.WriteGR(rd, false, static_cast<uint32_t>(r));
        return;
    }
    case 0x19: return do_fcvtzu();
    default: Refuse();
    }
}

void A64Sim::do_fcvtzu() {
    const uint32_t w = curInsn;
    if (Bits(w, 30, 23) != 0x3C || Bits(w, 20, 16) != 0x19 || !Bit(w, 21)) Refuse();
    Trace("do_fcvtzu()\n");
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    const unsigned width = Bit(w, 31) ? 64 : 32;
    const uint64_t r = Bit(w, 22) ? ConvertUnsigned(cpu, cpu.GetFRDouble(rn), width)
                                  : ConvertUnsigned(cpu, cpu.GetFRFloat(rn), width);
    // No narrowing is needed here: for width 32 ConvertUnsigned returns at most UINT32_MAX, so the
    // upper half is already zero.
    cpu.WriteGR(rd, false, r);
}
