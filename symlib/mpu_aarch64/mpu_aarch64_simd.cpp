// AArch64 simulator: scalar Advanced SIMD, the vector group dispatch with the
// instructions it runs itself, element moves and permutations, and the
// modified-immediate moves. Lanes go through the register file's element
// accessors; a 64-bit vector never touches the upper half of its destination.
// A fused host multiply-add would change the two-rounding results.
#pragma GCC optimize("fp-contract=off")

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

namespace {
using namespace a64sim;

// imm5 of the copy forms: element size (0-3) and lane index; false when bits 16-19 are clear.
bool DecodeImm5(uint32_t imm5, uint32_t& size, uint32_t& index) {
    for (uint32_t s = 0; s < 4; ++s)
        if (imm5 & (1u << s)) {
            size = s;
            index = imm5 >> (s + 1);
            return true;
        }
    return false;
}

bool IsCompareKey(uint32_t op6) {
    switch (op6) {
    case 0x0D: case 0x0F: case 0x22: case 0x23: case 0x26: case 0x2A: case 0x32: case 0x36: case 0x39: case 0x3A:
        return true;
    default: return false;
    }
}
}  // namespace

// ---- lanes ----

uint64_t A64Sim::Lane(uint32_t n, uint32_t size, uint32_t i) const {
    switch (size) {
    case 0: return cpu.GetVecU8(n, i);
    case 1: return cpu.GetVecU16(n, i);
    case 2: return cpu.GetVecU32(n, i);
    default: return cpu.GetVecU64(n, i);
    }
}
void A64Sim::SetLaneU(uint32_t n, uint32_t size, uint32_t i, uint64_t v) {
    switch (size) {
    case 0: cpu.SetVecU8(n, i, static_cast<uint8_t>(v)); break;
    case 1: cpu.SetVecU16(n, i, static_cast<uint16_t>(v)); break;
    case 2: cpu.SetVecU32(n, i, static_cast<uint32_t>(v)); break;
    default: cpu.SetVecU64(n, i, v); break;
    }
}
void A64Sim::SetLaneS(uint32_t n, uint32_t size, uint32_t i, uint64_t v) {
    switch (size) {
    case 0: cpu.SetVecS8(n, i, static_cast<uint8_t>(v)); break;
    case 1: cpu.SetVecS16(n, i, static_cast<uint16_t>(v)); break;
    case 2: cpu.SetVecS32(n, i, static_cast<uint32_t>(v)); break;
    default: cpu.SetVecS64(n, i, v); break;
    }
}
void A64Sim::SetLane(bool signedFamily, uint32_t n, uint32_t size, uint32_t i, uint64_t v) {
    if (signedFamily)
        SetLaneS(n, size, i, v);
    else
        SetLaneU(n, size, i, v);
}
void A64Sim::WriteBuffer(uint32_t rd, const uint8_t bytes[16], bool q) {
    uint64_t lo, hi;
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);
    cpu.SetVecU64(rd, 0, lo);
    if (q) cpu.SetVecU64(rd, 1, hi);
}

// ---- scalar Advanced SIMD ----

