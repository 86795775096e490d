// TriCore instruction decoding from the dumper's instruction texts, and the
// value simulator that follows register contents through one function's
// listed lines to find calls, data accesses and the stack depth.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mpu.h"

// ---- Decoding ----

struct TriCoreOperand {
    uint8_t kind = 0;      // 0x10 immediate, 0x12 address, 0x20 special, flags 0x40/0x02/0x01/0x80/0x04/0x08
    uint8_t reg = 0;       // 0-15; 0xFF for a number without register
    int32_t value = 0;     // immediate, address, offset or special-register code
};

struct TriCoreInsn {
    uint8_t group = 42;
    uint8_t suffix = 0;
    std::vector<TriCoreOperand> operands;
};

constexpr uint8_t kTriCoreUnknownGroup = 42;
constexpr int32_t kTriCorePcCode = 0xFE08;

// Mnemonic -> low byte group, high byte suffix code.
const std::unordered_map<std::string, uint16_t>& TriCoreMnemonicTable();
// Width in bytes of a memory access of an instruction with the suffix code.
uint32_t TriCoreAccessSize(uint8_t suffix);

// Mnemonic and operand texts; commas inside angle brackets do not split.
std::pair<std::string, std::vector<std::string>> TriCoreSplitInsnText(const std::string& text);
TriCoreOperand TriCoreParseOperand(const std::string& text);
TriCoreInsn TriCoreDecodeInsn(const std::string& text);

// ---- Listing records ----

struct TriCoreRelation {
    uint32_t kind = 0;  // ZCK_CALL, ZCK_REF, ZCK_RED, ZCK_WRT
    uint64_t address = 0;
    bool operator==(const TriCoreRelation&) const = default;
};

struct TriCoreFuncInf {
    std::string name;
    uint32_t address = 0;
    uint32_t maxStackDepth = 0;
    uint32_t firstLine = 0;
    uint32_t endLine = 0;
};

struct TriCoreDasm {
    Zp_Dasm line;
    TriCoreInsn insn;
    std::vector<TriCoreRelation> relations;
};

// ---- What the simulator needs of the object file ----

struct TriCoreSection {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct TriCoreSymbol {
    std::string name;
    uint8_t info = 0;
    uint64_t value = 0;
};

// The ELF reader is wrapped into one of these; a test reader may be one.
class TriCoreObjectSource {
public:
    virtual ~TriCoreObjectSource() = default;
    virtual bool IsBigEndian() const = 0;
    // Every section header, in header order.
    virtual const std::vector<TriCoreSection>& GetSections() = 0;
    virtual bool ReadFile(uint64_t offset, uint32_t length, void* out) = 0;
    // Symbol-table order; false at the end.
    virtual bool GetNextElfSymbol(uint64_t& cursor, TriCoreSymbol& out) = 0;
    // Compiler family of the DWARF producer: 3 GNU, 4 GHS, 7 TASKING.
    virtual uint16_t GetProgramKind() const = 0;
    virtual int32_t GetStackSizeFromLocList(uint64_t id) = 0;
    virtual void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) = 0;
};

// ---- Registers and memory ----

struct TriCoreSlot {
    uint32_t value = 0;
    bool known = false;
};

class TriCoreRegisterFile {
public:
    static constexpr int kPc = 32;
    static constexpr int kSpAlias = 34;
    static constexpr int kScratch = 33;
    static constexpr int kSp = 16 + 10;

    // 0-15 D0-D15, 16-31 A0-A15, 32 PC, 34 A10; others the scratch slot.
    TriCoreSlot& Slot(int number);
    void Reset(uint32_t stackTop);

    std::unordered_map<uint8_t, uint32_t> baseRegisters;

private:
    TriCoreSlot m_slots[33];
    TriCoreSlot m_scratch;
};

// The register slot an operand names; nullopt for operands without one.
std::optional<int> TriCoreOperandRegister(const TriCoreOperand& operand);

class TriCoreMemoryImage {
public:
    explicit TriCoreMemoryImage(TriCoreObjectSource* source);

    void BuildSectionPairs();
    uint32_t RunAddressOf(uint32_t address) const;
    std::optional<uint64_t> Read(uint32_t address, uint32_t size);
    void Write(uint32_t address, uint64_t value, uint32_t size);
    void ClearOverlay() { m_overlay.clear(); }
    uint32_t StackTop() const { return m_stackTop; }

private:
    std::unordered_map<uint32_t, uint8_t> m_overlay;
    TriCoreObjectSource* m_source;
    std::map<uint32_t, const TriCoreSection*> m_sections;
    std::unordered_map<uint32_t, const TriCoreSection*> m_runToLoad;
    std::unordered_map<uint32_t, uint32_t> m_loadToRun;
    uint32_t m_stackTop = 0;
};

struct TriCoreOperandValue {
    uint64_t value = 0;
    uint64_t loaded = 0;
    bool known = false;
    bool isLoaded = false;
};

struct TriCoreExecResult {
    std::vector<TriCoreOperandValue> operands;
    uint32_t resultAddress = 0;
    // The operand's value, or an unknown one for an operand the line lacks.
    const TriCoreOperandValue& Op(size_t i) const;
};

// ---- Simulator ----

class TriCoreSimulator {
public:
    TriCoreSimulator(TriCoreObjectSource* source, std::vector<TriCoreFuncInf>& labels, std::vector<TriCoreDasm>& lines);

    void LoadBaseSymbols();
    void BeginFunction();
    void SimulateFunction(TriCoreFuncInf& label);
    void SimulateLine(TriCoreFuncInf& label, TriCoreDasm& line);
    void FollowFragment(const TriCoreFuncInf& fragment, TriCoreDasm& caller, int depth);
    TriCoreExecResult Execute(const TriCoreInsn& insn);
    TriCoreOperandValue EvaluateOperand(const TriCoreOperand& operand, uint32_t size);
    void RecordRelations(TriCoreDasm& receiver, TriCoreDasm& executed, const TriCoreExecResult& result);

    uint16_t ProgramKind() const { return m_source ? m_source->GetProgramKind() : 0; }
    TriCoreRegisterFile& Registers() { return m_regs; }
    TriCoreMemoryImage& Memory() { return m_memory; }
    int32_t Baseline() const { return m_baseline; }

private:
    // The label at exactly the address whose name holds the text, or null.
    const TriCoreFuncInf* FragmentLabelAt(uint64_t address, const char* text) const;
    // Calls (call, fcall, jl in their three forms): the callee may change
    // the lower context, D0-D7 and A2-A7, and returns through A11; the upper
    // context comes back as it was.
    static bool IsCallGroup(uint8_t group);
    void ForgetLowerContext();

    TriCoreObjectSource* m_source;
    TriCoreRegisterFile m_regs;
    TriCoreMemoryImage m_memory;
    std::vector<TriCoreFuncInf>& m_labels;
    std::vector<TriCoreDasm>& m_lines;
    int32_t m_baseline = 0;
};
