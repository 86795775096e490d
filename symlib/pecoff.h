// The object-module reader of a .NET assembly: checks the PE headers, finds
// ".text" and owns the CLI model built over it.
#pragma once

#include "cil/cli_image.h"
#include "zp_dwarf_line.h"
#include "zp_obj_module_format.h"

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

class CZpPecoff : public CZpObjModuleFormat {
public:
    // Opens the file and checks the headers; throws -2999 (cannot open) or
    // -2137 (not PE/COFF). A refused metadata leaves PeOpenStatus at -2144.
    explicit CZpPecoff(const std::u16string& objectPath);
    // Test seam: a reader without a CLI model (as one whose file could not
    // give one), for the -3000 paths of the queries.
    struct NoModelForTest {};
    CZpPecoff(const std::u16string& objectPath, NoModelForTest);
    ~CZpPecoff() override;

    void CloseFile() override;
    void SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) override;
    // The type model keeps the maps it was given.
    bool UseStrIdMaps(CZpStrIdMap*, CZpStrIdMap*, CZpStrIdMap*, CZpStrIdMap*) override { return false; }
    void PreAnalysis() override {}
    void FreeAnalysisMap() override { SrcParentIDsMap.clear(); }
    void FreeAnalysisTables() override { cDeclMap.clear(); }
    void SetDispFlags(const int* flags) override;
    void SetGrepEnabled(bool on) override;
    uint16_t GetProgramKind() const override { return 8; }
    bool CompareDisASM(const char* a, const char* b, bool flag) override;
    bool GetCommentStartInCompareDisASM(const char*& text) override;
    bool GetCommentStartInCompareDisASM(const char16_t*& text) override;

    void StartAnalysis(bool useEntryData) override;
    // Symbol database: the base's files, the reader's own and the model's,
    // then the stamp file "Pecoff" written last.
    void SaveEntryData() override;
    void LoadEntryData() override;
    void SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other) override;
    virtual void SerializeMethodIdParamAryMap(bool save);
    virtual void SerializeDeclMap(bool save);
    virtual void SerializeSrcParentIDsMap(bool save);
    // The database branch of StartAnalysis: false (nothing of it kept) when
    // the folder is stale, not trusted or cannot be read.
    bool LoadSavedDatabase();
    // The member copies carry the old flags; lists already handed out stay valid.
    void AfterCallInf() override { Forget(m_MembersCache); }
    void RemakeNodeArrays() override;
    void SetGrepFileIdArrayNet(const std::vector<uint64_t>& ids) override;

    // Symbol queries.
    void GetNLabels(ZpNodeList*& out, bool) override { out = &m_EmptyNodeAry; }
    void GetNFunctions(ZpNodeList*& out, bool all) override;
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool all) override { GetNFunctions(out, all); }
    void GetNVeneerFunctions(ZpNodeList*& out) override { out = &m_EmptyNodeAry; }
    void GetNVariables(ZpNodeList*& out, bool all) override;
    void GetNVariablesNameIdUnique(ZpNodeList*& out, bool all) override { GetNVariables(out, all); }
    void GetDSources(ZpNodeList*& out, bool all) override;
    void GetDClasses(ZpNodeList*& out, bool all) override;
    void GetDIncfiles(ZpNodeList*& out, bool all) override;
    void GetNEvents(ZpNodeList*& out, bool all) override;
    void GetDVariablesInFunction(uint64_t functionId, ZpNodeList*& out, int32_t mode) override;
    void GetCNodesRelatedToFunctions(uint64_t id, ZpNodeList*& out) override;
    void GetCVariablesBeUsedInFunction(uint64_t id, ZpNodeList*& out) override;
    void GetCFunctionsBeCalled(uint64_t id, ZpNodeList*& out) override;
    void GetCFunctionsToCall(uint64_t id, ZpNodeList*& out) override;
    void GetCFunctionsUsesTheVariable(uint64_t id, ZpNodeList*& out) override;
    void GetDMembers(uint64_t classId, ZpNodeList*& out) override;
    void GetDVariableMembers(uint64_t variableId, ZpNodeList*& out, bool all) override;
    void GetDBaseClasses(uint64_t classId, ZpNodeList*& out) override;
    // The symbol name first, as the program object passes it; source and
    // function are not used by this reader.
    bool GetDSymbolNode(const char* symbol, const char* source, const char* function, ZpSymNode& out, bool flag,
                        bool all) override;
    // The node of a qualified name in the family that `kind` selects.
    bool GetNodeByQualifiedName(const char* name, ZpSymNode& out, uint32_t kind);
    bool GetNodeByQualifiedName(const char* name, ZpSymNode& out) override { return GetNodeByQualifiedName(name, out, 0); }
    void GetDParamtersTypesOfFunction(uint64_t functionId, std::vector<uint64_t>& out) override;
    uint64_t GetParentNodeId(uint64_t id) override;
    void MakeNarrowedClassRelations(ZpArray<Zp_ClassRelation>& out, const ZpNodeList& classes) override;
    void GetNCallInf(ZpArray<Zp_CallInf>*& out, bool all) override;
    bool GetClassNodeOfType(uint64_t key, ZpSymNode& out) override;

    // Source, declaration and event queries.
    void GetDSymbolsInSource(uint64_t sourceId, ZpNodeList*& out) override;
    void GetNEventInstances(uint64_t id, ZpNodeList*& out, bool all) override;
    void GetNEventHandlers(uint64_t id, ZpNodeList*& out, bool all) override;
    void GetNCallerForEvent(uint64_t id, ZpNodeList*& out, bool all) override;
    bool GetFieldForEventInstances(uint64_t id, uint64_t& fieldId) override;
    bool GetDSrcNameFromFileName(const char* fileName, const char*& out, bool flag) override;
    void GetDLinesOfSource(const char* path, ZpArray<ZpLineInf>*& out) override;
    void GetDLinesOfSource(uint64_t id, ZpArray<ZpLineInf>*& out) override;
    int GetDSrcInfo(const char* const& name, ZpRangeInf& range, unsigned& first, unsigned& last) override;
    int GetDAddress(const char* file, int32_t line, uint64_t& address, int) override;
    int GetDLine(const Zp_Addr& address, const char*& path, uint64_t& pathId, int32_t& line, int mode) override;
    int GetDSrcName(uint64_t address, const char*& path) override;
    bool GetOrMakeSourceNode(const char* path, ZpSymNode& out) override;
    bool SetNodeSourcePosition(uint64_t nodeId, uint64_t sourceId, uint64_t fileId, int32_t line, int32_t column,
                               bool onlyIfNew);
    bool SetNodeSourcePosition(uint64_t nodeId, uint64_t sourceId, int32_t line) override {
        return SetNodeSourcePosition(nodeId, sourceId, sourceId, line, 0, false);
    }
    void GetIRangesOfFunction(uint64_t functionId, ZpArray<ZpRangeInf>*& out) override;
    void GetDSrcId(uint64_t id, uint64_t& sourceId) override;
    void GetNAssociatedIds(uint64_t id, std::vector<uint64_t>& out) override;
    void GetDDECL(uint64_t id, Zp_Decl& out) override;
    void GetDDECLs(uint64_t id, std::vector<Zp_Decl>& out) override;
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode) override;
    int GetNSymName(uint64_t address, const char*& name, int mode) override;
    void GetProgramAddressRange(uint64_t& low, uint64_t& high) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(const ZpSymNode& function) override {
        return DisAssembleForFunc(function);
    }

    // The closest known path to a name (index into the candidates, -1 for
    // none); by default the symbol library's closest-path pairing.
    static std::function<int(const std::string& path, const std::vector<std::string>& candidates, uint32_t caseMode)>
        PathMatcher;

    CSharp::CLI* Cli() const { return m_pCli.get(); }
    static bool IsPureManagedImage(const uint8_t* optionalHeader);

    bool m_bUseEntryData = false;
    std::string m_strObjPathA;
    CZpBufferedFile m_File{1};
    std::map<uint64_t, std::vector<Zp_Decl>> cDeclMap;
    // Parameter nodes per decoded method signature (owner token).
    std::map<uint64_t, std::vector<ZpSymNode>> cMethodIdParamAryMap;
    std::multimap<uint64_t, uint64_t> SrcParentIDsMap;
    uint8_t m_DosHeader[64] = {};
    uint8_t m_NtHeaders[264] = {};
    std::vector<uint8_t> m_pSectionHeaders;
    std::unique_ptr<CSharp::CLI> m_pCli;

    ZpNodeList m_EmptyNodeAry;
    std::vector<uint64_t> m_EmptyIdAry;
    template <class T>
    using Cache = std::unordered_map<uint64_t, std::unique_ptr<T>>;
    // Emptying a cache keeps its arrays alive: callers may still hold them.
    template <class T>
    void Forget(Cache<T>& cache) {
        for (auto& [id, a] : cache) m_Forgotten.push_back(std::shared_ptr<void>(std::move(a)));
        cache.clear();
    }
    Cache<std::vector<uint64_t>> m_ParamTypeAryCache;
    std::map<uint64_t, uint64_t> m_GrepClassIdMap;
    Cache<ZpNodeList> m_EventInstanceCache, m_EventHandlerCache, m_EventCallerCache;
    Cache<ZpArray<ZpLineInf>> m_LineInfCache;
    Cache<ZpArray<ZpRangeInf>> m_RangeInfCache;
    Cache<ZpNodeList> m_ParamNodeCache, m_MembersCache, m_VariableMembersCache, m_BaseClassesCache;
    std::array<Cache<ZpNodeList>, 5> m_RelationCaches;
    std::vector<std::unique_ptr<ZpNodeList>> m_CallArrays;  // arrays made anew per call
    std::vector<std::shared_ptr<void>> m_Forgotten;

    // The folder the database files of a save or load go to.
    std::string m_EntryIoFolder;
    // The PDB files the model tries, in order (CodeView path, then beside).
    std::vector<std::string> m_PdbCandidates;

private:
    bool ReadPeHeaders();
    // A model as the opening made it, over the same section bytes.
    void RenewModel();
    void RecordPdbCandidates();
    // The first PDB candidate that exists now, and its stamp.
    bool CurrentPdbStamp(std::string& path, ZpEntryStamp& stamp) const;
};

// Puts the PE reader into the program object's reader table.
void ZpRegisterPecoffReader();
