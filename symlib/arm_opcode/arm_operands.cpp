// Operand printers shared by every ARM, Thumb and extension formatter.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/operand_text.h"
#include "mpu_aarch64/mpu_aarch64_text.h"
#include "zp_error.h"

namespace {

// Operand text is built here for the instruction in m_insn: each printer extracts its fields and
// appends to m_text, with formatted numbers going through Printf and bit ranges through
// get_value_of_bitfield. Besides text, the printers leave state behind for the decoder: m_lastImm
// holds the latest immediate or target, m_nextItState the coming IT state, and m_commentOpen tells
// pAddress that a comment has already begun. Address operands end in pAddress, which adds symbol
// names. Constants loaded in two halves are followed through m_regs, so the second half can name
// the symbol and file a note for the first.
const char* const kCondNames[17] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi",
                                    "ls", "ge", "lt", "gt", "le", "al", "<und>", ""};
const char* const kShiftNames[4] = {"lsl", "lsr", "asr", "ror"};

// Long symbol names are cut to 510 characters and ".." (the copy shared with
// the AArch64 decoder).
std::string Truncated(const std::string& name) {
    char buf[512];
    const int n = CopyTextTruncated(buf, sizeof buf, name.c_str());
    return std::string(buf, static_cast<size_t>(n));
}

// A rotation by 0 is handled apart because the opposite shift would then be by 32, which is
// undefined for a 32-bit value.
uint32_t Ror(uint32_t v, uint32_t r) { return r ? (v >> r) | (v << (32 - r)) : v; }
uint32_t Rol(uint32_t v, uint32_t r) { return r ? (v << r) | (v >> (32 - r)) : v; }

}  // namespace

// ---- small output helpers; numbers go through stack buffers so that two
// decoders never share one.

void Arm_DisASM::Printf(const char* format, ...) {
    char buf[256];
    va_list ap, again;
    va_start(ap, format);
    // The second list is needed because FormatOperand may have read arguments from ap before it
    // returns false, and a va_list that has been read can't be used again from the start.
    va_copy(again, ap);
    size_t length = 0;
    if (!FormatOperand(buf, sizeof buf, format, ap, length)) {
        std::vsnprintf(buf, sizeof buf, format, again);
        // The length is measured in the buffer, since vsnprintf returns the length the full text
        // would have had, which can exceed the buffer. Text from this path is cut to 255
        // characters.
        length = std::strlen(buf);
    }
    va_end(again);
    va_end(ap);
    m_text.append(buf, length);
}

void Arm_DisASM::Dec(uint32_t v) { Printf("%" PRIu32, v); }
void Arm_DisASM::SDec(int32_t v) { Printf("%" PRId32, v); }
// The mask keeps the index within the sixteen names, so callers may pass a number with higher bits
// set. In pRegNamePair a field of 15 therefore wraps to register 0.
void Arm_DisASM::RegAt(uint32_t n) { m_text += m_regNames[n & 15]; }

uint32_t Arm_DisASM::Field(int lo, int hi) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    return value;
}

// Takes bits lo to hi of the instruction, both included, and also returns the width for callers
// that place another bit above the field. With lo 4 and hi 6 the width is 3 and the mask 7, so
// 0x50 gives 5. Reversed bounds raise an error after both outputs have been set to zero.
void Arm_DisASM::get_value_of_bitfield(int lo, int hi, uint32_t& width, uint32_t& value) {
    width = 0;
    value = 0;
    if (hi < lo) ZP_SYM_RAISE(-3000);
    width = static_cast<uint32_t>(hi - lo + 1);
    // Wide fields take a constant mask, which keeps the shift count below 32.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (2u << (hi - lo)) - 1u;
    value = (m_insn >> lo) & mask;
}

// ---- registers

