// The CLI model of one .NET object file: the ".text" section in memory, the
// CLR header, the metadata root, its streams and heaps, and (cli_tables.h)
// the "#~" table stream. Every byte is read through a bounds-checked cursor;
// anything located outside the image or the metadata refuses the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "cil/cli_source.h"
#include "mpu.h"
#include "zp_node_pool.h"

class CZpBufferedFile;
class CZpStrIdMap;
struct Zp_ClassRelation;
struct Zp_Decl;
struct ZpLineInf;

// Status of the last PE reader construction: 0, -2137 or -2144.
extern int32_t PeOpenStatus;
// The .NET display flags: 0x1 referenced symbols, 0x2 property and 0x4 event accessors.
extern uint32_t DispFlags;

namespace CSharp {

constexpr int kMetadataRefused = -2144;
class ILCallScanner;
class PPDB;

// A PE section header as the file lays it out (40 bytes).
struct PeSectionHeader {
    char Name[8] = {};
    uint32_t VirtualSize = 0;
    uint32_t VirtualAddress = 0;
    uint32_t SizeOfRawData = 0;
    uint32_t PointerToRawData = 0;
    uint32_t PointerToRelocations = 0;
    uint32_t PointerToLinenumbers = 0;
    uint16_t NumberOfRelocations = 0;
    uint16_t NumberOfLinenumbers = 0;
    uint32_t Characteristics = 0;

    static PeSectionHeader Parse(const uint8_t* bytes40);
};

struct MetaHeap {
    uint32_t offset = 0;  // from the metadata root
    uint32_t size = 0;
    char name[8] = {};
    const uint8_t* data = nullptr;
};

struct MetaTableInfo {
    const uint8_t* rows = nullptr;
    uint32_t nRows = 0;
};

class MTDTableRecBase;
class Module_Rec; class TypeRef_Rec; class TypeDef_Rec; class FieldPtr_Rec; class Field_Rec;
class MethodPtr_Rec; class Method_Rec; class ParamPtr_Rec; class Param_Rec; class InterfaceImpl_Rec;
class MemberRef_Rec; class Constant_Rec; class CustomAttribute_Rec; class FieldMarshal_Rec;
class DeclSecurity_Rec; class ClassLayout_Rec; class FieldLayout_Rec; class StandAloneSig_Rec;
class EventMap_Rec; class EventPtr_Rec; class Event_Rec; class PropertyMap_Rec; class PropertyPtr_Rec;
class Property_Rec; class MethodSemantics_Rec; class MethodImpl_Rec; class ModuleRef_Rec; class TypeSpec_Rec;
class ImplMap_Rec; class FieldRVA_Rec; class ENCLog_Rec; class ENCMap_Rec; class Assembly_Rec;
class AssemblyProcessor_Rec; class AssemblyOS_Rec; class AssemblyRef_Rec; class AssemblyRefProcessor_Rec;
class AssemblyRefOS_Rec; class File_Rec; class ExportedType_Rec; class ManifestResource_Rec;
class NestedClass_Rec; class GenericParam_Rec; class MethodSpec_Rec; class GenericParamConstraint_Rec;

constexpr int kTableCount = 45;  // 0x00 .. 0x2C

// Converts a UTF-8 text to the ANSI code page. On Linux that is UTF-8
// itself: well-formed text comes back unchanged, ill-formed sequences become
// U+FFFD. Returns a string per call instead of a shared buffer.
std::string UTF8toSJIS(std::string_view text);
// UTF-16 form of an ANSI (UTF-8) text; -1 leaves `out` unchanged on failure.
int AnsiToWide(std::string_view text, std::u16string& out);

// Decodes an ECMA-335 compressed unsigned length; false for lead 111xxxxx
// or a value cut off by `end`.
bool DecodeCompressed(const uint8_t* p, const uint8_t* end, uint32_t& value, uint32_t& consumed);

class CLI {
public:
    // Reads the ".text" section from `file` and builds the model; sets
    // PeOpenStatus to -2144 when the metadata is refused. `optionalHeader`
    // holds the 240-byte optional header buffer.
    CLI(CZpBufferedFile* file, uint8_t buildFlag, const uint8_t* optionalHeader, const PeSectionHeader* text);
    // Over section bytes already in memory (tests and the fuzz target).
    CLI(std::vector<uint8_t> image, const uint8_t* optionalHeader, const PeSectionHeader& text);
    ~CLI();
    CLI(const CLI&) = delete;
    CLI& operator=(const CLI&) = delete;

