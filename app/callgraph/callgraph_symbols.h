// What the call graph table asks of the symbol library for one build, as one
// interface: the real one goes to a program object, tests put a table of
// symbols in its place for what no compiler here makes (same-address groups,
// TBR tables, mark bits).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mpu.h"

class CZpProgram;

// One source's entry of a same-address group: the key of its node and the
// symbol id it stands for.
struct CallGraphGroupEntry {
    std::uint64_t memberKey = 0;
    std::uint64_t symbolId = 0;
};

class CallGraphSymbols {
public:
    virtual ~CallGraphSymbols() = default;

    // A copy of the build's call records; empty without a module.
    virtual ZpArray<Zp_CallInf> CallRecords() = 0;
    // True where a symbol's kind changed.
    virtual bool ApplyCallInf(ZpArray<Zp_CallInf>& records) = 0;
    // The build's call records packed, where the library holds them so (a
    // single build's create): read a piece at a time, they spare the fill a
    // whole copy beside the graph it grows. False: CallRecords.
    virtual bool PackedCallRecords(PackedCallInf&) { return false; }
    // ApplyCallInf for the packed records and then `more`.
    virtual bool ApplyPackedCallInf(const PackedCallInf& packed, const ZpArray<Zp_CallInf>& more) {
        ZpArray<Zp_CallInf> all;
        all.SetSize(packed.size());
        Zp_CallInf* out = all.GetData();
        packed.ForEachPiece(
            [&out](const Zp_CallInf* rows, std::size_t n) { out = std::copy(rows, rows + n, out); });
        for (const Zp_CallInf& r : more) all.Add(r);
        return ApplyCallInf(all);
    }
    virtual std::vector<ZpSymNode> Functions() = 0;
    virtual std::vector<ZpSymNode> FunctionsNameIdUnique() = 0;
    virtual std::vector<ZpSymNode> VariablesNameIdUnique() = 0;

    // The stored record; null for an unknown id.
    virtual const ZpSymNode* SymNode(std::uint64_t id) = 0;
    // Throw the library's exception for ids it does not know.
    virtual std::uint64_t NameId(std::uint64_t id) = 0;
    virtual std::uint8_t Kind(std::uint64_t id) = 0;
    virtual std::uint64_t Size(std::uint64_t id) = 0;
    // The symbol's attribute text ("public", "private static", ...); empty when none.
    virtual std::string AttrText(std::uint64_t id) = 0;
    virtual std::int32_t StackSize(std::uint64_t id) = 0;

    virtual bool HasAnalysisData() = 0;
    virtual std::uint16_t ProgramKind() = 0;

    // May throw the library's exception.
    virtual bool CompareDisASM(std::uint64_t id1, std::uint64_t id2) = 0;
    virtual bool CompareZpSymNode(std::uint64_t id1, std::uint64_t id2) = 0;

    // The symbol of a name, with the file when one is given.
    virtual bool FindSymbol(const std::string& name, const std::string* file, int endFlag,
                            ZpSymNode& out) = 0;
    virtual bool SymbolAt(std::uint64_t address, bool range, ZpSymNode& out) = 0;
    // The group record of a function that lies in a same-address group.
    virtual bool SameAddressGroupOf(const ZpSymNode& symbol, ZpSymNode& group) = 0;
    virtual std::vector<ZpSymNode> SameAddressFunctions(const ZpSymNode& group) = 0;
    // Source node id -> entry of that source.
    virtual std::map<std::uint64_t, CallGraphGroupEntry> SameAddressEntriesBySource(
        const ZpSymNode& group) = 0;
    virtual std::vector<std::uint64_t> SourceIds() = 0;

    // Class and file of a symbol; 0 when it has none.
    virtual std::uint64_t ParentNodeId(std::uint64_t id) = 0;
    virtual std::uint64_t SourceId(std::uint64_t id) = 0;
    // Members of a composite variable, in the library's order.
    virtual std::vector<ZpSymNode> VariableMembers(std::uint64_t variableId, bool withStatic) = 0;
    // Dimensions (outermost first) and the elements the functions access,
    // {offset in the array, index-text id}: of an array variable, and of an
    // array member at an address (with the element size).
    using ElementList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    virtual void ArrayElements(std::uint64_t arrayId, const std::vector<std::uint64_t>& functions,
                               std::vector<std::uint32_t>& dims, ElementList& elements) = 0;
    virtual void MemberArrayElements(std::uint64_t memberId, std::uint64_t address,
                                     const std::vector<std::uint64_t>& functions, std::vector<std::uint32_t>& dims,
                                     ElementList& elements, std::uint64_t& elementSize) = 0;
    virtual std::uint64_t ArrayElementSize(std::uint64_t arrayId) = 0;
    // Data address -> access flags of a function's alias map; false without one.
    virtual bool AliasAccessMap(std::uint64_t functionId, std::map<std::uint64_t, std::uint32_t>& out) = 0;

    virtual std::vector<ZpSymNode> LinkedIds(std::uint64_t id) = 0;
    virtual bool HasLinkedIds(std::uint64_t id) = 0;
    virtual bool HasIdPair(std::uint64_t id, std::uint64_t other) = 0;
};

// The interface over a program object.
std::unique_ptr<CallGraphSymbols> MakeProgramSymbols(CZpProgram& program);