void Arm_DisASM::pRegName(int lo, int hi) { RegAt(Field(lo, hi)); }
// The number returned is already masked to 0 to 15, so it matches the name that was printed and
// can be used as an index into the register tables.
int Arm_DisASM::pRegNameNum(int lo, int hi) {
    const uint32_t n = Field(lo, hi) & 15;
    RegAt(n);
    return static_cast<int>(n);
}
void Arm_DisASM::pRegNameDst(int lo, int hi) { pRegName(lo, hi); }
void Arm_DisASM::pRegNameSrc(int lo, int hi) { pRegName(lo, hi); }
void Arm_DisASM::pRegNamePair(int lo, int hi) { RegAt(Field(lo, hi) + 1); }
void Arm_DisASM::pReg(int lo, int hi) { pRegName(lo, hi); }
int Arm_DisASM::pRegPCUnpred(int lo, int hi) { return pRegNameNum(lo, hi); }
void Arm_DisASM::pRegUnpredSame(int lo, int hi) { pRegName(lo, hi); }

void Arm_DisASM::pArmRegList() {
    m_text += "{";
    bool first = true;
    // Bit r stands for register r, so the list comes out in ascending order. An empty mask prints
    // "{}".
    for (uint32_t r = 0; r < 16; ++r)
        if (m_insn & (1u << r)) {
            if (!first) m_text += ", ";
            RegAt(r);
            first = false;
        }
    m_text += "}";
}

// ---- conditions and IT blocks

void Arm_DisASM::pArmCond() {
    const uint32_t c = m_insn >> 28;
    // Condition 14 means always and is left out of the mnemonic. Condition 15 prints a marker and
    // also sets m_condNV for the decoder.
    if (c == 14) return;
    m_text += kCondNames[c];
    if (c == 15) m_condNV = true;
}

void Arm_DisASM::pCond() {
    // Values outside the table print nothing, and neither does 16, whose entry is the empty
    // string.
    if (m_cond >= 0 && m_cond <= 16) m_text += kCondNames[m_cond];
}
void Arm_DisASM::pCondUnpred() { pCond(); }

void Arm_DisASM::pCondInIT() {
    // A nonzero IT state means that the instruction is inside an IT block, and the upper four bits
    // of the state are its condition.
    if (m_thumb && m_itState != 0) m_text += kCondNames[(m_itState >> 4) & 15];
}
void Arm_DisASM::pCondInITUnpred() {
    // These encodings are not allowed inside an IT block.
    if (m_thumb && m_itState != 0) m_unpredictable = true;
    pCondInIT();
}

void Arm_DisASM::pThumbCond() {
    if (m_itState != 0) m_text += kCondNames[(m_itState >> 4) & 15];
}

// The same short encodings set the flags outside an IT block but not inside one, so the suffix is
// either the block's condition or "s".
void Arm_DisASM::pThumbSOrCond() {
    if (m_itState != 0)
        m_text += kCondNames[(m_itState >> 4) & 15];
    else
        m_text += "s";
}

void Arm_DisASM::pCondField(int lo, int hi) { m_text += kCondNames[Field(lo, hi) & 15]; }
void Arm_DisASM::pThumbCondField(int lo, int hi) { pCondField(lo, hi); }

void Arm_DisASM::pThumbITSuffix() {
    // The low byte of the IT instruction, condition and mask together, is the state that applies
    // to the instruction after it.
    m_nextItState = static_cast<int32_t>(m_insn & 0xFF);
    uint32_t m = (m_insn * 2) & 0xFF;
    // The lowest set bit of the mask only marks its end; each bit above it gives one letter, "t"
    // when it equals the lowest condition bit. For 0x06 the shifted values are 0x0C, 0x18 and
    // 0x30: the first gives "t", the second "e", and the third ends the loop, so the mnemonic is
    // "itte".
    while (m & 15) {
        m_text += ((m >> 4) & 1) == ((m_insn >> 4) & 1) ? "t" : "e";
        m = (m * 2) & 0xFF;
    }
    m_text += "\t";
    m_text += kCondNames[(m_insn >> 4) & 15];
}

void Arm_DisASM::pWarnUnpredInIT() {
    if (m_itState == 0) return;
    m_text += "\t; Warnning: unpredictable <IT:";
    m_text += kCondNames[(m_itState >> 4) & 15];
    m_text += ">";
}

void Arm_DisASM::pWarnBranchInIT() {
    // This looks at the state after the instruction, not at m_itState, so a branch that is last in
    // its block draws no warning.
    if (m_nextItState != 0) m_text += "\t; Warnning: branch in IT block\n";
}

