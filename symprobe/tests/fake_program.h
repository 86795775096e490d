// A program object of the probe's interface whose answers a test sets.
#pragma once

#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/codepage.h"
#include "probe_program.h"
#include "zp_error.h"

// Sets five fields and leaves the others as ZpSymNode's default construction leaves them. Address
// and size are 0 unless given.
inline ZpSymNode Node(uint64_t id, uint8_t kind, uint64_t nameId, uint64_t address = 0, uint64_t size = 0) {
    ZpSymNode n;
    n.m_Id = id;
    n.kind = kind;
    n.nameId = nameId;
    n.address = address;
    n.size = size;
    return n;
}

inline ZpNodeList Nodes(std::initializer_list<ZpSymNode> nodes) {
    ZpNodeList l;
    for (const ZpSymNode& n : nodes) l.Add(n);
    return l;
}

// A test fills the public containers first and then lets the code under test call the overrides.
// An id without an entry gives the empty answer of its call: null, 0, false, a default object or
// an error code. Some overrides ignore their arguments and give one fixed answer, and some record
// what they were asked for the test to read afterwards.
class FakeProgram : public ProbeProgram {
public:
    // Answers.
    std::map<ProbeList, ZpNodeList> lists;
    // Looked up before lists, so an entry here replaces the general answer for that one id.
    std::map<std::pair<ProbeList, uint64_t>, ZpNodeList> idLists;
    std::map<uint64_t, std::string> nodeNames;  // node id -> name (GetNNameStr)
    // The type and attribute of a node are found under a changed id: for node 5 the type text is
    // at 0x7005 and the attribute text at 0x8005.
    std::map<uint64_t, std::string> idTexts;    // name, path, type or attribute id -> text
    std::map<uint64_t, unsigned> kinds;
    std::set<uint64_t> throwingNames;            // node ids whose name lookup throws
    std::set<uint64_t> throwingDecls;
    std::map<uint64_t, uint64_t> parents;
    std::map<uint64_t, std::string> declFiles;   // node id -> declaration file (GetDDefSrcLine)
    std::map<uint64_t, Zp_Decl> decls;
    std::map<uint64_t, uint64_t> sourceIds;
    std::map<std::pair<uint64_t, uint64_t>, int> compareResults;  // 0 false, 1 true, 2 throws
    std::map<uint64_t, ZpArray<Zp_Dasm>> disassembly;
    std::set<uint64_t> throwingDisassembly;
    ZpArray<Zp_Dasm> rangeDisassembly;
    ZpArray<ZpLineInf> lines;
    ZpArray<ZpRangeInf> ranges;
    ZpArray<Zp_CallInf> calls;
    ZpArray<Zp_ClassRelation> relations;
    ZpMacroMap macros;
    std::map<std::string, ZpSymNode> symbols;  // symbol name -> node (GetDSymbolNode)
    std::map<uint64_t, std::pair<std::string, int>> addressLines;
    ZpProgamInf inf;
    bool throwOnOpen = false;
    int openError = -2101;
    bool throwStdOnOpen = false;  // an error that is not the library's

    // What was asked.
    std::vector<uint64_t> grepIds;
    std::vector<std::string> calledWith;
    std::array<bool, 3> compareOptions{};
    int dispFlags = -1;
    bool useDebugInfo = true;

    // The errors given in the library's name come through here; only throwStdOnOpen goes round it,
    // to give the caller a foreign exception.
    static void Raise(int code) { RaiseZpSymLibError(code, "fake", __FILE__, __LINE__); }

