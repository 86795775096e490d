// Operand printers of the Thumb-16 and Thumb-32 formatters.
#include <cinttypes>

#include "arm_opcode/arm_disasm.h"

namespace {

uint32_t Ror32(uint32_t v, uint32_t r) {
    r &= 31;
    return r ? (v >> r) | (v << (32 - r)) : v;
}

}  // namespace

// ---- registers and lists

void Arm_DisASM::pRegBits(int lo, int hi) { RegAt(Field(lo, hi)); }

int Arm_DisASM::pRegField(int lo, int hi) {
    const uint32_t n = Field(lo, hi) & 15;
    RegAt(n);
    return static_cast<int>(n);
}

void Arm_DisASM::pRegUnpredPC(int lo, int hi) { pRegBits(lo, hi); }
void Arm_DisASM::pRegUnpredSP(int lo, int hi) { pRegBits(lo, hi); }
void Arm_DisASM::pThumbRegHi() { RegAt(Field(7, 7) * 8 + Field(0, 2)); }
void Arm_DisASM::pThumbRegRm4() { RegAt(Field(3, 6)); }

void Arm_DisASM::ThumbRegList(int extra) {
    m_text += "{";
    bool first = true;
    for (uint32_t r = 0; r < 8; ++r)
        if (m_insn & (1u << r)) {
            if (!first) m_text += ", ";
            RegAt(r);
            first = false;
        }
    if (extra >= 0 && (m_insn & 0x100)) {
        if (!first) m_text += ", ";
        RegAt(static_cast<uint32_t>(extra));
    }
    m_text += "}";
}

void Arm_DisASM::pThumbRegList8() { ThumbRegList(-1); }
void Arm_DisASM::pThumbRegListLR() { ThumbRegList(14); }
void Arm_DisASM::pThumbRegListPC() { ThumbRegList(15); }
void Arm_DisASM::pRegList16() { pArmRegList(); }

void Arm_DisASM::pThumbLdmWriteBack() {
    if (!(m_insn & (1u << Field(8, 10)))) m_text += "!";
}

// ---- characters and immediates

void Arm_DisASM::pCharIfBit(int n, char c) {
    if (Field(n, n)) m_text += c;
}

void Arm_DisASM::pCharByBit(int n, char x, char y) { m_text += Field(n, n) ? x : y; }

void Arm_DisASM::pImmBits(int lo, int hi) {
    const uint32_t v = Field(lo, hi);
    Dec(v);
    m_lastImm = v;
}

void Arm_DisASM::pImmTimes2(int lo, int hi) { Dec(2 * Field(lo, hi)); }

void Arm_DisASM::pImmTimes4(int lo, int hi) {
    const uint32_t v = 4 * Field(lo, hi);
    Dec(v);
    m_lastImm = v;
}

void Arm_DisASM::pImmTimes4Dec(int lo, int hi) { Dec(4 * Field(lo, hi)); }
void Arm_DisASM::pImmHex4(int lo, int hi) { Printf("0x%04" PRIx32, Field(lo, hi)); }

void Arm_DisASM::pThumbShiftImm() {
    const uint32_t n = Field(6, 10);
    Printf("#%" PRIu32, n ? n : 32);
}

void Arm_DisASM::pThumbImm12() {
    Printf("#%" PRIu32, Field(26, 26) * 2048 + Field(12, 14) * 256 + Field(0, 7));
}

void Arm_DisASM::pImm16Dec() { Printf("#%" PRIu32, Field(16, 19) * 4096 + Field(0, 11)); }

void Arm_DisASM::pSmcImm() { Printf("#%" PRIu32, Field(0, 3) * 4096 + Field(4, 11) * 16 + Field(16, 19)); }

