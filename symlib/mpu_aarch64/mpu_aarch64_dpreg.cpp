// Data processing (register) of the AArch64 simulator.
#include <cstdio>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

namespace {
using namespace a64sim;
inline void Print(const char* text) {
    if (Trace()) std::printf("%s", text);
}

// Shift of value in the operand width; type 0 LSL, 1 LSR, 2 ASR, 3 ROR.
uint64_t ShiftReg(uint64_t v, uint32_t type, uint32_t amount, bool sf) {
    // The operand is cut to its width first, so bits 63..32 of an X register cannot slide down
    // into a 32-bit LSR or ROR result.
    const unsigned width = sf ? 64 : 32;
    const uint64_t mask = sf ? ~0ULL : 0xFFFFFFFFULL;
    v &= mask;
    // Immediate callers pass amounts already below the width and the variable shifts reduce theirs
    // beforehand. The modulo keeps the host shifts below defined for other callers too.
    amount %= width;
    // Zero must leave early: the rotate would otherwise shift left by width - 0, and shifting a
    // 64-bit value by 64 is undefined in C++.
    if (amount == 0) return v;
    switch (type) {
    case 0: return (v << amount) & mask;
    case 1: return v >> amount;
    // The sign is first carried up to bit 63 so that the host's 64-bit arithmetic shift brings in
    // the right bits. For 32 bits, 0x80000000 by 4 becomes 0xFFFFFFFFF8000000, and the mask leaves
    // 0xF8000000.
    case 2: return static_cast<uint64_t>(static_cast<int64_t>(SignExtend(v, width)) >> amount) & mask;
    // In a 32-bit rotate the left part climbs past bit 31 and the mask drops the excess. Rotating
    // 1 by 1 gives 0x80000000.
    default: return ((v >> amount) | (v << (width - amount))) & mask;
    }
}

// Flags of AddWithCarry in the operand width.
uint32_t AddFlags(uint64_t a, uint64_t b, uint32_t carry, bool sf) {
    if (sf) {
        // The sum is formed in 128 bits because the carry out is bit 64, which a 64-bit sum would
        // lose. The result packs N as 8, Z as 4, C as 2 and V as 1, the layout SetNZCV is given
        // throughout.
        const unsigned __int128 u = static_cast<unsigned __int128>(a) + b + carry;
        const uint64_t r = static_cast<uint64_t>(u);
        uint32_t f = 0;
        if (r >> 63) f |= 8;
        if (r == 0) f |= 4;
        if (u >> 64) f |= 2;
        // Signed overflow means that both operands have the same sign and the result has the other
        // one.
        if (((~(a ^ b)) & (a ^ r)) >> 63) f |= 1;
        return f;
    }
    // Three 32-bit terms fit easily in 64 bits, so the carry is bit 32. 0xFFFFFFFF + 1 gives r = 0
    // with carry, flags 6; 0x7FFFFFFF + 1 gives 0x80000000 with overflow, flags 9.
    const uint64_t u = (a & 0xFFFFFFFFu) + (b & 0xFFFFFFFFu) + carry;
    const uint32_t r = static_cast<uint32_t>(u), a32 = static_cast<uint32_t>(a), b32 = static_cast<uint32_t>(b);
    uint32_t f = 0;
    if (r >> 31) f |= 8;
    if (r == 0) f |= 4;
    if (u >> 32) f |= 2;
    if (((~(a32 ^ b32)) & (a32 ^ r)) >> 31) f |= 1;
    return f;
}

inline uint64_t Width(uint64_t v, bool sf) { return sf ? v : (v & 0xFFFFFFFFu); }
}  // namespace