    void Open(const std::u16string&, ProbeProgram*, uint32_t, int) override {
        if (throwOnOpen) Raise(openError);
        if (throwStdOnOpen) throw std::runtime_error("not the library's");
    }
    void StartAnalysis() override {}
    void Close() override {}
    void SetDispFlags(int flags) override { dispFlags = flags; }
    void SetUseDebugInfo(bool on) override { useDebugInfo = on; }
    void SetGrepEnabled(bool) override {}
    void SetGrepFileIdArray(const std::vector<uint64_t>& ids) override { grepIds = ids; }
    void SetCompareDisAsmOptions(bool on, bool n, bool r) override { compareOptions = {on, n, r}; }
    void GetNProgramInf(ZpProgamInf& out) override { out = inf; }
    // The result points into the maps, so it holds until the test erases that entry. Null means
    // that neither map has the list.
    const ZpNodeList* List(ProbeList which, uint64_t id) override {
        auto it = idLists.find({which, id});
        if (it != idLists.end()) return &it->second;
        auto l = lists.find(which);
        return l == lists.end() ? nullptr : &l->second;
    }
    const ZpArray<ZpLineInf>* GetDLinesOfSource(const char*) override { return &lines; }
    const ZpArray<ZpRangeInf>* GetDRangesOfSource(uint64_t) override { return &ranges; }
    const ZpArray<ZpRangeInf>* GetIRangesOfFunction(uint64_t) override { return &ranges; }
    std::vector<uint64_t> GetDParamtersTypesOfFunction(uint64_t) override { return {}; }
    const ZpArray<Zp_ClassRelation>* GetDClassRelationInf() override { return &relations; }
    const ZpArray<Zp_CallInf>* GetNCallInf() override { return &calls; }
    unsigned GetNKind(uint64_t id) override {
        auto it = kinds.find(id);
        return it == kinds.end() ? 0 : it->second;
    }
    const char* GetNNameStr(uint64_t id, bool) override {
        if (throwingNames.count(id)) Raise(-2987);
        auto it = nodeNames.find(id);
        // Null tells an unnamed node apart from one whose name is set to an empty string.
        return it == nodeNames.end() ? nullptr : it->second.c_str();
    }
    // Goes through GetNNameStr, so a node in throwingNames raises here too.
    const char16_t* GetNNameStrW(uint64_t id, bool skip) override { return Wide(GetNNameStr(id, skip)); }
    const char* GetNTypeStr(uint64_t id) override { return Text(id ^ 0x7000); }
    const char* GetNAttrStr(uint64_t id) override { return Text(id ^ 0x8000); }
    const char* IdToStr(uint64_t id, bool) override { return Text(id); }
    const char16_t* IdToStrW(uint64_t id, bool) override { return Wide(Text(id)); }
    // Id 0 means no file, even when idTexts has an entry for 0.
    const char* FileIdToStr(uint64_t id) override { return id ? Text(id) : nullptr; }
    // Flips the lowest bit, so a file id and its counterpart always differ and map to each other:
    // 6 gives 7 and 7 gives 6.
    uint64_t FileIdToOrgStrId(uint64_t id) override { return id ^ 1; }
    const char* TypeIdToStr(uint64_t id) override { return Text(id); }
    const char* AttrIdToStr(uint64_t id) override { return Text(id); }
    void GetDDECL(uint64_t id, Zp_Decl& out) override {
        if (throwingDecls.count(id)) Raise(-2988);
        // Asking count first keeps the lookup from adding an entry to decls for an id the test
        // never set.
        out = decls.count(id) ? decls[id] : Zp_Decl();
    }
    bool GetDDefSrcLine(const ZpSymNode& node, const char*& file, int& line) override {
        auto it = declFiles.find(node.m_Id);
        if (it == declFiles.end()) return false;
        file = it->second.c_str();
        line = 1;
        return true;
    }
    uint64_t GetDSrcId(uint64_t id) override { return sourceIds.count(id) ? sourceIds[id] : 0; }
    uint64_t GetParentNodeId(uint64_t id) override { return parents.count(id) ? parents[id] : 0; }
    bool CheckVeneerFunction(uint64_t) override { return true; }
    bool GetFieldForEventInstances(uint64_t, ZpSymNode&) override { return false; }
    int GetDLine(uint64_t address, const char*& file, uint64_t& fileId, int32_t& line, bool) override {
        auto it = addressLines.find(address);
        if (it == addressLines.end()) return -2201;
        file = it->second.first.c_str();
        line = it->second.second;
        // One id for every address, with the top bit set, so nothing can be told about the file
        // from it.
        fileId = 0x8000000000000001ull;
        return 0;
    }
    bool GetNSymName(uint64_t, const char*&, bool) override { return false; }
    bool GetNSymbolNode(uint64_t, ZpSymNode&, bool) override { return false; }
    int GetDSrcName(uint64_t, const char*&) override { return -2201; }
    bool GetDStrOfLocInFunc(uint64_t, std::string&, std::string&) override { return false; }
    int GetDSrcInfo(const char*, ZpRangeInf&, unsigned&, unsigned&) override { return -2201; }
    int GetDAddress(const char*, int32_t, uint64_t&) override { return -2201; }
    bool GetDAddrsOfFileLine(const char*, int32_t, std::vector<uint64_t>& out) override {
        out = {0x10, 0x20};
        return true;
    }
    bool GetDSymbolNode(const char* symbol, const char* source, const char* function, ZpSymNode& out,
                        bool oneOfTwo) override {
        // One record per call, joined by bars, with a null argument written as a dash. Symbol f in
        // a.c without a function and with oneOfTwo set reads f|a.c|-|1.
        calledWith.push_back(std::string(symbol) + "|" + (source ? source : "-") + "|" + (function ? function : "-") +
                             "|" + (oneOfTwo ? "1" : "0"));
        auto it = symbols.find(symbol);
        if (it == symbols.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDSrcNameFromFileName(const char*, const char*&) override { return false; }
    void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, bool) override {
        calledWith.push_back("DisAssemble " + std::to_string(address.address) + " " + std::to_string(count));
        out = rangeDisassembly;
        // Moves the address on by the count, as if each instruction took one byte: from 0x10 with
        // a count of 64 the caller gets 0x50. The record above holds the address from before the
        // move, in decimal.
        address.address += count;
    }
    const ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& node, bool) override {
        if (throwingDisassembly.count(node.m_Id)) Raise(-2980);
        // A node without an entry gets an empty array stored in the map, so there is an object for
        // the returned reference to name. Later insertions into a std::map leave that reference
        // valid.
        return disassembly[node.m_Id];
    }
    bool CompareDisASM(uint64_t a, uint64_t b) override {
        // A pair that was never set becomes 0, which is false. The key is ordered, so an answer
        // for {1, 2} does not serve {2, 1}.
        const int r = compareResults[{a, b}];
        if (r == 2) Raise(-2973);
        return r == 1;
    }
    void MakeMacroInfo(ZpMacroMap& out) override { out = macros; }
    bool WriteMacroInfo(const ZpMacroMap& map, const std::string& source, const std::string& path) override {
        // Calls the real writer, so a test that uses the fake still checks the file that is
        // written.
        return ZpWriteMacroInfo(map, source, path);
    }

private:
    const char* Text(uint64_t id) {
        auto it = idTexts.find(id);
        return it == idTexts.end() ? nullptr : it->second.c_str();
    }
    const char16_t* Wide(const char* t) {
        if (!t) return nullptr;
        // The converted text is kept in the map so that the returned pointer outlives this call. A
        // text asked for twice keeps its first entry, and with it the same pointer.
        return m_wide.emplace(t, platform::Utf8ToUtf16(t)).first->second.c_str();
    }
    std::map<std::string, std::u16string> m_wide;
};