void A64Sim::de_ScalarSIMD() {
    const uint32_t w = curInsn;
    const uint32_t row = Bits(w, 31, 23), key = Bits(w, 15, 10);
    const uint32_t rd = Bits(w, 4, 0), rn = Bits(w, 9, 5), rm = Bits(w, 20, 16);
    const bool sz = Bit(w, 22);
    // Compares of lane 0 with +0.0.
    auto zeroCompare = [&](const char* trace, int relation) {
        if (Bits(w, 21, 16) != 0x20) Refuse();
        Trace(trace);
        const double a = sz ? cpu.GetVecDouble(rn, 0) : static_cast<double>(cpu.GetVecFloat(rn, 0));
        bool r = false;
        switch (relation) {
        case 0: r = a > 0; break;
        case 1: r = a == 0; break;
        case 2: r = a < 0; break;
        case 3: r = a >= 0; break;
        default: r = a <= 0; break;
        }
        if (sz)
            cpu.SetVecU64(rd, 0, r ? ~0ULL : 0);
        else
            cpu.SetVecU32(rd, 0, r ? ~0u : 0);
    };
    auto shiftByRegister = [&](bool isSigned) {
        const int count = static_cast<int8_t>(cpu.GetVecU8(rm, 0));
        if (Bits(w, 31, 21) != (isSigned ? 0x2F7u : 0x3F7u)) Refuse();
        Trace(isSigned ? "do_scalar_SSHL()\n" : "do_scalar_USHL()\n");
        const uint64_t v = cpu.GetVecU64(rn, 0);
        uint64_t r;
        if (count >= 0)
            r = count >= 64 ? 0 : v << count;
        else if (isSigned)
            r = -count >= 64 ? (static_cast<int64_t>(v) < 0 ? ~0ULL : 0)
                             : static_cast<uint64_t>(static_cast<int64_t>(v) >> -count);
        else
            r = -count >= 64 ? 0 : v >> -count;
        if (isSigned)
            cpu.SetVecS64(rd, 0, r);
        else
            cpu.SetVecU64(rd, 0, r);
    };
    switch (row) {
    case 0xBC:  // 010111100
        if (key == 0x01) return do_scalar_MOV();
        if (key == 0x39 || key == 0x3B) return do_scalar_FCM();
        return;  // other scalar three-register forms: no effect
    case 0xBD:  // 010111101
        switch (key) {
        case 0x11: return shiftByRegister(true);
        case 0x21: {
            if (Bits(w, 31, 21) != 0x2F7) Refuse();
            Trace("do_double_add()\n");
            const uint64_t sum = cpu.GetVecU64(rn, 0) + cpu.GetVecU64(rm, 0);
            double d;
            std::memcpy(&d, &sum, 8);
            cpu.SetFRDouble(rd, d);
            return;
        }
        case 0x32: return zeroCompare("do_scalar_FCMGT_zero()\n", 0);
        case 0x36: return zeroCompare("do_scalar_FCMEQ_zero()\n", 1);
        case 0x3A: return zeroCompare("do_scalar_FCMLT_zero()\n", 2);
        default: Refuse();
        }
    case 0xBE: {  // 010111110: shift by immediate
        if (!Bit(w, 22)) Refuse();
        Trace("do_scalar_shift()\n");
        const uint32_t field = Bits(w, 22, 16);
        const uint64_t v = cpu.GetVecU64(rn, 0);
        if (key == 0x01) {
            const uint32_t sh = 128 - field;
            cpu.SetVecS64(rd, 0, sh >= 64 ? (static_cast<int64_t>(v) < 0 ? ~0ULL : 0)
                                          : static_cast<uint64_t>(static_cast<int64_t>(v) >> sh));
            return;
        }
        if (key == 0x15) {
            cpu.SetVecU64(rd, 0, v << (field - 64));
            return;
        }
        Refuse();
    }
    case 0xFC:  // 011111100
        if (key == 0x36) {
            const uint32_t op = Bits(w, 21, 16);
            if (op == 0x21) {
                Trace("do_scalar_UCVTF()\n");
                if (sz) {
                    const uint64_t v = cpu.GetVecU64(rn, 0);
                    const double d = (v >> 63) ? static_cast<double>(static_cast<int64_t>(v)) + 18446744073709551616.0
                                               : static_cast<double>(v);
                    cpu.SetVecDouble(rd, 0, d);
                } else {
                    cpu.SetVecFloat(rd, 0, static_cast<float>(cpu.GetVecU32(rn, 0)));
                }
                return;
            }
            if (op == 0x30) {
                Trace("do_scalar_FADDP()\n");
                if (sz)
                    cpu.SetFRDouble(rd, cpu.GetVecDouble(rn, 0) + cpu.GetVecDouble(rn, 1));
                else
                    cpu.SetFRFloat(rd, cpu.GetVecFloat(rn, 0) + cpu.GetVecFloat(rn, 1));
                return;
            }
            Refuse();
        }
        if (key == 0x39 || key == 0x3B) return do_scalar_FCM();
        return;
    case 0xFD:  // 011111101
        switch (key) {
        case 0x11: return shiftByRegister(false);
        case 0x2E:
            if ((w & ~0x3FFu) != 0x7EE0B800u) Refuse();
            Trace("do_scalar_NEG()\n");
            cpu.SetVecU64(rd, 0, 0 - cpu.GetVecU64(rn, 0));
            return;
        case 0x32: return zeroCompare("do_scalar_FCMGE_zero()\n", 3);
        case 0x35:
            if (!Bit(w, 21)) Refuse();
            Trace("do_scalar_FABD()\n");
            if (sz) {
                cpu.SetFRDouble(rd, std::fabs(cpu.GetFRDouble(rn) - cpu.GetFRDouble(rm)));
            } else {
                const float diff = cpu.GetFRFloat(rn) - cpu.GetFRFloat(rm);
                cpu.SetFRFloat(rd, static_cast<float>(std::fabs(static_cast<double>(diff))));
            }
            return;
        case 0x36: return zeroCompare("do_scalar_FCMLE_zero()\n", 4);
        case 0x39: case 0x3B: return do_scalar_FCM();
        default: Refuse();  // CMHI (001101) among them
        }
    case 0xFE:  // 011111110
        if (key != 0x01) Refuse();
        {
            Trace("do_scalar_USHR()\n");
            const uint32_t sh = 128 - Bits(w, 22, 16);
            const uint64_t v = cpu.GetVecU64(rn, 0);
            cpu.SetVecU64(rd, 0, sh >= 64 ? 0 : v >> sh);
        }
        return;
    default: Refuse();
    }
}

