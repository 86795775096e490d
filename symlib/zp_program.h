// Program object of one loaded build and the library's error reporting.
#pragma once

#include "zp_error.h"

#include <cstdint>
#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zp_node_relation_rule.h"
#include "zp_obj_module_format.h"

class CZpProgram;
class ZpTransSourcePath;

// Open parameters; the main program passes only the partner.
struct CZpParam {
    CZpProgram* partner = nullptr;
    bool stored = false;
    bool signedChar = false;
    int32_t mpuOption = 0;
    int32_t mpuParam = 0;
    int32_t pathCaseMode = 0;
    // The heap grows in large steps backed by huge pages while the open fills
    // it (platform/heap.h): fewer page faults, more memory held.
    bool bulkHeap = true;
};

// Reader constructors by format. The readers register theirs; tests put
// fakes in their place. A PE constructor reports failure through
// ZpReaderConstructionError() instead of throwing.
struct ZpReaderFactory {
    std::function<CZpObjModuleFormat*(const std::string& path)> elf;
    std::function<CZpObjModuleFormat*(const std::string& path, const std::string& peText)> pe;
};
ZpReaderFactory& ZpReaders();
int& ZpReaderConstructionError();

// The four process-wide string-id maps shared by both builds.
CZpStrIdMap& ZpTypeMap();
CZpStrIdMap& ZpNameMap();
CZpStrIdMap& ZpAttrMap();
CZpStrIdMap& ZpPathMap();
// Test seam: fresh, empty maps and settings as at start-up.
void ResetZpProgramGlobalsForTest();
// The TriCore alias switch of the program module; Open copies it to the readers.
bool& ZpTriCoreAliasSwitch();

// Runs f; a standard exception leaving the library becomes error -3000.
template <class F>
auto ZpLibraryCall(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const ZEPException&) {
        throw;
    } catch (const std::exception& e) {
        ZpSymLog("[SYM] %s", e.what());
        ZP_SYM_RAISE(-3000);
    }
}

class CZpProgram {
public:
    CZpProgram();
    CZpProgram(const CZpProgram&) = delete;
    CZpProgram& operator=(const CZpProgram&) = delete;
    ~CZpProgram();

    virtual std::vector<const ZpSymNode*> GetRelatedEntries(uint64_t id);

    // load: the saved database is to be loaded; otherwise a fresh analysis follows.
    void Open(const std::string& path, CZpParam* param = nullptr, bool load = false);
    CZpObjModuleFormat* makePOmf(const std::string& path);
    void StartAnalysis(bool useDatabase);
    void SaveEntryData(const std::string& folder, const std::string& objectPath, bool force);
    // The save above with the folder left staged (the entry data then counts
    // as saved); FinishStagedEntryData commits it with the string maps as
    // they are by then. A failed commit marks the data changed again.
    void StageEntryData(const std::string& folder, const std::string& objectPath);
    void FinishStagedEntryData();
    // A comparison's two builds staged side by side, the second on a thread
    // of its own, the second taking the token the first one's commit makes
    // current. When the first fails, the second is dropped with it; the
    // first failure is thrown.
    static void StageEntryDataOfBoth(CZpProgram& first, CZpProgram& second, const std::string& folder,
                                     const std::string& object1, const std::string& object2);
    // Drops a staged folder unwritten; the data count as changed again.
    void DropStagedEntryData();
    void Close();
    void ReleaseLineImage() {
        if (m_reader) m_reader->ReleaseLineImage();
    }
    // Off before StartAnalysis: the analysis keeps no listing lines that a
    // view may want later (a single build's create); a view lists the code then.
    void SetListingLinesKept(bool kept) {
        if (m_reader) m_reader->SetListingLinesKept(kept);
    }
    // On before StartAnalysis: the analysis's records are next read by one
    // copy and the symbol save (a single build's create); they are held
    // packed until then.
    void SetCallRecordsPackedAfterOpen(bool packed) {
        if (m_reader) m_reader->SetCallRecordsPackedAfterOpen(packed);
    }
    void accessCheck() const;

    bool IsEntryDataChanged() const { return m_reader && m_reader->IsEntryDataChanged(); }
    uint64_t GetEntryDataStamp() const { return m_reader ? m_reader->GetEntryDataStamp() : 0; }
    uint16_t GetProgramKind() const { return m_reader ? m_reader->GetProgramKind() : 0; }
    uint16_t GetMpuProgramKind() const { return m_reader ? m_reader->GetMpuProgramKind() : 0; }
    bool HasNodesByName() const { return m_reader && m_reader->HasNodesByName(); }