void Arm_DisASM::pThumbModImm() {
    const uint32_t imm12 = Field(26, 26) * 2048 + Field(12, 14) * 256 + Field(0, 7);
    const uint32_t b = imm12 & 0xFF;
    uint32_t v;
    switch (imm12 >> 8) {
        case 0:
            v = b;
            break;
        case 1:
            v = b * 0x00010001u;
            break;
        case 2:
            v = b * 0x01000100u;
            break;
        case 3:
            v = b * 0x01010101u;
            break;
        default:
            v = Ror32(0x80 | (b & 0x7F), imm12 >> 7);
            break;
    }
    Printf("#%" PRIu32, v);
    m_lastImm = v;
}

void Arm_DisASM::pBfiRange() {
    const uint32_t f = Field(12, 14) * 4 + Field(6, 7);
    const uint32_t l = Field(0, 4);
    if (l >= f)
        Printf("#%" PRIu32 ", #%" PRIu32, f, l - f + 1);
    else
        Printf("(invalid: %" PRIu32 ":%" PRIu32 ")", f, l);
}

void Arm_DisASM::pBfxRange() {
    Printf("#%" PRIu32 ", #%" PRIu32, Field(12, 14) * 4 + Field(6, 7), Field(0, 4) + 1);
}

// ---- shifts and suffixes

void Arm_DisASM::pShiftedReg() {
    RegAt(Field(0, 3));
    const uint32_t n = Field(12, 14) * 4 + Field(6, 7);
    switch (Field(4, 5)) {
        case 0:
            if (n) Printf(", lsl #%" PRIu32, n);
            break;
        case 1:
            Printf(", lsr #%" PRIu32, n ? n : 32);
            break;
        case 2:
            Printf(", asr #%" PRIu32, n ? n : 32);
            break;
        default:
            if (n)
                Printf(", ror #%" PRIu32, n);
            else
                m_text += ", rrx";
            break;
    }
}

void Arm_DisASM::pSatShift() {
    const uint32_t n = Field(12, 14) * 4 + Field(6, 7);
    if (Field(21, 21))
        Printf(", asr #%" PRIu32, n);
    else if (n)
        Printf(", lsl #%" PRIu32, n);
}

void Arm_DisASM::pRorRotation() {
    const uint32_t r = Field(4, 5);
    if (r) Printf(", ror #%" PRIu32, 8 * r);
}

void Arm_DisASM::pLdStSizeSuffix() {
    const bool sign = Field(24, 24);
    switch (Field(21, 22)) {
        case 0:
            m_text += sign ? "sb" : "b";
            break;
        case 1:
            m_text += sign ? "sh" : "h";
            break;
        case 2:
            if (sign) m_text += "??";
            break;
        default:
            m_text += "??";
            break;
    }
}

void Arm_DisASM::pBarrierOption() { pArmBarrierOption(); }

// ---- targets and addresses (the PC reads as the address + 4)

void Arm_DisASM::pThumbBranchTarget(int lo, int hi) {
    const int shift = 31 - hi;
    const int32_t disp = static_cast<int32_t>(Field(lo, hi) << shift) >> shift;
    const uint32_t target = m_insnAdr + 4 + static_cast<uint32_t>(disp) * 2;
    m_lastImm = target;
    pAddress(target, 1);
}

void Arm_DisASM::pThumbCbzTarget() {
    const uint32_t target = m_insnAdr + 4 + Field(9, 9) * 64 + Field(3, 7) * 2;
    m_lastImm = target;
    pAddress(target, 1);
}

void Arm_DisASM::pThumbPCRelAddr(int lo, int hi) {
    pAddress(((m_insnAdr + 4) & ~3u) + 4 * Field(lo, hi), 3);
    m_lastImm = 0;
}

void Arm_DisASM::pThumbBLTarget() {
    const uint32_t s = Field(26, 26);
    const uint32_t i1 = ~(Field(13, 13) ^ s) & 1;
    const uint32_t i2 = ~(Field(11, 11) ^ s) & 1;
    const uint32_t raw = (s << 24) | (i1 << 23) | (i2 << 22) | (Field(16, 25) << 12) | (Field(0, 10) << 1);
    const int32_t offset = static_cast<int32_t>(raw << 7) >> 7;
    uint32_t target = m_insnAdr + 4 + static_cast<uint32_t>(offset);
    if (!Field(12, 12)) target &= ~2u;
    m_lastImm = target;
    pAddress(target, 1);
}

