// Operand printers of the FPA, VFP, coprocessor, Maverick and Advanced SIMD
// instructions.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/arm_format_fields.h"
#include "zp_error.h"

namespace {

// Each printer cuts register numbers, sizes and constants out of the instruction word m_insn and
// appends their text to m_text, so the order of calls is the order of the operands on the line.
// Arguments such as lo, hi and x are bit positions chosen by the caller, and the other positions
// are fixed in the code. Register numbers are put together from a four-bit field and one separate
// bit. Most encodings that name no real register or size still print, as a bracketed marker, so
// the listing goes on. The load and store printers share one helper for the text after the
// address.
const char* const kFpaConst[8] = {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "0.5", "10.0"};
const char* const kVselCond[4] = {"eq", "vs", "ge", "gt"};
// Low nibble: registers; high nibble: spacing - 1.
const uint8_t kLdStMultiTypes[16] = {0x04, 0x14, 0x04, 0x04, 0x03, 0x13, 0x03, 0x01,
                                     0x02, 0x12, 0x02, 0, 0, 0, 0, 0};

using armfmt::Bit;

}  // namespace

// ---- FPA

void Arm_DisASM::pFPAPrecision() {
    static const char* const kText[4] = {"s", "d", "e", "<illegal precision>"};
    m_text += kText[Bit(m_insn, 19) * 2 + Bit(m_insn, 7)];
}

void Arm_DisASM::pFPALdStPrecision() {
    static const char* const kText[4] = {"s", "d", "e", "p"};
    m_text += kText[Bit(m_insn, 22) * 2 + Bit(m_insn, 15)];
}

void Arm_DisASM::pFPARounding() {
    static const char* const kText[4] = {"", "p", "m", "z"};
    m_text += kText[(m_insn >> 5) & 3];
}

// The two bits hold the count modulo four, so 0 stands for four registers.
void Arm_DisASM::pFPARegCount() {
    static const char* const kText[4] = {"4", "1", "2", "3"};
    m_text += kText[Bit(m_insn, 22) * 2 + Bit(m_insn, 15)];
}

// Bit 3 of the operand field separates a constant from a register. Field value 9 prints "#1.0" and
// 14 prints "#0.5", while 3 prints "f3".
void Arm_DisASM::pFPAOperand(int lo, int hi) {
    const uint32_t v = Field(lo, hi);
    if (v > 7) {
        m_text += "#";
        m_text += kFpaConst[v & 7];
    } else {
        Printf("f%" PRIu32, v);
    }
}

// ---- VFP

void Arm_DisASM::pCOP_y(int code) {
    // The code is a choice by the caller, not a field of the instruction, so a value outside 0 to
    // 4 raises an error and prints nothing.
    if (code < 0 || code > 4) ZP_SYM_RAISE(-3000);
    // A single-precision number keeps its separate bit at the bottom: field 3 with bit 5 set is
    // s7. Double-precision numbers in pCOP_z keep it at the top.
    const uint32_t sm = (m_insn & 15) * 2 + Bit(m_insn, 5);
    const uint32_t sd = ((m_insn >> 12) & 15) * 2 + Bit(m_insn, 22);
    const uint32_t sn = ((m_insn >> 16) & 15) * 2 + Bit(m_insn, 7);
    switch (code) {
    case 0: Printf("s%" PRIu32, sm); break;
    case 1: Printf("s%" PRIu32, sd); break;
    case 2: Printf("s%" PRIu32, sn); break;
    case 3: {
        const uint32_t count = m_insn & 0xFF;
        Printf("{s%" PRIu32, sd);
        // The end of the range is printed signed because a count of 0 gives sd - 1, which is -1
        // for s0. With sd 16 and count 4 the text is "{s16-s19}".
        if (count != 1) Printf("-s%" PRId32, static_cast<int32_t>(sd + count - 1));
        m_text += "}";
        break;
    }
    default: Printf("s%" PRIu32 ", s%" PRIu32, sm, sm + 1); break;
    }
}

