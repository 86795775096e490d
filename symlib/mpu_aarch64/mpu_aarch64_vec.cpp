// AArch64 simulator: vector floating-point arithmetic, vector compares,
// integer arithmetic and reductions, shifts and widening forms. Every output
// lane is written only after the source lanes it depends on were read.
// A fused host multiply-add would change the two-rounding results.
#pragma GCC optimize("fp-contract=off")

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

namespace {
using namespace a64sim;
inline int64_t SignedOf(uint64_t v, uint32_t size) {
    const unsigned bits = 8u << size;
    return bits == 64 ? static_cast<int64_t>(v) : static_cast<int64_t>(v << (64 - bits)) >> (64 - bits);
}
inline uint32_t Lanes(bool q, uint32_t size) { return (q ? 16u : 8u) >> size; }

struct Fields {
    uint32_t rd, rn, rm, size;
    bool q, u;
    explicit Fields(uint32_t w)
        : rd(Bits(w, 4, 0)), rn(Bits(w, 9, 5)), rm(Bits(w, 20, 16)), size(Bits(w, 23, 22)), q(Bit(w, 30)),
          u(Bit(w, 29)) {}
};
}  // namespace

// ---- floating point ----

namespace {
// Lanes of a floating-point arrangement (bit 22 double), 0 when double with Q = 0.
uint32_t FloatLanes(uint32_t w) { return Bit(w, 22) ? (Bit(w, 30) ? 2 : 0) : (Bit(w, 30) ? 4 : 2); }
}  // namespace

void A64Sim::do_vec_fadd() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || !Bit(w, 21) || Bits(w, 15, 10) != 0x35) Refuse();
    Trace("do_vec_fadd()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    const bool sub = Bit(w, 23);
    for (uint32_t i = 0; i < lanes; ++i) {
        if (Bit(w, 22)) {
            const double n = cpu.GetVecDouble(f.rn, i), m = cpu.GetVecDouble(f.rm, i);
            cpu.SetVecDouble(f.rd, i, sub ? n - m : n + m);
        } else {
            const float n = cpu.GetVecFloat(f.rn, i), m = cpu.GetVecFloat(f.rm, i);
            cpu.SetVecFloat(f.rd, i, sub ? n - m : n + m);
        }
    }
}

void A64Sim::do_vec_FMUL() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x5C || !Bit(w, 21) || Bits(w, 15, 10) != 0x37) Refuse();
    Trace("do_vec_FMUL()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    for (uint32_t i = 0; i < lanes; ++i) {
        if (Bit(w, 22))
            cpu.SetVecDouble(f.rd, i, cpu.GetVecDouble(f.rn, i) * cpu.GetVecDouble(f.rm, i));
        else
            cpu.SetVecFloat(f.rd, i, cpu.GetVecFloat(f.rn, i) * cpu.GetVecFloat(f.rm, i));
    }
}

void A64Sim::do_vec_FDIV() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x5C || !Bit(w, 21) || Bits(w, 15, 10) != 0x3F) Refuse();
    Trace("do_vec_FDIV()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    for (uint32_t i = 0; i < lanes; ++i) {
        if (Bit(w, 22))
            cpu.SetVecDouble(f.rd, i, cpu.GetVecDouble(f.rn, i) / cpu.GetVecDouble(f.rm, i));
        else
            cpu.SetVecFloat(f.rd, i, cpu.GetVecFloat(f.rn, i) / cpu.GetVecFloat(f.rm, i));
    }
}

void A64Sim::do_vec_FMLA() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x1C || !Bit(w, 21) || Bits(w, 15, 10) != 0x33) Refuse();
    Trace("do_vec_FMLA()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    for (uint32_t i = 0; i < lanes; ++i) {
        if (Bit(w, 22)) {
            const double p = cpu.GetVecDouble(f.rn, i) * cpu.GetVecDouble(f.rm, i);
            cpu.SetVecDouble(f.rd, i, cpu.GetVecDouble(f.rd, i) + p);
        } else {
            const float p = cpu.GetVecFloat(f.rn, i) * cpu.GetVecFloat(f.rm, i);
            cpu.SetVecFloat(f.rd, i, cpu.GetVecFloat(f.rd, i) + p);
        }
    }
}