void Arm_DisASM::pThumbBcondTarget() {
    const uint32_t raw = (Field(26, 26) << 20) | (Field(11, 11) << 19) | (Field(13, 13) << 18) |
                         (Field(16, 21) << 12) | (Field(0, 10) << 1);
    const int32_t offset = static_cast<int32_t>(raw << 11) >> 11;
    const uint32_t target = m_insnAdr + 4 + static_cast<uint32_t>(offset);
    m_lastImm = target;
    pAddress(target, 1);
}

void Arm_DisASM::pThumbLitComment() {
    if (Field(16, 19) != 15) return;
    m_text += "\t; ";
    m_commentOpen = true;
    const uint32_t imm = 4 * Field(0, 7);
    const uint32_t base = (m_insnAdr & ~3u) + 4;
    pAddress(Field(23, 23) ? base + imm : base - imm, 2);
}

void Arm_DisASM::pThumbAddrMode() {
    const uint32_t rn = Field(16, 19);
    const int32_t imm12 = static_cast<int32_t>(Field(0, 11));
    const int32_t imm8 = static_cast<int32_t>(Field(0, 7));
    m_text += "[";
    RegAt(rn);
    int32_t offset = 0;
    bool writeBack = false;
    if (Field(23, 23)) {
        offset = imm12;
    } else if (rn == 15) {
        offset = -imm12;
    } else {
        switch (Field(8, 11)) {
            case 0:
                m_text += ", ";
                RegAt(Field(0, 3));
                if (Field(4, 5)) Printf(", lsl #%" PRIu32, Field(4, 5));
                m_text += "]";
                return;
            case 9:
                Printf("], #%d", -imm8);
                return;
            case 11:
                Printf("], #%d", imm8);
                return;
            case 12:
                offset = -imm8;
                break;
            case 13:
                offset = -imm8;
                writeBack = true;
                break;
            case 14:
                offset = imm8;
                break;
            case 15:
                offset = imm8;
                writeBack = true;
                break;
            default:
                m_text += ", <undefined>]";
                return;
        }
    }
    if (offset != 0) Printf(", #%d", offset);
    m_text += writeBack ? "]!" : "]";
    if (rn == 15) {
        m_text += "\t; ";
        m_commentOpen = true;
        pAddress(((m_insnAdr + 4) & ~3u) + static_cast<uint32_t>(offset), 2);
    }
}

// ---- special registers

void Arm_DisASM::pMsrSpecReg() {
    const uint32_t sysm = Field(0, 7);
    if (sysm != 0 && Field(5, 5)) {
        const uint32_t key = Field(20, 20) * 64 + Field(4, 5) * 16 + Field(8, 11);
        if (const char* name = BankedRegName(key))
            m_text += name;
        else
            Printf("(UNDEF: %" PRIu32 ")", key);
        return;
    }
    if (sysm != 0) {
        m_text += MProfileSysRegName(sysm);
        return;
    }
    m_text += Field(20, 20) ? "S" : "C";
    m_text += "PSR_";
    if (Field(11, 11)) m_text += "f";
    if (Field(10, 10)) m_text += "s";
    if (Field(9, 9)) m_text += "x";
    if (Field(8, 8)) m_text += "c";
}

void Arm_DisASM::pMrsSpecReg() {
    const uint32_t sysm = Field(0, 7);
    if (sysm == 0 || Field(5, 5)) {
        const uint32_t key = Field(20, 20) * 64 + Field(4, 5) * 16 + Field(16, 19);
        if (const char* name = BankedRegName(key))
            m_text += name;
        else
            Printf("(UNDEF: %" PRIu32 ")", key);
        return;
    }
    m_text += MProfileSysRegName(sysm);
}
