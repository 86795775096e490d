// IL method bodies: the listing of every instruction and a small value
// tracker that turns calls, field uses, delegate invocations and event
// subscriptions into call-information rows of the CLI model.
#pragma once

#include "cil/cli_image.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace CSharp {

enum IlOperandType : uint8_t {
    InlineBrTarget = 0,
    InlineField = 1,
    InlineI = 2,
    InlineI8 = 3,
    InlineMethod = 4,
    InlineNone = 5,
    InlineR = 6,
    InlineSig = 7,
    InlineString = 8,
    InlineSwitch = 9,
    InlineTok = 10,
    InlineType = 11,
    InlineVar = 12,
    ShortInlineBrTarget = 13,
    ShortInlineI = 14,
    ShortInlineR = 15,
    ShortInlineVar = 16,
};

enum IlFlow : uint8_t { kFlowNext, kFlowBranch, kFlowCondBranch, kFlowCall, kFlowPrefix, kFlowReturn };

struct IlOpcode {
    const char* mnemonic;
    IlOperandType operand;
    int32_t constant;  // implied constant (ldarg.1 -> 1, ldc.i4.m1 -> -1), else 0
    uint8_t size;      // 1 or 2 opcode bytes
    uint8_t byte1, byte2;
    IlFlow flow;
};

// One-byte opcodes 0x00-0xFF and the two-byte opcodes 0xFE 0x00-0x24.
extern const IlOpcode kIlOneByte[256];
extern const IlOpcode kIlTwoByte[37];
// Operand size in bytes of a type (a switch's 4 + 4 x count: 4 here).
uint32_t IlOperandSize(IlOperandType type);

// Defined truncations of float operands: toward zero; negative values
// through a signed 64-bit integer; NaN, infinities and values out of range
// give 0x8000000000000000.
uint64_t TruncateToU64(double value);
// The default stream format: classic locale, 6 significant digits.
std::string StreamText(double value);

struct IlValue {
    int32_t kind = 0;
    uint64_t value = 0;
};

class ILCallScanner {
public:
    // A null `rows` makes a scanner in restore mode: listing only.
    ILCallScanner(CLI* cli, ZpArray<Zp_CallInf>* rows, std::unordered_map<uint64_t, int64_t>* funcIndex,
                  std::unordered_map<uint32_t, uint64_t>* tokenNodes, std::unordered_map<uint32_t, uint32_t>* generic);

    bool ScanMethod(ZpSymNode& node, ZpArray<Zp_Dasm>& lines, uint32_t thisType);
    void ListBody(uint32_t method, uint32_t rva, const uint8_t* code, uint32_t codeSize, ZpArray<Zp_Dasm>& lines);
    void TrackInstruction(uint32_t opcode, const IlOpcode& row, const uint8_t* operand, uint32_t address);
    void SetCallinf(uint32_t kind, uint32_t address, uint32_t token);
    void AddFuncRow(const ZpSymNode& node);

    bool RestoreMode() const { return m_pRows == nullptr; }

    // Tracker state, open to the tests.
    IlValue m_Stack[101];
    int32_t m_StackLength = 0;
    std::vector<uint32_t> m_Pending;
    int32_t m_PendingAge = 0;
    uint32_t m_LastField = 0;
    // The event backing field loaded last and not yet invoked: the delegate
    // an Invoke calls, whatever fields its arguments load after it.
    uint32_t m_LastEventField = 0;
    uint64_t m_CurrentMethod = 0;
    uint32_t m_ThisType = 0;

private:
    void Push(uint64_t value, int32_t kind);
    IlValue Pop();
    void Drop(int n);
    void Operands(const IlOpcode& row, const uint8_t* operand, uint32_t rva, uint32_t next, uint32_t method,
                  std::string& code, std::string& text);

    CLI* m_pCli;
    ZpArray<Zp_CallInf>* m_pRows;
    std::unordered_map<uint64_t, int64_t>* m_pFuncIndex;
    std::unordered_map<uint32_t, uint64_t>* m_pTokenNodes;
    std::unordered_map<uint32_t, uint32_t>* m_pGeneric;
};

}  // namespace CSharp
