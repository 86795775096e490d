// A32 instructions: the entry and dispatch, data processing, multiplies and
// saturating arithmetic, loads and stores, branches and coprocessors.
#include <cstdint>
#include <cstdio>

#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_fields.h"
#include "mpu_memory.h"

namespace {

using namespace armfields;
// Flipping the sign bit and subtracting it again extends it: for 24 bits, 0xFFFFFE becomes
// 0x7FFFFE, and less 0x800000 that is -2. Bits above the field must be clear on entry.
inline int32_t SignExtend(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    return static_cast<int32_t>((v ^ m) - m);
}
// A nonzero top picks the upper halfword: 0x8000FFFF gives -32768 with top set and -1 without.
inline int32_t Half(uint32_t v, uint32_t top) { return static_cast<int16_t>(top ? v >> 16 : v & 0xFFFF); }

// Saturates an exact result to 32 signed bits; q is set on saturation.
uint32_t Saturate(int64_t v, uint32_t& q) {
    // q is left alone when the value fits, so the flag stays set over later instructions that do
    // not saturate.
    if (v > INT32_MAX) {
        q = 1;
        return 0x7FFFFFFFu;
    }
    if (v < INT32_MIN) {
        q = 1;
        return 0x80000000u;
    }
    return static_cast<uint32_t>(v);
}

// These are AND, EOR, TST, TEQ, ORR, MOV, BIC and MVN. Their carry comes from the shifter, while
// the other opcodes work it out from the sum or difference.
bool IsLogical(uint32_t opc) { return opc <= 1 || opc == 8 || opc == 9 || opc >= 12; }

}  // namespace

// Gives the second operand and the shifter's carry out. The carry starts as the current C flag, so
// a path that shifts nothing leaves the flag as it was. An Rm without a value gives 0. variantA
// only decides what an amount register without a value yields: 0 when set, the unshifted Rm when
// clear.
uint32_t Mpu_ARM::ShiftValue(uint32_t word, bool variantA, uint32_t& carry) {
    carry = m_nFlagC;
    const int32_t rm = static_cast<int32_t>(word & 15);
    if (Bits(word, 11, 4) == 0) return R(rm);
    if (!Known(rm)) return 0;
    const uint32_t type = Bits(word, 6, 5);
    const bool byReg = Bit(word, 4);
    uint32_t v = R(rm);
    if (byReg) {
        // The shifter reads r15 one instruction further on with a register amount.
        if (rm == 15) v += m_insnSize;
        const int32_t rs = static_cast<int32_t>(Bits(word, 11, 8));
        if (!Known(rs)) {
            if (variantA) return 0;
            return v;
        }
        // Only the low byte of Rs counts. Amounts of 32 and more need their own results, because a
        // C++ shift by the full width is undefined: LSL by 32 gives 0 with bit 0 as the carry, LSL
        // by 33 gives 0 with carry 0.
        const uint32_t amount = R(rs) & 0xFF;
        if (amount == 0) return v;
        switch (type) {
            case 0:
                if (amount < 32) {
                    carry = (v >> (32 - amount)) & 1;
                    return v << amount;
                }
                carry = amount == 32 ? v & 1 : 0;
                return 0;
            case 1:
                if (amount < 32) {
                    carry = (v >> (amount - 1)) & 1;
                    return v >> amount;
                }
                carry = amount == 32 ? v >> 31 : 0;
                return 0;
            case 2:
                if (amount < 32) {
                    carry = (v >> (amount - 1)) & 1;
                    return static_cast<uint32_t>(static_cast<int32_t>(v) >> amount);
                }
                carry = v >> 31;
                return carry ? 0xFFFFFFFFu : 0;
            default: {
                // A rotation by a nonzero multiple of 32 leaves the value as it is but still puts
                // bit 31 in the carry.
                const uint32_t r = amount & 31;
                if (r == 0) {
                    carry = v >> 31;
                    return v;
                }
                carry = (v >> (r - 1)) & 1;
                return Ror(v, r);
            }
        }
    }
    // A constant amount of 0 means no shift for LSL only. LSR and ASR use it to encode a shift by
    // 32, and ROR uses it for RRX.
    const uint32_t amount = Bits(word, 11, 7);
    switch (type) {
        case 0:
            if (amount == 0) return v;
            carry = (v >> (32 - amount)) & 1;
            return v << amount;
        case 1:
            if (amount == 0) {
                carry = v >> 31;
                return 0;
            }
            carry = (v >> (amount - 1)) & 1;
            return v >> amount;
        case 2:
            if (amount == 0) {
                carry = v >> 31;
                return carry ? 0xFFFFFFFFu : 0;
            }
            carry = (v >> (amount - 1)) & 1;
            return static_cast<uint32_t>(static_cast<int32_t>(v) >> amount);
        default:
            // RRX is a 33-bit rotation through C: with C set, the value 3 becomes 0x80000001 and
            // the carry out is 1.
            if (amount == 0) {
                carry = v & 1;
                return (m_nFlagC << 31) | (v >> 1);
            }
            carry = (v >> (amount - 1)) & 1;
            return Ror(v, amount);
    }
}

// For callers that need no carry; an amount register without a value gives 0.
uint32_t Mpu_ARM::ShiftedOperand(uint32_t word) {
    uint32_t c;
    return ShiftValue(word, true, c);
}

// Differs from ShiftedOperand only in that an amount register without a value gives the unshifted
// Rm. The carry is dropped here too.
uint32_t Mpu_ARM::ShiftedOperandCarry(uint32_t word) {
    uint32_t c;
    return ShiftValue(word, false, c);
}

// With either of the top two bits set, the constant is a rotated byte whose bit 7 is implied:
// 0x4FF is 0xFF rotated right by 9, or 0x7F800000. Otherwise the low byte is copied into a
// pattern: 0x1AB gives 0x00AB00AB and 0x2AB gives 0xAB00AB00.
uint32_t Mpu_ARM::ExpandThumbImm(uint32_t imm12) {
    imm12 &= 0xFFF;
    if (Bits(imm12, 11, 10) != 0) return Ror(0x80 | (imm12 & 0x7F), Bits(imm12, 11, 7));
    const uint32_t b = imm12 & 0xFF;
    switch (Bits(imm12, 9, 8)) {
        case 0: return b;
        case 1: return b * 0x00010001u;
        case 2: return b * 0x01000100u;
        default: return b * 0x01010101u;
    }
}

