// Memory and lookup tables owned by one DWARF reader: the numbered buffers,
// the compile-unit table, the type-scope table and the address-range map.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// Nine bump allocators; records live until their buffer is freed as a whole.
class ZPMemMng {
public:
    static constexpr int kBuffers = 9;
    static constexpr uint32_t kNoFill = 0xFFFFFFFF;

    ZPMemMng();
    ~ZPMemMng();
    ZPMemMng(const ZPMemMng&) = delete;
    ZPMemMng& operator=(const ZPMemMng&) = delete;

    // size bytes (rounded up to 4) filled as the buffer says; null for size 0.
    // Raises 1 for a buffer number outside 0-8 or when memory runs out.
    uint8_t* ZPMemAlloc(int n, uint32_t size);
    // Frees every block of the buffer; raises 2 for a number outside 0-8.
    int ZPMemFree(int n);

    struct Buffer {
        int number;
        uint32_t used;
        uint8_t* first;    // block chain: 8 bytes of link, then the block's bytes
        uint8_t* current;
        uint8_t* end;      // current + 8 + block length
        uint32_t blockSize;
        uint32_t fill;
    };
    const Buffer& buffer(int n) const { return buffers_[n]; }

private:
    void FreeChain(Buffer& b);
    Buffer buffers_[kBuffers];
};

// The compile units in .debug_info order with their links to source records.
// Unit and Src are the reader's records; the reader supplies, found by
// argument-dependent lookup:
//   uint32_t CompUnitOffset(const Unit&), uint32_t CompUnitLength(const Unit&),
//   uint64_t SourceNodeId(const Src&).
template <class Unit, class Src>
class CompUnitPositionsT {
public:
    void Add(Unit* unit) {
        if (unit) units_.push_back(unit);
    }
    int count() const { return static_cast<int>(units_.size()); }

    bool GetAt(int index, Unit*& unit) const {
        if (index < 0 || index >= count()) return false;
        unit = units_[index];
        return true;
    }

    bool FindByOffset(uint64_t offset, Unit*& unit) {
        const int hit = lastHit_.load(std::memory_order_relaxed);
        if (hit >= 0 && hit < count() && Covers(*units_[hit], offset)) {
            unit = units_[hit];
            return true;
        }
        return FindIndex(offset, unit);
    }

    bool FindIndex(uint64_t offset, Unit*& unit) {
        int64_t lo = 0, hi = count() - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const Unit& u = *units_[mid];
            if (offset < CompUnitOffset(u)) {
                hi = mid - 1;
            } else if (offset < End(u)) {
                lastHit_.store(static_cast<int>(mid), std::memory_order_relaxed);
                unit = units_[mid];
                return true;
            } else {
                lo = mid + 1;
            }
        }
        unit = nullptr;
        return false;
    }

    // Null outside every unit; a covering unit without a source record throws
    // std::out_of_range, which the callers that meet such units catch.
    Src* FindUnitSource(uint64_t offset) {
        Unit* unit = nullptr;
        if (!FindByOffset(offset, unit)) return nullptr;
        auto it = unitSource_.find(unit);
        if (it == unitSource_.end()) throw std::out_of_range("bimap<>: invalid key");
        return it->second;
    }

    // A unit already linked keeps its link.
    void MakeOrSetSrcInf(Unit* unit, Src* src) {
        if (!unit || !src || unitSource_.count(unit)) return;
        unitSource_.emplace(unit, src);
        unitsOfSource_.emplace(src, unit);
        unitsOfKey_.emplace(SourceNodeId(*src), unit);
    }

    bool FindUnitsOfSource(const Src* src, std::vector<Unit*>& out) const {
        auto [b, e] = unitsOfSource_.equal_range(const_cast<Src*>(src));
        for (auto it = b; it != e; ++it) out.push_back(it->second);
        return true;
    }
    bool FindUnitsOfKey(uint64_t sourceId, std::vector<Unit*>& out) const {
        auto [b, e] = unitsOfKey_.equal_range(sourceId);
        for (auto it = b; it != e; ++it) out.push_back(it->second);
        return true;
    }

