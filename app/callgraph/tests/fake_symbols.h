// A build's symbol library as tables, for what no compiler here makes:
// same-address groups, TBR tables, mark bits, undetected kinds.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "callgraph/callgraph_symbols.h"
#include "zp_program.h"

inline std::uint64_t NameIdOf(const char* text) { return CZpProgram::GetOrAddNameId(text); }

// The test fills the public tables, directly or through Add and Record, and the overrides answer
// from them. A missing entry usually reads as empty, zero or false. NameId, Kind and Size throw
// instead, since they go through At, and the two comparisons report equal.
class FakeSymbols : public CallGraphSymbols {
public:
    // A std::map, so the references from Add and the pointers from SymNode stay valid while more
    // symbols are added.
    std::map<std::uint64_t, ZpSymNode> nodes;
    ZpArray<Zp_CallInf> records;
    // Handed out as they stand by the listing overrides; Add writes only nodes and byName, so a
    // test fills these two itself.
    std::vector<ZpSymNode> functions, variables;
    std::map<std::uint64_t, std::int32_t> stack;
    std::map<std::uint64_t, std::string> attrs;
    std::uint16_t programKind = 0;
    bool analysisData = false;
    // Pairs count in the order given: listing {1, 2} makes a comparison of 1 with 2 differ, but
    // not one of 2 with 1.
    std::set<std::pair<std::uint64_t, std::uint64_t>> codeDiffers, symbolDiffers;
    bool disasmThrows = false;
    std::map<std::string, ZpSymNode> byName;  // name, or name + "@" + file
    std::map<std::uint64_t, ZpSymNode> byAddress;
    std::map<std::uint64_t, ZpSymNode> groupOf;  // function id -> group record
    std::map<std::uint64_t, std::vector<ZpSymNode>> groupFunctions;
    std::map<std::uint64_t, std::map<std::uint64_t, CallGraphGroupEntry>> groupEntries;
    std::vector<std::uint64_t> sources;
    std::map<std::uint64_t, std::vector<ZpSymNode>> linked;
    std::set<std::uint64_t> tbrCalled;
    std::set<std::pair<std::uint64_t, std::uint64_t>> idPairs;
    std::vector<ZpArray<Zp_CallInf>> applied;
    std::map<std::uint64_t, std::uint64_t> parent, source;  // symbol id -> class / file id
    std::map<std::uint64_t, std::vector<ZpSymNode>> members;
    struct Array {
        std::vector<std::uint32_t> dims;
        ElementList elements;  // every element any function accesses
        std::uint64_t elementSize = 0;
    };
    std::map<std::uint64_t, Array> arrays;
    std::map<std::uint64_t, std::map<std::uint64_t, std::uint32_t>> alias;

    // A symbol of the build; functions (code kinds) and variables are listed.
    ZpSymNode& Add(std::uint64_t id, std::uint8_t kind, const char* name, std::uint64_t size = 0,
                   std::uint64_t address = 0) {
        ZpSymNode n;
        n.m_Id = id;
        n.kind = kind;
        n.nameId = name ? NameIdOf(name) : 0;
        n.size = size;
        // Zero stands for "no address given" and becomes sixteen times the id, so id 3 gets 0x30
        // and symbols with different small ids do not share an address by accident. A test of
        // shared addresses passes them explicitly.
        n.address = address ? address : id * 0x10;
        nodes[id] = n;
        // byName gets its own copy here, so a field changed later through the returned reference
        // shows up in SymNode but not in FindSymbol.
        if (name) byName[name] = n;
        return nodes[id];
    }
    void Record(std::uint32_t kind, std::uint64_t from, std::uint64_t to, std::uint32_t mark = 0) {
        // The braces zero the fields not set below. Records are appended without a check for
        // repeats, so recording one call twice gives two records.
        Zp_CallInf r{};
        r.kind = kind;
        r.fromNode = from;
        r.toNode = to;
        r.filterMark = mark;
        records.Add(r);
    }