void A64Sim::do_scalar_FCM() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 30) != 1 || Bits(w, 28, 24) != 0x1E || !Bit(w, 21) || Bits(w, 15, 12) != 0xE || !Bit(w, 10))
        Refuse();
    Trace("do_scalar_FCM()\n");
    const bool sz = Bit(w, 22);
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16), rd = Bits(w, 4, 0);
    const double n = sz ? cpu.GetFRDouble(rn) : static_cast<double>(cpu.GetFRFloat(rn));
    const double m = sz ? cpu.GetFRDouble(rm) : static_cast<double>(cpu.GetFRFloat(rm));
    bool r;
    switch ((Bit(w, 23) ? 4u : 0u) | (Bit(w, 29) ? 2u : 0u) | (Bit(w, 11) ? 1u : 0u)) {
    case 0: r = n == m; break;
    case 2: r = n >= m; break;
    case 3: r = std::fabs(n) >= std::fabs(m); break;
    case 6: r = n > m; break;
    case 7: r = std::fabs(n) > std::fabs(m); break;
    default: Refuse();
    }
    if (sz)
        cpu.SetVecU64(rd, 0, r ? ~0ULL : 0);
    else
        cpu.SetVecU32(rd, 0, r ? ~0u : 0);
}

void A64Sim::do_scalar_MOV() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 21) != 0x2F0 || Bits(w, 15, 10) != 0x01) Refuse();
    Trace("do_scalar_MOV()\n");
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index)) Refuse();
    SetLaneU(Bits(w, 4, 0), size, 0, Lane(Bits(w, 9, 5), size, index));
}

// ---- vector group dispatch ----