    bool Ok() const { return m_ok; }

    // Image address of an RVA, or null outside the section.
    const uint8_t* RvaToPtr(uint32_t rva, uint32_t size = 1) const;
    const uint8_t* ImageBegin() const { return m_pImage.empty() ? nullptr : m_pImage.data(); }
    const uint8_t* ImageEnd() const { return ImageBegin() + m_pImage.size(); }

    // "#Strings" text at `offset`; false (text empty) when the offset is not
    // below the heap size. A text without NUL ends at the heap's end.
    bool GetString(uint32_t offset, std::string& out) const;
    std::string String(uint32_t offset) const;
    // The bytes of a "#Blob" item; false for an offset past the heap, an
    // invalid length or an item running past the heap.
    bool GetBlob(uint32_t offset, std::string_view& out) const;
    // The UTF-16 text of a "#US" item (the trailing byte removed).
    bool GetUserString(uint32_t offset, std::u16string& out) const;
    // The 16 bytes of GUID number `index` (1-based), or false.
    bool GetGuid(uint32_t index, std::string_view& out) const;

    // The "#~" table stage; false refuses the file.
    bool ReadTables(const uint8_t* streamHeader);

    MTDTableRecBase* Rec(uint32_t table) const;

    // Signatures and type names. The cursor moves past what was decoded;
    // failures leave `text` as it was.
    bool AppendTypeSigText(const uint8_t*& p, const uint8_t* end, uint32_t& typeToken, std::string& text,
                           std::vector<std::string>* classCtx, std::vector<std::string>* methodCtx);
    bool AppendCustomModText(const uint8_t*& p, const uint8_t* end, uint8_t& element, std::string& text);
    bool GetTypeSpecText(uint32_t offset, uint32_t& value, std::string& text, std::vector<std::string>* typeArgs);
    void GetTypeSpecDumpText(uint32_t offset, std::string& text) const;
    void MakeTypeRefKeywordMap();
    void MakeGenericParamTexts();
    void MakeConstantTexts();

    // Token texts.
    bool TypeNameOfToken(uint32_t token, std::string& text, std::vector<std::string>* typeArgs);
    bool TypeDefDottedName(uint32_t row, std::string& text);
    bool TypeRefDottedName(uint32_t row, std::string& text, std::string* nameSpace = nullptr);
    bool EnclosingTypePrefix(uint32_t token, std::string& text);
    uint32_t TypeSpecSignature(uint32_t row);
    bool GenericInstanceText(const uint8_t*& p, const uint8_t* end, uint32_t& genericToken, std::string& text,
                             std::vector<std::string>* names, std::vector<std::string>* args, bool useGiven);
    bool GenericParamNames(uint32_t owner, std::vector<std::string>& names);
    bool TokenOperandText(uint32_t token, std::string& text, uint32_t contextMethod,
                          std::vector<std::string>* args);
    bool MemberFullText(uint32_t token, std::string& text, uint32_t& sigOffset, uint32_t& parent,
                        uint32_t& prefixLength);
    void AssemblyVersionText(uint32_t& row, std::string& name, std::string& version);
    bool AccessorModifierText(uint32_t token, std::string& text);
    static bool ConvertUtf8Text(const std::string& text, std::string& out);

    // Table passes of the analysis run.
    void MakeNestedClassMap();
    void MakeFieldRvaMap();
    void MakeMethodToPropertyOrEventMap();

    // Texts of the reader's symbol node of an id (full name, type, attribute);
    // empty until the reader attaches its node map.
    std::function<bool(uint64_t id, std::string& name, std::string& type, std::string& attr)> m_NodeTexts;
    // Member-reference text in the context of a method (the member builder's).
    std::function<bool(uint32_t memberRef, uint32_t method, std::string& text)> m_MemberRefInContext;

