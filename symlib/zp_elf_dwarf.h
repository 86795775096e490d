// ELF/DWARF object-module reader: the ELF header, the section table, the
// symbol walk, the address-to-symbol map and the queries resting on them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include "mpu.h"
#include "mpu_reader.h"
#include "zp_dwarf_func.h"
#include "zp_dwarf_line.h"
#include "zp_str_id_map.h"

struct ZpElfHeader {
    uint8_t ident[16] = {};
    uint16_t type = 0;
    uint16_t machine = 0;
    uint32_t version = 0;
    uint64_t entry = 0;
    uint64_t phoff = 0;
    uint64_t shoff = 0;
    uint32_t flags = 0;
    uint16_t ehsize = 0;
    uint16_t phentsize = 0;
    uint16_t phnum = 0;
    uint16_t shentsize = 0;
    uint16_t shnum = 0;
    uint16_t shstrndx = 0;
    uint32_t addrSize = 0;
};

// ELF64 layout for both classes; ELF32 headers are widened.
struct ZpElfSecHdr {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
    uint64_t align = 0;
    uint64_t entsize = 0;
};

struct ZpElfSym {
    uint32_t name = 0;
    uint8_t info = 0;
    uint8_t other = 0;
    uint16_t shndx = 0;
    uint64_t value = 0;
    uint64_t size = 0;
    uint8_t Type() const { return info & 0xF; }
    uint8_t Bind() const { return info >> 4; }
};

// File offset and size of a section of interest; size 0: absent.
struct ZpSecLoc {
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct ZpSecSubEntry {
    std::unique_ptr<ZpLabelList> labels;
    std::unique_ptr<ZpMappingSymList> mapping;
};

// left: address, right: node id, info: name id.
using ZpAddrSymBiMap = boost::bimap<boost::bimaps::set_of<uint64_t>, boost::bimaps::set_of<uint64_t>,
                                    boost::bimaps::with_info<uint64_t>>;

struct ZpAddrLabel {
    uint64_t labelId = 0;
    uint64_t nameId = 0;
};

class CZpElfDwarf;
using ZpMpuFactory = std::function<std::unique_ptr<Mpu>(CZpElfDwarf*)>;
// Machine number -> analyser constructor; the analysers register here.
std::map<uint32_t, ZpMpuFactory>& ZpMpuFactoryTable();
// Relocatable files are refused unless this is set (never by the program).
bool& ZpAllowRelocatable();

constexpr uint64_t kZpLabelIdBase = 1ull << 56;

class CZpElfDwarf : public MpuReader {
public:
    explicit CZpElfDwarf(const std::string& path);
    ~CZpElfDwarf() override;
    CZpElfDwarf(const CZpElfDwarf&) = delete;
    CZpElfDwarf& operator=(const CZpElfDwarf&) = delete;

    void SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths);
    void SetMpuParam(int32_t value);
    void SetMpuOption(int32_t value);
    void PreAnalysis();
    void MakeMpuClass();
    void CloseFile();

    // ELF layer.
    int ReadElfHeader();
    int GetSectionHeader(uint32_t index, ZpElfSecHdr& out);
    int ReadSectionHeaders();
    void MakeSecSymNode();
    void ReadSymtabSection();
    int GetNextElfSymbol(uint64_t& cursor, ZpElfSym& sym, std::string* name);
    int GetNextSectionEntry(const ZpElfSecHdr& section, uint64_t& cursor, const uint8_t*& entry, int32_t window);
    bool IsBigEndian() const override;
    uint32_t Read32(const uint8_t* p) const;
    uint64_t Read64(const uint8_t* p) const;
    uint64_t ReadAddr(const uint8_t* p) const;
    void MakeAddrSymIdBiMap();
    // The unit's ranges at a .debug_ranges offset, rebased on the unit's base
    // address (its low address, 0 without one), appended to out.
    void ReadRangeList(uint64_t unitBase, std::vector<ZpRangeRec>* out, uint32_t offset);
    // Line-layer queries: answered once the line tables exist.
    int GetDSrcName(const Zp_Addr& address, const char*& path);
    bool FindSourceOfAddress(const Zp_Addr& address, ZpSrcInf*& source);
    bool GetNodeContainingAddr(uint64_t address, uint64_t& id, uint8_t& kind);
    bool IsExecutableSection(int64_t index) const;

