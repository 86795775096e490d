// Object-module reader base and its small helpers.
#pragma once

#include <cstdint>

// A simulated register or stack value with a flag saying whether it is known;
// arithmetic on an unknown value leaves it unknown.
template <class T>
class regent {
public:
    virtual ~regent() = default;
    virtual void Reset() {
        state_ = 0;
        value_ = 0;
    }
    virtual void Set(T v) {
        state_ = 1;
        value_ = v;
    }
    virtual void Add(T v) {
        if (state_ == 1) value_ = static_cast<T>(value_ + v);
    }
    virtual void And(T v) {
        if (state_ == 1) value_ &= v;
    }
    virtual void Sub(T v) {
        if (state_ == 1) value_ = static_cast<T>(value_ - v);
    }
    virtual void Or(T v) {
        if (state_ == 1) value_ |= v;
    }
    virtual int IsKnown() const { return state_; }
    virtual T Get() const { return value_; }

private:
    int32_t state_ = 0;
    T value_ = 0;
};

extern template class regent<uint32_t>;
extern template class regent<uint64_t>;

// ---------------------------------------------------------------------------
// Object-module reader base.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>


#include "mpu.h"
#include "zp_kind.h"
#include "zp_node_pool.h"
#include "zp_str_id_map.h"

class Mpu;
namespace zpdb {
struct ManifestEntry;
}

struct ZpProgamInf {
    std::string FORMAT;
    int32_t eFileType = 0;
    bool Is64Addr = false;
    bool IsBigEndian = false;
    std::string MpuName;
    bool DebugInf = false;
    bool InlineInf = false;
    std::string COMPILER;
    std::string COMP_DIR;
};

struct Zp_Decl {
    uint64_t fileId = 0;
    int32_t line = 0;
    int32_t column = 0;
};

struct ZpLineInf {
    uint64_t address = 0;
    uint64_t value2 = 0;
    uint64_t fileId = 0;
    int32_t line = 0;
    uint32_t column = 0;
};

struct ZpRangeInf {
    uint64_t low = 0;
    uint64_t high = 0;
    uint64_t value3 = 0;
};

// One inheritance edge; a class with several bases has one row per base, a
// class nobody derives from and without bases has a row with base 0.
struct Zp_ClassRelation {
    uint64_t classId = 0;
    uint64_t baseClassId = 0;
};

struct ZpClassInf;
class ZpArchiveObject;

using ZpNodeList = ZpArray<ZpSymNode>;
// Ordered by id as the readers and the saved files need; its nodes in the
// map's own blocks.
using ZpNodeMap = zp_node_pool::Map<uint64_t, ZpSymNode>;

// One same-address group: its node, its members and per-source subgroups.
struct ZpParentNode {
    ZpSymNode group;
    std::unique_ptr<ZpNodeList> members = std::make_unique<ZpNodeList>();
    std::unique_ptr<ZpNodeList> narrowedMembers = std::make_unique<ZpNodeList>();
    std::map<uint64_t, std::unique_ptr<ZpParentNode>> perSource;
};
using ZpParentNodeMap = std::map<uint64_t, std::unique_ptr<ZpParentNode>>;

struct ZpSameAdrGroups {
    ZpNodeList all;
    ZpNodeList withNarrowed;
    std::unordered_map<uint64_t, std::unique_ptr<ZpParentNode>> byAddress;
};

struct ZpNameIdBimap;  // zp_name_maps.h

// Status of a file as the database stamps keep it.
struct ZpFileStatus {
    int64_t mtime = 0;  // seconds since the epoch
    uint64_t size = 0;
    std::string fullName;
};

// Status of a path; false when it cannot be read or is no regular file.
bool ZpGetFileStatus(const std::string& path, ZpFileStatus& out);

// A database stamp: a file's size and its modification time as local
// calendar fields (struct tm: months from 0, years from 1900).
struct ZpEntryStamp {
    uint64_t size = 0;
    int32_t sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0;
};
// False when the time cannot be converted.
bool ZpMakeEntryStamp(const ZpFileStatus& status, ZpEntryStamp& out);
struct ZpBaseEntryData;

enum ZpNodeListNo { ZL_SRC = 0, ZL_FNC, ZL_VAR, ZL_CLS, ZL_INC, ZL_LAB, ZL_FNC_UNIQUE, ZL_VAR_UNIQUE, ZL_EVT, ZL_COUNT };

