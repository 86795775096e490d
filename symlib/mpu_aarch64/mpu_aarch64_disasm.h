// Table-driven AArch64 disassembler: one instruction word at a known address
// becomes one disassembly line (code text, instruction text, annotated target).
#pragma once

#include <cstdint>
#include <string>

#include "mpu.h"

// Immediate descriptor; also the amounts and offsets of shift and memory operands.
struct A64ImmDesc {
    int16_t group;
    uint16_t kind;
    uint16_t type;  // 1 plain, 2 constant, 3 mapped, 4 encoded, 5 PC-relative, 6 floating zero
    uint8_t pos;
    uint8_t pad;
    uint16_t width;
    uint16_t flags;  // bit 0 decimal, bit 1 print even when equal to the default
    uint32_t number;
    int32_t min;
    int32_t max;
    int32_t def;  // -1: none
    uint32_t isSigned;
    uint32_t encoding;
    uint32_t map;
    uint32_t gather;
};

// Operand descriptor; the meaning of a, b, c depends on the kind.
struct A64OpDesc {
    int16_t group;
    uint16_t kind;
    uint16_t aux;  // register: role of 31 or size letter; shift: own number
    uint8_t pos;
    uint8_t pad;
    uint16_t width;
    uint16_t flags;
    uint32_t a;  // register: size selector; vector, list: arrangement table; memory: mode; shift: value list
    int32_t b;   // vector, list: element-index table; shift: class (0 shift, -1 extend)
    uint32_t c;  // vector: register-limit row; list: register count
    const A64ImmDesc* imm;  // immediate, shift amount, memory offset
    const A64OpDesc* sub;   // memory mode 2: the extend or shift
};

struct A64OpList {
    uint32_t reserved;
    uint32_t count;
    const A64OpDesc* ops[5];
};

struct A64InsnEntry {
    const char* mnemonic;
    uint32_t suffix;  // 0 none, 1 ".cond" of bits 0-3, 2 "2" when Q is set
    uint32_t value;
    uint32_t mask;
    uint32_t alias;
    int32_t access;
    const A64OpList* ops;
    uint32_t flags;
};

enum : uint32_t {
    A64F_MEM = 0x004,
    A64F_CTRL = 0x008,
    A64F_EXC = 0x100,
    A64F_SIMD = 0x200,
    A64F_PCREL = 0x400,
    A64F_SET = 0x8000,
};

struct A64ClassRow {
    uint32_t mask;
    uint32_t value;
    uint32_t table;
};

// Shared by the system operand tables and the operand parser.
struct A64NameEntry {
    const char* name;
    uint32_t len;
    uint32_t value;
    uint32_t kind;
    uint32_t extra;   // barrier row number; IC/TLBI 2 when a register follows
    uint32_t access;  // system registers: bit 0 readable, bit 1 writable
};

struct A64DecodeResult {
    char text[1024];
    int16_t insnSize;
    int16_t kindFlags;
    int16_t accessSize;
    uint32_t targetHigh;
    uint32_t targetLow;
};

struct A64ArrRow {
    uint32_t mask;
    uint32_t value;  // 0xFFFFFFFF: default (first row) or end of table
    uint32_t arr;
};

struct A64IndexRow {
    uint8_t pos;
    uint8_t mode;
    uint8_t width;
    int32_t min;
    int32_t max;
    uint32_t mask;
    uint32_t value;
};

struct A64SizeSelRow {
    uint8_t pos;
    uint32_t value[5];  // b, h, s, d, q; match when (field & mask) == value
    uint32_t mask[5];
};

namespace a64 {
extern const A64ClassRow kClassTable[9];
extern const A64InsnEntry* const kInsnTables[9];
// Alias row of a rule by width: [rule][0] first alias, [rule][1] second, [rule][2] third.
const A64InsnEntry* AliasRow(uint32_t rule, uint32_t which);

extern const A64ArrRow* const kArrTables[];
extern const uint32_t kArrTableCount;
extern const A64IndexRow* const kIndexTables[];
extern const uint32_t kIndexTableCount;
extern const A64SizeSelRow kSizeSel[18];
extern const char* const kArrNames[15];

extern const A64NameEntry kCondNames[];
extern const A64NameEntry kCondInvNames[];
extern const A64NameEntry kShiftNames[];  // by code 1-13
extern const A64NameEntry kPrefetchNames[];
extern const A64NameEntry kPstateNames[];
extern const A64NameEntry kBarrierNames[];
extern const A64NameEntry kSysRegNames[];
extern const A64NameEntry kAtNames[];
extern const A64NameEntry kDcNames[];
extern const A64NameEntry kIcNames[];
extern const A64NameEntry kTlbiNames[];
// Shift value lists: {field value, shift code, marked}; code 0 ends.
struct ShiftValue {
    uint32_t field;
    uint32_t code;
    uint32_t marked;
};
extern const ShiftValue* const kShiftLists[8];
struct MapPair {
    int32_t out;
    int32_t in;
};
extern const MapPair* const kValueMaps[20];

// The bitmask immediate of N:immr:imms, 0 for a non-canonical encoding.
uint64_t BitmaskImm(uint32_t index, bool is64);
void InitBitmaskTables();

int PrintImmediate(uint32_t word, const A64ImmDesc& d, bool forceDecimal, bool mark, uint32_t addrHigh,
                   uint32_t addrLow, A64DecodeResult& result, char* buf, size_t cap);
int AccessSize(int32_t rule, uint32_t word);
}  // namespace a64

