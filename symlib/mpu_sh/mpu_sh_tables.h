// SH instruction tables: the pattern rows that turn an instruction's
// hexadecimal digits into a decoded instruction, and its printed form.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using ShInsnCode = uint8_t;
using ShOperandKind = uint8_t;

constexpr ShInsnCode kShDataWord = 152;
constexpr ShInsnCode kShUnknown = 153;

// Instruction codes the simulator and the analyser look at.
enum ShCode : ShInsnCode {
    SH_MOV = 0, SH_SWAP = 7, SH_XTRCT = 8, SH_LDC = 10, SH_MOVI20 = 14, SH_MOVML = 16, SH_MOVMU = 17,
    SH_BRA = 22, SH_BRAF = 23, SH_BSR = 24, SH_BSRF = 25, SH_BF = 26, SH_BFS = 27, SH_BT = 28, SH_BTS = 29,
    SH_JMP = 30, SH_JSR = 31, SH_RTS = 32, SH_JSRN = 33, SH_RTVN = 35,
    SH_ADD = 37, SH_ADDC = 38, SH_ADDV = 39, SH_SUB = 40, SH_SUBC = 41, SH_SUBV = 42, SH_EXTU = 44, SH_EXTS = 45,
    SH_MULR = 94, SH_SHLL = 103, SH_SHAD = 111, SH_SHLD = 112, SH_SHAL = 113, SH_SHAR = 114, SH_ROTCR = 118,
    SH_BAND = 141, SH_BCLR = 143, SH_BSET = 148, SH_BST = 149, SH_BXOR = 150,
};

// Operand kinds (printed forms in ShFormatOperand).
enum ShKind : ShOperandKind {
    SHK_NONE = 0, SHK_IMM = 1, SHK_REG = 2, SHK_IND = 3, SHK_POSTINC = 4, SHK_PREDEC = 5, SHK_R0IDX = 6,
    SHK_R0GBR = 7, SHK_DISPREG = 8, SHK_DISPGBR = 9, SHK_PCREL = 10, SHK_TBRENT = 11, SHK_POP = 12,
    SHK_PUSH = 13, SHK_PCREG = 14, SHK_PCADDR = 15, SHK_R0 = 16, SHK_FR0 = 17, SHK_FR0FRN = 18, SHK_FR = 19,
    SHK_DR = 20, SHK_XD = 21, SHK_FV = 22, SHK_XMTRX = 23, SHK_BANK = 24, SHK_SR = 25, SHK_GBR = 26,
    SHK_TBR = 32, SHK_FPUL = 37,
};

struct ShOperand {
    ShOperandKind kind = 0;
    uint8_t reg = 0;
    int32_t value = 0;  // immediate, displacement count, or PC-relative displacement
};

struct ShInsn {
    ShInsnCode code = kShUnknown;
    uint8_t size = 0;  // 0 none, 1 byte, 2 word, 4 long/single, 8 double
    ShOperand op1;     // source
    ShOperand op2;     // destination
};

struct ShPattern {
    const char* pattern;
    ShInsnCode code;
    uint8_t size;
    ShOperandKind kind1;
    ShOperandKind kind2;
};

// Built at start-up, read-only afterwards.
extern const std::map<ShInsnCode, std::string> ShMnemonicTable;
extern const std::vector<ShPattern> ShHexPatternTable;  // one character per 4-bit digit
extern const std::vector<ShPattern> ShBitPatternTable;  // one character per bit

inline bool ShIsMemoryKind(ShOperandKind kind) { return kind >= SHK_IND && kind <= SHK_PCREL; }

// text: 4 or 8 lowercase hexadecimal digits, first halfword first. Never
// fails: an unmatched text gives code 153.
ShInsn ShDecodeInsn(const std::string& text);
// Leaves text untouched for a code without a mnemonic (152, 153).
void ShFormatInsn(const ShInsn& insn, std::string& text);
std::string ShFormatOperand(const ShOperand& operand, uint8_t size);
// Matches one table: digit mode (hexadecimal table) or bit mode.
bool ShMatchPatternTable(const std::vector<ShPattern>& table, const std::string& text, bool bitMode, ShInsn& out);
