// ARMv6 media additions to the A32 set: MOVW/MOVT, parallel add and
// subtract, extends, byte reverses, SEL, RBIT and the bit fields.
#include <cstdio>

#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_fields.h"

namespace {

using namespace armfields;

void Trace(const char* text) {
    if (G_trace & 0x1) std::fputs(text, stdout);
}

uint32_t Reverse(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1) << (31 - i);
    return r;
}

int32_t SatLane(int32_t v, int bits) {
    const int32_t hi = (1 << (bits - 1)) - 1, lo = -(1 << (bits - 1));
    return v > hi ? hi : v < lo ? lo : v;
}

bool IsExtendForm(uint32_t word) {
    const uint32_t f = Bits(word, 11, 4);
    return f == 0x07 || f == 0x47 || f == 0x87 || f == 0xC7;
}

}  // namespace

instKind Mpu_ARM::ExecuteMediaV6(uint32_t word) {
    const uint32_t op = Bits(word, 27, 20), f = Bits(word, 11, 4), b47 = Bits(word, 7, 4);
    const int32_t rd = static_cast<int32_t>(Bits(word, 15, 12)), rn = static_cast<int32_t>(Bits(word, 19, 16));
    const int32_t rm = static_cast<int32_t>(word & 15);
    auto unknown = [&]() -> instKind {
        if (G_trace & 0x1) std::printf("Unhandled v6 insn: UNKNOWN: %08x\n", word);
        return 0;
    };
    auto r15Unknown = [&]() -> instKind {
        m_bModeWidthChanged = 0;
        return unknown();
    };
    // Extends: v from the rotated source, plus Rn unless Rn is r15.
    auto extend = [&](bool isSigned, bool half) -> instKind {
        if (!Known(rm)) return 7;
        const uint32_t x = Ror(R(rm), 8 * Bits(word, 11, 10));
        const uint32_t v = half ? (isSigned ? static_cast<uint32_t>(static_cast<int16_t>(x)) : x & 0xFFFF)
                                : (isSigned ? static_cast<uint32_t>(static_cast<int8_t>(x)) : x & 0xFF);
        if (rn == 15)
            m_regs->Set(rd, v);
        else if (Known(rn))
            m_regs->Set(rd, R(rn) + v);
        return 7;
    };
    auto saturateForm = [&](const char* text) -> instKind {
        if (f == 0x01 || f == 0xF3 || Bits(word, 6, 4) == 7) {
            Trace(text);
            return 0;
        }
        return unknown();
    };

    switch (op) {
        case 0x30:
            m_regs->Set(rd, (Bits(word, 19, 16) << 12) | (word & 0xFFF));
            return 3;
        case 0x34:
            if (!Known(rd)) return 3;
            m_regs->SetHigh(rd, (Bits(word, 19, 16) << 12) | (word & 0xFFF));
            m_refAdr = R(rd);
            return 14;
        case 0x61:
            Trace("Unhandled v6 insn: sadd/ssub\n");
            return unknown();
        case 0x62: {
            if (rd == 15 || rn == 15 || rm == 15 || !Known(rn) || !Known(rm)) return unknown();
            const uint32_t a = R(rn), b = R(rm);
            auto h = [](uint32_t v, int i) { return static_cast<int32_t>(static_cast<int16_t>(v >> (16 * i))); };
            auto y = [](uint32_t v, int i) { return static_cast<int32_t>(static_cast<int8_t>(v >> (8 * i))); };
            auto packH = [](int32_t lo, int32_t hi) {
                return (static_cast<uint32_t>(SatLane(lo, 16)) & 0xFFFF) | (static_cast<uint32_t>(SatLane(hi, 16)) << 16);
            };
            uint32_t r = 0;
            switch (f) {
                case 0xF1: r = packH(h(a, 0) + h(b, 0), h(a, 1) + h(b, 1)); break;
                case 0xF3: r = packH(h(a, 0) - h(b, 1), h(a, 1) + h(b, 0)); break;
                case 0xF5: r = packH(h(a, 0) + h(b, 1), h(a, 1) - h(b, 0)); break;
                case 0xF7: r = packH(h(a, 0) - h(b, 0), h(a, 1) - h(b, 1)); break;
                case 0xF9:
                case 0xFF:
                    for (int i = 0; i < 4; ++i) {
                        const int32_t v = f == 0xF9 ? y(a, i) + y(b, i) : y(a, i) - y(b, i);
                        r |= (static_cast<uint32_t>(SatLane(v, 8)) & 0xFF) << (8 * i);
                    }
                    break;
                default: return unknown();
            }
            m_regs->Set(rd, r);
            return 7;
        }
        case 0x63:
            Trace("Unhandled v6 insn: shadd/shsub\n");
            return unknown();
        case 0x65: {
            if (Bits(word, 11, 8) != 0xF) return unknown();
            if (rd == 15 || rn == 15 || rm == 15) return r15Unknown();
            if (!Known(rn) || !Known(rm) || (b47 != 1 && b47 != 7 && b47 != 9 && b47 != 15)) return unknown();
            const uint32_t a = R(rn), b = R(rm);
            const bool add = b47 == 1 || b47 == 9, bytes = b47 >= 9;
            uint32_t r = 0, ge = 0;
            const int lanes = bytes ? 4 : 2, width = bytes ? 8 : 16;
            const uint32_t mask = bytes ? 0xFF : 0xFFFF;
            for (int i = 0; i < lanes; ++i) {
                const uint32_t x = (a >> (width * i)) & mask, z = (b >> (width * i)) & mask;
                const int32_t v = add ? static_cast<int32_t>(x + z) : static_cast<int32_t>(x) - static_cast<int32_t>(z);
                r |= (static_cast<uint32_t>(v) & mask) << (width * i);
                const bool set = add ? static_cast<uint32_t>(v) > mask : v >= 0;
                if (set) ge |= bytes ? 1u << i : 3u << (2 * i);
            }
            m_regs->Set(rd, r);
            m_uCpsr = (m_uCpsr & ~0xF0000u) | (ge << 16);
            return 7;
        }
        case 0x68:
            if (Bits(word, 6, 4) == 3) {
                if (rd == 15 || rn == 15 || rm == 15) return r15Unknown();
                if (!Known(rn) || !Known(rm)) return 7;
                uint32_t r = 0;
                for (int i = 0; i < 4; ++i) {
                    const uint32_t from = (m_uCpsr >> (16 + i)) & 1 ? R(rn) : R(rm);
                    r |= from & (0xFFu << (8 * i));
                }
                m_regs->Set(rd, r);
                return 7;
            }
            if (Bits(word, 5, 4) == 1) {
                Trace("PKH: not yet implemeted\n");
                return unknown();
            }
            if (Bits(word, 6, 4) == 7) {
                Trace("SXT: not yet implemeted\n");
                return unknown();
            }
            return unknown();
        case 0x6A:
            if (IsExtendForm(word)) return extend(true, false);
            return saturateForm("Unhandled v6 insn: ssat\n");
        case 0x6B:
            if (IsExtendForm(word)) return extend(true, true);
            if (f == 0xF3 || f == 0xFB) {
                if (Bits(word, 19, 16) != 0xF) return unknown();
                if (rd == 15 || rm == 15) return r15Unknown();
                if (Known(rm)) {
                    const uint32_t v = R(rm);
                    m_regs->Set(rd, f == 0xF3 ? __builtin_bswap32(v)
                                              : ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu));
                }
                return 7;
            }
            return unknown();
        case 0x6C:
            Trace("Unhandled v6 insn: uxtb16/uxtab16\n");
            return unknown();
        case 0x6E:
            if (IsExtendForm(word)) return extend(false, false);
            return saturateForm("Unhandled v6 insn: usat\n");
        case 0x6F:
            if (IsExtendForm(word)) return extend(false, true);
            if (f == 0xF3) {
                if (Bits(word, 19, 16) != 0xF) return unknown();
                if (Known(rm)) m_regs->Set(rd, Reverse(R(rm)));
                return 7;
            }
            if (f == 0xFB) {
                Trace("Unhandled v6 insn: revsh\n");
                return 0;
            }
            return unknown();
        case 0x70:
            Trace("Unhandled v6 insn: smuad/smusd/smlad/smlsd\n");
            return unknown();
        case 0x74:
            Trace("Unhandled v6 insn: smlald/smlsld\n");
            return unknown();
        case 0x75:
            Trace("Unhandled v6 insn: smmla/smmls/smmul\n");
            return unknown();
        case 0x78:
            Trace("Unhandled v6 insn: usad/usada8\n");
            return unknown();
        case 0x7A: case 0x7B: case 0x7E: case 0x7F: {
            if (Bits(word, 6, 4) != 5) return unknown();
            if (rd == 15 || rm == 15) m_bModeWidthChanged = 0;
            if (!Known(rm)) return 7;
            const uint32_t lsb = Bits(word, 11, 7), width = Bits(word, 20, 16) + 1;
            const uint64_t field = (uint64_t{R(rm)} >> lsb) & ((uint64_t{1} << width) - 1);
            uint32_t v = static_cast<uint32_t>(field);
            if (op <= 0x7B && width < 32 && (field >> (width - 1)) & 1) v |= ~0u << width;
            m_regs->Set(rd, v);
            return 7;
        }
        case 0x7C: case 0x7D: {
            if (Bits(word, 6, 4) != 1) return unknown();
            const uint32_t lsb = Bits(word, 11, 7), msb = Bits(word, 20, 16);
            if (rd == 15 || lsb > msb) m_bModeWidthChanged = 0;
            if (!Known(rd)) return 7;
            const uint32_t bits = lsb > msb ? 0 : msb - lsb + 1;
            const uint32_t low = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            const uint32_t mask = static_cast<uint32_t>(uint64_t{low} << lsb);
            m_regs->And(rd, ~mask);
            if (rm == 15 || !Known(rm)) return 7;
            m_regs->Or(rd, static_cast<uint32_t>(uint64_t{R(rm) & low} << lsb));
            return 7;
        }
        default:
            return unknown();
    }
}