void Arm_DisASM::pCOP_z(int code) {
    if (code < 0 || code > 4) ZP_SYM_RAISE(-3000);
    // Here the separate bit weighs 16, so field 3 with bit 5 set is d19.
    const uint32_t dm = Bit(m_insn, 5) * 16 + (m_insn & 15);
    const uint32_t dd = Bit(m_insn, 22) * 16 + ((m_insn >> 12) & 15);
    const uint32_t dn = Bit(m_insn, 7) * 16 + ((m_insn >> 16) & 15);
    switch (code) {
    case 0: Printf("d%" PRIu32, dm); break;
    case 1: Printf("d%" PRIu32, dd); break;
    case 2: Printf("d%" PRIu32, dn); break;
    case 3: {
        // The low byte counts words and a double register takes two, so it is halved and bit 0 is
        // dropped: a byte of 8 starting at d8 gives "{d8-d11}".
        const uint32_t count = (m_insn >> 1) & 0x7F;
        Printf("{d%" PRIu32, dd);
        if (count != 1) Printf("-d%" PRId32, static_cast<int32_t>(dd + count - 1));
        m_text += "}";
        break;
    }
    default: Printf("d%" PRIu32 ", d%" PRIu32, dm, dm + 1); break;
    }
}

// Unlike case 3 of pCOP_z, this list takes a six-bit count and checks the end against the 32
// double registers. First 30 with count 4 ends at 33 and prints "{d30-<overflow reg d33>}".
void Arm_DisASM::pVfpDRegList() {
    const int32_t first = static_cast<int32_t>(Bit(m_insn, 22) * 16 + ((m_insn >> 12) & 15));
    const int32_t count = static_cast<int32_t>((m_insn >> 1) & 0x3F);
    if (count == 1) {
        Printf("{d%" PRId32 "}", first);
        return;
    }
    Printf("{d%" PRId32, first);
    if (first + count <= 32)
        Printf("-d%" PRId32, first + count - 1);
    else
        Printf("-<overflow reg d%" PRId32 ">", first + count - 1);
    m_text += "}";
}

// The width of the field decides where bit x goes, directly above the field. With a four-bit field
// of 3 and bit x set, the result is 16 + 3, or d19.
void Arm_DisASM::pVfpDRegNum(int lo, int hi, int x) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    Printf("d%" PRIu32, (Bit(m_insn, x) << width) + value);
}

void Arm_DisASM::pVfpQReg(int lo, int hi, int x) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    const uint32_t n = (Bit(m_insn, x) << width) + value;
    // A quad register covers an even and odd pair of double registers, so the number is halved. An
    // odd number has no quad register: 5 prints as "<illegal reg q2.5>".
    if (n % 2 == 0)
        Printf("q%" PRIu32, n / 2);
    else
        Printf("<illegal reg q%" PRIu32 ".5>", n / 2);
}

// Expands an eight-bit floating-point immediate. The first field supplies the low bits and the
// second goes above it, so the order of the two pairs matters. The line shows the raw byte, the
// single-precision bit pattern and the decimal value.
void Arm_DisASM::pCOP_bE_(int lo1, int hi1, int lo2, int hi2) {
    uint32_t w1, v1, w2, v2;
    get_value_of_bitfield(lo1, hi1, w1, v1);
    get_value_of_bitfield(lo2, hi2, w2, v2);
    const uint32_t v = v1 + (v2 << w1);
    // Bit 7 becomes the sign, bit 6 picks the upper exponent bits, and the low six bits fill the
    // rest of the exponent and the top of the fraction. For 0x70 this is 0x3E000000 + 0x01800000 =
    // 0x3F800000, which is 1.0.
    const uint32_t f = (Bit(v, 7) << 31) + ((v & 0x3F) << 19) + (Bit(v, 6) ? 0x3E000000u : 0x40000000u);
    const uint32_t e = (f >> 23) & 0xFF;
    // The magnitude is scaled by ten million so that integer arithmetic is exact. The exponent e
    // lies between 124 and 131, which keeps the shift between 0 and 7. For 0x70, e is 127 and d is
    // 78125 * 8 * 16 = 10000000, so whole is 1 and r is 0.
    const int64_t d = 78125ll * (1ll << (e - 124)) * (16 + (v & 15));
    const uint32_t whole = static_cast<uint32_t>(d / 10000000);
    const uint32_t r = static_cast<uint32_t>(d % 10000000);
    const char sign = Bit(v, 7) ? '-' : ' ';
    // The shortest of three lengths that loses no digits is used. For 0x40, d is 1250000, which is
    // no multiple of 1000000 but is one of 10000, so the text is "0.125".
    if (d % 1000000 == 0)
        Printf("%" PRIu32 "\t; 0x%08" PRIx32 " %c%" PRIu32 ".%01" PRIu32, v, f, sign, whole, r / 1000000);
    else if (d % 10000 == 0)
        Printf("%" PRIu32 "\t; 0x%08" PRIx32 " %c%" PRIu32 ".%03" PRIu32, v, f, sign, whole, r / 10000);
    else
        Printf("%" PRIu32 "\t; 0x%08" PRIx32 " %c%" PRIu32 ".%07" PRIu32, v, f, sign, whole, r);
}