private:
    static uint64_t End(const Unit& u) { return uint64_t{CompUnitOffset(u)} + CompUnitLength(u) + 4; }
    static bool Covers(const Unit& u, uint64_t offset) { return offset >= CompUnitOffset(u) && offset < End(u); }

    std::vector<Unit*> units_;  // not owned: their buffer owns them
    // Readers of entries on two threads (the code walk's inlined calls)
    // share this hint.
    std::atomic<int> lastHit_{-1};
    std::unordered_map<const Unit*, Src*> unitSource_;
    std::multimap<Src*, Unit*> unitsOfSource_;  // equal keys keep the order of linking
    std::multimap<uint64_t, Unit*> unitsOfKey_;
};

// A type scope (class, structure, union, enumeration, namespace); the same
// 48-byte shape serves the top-level entries and the scopes nested below them.
struct ZpScopeEntry {
    uint32_t start;
    uint32_t end;        // 0: no end recorded, never matches
    const char* name;    // pooled text, may be null
    int32_t byteSize;    // -1 when absent
    uint32_t hasChildren;
    uint32_t tag;
    ZpScopeEntry* inner;  // first nested scope
    ZpScopeEntry* next;   // list link (top level) or next sibling (nested)
};
static_assert(sizeof(ZpScopeEntry) == 48);

class ScopeRangeTable {
public:
    explicit ScopeRangeTable(ZPMemMng& allocator) : mem_(allocator) {}

    // Entries come in ascending order of start; the searches rely on it.
    void Add(const ZpScopeEntry* values);
    void Build();
    const ZpScopeEntry* FindEntry(uint32_t offset);
    // The qualified name ("A::B") of the innermost scope holding the offset.
    bool GetScopeName(uint32_t offset, std::string& text, uint32_t& start);

    int count() const { return count_; }
    // The entries in the order added, linked by next.
    const ZpScopeEntry* first() const { return first_; }

private:
    const ZpScopeEntry* Search(uint32_t offset, int lo, int hi);

    ZPMemMng& mem_;
    ZpScopeEntry* first_ = nullptr;
    ZpScopeEntry* last_ = nullptr;
    int count_ = 0;
    std::vector<ZpScopeEntry*> positions_;
    std::vector<int> samples_;  // positions 0, 1000, 2000, ...
    bool built_ = false;
    int lastHit_ = 0;
};

// One address range of a source record.
struct ZpAddrRange {
    uint64_t start;
    uint64_t end;  // exclusive
    uint32_t srcNo;
};

// Address ranges to source records, for labels without debugging information.
// Src supplies SourceAddressRanges(const Src&), a range of ZpAddrRange-shaped
// records, found by argument-dependent lookup.
template <class Src>
class AdrRangeSrcpMngT {
public:
    struct AdrRange_SrcInf {
        uint64_t start;
        uint64_t end;
        uint32_t srcNo;
        Src* src;
    };

    virtual ~AdrRangeSrcpMngT() = default;

    // Only while unsorted: the first Find closes the table.
    void AddSourceRanges(Src* src) {
        if (!src || lastHit_ >= 0) return;
        for (const auto& r : SourceAddressRanges(*src)) records_.push_back({r.start, r.end, r.srcNo, src});
    }

    // The address space is not compared.
    Src* Find(uint64_t address, uint32_t /*addressSpace*/ = 0) {
        if (lastHit_ < 0) {
            std::sort(records_.begin(), records_.end(), [](const AdrRange_SrcInf& a, const AdrRange_SrcInf& b) {
                if (a.start != b.start) return a.start < b.start;
                return a.end - a.start < b.end - b.start;
            });
            lastHit_ = 0;
        }
        const int64_t n = static_cast<int64_t>(records_.size());
        if (lastHit_ < n && Holds(records_[lastHit_], address)) return records_[lastHit_].src;
        int64_t lo = 0, hi = n - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const AdrRange_SrcInf& r = records_[mid];
            if (address < r.start) {
                hi = mid - 1;
            } else if (address < r.end) {
                lastHit_ = mid;
                return r.src;
            } else {
                lo = mid + 1;
            }
        }
        return nullptr;
    }

    const std::vector<AdrRange_SrcInf>& records() const { return records_; }

private:
    static bool Holds(const AdrRange_SrcInf& r, uint64_t a) { return r.start <= a && a < r.end; }

    std::vector<AdrRange_SrcInf> records_;
    int64_t lastHit_ = -1;  // -1 while unsorted
};