    void SetGrepEnabled(bool on);
    static bool IsGrepEnabled();
    void SetGrepFileIdArray(const std::vector<uint64_t>& ids);
    bool SetDispFlags(int& flags);
    static int DispFlags();
    static void SetCompareMode(bool on);
    static bool IsCompareMode();
    // Build comparison; called on the comparison build.
    bool CompareZpSymNode(uint64_t& leftId, uint64_t& rightId);
    bool CompareDisASM(uint64_t leftId, uint64_t rightId);
    // Makes the listing the first code comparison would make (the analyser
    // lists its code sections whole at the first function asked for), so that
    // a comparison lists both builds at once, each on a thread of its own.
    // A failure is left for the comparison to meet again. `threads` is how
    // many threads the analyser may list on (the listing is the same).
    void ListCodeAhead(int threads = 1);
    // Counts this build's source lines and lists its code as ListCodeAhead
    // does, on a thread of its own, while `work` runs on the caller's
    // (reading the comparison build, which adds to the string maps): the
    // thread reads copies of the maps made before. False when it could not
    // (no analysed reader, maps that cannot be copied, no thread): `work`
    // has run alone and nothing was listed. `threads` as ListCodeAhead's.
    bool ListCodeBeside(const std::function<void()>& work, int threads = 1);
    // The same in two halves, for work that does not fit one call: Begin
    // starts the thread on copies of the maps as they are now (false, and
    // nothing started, where ListCodeBeside would run its work alone); End
    // waits for it and gives the reader the shared maps back. Close ends it.
    bool BeginListingBeside(int threads = 1);
    void EndListingBeside();
    bool ListingBeside() const { return m_besideLister.joinable(); }
    // Once both builds are listed: the code verdicts of the functions named
    // alike in both, on a thread of its own beside the views, kept for the
    // lists to find; called on the comparison build. Stopped by Close.
    void CompareCodeAhead();
    void StopCompareAhead();
    // Pairs of the comparison build whose parameter types were read while
    // its analysis waited for its listing; for tests, that reading off.
    size_t ParametersReadWhileListing() const { return m_parametersReadWhileListing; }
    static void SetParametersReadWhileListing(bool on);
    static void SetCompareDisAsmOptions(bool comparisonDisasm, bool alternative, bool relatedFirst);
    static void SetCompareDisAsmOptions2(bool kindFamilies, bool attributes, bool types);
    // The switches as they stand: comparison disassembly, alternative, related
    // nodes first, kind families, attributes, types.
    static std::array<bool, 6> CompareDisAsmOptions();

    // Texts of string ids.
    static const char* IdToStr(uint64_t id, bool skipPrefix = false);
    static const char16_t* IdToStrW(uint64_t id, bool skipPrefix = false);
    // The length of IdToStrW's text (-1 for none) where the text is ASCII,
    // without making the UTF-16 copies; -2 where IdToStrW must be asked.
    static int AsciiWideLength(uint64_t id, bool skipPrefix = false);
    static void NameIdToStr(uint64_t id, const char*& text, bool skipPrefix = false);
    static const char* TypeIdToStr(uint64_t id);
    static void TypeIdToStr(uint64_t id, const char*& text);
    static const char* AttrIdToStr(uint64_t id);
    // Whether two attribute ids say the same once "inlined" is set aside:
    // whether the compiler inlined a function somewhere is its callers' matter.
    static bool SameAttributesButInlining(uint64_t left, uint64_t right);
    static const char* FileIdToStr(uint64_t id);
    static void FileIdToStr(uint64_t id, const char*& text);
    const char* FileIdToOrgStr(uint64_t id);
    uint64_t FileIdToOrgStrId(uint64_t id);
    static uint64_t FindPathId(const char* text);
    static uint64_t FindNameId(const char* text);
    static uint64_t GetOrAddNameId(const char* text);
    static std::u16string ZpDemangledNameText(uint64_t id);
    static std::u16string ZpKindDisplayName(unsigned kind);

    // Single-node queries.
    void GetNKind(uint64_t id, Zp_Kind& kind);
    void GetNNameId(uint64_t id, uint64_t& nameId);
    void GetNNameStr(uint64_t id, const char*& text, bool skipPrefix = false);
    void GetNNameStrW(uint64_t id, const char16_t*& text, bool skipPrefix = false);
    void GetNAttrStr(uint64_t id, const char*& text);
    void GetNTypeStr(uint64_t id, const char*& text);
    void GetNSize(uint64_t id, uint64_t& size);

