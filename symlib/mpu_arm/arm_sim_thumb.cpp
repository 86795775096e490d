// Thumb and Thumb-2 execution. Most forms are re-encoded as the A32 word that
// does the same work and run through ExecuteARM, so that every data
// processing, transfer and flag rule exists once; the rest is run here.
#include <cstdio>

#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_fields.h"
#include "mpu_memory.h"

namespace {

using namespace armfields;
// The field is flipped at its sign bit and the sign weight is subtracted, so bits above the field
// are ignored. For v = 0x7FF and 11 bits, m is 0x400: 0x7FF ^ 0x400 = 0x3FF, minus 0x400 gives -1.
inline int32_t SignExtendField(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    return static_cast<int32_t>((v & ((m << 1) - 1)) ^ m) - static_cast<int32_t>(m);
}

// Condition field "always". The translated words carry it because a Thumb instruction has no
// condition field of its own to copy.
constexpr uint32_t AL = 0xE0000000u;
// Start value of a32 in ExecuteThumb. A path that reports status 1 must overwrite it, or this word
// itself would be handed to ExecuteARM.
constexpr uint32_t kMarker = 0xDEADC0DEu;

// A32 data processing with a register operand shifted by an immediate.
uint32_t DpReg(uint32_t opc, uint32_t s, uint32_t rn, uint32_t rd, uint32_t rm, uint32_t type = 0, uint32_t imm5 = 0) {
    // ADDS r0, r1, r2 arrives as opc 4, s 1, rn 1, rd 0, rm 2 and gives 0xE0910002. With type and
    // imm5 left at 0 the operand is plain rm.
    return AL | (opc << 21) | (s << 20) | (rn << 16) | (rd << 12) | (imm5 << 7) | (type << 5) | rm;
}
// A32 data processing with a register operand shifted by a register.
uint32_t DpRegReg(uint32_t opc, uint32_t s, uint32_t rd, uint32_t rm, uint32_t type, uint32_t rs) {
    // Bit 4 (0x10) makes the shift amount come from rs. The Rn field stays 0, which suits the
    // callers here: they all pass opcode 13, a move, which has no first operand.
    return AL | (opc << 21) | (s << 20) | (rd << 12) | (rs << 8) | (type << 5) | 0x10 | rm;
}
// imm12 is the A32 rotate:imm8 field, not a plain number. Values up to 0xFF stand for themselves;
// 0xF00 | n means n rotated right by 30, that is n * 4.
uint32_t DpImm(uint32_t opc, uint32_t s, uint32_t rn, uint32_t rd, uint32_t imm12) {
    return AL | 0x02000000u | (opc << 21) | (s << 20) | (rn << 16) | (rd << 12) | imm12;
}
// The offset is a magnitude in bytes and u gives its direction, so callers must scale word offsets
// and keep imm12 below 4096; a larger value would run into the rt field.
uint32_t LdStImm(uint32_t p, uint32_t u, uint32_t b, uint32_t w, uint32_t l, uint32_t rn, uint32_t rt, uint32_t imm12) {
    return AL | 0x04000000u | (p << 24) | (u << 23) | (b << 22) | (w << 21) | (l << 20) | (rn << 16) | (rt << 12) | imm12;
}
// The constant fixes P and U to 1 and leaves W at 0: the index is added and the base is not
// written back. imm5 is a left shift of rm.
uint32_t LdStReg(uint32_t b, uint32_t l, uint32_t rn, uint32_t rt, uint32_t rm, uint32_t imm5 = 0) {
    return AL | 0x07800000u | (b << 22) | (l << 20) | (rn << 16) | (rt << 12) | (imm5 << 7) | rm;
}
// Halfword and signed transfers; sh 1 = H, 2 = SB, 3 = SH (or 2/3 = LDRD/STRD with l 0).
uint32_t HalfImm(uint32_t p, uint32_t u, uint32_t w, uint32_t l, uint32_t rn, uint32_t rt, uint32_t sh, uint32_t imm8) {
    // The A32 form splits the offset around the sh bits: 0x3E puts 3 in bits 11..8 and 14 in bits
    // 3..0. imm8 must not exceed 255, since its upper part would otherwise spill into rt.
    return AL | 0x00400090u | (p << 24) | (u << 23) | (w << 21) | (l << 20) | (rn << 16) | (rt << 12) |
           ((imm8 >> 4) << 8) | (sh << 5) | (imm8 & 15);
}
// Unlike HalfImm this leaves bit 22 clear, which selects the register offset. The offset is added,
// without write-back, and A32 has no room for a shift of rm here.
uint32_t HalfReg(uint32_t l, uint32_t rn, uint32_t rt, uint32_t sh, uint32_t rm) {
    return AL | 0x01800090u | (l << 20) | (rn << 16) | (rt << 12) | (sh << 5) | rm;
}

}  // namespace

// The lowest set bit of the mask marks the end of the IT block, so the mask doubles as a counter.
// 0x8 covers one instruction and drops to 0 at once; 0x4 goes to 0x8 and then 0, covering two; 0x1
// covers four.
void Mpu_ARM::AdvanceIt() {
    if ((m_nItMask & 7) == 0)
        m_nItMask = 0;
    else
        m_nItMask = (m_nItMask << 1) & 15;
}