void A64Sim::do_FMLA_by_element() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x1F || Bits(w, 15, 12) != 1 || Bit(w, 10)) Refuse();
    Trace("do_FMLA_by_element()\n");
    const Fields f(w);
    const uint32_t h = Bit(w, 11), l = Bit(w, 21);
    if (Bit(w, 22)) {
        if (!f.q || l) Refuse();
        const double e = cpu.GetVecDouble(f.rm, h);
        for (uint32_t i = 0; i < 2; ++i) {
            const double p = cpu.GetVecDouble(f.rn, i) * e;
            cpu.SetVecDouble(f.rd, i, cpu.GetVecDouble(f.rd, i) + p);
        }
        return;
    }
    const float e = cpu.GetVecFloat(f.rm, (h << 1) | l);
    for (uint32_t i = 0; i < (f.q ? 4u : 2u); ++i) {
        const float p = cpu.GetVecFloat(f.rn, i) * e;
        cpu.SetVecFloat(f.rd, i, cpu.GetVecFloat(f.rd, i) + p);
    }
}

namespace {
// Pairwise over the concatenation Rn:Rm; all sources read before the writes.
template <typename T, typename Op>
void Pairwise(A64CpuState& cpu, const Fields& f, uint32_t lanes, Op op) {
    T src[8], out[4];
    for (uint32_t i = 0; i < lanes; ++i) {
        if constexpr (sizeof(T) == 8) {
            src[i] = cpu.GetVecDouble(f.rn, i);
            src[lanes + i] = cpu.GetVecDouble(f.rm, i);
        } else {
            src[i] = cpu.GetVecFloat(f.rn, i);
            src[lanes + i] = cpu.GetVecFloat(f.rm, i);
        }
    }
    for (uint32_t i = 0; i < lanes; ++i) out[i] = op(src[2 * i], src[2 * i + 1]);
    for (uint32_t i = 0; i < lanes; ++i) {
        if constexpr (sizeof(T) == 8)
            cpu.SetVecDouble(f.rd, i, out[i]);
        else
            cpu.SetVecFloat(f.rd, i, out[i]);
    }
}
}  // namespace

void A64Sim::do_vec_FADDP() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x5C || !Bit(w, 21) || Bits(w, 15, 10) != 0x35) Refuse();
    Trace("do_vec_FADDP()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    if (Bit(w, 22))
        Pairwise<double>(cpu, f, lanes, [](double a, double b) { return a + b; });
    else
        Pairwise<float>(cpu, f, lanes, [](float a, float b) { return a + b; });
}

void A64Sim::do_vec_FminmaxNMP() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x2E || !Bit(w, 21) || Bits(w, 15, 10) != 0x31) Refuse();
    Trace("do_vec_FminmaxNMP()\n");
    const Fields f(w);
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0) Refuse();
    const bool min = Bit(w, 23);
    if (Bit(w, 22))
        Pairwise<double>(cpu, f, lanes, min ? MinNumDouble : MaxNumDouble);
    else
        Pairwise<float>(cpu, f, lanes, min ? MinNumFloat : MaxNumFloat);
}

void A64Sim::do_vec_Fminmax() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || !Bit(w, 21) || Bits(w, 15, 14) != 3 || Bits(w, 11, 10) != 1) Refuse();
    Trace("do_vec_Fminmax()\n");
    const Fields f(w);
    const bool min = Bit(w, 23);
    const uint32_t kind = Bits(w, 13, 12);
    if (kind != 0 && kind != 3) Refuse();
    const uint32_t lanes = FloatLanes(w);
    if (lanes == 0 || (kind == 3 && Bit(w, 22))) Refuse();
    for (uint32_t i = 0; i < lanes; ++i) {
        if (Bit(w, 22)) {
            const double a = cpu.GetVecDouble(f.rn, i), b = cpu.GetVecDouble(f.rm, i);
            cpu.SetVecDouble(f.rd, i, min ? MinNumDouble(a, b) : MaxNumDouble(a, b));
        } else {
            const float a = cpu.GetVecFloat(f.rn, i), b = cpu.GetVecFloat(f.rm, i);
            float r;
            if (kind == 0)
                r = min ? MinNumFloat(a, b) : MaxNumFloat(a, b);
            else
                r = min ? std::fminf(a, b) : std::fmaxf(a, b);
            cpu.SetVecFloat(f.rd, i, r);
        }
    }
}