// Forms the second operand, computes the result, then writes the flags and the destination. When
// Rn or Rm is needed and has no value, it returns noValue before any flag changes, and at most
// notes a base for Rd. ShiftValue has to run before the flag step, since it reads the old C.
instKind Mpu_ARM::DataProcessing(uint32_t, uint32_t word, bool immediate) {
    const uint32_t opc = Bits(word, 24, 21), s = Bit(word, 20);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    // MOV and MVN have no first operand, so their Rn field must not make them fail the test for a
    // known value.
    const bool usesRn = opc != 13 && opc != 15;
    uint32_t b, carry = m_nFlagC;
    bool aligned;
    instKind code, noValue;
    if (immediate) {
        if (opc == 9) return 0;  // TEQ with an immediate is not simulated
        b = g_RotImm[word & 0xFFF];
        // A rotated constant hands its bit 31 to the carry; an unrotated one leaves C alone.
        if (Bits(word, 11, 8) != 0) carry = b >> 31;
        aligned = true;
        code = opc <= 7 ? 7 : 0;
        noValue = opc <= 7 ? 12 : 0;
        // A register that has only a base can still be moved by a constant: base 0x2000 with ADD
        // #0x10 notes 0x2010 for Rd. The result is not a value, hence noValue. SP and r15 are
        // never given such a base.
        uint32_t base = 0;
        if ((opc == 2 || opc == 4) && rd != 15 && rd != 13 && m_regs->Base(rn, base)) {
            m_regs->SetBase(rd, opc == 4 ? base + b : base - b);
            return noValue;
        }
        if (usesRn && !Known(rn)) return noValue;
    } else {
        const int32_t rm = static_cast<int32_t>(word & 15);
        // The table sets two things for each opcode: what ShiftValue yields for an unknown shift
        // amount, and whether r15 as Rn is rounded down to a word further on.
        bool variantA;
        switch (opc) {
            case 0:
            case 1: variantA = !s; aligned = s; break;
            case 2:
            case 3: variantA = s; aligned = true; break;
            case 4: variantA = s; aligned = !s; break;
            case 5: variantA = false; aligned = false; break;
            case 6: variantA = s; aligned = true; break;
            case 7: variantA = true; aligned = true; break;
            case 10: variantA = true; aligned = true; break;
            case 11: variantA = false; aligned = false; break;
            default: variantA = false; aligned = true; break;
        }
        code = opc == 11 ? 7 : opc >= 12 ? 3 : 0;
        noValue = opc == 11 || opc >= 12 ? 12 : 0;
        // An amount register is not tested here, as ShiftValue deals with it. If Rm is to serve as
        // the table address it must be unshifted, because a shifted register is an index.
        if (!Known(rm) || (usesRn && !Known(rn))) {
            // A table address plus an index without a value.
            if (opc == 4 && rd < 13 && rn != 15 && rm != 15 && Known(rn) != Known(rm) &&
                (Known(rn) || Bits(word, 11, 4) == 0))
                m_regs->SetBase(rd, Known(rn) ? R(rn) : R(rm));
            return noValue;
        }
        b = ShiftValue(word, variantA, carry);
    }
    uint32_t a = usesRn ? R(rn) : 0;
    if (rn == 15 && aligned) a &= ~3u;
    // In the immediate form the low four bits belong to the constant, so they must not be looked
    // up as a register.
    const bool stackBased =
        (usesRn && m_regs->IsStackBased(rn)) || (!immediate && m_regs->IsStackBased(static_cast<int32_t>(word & 15)));

    // Read once, so that the result and the flags of ADC, SBC and RSC use the same incoming carry
    // even though the flag step overwrites m_nFlagC.
    const uint32_t cin = m_nFlagC;
    uint32_t r = 0;
    uint64_t wide = 0;
    switch (opc) {
        case 0:
        case 8: r = a & b; break;
        case 1:
        case 9: r = a ^ b; break;
        case 2:
        case 10: r = a - b; break;
        case 3: r = b - a; break;
        case 4:
        // The sum is formed in 64 bits so that bit 32 is the carry: 0xFFFFFFFF + 1 leaves r at 0
        // and sets C.
        case 11: wide = uint64_t{a} + b; r = static_cast<uint32_t>(wide); break;
        case 5: wide = uint64_t{a} + b + cin; r = static_cast<uint32_t>(wide); break;
        // A clear carry is a pending borrow: 5 - 3 gives 2 with C set and 1 with C clear.
        case 6: r = a - b - (1 - cin); break;
        case 7: r = b - a - (1 - cin); break;
        case 12: r = a | b; break;
        case 13: r = b; break;
        case 14: r = a & ~b; break;
        default: r = ~b; break;
    }
    const bool compare = opc >= 8 && opc <= 11;
    // The four comparisons set flags whatever their S bit says, as flags are their only result.
    if (s || compare) {
        SetNZ(r);
        // V is left untouched by the logical opcodes.
        if (IsLogical(opc)) {
            m_nFlagC = carry;
        } else if (opc == 4 || opc == 5 || opc == 11) {
            m_nFlagC = static_cast<uint32_t>(wide >> 32);
            m_nFlagV = OverflowAdd(a, b, r);
        } else if (opc == 2 || opc == 10) {
            SetCarrySub(a, b, r);
            m_nFlagV = OverflowSub(a, b, r);
        } else if (opc == 6) {
            // Widened because b + 1 can wrap: with b 0xFFFFFFFF and C clear, no 32-bit a reaches
            // 0x100000000, so C becomes 0. In 32 bits the sum would be 0 and C would come out as
            // 1.
            m_nFlagC = uint64_t{a} >= uint64_t{b} + (1 - cin) ? 1 : 0;
            m_nFlagV = OverflowSub(a, b, r);
        } else if (opc == 3) {
            SetCarrySub(b, a, r);
            m_nFlagV = OverflowSub(b, a, r);
        } else {
            // Only RSC is left for this branch; it is the SBC test with the operands swapped.
            m_nFlagC = uint64_t{b} >= uint64_t{a} + (1 - cin) ? 1 : 0;
            m_nFlagV = OverflowSub(b, a, r);
        }
    }
    if (compare) return code;
    if (rd != 15) {
        if (!immediate && opc == 12)
            m_regs->Set(rd, r);
        else
            SetResult(rd, r);
        // Called with false as well, so that a register overwritten with some other value does not
        // keep an old stack mark.
        m_regs->MarkStackBased(rd, stackBased);
        return code;
    }
    // This path leaves m_pcLoaded alone, unlike the writes to r15 further down.
    if (!immediate && opc >= 12) {
        // A register move to r15 is an ordinary register write here.
        if (opc == 12)
            m_regs->Set(15, r);
        else
            SetResult(15, r);
        return code;
    }
    // The S form of a write to r15 is how an exception handler returns, so the saved status comes
    // back together with the address.
    if (s && (immediate || opc >= 4))
        WritePcRestoreCpsr(r);
    else
        WritePc(r);
    m_pcLoaded = 1;
    return code;
}

