// SH value simulator: follows the general registers, GBR, TBR, PC and the
// values written to memory through one function at a time, to find literal
// pools, call and data targets, TBR loads and the stack depth.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mpu.h"
#include "mpu_sh/mpu_sh_tables.h"

// One section header of the object file, with its name.
struct ShSection {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// What the SH analyser and its simulator read of the object file itself.
class ShObjectFile {
public:
    virtual ~ShObjectFile() = default;
    virtual bool IsBigEndian() const = 0;
    virtual uint64_t GetEntryPoint() const = 0;
    // In section-table order.
    virtual const std::vector<ShSection>& GetSections() = 0;
    virtual uint64_t GetFileSize() const = 0;
    virtual bool ReadFile(uint64_t offset, uint32_t length, void* out) = 0;
};

// A section's contents lie inside the file; a header claiming more would
// make every read of it fail (and a big buffer be allocated first).
bool ShSectionInFile(ShObjectFile& file, const ShSection& section, const char* user);

struct ShRelation {
    uint32_t kind = 0;  // ZCK_CALL, ZCK_CALX, ZCK_REFT (value loaded into TBR), ZCK_REF, ZCK_RED, ZCK_WRT
    uint64_t target = 0;
};

// One instruction or data word.
struct ShDasm : Zp_Dasm {
    ShInsn insn;
    std::vector<ShRelation> relations;
};

// One symbol that starts code; its lines are [first, end) of the line array.
struct ShFuncInf {
    std::string name;
    uint32_t address = 0;
    int32_t maxDepth = 0;
    uint32_t first = 0;
    uint32_t end = 0;
};

struct ShDsecEntry {
    uint32_t romStart = 0, romEnd = 0, ramStart = 0, ramEnd = 0;
};

class ShMemoryImage {
public:
    explicit ShMemoryImage(ShObjectFile* file);

    bool Read(uint32_t address, uint32_t size, int32_t& value);
    void Write(uint32_t address, int32_t value);
    bool IsInitialized(uint32_t address) const;
    void ClearOverlay() { m_overlay.clear(); }

    int32_t StackTopCandidate() const { return m_stackTop; }
    const std::vector<ShDsecEntry>& CopyEntries() const { return m_copies; }
    const std::map<uint32_t, ShSection>& SectionMap() const { return m_sections; }

private:
    uint32_t Translate(uint32_t address) const;
    uint32_t Word32(const uint8_t* p) const;
    // Bytes of an initialized section at a file offset, through the blocks kept.
    bool ReadBytes(const ShSection& section, uint64_t offset, uint32_t size, uint8_t* out);
    static constexpr uint64_t kBlockBytes = 4096;
    // Blocks by file offset, one slot for each offset modulo kBlockSlots blocks:
    // a load through a literal (code, its pool, the data it points at) keeps
    // its block while the next literal is read.
    static constexpr size_t kBlockSlots = 16;
    struct Block {
        std::vector<uint8_t> bytes;
        uint64_t offset = 0;
    };
    std::array<Block, kBlockSlots> m_blocks;

    ShObjectFile* m_file;
    bool m_bigEndian = false;
    std::unordered_map<uint32_t, int32_t> m_overlay;
    std::map<uint32_t, ShSection> m_sections;  // allocated, nonzero size
    std::vector<std::pair<uint32_t, ShSection>> m_loaded;  // those of them with contents
    bool m_loadedOverlap = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_initialized;
    int32_t m_stackTop = 0;
    std::vector<ShDsecEntry> m_copies;
};

struct ShEvalResult {
    int32_t value1 = 0, loaded1 = 0;
    bool valid1 = false, loadOk1 = false;
    int32_t value2 = 0, loaded2 = 0;
    bool valid2 = false, loadOk2 = false;
};

struct ShOperandValue {
    int32_t value = 0;
    int32_t loaded = 0;
    bool valid = false;
    bool loadOk = false;
};

// Addresses, a bit each in pages of 64 KiB: the literal scan asks of every
// halfword whether a load marked it as data.
class ShAddressSet {
public:
    ShAddressSet() = default;
    ShAddressSet(const ShAddressSet& other) : m_pages(other.m_pages) {}
    ShAddressSet& operator=(const ShAddressSet& other) {
        m_pages = other.m_pages;
        m_lastNo = ~uint32_t{0};
        m_last = nullptr;
        return *this;
    }
    void Insert(uint32_t address) { Page(address >> 16, true)[(address & 0xFFFF) >> 6] |= uint64_t{1} << (address & 63); }
    bool Contains(uint32_t address) const {
        const uint64_t* page = Page(address >> 16, false);
        return page && ((page[(address & 0xFFFF) >> 6] >> (address & 63)) & 1);
    }

private:
    uint64_t* Page(uint32_t number, bool make) const {
        if (m_last && number == m_lastNo) return m_last;
        auto it = m_pages.find(number);
        if (it == m_pages.end()) {
            if (!make) return nullptr;
            it = m_pages.emplace(number, std::vector<uint64_t>(1024)).first;
        }
        m_lastNo = number;
        m_last = it->second.data();
        return m_last;
    }
    mutable std::unordered_map<uint32_t, std::vector<uint64_t>> m_pages;
    mutable uint32_t m_lastNo = ~uint32_t{0};
    mutable uint64_t* m_last = nullptr;
};

class ShSimulator {
public:
    // Register ids of the register file.
    static constexpr int kR15 = 15, kFR0 = 16, kGBR = 32, kTBR = 33, kPC = 34, kSpare = 35;

    ShSimulator(ShObjectFile* file, std::vector<ShFuncInf>& functions, std::vector<ShDasm>& lines);

    void BeginFunction();
    bool IsDataAddress(uint32_t address) const { return m_dataAddresses.Contains(address); }
    void ScanLine(ShDasm& line);
    void SimulateFunction(ShFuncInf& function, bool nested);
    bool Execute(const ShInsn& insn, ShEvalResult& result);
    ShOperandValue EvaluateOperand(const ShOperand& operand, uint8_t size);
    void RecordRelations(ShDasm& line, const ShEvalResult& result);

    ShMemoryImage& Memory() { return m_memory; }
    const std::set<uint32_t>& TbrValues() const { return m_tbrValues; }
    struct Slot {
        int32_t value = 0;
        bool valid = false;
    };
    Slot& Reg(int id) { return m_regs[id >= 0 && id < kSpare ? id : kSpare]; }

private:
    int SlotOf(const ShOperand& operand) const;
    void Set(const ShOperand& operand, int32_t value);
    void Clear(const ShOperand& operand);
    void StackStep(ShFuncInf& function, const ShInsn& insn);
    void RunLine(ShFuncInf& function, uint32_t index, bool nested);
    void ResolvePcText(ShDasm& line, const ShEvalResult& result);

    Slot m_regs[36];
    ShMemoryImage m_memory;
    ShAddressSet m_dataAddresses;
    uint32_t m_entry = 0;
    uint32_t m_initialSp = 0;
    uint32_t m_current = 0;
    std::set<uint32_t> m_tbrValues;
    std::vector<ShFuncInf>& m_functions;
    std::vector<ShDasm>& m_lines;
};
