#include "mpu_arm/arm_written_regs.h"

#include "mpu_arm/arm_fields.h"

namespace {
using namespace armfields;
constexpr uint32_t kNotSpPc = ~((1u << 13) | (1u << 15)) & 0xFFFFu;

uint32_t Reg(uint32_t n) { return (1u << (n & 15)) & kNotSpPc; }

uint32_t Thumb16(uint32_t h) {
    const uint32_t lo0 = h & 7, hi8 = Bits(h, 10, 8);
    if (h < 0x2000) return Reg(lo0);                                 // shifts, ADD, SUB
    if (h < 0x2800) return Reg(hi8);                                 // MOV
    if (h < 0x3000) return 0;                                        // CMP
    if (h < 0x4000) return Reg(hi8);                                 // ADD, SUB immediate
    if (h < 0x4400) {
        const uint32_t op = Bits(h, 9, 6);
        return op == 8 || op == 10 || op == 11 ? 0 : Reg(lo0);      // TST CMP CMN write nothing
    }
    if (h < 0x4800) {
        const uint32_t sub = Bits(h, 9, 8), rd = (Bit(h, 7) << 3) | lo0;
        if (sub == 1) return 0;
        if (sub == 3) return Bit(h, 7) ? 0xFu | Reg(14) : 0;         // BLX: as a call
        return Reg(rd);
    }
    if (h < 0x5000) return Reg(hi8);                                 // LDR literal
    if (h < 0x6000) return Bits(h, 11, 9) >= 3 ? Reg(lo0) : 0;       // register-offset loads
    if (h < 0x9000) return Bit(h, 11) ? Reg(lo0) : 0;                // immediate-offset loads
    if (h < 0xA000) return Bit(h, 11) ? Reg(hi8) : 0;                // SP-relative loads
    if (h < 0xB000) return Reg(hi8);                                 // ADR, ADD from SP
    if (h < 0xC000) {
        if ((h & 0xFE00) == 0xBC00) return h & 0xFF & kNotSpPc;      // POP
        if ((h & 0xFF00) == 0xB200 || (h & 0xFF00) == 0xBA00) return Reg(lo0);  // extends, REV
        return 0;
    }
    if (h < 0xD000) {
        if (!Bit(h, 11)) return Reg(hi8);                            // STM writes back
        return (h & 0xFF) | ((h >> hi8) & 1 ? 0 : Reg(hi8));         // LDM: its list, the base
    }
    return 0;
}

uint32_t Thumb32(uint32_t h1, uint32_t h2) {
    const uint32_t rn = h1 & 15, rd = Bits(h2, 11, 8), rt = Bits(h2, 15, 12);
    if (h1 >= 0xE800 && h1 < 0xEA00) {
        const bool load = Bit(h1, 4), w = Bit(h1, 5);
        const bool multiple = (h1 >= 0xE880 && h1 < 0xE8C0) || (h1 >= 0xE900 && h1 < 0xE940);
        if (multiple) return (load ? h2 & kNotSpPc : 0) | (w ? Reg(rn) : 0);
        if (h1 >= 0xE8D0 && h1 < 0xE8E0 && (h2 & 0xFFE0) == 0xF000) return 0;  // TBB, TBH
        const bool dual = (h1 >= 0xE840 && h1 < 0xE880) || h1 >= 0xE8C0;
        if (!dual) return load ? Reg(rt) : Reg(rd);                  // exclusives: data or status
        return (load ? Reg(rt) | Reg(rd) : 0) | (w ? Reg(rn) : 0);
    }
    if (h1 >= 0xEA00 && h1 < 0xEC00) return Reg(rd);                 // shifted register (compares: PC)
    if (h1 >= 0xF000 && h1 < 0xF800) return Bit(h2, 15) ? (Bit(h2, 14) ? 0xFu | Reg(14) : 0) : Reg(rd);
    if (h1 >= 0xF800 && h1 < 0xFA00) {
        uint32_t mask = Bit(h1, 4) ? Reg(rt) : 0;
        // The 8-bit offset forms of the plain encodings write back with P clear or W set.
        if (!Bit(h1, 7) && Bit(h2, 11) && (!Bit(h2, 10) || Bit(h2, 8))) mask |= Reg(rn);
        return mask;
    }
    if (h1 >= 0xFA00 && h1 < 0xFB80) return Reg(rd);                 // register forms, multiplies
    if (h1 >= 0xFB80 && h1 < 0xFC00) return Reg(rd) | Reg(rt);      // long multiplies
    return 0;
}
}  // namespace