    std::vector<std::thread::id> recordReads;  // the thread of each copy of the records
    ZpArray<Zp_CallInf> CallRecords() override {
        // Nothing locks this vector, so calls of CallRecords must not overlap, though they may
        // come from different threads one after another.
        recordReads.push_back(std::this_thread::get_id());
        return records;
    }
    // The records handed out packed, as a single build's create holds them.
    bool packed = false;
    int packedReads = 0;
    // Off by default, in which case out is left untouched. packedReads counts only the calls that
    // did hand records over.
    bool PackedCallRecords(PackedCallInf& out) override {
        if (!packed) return false;
        ++packedReads;
        out = PackedCallInf(records);
        return true;
    }
    // What applying the calls does to the kinds; true where it changed one.
    std::function<bool()> onApply;
    bool ApplyCallInf(ZpArray<Zp_CallInf>& r) override {
        // The copy is taken before onApply runs, so applied shows the records as they came in.
        // onApply gets no arguments and changes the tables through what it captures; when it is
        // empty nothing has changed and the answer is false.
        applied.push_back(r);
        return onApply && onApply();
    }
    std::vector<ZpSymNode> Functions() override { return functions; }
    // The same list as Functions(): nothing is filtered by name id, so a test that needs unique
    // names keeps the list unique itself.
    std::vector<ZpSymNode> FunctionsNameIdUnique() override { return functions; }
    std::vector<ZpSymNode> VariablesNameIdUnique() override { return variables; }
    // An unknown id gives null here, where At throws.
    const ZpSymNode* SymNode(std::uint64_t id) override {
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : &it->second;
    }
    const ZpSymNode& At(std::uint64_t id) const {
        auto it = nodes.find(id);
        if (it == nodes.end()) throw std::runtime_error("unknown id");
        return it->second;
    }
    std::uint64_t NameId(std::uint64_t id) override { return At(id).nameId; }
    std::uint8_t Kind(std::uint64_t id) override { return At(id).kind; }
    std::uint64_t Size(std::uint64_t id) override { return At(id).size; }
    // The count comes first so that asking about an unknown id does not insert an empty entry
    // through operator[].
    std::string AttrText(std::uint64_t id) override { return attrs.count(id) ? attrs[id] : std::string(); }
    std::int32_t StackSize(std::uint64_t id) override { return stack.count(id) ? stack[id] : 0; }
    bool HasAnalysisData() override { return analysisData; }
    std::uint16_t ProgramKind() override { return programKind; }
    bool CompareDisASM(std::uint64_t a, std::uint64_t b) override {
        // Checked before the table, so with disasmThrows set even a pair listed in codeDiffers
        // throws.
        if (disasmThrows) throw std::runtime_error("no listing");
        return !codeDiffers.count({a, b});
    }
    bool CompareZpSymNode(std::uint64_t a, std::uint64_t b) override { return !symbolDiffers.count({a, b}); }
    bool FindSymbol(const std::string& name, const std::string* file, int, ZpSymNode& out) override {
        auto it = byName.find(file ? name + "@" + *file : name);
        if (it == byName.end()) return false;
        out = it->second;
        return true;
    }
    bool SymbolAt(std::uint64_t address, bool, ZpSymNode& out) override {
        // Exact addresses only: an address inside a symbol is not found. Add does not fill this
        // table, so the test enters the addresses it wants resolved.
        auto it = byAddress.find(address);
        if (it == byAddress.end()) return false;
        out = it->second;
        return true;
    }
    bool SameAddressGroupOf(const ZpSymNode& s, ZpSymNode& group) override {
        auto it = groupOf.find(s.m_Id);
        if (it == groupOf.end()) return false;
        group = it->second;
        return true;
    }
    std::vector<ZpSymNode> SameAddressFunctions(const ZpSymNode& g) override {
        return groupFunctions[g.m_Id];
    }
    std::map<std::uint64_t, CallGraphGroupEntry> SameAddressEntriesBySource(const ZpSymNode& g) override {
        return groupEntries[g.m_Id];
    }
    std::vector<std::uint64_t> SourceIds() override { return sources; }
    std::uint64_t ParentNodeId(std::uint64_t id) override { return parent.count(id) ? parent[id] : 0; }
    std::set<std::thread::id> sourceIdThreads;  // where the file graph asked
    std::uint64_t SourceId(std::uint64_t id) override {
        sourceIdThreads.insert(std::this_thread::get_id());
        // Drops the top byte, so 0x0100000000000005 is looked up as 5. Keys of source must
        // therefore fit in the low 56 bits.
        id &= 0x00FFFFFFFFFFFFFFull;
        return source.count(id) ? source[id] : 0;
    }
    std::vector<ZpSymNode> VariableMembers(std::uint64_t id, bool withStatic) override {
        std::vector<ZpSymNode> out;
        // Members with flag 0x8 are left out unless withStatic is set; the others keep the order
        // of the table.
        for (const ZpSymNode& m : members[id])
            if (withStatic || !(m.flags & 0x8)) out.push_back(m);
        return out;
    }
    void ArrayElements(std::uint64_t id, const std::vector<std::uint64_t>& functions, std::vector<std::uint32_t>& dims,
                       ElementList& elements) override {
        auto it = arrays.find(id);
        // An unknown array leaves dims and elements as the caller had them.
        if (it == arrays.end()) return;
        dims = it->second.dims;
        // Without functions there are no accesses to report, so the caller gets the dimensions but
        // no elements.
        if (!functions.empty()) elements = it->second.elements;
    }
    // The unnamed second argument plays no part: the answer depends on the first id alone.
    void MemberArrayElements(std::uint64_t id, std::uint64_t, const std::vector<std::uint64_t>& functions,
                             std::vector<std::uint32_t>& dims, ElementList& elements, std::uint64_t& size) override {
        ArrayElements(id, functions, dims, elements);
        size = ArrayElementSize(id);
    }
    std::uint64_t ArrayElementSize(std::uint64_t id) override {
        return arrays.count(id) ? arrays[id].elementSize : 0;
    }
    bool AliasAccessMap(std::uint64_t id, std::map<std::uint64_t, std::uint32_t>& out) override {
        // Presence decides, not content: an entry with an empty map still returns true.
        if (!alias.count(id)) return false;
        out = alias[id];
        return true;
    }
    std::vector<ZpSymNode> LinkedIds(std::uint64_t id) override { return linked[id]; }
    // Reads tbrCalled and not linked, so a test can set the two independently.
    bool HasLinkedIds(std::uint64_t id) override { return tbrCalled.count(id) != 0; }
    bool HasIdPair(std::uint64_t a, std::uint64_t b) override { return idPairs.count({a, b}) != 0; }
};
