// SH value simulator: follows the general registers, GBR, TBR, PC and the
// values written to memory through one function at a time, to find literal
// pools, call and data targets, TBR loads and the stack depth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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
    // ReadFile and the const members may be called from several threads at once.
    virtual bool ReadsFromAnyThread() const { return false; }
};

// A section's contents lie inside the file; a header claiming more would
// make every read of it fail (and a big buffer be allocated first).
bool ShSectionInFile(ShObjectFile& file, const ShSection& section, const char* user);

struct ShRelation {
    uint32_t kind = 0;  // ZCK_CALL, ZCK_CALX, ZCK_REFT (value loaded into TBR), ZCK_REF, ZCK_RED, ZCK_WRT
    uint64_t target = 0;
};

// One instruction or data word, with its texts.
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

// The lines of the code as the analyser keeps them: a program has one line
// per halfword, so a line keeps 3 bytes (its halfword; its kind, PC text
// mark and relation count); addresses come from runs of lines at
// consecutive halfwords, the decode from a table by value, and the texts
// are made when a line is asked for. The relations of all lines lie in one
// array in line order, found from a start per 16 lines: the simulation adds
// them almost in line order, so a relation is inserted near the end, and
// the lines are never held in a second form beside these.
class ShLines {
public:
    // The functions name the targets of PC-relative operands in the texts.
    ShLines(const std::vector<ShFuncInf>& functions, bool bigEndian)
        : m_functions(functions), m_bigEndian(bigEndian) {}

    void Clear();
    // Room for the lines, and for as many relations: neither is copied as it grows.
    void Reserve(size_t lines);
    // A one-halfword instruction, a long one (first halfword in the high
    // half of bits) or a data word.
    void AddInsn(uint32_t address, uint16_t half);
    void AddLong(uint32_t address, uint32_t bits);
    void AddData(uint32_t address, uint16_t half);
    // The decode of a halfword, made when first met (the decode reads text patterns).
    const ShInsn& Decode(uint16_t half);

    // Lets go of the halfwords and the decodes (which Clear keeps for the
    // next lines): the lines keep their addresses and relations only, and
    // their texts and decodes are not asked for.
    void ReleaseCode();
    // The lines before `line` are read no more until Clear (one walk over
    // the lines in order, as the call rows are made): the whole pages of
    // their bytes and relations go back to the system, and read as zeros.
    void LetGoBefore(size_t line);

    size_t size() const { return m_flags.size(); }
    // The halfwords are held (not let go by ReleaseCode).
    bool HasCode() const { return m_half.size() == m_flags.size(); }
    bool empty() const { return size() == 0; }
    uint64_t Address(size_t i) const {
        const Run& r = RunOf(i);
        return r.address + 2 * uint64_t{static_cast<uint32_t>(i) - r.first};
    }
    const ShInsn& Insn(size_t i) const;
    // The line has an instruction text (data and unknown codes have none).
    bool HasText(size_t i) const;
    size_t Bytes(size_t i) const { return KindOf(i) == kLong ? 4 : 2; }

    // After the line's relations added before it. Cheap when the line is
    // at or near the last line with relations.
    void AddRelation(size_t i, const ShRelation& relation);
    // Every relation with its line, in line order; the lines keep none.
    std::vector<std::pair<uint32_t, ShRelation>> TakeRelations();
    std::optional<ShRelation> FirstRelation(size_t i) const;
    std::vector<ShRelation> Relations(size_t i) const;
    // The relations of lines [first, end) in line order, f(line, relation):
    // one pass, not a search per line.
    template <class F>
    void ForEachRelationOfLines(size_t first, size_t end, F&& f) const {
        end = std::min(end, size());
        if (first >= end) return;
        uint32_t r = RelStart(first);
        for (size_t i = first; i < end; ++i) {
            if ((m_flags[i] >> kCountShift) == 0) continue;
            for (;; ++r) {
                const Rel& rel = m_rels[r];
                f(i, ShRelation{m_kinds[rel.tag & kKindMask], rel.target});
                if (!(rel.tag & kMore)) break;
            }
            ++r;
        }
    }
    // Relations of all lines, the PC-relative texts' targets not counted.
    size_t RelationCount() const { return m_rels.size(); }
    template <class F>
    void ForEachRelation(size_t i, F&& f) const {
        if ((m_flags[i] >> kCountShift) == 0) return;
        for (uint32_t r = RelStart(i);; ++r) {
            const Rel& rel = m_rels[r];
            f(ShRelation{m_kinds[rel.tag & kKindMask], rel.target});
            if (!(rel.tag & kMore)) break;
        }
    }
    // The PC-relative operand's "<>" names its target in the text. The
    // target is the operand's own (the line's address and displacement), so
    // only the mark is kept.
    void SetPcTarget(size_t i) { m_flags[i] |= kPcBit; }