// Process-wide data shared by the readers of both builds.
std::map<uint64_t, uint64_t>& ZpPathCaseMap();
std::unordered_set<uint64_t>& ZpCocofunNameSet();
std::unordered_map<const char*, uint32_t>& ZpSourceNumberMap();
std::unordered_set<uint64_t>& ZpNotDemangledNameSet();
// The reader module's copy of the TriCore alias switch, set by each Open.
bool& ZpReaderTriCoreAlias();

// Position after the last "/", ":" or "\"; -1 for a missing or empty text.
int FindFileNamePos(const char* text, const char** out);
// Removes dot segments and unifies separators; lower-cases as the mode says
// (0 automatic, 1 always, other never). original gets the case-kept form.
void NormalizeSourcePath(std::string& path, std::string& original, int mode);

// Demangling through our libdemangle.so, loaded only from the program's folder.
const char* LoadDemangler(const char* name, uint32_t flags);
std::string DemangleText(const char* name, uint32_t flags);
struct ZpDemangled {
    std::string text;
    bool demangled = false;
};
ZpDemangled DemangleToString(const char* name, uint32_t flags);
// Test seam: forget the loaded library and look in folder at the next call.
void ResetDemanglerForTest(const std::string& folder);

class CZpObjModuleFormat {
public:
    explicit CZpObjModuleFormat(const std::u16string& objectPath);
    CZpObjModuleFormat(const CZpObjModuleFormat&) = delete;
    CZpObjModuleFormat& operator=(const CZpObjModuleFormat&) = delete;
    virtual ~CZpObjModuleFormat();

    // Held while the reader's lazily read entries and the parameter lists it
    // keeps are read or filled: the views ask from threads of their own, and
    // a DWARF reader reads its entries through one table of the unit in hand.
    std::recursive_mutex& EntryLock() { return m_entryLock; }