// ---- characters and plain immediates

void Arm_DisASM::pCharIfAllOnes(int lo, int hi, char c) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    // A field is all ones when adding 1 gives the next power of two, as 15 + 1 = 16 for four bits.
    // The sum is made in 64 bits so it can't wrap.
    if (width >= 32 ? value == 0xFFFFFFFFu : (1ull << width) == static_cast<uint64_t>(value) + 1) m_text += c;
}

void Arm_DisASM::pCharIfZero(int lo, int hi, char c) {
    if (Field(lo, hi) == 0) m_text += c;
}

void Arm_DisASM::pBitfieldDec(int lo, int hi) { Dec(Field(lo, hi)); }
void Arm_DisASM::pImmDec(int lo, int hi) { Dec(Field(lo, hi)); }
void Arm_DisASM::pBitfieldDecPlus1(int lo, int hi) { Dec(Field(lo, hi) + 1); }

// Right shifts are stored as the distance from the power of two above the field: a three-bit field
// of 3 means 8 - 3 = 5, and 0 means 8.
void Arm_DisASM::pShiftRightImm(int lo, int hi) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    Printf("%" PRIu64, static_cast<uint64_t>((1ull << width) - value));
}

// Bit x becomes the bit above the field. The sum is done in 64 bits so that a wide field leaves
// room for it.
void Arm_DisASM::pBitfieldExtDec(int lo, int hi, int x) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    Printf("%" PRIu64, ((static_cast<uint64_t>((m_insn >> x) & 1)) << width) + value);
}

void Arm_DisASM::pBitfieldHex(int lo, int hi) { Printf("0x%" PRIx32, Field(lo, hi)); }
void Arm_DisASM::pHex8(int lo, int hi) { Printf("0x%08" PRIx32, Field(lo, hi)); }

void Arm_DisASM::pHexDigit(int lo, int hi) {
    const uint32_t v = Field(lo, hi);
    Printf("%01" PRIx32, v & 15);
    // The text shows the lowest hex digit, while m_lastImm keeps the whole field.
    m_lastImm = v;
}

void Arm_DisASM::pArmImm16() {
    // The value is split around bits 7 to 4: 0x123 in bits 19 to 8 and 4 in the low bits give
    // 0x1234, printed in decimal.
    const uint32_t v = ((m_insn >> 8) & 0xFFF) * 16 + (m_insn & 15);
    Dec(v);
    m_lastImm = v;
}

// ---- A32 operand 2, shifts, suffixes

void Arm_DisASM::pArmRegShift(uint32_t w, bool withName) {
    // Works on the word it is given rather than on m_insn, because pArmAddrMode2Of may pass one
    // with a changed bit. The register comes first and stays in the text even when the rest proves
    // illegal.
    RegAt(w & 15);
    // With bits 11 to 4 clear the operand is a left shift by zero, which is just the register.
    if (((w >> 4) & 0xFF) == 0) return;
    const uint32_t t = (w >> 5) & 3;
    if (w & 0x10) {
        if (w & 0x80) {
            m_text += "\t; illegal operand!!";
            return;
        }
        m_text += ", ";
        if (withName) {
            m_text += kShiftNames[t];
            m_text += " ";
        }
        RegAt((w >> 8) & 15);
        return;
    }
    const uint32_t bits = (w >> 7) & 31;
    // A rotate by zero would be pointless, so that encoding stands for the rotate by one bit
    // through the carry.
    if (bits == 0 && t == 3) {
        m_text += ", rrx";
        return;
    }
    // A zero amount that gets this far belongs to lsr or asr, where it means 32, since the other
    // two kinds have already returned.
    const uint32_t amount = bits ? bits : 32;
    if (withName)
        Printf(", %s #%" PRIu32, kShiftNames[t], amount);
    else
        Printf(", #%" PRIu32, amount);
}