// Runs one instruction. ThumbDirect reports through status what became of it: 1 means a32 holds an
// equivalent word still to be run, 2 means the work is done, 0 means nothing was executed. For 0
// and 2 its return value is final; for 1 ExecuteARM's result replaces it. A null pointer or fewer
// than two bytes returns before the PC or the IT state is touched.
instKind Mpu_ARM::ExecuteThumb(uint32_t& address, const uint8_t* code, uint32_t size) {
    m_insnSize = 2;
    if (!code || size < 2) return 12;
    const bool be = m_codeBigEndian;
    // Byte order is applied within each halfword. The order of the halfwords does not change: the
    // first one in memory is h1 in both modes.
    auto half = [&](const uint8_t* p) {
        return static_cast<uint16_t>(be ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    };
    const uint16_t h1 = half(code);
    const uint32_t top5 = h1 >> 11;
    // Top five bits 0x1D, 0x1E and 0x1F announce a second halfword: 0xE800 >> 11 is 0x1D, while
    // 0xE7FF >> 11 is 0x1C and stays a 16-bit branch.
    const bool wide = top5 >= 0x1D;
    // The PC moves on before execution so that a taken branch can simply overwrite it and an
    // untaken one needs no code. For a wide instruction R(15) therefore already reads as address +
    // 4, which the literal loads in ExecuteThumb32 use.
    m_regs->Set(15, address + (wide ? 4 : 2));
    // Only bytes inside the image are read: a missing second halfword is 0.
    const uint16_t h2 = size >= 4 ? half(code + 2) : 0;
    const bool inIt = m_nItMask != 0;
    // An IT instruction loads a fresh mask while it runs. It must not be counted as a member of
    // its own block, or the block would end one instruction early. 0xBF00 with a zero mask is a
    // hint, not an IT.
    const bool isIt = (h1 & 0xFF00) == 0xBF00 && (h1 & 15) != 0;
    instKind result;
    if (wide && size < 4) {
        result = 12;
    } else {
        uint32_t a32 = kMarker;
        int32_t status = 1;
        result = ThumbDirect(h1, h2, address, a32, status);
        if (status == 1) result = ExecuteARM(address, a32);
    }
    // The mask moves on after execution because the decoders read m_nItMask to decide whether
    // flags are written. Refused and truncated instructions are counted too, which keeps the block
    // in step with the code.
    if (inIt && !isIt) AdvanceIt();
    return result;
}

// The 16-bit forms: a translation in a32 (status 1) or run here (status 2).
instKind Mpu_ARM::ThumbDirect(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status) {
    // The range tests below run in ascending order and each one returns, so a test needs just its
    // upper bound. Moving one changes which encodings it catches.
    const uint32_t h = h1;
    // Many 16-bit data processing forms set the flags outside an IT block and leave them alone
    // inside it, so S depends on the IT state rather than on the encoding. Compares pass 1
    // instead.
    const uint32_t sOut = m_nItMask == 0 ? 1 : 0;
    const uint32_t lo0 = h & 7, lo3 = Bits(h, 5, 3), lo6 = Bits(h, 8, 6), hi8 = Bits(h, 10, 8);
    status = 1;
    if (h < 0x1800) {
        // Shift by immediate becomes a move with a shifted operand. Type 3 cannot occur below
        // 0x1800, and an amount of 0 with type 1 or 2 means 32 in both instruction sets, so the
        // fields are copied unchanged.
        a32 = DpReg(13, 1, 0, lo0, lo3, Bits(h, 12, 11), Bits(h, 10, 6));
        return 0;
    }
    if (h < 0x1C00) {
        // Bit 9 picks subtract (2) or add (4). 0x1A88 has it set, with rd 0, rn 1 and rm 2: r0 =
        // r1 - r2.
        a32 = DpReg(Bit(h, 9) ? 2 : 4, sOut, lo3, lo0, lo6);
        return 0;
    }
    if (h < 0x2000) {
        // Same field as the register form above, but lo6 is now a 3-bit constant, which fits imm12
        // without rotation.
        a32 = DpImm(Bit(h, 9) ? 2 : 4, sOut, lo3, lo0, lo6);
        return 0;
    }
    if (h < 0x2800) {
        a32 = DpImm(13, sOut, 0, hi8, h & 0xFF);
        return 0;
    }
    if (h < 0x3000) {
        // S must be 1 for a compare even inside an IT block: A32 opcodes 8 to 11 with S clear are
        // different instructions altogether.
        a32 = DpImm(10, 1, hi8, 0, h & 0xFF);
        return 0;
    }
    if (h < 0x4000) {
        a32 = DpImm(Bit(h, 11) ? 2 : 4, sOut, hi8, hi8, h & 0xFF);
        return 0;
    }
    if (h < 0x4400) {
        const uint32_t opcode = Bits(h, 9, 6), rd = lo0, rm = lo3;
        switch (opcode) {
            case 0: a32 = DpReg(0, sOut, rd, rd, rm); break;
            case 1: a32 = DpReg(1, sOut, rd, rd, rm); break;
            // Opcodes 2, 3, 4 and 7 shift rd by the amount in rm. They turn into moves whose
            // shifted operand is rd itself.
            case 2: a32 = DpRegReg(13, sOut, rd, rd, 0, rm); break;
            case 3: a32 = DpRegReg(13, sOut, rd, rd, 1, rm); break;
            case 4: a32 = DpRegReg(13, sOut, rd, rd, 2, rm); break;
            case 5: a32 = DpReg(5, sOut, rd, rd, rm); break;
            case 6: a32 = DpReg(6, sOut, rd, rd, rm); break;
            case 7: a32 = DpRegReg(13, sOut, rd, rd, 3, rm); break;
            case 8: a32 = DpReg(8, 1, rd, 0, rm); break;
            // Negation is a reverse subtract from 0: rd = 0 - rm.
            case 9: a32 = DpImm(3, sOut, rm, rd, 0); break;
            case 10: a32 = DpReg(10, 1, rd, 0, rm); break;
            case 11: a32 = DpReg(11, 1, rd, 0, rm); break;
            case 12: a32 = DpReg(12, sOut, rd, rd, rm); break;
            // A32 multiply keeps its destination in bits 19..16, not 15..12. 0x4350 (r0 = r2 * r0)
            // outside an IT block gives 0xE0100092.
            case 13: a32 = AL | (sOut << 20) | (rd << 16) | (rd << 8) | 0x90 | rm; break;
            case 14: a32 = DpReg(14, sOut, rd, rd, rm); break;
            default: a32 = DpReg(15, sOut, 0, rd, rm); break;
        }
        return 0;
    }
    // These forms reach all sixteen registers: the fourth bit of the destination sits apart in bit
    // 7, while hrm is contiguous.
    const uint32_t hrd = (Bit(h, 7) << 3) | lo0, hrm = Bits(h, 6, 3);
    if (h < 0x4800) {
        const uint32_t sub = Bits(h, 9, 8);
        if (sub == 3) {
            // Branch to a register, where bit 7 adds the link variant. ExecuteARM does the work,
            // including any change of instruction set.
            a32 = AL | 0x012FFF10u | (Bit(h, 7) ? 0x20 : 0) | hrm;
            return 0;
        }
        if ((h & 0xC0) == 0 && sub != 3) return ExecuteThumbV6(h1, h2, address, a32, status);
        // Adds and moves that involve a high register leave the flags alone, hence S 0; the
        // compare needs S 1.
        if (sub == 0) a32 = DpReg(4, 0, hrd, hrd, hrm);
        else if (sub == 1) a32 = DpReg(10, 1, hrd, 0, hrm);
        else a32 = DpReg(13, 0, 0, hrd, hrm);
        return 0;
    }
    if (h < 0x5000) {
        // The immediate counts words, so the largest offset is 255 * 4 = 1020, well inside the
        // 12-bit field. Literal loads reach forward from the PC.
        a32 = LdStImm(1, 1, 0, 0, 1, 15, hi8, (h & 0xFF) * 4);
        return 0;
    }
    if (h < 0x6000) {
        const uint32_t rm = lo6, rn = lo3, rt = lo0;
        // Bits 11..9 select size, direction and sign extension together. Words and unsigned bytes
        // use LdStReg; halfwords and sign-extending loads need the HalfReg layout.
        switch (Bits(h, 11, 9)) {
            case 0: a32 = LdStReg(0, 0, rn, rt, rm); break;
            case 1: a32 = HalfReg(0, rn, rt, 1, rm); break;
            case 2: a32 = LdStReg(1, 0, rn, rt, rm); break;
            case 3: a32 = HalfReg(1, rn, rt, 2, rm); break;
            case 4: a32 = LdStReg(0, 1, rn, rt, rm); break;
            case 5: a32 = HalfReg(1, rn, rt, 1, rm); break;
            case 6: a32 = LdStReg(1, 1, rn, rt, rm); break;
            default: a32 = HalfReg(1, rn, rt, 3, rm); break;
        }
        return 0;
    }
    if (h < 0x8000) {
        const uint32_t b = Bit(h, 12), l = Bit(h, 11), imm5 = Bits(h, 10, 6);
        // The 5-bit offset counts units of the access size: 31 means 124 bytes for a word but 31
        // for a byte.
        a32 = LdStImm(1, 1, b, 0, l, lo3, lo0, b ? imm5 : imm5 * 4);
        return 0;
    }
    if (h < 0x9000) {
        // The halfword offset is at most 31 * 2 = 62, so it stays within HalfImm's 8 bits.
        a32 = HalfImm(1, 1, 0, Bit(h, 11), lo3, lo0, 1, Bits(h, 10, 6) * 2);
        return 0;
    }
    if (h < 0xA000) {
        a32 = LdStImm(1, 1, 0, 0, Bit(h, 11), 13, hi8, (h & 0xFF) * 4);
        return 0;
    }
    if (h < 0xB000) {
        // imm8 rotated right by 30: imm8 * 4.
        a32 = DpImm(4, 0, Bit(h, 11) ? 13 : 15, hi8, 0xF00 | (h & 0xFF));
        return 0;
    }
    if (h < 0xC000) {
        if (h < 0xB100) {
            // SP adjustment in words, with bit 7 choosing subtract. 0xB082 carries 2, encoded as
            // 0xF02, which lowers SP by 8.
            a32 = DpImm(Bit(h, 7) ? 2 : 4, 0, 13, 13, 0xF00 | (h & 0x7F));
            return 0;
        }
        if (h >= 0xB400 && h < 0xB600) {
            // A push is a store-multiple, decrement before, with SP write-back. Bit 8 stands for
            // LR and so moves to list bit 14; in the pop below the same bit stands for the PC and
            // moves to bit 15.
            a32 = AL | 0x092D0000u | (h & 0xFF) | (Bit(h, 8) << 14);
            return 0;
        }
        if (h >= 0xBC00 && h < 0xBE00) {
            a32 = AL | 0x08BD0000u | (h & 0xFF) | (Bit(h, 8) << 15);
            return 0;
        }
        if (h >= 0xBE00 && h < 0xBF00) {
            // Handed on as the A32 software interrupt word, with the 8-bit number kept in its low
            // bits.
            a32 = AL | 0x0F000000u | (h & 0xFF);
            return 0;
        }
        return ExecuteThumbV6(h1, h2, address, a32, status);
    }
    if (h < 0xD000) {
        a32 = AL | 0x08A00000u | (Bit(h, 11) << 20) | (hi8 << 16) | (h & 0xFF);
        return 0;
    }
    if (h < 0xDE00) {
        status = 2;
        // An untaken branch still counts as run: the PC already points past it, and 0 instead of 1
        // tells the caller there was no jump.
        if (!ConditionPassed(Bits(h, 11, 8))) return 0;
        // The offset is signed, counts halfwords and starts at address + 4. In 0xD0FE the field
        // 0xFE is -2, so the target is address + 4 - 4, the branch itself.
        m_regs->Set(15, address + 4 + 2 * static_cast<uint32_t>(SignExtendField(h & 0xFF, 8)));
        return 1;
    }
    if (h < 0xDF00) return ExecuteThumbV6(h1, h2, address, a32, status);
    if (h < 0xE000) {
        status = 2;
        return 0;
    }
    if (h < 0xE800) {
        status = 2;
        m_regs->Set(15, address + 4 + 2 * static_cast<uint32_t>(SignExtendField(h & 0x7FF, 11)));
        return 1;
    }
    // 0xE800 to 0xEFFF goes through ExecuteThumbV6 first, which passes the integer forms on to
    // ExecuteThumb32 and keeps the VFP transfers for itself.
    if (h < 0xF000) return ExecuteThumbV6(h1, h2, address, a32, status);
    return ExecuteThumb32(h1, h2, address, a32, status);
}

// Takes what ThumbDirect does not translate. Most forms run here on register values and report
// status 2; VFP transfers become a word for ExecuteARM (status 1); whatever matches nothing leaves
// with status 0. An operand that is not Known ends a form without a computed result.
instKind Mpu_ARM::ExecuteThumbV6(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status) {
    const uint32_t h = h1;
    const int32_t lo0 = static_cast<int32_t>(h & 7), lo3 = static_cast<int32_t>(Bits(h, 5, 3));
    const int32_t hrd = static_cast<int32_t>((Bit(h, 7) << 3) | (h & 7)), hrm = static_cast<int32_t>(Bits(h, 6, 3));
    const uint32_t hi = h & 0xFF00;
    if (hi == 0xB100 || hi == 0xB300 || hi == 0xB900 || hi == 0xBB00) {
        status = 2;
        // Bit 11 distinguishes branch-if-nonzero from branch-if-zero, so comparing it with the
        // zero test serves both. An unknown register counts as not taken, yet 1 is returned either
        // way.
        if (Known(lo0) && ((R(lo0) == 0) != Bit(h, 11)))
            m_regs->Set(15, address + 4 + 2 * ((Bit(h, 9) << 5) | Bits(h, 7, 3)));
        return 1;
    }
    if (hi == 0x4400) {
        status = 2;
        if (!Known(hrd) || !Known(hrm)) {
            // With exactly one operand known the sum cannot be computed, but the known half is
            // passed to SetBase for the destination. Code that later finds the register unknown
            // can ask BaseOf for a base address.
            if (hrd < 13 && hrm != 15 && Known(hrd) != Known(hrm))
                m_regs->SetBase(hrd, Known(hrd) ? R(hrd) : R(hrm));
            return 12;
        }
        m_regs->Add(hrd, R(hrm));
        return 7;
    }
    if (hi == 0x4600) {
        status = 2;
        if (!Known(hrm)) return 12;
        // Read before the write, so that the mark describes the source even when both operands
        // name the same register.
        const bool stackBased = m_regs->IsStackBased(hrm);
        m_regs->Set(hrd, R(hrm));
        m_regs->MarkStackBased(hrd, stackBased);
        return hrd == 15 ? 1 : 3;
    }
    if (hi == 0xB200) {
        status = 2;
        if (!Known(lo3)) return 12;
        const uint32_t v = R(lo3);
        // Bit 7 selects zero extension and bit 6 a byte instead of a halfword. A source of 0x80
        // gives 0xFFFFFF80 in case 1 and 0x80 in the default case.
        switch (Bits(h, 7, 6)) {
            case 0: m_regs->Set(lo0, static_cast<uint32_t>(static_cast<int16_t>(v))); break;
            case 1: m_regs->Set(lo0, static_cast<uint32_t>(static_cast<int8_t>(v))); break;
            case 2: m_regs->Set(lo0, v & 0xFFFF); break;
            default: m_regs->Set(lo0, v & 0xFF); break;
        }
        return 7;
    }
    if (h >= 0xBA00 && h < 0xBA80) {
        status = 2;
        if (!Known(lo3)) return 12;
        const uint32_t v = R(lo3);
        // Below 0xBA40 the whole word is reversed: 0x11223344 becomes 0x44332211. Otherwise the
        // bytes are swapped inside each halfword, giving 0x22114433.
        m_regs->Set(lo0, h < 0xBA40 ? __builtin_bswap32(v) : ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu));
        return 7;
    }
    if (hi == 0xBF00) {
        status = 2;
        // The mask set here governs the instructions that follow; ExecuteThumb leaves it alone for
        // this one and steps it after each later instruction.
        m_nItMask = h & 15;
        if (m_nItMask) {
            m_nItCond = Bits(h, 7, 4);
            m_bItActive = 1;
        }
        return 12;
    }
    if ((h >= 0xE840 && h < 0xEC00) || (h >= 0xFA80 && h < 0xFAC0)) return ExecuteThumb32(h1, h2, address, a32, status);
    // VFP transfers of coprocessors 10 and 11 are the A32 words with condition
    // AL; ExecuteARM reads the Thumb PC for them.
    if (h >= 0xEC00 && h < 0xEF00 && (Bits(h2, 11, 8) == 10 || Bits(h2, 11, 8) == 11)) {
        status = 1;
        a32 = (h << 16) | h2;
        return 0;
    }
    if (G_trace & 0x1) std::printf("Unhandled v6 thumb insn: %04x\n", h);
    status = 0;
    return 12;
}