    virtual void CloseFile() {}
    // Gives back sections read whole for the analysis; a later question
    // reads them again from the file.
    virtual void ReleaseLineImage() {}
    virtual void SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths);
    // Points the reader at other maps of the same texts, its nodes kept;
    // false, nothing changed, for a reader that holds the maps elsewhere too.
    virtual bool UseStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths);
    virtual void StartAnalysis(bool useDatabase);
    virtual void PreAnalysis() {}
    // After PreAnalysis, when a fresh StartAnalysis follows other work: an
    // analyser that lists the code with an outside dumper starts it now.
    // Never throws; a failure is met again by the analysis.
    virtual void BeginListingEarly() {}
    // Runs once on the reading thread when this reader's analysis waits for
    // its listing (MpuReader::ListingWaitBegins), unless cleared first.
    void SetAtListingWait(std::function<void()> work) { m_atListingWait = std::move(work); }
    // Runs once on the reading thread while this reader's analysis has nothing
    // to do but wait for its listing (MpuReader::WhileListingWaits).
    void SetWhileListingWaits(std::function<void(const std::function<bool()>&)> work) {
        m_whileListingWaits = std::move(work);
    }
    virtual void GetNProgramInf(ZpProgamInf& out) { out = m_programInf; }
    virtual void GetNSections(ZpNodeList*& out) { out = &m_sections; }
    virtual void GetNLabels(ZpNodeList*& out, bool full);
    virtual void GetNFunctions(ZpNodeList*& out, bool full);
    virtual void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool full);
    virtual void GetNVeneerFunctions(ZpNodeList*& out);
    virtual void GetNSameAdrGroupNodes(ZpNodeList*& out, bool full);
    virtual std::vector<ZpParentNode*> GetRelatedEntries(uint64_t sourceId);
    virtual void GetNSameAdrFunctions(const ZpSymNode& node, ZpNodeList*& out, bool full);
    virtual std::map<uint64_t, std::unique_ptr<ZpParentNode>>* GetNSameAdrFunctionsInSrc(const ZpSymNode& node);
    virtual void GetNVariables(ZpNodeList*& out, bool full);
    virtual void GetNVariablesNameIdUnique(ZpNodeList*& out, bool full);
    virtual void GetDSources(ZpNodeList*& out, bool full);
    virtual void GetDClasses(ZpNodeList*& out, bool full);
    virtual void GetDIncfiles(ZpNodeList*& out, bool full);
    virtual void GetNEvents(ZpNodeList*&, bool) {}
    virtual void GetDSymbolsInSource(uint64_t sourceId, ZpNodeList*& out);
    virtual void GetDSymbolsInSourceNameIdUnique(uint64_t sourceId, ZpNodeList*& out);
    virtual void GetDIncfilesInSrc(uint64_t sourceId, ZpNodeList*& out);
    virtual void GetDVariablesInFunction(uint64_t functionId, ZpNodeList*& out, int32_t mode);
    virtual void GetCNodesRelatedToFunctions(uint64_t, ZpNodeList*&) {}
    virtual void GetCVariablesBeUsedInFunction(uint64_t, ZpNodeList*&) {}
    virtual void GetCFunctionsBeCalled(uint64_t, ZpNodeList*&) {}
    virtual void GetCFunctionsToCall(uint64_t, ZpNodeList*&) {}
    virtual void GetCFunctionsUsesTheVariable(uint64_t, ZpNodeList*&) {}
    virtual void GetDMembers(uint64_t, ZpNodeList*&) {}
    virtual void GetDVariableMembers(uint64_t, ZpNodeList*&, bool) {}
    virtual void GetDBaseClasses(uint64_t, ZpNodeList*&) {}
    virtual void GetDDerivedClasses(uint64_t classId, ZpNodeList*& out);
    virtual void GetNEventInstances(uint64_t, ZpNodeList*&, bool) {}
    virtual void GetNEventHandlers(uint64_t, ZpNodeList*&, bool) {}
    virtual void GetNCallerForEvent(uint64_t, ZpNodeList*&, bool) {}
    virtual bool GetFieldForEventInstances(uint64_t, uint64_t&) { return false; }
    virtual bool GetDSrcNameFromFileName(const char*, const char*&, bool) { return false; }
    virtual void GetDLinesOfSource(const char*, ZpArray<ZpLineInf>*&) {}
    virtual void GetDLinesOfSource(uint64_t, ZpArray<ZpLineInf>*&) {}
    // The number of rows GetDLinesOfSource gives, where the reader can count
    // them without making the table; false when not.
    virtual bool CountDLinesOfSource(const char*, int64_t&) { return false; }
    // Counts every source's lines once, for CountDLinesOfSource to find.
    virtual void CountSourceLinesAhead() {}
    virtual int GetDSrcInfo(const char* const&, ZpRangeInf&, unsigned&, unsigned&) { return -2978; }
    virtual int GetDAddress(const char*, int32_t, uint64_t&, int) { return -2978; }
    virtual bool GetDAddrsOfFileLine(const char*, int32_t, std::vector<uint64_t>&) { return false; }
    // Address -> path text, path id and line; mode 1: the line where the enclosing function starts.
    virtual int GetDLine(const Zp_Addr&, const char*&, uint64_t&, int32_t&, int) { return -2978; }
    virtual int GetDSrcName(uint64_t, const char*&) { return -2978; }
    // "<symbol+0xoffset>" of an address and the path of its source; false without the source.
    virtual bool GetDStrOfLocInFunc(const Zp_Addr&, std::string&, const char*&) { return false; }
    virtual bool GetDSymbolNode(const char*, const char*, const char*, ZpSymNode&, bool, bool) { return false; }
    virtual bool GetOrMakeSourceNode(const char*, ZpSymNode&) { return false; }
    virtual bool GetNodeByQualifiedName(const char*, ZpSymNode&) { return false; }
    virtual bool SetNodeSourcePosition(uint64_t, uint64_t, int32_t) { return false; }
    virtual void MatchSourcePaths() {}
    virtual void GetDRangesOfSource(uint64_t, ZpArray<ZpRangeInf>*&) {}
    virtual void GetIRangesOfFunction(uint64_t, ZpArray<ZpRangeInf>*&) {}
    virtual void GetDParamtersTypesOfFunction(uint64_t functionId, std::vector<uint64_t>& out);
    // The ids the analysers listed for the node (the first linked-id map).
    virtual std::vector<uint64_t> GetNodesByName(const ZpSymNode&, bool) { return {}; }
    virtual void GetDSrcId(uint64_t id, uint64_t& sourceId);
    virtual void GetNAssociatedIds(uint64_t, std::vector<uint64_t>&) {}
    virtual void FreeAnalysisMap() {}
    virtual bool GetClassInf(uint64_t, ZpClassInf*&) { return false; }
    virtual uint64_t GetParentNodeId(uint64_t) { return 0; }
    virtual void GetDDECL(uint64_t, Zp_Decl&) {}
    virtual void GetDDECLs(uint64_t, std::vector<Zp_Decl>&) {}
    virtual void FreeAnalysisTables() {}

    virtual void GetNKind(uint64_t id, Zp_Kind& kind);
    virtual void GetNNameId(uint64_t id, uint64_t& nameId);
    virtual void GetNNameStr(uint64_t id, const char*& text, bool skipPrefix);
    virtual void GetNNameStrW(uint64_t id, const char16_t*& text, bool skipPrefix);
    virtual void GetNAttrId(uint64_t id, uint64_t& attrId);
    virtual void GetNAttrStr(uint64_t id, const char*& text);
    virtual void GetNAddress(uint64_t id, Zp_Addr& address);
    virtual void GetNSize(uint64_t id, uint64_t& size);
    virtual void GetNTypeId(uint64_t id, uint64_t& typeId);
    virtual void GetNTypeStr(uint64_t id, const char*& text);
    virtual const char* IdToStr(uint64_t id);
    virtual uint64_t FileIdToOrgStrId(uint64_t pathId);
    virtual uint64_t GetAddrSymId(uint64_t, int) { return 0; }
    virtual bool GetNSymbolNode(uint64_t, ZpSymNode&, int) { return false; }
    virtual int GetNSymName(uint64_t, const char*&, int) { return 0; }
    virtual void SetSignedChar(bool on) { m_signedChar = on; }
    virtual void SetPathCaseMode(uint32_t mode) { m_pathCaseMode = mode; }
    virtual void SetSrcBuild(bool on) { m_srcBuild = on; }
    virtual void SetDispFlags(const int*) {}
    virtual void AfterCallInf() {}
    virtual void SetPreferDebugInfo(bool on);
    virtual bool IsAnalyzable();
    virtual void RemakeNodeArrays() {}
    virtual void SetMpuParam(int32_t) {}
    virtual void SetMpuOption(int32_t) {}
    virtual void GetProgramAddressRange(uint64_t& low, uint64_t& high);
    virtual bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous);
    virtual void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback);
    virtual ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function);
    virtual ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(const ZpSymNode& function);
    // The lines DisAssembleForFunc (and its comparison form) keep for the
    // function go; references to them no longer hold.
    virtual void ForgetFuncListing(uint64_t) {}
    // The instruction texts of DisAssembleForFunc's lines, viewed where the
    // reader keeps them (valid until its listing changes); false when it keeps
    // none, and the caller takes DisAssembleForFunc.
    virtual bool FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts);
    // The same texts decoded for the function alone into `own`, where the
    // analyser can while no listing is made; false otherwise.
    virtual bool DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts);
    // How many threads the analyser's listing of the whole program may use.
    void SetListingThreads(int threads);
    // A listing made on other threads from Open until Close: Help takes a
    // share of it instead of waiting (Mpu::ListingHelp), and returns once closed.
    void OpenListingHelp();
    void CloseListingHelp();
    void HelpListing();
    // Whether the analysis to come keeps its listing's lines for the views
    // (Mpu::SetListingLinesKept); said before StartAnalysis.
    void SetListingLinesKept(bool kept);
    // On before StartAnalysis: the open's records are next read by a copy
    // and the save, so once the open has read them they are held packed
    // (Mpu::PackCallInf) until a need takes them back.
    void SetCallRecordsPackedAfterOpen(bool packed) { m_packCallRecords = packed; }
    // The functions a function calls, as GetCFunctionsToCall answers, made
    // afresh without its kept answers (safe beside the GUI thread's queries);
    // false where the reader cannot.
    virtual bool FunctionsToCallUncached(uint64_t id, ZpNodeList& out);
    // How many lines with an instruction text DisAssembleForFunc lists, where
    // the reader can count them without making the listing; false when not.
    virtual bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count);
    virtual bool CompareDisASM(const char* a, const char* b, bool flag);
    // Whether a value lies in a section the program loads: a literal pool
    // word that does is an address, which moves from build to build.
    virtual bool IsLoadedAddress(uint64_t address);
    virtual bool GetCommentStartInCompareDisASM(const char*& text);
    virtual bool GetCommentStartInCompareDisASM(const char16_t*& text);
    virtual void GetDClassRelationInf(ZpArray<Zp_ClassRelation>*& out, bool full);
    virtual void GetNCallInf(ZpArray<Zp_CallInf>*&, bool) {}
    // A copy of what GetNCallInf hands out, made where the records cannot
    // go meanwhile.
    virtual void CopyNCallInf(ZpArray<Zp_CallInf>& out, bool complete) {
        ZpArray<Zp_CallInf>* calls = nullptr;
        GetNCallInf(calls, complete);
        out = calls ? *calls : ZpArray<Zp_CallInf>();
    }
    // The same records packed, where the analyser holds them so; false
    // otherwise (CopyNCallInf then).
    virtual bool CopyNPackedCallInf(PackedCallInf&, bool) { return false; }
    virtual int GetVarElementsInRange(uint64_t, uint64_t, uint64_t, std::vector<uint64_t>&) { return 0; }
    virtual int GetArrayElementOfAddr(uint64_t, uint64_t, std::string&) { return 0; }
    virtual int GetArrayElementInf(uint64_t, std::vector<uint32_t>&) { return 0; }
    virtual uint64_t GetArrayElementSize(uint64_t) { return 0; }
    // The elements of an array variable (or of an array member at an address)
    // that the functions access: {offset in the array, index-text id}.
    virtual int GetArrayElementOfAddr(uint64_t, const std::vector<uint64_t>&, std::vector<uint32_t>&,
                                      std::vector<std::pair<uint64_t, uint64_t>>&, bool) { return 0; }
    virtual int GetArrayElementInf(uint64_t, uint64_t, const std::vector<uint64_t>&, std::vector<uint32_t>&,
                                   std::vector<std::pair<uint64_t, uint64_t>>&, uint64_t&) { return 0; }
    virtual bool GetTriCoreVarAlias(uint64_t, std::map<uint64_t, std::pair<uint64_t, uint32_t>>*&) { return false; }
    virtual int GetTriCoreVarMembers(uint64_t) { return 0; }
    virtual bool GetSymNodeById(uint64_t id, ZpSymNode& out);
    virtual bool GetSymNodeByIdEx(uint64_t id, ZpSymNode& out, bool& isInline);
    virtual bool GetSymNodePtrById(uint64_t id, const ZpSymNode*& out);
    virtual bool GetClassNodeOfType(uint64_t, ZpSymNode&) { return false; }
    virtual void SetGrepFileIdArray(const std::vector<uint64_t>&) {}
    virtual void SetGrepFileIdArrayNet(const std::vector<uint64_t>&) {}
    virtual bool IsInNarrowedFunctionSet(uint64_t id) const { return m_narrowedSets[0].count(id) != 0; }
    virtual bool IsInNarrowedVariableSet(uint64_t id) const { return m_narrowedSets[1].count(id) != 0; }
    virtual void SetGrepEnabled(bool on) { m_grepEnabled = on; }
    virtual bool IsInlineKind(const ZpSymNode& node) const;
    virtual uint32_t GetValueOfNamePtr(const char* pooledPath);
    virtual bool HasDebugInfo() const { return m_programInf.DebugInf; }
    virtual bool HasInlineInfo() const { return false; }
    virtual bool HasVeneerFunctions() const { return false; }
    virtual bool IsVeneer(uint64_t) const { return false; }
    // A code label that stands as a function though the file has debugging
    // information (no debugging-information function covers it).
    virtual bool IsCodeWithoutDwarf(uint64_t) const { return false; }
    // What the reader stepped over and why, for the user; empty when nothing.
    virtual std::string SkippedUnitsText() const { return {}; }
    virtual bool IsHighTecCompiler() const { return false; }
    virtual bool MakeMacroInfo(const char*) { return false; }
    virtual bool WriteMacroInfo(const char*) { return false; }
    virtual bool GetMacroInfo(uint64_t, std::string&) { return false; }
    virtual const std::map<uint64_t, uint64_t>* GetRefMap() const { return nullptr; }
    virtual uint16_t GetMpuProgramKind() const { return 0; }
    virtual uint16_t GetProgramKind() const { return 0; }
    virtual ZpNodeMap* GetNodeMapOfId(uint64_t id);
    virtual void SortIds(std::vector<uint64_t>& ids);
    virtual void SortNodesById(ZpNodeList& list);
    virtual void SortNodesByName(ZpNodeList& list);
    virtual bool FindNotUniqueNameId(uint64_t sourceId);
    virtual uint32_t getSrcNoFromSrcInf(uint64_t) { return 0; }
    virtual bool CompareNames(uint64_t pathA, uint64_t pathB);
    virtual void AddVariableLabelsToVariables();
    virtual void MakeNarrowedClassRelations(ZpArray<Zp_ClassRelation>&, const ZpNodeList&) {}
    // Database folder: base files, stamps, stale test.
    virtual void SaveEntryData();
    virtual void LoadEntryData();
    virtual void MakeEntryDataDir(const std::u16string& parent, const std::u16string& objectPath);
    virtual bool IsEntryDataStale(const ZpFileStatus& object, const ZpFileStatus& other) const;
    virtual void SaveObjectToFile(const std::string& path, const ZpArchiveObject& object);
    virtual void LoadObjectFromFile(const std::string& path, ZpArchiveObject& object);
    // The database folder as a narrow path ending with "/".
    std::string EntryFolder() const;
    // Saving writes into a new folder beside the old one and swaps it in.
    std::string BeginEntrySave();
    void CommitEntrySave();
    void SwapInEntryFolder();  // the staged folder takes the database's place
    void AbortEntrySave() noexcept;
    void SaveBaseEntryFiles(const std::string& folder);
    // Loading reads everything into new objects first; installing cannot fail.
    void ReadBaseEntryFiles(const std::string& folder, ZpBaseEntryData& out);
    void InstallBaseEntryStrings(ZpBaseEntryData& in);
    void InstallBaseEntryData(ZpBaseEntryData& in);

    // Same-address groups (code compaction) and name-unique lists.
    void MakeSameAdrGroupNodes(ZpNodeList& list, bool narrowed);
    ZpSymNode MakeSameAdrGroupNode(ZpSameAdrGroups& groups, const ZpNodeList& members);
    void ClearSameAdrGroups();
    ZpParentNode* GetSameAdrGroupNode(const ZpSymNode& node);
    void MakeNameIdUniqueList(ZpNodeList& input, ZpNodeList& output, ZpNameIdBimap* bimap);

    // Relation marking from the call records.
    // True where the node's kind changed.
    bool SetDetectedKind(ZpSymNode& node);
    bool SetUndetectedKind(ZpSymNode& node);
    // The count of kinds it changed.
    static std::size_t ModifyDetectedNode(CZpObjModuleFormat* reader, bool promote, const ZpArray<Zp_CallInf>* calls,
                                   bool full);
    // The same for the ids the calls relate (AddRelatedOfCallInf).
    static std::size_t ModifyDetectedNode(CZpObjModuleFormat* reader, bool promote,
                                          std::unordered_set<uint64_t> related, bool full);
    // The two ends of each call that relates two symbols.
    static void AddRelatedOfCallInf(const Zp_CallInf* calls, size_t count,
                                    std::unordered_set<uint64_t>& related);

    // Database stamps and dirty flag.
    virtual void SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other);
    // The source build is also changed when the comparison build extended
    // the shared string maps after it loaded its database.
    bool IsEntryDataChanged() const;
    void SetEntryDataChanged(bool on);
    // A staged save writes its folder but leaves it beside the database:
    // FinishStagedEntrySave writes the string maps again (lookups after the
    // save may have added texts) and swaps the folder in; DropStagedEntrySave
    // removes it.
    void SetEntrySaveStaged(bool on) { m_saveStaged = on; }
    bool HasStagedEntrySave() const { return m_stagedPending; }
    void FinishStagedEntrySave();
    void DropStagedEntrySave() noexcept;
    uint64_t GetEntryDataStamp() const { return m_objectStamp.size; }
    bool HasNodesByName() const { return !m_linkedLists.empty(); }

    // Linked ids and node-to-address map, read by the program object.
    const std::map<uint64_t, std::vector<uint64_t>>& LinkedIdLists() const { return m_linkedLists; }
    const std::map<uint64_t, std::set<uint64_t>>& LinkedIdSets() const { return m_linkedSets; }
    const std::map<uint64_t, uint64_t>& NodeToAddressMap() const { return m_nodeToAddress; }

    bool IsSrcBuild() const { return m_srcBuild; }
    bool IsSignedChar() const { return m_signedChar; }
    uint32_t PathCaseMode() const { return m_pathCaseMode; }
    static bool PreferDebugInfo();