// The instruction stores the size minus the number of fraction bits, with bit x as the lowest bit
// of the stored number. With bit 7 set, field 8 and bit x clear, the result is 32 - 16 = 16. It is
// printed signed because a stored number above 16 with the 16-bit size goes below zero.
void Arm_DisASM::pCOP_bk_(int x, int lo, int hi) {
    const uint32_t field = Field(lo, hi);
    const int32_t size = Bit(m_insn, 7) ? 32 : 16;
    SDec(size - static_cast<int32_t>(field * 2 + Bit(m_insn, x)));
}

void Arm_DisASM::pVselCond(int lo, int hi) {
    const uint32_t v = Field(lo, hi);
    m_text += v < 4 ? kVselCond[v] : "??";
}

// ---- coprocessor and Maverick

void Arm_DisASM::pCopAddress() {
    const uint32_t imm8 = m_insn & 0xFF;
    const bool u = Bit(m_insn, 23), p = Bit(m_insn, 24), w = Bit(m_insn, 21);
    const uint32_t base = (m_insn >> 16) & 15;
    m_text += "[";
    RegAt(base);
    int32_t offset = static_cast<int32_t>(imm8);
    // The byte counts words when the access is indexed or writes back. With both bits clear it is
    // an option value, printed unscaled in braces.
    if (p || w) offset = u ? static_cast<int32_t>(imm8 * 4) : -static_cast<int32_t>(imm8 * 4);
    if (p) {
        if (offset != 0) {
            Printf(", #%" PRId32 "]", offset);
            if (w) m_text += "!";
        } else {
            // Subtracting zero is encoded differently from adding zero, so it is written as "#-0"
            // to keep the distinction in the text.
            m_text += u ? "]" : ", #-0]";
        }
    } else {
        m_text += "]";
        if (w) {
            if (offset != 0)
                Printf(", #%" PRId32, offset);
            else if (!u)
                m_text += ", #-0";
        } else {
            Printf(", {%s%" PRId32 "}", !u && offset == 0 ? "-" : "", offset);
        }
    }
    if (base == 15 && (p || w)) {
        m_text += "\t; ";
        m_commentOpen = true;
        // The program counter reads ahead by two units and is rounded down to a word for this use.
        // At address 0x1002 with m_pcUnit 2 the base is 0x1002 + 4 - 2 = 0x1004.
        const uint32_t pc = m_insnAdr + 2 * static_cast<uint32_t>(m_pcUnit) - (m_insnAdr % 4);
        pAddress(pc + static_cast<uint32_t>(offset), 2);
    }
}

void Arm_DisASM::pSignedImm8() {
    // The seven-bit value is split around bit 4 of the instruction, which is skipped. Bit 6 of the
    // joined value is its sign, so the range is -64 to 63; a low byte of 0xEF joins to 127 and
    // prints -1.
    int32_t v = static_cast<int32_t>(((m_insn >> 5) & 7) << 4 | (m_insn & 15));
    if (v & 0x40) v -= 128;
    SDec(v);
}