void A64Sim::do_vec_fminmaxV() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 24) != 0x6E || Bits(w, 22, 14) != 0xC3 || Bits(w, 11, 10) != 2) Refuse();
    Trace("do_vec_fminmaxV()\n");
    const Fields f(w);
    const bool min = Bit(w, 23);
    const uint32_t kind = Bits(w, 13, 12);
    if (kind != 0 && kind != 3) Refuse();
    float x = cpu.GetVecFloat(f.rn, 0);
    for (uint32_t i = 1; i < 4; ++i) {
        const float lane = cpu.GetVecFloat(f.rn, i);
        if (kind == 0)
            x = min ? MinNumFloat(x, lane) : MaxNumFloat(x, lane);
        else if (min)
            x = x < lane ? x : lane;
        else
            x = x > lane ? x : lane;
    }
    cpu.SetFRFloat(f.rd, x);
}

// ---- compares ----

void A64Sim::do_vec_compare() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x0E || !Bit(w, 21)) Refuse();
    Trace("do_vec_compare()\n");
    const Fields f(w);
    const uint32_t key = Bits(w, 15, 10);
    const bool across = f.rm != 0 && ((Bit(w, 11) && Bit(w, 14)) || Bits(w, 11, 10) == 0 || key == 0x2A ||
                                      Bits(w, 21, 10) == 0x876);
    if (across) {
        if (key == 0x2A) return do_vec_maxv();
        if (key == 0x32 || key == 0x3E) return do_vec_fminmaxV();
        if (key == 0x36 && Bits(w, 29, 23) == 0x1C && Bits(w, 21, 10) == 0x876) {
            Trace("do_vec_SCVTF()\n");
            if (Bit(w, 22)) {
                if (!f.q) Refuse();
                for (uint32_t i = 0; i < 2; ++i)
                    cpu.SetVecDouble(f.rd, i, static_cast<double>(static_cast<int64_t>(cpu.GetVecU64(f.rn, i))));
            } else {
                for (uint32_t i = 0; i < (f.q ? 4u : 2u); ++i)
                    cpu.SetVecFloat(f.rd, i, static_cast<float>(static_cast<int32_t>(cpu.GetVecU32(f.rn, i))));
            }
            return;
        }
        Refuse();
    }
    if (!Bit(w, 14)) {  // integer lanes
        int relation;   // 0 gt, 1 ge, 2 gt0, 3 ge0, 4 tst, 5 eq, 6 eq0, 7 le0, 8 lt0
        bool isUnsigned = false;
        switch (key) {
        case 0x0D: relation = 0; isUnsigned = f.u; break;
        case 0x0F: relation = 1; isUnsigned = f.u; break;
        case 0x22: relation = f.u ? 3 : 2; break;
        case 0x23: relation = f.u ? 5 : 4; break;
        case 0x26: relation = f.u ? 7 : 6; break;
        case 0x2A:
            if (f.u) Refuse();
            relation = 8;
            break;
        default: Refuse();
        }
        if (f.size == 3 && !f.q) Refuse();
        const uint32_t lanes = Lanes(f.q, f.size);
        const bool zero = relation == 2 || relation == 3 || relation >= 6;
        for (uint32_t i = 0; i < lanes; ++i) {
            const uint64_t a = Lane(f.rn, f.size, i), b = zero ? 0 : Lane(f.rm, f.size, i);
            const int64_t sa = SignedOf(a, f.size), sb = SignedOf(b, f.size);
            bool r = false;
            switch (relation) {
            case 0: r = isUnsigned ? a > b : sa > sb; break;
            case 1: r = isUnsigned ? a >= b : sa >= sb; break;
            case 2: r = sa > 0; break;
            case 3: r = sa >= 0; break;
            case 4: r = (a & b) != 0; break;
            case 5: r = a == b; break;
            case 6: r = a == 0; break;
            case 7: r = sa <= 0; break;
            default: r = sa < 0; break;
            }
            SetLaneU(f.rd, f.size, i, r ? Mask(f.size) : 0);
        }
        return;
    }
    if (Bits(w, 15, 14) != 3) Refuse();
    const bool e = Bit(w, 23);
    int relation;  // 0 eq, 1 ge, 2 gt, 3 le, 4 lt
    bool zero = true;
    if (key == 0x39 && !e) {
        relation = f.u ? 1 : 0;
        zero = false;
    } else if (key == 0x39 && e && f.u) {
        relation = 2;
        zero = false;
    } else if (key == 0x32 && e) {
        relation = f.u ? 1 : 2;
    } else if (key == 0x36 && e) {
        relation = f.u ? 3 : 0;
    } else if (key == 0x3A && e && !f.u) {
        relation = 4;
    } else {
        Refuse();
    }
    if (zero && f.rm != 0) Refuse();
    const bool dbl = Bit(w, 22);
    if (dbl && !f.q) Refuse();
    const uint32_t lanes = dbl ? 2 : (f.q ? 4 : 2);
    for (uint32_t i = 0; i < lanes; ++i) {
        const double a = dbl ? cpu.GetVecDouble(f.rn, i) : static_cast<double>(cpu.GetVecFloat(f.rn, i));
        const double b = zero ? 0.0 : dbl ? cpu.GetVecDouble(f.rm, i) : static_cast<double>(cpu.GetVecFloat(f.rm, i));
        bool r;
        switch (relation) {
        case 0: r = a == b; break;
        case 1: r = a >= b; break;
        case 2: r = a > b; break;
        case 3: r = a <= b; break;
        default: r = a < b; break;
        }
        if (dbl)
            cpu.SetVecU64(f.rd, i, r ? ~0ULL : 0);
        else
            cpu.SetVecU32(f.rd, i, r ? ~0u : 0);
    }
}