    // Address queries.
    uint64_t GetSymNodeIdByAddr(uint64_t address, int mode) override;
    uint64_t GetAddrSymId(uint64_t address, int mode);
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, int containing);
    const char* GetNSymName(uint64_t address, uint32_t& offset, int mode);
    bool GetDStrOfLocInFunc(uint64_t address, std::string& text);

    // Rules of the symbol walk.
    bool AcceptLabelName(const ZpElfSym& sym, const std::string& name, uint32_t& prefix) const;
    bool SetLabelName(const std::string& name, ZpSymNode& node, uint32_t prefix);
    bool IsVeneerName(std::string_view name) const;
    static bool IsSectionLikeName(std::string_view name);

    // Queries.
    void GetNFunctions(const std::vector<ZpSymNode>*& out, bool all);
    void GetNVeneerFunctions(const std::vector<ZpSymNode>*& out);
    bool IsVeneer(uint64_t id) const;
    bool HasVeneerFunctions() const { return m_veneerPossible; }
    uint16_t GetMpuProgramKind() const;
    void MakeFormatText(std::string& out) const;
    bool FindSectionHeaderByKind(int code, ZpElfSecHdr& out);
    const ZpElfSecHdr* FindSectionHeaderByName(std::string_view name);
    int GetSectionNameText(uint32_t offset, std::string& out);
    // Function records and the queries on them.
    ZpFncInf* getFncInf(uint64_t id);
    void GetDVariablesInFunction(uint64_t id, const std::vector<ZpSymNode>*& out, int32_t flags);
    void GetIRangesOfFunction(uint64_t id, const std::vector<ZpRangeRec>*& out);
    void GetDParamtersTypesOfFunction(uint64_t id, const std::vector<uint64_t>*& out);
    bool GetDSymbolNode(const char* symbol, const char* file, const char* function, ZpSymNode& out, bool exactFile,
                        bool all);
    ZpArray<Zp_Dasm>& DisAssembleForFunc(uint64_t id);
    ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(uint64_t id);
    // The analyser's comparison form of an instruction text (its own
    // operation is not on the analyser base yet).
    std::function<bool(const std::string&, std::string&)> m_comparisonForm;
    bool IsAnalyzable() const { return !(m_debugInfo && !m_labelVariables && m_preferDebugInfo); }

    // MpuReader.
    uint8_t GetElfClass() const override { return m_hdr.ident[4]; }
    uint32_t GetElfMachine() const override { return m_hdr.machine; }
    bool GetSymNodeById(uint64_t id, ZpSymNode& out) const override;
    bool IsIdInSet(uint64_t) const override { return true; }
    bool IsIdInSecondSet(uint64_t) const override { return true; }
    bool GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next, int64_t& cursor) override;
    int CountLoadableSections(int32_t*, int32_t*, int32_t*) override { return -2121; }
    int LoadSectionImages(MpuMemRegion*, int32_t) override { return -2121; }
    uint32_t GetDemangleOption() const override { return 1; }
    const char* LoadDemangler(const char*, uint32_t) override { return nullptr; }

    // State, public for the driver's later steps and the tests.
    std::string m_path;
    std::unique_ptr<CZpBufferedFile> m_file;
    std::unique_ptr<Mpu> m_mpu;
    ZpElfHeader m_hdr;
    std::vector<ZpElfSecHdr> m_secTbl;
    bool m_secRead = false;
    ZpSecLoc m_shstrtab, m_symtab, m_strtab;
    uint64_t m_symEntSize = 0;
    std::map<std::string, ZpSecLoc, std::less<>> m_dwarfSections;
    bool m_shstrLoaded = false;
    bool m_rangesLoaded = false;
    bool m_strLoaded = false;

    CZpStrIdMap* m_typeMap = nullptr;
    CZpStrIdMap* m_nameMap = nullptr;
    CZpStrIdMap* m_attrMap = nullptr;
    CZpStrIdMap* m_pathMap = nullptr;
    std::map<uint64_t, ZpSymNode> m_symNodes;    // symbol node map
    std::map<uint64_t, ZpSymNode> m_labelNodes;  // label node map (ids 2^56 + ...)
    std::vector<ZpSymNode> m_sections;
    std::vector<ZpSymNode> m_labels;
    std::vector<ZpSymNode> m_variables;
    std::vector<ZpSymNode> m_fullFunctions;
    std::vector<ZpSymNode> m_variableLabels;  // VLabelNotDuplicateVarAry
    std::vector<ZpSymNode> m_veneerList;
    bool m_veneerListMade = false;
    std::vector<ZpSecSubEntry> m_secSubTbl;
    std::map<uint64_t, ZpAddrLabel> m_veneers;  // address -> label
    std::map<uint64_t, ZpAddrLabel> m_labelAddr;
    std::vector<uint64_t> m_zeroAddrNames;
    std::unique_ptr<ZpAddrSymBiMap> m_addrSym;
    ZpAddrSearchArray m_search;
    std::map<uint64_t, uint64_t> m_staticVarNames;  // address -> name id of a function-static variable
    std::vector<int> m_unitVersions;
    std::map<uint64_t, std::unique_ptr<ZpFncInf>> m_fncInfMap;  // FncInfMap
    std::map<uint64_t, std::unique_ptr<std::vector<ZpRangeRec>>> m_rangeCache;
    std::map<uint64_t, std::unique_ptr<std::vector<uint64_t>>> m_paramTypeCache;
    std::map<uint64_t, std::unique_ptr<ZpArray<Zp_Dasm>>> m_dasmCache;
    const std::vector<ZpSymNode> m_emptyList;

    bool m_veneerPossible = false;
    bool m_debugInfo = false;
    bool m_labelVariables = false;
    bool m_preferDebugInfo = true;
    bool m_tasking = false, m_iar = false, m_ghs = false;
    bool m_hasMpuParam = false, m_hasMpuOption = false;
    int32_t m_mpuParam = 0, m_mpuOption = 0;
    uint32_t m_trace = 0;

private:
    bool LoadShstrtab();
    bool LoadStrtab();
    ZpSecLoc Clamp(uint64_t offset, uint64_t size) const;
    bool InsertAddrSym(const ZpSymNode& node);
    void MakeElfSymNode(const ZpElfSym& sym, const std::string& name, uint64_t id);
    bool FindContaining(uint64_t address, ZpSymNode& out, int mode);
    const ZpSymNode* StoredNode(uint64_t id) const;
    uint64_t SectionEnd(int32_t index) const;
};
