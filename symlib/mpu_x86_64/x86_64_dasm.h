// x86-64 instruction texts of an AT&T-syntax listing: the operand model, the
// parsed instruction record, and the operand comparison of two builds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace X86_64 {

class Registers;

// The blanks of the C locale: the listing is ASCII, and no locale makes a
// byte above 127 a blank; a call of isspace per byte costs more than the parse.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The parts of a memory operand disp(base,index,scale), as pieces of its text.
struct MemoryParts {
    uint64_t displacement = 0;
    std::string_view base;
    std::string_view index;
    int32_t scale = 1;
};

class OperandData {
public:
    explicit OperandData(std::string_view text = {});
    virtual ~OperandData() = default;
    OperandData(const OperandData&) = default;
    OperandData& operator=(const OperandData&) = default;

    // disp(base,index,scale); false when the text has no such form.
    bool SplitMemory(uint64_t& displacement, std::string& base, std::string& index, int32_t& scale) const;
    // The same with no copies: the pieces live as long as the text.
    bool SplitMemory(MemoryParts& parts) const;
    // base + index * scale + displacement under the registers; 0 without a memory form.
    uint64_t GetEffectiveAddress(const Registers& registers) const;

    std::string text;  // without a leading "*"
    int32_t kind = 0;  // 0 other, 1 rip-relative, 2 memory, 3 immediate, 4 number, 5 0x-number, 6 register
    uint64_t value = 0;
};

}  // namespace X86_64

// One parsed instruction.
struct DasmData {
    std::string mnemonic;
    std::vector<X86_64::OperandData> operands;
    int32_t targetForm = 0;     // 0 none, 1 rip-relative, 3 absolute, 4 immediate or branch target
    int32_t targetOperand = -1; // 1-based
    uint64_t targetAddress = 0;
    bool targetValid = false;
    uint64_t insnAddress = 0;
    uint8_t insnLength = 0;

    // Throws std::range_error for an index outside the operand list.
    const X86_64::OperandData& GetOperand(int64_t index) const;
    X86_64::OperandData& GetOperand(int64_t index);
};

namespace X86_64 {

// An operand piece of the comparer.
class compareOperandData {
public:
    explicit compareOperandData(const std::string& text);
    virtual ~compareOperandData() = default;

    std::string operandText;
    int32_t kind = 0;  // 0 text, 2 segment, 3 memory, 4 label, 5 comment, 6-8 values, 9 register
};

class AnalyzeDasm {
public:
    virtual ~AnalyzeDasm() = default;

    // False, record unchanged, when the text holds no word.
    bool Parse(const std::string& text, DasmData& out) const;
    static bool IsPrefix(std::string_view word);

    std::vector<std::string> SplitInstructionText(const std::string& text) const;
    void MakeOperandList(const std::vector<std::string>& words, std::vector<compareOperandData>& list,
                         bool keepLabels) const;
    // Same instruction? Flag nonzero compares values too.
    bool Compare(std::string_view first, std::string_view second, uint32_t flag) const;
    // Labels become "<SYM>" and values "NN" with flag nonzero, or are removed.
    bool MaskOperands(const std::string& text, std::string& out, uint32_t flag) const;
};

}  // namespace X86_64