// ---- integer arithmetic ----

namespace {
bool ThreeSame(uint32_t w, uint32_t top, uint32_t op6) {
    return Bits(w, 29, 24) == top && Bit(w, 21) && Bits(w, 15, 10) == op6;
}
}  // namespace

void A64Sim::do_vec_add() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x0E, 0x21)) Refuse();
    Trace("do_vec_add()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLaneU(f.rd, f.size, i, Lane(f.rn, f.size, i) + Lane(f.rm, f.size, i));
}

void A64Sim::do_vec_SUB() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x2E, 0x21)) Refuse();
    Trace("do_vec_SUB()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLaneS(f.rd, f.size, i, Lane(f.rn, f.size, i) - Lane(f.rm, f.size, i));
}

void A64Sim::do_vec_mul() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x0E, 0x27)) Refuse();
    Trace("do_vec_mul()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    const uint32_t lanes = Lanes(f.q, f.size);
    uint64_t n[16], m[16];
    for (uint32_t i = 0; i < lanes; ++i) {
        n[i] = Lane(f.rn, f.size, i);
        m[i] = Lane(f.rm, f.size, i);
    }
    for (uint32_t i = 0; i < lanes; ++i) SetLaneU(f.rd, f.size, i, n[i] * m[i]);
}

void A64Sim::do_vec_MLA() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x0E, 0x25)) Refuse();
    Trace("do_vec_MLA()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLaneU(f.rd, f.size, i, Lane(f.rd, f.size, i) + Lane(f.rn, f.size, i) * Lane(f.rm, f.size, i));
}

void A64Sim::do_vec_MLS() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x2E, 0x25)) Refuse();
    Trace("do_vec_MLS()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLaneU(f.rd, f.size, i, Lane(f.rd, f.size, i) - Lane(f.rn, f.size, i) * Lane(f.rm, f.size, i));
}