    // Type and class model (cli_types.cpp).
    using NodeMap = zp_node_pool::Map<uint64_t, ZpSymNode>;  // the reader's ZpNodeMap
    // The reader's stores, which the model fills and never owns.
    void AttachStores(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths,
                      NodeMap* symNodes, NodeMap* classNodes, std::map<uint64_t, uint64_t>* classParents,
                      ZpArray<Zp_ClassRelation>* relations);
    void AttachObjectPath(const std::string& path) { m_strObjPathA = path; }
    uint64_t MakeSymNode(ZpSymNode& node, uint32_t token, uint32_t kind, const std::string& attr,
                         const std::string& name, const std::string& type, uint32_t prefixLength, uint64_t address,
                         uint64_t size, const uint32_t* flagWord = nullptr);
    void AddNameSpaceNodes(const std::string& nameSpace, uint32_t typeToken, bool referenced);
    void AddClassMember(uint32_t owner, uint32_t member);
    void AddBaseClass(uint32_t derived, uint32_t base);
    void ClassifyTypeDef(uint32_t row, uint32_t& kind, std::string& typeText, std::string& attrText);
    void MakeRefClassList();
    void MakeClassListInf();
    void MakeModuleRefNodes();
    void MakeClassMemAry();
    void MakeClassRelationInf();
    void MakeClassRelationInf(ZpArray<Zp_ClassRelation>* relations, const ZpArray<ZpSymNode>* nodes);
    bool IsExternalToken(uint32_t token) const;
    bool GetAccessorKind(uint32_t method, uint32_t& kind) const;
    bool GetEventOfAccessor(uint32_t method, uint32_t& event, uint32_t& flag) const;
    bool GetPropertyOfAccessor(uint32_t method, uint32_t& property, uint32_t& flag) const;
    uint32_t GetAddedEvent(uint32_t method) const;
    bool IsInvokeMethod(uint32_t method) const;
    uint32_t GetEventOfField(uint32_t field) const;
    bool FindNodeOfToken(uint32_t token, ZpSymNode& node) const;
    // Member builders the class pass calls per type; InstallMemberBuilders
    // points them (and m_MemberRefInContext) at the member pass.
    std::function<bool(uint32_t kind, uint32_t count, uint32_t first, const std::string& className, uint32_t token)>
        MakeFieldNodes;
    std::function<bool(uint32_t count, uint32_t first, const std::string& className, uint32_t token)> MakeMethodNodes;

    // Member building (cli_members.cpp).
    void InstallMemberBuilders();
    bool BuildFieldNodes(uint32_t classKind, uint32_t count, uint32_t first, const std::string& className,
                         uint32_t classToken);
    bool BuildMethodNodes(uint32_t count, uint32_t first, const std::string& className, uint32_t classToken);
    void MakeSpecClassListInf();
    std::vector<std::string> SpecArguments(uint32_t sigOffset);
    void MakeMemberRefNodes();
    bool ReMakeMemberRefNodes(uint32_t token, std::string& name, uint32_t& context);
    void MakeInterfaceForBClassNodes();
    void MakeGenericInstanceMethodName();
    void MakePropertyNodes(uint32_t classToken, uint32_t first, uint32_t count);
    void MakeEventNodes(uint32_t classToken, uint32_t first, uint32_t count);
    // The driver's PropertyMap and EventMap walks.
    void MakePropertyAndEventNodes();
    bool MakeParamTypeList(uint32_t sigOffset, std::string& returnType, std::string& params, uint32_t owner,
                           uint32_t firstParam, std::vector<std::string>* classNames);
    bool MakeParamNode(ZpSymNode& node, uint32_t method, uint32_t paramToken, std::string& type);
    bool MakeMemberRefSignatureText(uint32_t owner, uint32_t sigOffset, uint8_t& callConv, std::string& type,
                                    std::vector<std::string>* classNames, std::string& params);
    bool MakeReturnTypeText(const uint8_t*& p, const uint8_t* end, std::string& type, std::vector<std::string>* cls,
                            std::vector<std::string>* mth);
    bool MakePropertyType(uint32_t sigOffset, std::string& type, std::vector<std::string>* cls);
    bool MakeGenericArgumentList(uint32_t offset, std::string& text, std::vector<std::string>& args);
    uint32_t CheckInstanceTokenForGeneric(uint32_t& type, uint32_t& nameOffset, uint32_t& sigOffset);
    uint32_t GetSelfInstantiatedClass(uint32_t type) const;
    bool IsMemberOfGenericInstance(uint32_t member) const;
    // Name text of the class node of a type token; empty without one.
    std::string ClassText(uint32_t classToken) const;