    // Lists, lent by the reader.
    void GetNProgramInf(ZpProgamInf& out);
    ZpNodeList* GetNSections();
    ZpNodeList* GetNFunctions();
    ZpNodeList* GetNFunctionsNameIdUnique(int mode);
    ZpNodeList* GetNVariablesNameIdUnique(int mode);
    ZpNodeList* GetNSameAdrGroupNodes();
    ZpNodeList* GetNLabels(int mode);
    ZpNodeList* GetNVariables();
    ZpNodeList* GetNVeneerFunctions();
    ZpNodeList* GetNSameAdrFunctions(const ZpSymNode& node, bool all);
    std::map<uint64_t, std::unique_ptr<ZpParentNode>>* GetNSameAdrFunctionsInSrc(const ZpSymNode& node);
    ZpParentNode* GetSameAdrGroupNode(const ZpSymNode& node);
    ZpNodeList* GetDSources(bool all, int mode);
    ZpNodeList* GetDClasses(int mode);
    ZpNodeList* GetDIncfiles();
    ZpNodeList* GetNEvents();
    ZpNodeList* GetNEventInstances(uint64_t id);
    ZpNodeList* GetNEventHandlers(uint64_t id);
    ZpNodeList* GetNCallerForEvent(uint64_t id);
    bool GetFieldForEventInstances(uint64_t id, uint64_t& out);
    ZpNodeList* GetDSymbolsInSourceNameIdUnique(uint64_t sourceId, int mode);
    ZpNodeList* GetDSymbolsInSource(uint64_t sourceId, int mode);
    ZpNodeList* GetDIncfilesInSrc(uint64_t sourceId);
    ZpNodeList* GetDVariablesInFunction(uint64_t functionId, int selection);
    ZpNodeList* GetDMembers(uint64_t classId);
    ZpNodeList* GetDVariableMembers(uint64_t variableId, bool flag);
    ZpNodeList* GetDBaseClasses(uint64_t id);
    ZpNodeList* GetDDerivedClasses(uint64_t id);
    bool GetDSrcNameFromFileName(const char* fileName, const char*& out);
    ZpArray<ZpLineInf>* GetDLinesOfSource(const char* sourceName);
    ZpArray<ZpLineInf>* GetDLinesOfSource(uint64_t sourceId);
    // The size of GetDLinesOfSource's table, counted without making it where
    // the reader can (0 without one).
    int64_t CountDLinesOfSource(const char* sourceName);
    int GetDSrcInfo(const char* const& sourceName, ZpRangeInf& range, unsigned& firstLine, unsigned& lastLine);
    int GetDAddress(const char* source, int32_t line, uint64_t& out, int flag);
    bool GetDAddrsOfFileLine(const char* file, int32_t line, std::vector<uint64_t>& out);
    // mode 1: the line at which the function holding the address starts.
    int GetDLine(const Zp_Addr& address, const char*& file, uint64_t& fileId, int32_t& line, int mode);
    int GetDSrcName(uint64_t address, const char*& file);
    bool GetDSymbolNode(const char* symbol, const char* sourceFile, const char* function, ZpSymNode& out,
                        bool exactFile, bool all);
    bool GetOrMakeSourceNode(const char* text, ZpSymNode& out);
    bool GetNodeByQualifiedName(const char* text, ZpSymNode& out);
    bool SetNodeSourcePosition(uint64_t id, uint64_t fileId, int32_t line);
    ZpArray<ZpRangeInf>* GetIRangesOfFunction(uint64_t id);
    std::vector<uint64_t> GetDParamtersTypesOfFunction(uint64_t id);
    std::vector<uint64_t> GetNodesByName(const ZpSymNode& node);
    void GetDSrcId(uint64_t id, uint64_t& sourceId, bool clearTop);
    void GetNAssociatedIds(uint64_t id, std::vector<uint64_t>& out, bool clearTop);
    void FreeAnalysisMap();
    void FreeAnalysisTables();
    bool GetClassInf(uint64_t id, ZpClassInf*& out);
    uint64_t GetParentNodeId(uint64_t id);
    void GetDDECL(uint64_t id, Zp_Decl& out);
    void GetDDECLs(uint64_t id, std::vector<Zp_Decl>& out);
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode);
    bool GetNSymName(uint64_t address, const char*& text, int mode);
    void GetProgramAddressRange(uint64_t& low, uint64_t& high);
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous);
    void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback);
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const uint64_t& id, bool forComparison);
    // The function's lines from DisAssembleForFunc are not needed again (a
    // caller that printed them): the reader lets them go.
    void ForgetFuncListing(uint64_t id);
    // Lines of DisAssembleForFunc's listing that hold an instruction text,
    // counted where the listing lies (nothing is copied or kept).
    int64_t CountFuncInstructions(const uint64_t& id);
    bool GetCommentStartInCompareDisASM(const char*& text);
    bool GetCommentStartInCompareDisASM(std::string& text);
    ZpNodeList* GetCNodesRelatedToFunctions(uint64_t id);
    ZpNodeList* GetCVariablesBeUsedInFunction(uint64_t id);
    ZpNodeList* GetCFunctionsBeCalled(uint64_t id);
    ZpNodeList* GetCFunctionsToCall(uint64_t id);
    ZpNodeList* GetCFunctionsUsesTheVariable(uint64_t id);
    ZpArray<ZpRangeInf>* GetDRangesOfSource(uint64_t sourceId);
    bool GetDStrOfLocInFunc(const Zp_Addr& address, std::string& text, const char*& path);
    bool IsVeneer(uint64_t id);
    ZpArray<Zp_ClassRelation>* GetDClassRelationInf();
    ZpArray<Zp_CallInf>* GetNCallInf();
    // GetNCallInf's records copied, for a caller on another thread than the
    // symbol save's.
    ZpArray<Zp_CallInf> CopyNCallInf();
    // The same records packed, where the analyser holds them so: false
    // otherwise (CopyNCallInf then).
    bool CopyNPackedCallInf(PackedCallInf& out);
    int GetVarElementsInRange(uint64_t id, uint64_t low, uint64_t high, std::vector<uint64_t>& out);
    int GetArrayElementOfAddr(uint64_t id, uint64_t address, std::string& out);
    int GetArrayElementInf(uint64_t id, std::vector<uint32_t>& out);
    // The elements the functions access: dimensions (outermost first) and
    // {offset in the array, index-text id}; the second form for an array
    // member at an address, with the element size.
    int GetArrayElementOfAddr(uint64_t id, const std::vector<uint64_t>& functionIds, std::vector<uint32_t>& dims,
                              std::vector<std::pair<uint64_t, uint64_t>>& elements, bool partner);
    int GetArrayElementInf(uint64_t id, uint64_t address, const std::vector<uint64_t>& functionIds,
                           std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                           uint64_t& elementSize);
    uint64_t GetArrayElementSize(uint64_t id);
    bool GetTriCoreVarAlias(uint64_t id, std::map<uint64_t, std::pair<uint64_t, uint32_t>>*& out);
    int GetTriCoreVarMembers(uint64_t id);
    uint32_t GetValueOfNamePtr(const char* text);
    bool MakeMacroInfo(const char* file);
    bool WriteMacroInfo(const char* file);
    bool GetMacroInfo(uint64_t id, std::string& out);
    // The ELF reader's macro tables into the caller's map; false for other readers.
    bool MakeMacroInfo(std::map<std::string, struct ZpMacroTable>& map);
    // The source's macro file from such a map (never over an existing file).
    bool WriteMacroInfo(const std::map<std::string, struct ZpMacroTable>& map, const char* source, const char* path);
    // The macro of that name in force at the line of the source.
    bool GetMacroInfo(const char* source, uint64_t line, const char* name,
                      const std::map<std::string, struct ZpMacroTable>& map, struct ZpMacro& out);
    bool GetSymNodeById(uint64_t id, ZpSymNode& out);
    bool GetSymNodePtrById(uint64_t id, const ZpSymNode*& out);
    bool GetClassNodeOfType(uint64_t typeKey, ZpSymNode& out);
    bool HasVeneerFunctions();
    // The count of symbol kinds the calls changed.
    std::size_t ApplyCallInf(ZpArray<Zp_CallInf>* calls);
    // The same for the ids the calls relate (CZpObjModuleFormat::AddRelatedOfCallInf).
    std::size_t ApplyRelatedOfCallInf(std::unordered_set<uint64_t> related);

    // Operations with logic of their own.
    bool GetSymNodeByRefId(uint64_t id, ZpSymNode& out);
    std::vector<const ZpSymNode*> GetLinkedIds(uint64_t id);
    bool HasLinkedIds(uint64_t id);
    bool HasIdPair(uint64_t id, uint64_t other);
    // The analyser's stack size of a function; 0 without a module.
    int32_t GetStackSize(uint64_t functionId);
    // Whether the reader holds its analysis record (the TBR tables of the graph).
    bool HasAnalysisData() const { return m_reader && m_reader->HasNodesByName(); }
    bool FindNodeByKey(const ZpSymNode& node, uint64_t& value);
    bool GetDeclFileAndLine(const uint64_t& id, const char*& file, int& line);
    void GetParamTypesText(uint64_t functionId, std::u16string& text);
    bool GetGroupNodeName(const ZpSymNode& node, std::u16string& text);
    std::string MakeTargetText();
    std::u16string GetObjectPathText(bool full, bool tagged) const;
    static void MakeArrayIndexText(std::vector<int> indexes, std::string& out);
    static uint64_t ArrayElementOffsetFromText(uint64_t elementSize, const std::vector<unsigned>& dimensions,
                                               const char* text);
    static bool IsKnownNodeId(uint64_t nameId);
    static void SortSymNodesByAdr(ZpNodeList& list);
    static void SortNodePtrsByName(std::vector<const ZpSymNode*>& nodes);
    // The list orders, also used by the readers' callers.
    static void SortByName(ZpNodeList* list);
    static void SortByMode(ZpNodeList* list, int mode);
    static void SortSourceSymbols(ZpNodeList* list, int mode);
    static void SortMembers(ZpNodeList* list);
    static void SortSources(ZpNodeList* list, int mode);

    CZpObjModuleFormat* reader() const { return m_reader; }
    bool IsFirst() const { return m_isFirst; }
    bool IsAnalysed() const { return m_analysed; }
    CZpProgram* partner() const { return m_partner; }
    // A copy: the GUI thread reads the path while the reading thread may close the build.
    std::u16string objectPath() const {
        std::lock_guard<std::mutex> lock(m_pathLock);
        return m_objectPath;
    }
    // The source-path translation of this build; one per program object.
    ZpTransSourcePath& SourcePathTranslation() { return *m_sourcePaths; }

    std::u16string m_entryFolder;
    ZpFileStatus m_otherFileStatus;
    std::string m_peText;