// Entry point of the register forms: curInsn is sorted by bits 28, 24 and 21, then by the opcode
// in bits 28..21, and each handler decodes the word again for itself. Handlers throw through
// Refuse for encodings they do not run, and return through SoftRefuse when a source register fails
// Known, before writing a result.
void A64Sim::de_DataProcReg() {
    const uint32_t w = curInsn;
    const uint32_t b28 = Bits(w, 28, 28), b24 = Bits(w, 24, 24), b21 = Bits(w, 21, 21);
    if (!b28) {
        // With bit 28 clear, bit 24 separates logical from add/subtract, and bit 21 picks the
        // shifted or the extended operand. In the logical group bit 21 is not a selector but the
        // inversion bit, so it must not be tested there.
        if (!b24)
            de_LogicalShifted();
        else if (!b21)
            de_AddSubShifted();
        else
            de_AddSubExtended();
        return;
    }
    if (b24) {
        de_DataProc3Source();
        return;
    }
    if (b21) Refuse();
    switch (Bits(w, 28, 21)) {
    case 0xD0: de_AddSubCarry(); return;
    case 0xD2: CondCompare(); return;
    case 0xD4: de_CondSelect(); return;
    case 0xD6:
        // One- and two-source operations share opcode 0xD6; bit 30 tells them apart.
        if (w & (1u << 30))
            de_DataProc1Source();
        else
            de_DataProc2Source();
        return;
    default: Refuse();
    }
}

// Computes rn plus or minus a shifted rm. The destination is written before the flags, so the
// flags come from the saved operands a and b and stay right when rd is also a source.
void A64Sim::de_AddSubShifted() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    const uint32_t type = Bits(w, 23, 22), imm6 = Bits(w, 15, 10);
    // A64 has no rotated operand for add/subtract, hence type 3 is refused, and a 32-bit form
    // cannot shift by 32 or more. ShiftReg would silently reduce such an amount, so it has to be
    // caught here.
    if (Bits(w, 28, 24) != 0x0B || (w & (1u << 21)) || type == 3 || (!sf && imm6 >= 32)) Refuse();
    // form is sf, op and S read as one number, which is also the trace index: 5 is a 64-bit add
    // that sets flags.
    const uint32_t form = Bits(w, 31, 29), rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    static const char* const kTraces[8] = {"add32_shift(%x)\n", "adds32_shift(%x)\n", "sub32_shift(%x)\n",
                                           "subs32_shift(%x)\n", "add64_shift(%x)\n", "adds64_shift(%x)\n",
                                           "sub64_shift(%x)\n", "subs64_shift(%x)\n"};
    const bool setFlags = form & 1;
    if (!setFlags && Trace()) std::printf(kTraces[form], type);
    if (!Known(rn, false) || !Known(rm, false)) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(rn, false), sf);
    const uint64_t b = ShiftReg(cpu.ReadGR(rm, false), type, imm6, sf);
    if (setFlags && Trace()) std::printf(kTraces[form], type);
    const bool sub = form & 2;
    // Unsigned arithmetic wraps as the register does: 1 - 2 in 32 bits is cut to 0xFFFFFFFF, and
    // the upper half of the destination is written as zero.
    const uint64_t r = Width(sub ? a - b : a + b, sf);
    cpu.WriteGR(rd, false, r);
    if (setFlags) {
        if (sf) {
            if (sub) SetFlagsSub64(a, b); else SetFlagsAdd64(a, b);
        } else {
            if (sub) SetFlagsSub32(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            else cpu.SetNZCV(AddFlags(a, b, 0, false));
        }
    }
    if (form != 6) Report(rd, false, 8);
}

// Extends the low byte or halfword of a register to 32 bits. Options 0 and 1 zero-extend, 4 and 5
// sign-extend, and the rest take the whole word. A low byte of 0x80 yields 0x80 with option 0 and
// 0xFFFFFF80 with option 4.
uint32_t A64Sim::ReadExtendedReg32(uint32_t n, uint32_t option) {
    const uint64_t v = cpu.ReadGR(n, false);
    switch (option & 7) {
    case 0: return static_cast<uint32_t>(v & 0xFF);
    case 1: return static_cast<uint32_t>(v & 0xFFFF);
    case 4: return static_cast<uint32_t>(SignExtend(v, 8));
    case 5: return static_cast<uint32_t>(SignExtend(v, 16));
    default: return static_cast<uint32_t>(v);
    }
}