void A64Sim::de_AdvSIMD() {
    const uint32_t w = curInsn;
    const uint32_t op6 = Bits(w, 15, 10), rd = Bits(w, 4, 0), rn = Bits(w, 9, 5), rm = Bits(w, 20, 16);
    const bool q = Bit(w, 30);
    const uint32_t lanes8 = q ? 16 : 8, lanes32 = q ? 4 : 2;
    if (op6 == 0x07 && rn == rm && !Bit(w, 31) && Bits(w, 29, 21) == 0x075) {
        Trace("do_vec_MOV_whole_vector()\n");
        if (q) cpu.SetVecU64(rd, 1, cpu.GetVecU64(rn, 1));
        cpu.SetVecU64(rd, 0, cpu.GetVecU64(rn, 0));
        return;
    }
    if (Bits(w, 29, 19) == 0x1E0) return do_vec_MOV_immediate();
    if (Bits(w, 29, 19) == 0x5E0) return do_vec_MVNI();
    if (Bits(w, 29, 20) == 0x0E0 && op6 == 0x03) return do_vec_DUP_scalar_into_vector();
    switch (Bits(w, 29, 24)) {
    case 0x0E: return do_vec_op1();
    case 0x0F:
        if (Bit(w, 23)) {
            if (op6 == 0x04 || op6 == 0x06) return do_FMLA_by_element();
            if (op6 == 0x20 || op6 == 0x22) return do_vec_MUL_by_element();
            Refuse();
        }
        switch (op6) {
        case 0x01: return do_vec_SSHR_USHR();
        case 0x15: return do_vec_SHL();
        case 0x29: return do_vec_xtl();
        case 0x20: case 0x22: return do_vec_MUL_by_element();
        default: Refuse();
        }
    case 0x2F:
        switch (op6) {
        case 0x01: return do_vec_SSHR_USHR();
        case 0x10: case 0x12: return do_vec_mls_indexed();
        case 0x29: return do_vec_xtl();
        default: Refuse();
        }
    case 0x2E: break;
    default: Refuse();
    }
    // U = 1 group.
    if (Bit(w, 21) && op6 >= 2) {
        if (IsCompareKey(op6)) return do_vec_compare();
        switch (op6) {
        case 0x02: {
            if (Bits(w, 21, 10) != 0x802) Refuse();
            Trace("do_vec_REV32()\n");
            const uint32_t size = Bits(w, 23, 22);
            if (size >= 2) Refuse();
            uint8_t src[16], out[16];
            std::memcpy(src, cpu.VecBytes(rn), 16);
            for (uint32_t i = 0; i < 16; i += 4)
                for (uint32_t k = 0; k < 4; ++k)
                    out[i + k] = size == 0 ? src[i + 3 - k] : src[i + (k ^ 2)];
            WriteBuffer(rd, out, q);
            return;
        }
        case 0x07:
            switch (Bits(w, 23, 22)) {
            case 0:
                if (Bits(w, 29, 21) != 0x171) Refuse();
                Trace("do_vec_EOR()\n");
                for (uint32_t i = 0; i < lanes32; ++i) cpu.SetVecU32(rd, i, cpu.GetVecU32(rn, i) ^ cpu.GetVecU32(rm, i));
                return;
            case 1:
                if (Bits(w, 29, 21) != 0x173) Refuse();
                Trace("do_vec_BSL()\n");
                for (uint32_t i = 0; i < lanes8; ++i) {
                    const uint8_t d = cpu.GetVecU8(rd, i);
                    cpu.SetVecU8(rd, i, static_cast<uint8_t>((d & cpu.GetVecU8(rn, i)) | (~d & cpu.GetVecU8(rm, i))));
                }
                return;
            default: return do_vec_bit();
            }
        case 0x08: return do_vec_sub_long();
        case 0x11: return do_vec_USHL();
        case 0x12: return do_vec_CLZ();
        case 0x16:
            if (Bits(w, 29, 10) != 0xB8816) Refuse();
            Trace("do_vec_NOT()\n");
            for (uint32_t i = 0; i < lanes8; ++i) cpu.SetVecU8(rd, i, static_cast<uint8_t>(~cpu.GetVecU8(rn, i)));
            return;
        case 0x19: return do_vec_max();
        case 0x1B: return do_vec_min();
        case 0x21: return do_vec_SUB();
        case 0x25: return do_vec_MLS();
        case 0x31: return do_vec_FminmaxNMP();
        case 0x35: return do_vec_FADDP();
        case 0x37: return do_vec_FMUL();
        case 0x3E: {
            const bool sqrt = rm == 1;
            if (rm > 1) Refuse();
            if (Bits(w, 29, 23) != 0x5D || Bits(w, 21, 10) != (sqrt ? 0x87Eu : 0x83Eu)) Refuse();
            Trace(sqrt ? "do_vec_FSQRT()\n" : "do_vec_FNEG()\n");
            if (Bit(w, 22)) {
                if (!q) Refuse();
                for (uint32_t i = 0; i < 2; ++i) {
                    const double v = cpu.GetVecDouble(rn, i);
                    cpu.SetVecDouble(rd, i, sqrt ? std::sqrt(v) : -v);
                }
            } else {
                for (uint32_t i = 0; i < lanes32; ++i) {
                    const float v = cpu.GetVecFloat(rn, i);
                    cpu.SetVecFloat(rd, i, sqrt ? std::sqrt(v) : -v);
                }
            }
            return;
        }
        case 0x3F: return do_vec_FDIV();
        default: break;
        }
    }
    if (Bits(w, 31, 21) == 0x370) return Bit(w, 10) ? do_vec_MOV_element() : do_vec_EXT();
    if (Bits(w, 21, 10) == 0x82E) return do_vec_neg();
    if (op6 == 0x30) return do_vec_mull();
    Refuse();
}