private:
    // ahead: on the thread beside the GUI, without the kept call lists.
    int CodeVerdict(uint64_t leftId, uint64_t rightId, bool ahead);
    CZpObjModuleFormat* Reader() const;  // -2994 without one
    void Single(uint64_t id, const char* function);
    bool AllFlag() const;

    CZpObjModuleFormat* m_reader = nullptr;
    // Readers replaced by a later Open: windows of the earlier project may
    // still hold their lent arrays, so they live as long as this object.
    std::vector<std::unique_ptr<CZpObjModuleFormat>> m_retired;
    // Copies of the string maps a listing beside the reading read: its texts
    // may point into them.
    std::vector<std::unique_ptr<CZpStrIdMap>> m_listingMaps;
    std::thread m_besideLister;
    std::unique_ptr<CZpStrIdMap> m_besideCopies[4];
    mutable std::mutex m_pathLock;
    std::u16string m_objectPath;
    bool m_isFirst = true;
    bool m_analysed = false;
    CZpProgram* m_partner = nullptr;
    bool m_storedFlag = false;
    bool m_signedChar = false;
    int32_t m_mpuOption = 0;
    int32_t m_mpuParam = 0;
    int32_t m_pathCaseMode = 0;
    std::vector<uint64_t> m_grepFileIds;
    ZpArray<Zp_Dasm> m_emptyDasm;
    std::recursive_mutex m_memberLock;
    std::recursive_mutex m_paramTypeLock;
    // GetParamTypesText's answers for this reader, under m_paramTypeLock.
    std::unordered_map<uint64_t, std::u16string> m_paramTexts;
    std::recursive_mutex m_compareLock;
    std::thread m_compareAhead;
    size_t m_parametersReadWhileListing = 0;
    void ReadPairParameters(uint64_t leftId, uint64_t rightId, std::vector<uint64_t>& left,
                            std::vector<uint64_t>& right);
    void ReadParametersWhileListing(const std::function<bool()>& listed);
    // The functions named once in each build (build 1's id, then this
    // build's): with code in both, and of a function kind. False when a
    // list cannot be had.
    bool TakeNamedPairs(std::vector<std::pair<uint64_t, uint64_t>>* codePairs,
                        std::vector<std::pair<uint64_t, uint64_t>>* pairs);
    std::atomic<bool> m_stopAhead{false};
    std::unique_ptr<ZpTransSourcePath> m_sourcePaths;
};

