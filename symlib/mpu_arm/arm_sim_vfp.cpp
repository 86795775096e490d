// VFP register transfers and loads and stores: values and pointers that pass
// through VFP registers, and spills with VPUSH/VSTM, stay known.
#include <cstdio>

#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_fields.h"

namespace {

using namespace armfields;

void MoveTrace(uint32_t word) {
    if (G_trace & 0x4) std::printf("VFP: Unimplemented move insn %x\n", Bits(word, 27, 20));
}

void Unimplemented(uint32_t word) {
    if (G_trace & 0x4) std::printf("VFP: Unimplemented: %0x\n", Bits(word, 24, 20));
}

}  // namespace

void Mpu_ARM::ExecuteVfpMove(uint32_t word) {
    const uint32_t op8 = Bits(word, 27, 20);
    const int32_t rt = static_cast<int32_t>(Bits(word, 15, 12)), rt2 = static_cast<int32_t>(Bits(word, 19, 16));
    if (op8 == 0xC4 || op8 == 0xC5) {
        const uint32_t form = Bits(word, 11, 4);
        const bool toCore = op8 == 0xC5;
        if (form == 0xA1 || form == 0xA3) {
            const uint32_t m = (Bits(word, 3, 0) << 1) | Bit(word, 5);  // at most 31: m + 1 stays in the bank
            if (toCore) {
                m_regs->Set(rt, m_uVfpRegs[m]);
                m_regs->Set(rt2, m_uVfpRegs[m + 1]);
            } else if (Known(rt) && Known(rt2)) {
                m_uVfpRegs[m] = R(rt);
                m_uVfpRegs[m + 1] = R(rt2);
            }
        } else if (form == 0xB1 || form == 0xB3) {
            const uint32_t m = (Bit(word, 5) << 4) | Bits(word, 3, 0);
            if (toCore) {
                m_regs->Set(rt, m_uVfpRegs[2 * m]);
                m_regs->Set(rt2, m_uVfpRegs[2 * m + 1]);
            } else if (Known(rt) && Known(rt2)) {
                m_uVfpRegs[2 * m] = R(rt);
                m_uVfpRegs[2 * m + 1] = R(rt2);
            }
        } else {
            MoveTrace(word);
        }
        return;
    }
    if (op8 == 0xE0 || op8 == 0xE1) {
        const uint32_t n = (Bits(word, 19, 16) << 1) | Bit(word, 7);
        const bool standard = Bits(word, 6, 0) == 0x10 && Bits(word, 11, 8) == 10;
        // Other encodings are moved the same way; the trace only says so.
        if (!standard) MoveTrace(word);
        if (op8 == 0xE1)
            m_regs->Set(rt, m_uVfpRegs[n]);
        else if (Known(rt))
            m_uVfpRegs[n] = R(rt);
        return;
    }
    MoveTrace(word);
}

void Mpu_ARM::ExecuteVfpLoadStore(uint32_t word, uint32_t) {
    if ((word >> 28) == 0xF) {
        if (G_trace & 0x1) std::printf("UNDEFINED VFP instruction\n");
        return;
    }
    if (Bits(word, 27, 25) != 6) {
        if (G_trace & 0x1) std::printf("ISE: VFP handler called incorrectly\n");
        return;
    }
    const uint32_t op5 = Bits(word, 24, 20);
    const int32_t rn = static_cast<int32_t>(Bits(word, 19, 16));
    const uint32_t imm8 = word & 0xFF, offset = 4 * imm8;
    const bool dbl = Bit(word, 8);
    const uint32_t vd = Bits(word, 15, 12), d = Bit(word, 22);
    const uint32_t first = dbl ? (d << 4) | vd : (vd << 1) | d;
    // A transfer list never runs past s31/d31, whatever imm8 says.
    uint32_t count = dbl ? imm8 / 2 : imm8;
    if (first + count > 32) count = 32 - first;
    const bool vfpCop = Bits(word, 11, 9) == 5;
    const bool be = m_bBigEndian;

    // Word index of register i's half (0: first in memory) in m_uVfpRegs.
    auto wordIndex = [&](uint32_t reg, uint32_t half) {
        if (!dbl) return reg;
        return 2 * reg + (be ? 1 - half : half);
    };
    auto store = [&](uint32_t address) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t reg = first + i;
            for (uint32_t h = 0; h < (dbl ? 2u : 1u); ++h) {
                if (Write32(address, m_uVfpRegs[wordIndex(reg, h)]) != 0) return;
                address += 4;
            }
        }
    };
    auto load = [&](uint32_t address) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t reg = first + i;
            uint32_t v;
            if (Read32(address, v) != 0) return;
            m_uVfpRegs[wordIndex(reg, 0)] = v;
            address += 4;
            if (dbl) {
                Read32(address, v);  // a failed second half reads as 0
                m_uVfpRegs[wordIndex(reg, 1)] = v;
                address += 4;
            }
        }
    };

    switch (op5) {
        case 8: case 10: case 12: case 14: {
            if (!Known(rn)) return;
            const uint32_t start = R(rn);
            if (Bit(word, 21)) m_regs->Update(rn, start + offset);
            store(start);
            return;
        }
        case 9: case 13:
            if (!Known(rn)) return;
            load(R(rn));
            return;
        case 11: case 15: {
            if (rn != 13 && (!vfpCop || !Known(rn))) {
                if (!vfpCop) Unimplemented(word);
                return;
            }
            const uint32_t start = R(rn);
            m_regs->Update(rn, start + offset);
            load(start);
            return;
        }
        case 19: case 23: {
            if (!Known(rn)) return;
            const uint32_t start = R(rn) - offset;
            m_regs->Update(rn, start);
            load(start);
            return;
        }
        case 18: case 22: {
            if (rn != 13 && (!vfpCop || !Known(rn))) {
                if (!vfpCop) Unimplemented(word);
                return;
            }
            const uint32_t start = R(rn) - offset;
            m_regs->Update(rn, start);
            store(start);
            return;
        }
        case 16: case 20: case 24: case 28:
        case 17: case 21: case 25: case 29: {
            if (!Known(rn)) return;
            // r15 as base is word-aligned: the Thumb PC may be 2 past a word.
            uint32_t base = R(rn);
            if (rn == 15) base &= ~3u;
            const uint32_t address = Bit(word, 23) ? base + offset : base - offset;
            const uint32_t reg = dbl ? (d << 4) | vd : (vd << 1) | d;
            if (!Bit(word, 20)) {
                if (WriteWordRecorded(address, m_uVfpRegs[wordIndex(reg, 0)], 0) != 0 ||
                    (dbl && Write32(address + 4, m_uVfpRegs[wordIndex(reg, 1)]) != 0))
                    Unimplemented(word);
                return;
            }
            const uint32_t a = address & ~3u;
            uint32_t v;
            if (!dbl) {
                if (Read32(a, v) != 0) {
                    Unimplemented(word);
                    return;
                }
                m_memAdr = a;
                m_memAccess = 15;
                m_uVfpRegs[reg] = v;
                return;
            }
            // The high half first.
            const uint32_t hiAt = be ? a : a + 4, loAt = be ? a + 4 : a;
            if (Read32(hiAt, v) != 0) {
                Unimplemented(word);
                return;
            }
            m_memAdr = hiAt;
            m_memAccess = 15;
            m_uVfpRegs[2 * reg + 1] = v;
            Read32(loAt, v);
            m_uVfpRegs[2 * reg] = v;
            return;
        }
        default:
            Unimplemented(word);
            return;
    }
}