void A64Sim::do_vec_op1() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E) Refuse();
    Trace("do_vec_op1()\n");
    const uint32_t op6 = Bits(w, 15, 10), size = Bits(w, 23, 22), rd = Bits(w, 4, 0), rn = Bits(w, 9, 5),
                   rm = Bits(w, 20, 16);
    const bool q = Bit(w, 30);
    const uint32_t lanes8 = q ? 16 : 8, lanes32 = q ? 4 : 2;
    if (!Bit(w, 21)) {
        if (size != 0) {
            switch (Bits(w, 13, 10)) {
            case 0x6: return do_vec_UZP();
            case 0xA: return do_vec_TRN();
            case 0xE: return do_vec_ZIP();
            default: Refuse();
            }
        }
        if (q && Bits(w, 17, 14) == 0 && Bits(w, 12, 10) == 7) return do_vec_ins_2();
        switch (op6) {
        case 0x00: case 0x08: case 0x10: case 0x18: return do_vec_TBL();
        case 0x01: return do_vec_DUP_vector_into_vector();
        case 0x03: return do_vec_DUP_scalar_into_vector();
        case 0x06: case 0x16: return do_vec_UZP();
        case 0x07: return do_vec_INS();
        case 0x0A: case 0x1A: return do_vec_TRN();
        case 0x0B: return do_vec_SMOV_into_scalar();
        case 0x0E: case 0x1E: return do_vec_ZIP();
        case 0x0F: return do_vec_UMOV_into_scalar();
        default: Refuse();
        }
    }
    if (IsCompareKey(op6)) return do_vec_compare();
    switch (op6) {
    case 0x02: return do_vec_REV64();
    case 0x06: {
        if (Bits(w, 21, 10) != 0x806) Refuse();
        Trace("do_vec_REV16()\n");
        if (size != 0) Refuse();
        uint8_t src[16], out[16];
        std::memcpy(src, cpu.VecBytes(rn), 16);
        for (uint32_t i = 0; i < 16; ++i) out[i] = src[i ^ 1];
        WriteBuffer(rd, out, q);
        return;
    }
    case 0x07: {
        static const char* const kTraces[4] = {"do_vec_AND()\n", "do_vec_BIC()\n", "do_vec_ORR()\n", "do_vec_ORN()\n"};
        if (Bits(w, 29, 21) != (0x071u | (size << 1))) Refuse();
        Trace(kTraces[size]);
        if (size == 0) {
            for (uint32_t i = 0; i < lanes32; ++i) cpu.SetVecU32(rd, i, cpu.GetVecU32(rn, i) & cpu.GetVecU32(rm, i));
            return;
        }
        for (uint32_t i = 0; i < lanes8; ++i) {
            const uint8_t n = cpu.GetVecU8(rn, i), m = cpu.GetVecU8(rm, i);
            const uint8_t r = size == 1 ? (n & ~m) : size == 2 ? (n | m) : (n | ~m);
            cpu.SetVecU8(rd, i, r);
        }
        return;
    }
    case 0x08: return do_vec_sub_long();
    case 0x0A: {
        if (Bits(w, 21, 10) != 0x84A) Refuse();
        Trace("do_vec_XTN()\n");
        if (size == 3) return;
        const uint32_t count = 8 >> size, base = q ? count : 0;
        uint64_t src[8];
        for (uint32_t i = 0; i < count; ++i) src[i] = Lane(rn, size + 1, i);
        for (uint32_t i = 0; i < count; ++i) SetLaneU(rd, size, base + i, src[i]);
        return;
    }
    case 0x11: return do_vec_SSHL();
    case 0x16: {
        if (Bits(w, 21, 10) != 0x816 || size != 0) Refuse();
        Trace("do_vec_CNT()\n");
        static const uint8_t kNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        for (uint32_t i = 0; i < lanes8; ++i) {
            const uint8_t b = cpu.GetVecU8(rn, i);
            cpu.SetVecU8(rd, i, static_cast<uint8_t>(kNibble[b & 0xF] + kNibble[b >> 4]));
        }
        return;
    }
    case 0x19: return do_vec_max();
    case 0x1B: return do_vec_min();
    case 0x1E: {
        if (rm != 1 || Bit(w, 31) || Bits(w, 29, 23) != 0x1C || Bits(w, 21, 10) != 0x85E) Refuse();
        Trace("do_vec_FCVTL()\n");
        if (!Bit(w, 22)) Refuse();
        const uint32_t base = q ? 2 : 0;
        const float a = cpu.GetVecFloat(rn, base), b = cpu.GetVecFloat(rn, base + 1);
        cpu.SetVecDouble(rd, 0, a);
        cpu.SetVecDouble(rd, 1, b);
        return;
    }
    case 0x21: return do_vec_add();
    case 0x25: return do_vec_MLA();
    case 0x27: return do_vec_mul();
    case 0x2E:
        if (rm == 0) return do_vec_ABS();
        if (rm == 0x11) return do_vec_ADDV();
        if (rm == 0x01) {
            if (Bit(w, 31) || Bits(w, 29, 23) != 0x1D || Bits(w, 21, 10) != 0x86E) Refuse();
            Trace("do_vec_FCVTZS()\n");
            if (Bit(w, 22)) {
                if (!q) Refuse();
                for (uint32_t i = 0; i < 2; ++i) {
                    const double v = cpu.GetVecDouble(rn, i);
                    int64_t r;
                    if (std::isnan(v))
                        r = 0;
                    else if (v >= 9223372036854775808.0)
                        r = INT64_MAX;
                    else if (v <= -9223372036854775808.0)
                        r = INT64_MIN;
                    else
                        r = static_cast<int64_t>(v);
                    cpu.SetVecS64(rd, i, static_cast<uint64_t>(r));
                }
            } else {
                for (uint32_t i = 0; i < lanes32; ++i) {
                    const float v = cpu.GetVecFloat(rn, i);
                    int32_t r;
                    if (std::isnan(v))
                        r = 0;
                    else if (v >= 2147483648.0f)
                        r = INT32_MAX;
                    else if (v <= -2147483648.0f)
                        r = INT32_MIN;
                    else
                        r = static_cast<int32_t>(v);
                    cpu.SetVecS32(rd, i, static_cast<uint32_t>(r));
                }
            }
            return;
        }
        Refuse();
    case 0x2F: return do_vec_ADDP();
    case 0x30: return do_vec_mull();
    case 0x31: case 0x3D: return do_vec_Fminmax();
    case 0x33: return do_vec_FMLA();
    case 0x35: return do_vec_fadd();
    case 0x3E:
        if (Bits(w, 29, 23) != 0x1D || Bits(w, 21, 10) != 0x83E) Refuse();
        Trace("do_vec_FABS()\n");
        if (Bit(w, 22)) {
            if (!q) Refuse();
            for (uint32_t i = 0; i < 2; ++i) cpu.SetVecDouble(rd, i, std::fabs(cpu.GetVecDouble(rn, i)));
        } else {
            for (uint32_t i = 0; i < lanes32; ++i) cpu.SetVecFloat(rd, i, std::fabs(cpu.GetVecFloat(rn, i)));
        }
        return;
    default: Refuse();
    }
}