// The 64-bit counterpart, where the word options differ as well: 0x80000000 stays 0x80000000 with
// option 2 and becomes 0xFFFFFFFF80000000 with option 6. Options 3 and 7 use the full register.
uint64_t A64Sim::ReadExtendedReg64(uint32_t n, uint32_t option) {
    const uint64_t v = cpu.ReadGR(n, false);
    switch (option & 7) {
    case 0: return v & 0xFF;
    case 1: return v & 0xFFFF;
    case 2: return v & 0xFFFFFFFFu;
    case 4: return SignExtend(v, 8);
    case 5: return SignExtend(v, 16);
    case 6: return SignExtend(v, 32);
    default: return v;
    }
}

void A64Sim::de_AddSubExtended() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    const uint32_t imm3 = Bits(w, 12, 10), option = Bits(w, 15, 13);
    // The extended operand may be shifted left by at most 4; larger values of the field are not
    // valid encodings.
    if (imm3 > 4) Refuse();
    const uint32_t form = Bits(w, 31, 29), rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    static const char* const kTraces[8] = {"add32_ext(%x)\n", "adds32_ext(%x)\n", "sub32_ext(%x)\n",
                                           "subs32_ext(%x)\n", "add64_ext(%x)\n", "adds64_ext(%x)\n",
                                           "sub64_ext(%x)\n", "subs64_ext(%x)\n"};
    const bool setFlags = form & 1;
    if (!setFlags && Trace()) std::printf(kTraces[form], imm3);
    // The second argument is true where A64 takes register number 31 as the stack pointer. That
    // applies to rn here but not to rm.
    if (!Known(rn, true) || !Known(rm, false)) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(rn, true), sf);
    // The extension comes before the shift. With option 0 and imm3 4, a register holding 0x1FF
    // gives 0xFF and then 0xFF0. The shift runs in 64 bits, so the 32-bit form has to be cut again
    // afterwards.
    const uint64_t b = Width((sf ? ReadExtendedReg64(rm, option) : ReadExtendedReg32(rm, option)) << imm3, sf);
    if (setFlags && Trace()) std::printf(kTraces[form], imm3);
    const bool sub = form & 2;
    const uint64_t r = Width(sub ? a - b : a + b, sf);
    // Forms that set flags discard their result into the zero register when rd is 31; the others
    // may write the stack pointer.
    cpu.WriteGR(rd, !setFlags, r);
    if (setFlags) {
        if (sf) {
            if (sub) SetFlagsSub64(a, b); else SetFlagsAdd64(a, b);
        } else {
            if (sub) SetFlagsSub32(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            else cpu.SetNZCV(AddFlags(a, b, 0, false));
        }
    }
    Report(rd, !setFlags, 8);
}

void A64Sim::de_AddSubCarry() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 21) != 0xD0 || Bits(w, 15, 10) != 0) Refuse();
    const bool sf = w >> 31;
    const uint32_t form = Bits(w, 31, 29), rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    static const char* const kTraces[8] = {"adc32()\n", "adcs32()\n", "sbc32()\n", "sbcs32()\n",
                                           "adc64()\n", "adcs64()\n", "sbc64()\n", "sbcs64()\n"};
    Print(kTraces[form]);
    // The incoming carry is picked up before anything is written, because the flag-setting forms
    // replace it.
    const uint32_t carry = cpu.TestNZCV(2) ? 1 : 0;
    if (!Known(rn, false) || !Known(rm, false)) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(rn, false), sf);
    uint64_t b = Width(cpu.ReadGR(rm, false), sf);
    // Subtraction is done as a + ~b + carry, so a clear carry acts as a borrow. In 32 bits, 5
    // minus 3 is 5 + 0xFFFFFFFC + 1 = 2 with carry set, and 1 without it.
    if (form & 2) b = Width(~b, sf);
    const uint64_t r = Width(a + b + carry, sf);
    cpu.WriteGR(rd, false, r);
    // AddFlags gets the already inverted b and the same carry, so it sees exactly the sum that
    // produced r.
    if (form & 1) cpu.SetNZCV(AddFlags(a, b, carry, sf));
    Report(rd, false, 8);
}