void A64Sim::do_vec_ABS() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bits(w, 21, 10) != 0x82E) Refuse();
    Trace("do_vec_ABS()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) {
        const uint64_t v = Lane(f.rn, f.size, i);
        SetLaneS(f.rd, f.size, i, SignedOf(v, f.size) < 0 ? 0 - v : v);
    }
}

void A64Sim::do_vec_neg() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x2E || Bits(w, 21, 10) != 0x82E) Refuse();
    Trace("do_vec_neg()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) SetLaneS(f.rd, f.size, i, 0 - Lane(f.rn, f.size, i));
}

namespace {
// Larger (or smaller) of two lanes, Vm's lane when equal.
uint64_t Pick(uint64_t n, uint64_t m, uint32_t size, bool isUnsigned, bool max) {
    const bool nWins = isUnsigned ? (max ? n > m : n < m)
                                  : (max ? SignedOf(n, size) > SignedOf(m, size) : SignedOf(n, size) < SignedOf(m, size));
    return nWins ? n : m;
}
}  // namespace

void A64Sim::do_vec_max() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x0E || !Bit(w, 21) || Bits(w, 15, 10) != 0x19) Refuse();
    Trace("do_vec_max()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLane(!f.u, f.rd, f.size, i, Pick(Lane(f.rn, f.size, i), Lane(f.rm, f.size, i), f.size, f.u, true));
}

void A64Sim::do_vec_min() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x0E || !Bit(w, 21) || Bits(w, 15, 10) != 0x1B) Refuse();
    Trace("do_vec_min()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLane(!f.u, f.rd, f.size, i, Pick(Lane(f.rn, f.size, i), Lane(f.rm, f.size, i), f.size, f.u, false));
}

void A64Sim::do_vec_CLZ() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x2E || Bits(w, 21, 10) != 0x812) Refuse();
    Trace("do_vec_CLZ()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    const uint32_t bits = 8u << f.size;
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) {
        const uint64_t v = Lane(f.rn, f.size, i);
        uint32_t n = 0;
        while (n < bits && !((v >> (bits - 1 - n)) & 1)) ++n;
        SetLaneU(f.rd, f.size, i, n);
    }
}

void A64Sim::do_vec_bit() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x5D || !Bit(w, 21) || Bits(w, 15, 10) != 0x07) Refuse();
    Trace("do_vec_bit()\n");
    const Fields f(w);
    const bool bif = Bit(w, 22);
    for (uint32_t i = 0; i < (f.q ? 4u : 2u); ++i) {
        const uint32_t n = cpu.GetVecU32(f.rn, i), m = cpu.GetVecU32(f.rm, i), d = cpu.GetVecU32(f.rd, i);
        cpu.SetVecU32(f.rd, i, bif ? (d & m) | (n & ~m) : (n & m) | (d & ~m));
    }
}

void A64Sim::do_vec_MUL_by_element() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0F || Bits(w, 15, 12) != 0x8 || Bit(w, 10)) Refuse();
    Trace("do_vec_MUL_by_element()\n");
    const Fields f(w);
    uint64_t e;
    if (f.size == 1)
        e = cpu.GetVecU16(Bits(w, 19, 16), (Bit(w, 11) << 2) | (Bit(w, 21) << 1) | Bit(w, 20));
    else if (f.size == 2)
        e = cpu.GetVecU32(f.rm, (Bit(w, 11) << 1) | Bit(w, 21));
    else
        Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) SetLaneU(f.rd, f.size, i, Lane(f.rn, f.size, i) * e);
}

void A64Sim::do_vec_mls_indexed() {
    const uint32_t w = curInsn;
    if (Bits(w, 15, 12) != 0x4 || Bit(w, 10)) Refuse();
    Trace("do_vec_mls_indexed()\n");
    const Fields f(w);
    uint64_t e;
    if (f.size == 1)
        e = cpu.GetVecU16(Bits(w, 19, 16), (Bit(w, 11) << 2) | (Bit(w, 21) << 1) | Bit(w, 20));
    else if (f.size == 2)
        e = cpu.GetVecU32(f.rm, (Bit(w, 11) << 1) | Bit(w, 21));
    else
        Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i)
        SetLaneU(f.rd, f.size, i, Lane(f.rd, f.size, i) - Lane(f.rn, f.size, i) * e);
}