// ---- copies between general registers and lanes ----

void A64Sim::do_vec_DUP_scalar_into_vector() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 20) != 0x0E0 || Bits(w, 15, 10) != 0x03) Refuse();
    const bool q = Bit(w, 30);
    uint32_t size;
    switch (Bits(w, 19, 16)) {
    case 1: size = 0; break;
    case 2: size = 1; break;
    case 4: size = 2; break;
    case 8:
        if (!q) Refuse();
        size = 3;
        break;
    default: Refuse();
    }
    Trace("do_vec_DUP_scalar_into_vector()\n");
    const uint32_t rd = Bits(w, 4, 0), rn = Bits(w, 9, 5), lanes = (q ? 16u : 8u) >> size;
    for (uint32_t i = 0; i < lanes; ++i) {
        const uint64_t v = size == 0 ? cpu.ReadGRByte(rn, false)
                           : size == 1 ? cpu.ReadGRHalf(rn, false)
                                       : cpu.ReadGR(rn, false) & Mask(size);
        SetLaneU(rd, size, i, v);
    }
}

void A64Sim::do_vec_DUP_vector_into_vector() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 21) != 0x070 || Bits(w, 15, 10) != 0x01) Refuse();
    const bool q = Bit(w, 30);
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index) || (size == 3 && !q)) Refuse();
    Trace("do_vec_DUP_vector_into_vector()\n");
    const uint32_t rd = Bits(w, 4, 0), lanes = (q ? 16u : 8u) >> size;
    const uint64_t v = Lane(Bits(w, 9, 5), size, index);
    for (uint32_t i = 0; i < lanes; ++i) SetLaneU(rd, size, i, v);
}

void A64Sim::do_vec_INS() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 21) != 0x270 || Bits(w, 15, 10) != 0x07) Refuse();
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index)) Refuse();
    Trace("do_vec_INS()\n");
    const uint32_t rn = Bits(w, 9, 5);
    const uint64_t v = size == 0 ? cpu.ReadGRByte(rn, false)
                       : size == 1 ? cpu.ReadGRHalf(rn, false)
                                   : cpu.ReadGR(rn, false) & Mask(size);
    SetLaneU(Bits(w, 4, 0), size, index, v);
}

void A64Sim::do_vec_ins_2() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 21) != 0x270 || Bits(w, 17, 14) != 0 || Bits(w, 12, 10) != 7) Refuse();
    uint32_t size, index;
    if (Bit(w, 18)) {
        size = 2;
        index = Bits(w, 20, 19);
    } else if (Bit(w, 19)) {
        size = 3;
        index = Bit(w, 20);
    } else {
        Refuse();
    }
    Trace("do_vec_ins_2()\n");
    const uint32_t rd = Bits(w, 4, 0), rn = Bits(w, 9, 5);
    if (Bit(w, 13))
        cpu.WriteGR(rd, false, Lane(rn, size, index));
    else
        SetLaneU(rd, size, index, cpu.ReadGR(rn, false) & Mask(size));
}

void A64Sim::do_vec_SMOV_into_scalar() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 21) != 0x070 || Bits(w, 15, 10) != 0x0B) Refuse();
    const bool q = Bit(w, 30);
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index) || size == 3 || (size == 2 && !q)) Refuse();
    Trace("do_vec_SMOV_into_scalar()\n");
    const uint64_t e = Lane(Bits(w, 9, 5), size, index);
    const unsigned bits = 8u << size;
    const int64_t s = static_cast<int64_t>(e << (64 - bits)) >> (64 - bits);
    if (q)
        cpu.WriteGRLoad(Bits(w, 4, 0), false, static_cast<uint64_t>(s));
    else
        cpu.WriteGR32(Bits(w, 4, 0), false, static_cast<uint32_t>(s));
}

void A64Sim::do_vec_UMOV_into_scalar() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 21) != 0x070 || Bits(w, 15, 10) != 0x0F) Refuse();
    const bool q = Bit(w, 30);
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index) || (q ? size != 3 : size == 3)) Refuse();
    Trace("do_vec_UMOV_into_scalar()\n");
    const uint64_t e = Lane(Bits(w, 9, 5), size, index);
    if (q)
        cpu.WriteGR(Bits(w, 4, 0), false, e);
    else
        cpu.WriteGR32(Bits(w, 4, 0), false, e);
}