// ---- Advanced SIMD

void Arm_DisASM::pNeonDReg(int lo, int hi, int x) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    Printf("d%" PRIu32, (Bit(m_insn, x) << width) + value);
}

void Arm_DisASM::pNeonQReg(int lo, int hi, int x) {
    uint32_t width, value;
    get_value_of_bitfield(lo, hi, width, value);
    const uint32_t n = (Bit(m_insn, x) << width) + value;
    if (n % 2 == 0)
        Printf("q%" PRIu32, n / 2);
    else
        Printf("<illegal q%" PRIu32 ".5>", n / 2);
}

// Bit 6 is the quad bit of the instruction, so one template entry serves both register widths.
void Arm_DisASM::pNeonDQReg(int lo, int hi, int x) {
    if (Bit(m_insn, 6))
        pNeonQReg(lo, hi, x);
    else
        pNeonDReg(lo, hi, x);
}

void Arm_DisASM::pNeonScalar() {
    const uint32_t m = Bit(m_insn, 5) * 16 + (m_insn & 15);
    // Despite its name, lanes is the number of double registers that can be addressed: the wider
    // the element, the more bits name the register and the fewer name the lane. With size 1 it is
    // 8, so m = 27 splits into register 3 and lane 3, "d3[3]".
    const uint32_t lanes = 4u << ((m_insn >> 20) & 3);
    Printf("d%" PRIu32 "[%" PRIu32 "]", m & (lanes - 1), m / lanes);
}

void Arm_DisASM::pNeonDRegRange() {
    const uint32_t first = Bit(m_insn, 7) * 16 + ((m_insn >> 16) & 15);
    // The field holds the number of registers minus one, so the last register is first + length.
    // First 30 with length 2 reaches 32 and is marked as overflow.
    const uint32_t length = (m_insn >> 8) & 3;
    if (length == 0)
        Printf("{d%" PRIu32 "}", first);
    else if (first + length >= 32)
        Printf("{d%" PRIu32 "-<overflow d%" PRIu32 ">}", first, first + length);
    else
        Printf("{d%" PRIu32 "-d%" PRIu32 "}", first, first + length);
}

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// The code character is a hex digit that packs the permitted range of the size field: the digit
// divided by 4 is the lowest and the remainder is the highest. With base 8 and code '6' the range
// is 1 to 2, so size 1 prints 16 and size 0 prints "<illegal width 8>". A character that is no
// lower-case hex digit prints nothing.
#define ARM_NEON_SIZE(name, base)                                                 \
    void Arm_DisASM::name(int lo, int hi, char code) {                            \
        const uint32_t s = Field(lo, hi);                                         \
        const int c = HexDigitValue(code);                                        \
        if (c < 0) return;                                                        \
        const uint64_t bits = static_cast<uint64_t>(base) << s;                   \
        if (static_cast<uint32_t>(c / 4) <= s && s <= static_cast<uint32_t>(c % 4)) \
            Printf("%" PRIu64, bits);                                             \
        else                                                                      \
            Printf("<illegal width %" PRIu64 ">", bits);                          \
    }
ARM_NEON_SIZE(pNeonSize8, 8)
ARM_NEON_SIZE(pNeonSize16, 16)
ARM_NEON_SIZE(pNeonSize32, 32)
#undef ARM_NEON_SIZE