void Arm_DisASM::pArmShifterOperand() {
    if (!(m_insn & (1u << 25))) {
        pArmRegShift(m_insn, true);
        return;
    }
    const uint32_t imm8 = m_insn & 0xFF;
    const uint32_t rot = 2 * ((m_insn >> 8) & 15);
    const uint32_t value = Ror(imm8, rot);
    // Several pairs of byte and rotation can give the same value, and the one with the smallest
    // rotation is the usual choice. The loop finds it by turning the value back in steps of two
    // until it fits in a byte.
    uint32_t canonical = 0;
    while (canonical < 30 && Rol(value, canonical) > 255) canonical += 2;
    // Any other pair is printed as its two parts, so that the exact encoding can be read from the
    // text. Byte 16 with rotation 2 is the value 4, whose smallest rotation is 0, so it prints
    // "#16" and then 2.
    if (rot == canonical)
        Printf("#%" PRId32, static_cast<int32_t>(value));
    else
        Printf("#%" PRIu32 "\t, %" PRIu32, imm8, rot);
    m_lastImm = value;
}

void Arm_DisASM::pArmShiftAlias() { pArmRegShift(m_insn, false); }

void Arm_DisASM::pArmPSuffix() {
    if (((m_insn >> 12) & 15) == 15 && !(m_allowedFeatures[0] & 0x1000)) m_text += "p";
}

// Bit 24 clear means that the base is updated after the access; bit 21 then selects the
// unprivileged form instead of asking for write-back.
void Arm_DisASM::pArmTSuffix() {
    if (!(m_insn & (1u << 24)) && (m_insn & (1u << 21))) m_text += "t";
}

// The instruction stores the lowest and highest bit, while the operands are the lowest bit and the
// width. Bits 4 to 11 print as "#4, #8".
void Arm_DisASM::pArmBfiRange() {
    const uint32_t f = (m_insn >> 7) & 31;
    const uint32_t l = (m_insn >> 16) & 31;
    if (l >= f)
        Printf("#%" PRIu32 ", #%" PRIu32, f, l - f + 1);
    else
        Printf("(invalid: %" PRIu32 ":%" PRIu32 ")", f, l);
}

// ---- A32 addressing

int32_t Arm_DisASM::pArmAddrMode2Of(uint32_t w) {
    const uint32_t imm12 = w & 0xFFF;
    const bool u = w & (1u << 23), p = w & (1u << 24), wb = w & (1u << 21), r = w & (1u << 25);
    // The sign is kept as text and the magnitude printed unsigned, because a signed zero offset
    // would lose the minus of "#-0".
    const char* minus = u ? "" : "-";
    const int32_t offset = u ? static_cast<int32_t>(imm12) : -static_cast<int32_t>(imm12);
    if (((w >> 16) & 15) == 15 && !r) {
        m_text += "[pc";
        // In this state the program counter reads as the instruction's address plus 8. At 0x8000
        // with an added offset of 0x10 the target is 0x8018. In the post-indexed form the access
        // uses the base alone, so the offset isn't added.
        uint32_t target = m_insnAdr + 8;
        if (p) {
            if (wb || !u || imm12 != 0) Printf(", #%s%" PRIu32, minus, imm12);
            target += static_cast<uint32_t>(offset);
            m_text += "]";
            if (wb) m_text += "!";
        } else {
            Printf("], #%s%" PRIu32, minus, imm12);
        }
        m_text += "\t;";
        m_commentOpen = true;
        pAddress(target, 2);
        return 0;
    }
    m_text += "[";
    RegAt((w >> 16) & 15);
    if (p) {
        if (r) {
            m_text += ", ";
            m_text += minus;
            pArmRegShift(w, true);
        } else if (wb || !u || imm12 != 0) {
            Printf(", #%s%" PRIu32, minus, imm12);
        }
        m_text += "]";
        if (wb) m_text += "!";
    } else if (r) {
        m_text += "], ";
        m_text += minus;
        pArmRegShift(w, true);
    } else {
        Printf("], #%s%" PRIu32, minus, imm12);
    }
    return r ? 0 : offset;
}

void Arm_DisASM::pArmAddrMode2() { m_lastImm = static_cast<uint32_t>(pArmAddrMode2Of(m_insn)); }
// Bit 24 is forced on in the copy passed down, so the operand prints in the form that keeps the
// offset inside the brackets.
void Arm_DisASM::pArmPldAddr() { m_lastImm = static_cast<uint32_t>(pArmAddrMode2Of(m_insn | (1u << 24))); }