void A64Sim::do_vec_ADDP() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x0E, 0x2F)) Refuse();
    Trace("do_vec_ADDP()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    const uint32_t lanes = Lanes(f.q, f.size);
    uint64_t src[32], out[16];
    for (uint32_t i = 0; i < lanes; ++i) {
        src[i] = Lane(f.rn, f.size, i);
        src[lanes + i] = Lane(f.rm, f.size, i);
    }
    for (uint32_t i = 0; i < lanes; ++i) out[i] = src[2 * i] + src[2 * i + 1];
    for (uint32_t i = 0; i < lanes; ++i) SetLaneU(f.rd, f.size, i, out[i]);
}

void A64Sim::do_vec_ADDV() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bits(w, 21, 10) != 0xC6E) Refuse();
    Trace("do_vec_ADDV()\n");
    const Fields f(w);
    if (f.size == 3 || (f.size == 2 && !f.q)) Refuse();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) sum += Lane(f.rn, f.size, i);
    cpu.SetVecU64(f.rd, 0, sum & Mask(f.size));
}

void A64Sim::do_vec_maxv() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x0E || !Bit(w, 21) || Bits(w, 20, 17) != 0x8 || Bits(w, 15, 10) != 0x2A) Refuse();
    Trace("do_vec_maxv()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    const bool min = Bit(w, 16);
    uint64_t x = Lane(f.rn, f.size, 0);
    for (uint32_t i = 1; i < Lanes(f.q, f.size); ++i) {
        const uint64_t lane = Lane(f.rn, f.size, i);
        const bool replace = f.u ? (min ? lane < x : lane > x)
                                 : (min ? SignedOf(lane, f.size) < SignedOf(x, f.size)
                                        : SignedOf(lane, f.size) > SignedOf(x, f.size));
        if (replace) x = lane;
    }
    cpu.SetVecU64(f.rd, 0, x);
}

// ---- shifts and widening ----

namespace {
// Element size of the shift-by-immediate forms from immh (bits 19-22); false for 0000.
bool ShiftSize(uint32_t w, uint32_t& size) {
    for (int s = 3; s >= 0; --s)
        if (Bit(w, 19 + s)) {
            size = static_cast<uint32_t>(s);
            return true;
        }
    return false;
}
}  // namespace

void A64Sim::do_vec_SHL() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 23) != 0x1E || Bits(w, 15, 10) != 0x15) Refuse();
    Trace("do_vec_SHL()\n");
    const Fields f(w);
    uint32_t size;
    if (!ShiftSize(w, size) || (size == 3 && !f.q)) Refuse();
    const uint32_t shift = Bits(w, 22, 16) - (8u << size);
    for (uint32_t i = 0; i < Lanes(f.q, size); ++i) SetLaneU(f.rd, size, i, Lane(f.rn, size, i) << shift);
}

void A64Sim::do_vec_SSHR_USHR() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 23) != 0x1E || Bits(w, 15, 10) != 0x01) Refuse();
    Trace("do_vec_SSHR_USHR()\n");
    const Fields f(w);
    uint32_t size;
    if (!ShiftSize(w, size) || (size == 3 && !f.q)) Refuse();
    const uint32_t bits = 8u << size, shift = 2 * bits - Bits(w, 22, 16);
    for (uint32_t i = 0; i < Lanes(f.q, size); ++i) {
        const uint64_t v = Lane(f.rn, size, i);
        if (f.u) {
            SetLaneU(f.rd, size, i, shift >= bits ? 0 : v >> shift);
        } else {
            const int64_t s = SignedOf(v, size);
            SetLaneS(f.rd, size, i, static_cast<uint64_t>(shift >= bits ? (s < 0 ? -1 : 0) : s >> shift));
        }
    }
}