uint32_t ThumbWrittenRegs(uint16_t h1, uint16_t h2) {
    return IsThumb32Prefix(h1) ? Thumb32(h1, h2) : Thumb16(h1);
}

uint32_t ArmWrittenRegs(uint32_t w) {
    if ((w >> 28) == 0xF) return 0;
    const uint32_t rd = Bits(w, 15, 12), rn = Bits(w, 19, 16);
    const uint32_t op = Bits(w, 27, 25);
    switch (op) {
        case 0:
        case 1: {
            if (op == 0 && Bits(w, 7, 4) == 9) {
                if (Bits(w, 24, 23) == 0) return Reg(rn);                        // MUL, MLA
                if (Bits(w, 24, 23) == 1) return Reg(rn) | Reg(rd);              // long multiplies
                return Reg(rd);                                                   // SWP
            }
            if (op == 0 && Bit(w, 7) && Bit(w, 4)) {
                const bool load = Bit(w, 20), wb = !Bit(w, 24) || Bit(w, 21);
                uint32_t mask = wb ? Reg(rn) : 0;
                if (load) mask |= Reg(rd);
                else if (Bits(w, 6, 5) == 2) mask |= Reg(rd) | Reg(rd + 1);      // LDRD
                return mask;
            }
            if (Bits(w, 24, 23) == 2 && !Bit(w, 20)) {
                if (op == 0 && Bits(w, 7, 4) == 0 && !Bit(w, 21)) return Reg(rd);  // MRS
                if (op == 0 && Bits(w, 7, 4) == 3) return 0xFu | Reg(14);        // BLX: as a call
                if (op == 0 && (Bits(w, 7, 4) == 1 && Bits(w, 22, 21) == 3)) return Reg(rd);  // CLZ
                if (op == 0 && (Bits(w, 7, 4) == 5 || Bit(w, 7))) return Reg(op == 0 && Bits(w, 7, 4) == 5 ? rd : rn);
                if (op == 1 && Bits(w, 22, 21) == 0) return Reg(rd);              // MOVW
                if (op == 1 && Bits(w, 22, 21) == 2) return Reg(rd);              // MOVT
                return 0;
            }
            const uint32_t opc = Bits(w, 24, 21);
            return opc >= 8 && opc <= 11 ? 0 : Reg(rd);
        }
        case 2:
        case 3: {
            if (op == 3 && Bit(w, 4)) return Reg(rd) | Reg(rn);                  // media: one of them
            const bool load = Bit(w, 20), wb = !Bit(w, 24) || Bit(w, 21);
            return (load ? Reg(rd) : 0) | (wb ? Reg(rn) : 0);
        }
        case 4: return (Bit(w, 20) ? w & kNotSpPc : 0) | (Bit(w, 21) ? Reg(rn) : 0);
        case 5: return Bit(w, 24) ? Reg(14) : 0;
        case 7: return Bits(w, 27, 24) == 0xE && Bit(w, 20) && Bit(w, 4) ? Reg(rd) : 0;  // MRC
        default: return 0;
    }
}

namespace {
// r4-r11; LR is not kept: a BX LR after the epilogue must not read as a jump
// to the return address of an earlier call.
constexpr uint32_t kCalleeSaved = 0x0FF0u;
}

uint32_t ArmRestoredRegs(uint32_t word) {
    // LDMIA/LDMIB SP! (POP): condition not 0xF, 100P U0W1 with Rn = 13.
    if ((word >> 28) == 0xF || (word & 0x0E7F0000u) != 0x083D0000u) return 0;
    return word & kCalleeSaved;
}

uint32_t ThumbRestoredRegs(uint16_t h1, uint16_t h2) {
    if ((h1 & 0xFE00) == 0xBC00) return (h1 & 0xF0) & kCalleeSaved;  // POP: r4-r7 of r0-r7
    if (h1 == 0xE8BD) return h2 & kCalleeSaved;                       // LDMIA.W SP!
    if (h1 == 0xF85D && (h2 & 0x0FFF) == 0x0B04) return Reg(Bits(h2, 15, 12)) & kCalleeSaved;  // POP.W one
    return 0;
}