// The eight-bit offset is split into bits 11 to 8 and 3 to 0, and bit 22 tells an immediate from a
// register. Unlike pArmAddrMode2, this changes m_lastImm only when an immediate offset is printed
// on a base handled below the literal case; otherwise the earlier value stays.
void Arm_DisASM::pArmAddrMode3(int /*check*/) {
    const uint32_t imm8 = ((m_insn >> 8) & 15) * 16 + (m_insn & 15);
    const bool u = m_insn & (1u << 23), p = m_insn & (1u << 24), wb = m_insn & (1u << 21),
               imm = m_insn & (1u << 22);
    const char* minus = u ? "" : "-";
    const int32_t offset = u ? static_cast<int32_t>(imm8) : -static_cast<int32_t>(imm8);
    if (((m_insn >> 16) & 15) == 15 && imm) {
        if (p) {
            if (imm8 == 0 && u)
                m_text += "[pc]\t; ";
            else
                Printf("[pc, #%s%" PRIu32 "]\t; ", minus, imm8);
            m_commentOpen = true;
            pAddress(m_insnAdr + 8 + static_cast<uint32_t>(offset), 2);
        } else {
            Printf("[pc], #%s%" PRIu32, minus, imm8);
        }
        return;
    }
    m_text += "[";
    RegAt((m_insn >> 16) & 15);
    if (p) {
        if (imm) {
            // A plain added zero is left out of the text. It is printed when the base is written
            // back or when the offset is a subtracted zero.
            if (wb || !u || imm8 != 0) {
                Printf(", #%s%" PRIu32, minus, imm8);
                m_lastImm = static_cast<uint32_t>(offset);
            }
        } else {
            m_text += ", ";
            m_text += minus;
            RegAt(m_insn & 15);
        }
        m_text += "]";
        if (wb) m_text += "!";
    } else if (imm) {
        Printf("], #%s%" PRIu32, minus, imm8);
        m_lastImm = static_cast<uint32_t>(offset);
    } else {
        m_text += "], ";
        m_text += minus;
        RegAt(m_insn & 15);
    }
}

void Arm_DisASM::pArmAddrMode3T() { pArmAddrMode3(0); }

// ---- addresses

void Arm_DisASM::pAddress(uint64_t address, int mode) {
    const uint32_t adr = static_cast<uint32_t>(address);
    std::string comment;
    std::string name;
    uint64_t offset = 0;
    char buf[32];
    // The current function is tried before the reader, so targets inside it are shown relative to
    // its own start. The reader is then asked for an exact match, and for the nearest symbol only
    // when that fails.
    if (m_funcNode && m_funcName && adr == m_funcNode->address) {
        comment = "<" + Truncated(m_funcName) + ">";
    } else if (m_funcNode && m_funcName && adr > m_funcNode->address &&
               adr < m_funcNode->address + m_funcNode->size) {
        std::snprintf(buf, sizeof buf, "+0x%" PRIx64 ">", adr - m_funcNode->address);
        comment = "<" + Truncated(m_funcName) + buf;
    } else if (m_reader && m_reader->GetNSymName(adr, false, name, offset)) {
        comment = "<" + Truncated(name) + ">";
    } else if ((mode & 2) && m_reader && m_reader->GetNSymName(adr, true, name, offset)) {
        std::snprintf(buf, sizeof buf, "+0x%" PRIx64 ">", offset);
        comment = "<" + Truncated(name) + buf;
    }
    Printf("0x%08" PRIx32, adr);
    if ((mode & 1) && !comment.empty()) {
        // When the caller has already started a comment, the name joins it without a second
        // semicolon.
        m_text += m_commentOpen ? "\t " : "\t; ";
        m_text += comment;
    }
}

