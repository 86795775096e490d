// Forwarding of the probe's calls to CZpProgram.
#include "probe_program.h"

#include "platform/codepage.h"
#include "zp_program.h"

namespace {

class ZpProgramAdapter : public ProbeProgram {
public:
    void Open(const std::u16string& path, ProbeProgram* partner, uint32_t dummyStackSize, int namingMode) override {
        CZpParam param;
        if (auto* p = dynamic_cast<ZpProgramAdapter*>(partner)) param.partner = &p->m_program;
        param.mpuOption = static_cast<int32_t>(dummyStackSize);
        param.mpuParam = namingMode;
        // One open, the queries and the exit: the bulk heap's steps and huge
        // pages would only hold memory that is never used.
        param.bulkHeap = false;
        m_program.Open(platform::Utf16ToUtf8(path), &param, false);
        // The program object asks for debugging information on every open.
        if (m_program.reader()) m_program.reader()->SetPreferDebugInfo(m_useDebugInfo);
    }
    void StartAnalysis() override { m_program.StartAnalysis(false); }
    void Close() override { m_program.Close(); }
    void SetDispFlags(int flags) override {
        int f = flags;
        m_program.SetDispFlags(f);
    }
    void SetUseDebugInfo(bool on) override {
        m_useDebugInfo = on;
        if (m_program.reader()) m_program.reader()->SetPreferDebugInfo(on);
    }
    void SetGrepEnabled(bool on) override { m_program.SetGrepEnabled(on); }
    void SetGrepFileIdArray(const std::vector<uint64_t>& ids) override { m_program.SetGrepFileIdArray(ids); }
    void SetCompareDisAsmOptions(bool on, bool numbers, bool relations) override {
        CZpProgram::SetCompareDisAsmOptions(on, numbers, relations);
    }

    void GetNProgramInf(ZpProgamInf& out) override { m_program.GetNProgramInf(out); }
    const ZpNodeList* List(ProbeList which, uint64_t id) override {
        CZpProgram& p = m_program;
        switch (which) {
            case ProbeList::Sections: return p.GetNSections();
            case ProbeList::Labels: return p.GetNLabels(0);
            case ProbeList::Functions: return p.GetNFunctions();
            case ProbeList::Variables: return p.GetNVariables();
            case ProbeList::Sources: return p.GetDSources(false, 0);
            case ProbeList::FunctionsUnique: return p.GetNFunctionsNameIdUnique(0);
            case ProbeList::VariablesUnique: return p.GetNVariablesNameIdUnique(0);
            case ProbeList::Incfiles: return p.GetDIncfiles();
            case ProbeList::Classes: return p.GetDClasses(0);
            case ProbeList::Events: return p.GetNEvents();
            case ProbeList::Veneers: return p.GetNVeneerFunctions();
            case ProbeList::SymbolsInSource: return p.GetDSymbolsInSource(id, 0);
            case ProbeList::SymbolsInSourceUnique: return p.GetDSymbolsInSourceNameIdUnique(id, 0);
            case ProbeList::IncfilesInSrc: return p.GetDIncfilesInSrc(id);
            case ProbeList::VariablesInFunction: return p.GetDVariablesInFunction(id, 3);
            case ProbeList::Members: return p.GetDMembers(id);
            case ProbeList::VariableMembers: return p.GetDVariableMembers(id, false);
            case ProbeList::BaseClasses: return p.GetDBaseClasses(id);
            case ProbeList::DerivedClasses: return p.GetDDerivedClasses(id);
            case ProbeList::FunctionsBeCalled: return p.GetCFunctionsBeCalled(id);
            case ProbeList::FunctionsToCall: return p.GetCFunctionsToCall(id);
            case ProbeList::VariablesUsedInFunction: return p.GetCVariablesBeUsedInFunction(id);
            case ProbeList::NodesRelatedToFunctions: return p.GetCNodesRelatedToFunctions(id);
            case ProbeList::FunctionsUsingVariable: return p.GetCFunctionsUsesTheVariable(id);
            case ProbeList::EventInstances: return p.GetNEventInstances(id);
            case ProbeList::EventHandlers: return p.GetNEventHandlers(id);
            case ProbeList::CallerForEvent: return p.GetNCallerForEvent(id);
        }
        return nullptr;
    }
    const ZpArray<ZpLineInf>* GetDLinesOfSource(const char* name) override { return m_program.GetDLinesOfSource(name); }
    const ZpArray<ZpRangeInf>* GetDRangesOfSource(uint64_t id) override { return m_program.GetDRangesOfSource(id); }
    const ZpArray<ZpRangeInf>* GetIRangesOfFunction(uint64_t id) override { return m_program.GetIRangesOfFunction(id); }
    std::vector<uint64_t> GetDParamtersTypesOfFunction(uint64_t id) override {
        return m_program.GetDParamtersTypesOfFunction(id);
    }
    const ZpArray<Zp_ClassRelation>* GetDClassRelationInf() override { return m_program.GetDClassRelationInf(); }
    const ZpArray<Zp_CallInf>* GetNCallInf() override { return m_program.GetNCallInf(); }