void A64Sim::de_LogicalShifted() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    const uint32_t type = Bits(w, 23, 22), imm6 = Bits(w, 15, 10);
    // Unlike add/subtract, the logical forms accept all four shift types, rotation included; just
    // the 32-bit amount is limited.
    if (!sf && imm6 >= 32) Refuse();
    const uint32_t opc = Bits(w, 30, 29), n = Bits(w, 21, 21), rm = Bits(w, 20, 16), rn = Bits(w, 9, 5),
                   rd = Bits(w, 4, 0);
    // The index joins sf, opc and the inversion bit. A 32-bit word with opc 1 and n 1 gives 3, the
    // orn32 entry.
    const uint32_t index = (sf ? 8 : 0) | (opc << 1) | n;
    static const char* const kTraces[16] = {
        "and32_shift()\n", "bic32_shift()\n", "orr32_shift()\n", "orn32_shift()\n",
        "eor32_shift()\n", "eon32_shift()\n", "ands32_shift()\n", "bics32_shift()\n",
        "and64_shift()\n", "bic64_shift()\n", "orr64_shift()\n", "orn64_shift()\n",
        "eor64_shift()\n", "eon64_shift()\n", "ands64_shift()\n", "bics64_shift()\n"};
    const bool setFlags = opc == 3;
    if (!setFlags) Print(kTraces[index]);
    if (!Known(rn, false) || !Known(rm, false)) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(rn, false), sf);
    uint64_t b = ShiftReg(cpu.ReadGR(rm, false), type, imm6, sf);
    if (setFlags) Print(kTraces[index]);
    // Inversion follows the shift, so the zeros shifted in turn into ones. Cutting to the width is
    // needed because ~ also sets bits 63..32 of a 32-bit operand.
    if (n) b = Width(~b, sf);
    uint64_t r;
    switch (opc) {
    case 1: r = a | b; break;
    case 2: r = a ^ b; break;
    // Both opc 0 and opc 3 are AND; they differ in whether the flags are written.
    default: r = a & b; break;
    }
    cpu.WriteGR(rd, false, r);
    if (setFlags) {
        const bool neg = sf ? (r >> 63) : (r >> 31);
        // N and Z come from the result, while C and V are cleared by leaving their bits out.
        cpu.SetNZCV((neg ? 8u : 0u) | (r == 0 ? 4u : 0u));
    }
    Report(rd, false, 8);
}

// Compares if the condition holds, otherwise loads the flags with the constant in the instruction.
// No general register is written on either path.
void A64Sim::CondCompare() {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 21) != 0x1D2 || (w & (1u << 10)) || (w & 0x10)) Refuse();
    Print("CondCompare()\n");
    // When the condition fails, the four low bits of the word become the flags as they are, and
    // the operands are not even checked with Known.
    if (!ConditionHolds(Bits(w, 15, 12))) {
        cpu.SetNZCV(Bits(w, 3, 0));
        return;
    }
    const bool sf = w >> 31;
    // With bit 11 set, bits 20..16 are a constant from 0 to 31 rather than a register number, so
    // Known must not be asked about them.
    if (!Known(Bits(w, 9, 5), false) || (!(w & (1u << 11)) && !Known(Bits(w, 20, 16), false))) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(Bits(w, 9, 5), false), sf);
    const uint64_t b = (w & (1u << 11)) ? Bits(w, 20, 16) : Width(cpu.ReadGR(Bits(w, 20, 16), false), sf);
    // Bit 30 set compares by subtraction; clear compares against the negated operand, which is an
    // addition.
    if (w & (1u << 30)) {
        if (sf) SetFlagsSub64(a, b); else SetFlagsSub32(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    } else {
        cpu.SetNZCV(AddFlags(a, b, 0, sf));
    }
}

void A64Sim::de_CondSelect() {
    const uint32_t w = curInsn;
    if ((w & (1u << 29)) || (w & (1u << 11))) Refuse();
    const bool sf = w >> 31;
    // The two low bits pick what happens to rm when the condition fails: 0 keeps it, 1 increments,
    // 2 inverts, 3 negates.
    const uint32_t index = (sf ? 4 : 0) | (Bits(w, 30, 30) << 1) | Bits(w, 10, 10);
    const uint32_t rd = Bits(w, 4, 0);
    // Both sources have to be known although one of them may go unused; the condition is evaluated
    // later.
    if (!Known(Bits(w, 9, 5), false) || !Known(Bits(w, 20, 16), false)) return SoftRefuse();
    const uint64_t a = Width(cpu.ReadGR(Bits(w, 9, 5), false), sf);
    const uint64_t m = Width(cpu.ReadGR(Bits(w, 20, 16), false), sf);
    uint64_t r;
    if (ConditionHolds(Bits(w, 15, 12))) {
        r = a;
    } else {
        switch (index & 3) {
        case 0: r = m; break;
        case 1: r = m + 1; break;
        case 2: r = ~m; break;
        default: r = 0 - m; break;
        }
        // Increment, inversion and negation can all spill past bit 31. For a 32-bit form
        // 0xFFFFFFFF + 1 must end as 0, not 0x100000000.
        r = Width(r, sf);
    }
    cpu.WriteGR(rd, false, r);
    if (index != 0) Report(rd, false, 8);
}