    struct GenericClassInstance {
        uint32_t instance;
        uint32_t generic;
        bool existing;
    };
    std::vector<GenericClassInstance> CliInstansGenericClassMap;
    std::unordered_map<uint32_t, size_t> m_GenericClassIndex;  // instance -> entry
    std::unordered_map<uint32_t, uint32_t> CliInstansGenericMMap;
    // Never filled: the member pass records no declared-type classes.
    std::unordered_map<uint32_t, uint32_t> CliMemberTypeClassMap;
    // The reader's parameter arrays (owner token -> parameter nodes).
    std::map<uint64_t, std::vector<ZpSymNode>>* m_pMethodIdParamAryMap = nullptr;

    // Event subscriptions and delegate invocations (cli_events.cpp).
    void AddEventCaller(uint32_t field, uint32_t event, uint32_t method);
    void AddEventHandler(uint32_t field, uint32_t eventOrAccessor, uint32_t handler);
    bool GetNEventInstances(uint32_t id, std::vector<uint64_t>& out) const;
    bool GetNEventHandlers(uint32_t id, std::vector<uint64_t>& out) const;
    bool GetNCallerForEvent(uint32_t id, std::vector<uint64_t>& out) const;
    uint32_t GetFieldForEventInstances(uint32_t id) const;
    std::unordered_map<uint32_t, std::vector<uint32_t>> CliEventAddedMethodMap;
    std::unordered_map<uint32_t, std::vector<uint32_t>> CliEventCallerMethodMap;
    std::unordered_map<uint32_t, std::vector<uint32_t>> CliMethodSemanticsMap;
    std::unordered_map<uint32_t, uint32_t> CliEventInstansFieldMap;
    int32_t CliEventInstansCount = 0;
    int32_t CliEventRefCount = 0;

    // Call-information pass (cli_callinf.cpp).
    void MakeCallInfAry(bool restore);
    std::unique_ptr<ZpArray<Zp_CallInf>> CliCallinfAry;
    ZpArray<Zp_Dasm> CliDasmLines;
    std::unordered_map<uint64_t, int64_t> ClicIdIdxMap;
    std::unique_ptr<ILCallScanner> m_pILCallScanner;
    // Filled by the relation queries: rows of instantiated generic members
    // (given the first-row map) and the filtered view.
    std::function<void(const std::unordered_map<uint64_t, int64_t>& firstRows)> AddGenericInstanceCallInf;
    std::function<void()> MakeFilteredCallInf;

    // Source files and lines (cli_srcfiles.cpp).
    void MakeSrcfileListAndLines();
    void MakeSrcfileList();
    SrcFlNameMap::left_iterator MakeSrcInf(uint32_t docToken, const std::string& fileName, ZpSymNode& node);
    // A source node for a path the model does not know (0x50000001 and up).
    ZpSymNode MakeNewSourceNode(const std::string& path);
    void MakeSourceLines();
    void AddGenericInstanceDecls();
    // The file's records of a document token or file name; null when unknown.
    SrcInf* SrcInfOfToken(uint32_t token) const;
    SrcInf* SrcInfOfName(const std::string& name) const;
    std::unique_ptr<PPDB> m_pPdb;
    SrcFlNameMap CliTokenSrcFlNameMap;
    std::vector<RangeInf> CliRangeAry;
    uint32_t CliNewSourceCount = 0;
    // The reader's declaration map, which the model fills.
    std::map<uint64_t, std::vector<Zp_Decl>>* m_pDeclMap = nullptr;

