/*
 * Computes how many bytes one 64-bit x86 instruction takes, without working out what it does.
 * InstructionLength steps over the prefixes, picks the opcode map, and lets the tables say whether
 * a ModRM byte and an immediate follow; ModrmBytes adds the SIB byte and displacement. A result of
 * 0 means that the bytes ran out or the form is not one it accepts, so a caller must stop there
 * rather than step on by it.
 */
#include "mpu_x86_64/x86_64_length.h"

#include <array>
#include <initializer_list>

namespace X86_64 {

namespace {

using Set = std::array<bool, 256>;

// Ranges include both ends, so {0x70, 0x7F} marks 16 opcodes. The tables are built at compile
// time, where a code outside 0 to 255 would not compile.
constexpr Set Of(std::initializer_list<int> codes, std::initializer_list<std::array<int, 2>> ranges = {}) {
    Set s{};
    for (int c : codes) s[static_cast<size_t>(c)] = true;
    for (const auto& r : ranges)
        for (int c = r[0]; c <= r[1]; ++c) s[static_cast<size_t>(c)] = true;
    return s;
}

// One-byte opcodes: which take a ModRM byte, an 8-bit immediate, or an
// immediate of the operand size (2 or 4 bytes).
constexpr Set kModrm1 = Of({0x63, 0x69, 0x6B, 0x80, 0x81, 0x83, 0xC0, 0xC1, 0xC6, 0xC7, 0xF6, 0xF7, 0xFE, 0xFF},
                           {{0x00, 0x03}, {0x08, 0x0B}, {0x10, 0x13}, {0x18, 0x1B}, {0x20, 0x23}, {0x28, 0x2B},
                            {0x30, 0x33}, {0x38, 0x3B}, {0x84, 0x8F}, {0xD0, 0xD3}, {0xD8, 0xDF}});
// An opcode may be in this table and in kModrm1, as 0x83 is; it then has both parts. 0xF6 is left
// out because its immediate depends on the ModRM byte.
constexpr Set kImm8_1 = Of({0x04, 0x0C, 0x14, 0x1C, 0x24, 0x2C, 0x34, 0x3C, 0x6A, 0x6B, 0x80, 0x83, 0xA8, 0xC0, 0xC1,
                            0xC6, 0xCD, 0xEB},
                           {{0x70, 0x7F}, {0xB0, 0xB7}, {0xE0, 0xE7}});
// The 4-byte offsets of call (0xE8) and jmp (0xE9) count as immediates here.
constexpr Set kImmZ_1 = Of({0x05, 0x0D, 0x15, 0x1D, 0x25, 0x2D, 0x35, 0x3D, 0x68, 0x69, 0x81, 0xA9, 0xC7, 0xE8, 0xE9});
// Undefined in 64-bit mode (objdump says "(bad)").
constexpr Set kInvalid1 = Of({0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x60, 0x61, 0x82, 0x9A,
                              0xCE, 0xD4, 0xD5, 0xD6, 0xEA});

// Two-byte opcodes (0F xx).
constexpr Set kModrm2 = Of({0x0D, 0x78, 0x79, 0xA3, 0xA4, 0xA5, 0xB8},
                           {{0x00, 0x03}, {0x10, 0x1F}, {0x20, 0x23}, {0x28, 0x2F}, {0x40, 0x4F}, {0x50, 0x76},
                            {0x7C, 0x7F}, {0x90, 0x9F}, {0xAB, 0xB7}, {0xB9, 0xC7}, {0xD0, 0xFF}});
constexpr Set kImm8_2 = Of({0xA4, 0xAC, 0xBA, 0xC2, 0xC4, 0xC5, 0xC6}, {{0x70, 0x73}});
// Opcodes complete without a ModRM byte. A two-byte opcode in neither this table nor kModrm2, and
// not handled before them, gives length 0.
constexpr Set kPlain2 = Of({0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0E, 0x37, 0x77, 0xA0, 0xA1, 0xA2, 0xA8, 0xA9, 0xAA},
                           {{0x30, 0x35}, {0xC8, 0xCF}});

// VEX and EVEX opcode map 1 (0F) operations with an 8-bit immediate.
constexpr Set kImm8Vex1 = Of({0xC2, 0xC4, 0xC5, 0xC6}, {{0x70, 0x73}});

// Bytes of the ModRM byte and what follows it (SIB, displacement); 0 when
// the bytes run out.
size_t ModrmBytes(const uint8_t* p, size_t left) {
    if (left < 1) return 0;
    // For 44 24 08, mod is 1 and rm is 4: one ModRM byte, one SIB byte and an 8-bit displacement
    // make 3.
    const unsigned mod = p[0] >> 6, rm = p[0] & 7;
    size_t n = 1;
    if (mod == 3) return n;
    if (rm == 4) {
        if (left < 2) return 0;
        ++n;
        // With mod 0, a SIB base field of 5 means no base register but a 32-bit displacement.
        if (mod == 0 && (p[1] & 7) == 5) n += 4;
    } else if (mod == 0 && rm == 5) {
        n += 4;  // rip-relative
    }
    if (mod == 1) n += 1;
    if (mod == 2) n += 4;
    return n <= left ? n : 0;
}

}  // namespace

size_t InstructionLength(const uint8_t* code, size_t available) {
    // The processor allows no instruction longer than 15 bytes, so longer prefix runs end in 0 as
    // well.
    const size_t limit = available < 15 ? available : 15;
    size_t i = 0;
    bool opsize = false, addrsize = false, repz = false, repnz = false, rexW = false, rex = false;
    // Notes a legacy prefix; false for any other byte.
    auto prefix = [&](uint8_t b) {
        switch (b) {
            case 0x66: return opsize = true;
            case 0x67: return addrsize = true;
            case 0xF3: return repz = true;
            case 0xF2: return repnz = true;
            // Lock and segment prefixes take up a byte but do not alter the length of what
            // follows, so no flag is kept.
            case 0xF0: case 0x2E: case 0x36: case 0x3E: case 0x26: case 0x64: case 0x65: return true;
            default: return false;
        }
    };
    for (;; ++i) {
        if (i >= limit) return 0;
        if ((code[i] & 0xF0) == 0x40) {
            rex = true;
            rexW = (code[i] & 8) != 0;
            continue;
        }
        if (!prefix(code[i])) break;
        // A REX prefix before another prefix is shown on its own.
        if (rex) return 0;
    }
    // at is the offset after the opcode, modrm just says whether a ModRM byte follows, and imm is
    // the immediate's size. The bounds check on the total covers the immediate too.
    auto finish = [&](size_t at, size_t modrm, size_t imm) -> size_t {
        size_t n = at;
        if (modrm) {
            const size_t m = ModrmBytes(code + n, limit - n);
            if (!m) return 0;
            n += m;
        }
        n += imm;
        return n <= limit ? n : 0;
    };
    // REX.W wins over 66; objdump also takes 66 branches' offsets as 16 bits.
    const size_t immZ = opsize && !rexW ? 2 : 4;
    const uint8_t op = code[i];
    const size_t next = i + 1;

    // In 64-bit mode these bytes open VEX (C5, C4) and EVEX (62) forms. One, two or three payload
    // bytes follow, and at ends on the opcode. C5 implies map 1; the others carry the map in the
    // low bits of their first payload byte.
    if (op == 0xC4 || op == 0xC5 || op == 0x62) {
        if (rex || opsize || repz || repnz) return 0;  // no legacy prefix may come before these
        size_t map = 1, at = next;
        if (op == 0xC5) {
            at += 1;
        } else if (op == 0xC4) {
            if (next >= limit) return 0;
            map = code[next] & 0x1F;
            at += 2;
        } else {
            if (next >= limit) return 0;
            map = code[next] & 0x07;
            at += 3;
        }
        if (at >= limit || map < 1 || map > 3) return 0;
        const uint8_t vop = code[at];
        if (map == 1 && vop == 0x77 && op != 0x62) return at + 1;  // vzeroupper, vzeroall
        // Every map 3 operation has an 8-bit immediate; in map 1 the table decides.
        const size_t imm = map == 3 || (map == 1 && kImm8Vex1[vop]) ? 1 : 0;
        return finish(at + 1, 1, imm);
    }
    if (op == 0x0F) {
        if (next >= limit) return 0;
        const uint8_t op2 = code[next];
        const size_t at = next + 1;
        // These two escapes lead to a third opcode byte, followed by a ModRM byte; the 3A map adds
        // an 8-bit immediate.
        if (op2 == 0x38) return at < limit ? finish(at + 1, 1, 0) : 0;
        if (op2 == 0x3A) return at < limit ? finish(at + 1, 1, 1) : 0;
        if (op2 >= 0x80 && op2 <= 0x8F) return finish(at, 0, immZ);
        if (op2 == 0xB8 && !repz) return 0;                   // jmpe
        if ((op2 == 0x78 || op2 == 0x79) && (opsize || repnz)) return 0;  // extrq, insertq
        if (kPlain2[op2]) return finish(at, 0, 0);
        if (!kModrm2[op2]) return 0;
        return finish(at, 1, kImm8_2[op2] ? 1 : 0);
    }
    if (kInvalid1[op]) return 0;
    // With a zero reg field 0x8F is pop, which goes on to the tables.
    if (op == 0x8F && next < limit && ((code[next] >> 3) & 7) != 0) return 0;  // XOP
    // The move to a register takes a full 8-byte immediate under REX.W: 48 B8 and 8 bytes make 10,
    // while 66 B8 and 2 bytes make 4.
    if (op >= 0xB8 && op <= 0xBF) return finish(next, 0, rexW ? 8 : immZ);
    if (op >= 0xA0 && op <= 0xA3) return finish(next, 0, addrsize ? 4 : 8);
    if (op == 0xC2 || op == 0xCA) return finish(next, 0, 2);
    if (op == 0xC8) return finish(next, 0, 3);
    if (op == 0xF6 || op == 0xF7) {
        if (next >= limit) return 0;
        // Reg values 0 and 1 are test, which has an immediate; the rest of the group has none. F7
        // C0 takes 6 bytes, F7 D8 takes 2.
        const bool test = ((code[next] >> 3) & 7) < 2;
        return finish(next, 1, test ? (op == 0xF6 ? 1 : immZ) : 0);
    }
    // Opcodes in no table, such as 0xC3, end right after the opcode. For 48 83 EC 10 the sum is 2
    // + 1 + 1 = 4.
    const size_t imm = kImm8_1[op] ? 1 : kImmZ_1[op] ? immZ : 0;
    return finish(next, kModrm1[op] ? 1 : 0, imm);
}

}  // namespace X86_64