void A64Sim::do_vec_MOV_element() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 21) != 0x370 || Bit(w, 15) || !Bit(w, 10)) Refuse();
    uint32_t size, index;
    if (!DecodeImm5(Bits(w, 20, 16), size, index)) Refuse();
    const uint32_t imm4 = Bits(w, 14, 11);
    if ((imm4 & ((1u << size) - 1)) != 0) Refuse();
    Trace("do_vec_MOV_element()\n");
    SetLaneU(Bits(w, 4, 0), size, index, Lane(Bits(w, 9, 5), size, imm4 >> size));
}

// ---- rearrangements ----

void A64Sim::do_vec_EXT() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 21) != 0x370 || Bit(w, 15) || Bit(w, 10)) Refuse();
    Trace("do_vec_EXT()\n");
    const uint32_t imm4 = Bits(w, 14, 11);
    uint8_t n[16], m[16], out[16];
    std::memcpy(n, cpu.VecBytes(Bits(w, 9, 5)), 16);
    std::memcpy(m, cpu.VecBytes(Bits(w, 20, 16)), 16);
    for (uint32_t i = 0; i < 16; ++i) out[i] = imm4 + i < 16 ? n[imm4 + i] : m[imm4 + i - 16];
    WriteBuffer(Bits(w, 4, 0), out, true);
}

void A64Sim::do_vec_TBL() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 21) != 0x070 || Bits(w, 12, 10) != 0) Refuse();
    Trace("do_vec_TBL()\n");
    const uint32_t regs = Bits(w, 14, 13) + 1, rn = Bits(w, 9, 5), lanes = Bit(w, 30) ? 16 : 8;
    uint8_t table[64], index[16];
    for (uint32_t r = 0; r < regs; ++r) std::memcpy(table + 16 * r, cpu.VecBytes((rn + r) % 32), 16);
    std::memcpy(index, cpu.VecBytes(Bits(w, 20, 16)), 16);
    for (uint32_t i = 0; i < lanes; ++i)
        cpu.SetVecU8(Bits(w, 4, 0), i, index[i] < 16 * regs ? table[index[i]] : 0);
}

void A64Sim::do_vec_TRN() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bits(w, 13, 10) != 0xA) Refuse();
    Trace("do_vec_TRN()\n");
    const uint32_t size = Bits(w, 23, 22), rd = Bits(w, 4, 0);
    const bool q = Bit(w, 30), second = Bit(w, 14);
    if (size == 3 && !q) Refuse();
    const uint32_t lanes = (q ? 16u : 8u) >> size;
    uint64_t n[16], m[16];
    for (uint32_t i = 0; i < lanes; ++i) {
        n[i] = Lane(Bits(w, 9, 5), size, i);
        m[i] = Lane(Bits(w, 20, 16), size, i);
    }
    for (uint32_t p = 0; p < lanes / 2; ++p) {
        SetLaneU(rd, size, 2 * p, n[2 * p + (second ? 1 : 0)]);
        SetLaneU(rd, size, 2 * p + 1, m[2 * p + (second ? 1 : 0)]);
    }
}

void A64Sim::do_vec_UZP() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bit(w, 21) || Bit(w, 15) || Bits(w, 13, 10) != 0x6) Refuse();
    Trace("do_vec_UZP()\n");
    const uint32_t size = Bits(w, 23, 22), bytes = 1u << size;
    const bool q = Bit(w, 30), odd = Bit(w, 14);
    if (size == 3 && !q) Refuse();
    const uint32_t half = q ? 16 : 8;
    uint8_t cat[32], out[16] = {};
    std::memcpy(cat, cpu.VecBytes(Bits(w, 9, 5)), half);
    std::memcpy(cat + half, cpu.VecBytes(Bits(w, 20, 16)), half);
    const uint32_t elements = half / bytes;
    for (uint32_t i = 0; i < elements; ++i) std::memcpy(out + i * bytes, cat + (2 * i + (odd ? 1 : 0)) * bytes, bytes);
    WriteBuffer(Bits(w, 4, 0), out, q);
}