    // Ranges, sources of addresses and grep marks (cli_ranges.cpp).
    static bool FindRangeOfAddress(uint32_t address, const std::vector<RangeInf>& ranges, RangeInf& out);
    // Null for an address outside every range or a range whose file the
    // source table lacks.
    SrcInf* FindSourceOfAddress(uint32_t address, const std::vector<RangeInf>& ranges) const;
    // Reader side of the narrowing: is an id among the narrowed functions / variables.
    struct GrepSets {
        std::function<bool(uint64_t)> inFunctions, inVariables;
    };
    ZpArray<Zp_CallInf>* MakeGrepCallInf(const GrepSets& reader);
    std::unique_ptr<ZpArray<Zp_CallInf>> CliGrepCallinfAry;

    // Lookups (cli_lookups.cpp).
    void GetProgramAddressRange(uint64_t& first, uint64_t& last) const;
    void DisAssemble(Zp_Addr& address, unsigned count, ZpArray<Zp_Dasm>& out) const;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& method);
    int GetDSrcInfo(uint32_t sourceToken, uint64_t& start, uint64_t& end, uint32_t& lowest, uint32_t& highest) const;
    int GetDLine(uint64_t address, const char*& path, uint64_t& pathId, int32_t& line) const;
    int GetDAddress(const char* fileName, int32_t line, uint64_t& address) const;
    int GetDSrcName(uint64_t address, const char*& path) const;
    bool GetDSymbolNode(const char* symbolName, ZpSymNode& out) const;
    const char* GetNSymName(uint64_t address, int mode) const;
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode) const;
    int GetDLinesOfSource(uint64_t sourceToken, ZpArray<ZpLineInf>*& out) const;
    bool GetDSymbolsInSource(uint64_t sourceToken, ZpArray<ZpSymNode>*& out) const;
    void GetDMembers(uint64_t classId, ZpArray<ZpSymNode>& out, const std::map<uint64_t, uint64_t>* admitted) const;
    ZpArray<ZpSymNode>* GetDBaseClasses(uint32_t classToken) const;
    bool GetPrevAddr(uint64_t address, uint64_t& previous) const;
    uint32_t GetSrcTokenOfFileName(const std::string& path) const;
    bool GetScopeNodeOfToken(uint32_t token, uint64_t& nodeId) const;
    std::map<uint64_t, std::unique_ptr<ZpArray<Zp_Dasm>>> CliDasmCacheMap;

    // Relation queries (cli_relations.cpp).
    void GetCNodesRelatedToFunctions(const ZpSymNode& function, ZpArray<ZpSymNode>& out);
    void GetCVariablesBeUsedInFunction(uint64_t id, ZpArray<ZpSymNode>& out);
    void GetCFunctionsBeCalled(uint64_t id, ZpArray<ZpSymNode>& out);
    void GetCFunctionsToCall(uint64_t id, ZpArray<ZpSymNode>& out);
    void GetCFunctionsUsesTheVariable(uint64_t id, ZpArray<ZpSymNode>& out);
    void GetNCallInf(ZpArray<Zp_CallInf>*& out, bool current);
    ZpArray<Zp_CallInf>* RemakeCallInfView();
    ZpArray<Zp_CallInf>* GetCallInfView(const std::unordered_map<uint64_t, int64_t>*& index, bool rebuild);
    void InstallRelationHooks();
    std::unique_ptr<ZpArray<Zp_CallInf>> CliFilteredCallinfAry, CliFoldedCallinfAry, CliFoldedFilteredCallinfAry;
    std::unordered_map<uint64_t, int64_t> CliFilteredCallIdxMap, CliFoldedCallIdxMap, CliFoldedFilteredCallIdxMap;

    // The analysis driver.
    void Analyze(bool loaded);

    // Symbol database files of the model (cli_cache.cpp), in folder D.
    void SaveEntryData(const std::string& folder);
    void LoadEntryData(const std::string& folder);
    void SerializeTokenSrcFlNameMap(const std::string& folder, bool save);
    // After a load: the text maps the listing needs that the database does
    // not hold, rebuilt from the tables without making nodes.
    void RestoreTextMaps();

    CZpStrIdMap* m_pTypeMap = nullptr;
    CZpStrIdMap* m_pNameMap = nullptr;
    CZpStrIdMap* m_pAttrMap = nullptr;
    CZpStrIdMap* m_pPathMap = nullptr;
    NodeMap* m_pSymNodeMap = nullptr;
    NodeMap* m_pClassNodeMap = nullptr;
    std::map<uint64_t, uint64_t>* m_pClassParentIDMap = nullptr;
    ZpArray<Zp_ClassRelation>* m_pClassRelations = nullptr;
    std::string m_strObjPathA;

    std::unordered_map<uint32_t, uint64_t> CliTokenZpSymNodeMap;
    std::unordered_map<uint32_t, uint32_t> CliRefParentMap;
    std::unordered_map<uint32_t, uint32_t> CliResolutionScopeMap;
    std::unordered_map<uint32_t, uint32_t> CliImplMethodMap;
    std::unordered_map<uint32_t, std::vector<uint32_t>> CliClassMemberMap;
    std::unordered_map<uint32_t, std::vector<uint32_t>> CliDerivedClessBaseClassMap;
    std::unordered_map<uint64_t, uint32_t> CliuNameIdTokenMap;
    std::map<uint32_t, uint32_t> CliEventFieldByEvent, CliEventFieldByField;  // one-to-one pairs
    uint32_t CliMaxNameSpaceRefId = 0;
    uint32_t CliNameSpaceCount = 0;
    std::map<std::string, uint32_t> CliNameSpaceIdMap;

    // Maps of the model.
    std::unordered_map<uint32_t, std::string> CliRefNameMap;
    std::unordered_map<uint32_t, std::string> CliMethodSpecNameMap;
    std::unordered_map<uint32_t, std::string> CliTypeRefKeywordMap;
    std::unordered_map<uint32_t, std::string> CliGenericParamTextMap;
    std::unordered_map<uint32_t, std::string> CliConstantTextMap;
    std::unordered_map<uint32_t, uint32_t> CliNestedClassMap;
    std::unordered_map<uint32_t, uint32_t> CliParentMap;
    std::unordered_map<uint32_t, uint32_t> CliFieldRvaMap;
    std::unordered_map<uint32_t, std::vector<std::string>> CliSpecClassArgsMap;
    // MethodSemantics: unique by method (the first row wins), ordered by association.
    struct SemanticsEntry {
        uint32_t method;
        uint32_t association;
        uint8_t semantics;
    };
    struct EventInstansMap {
        std::map<uint32_t, SemanticsEntry> byMethod;
        std::multimap<uint32_t, uint32_t> byAssociation;  // association -> method
        bool Insert(uint32_t method, uint32_t association, uint8_t semantics);
    } CliEventEventInstansMap;
    uint32_t RowCount(uint32_t table) const { return table < 56 ? m_TableInfo[table].nRows : 0; }

    // Image-side members.
    CZpBufferedFile* m_pFile = nullptr;
    uint8_t m_BuildFlag = 1;
    PeSectionHeader m_TextSection;
    std::vector<uint8_t> m_pImage;
    const uint8_t* m_pCliHeader = nullptr;
    const uint8_t* m_pMetaData = nullptr;
    const uint8_t* m_pMetaDataEnd = nullptr;
    const uint8_t* m_pStorageHeader = nullptr;
    std::unique_ptr<MetaHeap> m_pStringHeap, m_pBlobHeap, m_pGuidHeap, m_pUserStringHeap;
    const uint8_t* m_pTableHeader = nullptr;
    uint8_t m_HeapSizes = 0;
    uint64_t m_Valid = 0, m_Sorted = 0;
    std::string m_PdbPath;
    MetaTableInfo m_TableInfo[56] = {};

    std::unique_ptr<Module_Rec> m_pModuleRec;
    std::unique_ptr<TypeRef_Rec> m_pTypeRefRec;
    std::unique_ptr<TypeDef_Rec> m_pTypeDefRec;
    std::unique_ptr<FieldPtr_Rec> m_pFieldPtrRec;
    std::unique_ptr<Field_Rec> m_pFieldRec;
    std::unique_ptr<MethodPtr_Rec> m_pMethodPtrRec;
    std::unique_ptr<Method_Rec> m_pMethodRec;
    std::unique_ptr<ParamPtr_Rec> m_pParamPtrRec;
    std::unique_ptr<Param_Rec> m_pParamRec;
    std::unique_ptr<InterfaceImpl_Rec> m_pInterfaceImplRec;
    std::unique_ptr<MemberRef_Rec> m_pMemberRefRec;
    std::unique_ptr<Constant_Rec> m_pConstantRec;
    std::unique_ptr<CustomAttribute_Rec> m_pCustomAttributeRec;
    std::unique_ptr<FieldMarshal_Rec> m_pFieldMarshalRec;
    std::unique_ptr<DeclSecurity_Rec> m_pDeclSecurityRec;
    std::unique_ptr<ClassLayout_Rec> m_pClassLayoutRec;
    std::unique_ptr<FieldLayout_Rec> m_pFieldLayoutRec;
    std::unique_ptr<StandAloneSig_Rec> m_pStandAloneSigRec;
    std::unique_ptr<EventMap_Rec> m_pEventMapRec;
    std::unique_ptr<EventPtr_Rec> m_pEventPtrRec;
    std::unique_ptr<Event_Rec> m_pEventRec;
    std::unique_ptr<PropertyMap_Rec> m_pPropertyMapRec;
    std::unique_ptr<PropertyPtr_Rec> m_pPropertyPtrRec;
    std::unique_ptr<Property_Rec> m_pPropertyRec;
    std::unique_ptr<MethodSemantics_Rec> m_pMethodSemanticsRec;
    std::unique_ptr<MethodImpl_Rec> m_pMethodImplRec;
    std::unique_ptr<ModuleRef_Rec> m_pModuleRefRec;
    std::unique_ptr<TypeSpec_Rec> m_pTypeSpecRec;
    std::unique_ptr<ImplMap_Rec> m_pImplMapRec;
    std::unique_ptr<FieldRVA_Rec> m_pFieldRVARec;
    std::unique_ptr<ENCLog_Rec> m_pENCLogRec;
    std::unique_ptr<ENCMap_Rec> m_pENCMapRec;
    std::unique_ptr<Assembly_Rec> m_pAssemblyRec;
    std::unique_ptr<AssemblyProcessor_Rec> m_pAssemblyProcessorRec;
    std::unique_ptr<AssemblyOS_Rec> m_pAssemblyOSRec;
    std::unique_ptr<AssemblyRef_Rec> m_pAssemblyRefRec;
    std::unique_ptr<AssemblyRefProcessor_Rec> m_pAssemblyRefProcessorRec;
    std::unique_ptr<AssemblyRefOS_Rec> m_pAssemblyRefOSRec;
    std::unique_ptr<File_Rec> m_pFileRec;
    std::unique_ptr<ExportedType_Rec> m_pExportedTypeRec;
    std::unique_ptr<ManifestResource_Rec> m_pManifestResourceRec;
    std::unique_ptr<NestedClass_Rec> m_pNestedClassRec;
    std::unique_ptr<GenericParam_Rec> m_pGenericParamRec;
    std::unique_ptr<MethodSpec_Rec> m_pMethodSpecRec;
    std::unique_ptr<GenericParamConstraint_Rec> m_pGenericParamConstraintRec;

private:
    bool BlobItem(uint32_t offset, const uint8_t*& begin, const uint8_t*& end) const;
    int m_SigDepth = 0;
    bool m_SigOverflow = false;
    std::unordered_set<uint32_t> m_SpecsBeingNamed;

    void Build(const uint8_t* optionalHeader);
    bool BuildSteps(const uint8_t* optionalHeader);
    bool Refuse();
    void ResetTables();

    bool m_ok = false;
    MTDTableRecBase* m_Recs[kTableCount] = {};
};

}  // namespace CSharp