// Symbol names by address, as the object-module reader answers them: mode 0
// the symbol starting at *address, mode 1 the one containing it (offset set).
class A64SymbolSource {
public:
    virtual ~A64SymbolSource() = default;
    virtual const char* GetNSymName(const uint64_t* address, int32_t* offset, int mode) = 0;
};

class AArch64_DisASM {
public:
    AArch64_DisASM(A64SymbolSource* reader, uint32_t option, bool bigEndian);
    ~AArch64_DisASM();
    AArch64_DisASM(const AArch64_DisASM&) = delete;
    AArch64_DisASM& operator=(const AArch64_DisASM&) = delete;

    void SetCode(const ZpSymNode* function, const char* name);
    // 0, -2153, 1 or 2; on failure the line is untouched.
    int Decode(Zp_Dasm& line, const uint8_t* code, const uint64_t* address);
    void FormatData(Zp_Dasm& line, uint32_t value, int size);
    void AppendTargetText(const uint64_t* target, int flags);
    void AppendDataWordText(const uint32_t* value, int flags);

    // Class and row search, alias and formatting of one word.
    int DecodeWord(uint32_t word, uint64_t address, A64DecodeResult& result, bool mark = true) const;
    const std::string& Text() const { return m_text; }

private:
    void AppendSymbolText(uint64_t address, int flags);

    A64SymbolSource* m_reader;
    const ZpSymNode* m_function = nullptr;
    const char* m_functionName = nullptr;
    std::string m_text;
    uint32_t m_option;
    uint8_t m_unused = 0;
    bool m_bigEndian;
    const char* const* m_directives;
};

// Operand printing for one row (tables, printers): 0, 1 or 2.
int A64FormatInstruction(bool mark, uint32_t addrHigh, uint32_t addrLow, A64DecodeResult& result,
                         uint32_t word, const A64InsnEntry& row);

// ---- operand word parser: the name tables read the other way ----
struct A64ParsedNumber {
    uint32_t valid;
    uint32_t negative;
    uint32_t base;
    uint32_t digits;
    uint32_t high;
    uint32_t low;
};

struct A64ParsedOperand {
    uint32_t kind;  // 1 number, 2 X, 3 W, 15 condition, 16/17 shift, 18-25 named operands
    uint32_t value;
    uint32_t extra;
    A64ParsedNumber amount;
};

// Each parser: 0 with the record filled, 2 for a word it does not know, 1
// for a number that overflows. Position type 1: MSR destination, 2: MRS source.
int A64ParseCondition(int type, const char* word, A64ParsedOperand& out);
int A64ParseShift(int type, const char* word, A64ParsedOperand& out);
int A64ParseBarrier(int type, const char* word, A64ParsedOperand& out);
int A64ParsePrefetch(int type, const char* word, A64ParsedOperand& out);
int A64ParseSysOp(int type, const char* word, A64ParsedOperand& out);  // AT, DC, IC, TLBI
int A64ParseSysReg(int type, const char* word, A64ParsedOperand& out);
int A64ParseDaifFamily(int type, const char* word, A64ParsedOperand& out);
int A64ParseRegAlias(int type, const char* word, A64ParsedOperand& out);
int A64ParseImmediateText(const char* word, A64ParsedNumber& out);
int A64ParseNumberText(const char* text, size_t len, uint32_t base, A64ParsedNumber& out);
// Picks the parser through the keyword index by initial letter, then the number parser.
int A64ParseOperandWord(int type, const char* word, A64ParsedOperand& out);
// Process-wide: numbers are read as floating point.
void A64SetFloatParseMode(bool on);