void Arm_DisASM::pArmBranchTarget() {
    // Moving the 24-bit field to the top and back copies its sign bit downwards. A field of
    // 0xFFFFFE is -2, and 8 - 2 * 4 = 0, so that branch goes to its own address. The sum is
    // unsigned so it wraps at 32 bits.
    const int32_t disp = static_cast<int32_t>(m_insn << 8) >> 8;
    const uint32_t target = m_insnAdr + 8 + static_cast<uint32_t>(disp) * 4;
    m_lastImm = target;
    pAddress(target, 3);
}

void Arm_DisASM::pArmBlxTarget() {
    const int32_t disp = static_cast<int32_t>(m_insn << 8) >> 8;
    uint32_t target = m_insnAdr + 8 + static_cast<uint32_t>(disp) * 4;
    // The target is Thumb code, which may start on a half-word, and bit 24 supplies that extra 2.
    if (m_insn & (1u << 24)) target += 2;
    m_lastImm = target;
    pAddress(target, 1);
}

// ---- status registers, barriers

const char* Arm_DisASM::BankedRegName(uint32_t key) {
    static const char* const kUsrFiq[16] = {"R8_usr", "R9_usr", "R10_usr", "R11_usr", "R12_usr", "SP_usr",
                                            "LR_usr", nullptr,  "R8_fiq",  "R9_fiq",  "R10_fiq", "R11_fiq",
                                            "R12_fiq", "SP_fiq", "LR_fiq", nullptr};
    static const char* const kModes[16] = {"LR_irq", "SP_irq", "LR_svc", "SP_svc", "LR_abt", "SP_abt",
                                           "LR_und", "SP_und", nullptr,  nullptr,  nullptr,  nullptr,
                                           "LR_mon", "SP_mon", "ELR_hyp", "SP_hyp"};
    switch (key) {
    case 15: return "CPSR";
    case 79: return "SPSR";
    case 110: return "SPSR_fiq";
    case 112: return "SPSR_irq";
    case 114: return "SPSR_svc";
    case 116: return "SPSR_abt";
    case 118: return "SPSR_und";
    case 124: return "SPSR_mon";
    case 126: return "SPSR_hyp";
    default: break;
    }
    if (key >= 32 && key < 48) return kUsrFiq[key - 32];
    if (key >= 48 && key < 64) return kModes[key - 48];
    return nullptr;
}

const char* Arm_DisASM::BarrierOptionName(uint32_t option) {
    static const char* const kNames[16] = {nullptr, "oshld", "oshst", "osh", nullptr, "nshld", "unst", "un",
                                           nullptr, "ishld", "ishst", "ish", nullptr, "ld",    "st",   "sy"};
    return kNames[option & 15];
}

const char* Arm_DisASM::MProfileSysRegName(uint32_t sysm) {
    switch (sysm) {
    case 0: return "APSR";
    case 1: return "IAPSR";
    case 2: return "EAPSR";
    case 3: return "PSR";
    case 5: return "IPSR";
    case 6: return "EPSR";
    case 7: return "IEPSR";
    case 8: return "MSP";
    case 9: return "PSP";
    case 16: return "PRIMASK";
    case 17: return "BASEPRI";
    case 18: return "BASEPRI_MAX";
    case 19: return "FAULTMASK";
    case 20: return "CONTROL";
    default: return "<unknown>";
    }
}

void Arm_DisASM::pArmMsrPsr() {
    // Bit 9 marks a banked register only in the register form. With bit 25 set the operand is an
    // immediate and bit 9 belongs to its rotation, so both bits are tested.
    if ((m_insn & (1u << 9)) && !(m_insn & (1u << 25))) {
        const uint32_t key = ((m_insn >> 22) & 1) * 64 + 32 + ((m_insn >> 8) & 1) * 16 + ((m_insn >> 16) & 15);
        if (const char* name = BankedRegName(key))
            m_text += name;
        else
            Printf("(UNDEF: %" PRIu32 ")", key);
        return;
    }
    m_text += (m_insn & (1u << 22)) ? "S" : "C";
    m_text += "PSR_";
    // Each mask bit selects one byte of the status register, from the flags down to the control
    // byte. With bits 19 and 16 set the text ends in "fc".
    if (m_insn & (1u << 19)) m_text += "f";
    if (m_insn & (1u << 18)) m_text += "s";
    if (m_insn & (1u << 17)) m_text += "x";
    if (m_insn & (1u << 16)) m_text += "c";
}