// Op 0 and 1 are the plain multiply, the rest multiply and add Ra; the low bit asks for flags. An
// operand without a value ends it with Rd and the flags unchanged, except where Regs32 does the
// multiply itself. Rd equal to Rm is not multiplied at all: it gives 0, or the addend alone in the
// accumulating form.
void Mpu_ARM::Multiply32(uint32_t word) {
    const uint32_t op = Bits(word, 27, 20);
    const int32_t d = static_cast<int32_t>(Bits(word, 19, 16)), a = static_cast<int32_t>(Bits(word, 15, 12));
    const int32_t s = static_cast<int32_t>(Bits(word, 11, 8)), m = static_cast<int32_t>(word & 15);
    const bool flags = op & 1;
    if (op <= 1) {
        if (d == m) {
            m_regs->Set(d, 0);
            if (flags) {
                m_nFlagN = 0;
                m_nFlagZ = 1;
            }
            return;
        }
        if (d == 15) return;
        // Handed over without a test for known operands, so Regs32::Mul has to cope with missing
        // values.
        if (!flags) {
            m_regs->Mul(d, m, s);
            return;
        }
        if (!Known(m) || !Known(s)) return;
        const uint32_t p = R(s) * R(m);
        SetNZ(p);
        m_regs->Set(d, p);
        return;
    }
    if (!Known(a)) return;
    uint32_t v;
    if (d == m) {
        v = R(a);
    } else {
        if (d == 15 || !Known(s) || !Known(m)) return;
        v = R(s) * R(m) + R(a);
    }
    m_regs->Set(d, v);
    if (flags) SetNZ(v);
}

namespace {
// The value is 0 when formed is false, which is also a possible product, so test formed before
// using the value.
struct LongProduct {
    bool formed;
    uint64_t value;
};
}  // namespace

// Shared by the long multiplies: the product, or not formed.
static LongProduct FormLong(const Regs32& regs, uint32_t word, bool isSigned) {
    // Refuses r15 in any of the four fields, one register for both result halves, and an Rs
    // without a value. Rm is not tested for a value here, so a caller must do that first, as both
    // long multiplies do.
    const int32_t hi = static_cast<int32_t>(Bits(word, 19, 16)), lo = static_cast<int32_t>(Bits(word, 15, 12));
    const int32_t s = static_cast<int32_t>(Bits(word, 11, 8)), m = static_cast<int32_t>(word & 15);
    const bool valid = hi != 15 && lo != 15 && s != 15 && m != 15 && hi != lo && regs.IsKnown(s);
    if (!valid) {
        if (G_trace & 0x1) std::printf("Multiply64 - INVALID ARGUMENTS\n");
        return {false, 0};
    }
    // Signedness changes the upper half: 0xFFFFFFFF times 2 is 0xFFFFFFFF:FFFFFFFE signed and
    // 0x00000001:FFFFFFFE unsigned.
    const uint32_t x = regs.Value(m), y = regs.Value(s);
    if (isSigned)
        return {true, static_cast<uint64_t>(int64_t{static_cast<int32_t>(x)} * int64_t{static_cast<int32_t>(y)})};
    return {true, uint64_t{x} * uint64_t{y}};
}

// Writes the product to the register pair and tells whether there was one. The low word goes to
// the register in bits 15 to 12, the high word to the one in bits 19 to 16.
bool Mpu_ARM::MultiplyLong(uint32_t word, bool isSigned, bool setFlags) {
    const int32_t m = static_cast<int32_t>(word & 15);
    if (!Known(m)) return false;
    const LongProduct p = FormLong(*m_regs, word, isSigned);
    if (p.formed) {
        // Both factors have been read by now, so either half may land in Rm or Rs.
        m_regs->Set(static_cast<int32_t>(Bits(word, 15, 12)), static_cast<uint32_t>(p.value));
        m_regs->Set(static_cast<int32_t>(Bits(word, 19, 16)), static_cast<uint32_t>(p.value >> 32));
    }
    if (setFlags) {
        m_nFlagN = static_cast<uint32_t>(p.value >> 63);
        m_nFlagZ = p.value == 0 ? 1 : 0;
    }
    return p.formed;
}

// The register pair is both addend and destination, so it is read in full before either half is
// written. The sum wraps at 64 bits; a carry out of the low word reaches the high one: 1:FFFFFFFF
// plus 1 gives 2:00000000.
void Mpu_ARM::MultiplyAccumulateLong(uint32_t word, bool isSigned, bool setFlags) {
    const int32_t hi = static_cast<int32_t>(Bits(word, 19, 16)), lo = static_cast<int32_t>(Bits(word, 15, 12));
    if (!Known(hi) || !Known(lo)) return;
    const uint64_t addend = (uint64_t{R(hi)} << 32) | R(lo);
    if (!Known(static_cast<int32_t>(word & 15))) return;
    const LongProduct p = FormLong(*m_regs, word, isSigned);
    if (!p.formed) return;
    const uint64_t sum = addend + p.value;
    m_regs->Set(lo, static_cast<uint32_t>(sum));
    m_regs->Set(hi, static_cast<uint32_t>(sum >> 32));
    if (setFlags) {
        m_nFlagN = static_cast<uint32_t>(sum >> 63);
        m_nFlagZ = sum == 0 ? 1 : 0;
    }
}

// Covers the signed halfword multiplies and the saturating adds. Register names follow the field's
// lowest bit, so r16 is the field at bits 19 to 16. N, Z, C and V stay as they are, and only
// m_nFlagQ can change.
instKind Mpu_ARM::Dsp(uint32_t word) {
    const uint32_t op = Bits(word, 27, 20);
    const int32_t r16 = static_cast<int32_t>(Bits(word, 19, 16)), r12 = static_cast<int32_t>(Bits(word, 15, 12));
    const int32_t r8 = static_cast<int32_t>(Bits(word, 11, 8)), r0 = static_cast<int32_t>(word & 15);
    // This pattern marks QADD, QSUB, QDADD and QDSUB, which op then tells apart.
    const bool saturating = Bits(word, 11, 4) == 0x05;
    const uint32_t x = Bit(word, 5), y = Bit(word, 6);
    if (saturating) {
        if (!Known(r0) || !Known(r16)) return 0;
        const int64_t m = static_cast<int32_t>(R(r0)), n = static_cast<int32_t>(R(r16));
        int64_t v;
        switch (op) {
            case 0x10: v = m + n; break;
            case 0x12: v = m - n; break;
            // The doubling saturates on its own before the add, and that alone can set Q: n of
            // 0x40000000 doubles to 0x80000000 and is held at 0x7FFFFFFF.
            case 0x14: v = m + static_cast<int32_t>(Saturate(2 * n, m_nFlagQ)); break;
            default: v = m - static_cast<int32_t>(Saturate(2 * n, m_nFlagQ)); break;
        }
        m_regs->Set(r12, Saturate(v, m_nFlagQ));
        return 0;
    }
    switch (op) {
        case 0x10: {  // SMLA<x><y>
            if (!Known(r0) || !Known(r8) || !Known(r12)) return 0;
            const int64_t v = int64_t{static_cast<int32_t>(R(r12))} + int64_t{Half(R(r0), x)} * Half(R(r8), y);
            // Overflow of the accumulate sets Q, but the stored result wraps and is not saturated.
            if (v > INT32_MAX || v < INT32_MIN) m_nFlagQ = 1;
            m_regs->Set(r16, static_cast<uint32_t>(v));
            return 0;
        }
        case 0x12: {  // SMLAW<y>, SMULW<y>
            // Bit 5 separates the two: set, it is SMULW, whose unused register field has to be 0.
            if (x && r12 != 0) return 0;
            if (!Known(r0) || !Known(r8)) return 0;
            const int64_t prod = int64_t{static_cast<int32_t>(R(r0))} * Half(R(r8), y);
            // Keeps bits 47 to 16 of the 48-bit product: 0x00020000 times 3 is 0x60000, which
            // gives 6.
            int64_t p = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(prod) >> 16));
            if (!x && Known(r12)) {
                p += static_cast<int32_t>(R(r12));
                if (p > INT32_MAX || p < INT32_MIN) m_nFlagQ = 1;
            }
            m_regs->Set(r16, static_cast<uint32_t>(p));
            return 0;
        }
        case 0x14: {  // SMLAL<x><y>
            if (!Known(r12) || !Known(r16) || !Known(r0) || !Known(r8)) return 0;
            // r16 holds the high word and r12 the low one. Adding as unsigned lets the sum wrap
            // without undefined behaviour.
            const uint64_t acc = (uint64_t{R(r16)} << 32) | R(r12);
            const uint64_t v = acc + static_cast<uint64_t>(int64_t{Half(R(r0), x)} * Half(R(r8), y));
            m_regs->Set(r12, static_cast<uint32_t>(v));
            m_regs->Set(r16, static_cast<uint32_t>(v >> 32));
            return 0;
        }
        default: {  // SMUL<x><y>
            // No overflow check is needed: the largest product, -32768 times -32768, is 0x40000000
            // and fits.
            if (r12 != 0 || !Known(r0) || !Known(r8)) return 0;
            m_regs->Set(r16, static_cast<uint32_t>(Half(R(r0), x) * Half(R(r8), y)));
            return 0;
        }
    }
}