// Reverses the byte order of one word, 0x11223344 to 0x44332211; the 64-bit reversals are built
// from two calls.
uint32_t A64Sim::rev32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Halving search over the possible counts.
uint32_t A64Sim::CountLeadingSignBits32(uint32_t v) {
    // The count includes the sign bit itself, so it is at least 1. 0x00F00000 gives 8: the step of
    // 16 finds set bits, the step of 8 finds none and shifts, and the smaller steps then find set
    // bits at the top.
    const uint32_t x = (v >> 31) ? ~v : v;  // leading sign bits become leading zeros
    // All-zero needs its own answer, as the loop can add up to 31 at most (16 + 8 + 4 + 2 + 1).
    if (x == 0) return 32;
    uint32_t n = 0;
    uint32_t y = x;
    for (uint32_t step = 16; step; step >>= 1) {
        if ((y >> (32 - step)) == 0) {
            n += step;
            y <<= step;
        }
    }
    return n;
}

uint32_t A64Sim::CountLeadingSignBits64(uint64_t v) {
    const uint64_t x = (v >> 63) ? ~v : v;
    // As in the 32-bit version, the steps alone would stop at 63.
    if (x == 0) return 64;
    uint32_t n = 0;
    uint64_t y = x;
    for (uint32_t step = 32; step; step >>= 1) {
        if ((y >> (64 - step)) == 0) {
            n += step;
            y <<= step;
        }
    }
    return n;
}

void A64Sim::de_DataProc1Source() {
    const uint32_t w = curInsn;
    if ((w & (1u << 29)) || Bits(w, 20, 16) != 0 || Bits(w, 15, 13) != 0) Refuse();
    const bool sf = w >> 31;
    // The index is the opcode with 8 added for 64-bit forms, so 2 reverses a word and 10 reverses
    // each of two words.
    const uint32_t index = (sf ? 8 : 0) | Bits(w, 12, 10);
    const uint32_t rd = Bits(w, 4, 0);
    if (index == 3 || index == 6 || index == 7 || index == 14 || index == 15) Refuse();
    if (!Known(Bits(w, 9, 5), false)) return SoftRefuse();
    const uint64_t v = cpu.ReadGR(Bits(w, 9, 5), false);
    const uint32_t v32 = static_cast<uint32_t>(v);
    uint64_t r = 0;
    switch (index) {
    case 0:
        for (int i = 0; i < 32; ++i) r |= static_cast<uint64_t>((v32 >> i) & 1) << (31 - i);
        break;
    case 1: r = ((v32 >> 8) & 0x00FF00FFu) | ((v32 << 8) & 0xFF00FF00u); break;
    case 2: r = rev32(v32); break;
    // The helper counts copies of the sign bit, which equals the leading zeros just when the top
    // bit is 0. With the top bit set it would count ones, so the answer 0 is given directly.
    case 4: r = (v32 >> 31) ? 0 : CountLeadingSignBits32(v32); break;
    // This count excludes the sign bit, hence the minus one: 0 and 0xFFFFFFFF both give 31.
    case 5: r = CountLeadingSignBits32(v32) - 1; break;
    case 8:
        for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
        break;
    case 9: r = ((v >> 8) & 0x00FF00FF00FF00FFULL) | ((v << 8) & 0xFF00FF00FF00FF00ULL); break;
    // Each word's bytes reversed, the high word included.
    case 10: r = (static_cast<uint64_t>(rev32(static_cast<uint32_t>(v >> 32))) << 32) | rev32(v32); break;
    // A full reversal also swaps the halves: the reversed low word becomes the high word.
    case 11: r = (static_cast<uint64_t>(rev32(v32)) << 32) | rev32(static_cast<uint32_t>(v >> 32)); break;
    case 12: r = (v >> 63) ? 0 : CountLeadingSignBits64(v); break;
    default: r = CountLeadingSignBits64(v) - 1; break;
    }
    cpu.WriteGR(rd, false, r);
    Report(rd, false, 8);
}