namespace {
uint64_t ShiftByCount(uint64_t v, uint32_t size, int count, bool isSigned) {
    const int bits = 8 << size;
    if (count >= 0) return count >= bits ? 0 : v << count;
    const int c = -count;
    if (!isSigned) return c >= bits ? 0 : v >> c;
    const int64_t s = SignedOf(v, size);
    return static_cast<uint64_t>(c >= bits ? (s < 0 ? -1 : 0) : s >> c);
}
}  // namespace

void A64Sim::do_vec_SSHL() {
    const uint32_t w = curInsn;
    if (!ThreeSame(w, 0x0E, 0x11)) Refuse();
    Trace("do_vec_SSHL()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) {
        const int count = static_cast<int8_t>(cpu.GetVecU8(f.rm, i << f.size));
        SetLaneS(f.rd, f.size, i, ShiftByCount(Lane(f.rn, f.size, i), f.size, count, true));
    }
}

void A64Sim::do_vec_USHL() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x2E || Bits(w, 15, 10) != 0x11) Refuse();
    Trace("do_vec_USHL()\n");
    const Fields f(w);
    if (f.size == 3 && !f.q) Refuse();
    for (uint32_t i = 0; i < Lanes(f.q, f.size); ++i) {
        const int count = static_cast<int8_t>(cpu.GetVecU8(f.rm, i << f.size));
        SetLaneU(f.rd, f.size, i, ShiftByCount(Lane(f.rn, f.size, i), f.size, count, false));
    }
}

namespace {
// Source elements of a widening form: the low half (Q = 0) or the high half.
void ReadHalf(const A64Sim& sim, uint32_t reg, uint32_t size, bool q, uint64_t out[8], bool isSigned,
              uint64_t (A64Sim::*lane)(uint32_t, uint32_t, uint32_t) const) {
    const uint32_t count = 8u >> size, base = q ? count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t v = (sim.*lane)(reg, size, base + i);
        out[i] = isSigned ? static_cast<uint64_t>(SignedOf(v, size)) : v;
    }
}
}  // namespace

void A64Sim::do_vec_xtl() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 22) != 0x3C || Bits(w, 15, 10) != 0x29) Refuse();
    const Fields f(w);
    uint32_t size, shift;
    if (Bit(w, 21)) {
        size = 2;
        shift = Bits(w, 20, 16);
    } else if (Bit(w, 20)) {
        size = 1;
        shift = Bits(w, 19, 16);
    } else if (Bit(w, 19)) {
        size = 0;
        shift = Bits(w, 18, 16);
    } else {
        Refuse();
    }
    Trace("do_vec_xtl()\n");
    uint64_t src[8];
    ReadHalf(*this, f.rn, size, f.q, src, !f.u, &A64Sim::Lane);
    for (uint32_t i = 0; i < (8u >> size); ++i) SetLane(!f.u, f.rd, size + 1, i, src[i] << shift);
}

void A64Sim::do_vec_sub_long() {
    const uint32_t w = curInsn;
    const Fields f(w);
    if (Bits(w, 28, 24) != 0x0E || !Bit(w, 21) || Bits(w, 15, 10) != 0x08 || f.size == 3) Refuse();
    Trace("do_vec_sub_long()\n");
    uint64_t n[8], m[8];
    ReadHalf(*this, f.rn, f.size, f.q, n, !f.u, &A64Sim::Lane);
    ReadHalf(*this, f.rm, f.size, f.q, m, !f.u, &A64Sim::Lane);
    for (uint32_t i = 0; i < (8u >> f.size); ++i) SetLane(!f.u, f.rd, f.size + 1, i, n[i] - m[i]);
}

void A64Sim::do_vec_mull() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x0E || Bits(w, 15, 10) != 0x30) Refuse();
    Trace("do_vec_mull()\n");
    const Fields f(w);
    if (f.size == 3) Refuse();
    uint64_t n[8], m[8];
    ReadHalf(*this, f.rn, f.size, f.q, n, !f.u, &A64Sim::Lane);
    ReadHalf(*this, f.rm, f.size, f.q, m, !f.u, &A64Sim::Lane);
    for (uint32_t i = 0; i < (8u >> f.size); ++i) SetLane(!f.u, f.rd, f.size + 1, i, n[i] * m[i]);
}