    std::string CodeText(size_t i) const;
    std::string AsmText(size_t i) const;
    ShDasm operator[](size_t i) const;
    // The first line at or after the address (the lines in address order).
    size_t LowerBound(uint64_t address) const;
    void StableSortByAddress();

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ShDasm;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ShDasm;
        const_iterator(const ShLines* lines, size_t i) : m_owner(lines), m_i(i) {}
        ShDasm operator*() const { return (*m_owner)[m_i]; }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const ShLines* m_owner;
        size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    enum Kind : uint8_t { kHalf, kLong, kData };
    // Lines [first, the next run's first) lie at consecutive halfwords from
    // the address: a line two bytes after the one before continues its run
    // (the second halfword of a long instruction is not a line).
    struct Run {
        uint32_t first;
        uint32_t address;
    };
    // A line's relations lie together, in the order added: 5 bytes each, the
    // kind as its place in m_kinds.
    static constexpr uint8_t kMore = 0x80, kKindMask = 0x7f;
    struct __attribute__((packed)) Rel {
        uint32_t target;
        uint8_t tag;  // the kind's place; kMore: the line's next relation follows
    };
    const Run& RunOf(size_t i) const {
        auto it = std::upper_bound(m_runs.begin(), m_runs.end(), static_cast<uint32_t>(i),
                                   [](uint32_t line, const Run& r) { return line < r.first; });
        return *(it - 1);
    }
    uint32_t LongBits(size_t i) const { return uint32_t{HalfOf(i)} << 16 | m_longSecond.find(static_cast<uint32_t>(i))->second; }
    void Add(uint32_t address, uint16_t half, Kind kind);
    // A line's byte: kind, the PC text mark, then its relation count
    // (kManyRels: that many or more, counted along the chain).
    static constexpr uint8_t kKindBits = 0x03, kPcBit = 0x04, kCountShift = 3, kManyRels = 31;
    static constexpr uint32_t kBlockShift = 4;
    Kind KindOf(size_t i) const { return static_cast<Kind>(m_flags[i] & kKindBits); }
    uint16_t HalfOf(size_t i) const { return m_half[i]; }
    bool PcTextOf(size_t i) const { return (m_flags[i] & kPcBit) != 0; }
    // Where a line's relations start (or would start).
    uint32_t RelStart(size_t i) const;
    uint8_t KindPlace(uint32_t kind);
    const std::vector<ShFuncInf>& m_functions;
    bool m_bigEndian;
    std::vector<uint16_t> m_half;
    std::vector<uint8_t> m_flags;
    // The first relation of each 16 lines' relations, for the blocks up to
    // the last line with relations; the blocks after it start at the end.
    std::vector<uint32_t> m_blockRel;
    std::vector<Run> m_runs;
    uint64_t m_runNext = 0;  // the address that continues the last run
    // The second halfword of each long instruction, by line.
    std::unordered_map<uint32_t, uint16_t> m_longSecond;
    std::vector<Rel> m_rels;
    std::vector<uint32_t> m_kinds;
    // Decodes of the halfwords met (their number by halfword value, and
    // which values were met) and of the long instructions met, made as the
    // lines are added and only read afterwards. A program meets a part of the
    // 65,536 values. In pages of 256 that never move.
    std::vector<uint16_t> m_halfIndex;
    std::vector<bool> m_halfMet;
    std::vector<std::unique_ptr<ShInsn[]>> m_halfDecode;
    uint32_t m_halfDecodes = 0;
    std::unordered_map<uint32_t, ShInsn> m_longDecode;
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
    std::vector<std::pair<uint32_t, uint32_t>> m_initialized;  // disjoint, in address order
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

class ShSimulator {
public:
    // Register ids of the register file.
    static constexpr int kR15 = 15, kFR0 = 16, kGBR = 32, kTBR = 33, kPC = 34, kSpare = 35;

    ShSimulator(ShObjectFile* file, std::vector<ShFuncInf>& functions, ShLines& lines);

    void BeginFunction();
    // The code's address ranges, (start, size), set before the walk: the data
    // words are asked for in the code only, so only there are they marked.
    void SetCodeRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges);
    bool IsDataAddress(uint32_t address) const;
    // The addresses at or above this one marked data, in order.
    std::vector<uint32_t> DataMarksFrom(uint32_t address) const;
    void MarkData(uint32_t address);
    // Every address marked data from now on is added to the log (null: none).
    void SetDataLog(std::vector<uint32_t>* log) { m_dataLog = log; }
    size_t DataLogged() const { return m_dataLog ? m_dataLog->size() : 0; }
    // The scan of a line as it is made: literal pools and TBR loads. A line
    // of kNoLine keeps no relation.
    static constexpr size_t kNoLine = ~size_t{0};
    void ScanLine(uint32_t address, const ShInsn& insn, size_t line);
    // Only the moves and loads change what the scan follows.
    static bool Scans(const ShInsn& insn) { return insn.code <= 21; }
    void SimulateFunction(ShFuncInf& function, bool nested);
    // loadDestination: a memory destination's old value is read too (the
    // scan never looks at it).
    bool Execute(const ShInsn& insn, ShEvalResult& result, bool loadDestination = true);
    ShOperandValue EvaluateOperand(const ShOperand& operand, uint8_t size, bool load = true);
    void RecordRelations(size_t line, const ShEvalResult& result);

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
    void ResolvePcText(size_t line, const ShEvalResult& result);

    Slot m_regs[36];
    ShMemoryImage m_memory;
    struct CodeRange {
        uint32_t start = 0;
        uint32_t size = 0;
        std::vector<uint64_t> dataBytes;  // a bit a byte (a byte load may name an odd address), made at the first
    };
    const CodeRange* RangeOf(uint32_t address) const;
    std::vector<uint32_t>* m_dataLog = nullptr;
    std::vector<CodeRange> m_codeRanges;  // disjoint, by start
    // The range the last look-up found: the walk asks of each halfword in turn.
    mutable size_t m_lastRange = 0;
    uint32_t m_entry = 0;
    uint32_t m_initialSp = 0;
    uint32_t m_current = 0;
    std::set<uint32_t> m_tbrValues;
    std::vector<ShFuncInf>& m_functions;
    ShLines& m_lines;
};