void A64Sim::de_DataProc2Source() {
    const uint32_t w = curInsn;
    if ((w & (1u << 29)) || (w & (1u << 15)) || (w & (1u << 14)) || (w & (1u << 12))) Refuse();
    const bool sf = w >> 31;
    const uint32_t index = (sf ? 8 : 0) | (Bits(w, 13, 13) << 2) | Bits(w, 11, 10);
    const uint32_t rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    uint64_t r = 0;
    switch (index) {
    case 2: case 3: {
        if (!Known(rn, false) || !Known(rm, false)) return SoftRefuse();
        const uint32_t a = static_cast<uint32_t>(cpu.ReadGR(rn, false));
        const uint32_t b = static_cast<uint32_t>(cpu.ReadGR(rm, false));
        // A64 division by zero yields 0 and does not trap, whereas the host division would be
        // undefined, so the divisor is tested first.
        if (b == 0) {
            r = 0;
        } else if (index == 2) {
            r = a / b;
        } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
            // The quotient 2^31 does not fit a signed word. C++ leaves that division undefined, so
            // the wrapped value A64 defines is given directly.
            r = 0x80000000u;
        } else {
            r = static_cast<uint32_t>(static_cast<int32_t>(a) / static_cast<int32_t>(b));
        }
        break;
    }
    case 10: case 11: {
        // Division by zero gives 0 without looking at the dividend.
        if (!Known(rm, false)) return SoftRefuse();
        const uint64_t b = cpu.ReadGR(rm, false);
        if (b == 0) {
            r = 0;
            break;
        }
        if (!Known(rn, false)) return SoftRefuse();
        const uint64_t a = cpu.ReadGR(rn, false);
        if (index == 10)
            r = a / b;
        else if (a == 0x8000000000000000ULL && b == ~0ULL)
            r = a;
        else
            r = static_cast<uint64_t>(static_cast<int64_t>(a) / static_cast<int64_t>(b));
        break;
    }
    case 4: case 5: case 6: case 7: case 12: case 13: case 14: case 15: {
        if (!Known(rm, false) || !Known(rn, false)) return SoftRefuse();
        const uint64_t amount = cpu.ReadGR(rm, false);
        const uint64_t a = cpu.ReadGR(rn, false);
        // The low two index bits match ShiftReg's type numbers. The amount is reduced while still
        // 64 bits wide; a 32-bit shift by 33 shifts by 1.
        r = ShiftReg(a, index & 3, static_cast<uint32_t>(amount % (sf ? 64 : 32)), sf);
        break;
    }
    default: Refuse();
    }
    cpu.WriteGR(rd, false, r);
    if (index != 12) Report(rd, false, 8);
}

namespace {
// High half of the unsigned 128-bit product, from four 32-bit partial products.
uint64_t MulHigh(uint64_t a, uint64_t b, uint64_t& low) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Collects what lands in bits 32..63 of the product. Three terms below 2^32 cannot overflow,
    // and the part above bit 31 is the carry into the high half. For two operands of all ones, mid
    // is 0x100000000, the low half 1 and the high half 0xFFFFFFFFFFFFFFFE.
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    low = (mid << 32) | (p00 & 0xFFFFFFFFu);
    return p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}
}  // namespace