// The value prints as a signed 32-bit number: 0xff000000 is -16777216.
void Arm_DisASM::pNeonModImm() {
    // The byte is scattered over three places: bit 24 is its top bit, bits 18 to 16 come next, and
    // the low four bits stay where they are.
    const uint32_t imm8 = Bit(m_insn, 24) * 128 + ((m_insn >> 16) & 7) * 16 + (m_insn & 15);
    const uint32_t cmode = (m_insn >> 8) & 15;
    const uint32_t op = Bit(m_insn, 5);
    if (cmode <= 7) {
        // The upper bits of cmode choose which byte of a 32-bit element receives imm8, so cmode 2
        // shifts by 8. The lowest bit of cmode has no effect on the value.
        const uint32_t v = imm8 << (8 * ((m_insn >> 9) & 3));
        Printf("#%" PRId32 "\t; 0x%.8" PRIx32, static_cast<int32_t>(v), v);
    } else if (cmode <= 11) {
        const uint32_t v = imm8 << (8 * Bit(m_insn, 9));
        Printf("#%" PRId32 "\t; 0x%.4" PRIx32, static_cast<int32_t>(v), v);
    } else if (cmode <= 13) {
        const uint32_t n = Bit(m_insn, 8) ? 16 : 8;
        // These two forms fill the space below imm8 with ones instead of zeros. For 0xAB, cmode 12
        // gives 0x0000abff and cmode 13 gives 0x00abffff.
        const uint32_t v = (imm8 << n) + ((1u << n) - 1);
        Printf("#%" PRId32 "\t; 0x%.8" PRIx32, static_cast<int32_t>(v), v);
    } else if (cmode == 14 && !op) {
        Printf("#%" PRIu32 "\t; 0x%.2" PRIx32, imm8, imm8);
    } else if (cmode == 14) {
        // Each bit of imm8 widens to a whole byte of a 64-bit value, bits 0 to 3 in lo and 4 to 7
        // in hi. An imm8 of 0x81 prints as #0xff000000000000ff.
        uint32_t hi = 0, lo = 0;
        for (int k = 0; k < 4; ++k) {
            if (imm8 & (1u << k)) lo |= 0xFFu << (8 * k);
            if (imm8 & (1u << (k + 4))) hi |= 0xFFu << (8 * k);
        }
        Printf("#0x%.8" PRIx32 "%.8" PRIx32, hi, lo);
    } else if (!op) {
        // This is the same expansion as in pCOP_bE_, with the value taken through a float. The
        // bits are copied with memcpy because reading them through a cast pointer would break the
        // aliasing rules.
        const uint32_t bits = (Bit(imm8, 7) << 31) + (Bit(imm8, 6) ? 0x3E000000u : 0x40000000u) + ((imm8 & 0x3F) << 19);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        Printf("#%.7g\t; 0x%.8" PRIx32, static_cast<double>(f), bits);
    } else {
        Printf("<illegal constant %.8" PRIx32 ":%" PRIx32 ":%" PRIx32 ">", imm8, cmode, op);
    }
}

namespace {

// Two register numbers have a special meaning here: 15 means no change to the base, and 13 means
// that the base advances by the size of the transfer. Other numbers name the register added
// afterwards.
void IndexSuffix(Arm_DisASM& d, uint32_t word) {
    const uint32_t m = word & 15;
    if (m == 13)
        d.m_text += "!";
    else if (m != 15) {
        d.m_text += ", ";
        d.m_text += d.m_regNames[m];
    }
}

}  // namespace

void Arm_DisASM::pNeonLdStMulti() {
    const uint32_t first = Bit(m_insn, 22) * 16 + ((m_insn >> 12) & 15);
    const uint8_t type = kLdStMultiTypes[(m_insn >> 8) & 15];
    const uint32_t count = type & 15;
    const uint32_t spacing = (type >> 4) + 1;
    m_text += "{";
    if (spacing == 1) {
        Printf("d%" PRIu32, first);
        if (count != 1) Printf("-d%" PRId32, static_cast<int32_t>(first + count) - 1);
    } else {
        // With a spacing of two, every other register takes part, so each one is named. A table
        // entry of 0x13 starting at d0 gives "d0,d2,d4".
        for (uint32_t i = 0; i < count; ++i) Printf(i ? ",d%" PRIu32 : "d%" PRIu32, first + 2 * i);
    }
    m_text += "}, [";
    RegAt((m_insn >> 16) & 15);
    const uint32_t align = (m_insn >> 4) & 3;
    if (align) Printf(" :%" PRIu32, 32u << align);
    m_text += "]";
    IndexSuffix(*this, m_insn);
}