// Decodes the 32-bit forms group by group on the first halfword. Status starts at 0, so a plain
// refusal needs no further step; a group that runs its instruction here sets status to 2, and
// translated() sets it to 1.
instKind Mpu_ARM::ExecuteThumb32(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status) {
    status = 0;
    const uint32_t H1 = h1, H2 = h2;
    // The fields are cut out once for all groups, though their meaning varies: rt is also the
    // accumulator of the multiplies and the low result of the long ones.
    const uint32_t rn = H1 & 15, s = Bit(H1, 4), rd = Bits(H2, 11, 8), rt = Bits(H2, 15, 12), rm = H2 & 15;
    const int32_t Rn = static_cast<int32_t>(rn), Rd = static_cast<int32_t>(rd), Rt = static_cast<int32_t>(rt),
                  Rm = static_cast<int32_t>(rm);
    const bool outsideIt = m_nItMask == 0;
    const uint32_t sOut = s && outsideIt ? 1 : 0;
    constexpr instKind kRefused = 12;

    // Wide branches.
    if (H1 >= 0xF000 && H1 < 0xF800 && Bit(H2, 15)) {
        status = 2;
        const uint32_t S = Bit(H1, 10), j1 = Bit(H2, 13), j2 = Bit(H2, 11);
        const uint32_t imm11 = H2 & 0x7FF;
        if (!Bit(H2, 14) && !Bit(H2, 12)) {
            const uint32_t cond = Bits(H1, 9, 6);
            // Condition values 14 and 15 in this position are not branches but other encodings, so
            // the PC is left alone.
            if (cond >= 14) return 12;
            // In the conditional form J2 lies above J1 and both are used as they stand. The result
            // is a signed 21-bit byte offset whose lowest bit is 0.
            const uint32_t raw = (S << 20) | (j2 << 19) | (j1 << 18) | ((H1 & 0x3F) << 12) | (imm11 << 1);
            // The flags are tested only after a status write crossed mode widths.
            if (m_bModeWidthChanged && !ConditionPassed(cond)) return 12;
            m_regs->Set(15, address + 4 + static_cast<uint32_t>(SignExtendField(raw, 21)));
            return 1;
        }
        // The long forms store the two upper offset bits combined with the sign: each is NOT(J XOR
        // S). The halfwords 0xF000 0xF800 have J1 = J2 = 1 and S = 0, so both bits come out 0 and
        // the offset is 0.
        const uint32_t i1 = (j1 ^ S) ^ 1, i2 = (j2 ^ S) ^ 1;
        const uint32_t raw = (S << 24) | (i1 << 23) | (i2 << 22) | ((H1 & 0x3FF) << 12) | (imm11 << 1);
        const uint32_t offset = static_cast<uint32_t>(SignExtendField(raw, 25));
        if (!Bit(H2, 14)) {
            m_regs->Set(15, address + 4 + offset);
            return 1;
        }
        // The return address is the next instruction, with bit 0 set so that a later return
        // through LR comes back in Thumb state.
        m_regs->Set(14, (address + 4) | 1);
        // Bit 12 clear is the linking branch that enters ARM code. Its target must be
        // word-aligned, so bit 1 is dropped from the sum: address 0x1002 with offset 0x100 gives
        // 0x1106, cleared to 0x1104.
        if (!Bit(H2, 12)) {
            m_nThumb = 0;
            m_regs->Set(15, (address + 4 + (offset & ~2u)) & ~2u);
            return 2;
        }
        m_regs->Set(15, address + 4 + offset);
        return 2;
    }

    auto fallback = [&]() -> instKind {
        if (G_trace & 0x1) std::printf("(op = %x) ", Bits(H1, 12, 5));
        status = 0;
        return 12;
    };
    // The 0 returned here is a placeholder: with status 1 ExecuteThumb replaces it with what
    // ExecuteARM returns.
    auto translated = [&](uint32_t word) -> instKind {
        a32 = word;
        status = 1;
        return 0;
    };

    // Load/store multiple, dual and table branch.
    if (H1 >= 0xE800 && H1 < 0xEA00) {
        const uint32_t w = Bit(H1, 5);
        if (H1 >= 0xE880 && H1 < 0xE8C0) {
            const uint32_t wb = rn == 13 ? 1 : w;
            // List bit 13 is cleared so that SP is never transferred, while bit 15 stays and lets
            // a load of the PC act as a return.
            return translated(AL | 0x08800000u | (wb << 21) | (s << 20) | (rn << 16) | (H2 & ~0x2000u));
        }
        if (H1 >= 0xE900 && H1 < 0xE940) {
            if (rn == 13 && w && !s) return translated(AL | 0x092D0000u | (H2 & ~0xA000u));
            return translated(AL | 0x09000000u | (w << 21) | (s << 20) | (rn << 16) | (H2 & ~0xA000u));
        }
        // Table branch. Entries are unsigned halfword counts from address + 4, so an entry of 3
        // leads to address + 10. Bit 4 selects halfword entries, whose index is doubled. If the
        // table cannot be read, the PC stays at the next instruction.
        if (H1 >= 0xE8D0 && H1 < 0xE8E0 && (H2 & 0xFFE0) == 0xF000) {
            status = 2;
            if (!Known(Rn) || !Known(Rm)) return 12;
            // With the PC as base the table starts right after this instruction.
            const uint32_t base = rn == 15 ? address + 4 : R(Rn);
            uint32_t entry;
            if (Bit(H2, 4)) {
                uint16_t e;
                if (Read16(base + 2 * R(Rm), e) != 0) return 12;
                entry = e;
            } else {
                uint8_t e;
                if (Read8(base + R(Rm), e) != 0) return 12;
                entry = e;
            }
            m_regs->Set(15, address + 4 + 2 * entry);
            return 1;
        }
        const bool dual = (H1 >= 0xE840 && H1 < 0xE880) || (H1 >= 0xE8C0 && H1 < 0xE900) ||
                          (H1 >= 0xE940 && H1 < 0xE980) || (H1 >= 0xE9C0);
        if (!dual) return fallback();
        const uint32_t p = Bit(H1, 8), u = Bit(H1, 7), imm8 = H2 & 0xFF;
        // A32 names just the first register of the pair and has an 8-bit byte offset. The second
        // register must therefore be rt + 1 and imm8 at most 63 (252 bytes). P and W both clear is
        // not a dual transfer but the space of exclusives and table branches.
        if (rd != rt + 1 || imm8 * 4 > 255 || (!p && !w)) return kRefused;
        if (rn == 15) {
            if (!s) return kRefused;
            return translated(HalfImm(1, u, 0, 0, 15, rt, 2, imm8 * 4));
        }
        // In the halfword layout the dual transfers use l 0 for both directions, and sh tells them
        // apart: 2 loads, 3 stores.
        return translated(HalfImm(p, u, w, 0, rn, rt, s ? 2 : 3, imm8 * 4));
    }

    // Data processing with a shifted register.
    if (H1 >= 0xEA00 && H1 < 0xEC00) {
        // The shift amount is split into three and two bits. Type and amount have the same meaning
        // in A32, so they can be copied once joined.
        const uint32_t type = Bits(H2, 5, 4), imm5 = (Bits(H2, 14, 12) << 2) | Bits(H2, 7, 6);
        auto dp = [&](uint32_t opc, uint32_t sb, uint32_t n, uint32_t d) {
            return translated(DpReg(opc, sb, n, d, rm, type, imm5));
        };
        switch (Bits(H1, 8, 5)) {
            case 0x0:
                // Destination 15 with S set marks the form that only sets flags: AND becomes a
                // test here, as EOR does in case 4. The A32 test opcodes take no destination,
                // hence rd 0.
                if (rd == 15) return s ? dp(8, 1, rn, 0) : kRefused;
                return dp(0, sOut, rn, rd);
            case 0x1: return dp(14, s, rn, rd);
            case 0x2:
                if (rd == 15) return kRefused;
                // OR with Rn 15 is the encoding of a move, including the shifts by immediate, so
                // the first operand must not be read as the PC.
                if (rn == 15) return dp(13, sOut, 0, rd);
                return dp(12, sOut, rn, rd);
            case 0x3: return dp(15, sOut, 0, rd);
            case 0x4:
                if (rd == 15 && s) return dp(9, 1, rn, 0);
                return dp(1, sOut, rn, rd);
            case 0x8:
                if (rd == 15 && s) return kRefused;
                return dp(4, sOut, rn, rd);
            case 0xA: return dp(5, sOut, rn, rd);
            case 0xB: return dp(6, sOut, rn, rd);
            case 0xD:
                if (rd == 15) return dp(10, 1, rn, 0);
                return dp(2, s, rn, rd);
            case 0xE:
                if (rd == 15) return dp(10, 1, rn, 0);
                return dp(3, s, rn, rd);
            default: return fallback();
        }
    }

    // Data processing with a modified immediate.
    if ((H1 >= 0xF000 && H1 < 0xF200) || (H1 >= 0xF400 && H1 < 0xF600)) {
        const uint32_t imm = ExpandThumbImm((Bit(H1, 10) << 11) | (Bits(H2, 14, 12) << 8) | (H2 & 0xFF));
        const uint32_t op = Bits(H1, 8, 5);
        // Fetched before anything is checked; the cases must test Known(Rn) before they use it. A
        // move (Rn 15 in case 2) does not use it at all.
        const uint32_t a = R(Rn);
        status = 2;
        // Every write of Rd below is Rn combined with the immediate: a
        // stack-based Rn (always known) gives a stack-based Rd.
        struct KeepStackBase {
            Regs32& regs;
            int32_t rd;
            bool on;
            // The destructor runs after the case has written Rd, so the mark lands on the new
            // value. Whether to mark is settled at construction, while Rn still has its old state,
            // because Rd may be the same register. Compares have rd 15 and are left out.
            ~KeepStackBase() {
                if (on) regs.MarkStackBased(rd, true);
            }
        } keep{*m_regs, Rd, rd != 15 && m_regs->IsStackBased(Rn)};
        auto addFlags = [&](uint32_t x, uint32_t y, uint32_t r, uint64_t wide) {
            SetNZ(r);
            // The caller adds in 64 bits, any carry-in included, so bit 32 is the carry out:
            // 0xFFFFFFFF + 1 gives r 0 and C 1.
            m_nFlagC = static_cast<uint32_t>(wide >> 32);
            m_nFlagV = OverflowAdd(x, y, r);
        };
        auto subFlags = [&](uint32_t x, uint32_t y, uint32_t r, uint32_t borrow) {
            SetNZ(r);
            // C is the inverse of borrow: 5 - 5 sets it. The sum is formed in 64 bits because y =
            // 0xFFFFFFFF with a borrow of 1 would wrap to 0 in 32 bits and make the test true for
            // any x.
            m_nFlagC = uint64_t{x} >= uint64_t{y} + borrow ? 1 : 0;
            m_nFlagV = OverflowSub(x, y, r);
        };
        switch (op) {
            case 0x0: {
                if (!Known(Rn)) return 12;
                const uint32_t r = a & imm;
                if (rd == 15) {
                    if (!s) {
                        status = 0;
                        return 12;
                    }
                    SetNZ(r);
                    return 7;
                }
                SetResult(Rd, r);
                if (sOut) SetNZ(r);
                return 7;
            }
            case 0x1:
                if (!Known(Rn)) return 12;
                m_regs->Set(Rd, a & ~imm);
                if (sOut) SetNZ(a & ~imm);
                return 7;
            case 0x2: {
                if (rn != 15 && !Known(Rn)) return 12;
                // Rn 15 is the plain move of a constant, which is why the Known test above is
                // skipped for it.
                const uint32_t r = rn == 15 ? imm : a | imm;
                m_regs->Set(Rd, r);
                if (sOut) SetNZ(r);
                return 3;
            }
            case 0x3:
                SetResult(Rd, ~imm);
                if (sOut) SetNZ(~imm);
                return 3;
            case 0x4: {
                if (!Known(Rn)) {
                    status = 0;
                    return 12;
                }
                const uint32_t r = a ^ imm;
                if (rd == 15 && s) {
                    SetNZ(r);
                    return 7;
                }
                SetResult(Rd, r);
                if (sOut) SetNZ(r);
                return 7;
            }
            case 0x8: {
                if (!Known(Rn)) {
                    status = 0;
                    return 0;
                }
                const uint64_t wide = uint64_t{a} + imm;
                const uint32_t r = static_cast<uint32_t>(wide);
                // Add without a destination: a compare with the negated constant, which updates
                // the flags and writes no register.
                if (rd == 15 && s) {
                    addFlags(a, imm, r, wide);
                    return 7;
                }
                SetResult(Rd, r);
                if (sOut) addFlags(a, imm, r, wide);
                return 7;
            }
            case 0xA: {
                if (!Known(Rn)) {
                    status = 0;
                    return 0;
                }
                // The carry flag must be read into the sum before addFlags overwrites it.
                const uint64_t wide = uint64_t{a} + imm + m_nFlagC;
                const uint32_t r = static_cast<uint32_t>(wide);
                SetResult(Rd, r);
                if (sOut) addFlags(a, imm, r, wide);
                return 7;
            }
            case 0xB: {
                if (!Known(Rn)) {
                    status = 0;
                    return 0;
                }
                // A clear carry means a borrow is pending. With a = 5, imm = 3 and C = 0 the
                // result is 1, and C becomes 1 because 5 >= 3 + 1.
                const uint32_t borrow = 1 - m_nFlagC;
                const uint32_t r = a - imm - borrow;
                SetResult(Rd, r);
                if (sOut) subFlags(a, imm, r, borrow);
                return 7;
            }
            case 0xD: {
                if (!Known(Rn)) return 12;
                const uint32_t r = a - imm;
                if (rd == 15 && s) {
                    subFlags(a, imm, r, 0);
                    return 7;
                }
                SetResult(Rd, r);
                if (sOut) subFlags(a, imm, r, 0);
                return 7;
            }
            case 0xE: {
                if (!Known(Rn)) return 12;
                // The operands are reversed here, and so they must be in the call to subFlags.
                // With imm = 0 and a = 1 the result is 0xFFFFFFFF and C is 0.
                const uint32_t r = imm - a;
                SetResult(Rd, r);
                if (s) subFlags(imm, a, r, 0);
                return 7;
            }
            default: return fallback();
        }
    }

    // Data processing with a plain immediate.
    if ((H1 >= 0xF200 && H1 < 0xF400) || (H1 >= 0xF600 && H1 < 0xF800)) {
        // These forms use the twelve bits as a plain number from 0 to 4095, not through
        // ExpandThumbImm.
        const uint32_t imm12 = (Bit(H1, 10) << 11) | (Bits(H2, 14, 12) << 8) | (H2 & 0xFF);
        // The mask removes Rn and bit 10, which is the top bit of the immediate and would
        // otherwise split each row in two.
        const uint32_t row = H1 & 0xFBF0;
        if (row == 0xF200 || row == 0xF2A0) {
            status = 2;
            if (!Known(Rn)) return 12;
            // ADR: the PC as a base is word-aligned.
            const uint32_t base = rn == 15 ? (address + 4) & ~3u : R(Rn);
            // Taken before the write because Rd may be Rn; an address formed from a stack address
            // keeps its mark.
            const bool stackBased = m_regs->IsStackBased(Rn);
            m_regs->Set(Rd, row == 0xF200 ? base + imm12 : base - imm12);
            m_regs->MarkStackBased(Rd, stackBased);
            return 7;
        }
        if (row == 0xF240) {
            status = 2;
            // The Rn field supplies the top four bits of a 16-bit constant: 1 with imm12 0x234
            // gives 0x1234. The upper half of Rd becomes 0.
            m_regs->Set(Rd, (rn << 12) | imm12);
            return 3;
        }
        if (row == 0xF2C0) {
            status = 2;
            // Only the upper half is replaced, so the lower half must already be known, typically
            // from the move above. The completed 32-bit value is also kept in m_refAdr.
            if (!Known(Rd)) return 12;
            m_regs->Set(Rd, (((rn << 12) | imm12) << 16) | (R(Rd) & 0xFFFF));
            m_refAdr = R(Rd);
            return 14;
        }
        const uint32_t lsb = (Bits(H2, 14, 12) << 2) | Bits(H2, 7, 6);
        if (row == 0xF340 || row == 0xF3C0) {
            // Bit 10 of the first and bit 5 of the second halfword must be zero in the bit-field
            // forms. The second has the low five bits hold width minus one, exactly as A32
            // expects.
            if (Bit(H1, 10) || Bit(H2, 5)) return kRefused;
            const uint32_t op = row == 0xF340 ? 0x7A : 0x7E;
            return translated(AL | (op << 20) | ((H2 & 31) << 16) | (rd << 12) | (lsb << 7) | 0x50 | rn);
        }
        if (row == 0xF360 && !Bit(H1, 10)) {
            if (Bit(H2, 5)) return kRefused;
            status = 2;
            const uint32_t msb = H2 & 31;
            // A field whose top lies below its bottom changes nothing. The test also keeps the
            // width below from reaching zero or less.
            if (lsb > msb) return 0;
            // Computed in 64 bits because a field of 32 bits needs a shift by 32. For lsb 4 and
            // msb 7 the mask is 0xF0.
            const uint32_t mask = static_cast<uint32_t>(((uint64_t{1} << (msb - lsb + 1)) - 1) << lsb);
            if (!Known(Rd)) return 12;
            // Rn 15 means clear the field rather than insert into it.
            if (rn == 15) {
                m_regs->Set(Rd, R(Rd) & ~mask);
                return 7;
            }
            if (!Known(Rn)) return 12;
            m_regs->Set(Rd, (R(Rd) & ~mask) | ((R(Rn) << lsb) & mask));
            return 7;
        }
        return fallback();
    }

    // Single loads and stores.
    if (H1 >= 0xF800 && H1 < 0xFA00) {
        const bool imm8Form = Bit(H2, 11);
        // These fields overlap: p, u, w and imm8 belong to the short-offset form, imm12 to the
        // forms with bit 7 of the first halfword set. Each case must use the set that fits its
        // group.
        const uint32_t p = Bit(H2, 10), u = Bit(H2, 9), w = Bit(H2, 8), imm8 = H2 & 0xFF, imm12 = H2 & 0xFFF;
        const uint32_t imm2 = Bits(H2, 5, 4);
        const bool unprivileged = p && u && !w;
        // A store to [SP, #-4] with write-back, the wide way to push a single register. The word
        // case translates it as a push.
        const bool pushOne = rn == 13 && p && !u && w && imm8 == 4;
        // A register offset requires these bits to be zero; other values are different encodings
        // and are refused.
        const bool regOk = Bits(H2, 11, 6) == 0;
        const uint32_t grp = H1 & 0xFFF0;
        switch (grp) {
            case 0xF810:
            case 0xF890:
                // A byte load into register 15 is a preload hint and transfers nothing, so it must
                // not become a load of the PC.
                if (rt == 15) return kRefused;
                // For literals, bit 7 of the first halfword gives the direction of the offset, and
                // the full 12-bit offset applies in both groups.
                if (rn == 15) return translated(LdStImm(1, Bit(H1, 7), 1, 0, 1, 15, rt, imm12));
                if (grp == 0xF890) return translated(LdStImm(1, 1, 1, 0, 1, rn, rt, imm12));
                if (!imm8Form) return regOk ? translated(LdStReg(1, 1, rn, rt, rm, imm2)) : kRefused;
                if (unprivileged) return kRefused;
                return translated(LdStImm(p, u, 1, w, 1, rn, rt, imm8));
            case 0xF800:
                if (!imm8Form) return regOk ? translated(LdStReg(1, 0, rn, rt, rm, imm2)) : kRefused;
                if (unprivileged || pushOne) return kRefused;
                return translated(LdStImm(p, u, 1, w, 0, rn, rt, imm8));
            case 0xF880:
                status = 2;
                // Without a known base the exact address cannot be formed, so GuessImm12 takes
                // over. If just the value is unknown, the address still is exact and StoreUnknown
                // gets it with the size in bytes.
                if (!Known(Rn)) return GuessImm12(Rn, imm12, false);
                if (!Known(Rt)) {
                    StoreUnknown(R(Rn) + imm12, 1);
                    return 12;
                }
                Write8(R(Rn) + imm12, static_cast<uint8_t>(R(Rt)));
                return 4;
            case 0xF830:
            case 0xF8B0:
            case 0xF820:
            case 0xF8A0: {
                if (rn == 15) return kRefused;
                const bool load = grp == 0xF830 || grp == 0xF8B0;
                const bool narrow = grp == 0xF830 || grp == 0xF820;
                if (narrow && imm8Form) {
                    if (unprivileged) return kRefused;
                    return translated(HalfImm(p, u, w, load, rn, rt, 1, imm8));
                }
                if (narrow && !regOk) return kRefused;
                status = 2;
                if (!Known(Rn) || (narrow && !Known(Rm))) {
                    uint32_t base = 0;
                    // Guessing an address: in the register form the index may be the unknown part,
                    // so the base alone is used and must be known. In the 12-bit form the offset
                    // is certain and is added to whatever BaseOf finds.
                    if (narrow ? Known(Rn) && BaseOf(Rn, base) : BaseOf(Rn, base))
                        GuessAccess(narrow ? base : base + imm12, load);
                    return 12;
                }
                const uint32_t at = narrow ? R(Rn) + (R(Rm) << imm2) : R(Rn) + imm12;
                // A zero address is turned away before any access and before m_memAdr changes.
                if (at == 0) return 12;
                if (load) {
                    uint16_t v;
                    if (Read16(at, v) != 0) return 12;
                    m_regs->Set(Rt, v);
                    // Address and kind are recorded after the read has succeeded, so a failed
                    // access leaves the previous record in place. Loads are recorded as 15, stores
                    // as 16.
                    m_memAdr = at;
                    m_memAccess = 15;
                    return 0;
                }
                if (!Known(Rt)) {
                    if (StoreUnknown(at, 2)) {
                        m_memAdr = at;
                        m_memAccess = 16;
                    }
                    return 12;
                }
                if (Write16(at, static_cast<uint16_t>(R(Rt))) == 0) {
                    m_memAdr = at;
                    m_memAccess = 16;
                }
                return 0;
            }
            case 0xF850:
            case 0xF840: {
                if (rn == 15) return kRefused;
                const bool load = grp == 0xF850;
                if (!imm8Form) return regOk ? translated(LdStReg(0, load, rn, rt, rm, imm2)) : kRefused;
                if (unprivileged) return kRefused;
                if (pushOne) {
                    if (load) return kRefused;
                    // A register list with the single bit rt, on the same push word as the 16-bit
                    // form.
                    return translated(AL | 0x092D0000u | (1u << rt));
                }
                // Thumb sets W in the post-indexed form, but in A32 P 0 with W 1 selects the
                // unprivileged access. W is therefore dropped when p is 0; post-indexing writes
                // the base back anyway.
                return translated(LdStImm(p, u, 0, p ? w : 0, load, rn, rt, imm8));
            }
            case 0xF8D0: {
                status = 2;
                if (!Known(Rn)) return GuessImm12(Rn, imm12, true);
                const uint32_t base = rn == 15 ? address + 4 : R(Rn);
                // The two lowest bits are dropped from the final sum, which covers both a PC that
                // is only halfword-aligned and an odd base.
                const uint32_t at = (base + imm12) & ~3u;
                uint32_t v;
                if (Read32(at, v) != 0) {
                    status = 0;
                    return 12;
                }
                m_memAdr = at;
                m_memAccess = 15;
                SetResult(Rt, v);
                return 3;
            }
            case 0xF8C0:
                if (rn == 15) return kRefused;
                status = 2;
                if (!Known(Rn)) return GuessImm12(Rn, imm12, false);
                if (!Known(Rt)) {
                    // The address is rounded down to a word, as in the load above, so that the
                    // unknown store hits the whole word.
                    const uint32_t at = (R(Rn) + imm12) & ~3u;
                    if (StoreUnknown(at, 4)) {
                        m_memAdr = at;
                        m_memAccess = 16;
                    }
                    return 12;
                }
                WriteWordRecorded(R(Rn) + imm12, R(Rt), 0);
                return 0;
            case 0xF910:
            case 0xF990:
            case 0xF930:
            case 0xF9B0: {
                const bool byte = grp == 0xF910 || grp == 0xF990;
                if ((byte && rt == 15) || !s) return kRefused;
                const bool plain = grp == 0xF910 || grp == 0xF930;
                // The short-offset form has an exact A32 counterpart and is translated. Literals,
                // scaled register offsets and 12-bit offsets exceed what the A32 signed loads can
                // encode and are run below.
                if (plain && rn != 15 && imm8Form) return translated(HalfImm(p, u, w, 1, rn, rt, byte ? 2 : 3, imm8));
                if (plain && rn != 15 && !regOk) return kRefused;
                status = 2;
                if (!Known(Rn)) return plain ? 12 : GuessImm12(Rn, imm12, true);
                uint32_t at;
                if (rn == 15) {
                    at = Bit(H1, 7) ? R(15) + imm12 : R(15) - imm12;
                } else if (!plain) {
                    at = R(Rn) + imm12;
                } else {
                    if (!Known(Rm)) {
                        // Only the index is missing, so the known base is offered as the likely
                        // place of the access.
                        GuessAccess(R(Rn), true);
                        if (!byte) status = 0;
                        return byte ? 12 : 0;
                    }
                    at = R(Rn) + (R(Rm) << imm2);
                }
                if (byte) {
                    uint8_t v;
                    if (Read8(at, v) != 0) return 12;
                    m_regs->Set(Rt, static_cast<uint32_t>(static_cast<int8_t>(v)));
                    return 3;
                }
                uint16_t v;
                if (Read16(at, v) != 0) {
                    status = 0;
                    return 12;
                }
                m_memAdr = at;
                m_memAccess = 15;
                // Widening through int16_t copies the sign bit upwards: 0x8000 is stored as
                // 0xFFFF8000.
                m_regs->Set(Rt, static_cast<uint32_t>(static_cast<int16_t>(v)));
                return 0;
            }
            default: return fallback();
        }
    }

    // Data processing with registers.
    if (H1 >= 0xFA00 && H1 < 0xFB00) {
        if (Bits(H2, 15, 12) != 15) return kRefused;
        const uint32_t b47 = Bits(H2, 7, 4);
        const uint32_t rot = Bits(H2, 5, 4);
        if (H1 < 0xFA20) {
            status = 2;
            if (Bit(H2, 7)) {
                if (!Known(Rm)) return 12;
                // The operand is rotated right by 0, 8, 16 or 24 before its low halfword is taken.
                // Rn 15 means a plain extension; any other Rn is added to the extended value.
                const uint32_t v = Ror(R(Rm), 8 * rot);
                uint32_t x = s ? v & 0xFFFF : static_cast<uint32_t>(static_cast<int16_t>(v));
                if (rn != 15) {
                    if (!Known(Rn)) return 12;
                    x += R(Rn);
                }
                m_regs->Set(Rd, x);
                return 7;
            }
            if (Bits(H2, 6, 4) != 0) {
                status = 0;
                return kRefused;
            }
            if (!Known(Rn) || !Known(Rm)) return 12;
            // The amount is the low byte of Rm, up to 255. From 32 on the result is 0 and must be
            // chosen explicitly, since C++ leaves such shifts of a 32-bit value undefined.
            const uint32_t amount = R(Rm) & 0xFF, r = amount >= 32 ? 0 : R(Rn) << amount;
            m_regs->Set(Rd, r);
            if (s) SetNZ(r);
            return 7;
        }
        if (H1 < 0xFA40) {
            if (b47 != 0) return kRefused;
            status = 2;
            if (!Known(Rn) || !Known(Rm)) return 12;
            const uint32_t amount = R(Rm) & 0xFF, r = amount >= 32 ? 0 : R(Rn) >> amount;
            m_regs->Set(Rd, r);
            if (s) SetNZ(r);
            return 7;
        }
        if (H1 < 0xFA60) {
            if (Bit(H2, 7)) {
                if (Bit(H2, 6)) return kRefused;
                // Byte extension, optionally with an addition. A32 too reads Rn 15 as "no
                // addition", so the field is copied as it is; only the rotation moves, to bits
                // 11..10.
                return translated(AL | ((s ? 0x6Eu : 0x6Au) << 20) | (rn << 16) | (rd << 12) | (rot << 10) | 0x70 | rm);
            }
            if (b47 != 0) return kRefused;
            // The value to shift is in rn and the amount in rm, so rn goes into the A32 operand
            // field and rm into the shift register field.
            return translated(DpRegReg(13, sOut, rd, rn, 2, rm));
        }
        if (H1 < 0xFA80) {
            if (b47 != 0) return kRefused;
            return translated(DpRegReg(13, sOut, rd, rn, 3, rm));
        }
        if (H1 >= 0xFA90 && H1 < 0xFAA0 && b47 == 8) {
            // The single source register is encoded twice, and both copies must agree. The
            // leading-zero count further down has the same rule.
            if (rm != rn) return kRefused;
            status = 2;
            if (!Known(Rm)) return 12;
            m_regs->Set(Rd, __builtin_bswap32(R(Rm)));
            return 7;
        }
        if (H1 < 0xFAA0 && b47 == 4)
            return translated(AL | 0x06500F00u | (rn << 16) | (rd << 12) | (s ? 0x10u : 0x90u) | rm);
        // S clear picks the byte select driven by the GE flags, which has two true operands; S set
        // is the count of leading zeros.
        if (H1 >= 0xFAA0 && H1 < 0xFAC0 && b47 == 8) {
            if (!s) return translated(AL | 0x06800FB0u | (rn << 16) | (rd << 12) | rm);
            if (rm != rn) return kRefused;
            return translated(AL | 0x016F0F10u | (rd << 12) | rm);
        }
        return kRefused;
    }

    // Multiplies.
    if (H1 >= 0xFB00) {
        const uint32_t b47 = Bits(H2, 7, 4);
        const int32_t Ra = Rt;
        const uint32_t grp = H1 & 0xFFF0;
        if (grp == 0xFB00 && b47 == 1) {
            status = 2;
            if (!Known(Rn) || !Known(Rm) || !Known(Ra)) return 12;
            // Unsigned arithmetic wraps modulo 2^32, so the low word is right for signed operands
            // as well.
            m_regs->Set(Rd, R(Ra) - R(Rn) * R(Rm));
            return 7;
        }
        if (grp == 0xFB00 && b47 == 0) {
            status = 2;
            if (!Known(Rn) || !Known(Rm)) return 0;
            // Accumulator 15 means a plain multiply. It must be tested before Known(Ra), or the PC
            // would be added to the product.
            if (Ra == 15) {
                m_regs->Set(Rd, R(Rn) * R(Rm));
                return 7;
            }
            if (!Known(Ra)) return 12;
            m_regs->Set(Rd, R(Rn) * R(Rm) + R(Ra));
            return 7;
        }
        if (grp == 0xFB10) {
            if (Bits(H2, 7, 6) != 0 || Ra == 15) return kRefused;
            status = 2;
            if (!Known(Rn) || !Known(Rm) || !Known(Ra)) return 12;
            // Bits 5 and 4 choose the upper or lower half of Rn and Rm. The product cannot
            // overflow: the extreme case, -32768 squared, is 0x40000000.
            const int32_t a = static_cast<int16_t>(Bit(H2, 5) ? R(Rn) >> 16 : R(Rn));
            const int32_t b = static_cast<int16_t>(Bit(H2, 4) ? R(Rm) >> 16 : R(Rm));
            m_regs->Set(Rd, R(Ra) + static_cast<uint32_t>(a * b));
            return 7;
        }
        if (grp == 0xFB80 || grp == 0xFBA0 || grp == 0xFBE0) {
            if (b47 != 0) return kRefused;
            const uint32_t base = grp == 0xFB80 ? 0x00C00090u : grp == 0xFBA0 ? 0x00800090u : 0x00A00090u;
            // The long multiplies put the high word in rd and the low word in rt. S stays clear in
            // all three base words, so the flags are kept.
            return translated(AL | base | (rd << 16) | (rt << 12) | (rm << 8) | rn);
        }
        return fallback();
    }
    // First halfwords that no group above claims, such as 0xF800 and up with a bit pattern outside
    // the known rows, end as not executed.
    return fallback();
}