namespace platform {
template <class T>
class LeftToExit;
}

// Owner of the two program objects: the analysed build, then the comparison build.
class ZPManager {
public:
    static ZPManager& Instance();
    CZpProgram& Analysed() { return m_programs[0]; }
    CZpProgram& Comparison() { return m_programs[1]; }
    CZpProgram& Program(int index) { return m_programs[index]; }
    // Build 1 when its tagged object-file name (the file name after the last
    // "\\" or "/", then "Src") equals the name in any case; else build 2.
    CZpProgram& SelectProgramByFileName(const std::u16string& name, bool tagged = true);
    static bool IsSameFileName(const std::u16string& objectPathTagged, const std::u16string& name);
    // The user's node relation rules of the open project.
    ZpNodeRelationRule& NodeRelationRules() { return m_rules; }

private:
    friend class platform::LeftToExit<ZPManager>;
    ZPManager() = default;
    CZpProgram m_programs[2];
    ZpNodeRelationRule m_rules;
};

// ---------------------------------------------------------------------------
// Build comparison: matching nodes of the two builds and merging their lists.

// Whether a node of the analysed build and one of the comparison build are the same symbol.
bool IsSameSymNode(const ZpSymNode& left, const ZpSymNode& right);

// The name with gcc's clone suffixes folded: f.part.0, f.isra.0,
// f.constprop.1, f.cold and their combinations are f.
std::string_view FoldCloneSuffixes(std::string_view name);
// Two functions' names are one name once the clone suffixes are folded (and
// the file number and static mark agree): f.part.0 of one build may be f of
// the other.
bool IsSameNameButClone(const ZpSymNode& left, const ZpSymNode& right);
// Of functions of the two builds that no exact name paired, those whose
// folded name (with file number and static mark) is one function's on each
// side: f.part.0 in one build and f in the other, or f.constprop.0 and
// f.constprop.1. Indexes into left and right.
std::vector<std::pair<size_t, size_t>> PairClonesByFoldedName(const std::vector<const ZpSymNode*>& left,
                                                              const std::vector<const ZpSymNode*>& right);