// The four bits in a hold the lane number, the register spacing and the alignment together, and
// their layout depends on the element size s and on n, the number of registers minus one. An
// invalid combination returns before anything is appended.
void Arm_DisASM::pNeonLdStLane() {
    const uint32_t a = (m_insn >> 4) & 15;
    const uint32_t s = (m_insn >> 10) & 3;
    const uint32_t n = (m_insn >> 8) & 3;
    uint32_t align = 0;
    bool invalid = false;
    switch (n) {
    case 0:
        if (Bit(a, static_cast<int>(s))) invalid = true;
        if (s > 0) {
            // For one register the low s bits must agree: all ones ask for alignment to the
            // element and all zeros for none. With s = 2, 3 gives 32 bits, 0 gives none, and 1 or
            // 2 is invalid.
            const uint32_t low = a & ((1u << s) - 1);
            if (low == (1u << s) - 1)
                align = 8u << s;
            else if (low != 0)
                invalid = true;
        }
        break;
    case 1:
        if (s == 2 && Bit(a, 1)) invalid = true;
        align = Bit(a, 0) ? 16u << s : 0;
        break;
    case 2:
        if (Bit(a, 0) || (s == 2 && (a & 3))) invalid = true;
        break;
    default:
        if (s == 2) {
            if ((a & 3) == 3) invalid = true;
            align = (a & 3) * 64;
        } else {
            align = Bit(a, 0) ? 32u << s : 0;
        }
        break;
    }
    if (invalid) return;
    // The lane number sits above the s + 1 low bits, and bit s doubles the spacing for lists of
    // half-words and words. With s = 1, n = 1 and a = 11, the lane is 2, the step is 2 and the
    // alignment is 32: "{d0[2],d2[2]}" when the list starts at d0.
    const uint32_t lane = a >> (s + 1);
    const uint32_t step = s > 0 && n > 0 && Bit(a, static_cast<int>(s)) ? 2 : 1;
    uint32_t reg = Bit(m_insn, 22) * 16 + ((m_insn >> 12) & 15);
    m_text += "{";
    for (uint32_t i = 0; i <= n; ++i, reg += step)
        Printf(i ? ",d%" PRIu32 "[%" PRIu32 "]" : "d%" PRIu32 "[%" PRIu32 "]", reg, lane);
    m_text += "}, [";
    RegAt((m_insn >> 16) & 15);
    if (align) Printf(" :%" PRIu32, align);
    m_text += "]";
    IndexSuffix(*this, m_insn);
}

void Arm_DisASM::pNeonLdStAllLanes() {
    const uint32_t t = Bit(m_insn, 5);
    const uint32_t n = (m_insn >> 8) & 3;
    const uint32_t size = (m_insn >> 6) & 3;
    uint32_t spacing = t + 1;
    uint32_t count = n;
    // For a single structure element bit 5 adds a second, adjacent register instead of doubling
    // the spacing. From here on count is the number of registers after the first.
    if (n == 0 && t) {
        spacing = 1;
        count = 1;
    }
    const uint32_t first = Bit(m_insn, 22) * 16 + ((m_insn >> 12) & 15);
    m_text += "{";
    if (spacing == 1) {
        Printf("d%" PRIu32 "[]", first);
        if (count > 0) Printf("-d%" PRIu32 "[]", first + count);
    } else {
        for (uint32_t i = 0; i <= count; ++i) Printf(i ? ",d%" PRIu32 "[]" : "d%" PRIu32 "[]", first + 2 * i);
    }
    m_text += "}, [";
    RegAt((m_insn >> 16) & 15);
    if (Bit(m_insn, 4)) {
        uint32_t align = (8 * n + 8) << size;
        // The alignment is the size of the whole structure, except that four elements with bit 7
        // set need half of what the formula gives. With n = 3 and size 2 it is 32 << 2 = 128,
        // halved to 64.
        if (n == 3 && Bit(m_insn, 7)) align /= 2;
        if (n == 2 || (n == 0 && size == 0))
            Printf(" :<bad nAlign %" PRIu32 ">", align);
        else
            Printf(" :%" PRIu32, align);
    }
    m_text += "]";
    IndexSuffix(*this, m_insn);
}