void A64Sim::smulh() {
    const uint32_t w = curInsn;
    if (!Known(Bits(w, 9, 5), false) || !Known(Bits(w, 20, 16), false)) return SoftRefuse();
    const uint64_t a = cpu.ReadGR(Bits(w, 9, 5), false);
    const uint64_t b = cpu.ReadGR(Bits(w, 20, 16), false);
    if (Bits(w, 14, 10) != 31) Refuse();
    Print("smulh()\n");
    const bool na = a >> 63, nb = b >> 63;
    uint64_t low;
    // Multiplies magnitudes and restores the sign afterwards. Negating the most negative value
    // leaves 2^63, which is its right magnitude when read as unsigned.
    uint64_t high = MulHigh(na ? 0 - a : a, nb ? 0 - b : b, low);
    if (na != nb) {
        // Negates the 128-bit product: the +1 of the two's complement reaches the high half just
        // when the low half is zero. For -1 times 1, high 0 and low 1 give all ones.
        high = ~high + (low == 0 ? 1 : 0);
    }
    const uint32_t rd = Bits(w, 4, 0);
    cpu.WriteGR(rd, false, high);
    Report(rd, false, 8);
}

void A64Sim::de_DataProc3Source() {
    const uint32_t w = curInsn;
    if (Bits(w, 30, 29) != 0) Refuse();
    const bool sf = w >> 31;
    const uint32_t op31 = Bits(w, 23, 21), o0 = Bits(w, 15, 15);
    const uint32_t rm = Bits(w, 20, 16), ra = Bits(w, 14, 10), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    if (!sf) {
        if (op31 != 0) Refuse();
        Print(o0 ? "msub32()\n" : "madd32()\n");
        if (!KnownAll(ra, rn, rm)) return SoftRefuse();
        const uint32_t a = static_cast<uint32_t>(cpu.ReadGR(ra, false));
        const uint32_t n = static_cast<uint32_t>(cpu.ReadGR(rn, false));
        const uint32_t m = static_cast<uint32_t>(cpu.ReadGR(rm, false));
        // Unsigned wraparound is enough, since the low 32 bits of a product are the same for
        // signed and unsigned operands.
        const uint32_t r = o0 ? a - n * m : a + n * m;
        cpu.WriteGR(rd, false, r);
        Report(rd, false, 8);
        return;
    }
    // The key is op31 followed by o0, so each add/subtract pair shares a case and o0 chooses
    // between them.
    const uint32_t key = (op31 << 1) | o0;
    switch (key) {
    case 0: case 1: {
        Print(o0 ? "msub64()\n" : "madd64()\n");
        if (!KnownAll(ra, rn, rm)) return SoftRefuse();
        const uint64_t a = cpu.ReadGR(ra, false), n = cpu.ReadGR(rn, false), m = cpu.ReadGR(rm, false);
        cpu.WriteGR(rd, false, o0 ? a - n * m : a + n * m);
        break;
    }
    case 2: case 3: {
        if (!KnownAll(ra, rn, rm)) return SoftRefuse();
        const uint64_t a = cpu.ReadGR(ra, false);
        // Just the low words are multiplied, taken as signed, and the accumulator is 64 bits wide.
        // 0xFFFFFFFF times 2 contributes -2 here but 0x1FFFFFFFE in the unsigned pair below.
        const uint64_t n = SignExtend(cpu.ReadGR(rn, false), 32), m = SignExtend(cpu.ReadGR(rm, false), 32);
        cpu.WriteGRLoad(rd, false, o0 ? a - n * m : a + n * m);
        break;
    }
    // This handler writes and reports its own result, so it returns past the shared Report at the
    // end.
    case 4: smulh(); return;
    case 10: case 11: {
        Print(o0 ? "umsubl()\n" : "umaddl()\n");
        if (!KnownAll(ra, rn, rm)) return SoftRefuse();
        const uint64_t a = cpu.ReadGR(ra, false);
        const uint64_t n = cpu.ReadGR(rn, false) & 0xFFFFFFFFu, m = cpu.ReadGR(rm, false) & 0xFFFFFFFFu;
        cpu.WriteGR(rd, false, o0 ? a - n * m : a + n * m);
        break;
    }
    case 12: {
        if (ra != 31) Refuse();
        Print("umulh()\n");
        if (!Known(rn, false) || !Known(rm, false)) return SoftRefuse();
        const uint64_t n = cpu.ReadGR(rn, false), m = cpu.ReadGR(rm, false);
        uint64_t low;
        cpu.WriteGR(rd, false, MulHigh(n, m, low));
        break;
    }
    default: Refuse();
    }
    Report(rd, false, 8);
}