// A record keyed by the text of its string id (element names and the like).
struct ZpIdTextPair {
    uint64_t value = 0;
    uint64_t strId = 0;
};

// Aligned pairs of two ordered lists; either side may be null. The elements
// are not owned: they stay in the containers the merge was given.
class ZpDiffList {
public:
    struct Pair {
        const void* left = nullptr;
        const void* right = nullptr;
    };
    std::list<Pair> pairs;

    static void MergeNodes(const ZpArray<ZpSymNode>& left, const ZpArray<ZpSymNode>& right, ZpDiffList& list);
    static void MergeIds(const std::vector<const ZpSymNode*>& left, const std::vector<const ZpSymNode*>& right,
                         ZpDiffList& list);
    static void MergePairs(const std::vector<ZpIdTextPair>& left, const std::vector<ZpIdTextPair>& right,
                           ZpDiffList& list);
    // Text order of MergePairs: bracketed indexes in numeric order.
    static bool TextBefore(const char* a, const char* b);
};

// Results of function comparisons, kept by the projects subsystem across runs
// (a stand-in store until it lands): several entries may share a first id.
struct ZpFuncDiffEntry {
    uint64_t left = 0;
    uint64_t right = 0;
    uint8_t result = 0;
};
class ZpFuncDiffStore {
public:
    static ZpFuncDiffStore& Instance();
    std::vector<ZpFuncDiffEntry> Find(uint64_t left) const;
    // The first kept result of the pair.
    bool Lookup(uint64_t left, uint64_t right, uint8_t& result) const;
    void Insert(const ZpFuncDiffEntry& entry);
    // Inserts unless the store was cleared since Generation() gave generation.
    bool InsertIf(const ZpFuncDiffEntry& entry, uint64_t generation);
    uint64_t Generation() const;
    void Clear();
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::multimap<uint64_t, ZpFuncDiffEntry> m_entries;
    uint64_t m_generation = 0;
};