// The immediate is split into two nibbles around the opcode bits: 0xA in bits 11 to 8 and 4 in
// bits 3 to 0 give 0xA4. The register form does not test for a value, so callers check Rm first.
uint32_t Mpu_ARM::HalfwordOffset(uint32_t word) const {
    if (Bit(word, 22)) return (Bits(word, 11, 8) << 4) | (word & 15);
    return R(static_cast<int32_t>(word & 15));
}

// Like the constant shifts of ShiftValue but without a carry out, as an address sets no flags. r15
// or an index without a value counts as 0. ASR #0 means 32, and shifting by 31 gives the same
// result within the range C++ allows.
uint32_t Mpu_ARM::ScaledRegOffset(uint32_t word) const {
    const int32_t rm = static_cast<int32_t>(word & 15);
    if (rm == 15 || !Known(rm)) return 0;
    const uint32_t v = R(rm), amount = Bits(word, 11, 7);
    switch (Bits(word, 6, 5)) {
        case 0: return v << amount;
        case 1: return amount == 0 ? 0 : v >> amount;
        case 2: return static_cast<uint32_t>(static_cast<int32_t>(v) >> (amount == 0 ? 31 : amount));
        default: return amount == 0 ? (m_nFlagC << 31) | (v >> 1) : Ror(v, amount);
    }
}