    unsigned GetNKind(uint64_t id) override {
        Zp_Kind k = ZK_UNK;
        m_program.GetNKind(id, k);
        return k;
    }
    const char* GetNNameStr(uint64_t id, bool skip) override {
        const char* t = nullptr;
        m_program.GetNNameStr(id, t, skip);
        return t;
    }
    const char16_t* GetNNameStrW(uint64_t id, bool skip) override {
        const char16_t* t = nullptr;
        m_program.GetNNameStrW(id, t, skip);
        return t;
    }
    const char* GetNTypeStr(uint64_t id) override {
        const char* t = nullptr;
        m_program.GetNTypeStr(id, t);
        return t;
    }
    const char* GetNAttrStr(uint64_t id) override {
        const char* t = nullptr;
        m_program.GetNAttrStr(id, t);
        return t;
    }
    const char* IdToStr(uint64_t id, bool skip) override { return CZpProgram::IdToStr(id, skip); }
    const char16_t* IdToStrW(uint64_t id, bool skip) override { return CZpProgram::IdToStrW(id, skip); }
    const char* FileIdToStr(uint64_t id) override { return CZpProgram::FileIdToStr(id); }
    uint64_t FileIdToOrgStrId(uint64_t id) override { return m_program.FileIdToOrgStrId(id); }
    const char* TypeIdToStr(uint64_t id) override {
        const char* t = nullptr;
        CZpProgram::TypeIdToStr(id, t);
        return t;
    }
    const char* AttrIdToStr(uint64_t id) override { return CZpProgram::AttrIdToStr(id); }
    void GetDDECL(uint64_t id, Zp_Decl& out) override { m_program.GetDDECL(id, out); }
    bool GetDDefSrcLine(const ZpSymNode& node, const char*& file, int& line) override {
        return m_program.GetDeclFileAndLine(node.m_Id, file, line);
    }
    uint64_t GetDSrcId(uint64_t id) override {
        uint64_t s = 0;
        m_program.GetDSrcId(id, s, false);
        return s;
    }
    uint64_t GetParentNodeId(uint64_t id) override { return m_program.GetParentNodeId(id); }
    bool CheckVeneerFunction(uint64_t id) override { return m_program.IsVeneer(id); }
    bool GetFieldForEventInstances(uint64_t id, ZpSymNode& out) override {
        uint64_t field = 0;
        if (!m_program.GetFieldForEventInstances(id, field)) return false;
        return m_program.GetSymNodeById(field, out);
    }

    int GetDLine(uint64_t address, const char*& file, uint64_t& fileId, int32_t& line, bool ranges) override {
        file = nullptr;
        fileId = 0;
        return m_program.GetDLine(Zp_Addr{address, 0}, file, fileId, line, ranges ? 1 : 0);
    }
    bool GetNSymName(uint64_t address, const char*& name, bool ranges) override {
        return m_program.GetNSymName(address, name, ranges ? 1 : 0);
    }
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, bool ranges) override {
        return m_program.GetNSymbolNode(address, out, ranges ? 1 : 0);
    }
    int GetDSrcName(uint64_t address, const char*& name) override {
        name = nullptr;
        return m_program.GetDSrcName(address, name);
    }
    bool GetDStrOfLocInFunc(uint64_t address, std::string& location, std::string& sourcePath) override {
        const char* path = nullptr;
        if (!m_program.GetDStrOfLocInFunc(Zp_Addr{address, 0}, location, path)) return false;
        sourcePath = path ? path : "";
        return true;
    }
    int GetDSrcInfo(const char* name, ZpRangeInf& range, unsigned& first, unsigned& last) override {
        return m_program.GetDSrcInfo(name, range, first, last);
    }
    int GetDAddress(const char* file, int32_t line, uint64_t& address) override {
        return m_program.GetDAddress(file, line, address, 0);
    }
    bool GetDAddrsOfFileLine(const char* file, int32_t line, std::vector<uint64_t>& out) override {
        return m_program.GetDAddrsOfFileLine(file, line, out);
    }
    bool GetDSymbolNode(const char* symbol, const char* source, const char* function, ZpSymNode& out,
                        bool oneOfTwo) override {
        return m_program.GetDSymbolNode(symbol, source, function, out, oneOfTwo, false);
    }
    bool GetDSrcNameFromFileName(const char* file, const char*& out) override {
        out = nullptr;
        return m_program.GetDSrcNameFromFileName(file, out);
    }

    void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, bool) override {
        m_program.DisAssemble(address, count, out, nullptr);
    }
    const ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& node, bool comparisonForm) override {
        return m_program.DisAssembleForFunc(node.m_Id, comparisonForm);
    }
    void ForgetFuncListing(const ZpSymNode& node) override { m_program.ForgetFuncListing(node.m_Id); }
    bool CompareDisASM(uint64_t id1, uint64_t id2) override { return m_program.CompareDisASM(id1, id2); }

    void MakeMacroInfo(ZpMacroMap& out) override {
        out.clear();
        m_program.MakeMacroInfo(out);
    }
    bool WriteMacroInfo(const ZpMacroMap& map, const std::string& source, const std::string& path) override {
        return m_program.WriteMacroInfo(map, source.c_str(), path.c_str());
    }

private:
    CZpProgram m_program;
    bool m_useDebugInfo = true;
};

std::unique_ptr<ProbeProgram> MakeLibraryProgram() { return std::make_unique<ZpProgramAdapter>(); }
std::unique_ptr<ProbeProgram> (*g_factory)() = MakeLibraryProgram;

}  // namespace

std::unique_ptr<ProbeProgram> MakeProbeProgram() { return g_factory(); }
void SetProbeProgramFactoryForTest(std::unique_ptr<ProbeProgram> (*factory)()) {
    g_factory = factory ? factory : MakeLibraryProgram;
}