protected:
    [[noreturn]] static void Internal(const char* function);
    bool NeedMap(int n) const { return m_nodeMaps[n] != nullptr; }

public:
    // Data the derived readers and the tests fill directly.
    bool m_srcBuild = true;
    bool m_signedChar = false;
    uint32_t m_pathCaseMode = 0;
    std::u16string m_objectPath;
    uint32_t m_demangleFlags = 1;
    CZpStrIdMap* m_typeMap = nullptr;
    CZpStrIdMap* m_nameMap = nullptr;
    CZpStrIdMap* m_attrMap = nullptr;
    CZpStrIdMap* m_pathMap = nullptr;
    std::unique_ptr<Mpu> m_mpu;
    bool m_listingLinesKept = true;  // for the analyser made later
    std::function<void()> m_atListingWait;
    std::function<void(const std::function<bool()>&)> m_whileListingWaits;
    bool m_packCallRecords = false;
    std::array<std::unique_ptr<ZpNodeMap>, 6> m_nodeMaps;
    std::map<uint64_t, uint64_t> m_classParent;
    std::map<uint64_t, uint64_t> m_srcParent;
    std::unique_ptr<ZpNameIdBimap> m_notUniqueFuncNames;
    std::unique_ptr<ZpNameIdBimap> m_notUniqueVarNames;
    std::array<std::set<uint64_t>, 3> m_narrowedSets;
    ZpNodeList m_sections;
    std::array<ZpNodeList, ZL_COUNT> m_lists;
    std::array<ZpNodeList, ZL_COUNT> m_narrowedLists;
    ZpNodeList m_variableLabels;
    bool m_labelVariables = false;
    bool m_variableLabelsAdded = false;
    std::map<uint64_t, std::unique_ptr<ZpNodeList>> m_uniqueInSourceCache;
    std::map<uint64_t, std::unique_ptr<ZpNodeList>> m_derivedClassCache;
    std::map<uint64_t, std::unique_ptr<ZpArray<Zp_Dasm>>> m_dasmCache;
    std::unique_ptr<ZpArray<Zp_ClassRelation>> m_classRelations;
    std::unique_ptr<ZpArray<Zp_ClassRelation>> m_narrowedClassRelations;
    ZpProgamInf m_programInf;
    ZpSameAdrGroups m_groups;
    std::map<uint64_t, std::vector<uint64_t>> m_linkedLists;
    std::map<uint64_t, std::set<uint64_t>> m_linkedSets;
    std::map<uint64_t, uint64_t> m_nodeToAddress;
    std::u16string m_entryParent;
    std::u16string m_entryObjectName;
    std::u16string m_entryFolder;
    ZpFileStatus m_objectStamp;
    ZpFileStatus m_otherStamp;
    bool m_entryChanged = false;
    int m_saveCount = 0;
    ZpEntryStamp m_savedObjectEntry;  // stamps read from a database
    ZpEntryStamp m_savedOtherEntry;
    std::string m_entryStaging;  // the folder of a save in progress
    bool m_saveStaged = false;     // CommitEntrySave leaves the folder staged
    bool m_stagedPending = false;  // a staged folder waits for its commit
    std::shared_ptr<std::vector<zpdb::ManifestEntry>> m_stagedManifest;
    bool m_grepEnabled = false;

    // SH-2A function tables ("$TBR" sections), refilled by each SH analysis.
    std::map<uint64_t, std::vector<ZpSymNode>> TbrTableMembers;  // section node -> functions in table order
    std::map<uint64_t, uint64_t> TbrEntryAddress;                // function -> address of its entry
    std::map<uint64_t, std::set<uint64_t>> TbrSetterMap;         // function -> sections it loads into TBR
    std::map<uint64_t, std::set<uint64_t>> TbrCallMap;           // function -> TBR callees, 0 unresolved
    // Appends the table name, "setTBR" and "calTBR" to the functions' attribute texts.
    void MakeTbrTable();

private:
    std::recursive_mutex m_entryLock;
};