// Returns 1 only if the caller may write the moved base back. A failed read gives 0, and so does
// Rd equal to Rn, where write-back would destroy the value just loaded.
int Mpu_ARM::LoadWord(uint32_t word, uint32_t address) {
    // The caller formed the address before this step, so an r15 base is not affected by it.
    m_regs->Add(15, m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    // The low two address bits are dropped, and the word read is not rotated by them.
    const uint32_t a = address & ~3u;
    uint32_t v;
    if (Read32(a, v) != 0) return 0;
    if (rd == 15)
        WritePcFromLoad(v);
    else
        m_regs->Set(rd, v);
    // A literal load through r15 is not recorded as a memory access; it shows only in the
    // reference fields set next.
    if (rn != 15) {
        m_memAdr = a;
        m_memAccess = 15;
    }
    m_refKind = 3;
    if (rd != 15) m_refAdr = v;
    return rd != rn ? 1 : 0;
}

int Mpu_ARM::LoadByte(uint32_t word, uint32_t address, bool isSigned) {
    m_regs->Add(15, m_insnSize);
    uint8_t b;
    if (Read8(address, b) != 0) return 0;
    // The byte 0x80 becomes 0xFFFFFF80 in the signed form and 0x80 otherwise.
    uint32_t v = isSigned ? static_cast<uint32_t>(static_cast<int8_t>(b)) : b;
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    if (rn != 15) {
        m_memAdr = address;
        m_memAccess = 15;
    }
    // A value that goes to r15 is a jump target, so no data reference is noted for it.
    if (rd == 15) {
        WritePc(v);
        m_pcLoaded = 1;
    } else {
        m_regs->Set(rd, v);
        m_refAdr = v;
        m_refKind = 3;
    }
    return rd != rn ? 1 : 0;
}

// Follows LoadByte in its results and its handling of r15. The address is passed on unrounded,
// unlike in LoadWord.
int Mpu_ARM::LoadHalf(uint32_t word, uint32_t address, bool isSigned) {
    m_regs->Add(15, m_insnSize);
    uint16_t h;
    if (Read16(address, h) != 0) return 0;
    uint32_t v = isSigned ? static_cast<uint32_t>(static_cast<int16_t>(h)) : h;
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    if (rn != 15) {
        m_memAdr = address;
        m_memAccess = 15;
    }
    if (rd == 15) {
        WritePc(v);
        m_pcLoaded = 1;
    } else {
        m_regs->Set(rd, v);
        m_refAdr = v;
        m_refKind = 3;
    }
    return rd != rn ? 1 : 0;
}

// The stores differ only in the width written; Rd without a value still
// counts as done, and the bytes it reaches hold no value after it.
static int StoreCommon(Mpu_ARM& sim, uint32_t word, uint32_t address, uint32_t bytes,
                       int (*write)(Mpu_ARM&, uint32_t, uint32_t)) {
    // Done before Rd is read, so a stored r15 is one instruction further on than r15 used as the
    // base.
    sim.m_regs->Add(15, sim.m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    if (!sim.m_regs->IsKnown(rd))
        sim.StoreUnknown(address, bytes);
    else if (write(sim, address, sim.m_regs->Value(rd)) != 0)
        return 0;
    if (rn != 15) {
        sim.m_memAdr = address;
        sim.m_memAccess = 16;
    }
    return 1;
}

// The lambda captures nothing, because StoreCommon takes a plain function pointer and passes the
// simulator in.
int Mpu_ARM::StoreWord(uint32_t word, uint32_t address) {
    return StoreCommon(*this, word, address, 4, [](Mpu_ARM& s, uint32_t a, uint32_t v) { return s.Write32(a, v); });
}

int Mpu_ARM::StoreByte(uint32_t word, uint32_t address) {
    return StoreCommon(*this, word, address, 1,
                       [](Mpu_ARM& s, uint32_t a, uint32_t v) { return s.Write8(a, static_cast<uint8_t>(v)); });
}

int Mpu_ARM::StoreHalf(uint32_t word, uint32_t address) {
    return StoreCommon(*this, word, address, 2,
                       [](Mpu_ARM& s, uint32_t a, uint32_t v) { return s.Write16(a, static_cast<uint16_t>(v)); });
}

// Forms the address from Rn and a constant or shifted register, hands it to one of the four load
// and store methods, and then moves the base if the addressing form asks for that. If an input has
// no value, nothing is transferred and at best an access is guessed.
void Mpu_ARM::SingleTransfer(uint32_t word) {
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rm = static_cast<int32_t>(word & 15);
    const bool regForm = Bit(word, 25);
    if (!Known(rn) || (regForm && !Known(rm))) {
        // A table and an index without a value: the base is still the object's.
        uint32_t base = 0;
        if (rn != 15 && BaseOf(rn, base) && Bit(word, 24)) {
            // A constant offset is applied to the base. With a register offset, either Rn has a
            // value and Rm lacks one, so the base alone stands for the access, or Rn has only a
            // base and a known, unshifted, added Rm gives the exact address.
            const uint32_t offset = word & 0xFFF;
            if (!regForm)
                GuessAccess(Bit(word, 23) ? base + offset : base - offset, Bit(word, 20));
            else if (Known(rn) || (Known(rm) && Bits(word, 11, 4) == 0 && Bit(word, 23)))
                GuessAccess(Known(rn) ? base : base + R(rm), Bit(word, 20));
        }
        return;
    }
    uint32_t base = R(rn);
    if (rn == 15) base &= ~3u;
    uint32_t offset = word & 0xFFF;
    // A plain Rm bypasses ScaledRegOffset, which would turn r15 into 0.
    if (regForm) offset = Bits(word, 11, 4) == 0 ? R(rm) : ScaledRegOffset(word);
    const bool p = Bit(word, 24), u = Bit(word, 23), b = Bit(word, 22), w = Bit(word, 21), l = Bit(word, 20);
    // Example with base 0x1000, offset 4 and U clear: moved is 0xFFC. With P set that is the
    // address used; with P clear the access is at 0x1000 and the base still becomes 0xFFC.
    const uint32_t moved = u ? base + offset : base - offset;
    const uint32_t address = p ? moved : base;
    int rc;
    if (l)
        rc = b ? LoadByte(word, address, false) : LoadWord(word, address);
    else
        rc = b ? StoreByte(word, address) : StoreWord(word, address);
    // A store the image cannot hold still moves its base: a push to the
    // simulated stack, which no image holds, must lower SP.
    if ((rc != 0 || !l) && (!p || w)) m_regs->Update(rn, moved);
}

// With L set, sh selects LDRH (1), LDRSB (2) or LDRSH (3). With L clear it selects STRH, LDRD or
// STRD, so a clear L does not always mean a store.
void Mpu_ARM::HalfwordTransfer(uint32_t word) {
    const uint32_t op = Bits(word, 27, 20), sh = Bits(word, 6, 5);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const bool l = Bit(word, 20);
    if (!l) {
        // Masks the load bit out of op; the three flags below say for which forms STRH, LDRD and
        // STRD are carried out. Any other form returns with no state changed.
        const uint32_t evenOp = op & 0x1E;
        const bool strh = evenOp == 0x00 || evenOp == 0x02 || evenOp == 0x04 || evenOp == 0x06 || evenOp == 0x12 ||
                          evenOp >= 0x18;
        const bool ldrd = evenOp != 0x0C && evenOp != 0x14 && evenOp != 0x16;
        const bool strd = evenOp != 0x16;
        if (sh == 1) {
            if (!strh || (evenOp == 0x00 && !Known(rn))) return;
        } else if (sh == 2) {
            if (ldrd) LoadDouble(word);
            return;
        } else {
            if (strd) StoreDouble(word);
            return;
        }
    }
    const bool p = Bit(word, 24), u = Bit(word, 23), w = Bit(word, 21);
    const bool immOffset = Bit(word, 22);
    const int32_t rm = static_cast<int32_t>(word & 15);
    if (!Known(rn) || (!immOffset && !Known(rm))) {
        uint32_t base = 0;
        if (rn != 15 && BaseOf(rn, base) && p) {
            // The same guess as in SingleTransfer, without the test for a shift because this form
            // has no scaled index.
            if (immOffset)
                GuessAccess(u ? base + HalfwordOffset(word) : base - HalfwordOffset(word), l);
            else if (Known(rn) || u)
                GuessAccess(Known(rn) ? base : base + R(rm), l);
        }
        return;
    }
    uint32_t base = R(rn);
    if (rn == 15) base &= ~3u;
    const uint32_t offset = HalfwordOffset(word);
    const uint32_t moved = u ? base + offset : base - offset;
    const uint32_t address = p ? moved : base;
    int rc;
    if (!l)
        rc = StoreHalf(word, address);
    else if (sh == 1)
        rc = LoadHalf(word, address, false);
    else if (sh == 2)
        rc = LoadByte(word, address, true);
    else
        rc = LoadHalf(word, address, true);
    // A failed load, or a load into Rn itself, keeps the base as it is; a store moves it either
    // way.
    if ((rc != 0 || !l) && (!p || w)) m_regs->Update(rn, moved);
}

// Loads Rd and Rd+1 from two consecutive words. Rd must be even, and 14 is refused because the
// pair would then include r15. Post-indexing together with W is refused as well.
void Mpu_ARM::LoadDouble(uint32_t word) {
    const bool p = Bit(word, 24), u = Bit(word, 23), imm = Bit(word, 22), w = Bit(word, 21);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    const int32_t rm = static_cast<int32_t>(word & 15);
    if ((!p && w) || (rd & 1) || rd == 14 || !Known(rn) || (!imm && !Known(rm))) return;
    uint32_t base = R(rn);
    if (rn == 15) base &= ~3u;
    const uint32_t offset = HalfwordOffset(word);
    const uint32_t g = u ? base + offset : base - offset;
    const uint32_t address = p ? g : base;
    m_regs->Add(15, m_insnSize);
    if (address & 3) return;
    const bool writeBack = !p || w;
    // Write-back into one of the loaded registers is refused, since the base and the data would
    // compete for it.
    if (writeBack && (rn == rd || rn == rd + 1)) return;
    // Both words are read before either register changes, so a failed second read leaves the pair
    // and the base as they were. The access itself is already recorded by then.
    uint32_t first, second;
    if (Read32(address, first) != 0) return;
    m_memAdr = address;
    m_memAccess = 15;
    if (Read32(address + 4, second) != 0) return;
    m_regs->Set(rd, first);
    m_regs->Set(rd + 1, second);
    if (writeBack) m_regs->Update(rn, g);
}

void Mpu_ARM::StoreDouble(uint32_t word) {
    const bool p = Bit(word, 24), u = Bit(word, 23), imm = Bit(word, 22), w = Bit(word, 21);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    const int32_t rm = static_cast<int32_t>(word & 15);
    if ((!p && w) || rn == 15 || (rd & 1) || !Known(rn) || (!imm && !Known(rm))) return;
    const uint32_t base = R(rn), offset = HalfwordOffset(word);
    const uint32_t g = u ? base + offset : base - offset;
    const uint32_t address = p ? g : base;
    m_regs->Add(15, m_insnSize);
    if (address & 7) return;
    const bool writeBack = !p || w;
    if (writeBack && (rn == rd || rn == rd + 1)) return;
    // A register without a value marks its four bytes as holding none, in place of writing
    // whatever number the register last had.
    auto store = [&](int32_t r, uint32_t at) { return Known(r) ? Write32(at, R(r)) == 0 : StoreUnknown(at, 4); };
    // The second word is tried only if the first one succeeded, and only the first address is
    // recorded.
    if (store(rd, address)) {
        m_memAdr = address;
        m_memAccess = 16;
        store(rd + 1, address + 4);
    }
    // The base moves even after a failed store, for the same reason as in SingleTransfer.
    if (writeBack) m_regs->Update(rn, g);
}

namespace {
// Lowest register of a list; 16 (none) for an empty one.
int32_t FirstReg(uint32_t list) {
    // The block transfers handle this first register on its own, because its access decides
    // whether they go on, and then loop from the next index.
    for (int32_t i = 0; i < 16; ++i)
        if (list & (1u << i)) return i;
    return 16;
}
}  // namespace

void Mpu_ARM::LoadMultiple(uint32_t word, uint32_t start, uint32_t writeBack) {
    m_regs->Add(15, m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const uint32_t list = word & 0xFFFF;
    // The base moves before the loads, so that a base register which is also in the list ends up
    // with the loaded word.
    if (Bit(word, 21) && rn != 15) m_regs->Update(rn, writeBack);
    // Noted before any read, so these flags are set even if memory cannot supply the words. LR is
    // noted only when r15 is not in the list.
    if (list & 0x8000)
        m_pcLoaded = 1;
    else if (list & 0x4000)
        m_lrLoaded = 1;
    uint32_t a = start & ~3u, v;
    if (Read32(a, v) != 0) return;
    m_memAdr = a;
    m_memAccess = 15;
    int32_t r = FirstReg(list);
    m_regs->Set(r, v);
    for (++r; r < 16; ++r) {
        if (!(list & (1u << r))) continue;
        a += 4;
        // Registers loaded so far keep their new values when a later read fails.
        if (Read32(a, v) != 0) return;
        m_regs->Set(r, v);
    }
    // The loop stored the word in r15 like any other register; this turns it into a real jump. It
    // is reached only when every read succeeded.
    if (list & 0x8000) WritePcExchange(R(15));
}

// The load form with bit 22 set has two meanings. Without r15 in the list it fills the user-mode
// registers from whatever mode is current; with r15 it is an exception return that also restores
// the status.
void Mpu_ARM::LoadMultipleUser(uint32_t word, uint32_t start, uint32_t writeBack) {
    m_regs->Add(15, m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const uint32_t list = word & 0xFFFF;
    const bool pc = list & 0x8000;
    const bool userMode = m_nMode == 0x00 || m_nMode == 0x10;
    // Must come before the bank switch, so that the base moved is the current mode's register.
    if (Bit(word, 21) && rn != 15) m_regs->Update(rn, writeBack);
    if (!pc && m_nBank != 0) SwitchBank(m_nMode, 0);
    if (pc)
        m_pcLoaded = 1;
    else if (list & 0x4000)
        m_lrLoaded = 1;
    uint32_t a = start & ~3u, v;
    bool ok = Read32(a, v) == 0;
    if (ok) {
        int32_t r = FirstReg(list);
        m_regs->Set(r, v);
        for (++r; r < 16 && ok; ++r) {
            if (!(list & (1u << r))) continue;
            a += 4;
            ok = Read32(a, v) == 0;
            if (ok) m_regs->Set(r, v);
        }
    }
    // With r15 in the list no bank was switched, so a failed read can return at once with nothing
    // to undo. The status is restored ahead of the jump, so WritePc runs in the mode being
    // returned to.
    if (pc) {
        if (!ok) return;
        if (!userMode) RestoreStatusFromSpsr();
        WritePc(R(15));
    } else if (!userMode) {
        // Also runs after a failed read; without it the simulator would stay on the user
        // registers.
        SwitchBank(0, m_nMode);
    }
}

void Mpu_ARM::StoreMultiple(uint32_t word, uint32_t start, uint32_t writeBack) {
    // In Thumb state r15 is left where it is.
    if (!m_nThumb) m_regs->Add(15, m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const uint32_t list = word & 0xFFFF;
    uint32_t a = start & ~3u;
    int32_t r = FirstReg(list);
    // A register without a value is still stored: the word holds no value after it.
    auto store = [&] { return Known(r) ? Write32(a, R(r)) == 0 : StoreUnknown(a, 4); };
    // The first store comes before the base moves. A base that is the lowest register in the list
    // is therefore stored with its old value, and one further up with its new value.
    const bool ok = store();
    if (ok) {
        m_memAdr = a;
        m_memAccess = 16;
    }
    // A failed first store still moves the base (see SingleTransfer).
    if (Bit(word, 21) && rn != 15) m_regs->Update(rn, writeBack);
    if (!ok) return;
    for (++r; r < 16; ++r) {
        if (!(list & (1u << r))) continue;
        a += 4;
        if (!store()) return;
    }
}

void Mpu_ARM::StoreMultipleUser(uint32_t word, uint32_t start, uint32_t writeBack) {
    if (!m_nThumb) m_regs->Add(15, m_insnSize);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const uint32_t list = word & 0xFFFF;
    if (m_nBank != 0) SwitchBank(m_nMode, 0);
    uint32_t a = start;
    int32_t r = FirstReg(list);
    // A register without a value is passed over and counts as stored.
    bool ok = !Known(r) || Write32(a, R(r)) == 0;
    for (++r; r < 16 && ok; ++r) {
        if (!(list & (1u << r))) continue;
        a += 4;
        ok = !Known(r) || Write32(a, R(r)) == 0;
    }
    // Switched back before the write-back, so that Rn is again the current mode's register when it
    // moves.
    if (m_nMode != 0x00 && m_nMode != 0x10) SwitchBank(0, m_nMode);
    if (ok && Bit(word, 21) && rn != 15) m_regs->Update(rn, writeBack);
}

// Turns the four addressing modes into a lowest address and a final base, so that the transfer
// methods only ever walk upwards, with the lowest register at the lowest address.
void Mpu_ARM::BlockTransfer(uint32_t word) {
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    if (!Known(rn)) return;
    const uint32_t n = g_RegListBytes[word & 0xFF] + g_RegListBytes[(word >> 8) & 0xFF];
    const uint32_t base = R(rn);
    uint32_t start, wb;
    // With base 0x1000 and three registers, n is 12. The cases start at 0xFF8, 0x1000, 0xFF4 and
    // 0x1004, and leave the base at 0xFF4, 0x100C, 0xFF4 and 0x100C.
    switch (Bits(word, 24, 23)) {
        case 0: start = base - n + 4; wb = base - n; break;
        case 1: start = base; wb = base + n; break;
        case 2: start = base - n; wb = base - n; break;
        default: start = base + 4; wb = base + n; break;
    }
    const bool l = Bit(word, 20), user = Bit(word, 22);
    if (l)
        user ? LoadMultipleUser(word, start, wb) : LoadMultiple(word, start, wb);
    else
        user ? StoreMultipleUser(word, start, wb) : StoreMultiple(word, start, wb);
}

// Changes no simulated state: coprocessor data operations, VFP arithmetic included, are at most
// reported in the trace.
void Mpu_ARM::CopDataProc(uint32_t word) {
    const uint32_t cp = Bits(word, 11, 8), op = Bits(word, 27, 20);
    if (cp == 10 || cp == 11) {
        if (!(G_trace & 0x4)) return;
        if ((op == 0xEB || op == 0xEF) && Bit(word, 6)) {
            switch (Bits(word, 19, 16)) {
                case 2: case 3: case 6: case 9: case 10: case 11: case 14: case 15:
                    std::printf("VFP: Unimplemented: Float op3: %03x\n", Bits(word, 27, 16));
                    break;
                default: break;
            }
        } else if (op == 0xE9 || op == 0xEA || op == 0xED || op == 0xEE || op == 0xEB || op == 0xEF) {
            std::printf("VFP: Unimplemented: Float op2: %02x\n", op);
        }
        return;
    }
    if (G_trace & 0x10) std::printf("CDP: Unhandleded: %08x\n", word);
}

void Mpu_ARM::CopLoad(uint32_t word, uint32_t) {
    // A field of 5 in bits 11 to 9 covers coprocessors 10 and 11, the two VFP numbers. The address
    // goes unused, as the VFP method gets only the instruction word.
    if (Bits(word, 11, 9) == 5) {
        ExecuteVfpLoadStore(word, word & 0xF00);
        return;
    }
    if (G_trace & 0x10) std::printf("LCD: Unhandleded: %08x\n", word);
}

void Mpu_ARM::CopStore(uint32_t word, uint32_t) {
    if (Bits(word, 11, 9) == 5) {
        ExecuteVfpLoadStore(word, word & 0xF00);
        return;
    }
    if (G_trace & 0x10) std::printf("STC: Unhandleded: %08x\n", word);
}

// The value offered is not used; a coprocessor write leaves at most a line in the trace.
void Mpu_ARM::CopWrite(uint32_t word, uint32_t) {
    if (G_trace & 0x10) std::printf("MCR: Unhandleded: %08x\n", word);
}

// Splits the space by op: below 0xE0 are the memory transfers and the moves of two core registers.
// Above that, bit 4 clear means a data operation, and bit 20 tells a read of the coprocessor from
// a write to it.
instKind Mpu_ARM::Coprocessor(uint32_t word) {
    const uint32_t op = Bits(word, 27, 20), cp = Bits(word, 11, 8);
    const bool vfp = cp == 10 || cp == 11;
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16)), rd = static_cast<int32_t>(Bits(word, 15, 12));
    if (op < 0xE0) {
        if (op == 0xC4 || op == 0xC5) {
            if (vfp) ExecuteVfpMove(word);
            return 0;
        }
        uint32_t base = R(rn);
        if (rn == 15) base &= ~3u;
        // The offset field counts words, so 3 means 12 bytes.
        const uint32_t offset = 4 * (word & 0xFF);
        const uint32_t address = Bit(word, 24) ? (Bit(word, 23) ? base + offset : base - offset) : base;
        if (Bit(word, 20))
            CopLoad(word, address);
        else
            CopStore(word, address);
        return 0;
    }
    if (!Bit(word, 4)) {
        CopDataProc(word);
        return 0;
    }
    if (!Bit(word, 20)) {
        if (vfp) {
            ExecuteVfpMove(word);
            return 0;
        }
        if (rd != 15 && !Known(rd)) return 0;
        // As with a stored r15, the value passed is one instruction further on.
        CopWrite(word, rd == 15 ? R(15) + m_insnSize : R(rd));
        return 0;
    }
    if (!vfp) {
        if (G_trace & 0x10) std::printf("MRC: Unhandleded: %08x\n", word);
        // A read from an unsimulated coprocessor gives 0. Rd 15 stands for the four condition
        // flags here, not for the program counter.
        if (rd == 15)
            m_nFlagN = m_nFlagZ = m_nFlagC = m_nFlagV = 0;
        else
            m_regs->Set(rd, 0);
        return 0;
    }
    // The extra bit is the lowest one of the register number: field 3 with bit 7 set is S7.
    if (op == 0xE1) {
        // VMOV Rt, Sn: moved in every encoding so that values stay known
        // through VFP registers.
        m_regs->Set(rd, m_uVfpRegs[2 * Bits(word, 19, 16) + Bit(word, 7)]);
        return 0;
    }
    // This is VMRS from FPSCR. With Rd 15 it copies the result of a floating-point comparison into
    // N, Z, C and V, which lets an ordinary conditional instruction test it.
    if (op == 0xEF && Bits(word, 19, 16) == 1 && Bits(word, 11, 0) == 0xA10) {
        if (rd == 15) {
            m_uCpsr = (GetCpsr() & 0x0FFFFFFFu) | (m_uFpscr & 0xF0000000u);
            CpsrWritten();
        } else {
            m_regs->Set(rd, m_uFpscr);
        }
    }
    return 0;
}

// Decodes one instruction and runs it. Condition codes other than 0xF are not evaluated here. r15
// is first set two instructions on, the value ARM code sees when it reads it, and the methods
// called from here rely on that.
instKind Mpu_ARM::ExecuteARM(uint32_t address, uint32_t word) {
    m_regs->Set(15, address + 2 * m_insnSize);
    if ((word >> 28) == 0xF) {
        // BLX with a constant: bit 24 adds a halfword, since the Thumb target need not be word
        // aligned. At 0x8000 with offset field 1 and bit 24 set, the target is 0x800E and LR is
        // 0x8004.
        if (Bits(word, 27, 25) == 5) {
            m_regs->Set(14, address + 4);
            m_regs->Set(15, address + 8 + static_cast<uint32_t>(SignExtend(word & 0xFFFFFF, 24)) * 4 + 2 * Bit(word, 24));
            return 2;
        }
        // A preload hint affects only caches, so there is nothing to simulate.
        if ((word & 0xFC70F000u) == 0xF450F000u) return 0;
        // Of the rest of the 0xF space, only loads and stores of coprocessor 1 go on to the normal
        // dispatch.
        const uint32_t cop1 = word & 0xFE500F00u;
        if (cop1 != 0xFC000100u && cop1 != 0xFC100100u) return 0;
    }
    const uint32_t op = Bits(word, 27, 20), low = Bits(word, 7, 4);
    const int32_t rd = static_cast<int32_t>(Bits(word, 15, 12)), rm = static_cast<int32_t>(word & 15);

    // Multiplies, swaps and halfword transfers share these op values with data processing. They
    // have bits 7 and 4 both set, which no register data-processing form has, so they must be
    // picked out before DataProcessing is reached.
    if (op < 0x20) {
        const bool l = Bit(word, 20), i = Bit(word, 22);
        if (l && Bit(word, 7) && Bit(word, 4) && Bits(word, 6, 5) != 0 && (i || Bits(word, 11, 8) == 0)) {
            HalfwordTransfer(word);
            return 0;
        }
        if (!l && (low == 0xD || low == 0xF || (low == 0xB && (i || Bits(word, 11, 4) == 0x0B)))) {
            HalfwordTransfer(word);
            return 0;
        }
        if (low == 0x9) {
            if (op <= 0x03) {
                Multiply32(word);
                return 0;
            }
            if (op >= 0x08 && op <= 0x0F) {
                const bool isSigned = Bit(word, 22), acc = Bit(word, 21), s = Bit(word, 20);
                if (acc)
                    MultiplyAccumulateLong(word, isSigned, s);
                else
                    MultiplyLong(word, isSigned, s);
                return 0;
            }
            if (op == 0x14 && Bits(word, 11, 4) == 0x09) {
                if (!Known(rm)) return ExecuteMediaV6(word);
                const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
                uint32_t a = R(rn);
                if (rn == 15) a &= ~3u;
                m_regs->Add(15, m_insnSize);
                uint8_t old = 0;
                // Rd is written only after the swap has taken Rm's byte, so both may be the same
                // register; a failed swap leaves Rd alone.
                if (m_pMemory && m_pMemory->SwapByte(a, static_cast<uint8_t>(R(rm)), old) == 0) m_regs->Set(rd, old);
                return 0;
            }
            if (op == 0x10) return 0;
        }
        // These are the op values of the four comparisons with S clear. A comparison without flags
        // would be pointless, so the encodings hold other instructions, which the tests below sort
        // out.
        const bool dspOp = op == 0x10 || op == 0x12 || op == 0x14 || op == 0x16;
        if (dspOp && ((Bit(word, 7) && !Bit(word, 4)) || Bits(word, 11, 4) == 0x05)) return Dsp(word);
        if (op == 0x12) {
            if (low == 0x3) {
                // In Thumb state the instruction is two bytes long and the return address carries
                // bit 0: from 0x8000 it is 0x8003.
                const uint32_t ret = m_nThumb ? (address + 2) | 1 : address + 4;
                if (!Known(rm)) return 12;
                // The jump comes before the write to LR, so that BLX LR still goes to the old LR.
                WritePcExchange(R(rm));
                m_regs->Set(14, ret);
                return 13;
            }
            if (Bits(word, 27, 4) == 0x12FFF1) {
                if (!Known(rm)) return 12;
                WritePcExchange(R(rm));
                return 17;
            }
            return 0;
        }
        if (op == 0x10 || op == 0x14) {
            if (Bits(word, 19, 16) == 0xF && Bits(word, 11, 0) == 0) {
                // MRS builds the status word from the separate flag fields: N and C set in mode
                // 0x10, with the rest clear, read as 0xA0000010. Op 0x14 reads the saved status
                // instead.
                const uint32_t v = op == 0x10 ? (m_nFlagN << 31) | (m_nFlagZ << 30) | (m_nFlagC << 29) |
                                                    (m_nFlagV << 28) | (m_nFlagQ << 27) | (m_nIntMask << 6) | m_nMode
                                              : GetSpsr(m_nMode);
                m_regs->Set(rd, v);
                return 0;
            }
            const instKind r = ExecuteMediaV6(word);
            return op == 0x14 ? r : 0;
        }
        if (op == 0x16) return 0;
        // A comparison has no destination, so Rd 15 here selects the old form that restores the
        // status from SPSR.
        if ((op == 0x11 || op == 0x13 || op == 0x15 || op == 0x17) && rd == 15) {
            RestoreStatusFromSpsr();
            return 0;
        }
        return DataProcessing(address, word, false);
    }
    if (op < 0x40) {
        // These two are MOVW and MOVT.
        if (op == 0x30 || op == 0x34) return ExecuteMediaV6(word);
        if (op == 0x32) return 0;
        if (op == 0x36) {
            if (rd != 15) return ExecuteMediaV6(word);
            // Bank 0 is left out, as user mode has no saved status.
            if (m_nBank >= 1 && m_nBank <= 5) {
                const uint32_t v = g_RotImm[word & 0xFFF];
                uint32_t& spsr = m_uSpsr[m_nBank];
                // Bits 19 to 16 choose which bytes are replaced: a mask of 9 changes bits 31 to 24
                // and 7 to 0 and keeps the middle.
                for (int b = 0; b < 4; ++b)
                    if (Bit(word, 16 + b)) spsr = (spsr & ~(0xFFu << (8 * b))) | (v & (0xFFu << (8 * b)));
            }
            return 0;
        }
        if ((op == 0x31 || op == 0x35 || op == 0x37) && rd == 15) {
            RestoreStatusFromSpsr();
            return 0;
        }
        if (op == 0x33 && rd == 15) return 0;
        return DataProcessing(address, word, true);
    }
    if (op < 0x80) {
        // A register offset never has bit 4 set, so this test separates the media instructions
        // from loads and stores.
        if (op >= 0x60 && Bit(word, 4)) {
            const instKind r = ExecuteMediaV6(word);
            return op == 0x75 || op == 0x79 || op == 0x7D ? 0 : r;
        }
        SingleTransfer(word);
        return 0;
    }
    if (op < 0xA0) {
        BlockTransfer(word);
        return 0;
    }
    if (op < 0xC0) {
        // The offset counts words from address + 8: field 0xFFFFFE is -2, so a branch at 0x8000
        // goes to itself.
        const uint32_t target = address + 8 + static_cast<uint32_t>(SignExtend(word & 0xFFFFFF, 24)) * 4;
        if (op >= 0xB0) {
            m_regs->Set(14, address + 4);
            m_regs->Set(15, target);
            return 2;
        }
        m_regs->Set(15, target);
        return 1;
    }
    if (op < 0xF0) return Coprocessor(word);
    // What remains is the supervisor call, which changes nothing here beyond the r15 set on entry.
    return 0;
}