void A64Sim::do_vec_ZIP() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bit(w, 21) || Bit(w, 15) || Bits(w, 13, 10) != 0xE) Refuse();
    Trace("do_vec_ZIP()\n");
    const uint32_t size = Bits(w, 23, 22), bytes = 1u << size;
    const bool q = Bit(w, 30), upper = Bit(w, 14);
    const uint32_t lanes = (q ? 16u : 8u) / bytes, base = upper ? lanes / 2 : 0;
    uint8_t n[16], m[16], out[16] = {};  // 1D (a reserved form) leaves lane 0 zero
    std::memcpy(n, cpu.VecBytes(Bits(w, 9, 5)), 16);
    std::memcpy(m, cpu.VecBytes(Bits(w, 20, 16)), 16);
    for (uint32_t i = 0; i < lanes / 2; ++i) {
        std::memcpy(out + 2 * i * bytes, n + (base + i) * bytes, bytes);
        std::memcpy(out + (2 * i + 1) * bytes, m + (base + i) * bytes, bytes);
    }
    WriteBuffer(Bits(w, 4, 0), out, q);
}

void A64Sim::do_vec_REV64() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0E || Bits(w, 21, 10) != 0x802) Refuse();
    Trace("do_vec_REV64()\n");
    const uint32_t size = Bits(w, 23, 22);
    if (size == 3) Refuse();
    const uint32_t bytes = 1u << size;
    uint8_t src[16], out[16];
    std::memcpy(src, cpu.VecBytes(Bits(w, 9, 5)), 16);
    for (uint32_t d = 0; d < 16; d += 8)
        for (uint32_t e = 0; e < 8 / bytes; ++e)
            std::memcpy(out + d + e * bytes, src + d + (8 / bytes - 1 - e) * bytes, bytes);
    WriteBuffer(Bits(w, 4, 0), out, Bit(w, 30));
}

// ---- modified immediates ----

namespace {
// The 32- or 16-bit value of cmode 0000-1101 (before an MVNI inversion);
// false for the ORR and BIC immediate forms.
bool ShiftedImmediate(uint32_t cmode, uint32_t imm8, uint64_t& value, uint32_t& size) {
    if (cmode < 8) {
        if (cmode & 1) return false;
        value = static_cast<uint64_t>(imm8) << (8 * ((cmode >> 1) & 3));
        size = 2;
        return true;
    }
    if (cmode < 12) {
        if (cmode & 1) return false;
        value = static_cast<uint64_t>(imm8) << (8 * ((cmode >> 1) & 1));
        size = 1;
        return true;
    }
    if (cmode == 12) value = (static_cast<uint64_t>(imm8) << 8) | 0xFF;
    else value = (static_cast<uint64_t>(imm8) << 16) | 0xFFFF;
    size = 2;
    return true;
}
}  // namespace

void A64Sim::do_vec_MOV_immediate() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 19) != 0x1E0 || Bits(w, 11, 10) != 1) Refuse();
    Trace("do_vec_MOV_immediate()\n");
    const uint32_t cmode = Bits(w, 15, 12), imm8 = (Bits(w, 18, 16) << 5) | Bits(w, 9, 5), rd = Bits(w, 4, 0);
    const bool q = Bit(w, 30);
    if (cmode == 14) {
        for (uint32_t i = 0; i < (q ? 16u : 8u); ++i) cpu.SetVecU8(rd, i, static_cast<uint8_t>(imm8));
        return;
    }
    if (cmode == 15) {
        const float f = ExpandFPImm32(imm8);
        for (uint32_t i = 0; i < (q ? 4u : 2u); ++i) cpu.SetVecFloat(rd, i, f);
        return;
    }
    uint64_t value;
    uint32_t size;
    if (!ShiftedImmediate(cmode, imm8, value, size)) Refuse();
    for (uint32_t i = 0; i < (q ? 16u : 8u) >> size; ++i) SetLaneU(rd, size, i, value);
}

void A64Sim::do_vec_MVNI() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 19) != 0x5E0 || Bits(w, 11, 10) != 1) Refuse();
    Trace("do_vec_MVNI()\n");
    const uint32_t cmode = Bits(w, 15, 12), imm8 = (Bits(w, 18, 16) << 5) | Bits(w, 9, 5), rd = Bits(w, 4, 0);
    const bool q = Bit(w, 30);
    if (cmode == 14) {
        uint64_t v = 0;
        for (uint32_t b = 0; b < 8; ++b)
            if (imm8 & (1u << b)) v |= 0xFFULL << (8 * b);
        cpu.SetVecU64(rd, 0, v);
        if (q) cpu.SetVecU64(rd, 1, v);
        return;
    }
    if (cmode == 15) {
        if (!q) Refuse();
        const double d = ExpandFPImm64(imm8);
        cpu.SetVecDouble(rd, 0, d);
        cpu.SetVecDouble(rd, 1, d);
        return;
    }
    uint64_t value;
    uint32_t size;
    if (!ShiftedImmediate(cmode, imm8, value, size)) Refuse();
    for (uint32_t i = 0; i < (q ? 16u : 8u) >> size; ++i) SetLaneU(rd, size, i, ~value & Mask(size));
}
