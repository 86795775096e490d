// Operand comparison of two builds: whether two instruction texts hold the
// same instruction once labels (and, unless asked, values) are set aside,
// and masked copies of instruction texts for the comparison views.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The tokens of one instruction text, the mnemonic first; a label in angle
// brackets stays one token, its "," and "]" written as "_".
std::vector<std::string> splitInstructionText(const std::string& text);

// Operand records: the operand text and its kind, classified once.
class compareOperandDataV800 {
public:
    explicit compareOperandDataV800(const std::string& text);
    virtual ~compareOperandDataV800() = default;
    std::string m_text;
    int32_t m_kind = 0;
};

class compareOperandDataRX {
public:
    explicit compareOperandDataRX(const std::string& text);
    virtual ~compareOperandDataRX() = default;
    std::string m_text;
    int32_t m_kind = 0;
};

class compareOperandDataArm {
public:
    explicit compareOperandDataArm(const std::string& text);
    virtual ~compareOperandDataArm() = default;
    std::string m_text;
    int32_t m_kind = 0;
};

// Own numbering; the text is kept without one leading "*".
class compareOperandData_RL78 {
public:
    explicit compareOperandData_RL78(const std::string& text);
    virtual ~compareOperandData_RL78() = default;
    std::string m_text;
    int32_t m_kind = 0;
};

// The comparers keep no state between calls. Flag 0: values are ignored by
// compare and removed by maskOperands; otherwise compared as text, masked.
class compareOperandV800 {
public:
    bool compare(const std::string& first, const std::string& second, uint32_t flag) const;
    bool maskOperands(const std::string& text, std::string& out, uint32_t flag) const;
    void makeOperandList(const std::vector<std::string>& tokens, std::vector<compareOperandDataV800>& list,
                         bool keepLabels) const;
};

class compareOperandRX {
public:
    bool compare(const std::string& first, const std::string& second, uint32_t flag) const;
    bool maskOperands(const std::string& text, std::string& out, uint32_t flag) const;
    void makeOperandList(const std::vector<std::string>& tokens, std::vector<compareOperandDataRX>& list,
                         bool keepLabels) const;
};

class compareOperandArm {
public:
    // Cuts both texts in place of a thread's buffers: no allocation once warm.
    bool compare(std::string_view first, std::string_view second, uint32_t flag) const;
    bool maskOperands(const std::string& text, std::string& out, uint32_t flag) const;
    void makeOperandList(const std::vector<std::string>& tokens, std::vector<compareOperandDataArm>& list,
                         bool keepLabels) const;
};

class compareOperand_RL78 {
public:
    bool compare(const std::string& first, const std::string& second, uint32_t flag) const;
    bool maskOperands(const std::string& text, std::string& out, uint32_t flag) const;
    void makeOperandList(const std::vector<std::string>& tokens, std::vector<compareOperandData_RL78>& list,
                         bool keepLabels) const;
};
