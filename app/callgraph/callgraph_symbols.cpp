/*
 * Answers the call graph's symbol questions by passing each on to one program object. Answers that
 * are guarded by the program's reader come back empty, 0, null or false without one. Node lists
 * held by the program are copied out by value, so the graph code does not work on the library's
 * own containers. The class is local to this place and is reached only through MakeProgramSymbols.
 */
#include "callgraph/callgraph_symbols.h"

#include <unordered_set>

#include "zp_kind.h"
#include "zp_program.h"

namespace {

// A null list gives an empty vector, so the methods below can pass on what the library returns
// without a test.
std::vector<ZpSymNode> Copy(const ZpNodeList* list) {
    std::vector<ZpSymNode> out;
    if (list)
        for (const ZpSymNode& n : *list) out.push_back(n);
    return out;
}

class ProgramSymbols final : public CallGraphSymbols {
public:
    // Keeps a reference only: the program must outlive this object.
    explicit ProgramSymbols(CZpProgram& program) : m_p(program) {}

    ZpArray<Zp_CallInf> CallRecords() override {
        if (!m_p.reader()) return {};
        // One copy at the records' size: grown row by row, the copy of a
        // large program's records passed through half again their size.
        return m_p.CopyNCallInf();
    }
    bool ApplyCallInf(ZpArray<Zp_CallInf>& records) override { return m_p.ApplyCallInf(&records) != 0; }
    // Also false without a reader, which sends the build on to CallRecords.
    bool PackedCallRecords(PackedCallInf& out) override {
        return m_p.reader() && m_p.CopyNPackedCallInf(out);
    }
    // Reduces both record sources to one set of related symbol ids and applies that, without
    // unpacking the records into one array as the base class does. An id that turns up in several
    // pieces, or in both the packed rows and more, is in the set once.
    bool ApplyPackedCallInf(const PackedCallInf& packed, const ZpArray<Zp_CallInf>& more) override {
        std::unordered_set<std::uint64_t> related;
        packed.ForEachPiece([&related](const Zp_CallInf* rows, std::size_t n) {
            CZpObjModuleFormat::AddRelatedOfCallInf(rows, n, related);
        });
        if (more.GetSize() > 0)
            CZpObjModuleFormat::AddRelatedOfCallInf(more.GetData(), static_cast<std::size_t>(more.GetSize()),
                                                    related);
        return m_p.ApplyRelatedOfCallInf(std::move(related)) != 0;
    }
    std::vector<ZpSymNode> Functions() override { return m_p.reader() ? Copy(m_p.GetNFunctions()) : Empty(); }
    std::vector<ZpSymNode> FunctionsNameIdUnique() override {
        return m_p.reader() ? Copy(m_p.GetNFunctionsNameIdUnique(0)) : Empty();
    }
    std::vector<ZpSymNode> VariablesNameIdUnique() override {
        return m_p.reader() ? Copy(m_p.GetNVariablesNameIdUnique(0)) : Empty();
    }
    // Hands out a pointer to the stored record, not a copy, so the caller must not free it or keep
    // it longer than the program keeps the record.
    const ZpSymNode* SymNode(std::uint64_t id) override {
        const ZpSymNode* out = nullptr;
        if (!m_p.reader() || !m_p.GetSymNodePtrById(id, out)) return nullptr;
        return out;
    }
    std::uint64_t NameId(std::uint64_t id) override {
        std::uint64_t out = 0;
        m_p.GetNNameId(id, out);
        return out;
    }
    std::uint8_t Kind(std::uint64_t id) override {
        // Zeroed first, so a kind the library leaves unset reads as 0, the same answer as without
        // a reader.
        Zp_Kind k{};
        if (!m_p.reader()) return 0;
        m_p.GetNKind(id, k);
        return static_cast<std::uint8_t>(k);
    }
    std::uint64_t Size(std::uint64_t id) override {
        std::uint64_t out = 0;
        if (m_p.reader()) m_p.GetNSize(id, out);
        return out;
    }
    std::string AttrText(std::uint64_t id) override {
        const char* text = nullptr;
        if (m_p.reader()) m_p.GetNAttrStr(id, text);
        // A null text, whether there is no attribute or no reader, becomes an empty string;
        // std::string must not be built from null.
        return text ? std::string(text) : std::string();
    }
    std::int32_t StackSize(std::uint64_t id) override { return m_p.GetStackSize(id); }
    bool HasAnalysisData() override { return m_p.HasAnalysisData(); }
    std::uint16_t ProgramKind() override { return m_p.GetProgramKind(); }
    bool CompareDisASM(std::uint64_t id1, std::uint64_t id2) override { return m_p.CompareDisASM(id1, id2); }
    bool CompareZpSymNode(std::uint64_t id1, std::uint64_t id2) override {
        return m_p.CompareZpSymNode(id1, id2);
    }
    bool FindSymbol(const std::string& name, const std::string* file, int endFlag, ZpSymNode& out) override {
        if (!m_p.reader()) return false;
        // The file matters only when given: without one, both a null file name and a false flag go
        // to the library.
        return m_p.GetDSymbolNode(name.c_str(), file ? file->c_str() : nullptr, nullptr, out, file != nullptr,
                                  endFlag != 0);
    }
    bool SymbolAt(std::uint64_t address, bool range, ZpSymNode& out) override {
        return m_p.reader() && m_p.GetNSymbolNode(address, out, range ? 1 : 0);
    }
    // On false, group is left as it was; on true it holds a copy of the group record.
    bool SameAddressGroupOf(const ZpSymNode& symbol, ZpSymNode& group) override {
        if (!m_p.reader()) return false;
        const ZpParentNode* g = m_p.GetSameAdrGroupNode(symbol);
        if (!g) return false;
        group = g->group;
        return true;
    }
    std::vector<ZpSymNode> SameAddressFunctions(const ZpSymNode& group) override {
        return m_p.reader() ? Copy(m_p.GetNSameAdrFunctions(group, true)) : Empty();
    }
    std::map<std::uint64_t, CallGraphGroupEntry> SameAddressEntriesBySource(const ZpSymNode& group) override {
        std::map<std::uint64_t, CallGraphGroupEntry> out;
        if (!m_p.reader()) return out;
        // Entries without a record are skipped, so a source can be absent from the result. The
        // name id becomes the node key: under source 3, an entry with name id 7 and symbol id 42
        // gives out[3] = {7, 42}.
        if (auto* map = m_p.GetNSameAdrFunctionsInSrc(group))
            for (const auto& [source, entry] : *map)
                if (entry) out[source] = {entry->group.nameId, entry->group.m_Id};
        return out;
    }
    std::vector<std::uint64_t> SourceIds() override {
        std::vector<std::uint64_t> out;
        if (!m_p.reader()) return out;
        if (const ZpNodeList* list = m_p.GetDSources(false, 0))
            for (const ZpSymNode& s : *list) out.push_back(s.m_Id);
        return out;
    }
    // 0 stands for no parent and for no reader alike.
    std::uint64_t ParentNodeId(std::uint64_t id) override { return m_p.reader() ? m_p.GetParentNodeId(id) : 0; }
    std::uint64_t SourceId(std::uint64_t id) override {
        std::uint64_t out = 0;
        if (m_p.reader()) m_p.GetDSrcId(id, out, true);
        return out;
    }
    std::vector<ZpSymNode> VariableMembers(std::uint64_t variableId, bool withStatic) override {
        return m_p.reader() ? Copy(m_p.GetDVariableMembers(variableId, withStatic)) : Empty();
    }
    void ArrayElements(std::uint64_t arrayId, const std::vector<std::uint64_t>& functions,
                       std::vector<std::uint32_t>& dims, ElementList& elements) override {
        // Without a reader dims and elements keep whatever they held, so they are best passed in
        // empty.
        if (m_p.reader()) m_p.GetArrayElementOfAddr(arrayId, functions, dims, elements, true);
    }
    void MemberArrayElements(std::uint64_t memberId, std::uint64_t address, const std::vector<std::uint64_t>& functions,
                             std::vector<std::uint32_t>& dims, ElementList& elements,
                             std::uint64_t& elementSize) override {
        if (m_p.reader()) m_p.GetArrayElementInf(memberId, address, functions, dims, elements, elementSize);
    }
    std::uint64_t ArrayElementSize(std::uint64_t arrayId) override {
        return m_p.reader() ? m_p.GetArrayElementSize(arrayId) : 0;
    }
    bool AliasAccessMap(std::uint64_t functionId, std::map<std::uint64_t, std::uint32_t>& out) override {
        std::map<std::uint64_t, std::pair<std::uint64_t, std::uint32_t>>* map = nullptr;
        if (!m_p.reader() || !m_p.GetTriCoreVarAlias(functionId, map) || !map) return false;
        // Only the second part of each entry, the access flags, is kept: address 0x100 with {5, 2}
        // gives out[0x100] = 2. out is not cleared first, so entries already in it stay unless the
        // address repeats.
        for (const auto& [address, entry] : *map) out[address] = entry.second;
        return true;
    }
    std::vector<ZpSymNode> LinkedIds(std::uint64_t id) override {
        std::vector<ZpSymNode> out;
        for (const ZpSymNode* n : m_p.GetLinkedIds(id))
            if (n) out.push_back(*n);
        return out;
    }
    bool HasLinkedIds(std::uint64_t id) override { return m_p.HasLinkedIds(id); }
    bool HasIdPair(std::uint64_t id, std::uint64_t other) override { return m_p.HasIdPair(id, other); }

private:
    // A braced {} cannot be an operand of ?:, so the conditional returns above need an empty
    // vector from a call.
    static std::vector<ZpSymNode> Empty() { return {}; }
    CZpProgram& m_p;
};

}  // namespace

std::unique_ptr<CallGraphSymbols> MakeProgramSymbols(CZpProgram& program) {
    return std::make_unique<ProgramSymbols>(program);
}