void Arm_DisASM::pArmMrsBanked() {
    // Here bit 9 is part of the key, so the plain status registers come through the same lookup:
    // with bits 9 and 8 clear and a field of 15 the key is 15, or 79 with bit 22 set.
    const uint32_t key = ((m_insn >> 22) & 1) * 64 + ((m_insn >> 9) & 1) * 32 + ((m_insn >> 8) & 1) * 16 +
                         ((m_insn >> 16) & 15);
    if (const char* name = BankedRegName(key))
        m_text += name;
    else
        Printf("(UNDEF: %" PRIu32 ")", key);
}

void Arm_DisASM::pArmBarrierOption() {
    const uint32_t option = m_insn & 15;
    // A value of 6 in these bits is the instruction barrier, which has a name for option 15 alone;
    // its other options print as numbers. The other barriers use the name table and fall back to
    // the number where it holds null.
    if (((m_insn >> 4) & 15) == 6) {
        if (option == 15)
            m_text += "sy";
        else
            Printf("#%" PRIu32, option);
        return;
    }
    if (const char* name = BarrierOptionName(option))
        m_text += name;
    else
        Printf("#%" PRIu32, option);
}

// ---- MOVW / MOVT

namespace {

// Returns true only when the operand text has already been written, so a false result means that
// the caller must print the number. The low half is recorded and still printed as a number. The
// high half is looked up once m_regs reports the whole value as known.
bool MovImm16Tracked(Arm_DisASM& d, int reg, bool movt, uint32_t imm16) {
    if (reg < 0 || reg > 15 || !d.m_regs) return false;
    if (!movt) {
        d.m_regs->Set(reg, imm16);
        return false;
    }
    d.m_regs->SetHigh(reg, imm16);
    return d.m_regs->IsKnown(reg) && d.pMovtSymbolComment(d.m_regs->Value(reg), reg);
}

}  // namespace

void Arm_DisASM::pArmMovImm16(int reg, bool movt) {
    // The top four bits come from bits 19 to 16 and the rest from the low twelve: 1 and 0x234 make
    // 0x1234, printed as "#4660".
    const uint32_t imm16 = ((m_insn >> 16) & 15) * 4096 + (m_insn & 0xFFF);
    m_lastImm = imm16;
    if (MovImm16Tracked(*this, reg, movt, imm16)) return;
    Printf("#%" PRIu32, imm16);
}

void Arm_DisASM::pMovImm16(int reg, bool movt) {
    // The Thumb encoding spreads the same value over four fields: bits 19 to 16 on top, then bit
    // 26, then bits 14 to 12, then the low byte.
    const uint32_t imm16 = ((m_insn >> 16) & 15) * 4096 + ((m_insn >> 26) & 1) * 2048 +
                           ((m_insn >> 12) & 7) * 256 + (m_insn & 0xFF);
    m_lastImm = imm16;
    if (MovImm16Tracked(*this, reg, movt, imm16)) return;
    Printf("#%" PRIu32, imm16);
}

// Only a symbol exactly at the value counts; without one, nothing is appended and false is
// returned. For 0x00012345 this line shows 0x0001 with HIGH, and the note carries 0x2345 with LOW.
bool Arm_DisASM::pMovtSymbolComment(uint32_t value, int reg) {
    std::string name;
    uint64_t offset = 0;
    if (!m_reader || !m_reader->GetNSymName(value, false, name, offset)) return false;
    name = Truncated(name);
    Printf("0x%04" PRIx32 "\t; HIGH<", value >> 16);
    m_text += name + ">";
    Zp_Dasm note;
    // The note belongs to another line, the one whose address m_regInfo keeps for this register,
    // so that entry must be set before this is called.
    note.addr.address = m_regInfo[reg & 15].address;
    note.addr.space = m_regInfo[reg & 15].word;
    char low[16];
    std::snprintf(low, sizeof low, "0x%04" PRIx32, value & 0xFFFFu);
    note.asmText = std::string(low) + "\t; LOW<" + name + ">";
    m_notes.Add(note);
    return true;
}
