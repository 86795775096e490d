// x86-64 instruction table, register and memory simulator and stack step:
// what one listing line calls, references, reads or writes, and how deep a
// function pushes the stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mpu.h"
#include "mpu_x86_64/x86_64_dasm.h"

namespace X86_64 {

// What one instruction touches: a relation kind (CALL, REF, RED, WRT) and an address.
struct AccessRecord {
    uint32_t kind = 0;
    uint64_t address = 0;
    bool operator==(const AccessRecord& o) const { return kind == o.kind && address == o.address; }
};

class Registers {
public:
    Registers() = default;
    virtual ~Registers() = default;

    // Register operand text with its "%"; 0 for a name that is no register.
    uint64_t GetValue(std::string_view operand) const;
    uint64_t GetValueAndWidth(std::string_view operand, int32_t& width) const;
    void SetValue(std::string_view operand, uint64_t value);
    // A register written by what the simulator cannot compute has no value
    // until a whole 32- or 64-bit write gives it one.
    void SetUnknown(std::string_view operand);
    bool IsKnown(std::string_view operand) const;
    void Reset();

    uint64_t slots[16] = {};
    uint16_t known = 1u << 7;  // %rsp: offsets from its value at entry
};

// Sparse little-endian byte memory in 8-byte words; unwritten bytes read 0.
class SimulateMemory {
public:
    SimulateMemory() = default;
    virtual ~SimulateMemory() = default;

    uint64_t Read(uint64_t address, uint32_t size);
    void Write(uint64_t address, uint32_t size, uint64_t value);
    // Whether every byte of the range was written with a value.
    bool IsKnown(uint64_t address, uint32_t size) const;
    void Forget(uint64_t address, uint32_t size);
    void Clear() {
        m_words.clear();
        m_known.clear();
    }
    size_t WordCount() const { return m_words.size(); }

private:
    std::map<uint64_t, uint64_t> m_words;
    std::map<uint64_t, uint64_t> m_known;  // byte masks of m_words' words
};

class Simulate {
public:
    Simulate() = default;
    virtual ~Simulate() = default;

    void SetPltRange(uint64_t start, uint64_t end);
    void AddRelocation(uint64_t address, uint64_t value);
    void AddPcThunk(uint64_t address, const std::string& registerText);
    // Registers and memory only; the tables and the PLT range stay.
    void Reset();
    // False when the caller must analyse the instruction by other means.
    // Throws std::range_error for a call or jump without operand and an
    // exclusive or with fewer than two.
    bool Execute(const DasmData& insn, int32_t group, std::vector<AccessRecord>& records);

    // known: whether the value is the one the instruction reads.
    uint64_t GetSourceValue(const DasmData& insn, const OperandData& op, int32_t& width, AccessRecord& record,
                            bool& known);
    void StoreValue(const DasmData& insn, const OperandData& op, uint64_t value, int32_t width,
                    AccessRecord& record, bool known = true);
    // Whether the base and index registers of a memory operand have values.
    bool AddressKnown(const OperandData& op) const;
    // The value of the first instruction byte that a relocation covers; 0 for none.
    uint64_t RelocationOverInsn(const DasmData& insn) const;

    Registers m_regs;
    SimulateMemory m_memory;
    std::map<uint64_t, std::string> m_pcThunks;
    std::map<uint64_t, uint64_t> m_relocations;
    std::map<uint64_t, OperandData> m_plt;
    uint64_t m_pltStart = 0;
    uint64_t m_pltEnd = 0;

private:
    bool Move(const DasmData& insn, std::vector<AccessRecord>& records);
    bool CallOrJump(const DasmData& insn, std::vector<AccessRecord>& records);
    bool Arithmetic(const DasmData& insn, std::vector<AccessRecord>& records);
    bool Divide(const DasmData& insn, std::vector<AccessRecord>& records);
    bool LoadAddress(const DasmData& insn, std::vector<AccessRecord>& records);
    bool X87(const DasmData& insn, uint32_t kind, std::vector<AccessRecord>& records);
};

}  // namespace X86_64

class DasmTable {
public:
    virtual ~DasmTable() = default;
    virtual bool AnalyzeInsn(const Zp_Dasm& line, std::vector<X86_64::AccessRecord>& records) = 0;
};

namespace X86_64 {

struct MnemonicGroup {
    int32_t group;
    std::vector<std::string> mnemonics;
};

struct AccessRule {
    int32_t group;
    uint32_t kind;
    int32_t targetForm;
    int32_t targetOperand;
};

class DasmTable_X86_64 : public DasmTable {
public:
    DasmTable_X86_64();
    ~DasmTable_X86_64() override;
    DasmTable_X86_64(const DasmTable_X86_64&) = delete;
    DasmTable_X86_64& operator=(const DasmTable_X86_64&) = delete;

    bool AnalyzeInsn(const Zp_Dasm& line, std::vector<AccessRecord>& records) override;
    static const std::vector<MnemonicGroup>& GetMnemonicGroups();
    static const std::vector<AccessRule>& GetAccessRules();
    // 0 for a mnemonic in no group.
    static int32_t GroupOf(std::string_view mnemonic);
    // Deepest point of the function's pushes, pops and stack-pointer
    // arithmetic, plus 8 from its first call on.
    int32_t GetStackSize(const ZpArray<Zp_Dasm>& lines) const;
    int32_t GetStackSize(const Zp_Dasm* first, const Zp_Dasm* last) const;

    Simulate& GetSimulate() { return *m_sim; }

    // For lines listed without their bytes: the length of the instruction at
    // an address, from the file, 0 where the file gives none (`missing` is
    // then set, so that the listing is made again with the bytes).
    using LengthSource = std::function<size_t(uint64_t address)>;
    void SetLengthSource(LengthSource source, std::atomic<bool>* missing) {
        m_lengthOf = std::move(source);
        m_lengthMissing = missing;
    }
    const LengthSource& GetLengthSource() const { return m_lengthOf; }
    std::atomic<bool>* GetLengthMissing() const { return m_lengthMissing; }

private:
    LengthSource m_lengthOf;
    std::atomic<bool>* m_lengthMissing = nullptr;
    AnalyzeDasm m_parser;
    DasmData m_insn;  // the line being analysed
    Simulate* m_sim;
};

// Step of one line in bytes (negative shrinks the stack); group 1 push,
// 2 pop, 3 call, 4 add/sub, 0 none.
int32_t StackDeltaOfLine(const Zp_Dasm& line, int32_t& group);
int32_t StackDeltaOfText(std::string_view asmText, int32_t& group);

// What one instruction text does to the stack depth, as the counter reads
// it; a line of no step changes nothing.
struct StackStep {
    int32_t delta = 0;
    bool call = false;  // only a function's first call counts
    bool end = false;   // a return or jump (delta 0): the code after it is reached by a branch
    bool None() const { return delta == 0 && !end; }
};
StackStep StackStepOfText(std::string_view asmText);

// GetStackSize over a function's instruction texts fed one at a time.
class StackSizeCounter {
public:
    void Add(std::string_view asmText) { Add(StackStepOfText(asmText)); }
    void Add(const StackStep& step);
    int32_t Largest() const { return m_largest; }

private:
    int32_t m_running = 0;
    int32_t m_body = 0;  // the depth before the pops and releases that ended the last block
    int32_t m_largest = 0;
    bool m_callSeen = false;
};

}  // namespace X86_64
