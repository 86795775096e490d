// Records and rules of the DWARF symbol layer: declarations, class records,
// the reader's symbol maps and the process-wide source numbering shared by
// the two builds of a project.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zp_mem_mng.h"
#include "zp_offset_id_map.h"
#include "zp_obj_module_format.h"

struct ZpFncInf;
struct ZpSrcInf;

constexpr uint64_t kZpClassIdBase = 0x0300000000000000ull;
constexpr uint64_t kZpNoCodeFuncBit = 0x0400000000000000ull;
constexpr uint64_t kZpIncludeIdBase = 0x0200000000000000ull;

// Node flags above the kind byte (ZpSymNode::flags holds bits 8-11).
constexpr uint8_t kZpFlagClassType = 0x01;     // 0x100
constexpr uint8_t kZpFlagClassPointer = 0x02;  // 0x200
constexpr uint8_t kZpFlagArray = 0x04;         // 0x400
constexpr uint8_t kZpFlagStatic = 0x08;        // 0x800

// Declaration of one entry, filled by the naming and declaration rules.
struct ZpDieDecl {
    uint32_t offset = 0;
    uint64_t file = 0;  // path id, 0 when none
    uint32_t line = 0;
    uint64_t nameId = 0;
    uint16_t srcNo = 0;
    // Packed declaration position: path id bits with the line in bits 32-59.
    uint64_t Packed() const {
        if (!file) return 0;
        return (file & 0xF0000000FFFFFFFFull) | (static_cast<uint64_t>(line & 0x0FFFFFFF) << 32);
    }
};

// One class, structure, union, enumeration or namespace, merged across units.
struct ZpClassInf {
    uint64_t index = 0;  // entry offset
    uint8_t kind = 0;
    uint64_t attrId = 0;
    uint64_t size = 0;
    uint64_t nameId = 0;
    uint64_t typeId = 0;
    uint64_t decl = 0;  // packed declaration position
    std::string fullName;
    ZpClassInf* parent = nullptr;
    ZpClassInf* definition = nullptr;
    std::vector<ZpClassInf*> children;
    std::vector<std::pair<uint64_t, uint64_t>> bases;  // base-class node id, base class id
    std::map<uint64_t, uint64_t> members;              // member name id -> member node id
    std::vector<uint64_t> functions;
    uint64_t ClassId() const { return index | kZpClassIdBase; }
};

// The class map: records by index, and the indexes under each full name in
// the order the records were stored.
struct ZpClassMap {
    std::map<uint64_t, std::unique_ptr<ZpClassInf>> byIndex;
    std::multimap<std::string, uint64_t, std::less<>> byName;
    ZpClassInf* Find(uint64_t index) const {
        auto it = byIndex.find(index);
        return it == byIndex.end() ? nullptr : it->second.get();
    }
};

// Process-wide source pairing: build 1's paths in byte order, with the path
// of build 2 matched to each (null until matched).
struct ZpSourcePair {
    const char* path1 = nullptr;
    const char* path2 = nullptr;
};
std::vector<ZpSourcePair>& ZpSourcePairList();
// Path matching of build 2: the index in candidates of the path closest to
// the pair's path of build 1, or -1. Candidates already taken are not offered.
// The default takes the candidate with the same text, else with the same
// file-name part; the narrowing layer installs the full matching.
using ZpSourcePathMatcher = std::function<int(const char* path1, const std::vector<const char*>& candidates)>;
ZpSourcePathMatcher& ZpSourcePathMatching();
// The C function names of one build: for each name, the source number of the
// one file that holds it (kSeveral when several do) and the file names of the
// units that compile it. The second build numbers its C functions after the
// last first build's. Kept for a whole session beside every first build, so
// the rows are packed: one per name and unit, the unit as a number.
class ZpCFunctionHomes {
public:
    static constexpr uint32_t kSeveral = 0xFFFFFFFFu;
    // One function: its name, its file's source number, a unit's file name.
    void Add(uint64_t nameId, uint32_t number, const std::string& unit);
    // Sorts and packs the rows, once all are added.
    void Seal();
    // Each of this build's unit numbers as `first` numbers the same file
    // name, kNone where first has no unit of that name.
    static constexpr uint32_t kNone = 0xFFFFFFFEu;
    std::vector<uint32_t> UnitsIn(const ZpCFunctionHomes& first) const;
    // The number `first` gives a name of this build: both builds hold it in
    // one file each and compile it in units of a same file name. unitsInFirst
    // is UnitsIn(first).
    bool FirstNumber(uint64_t nameId, const ZpCFunctionHomes& first, const std::vector<uint32_t>& unitsInFirst,
                     uint32_t& number) const;
    void clear();
    size_t rows() const { return m_rows.size(); }

private:
    struct Row {
        uint64_t nameId;
        uint32_t number;
        uint32_t unit;
    };
    std::pair<const Row*, const Row*> RowsOf(uint64_t nameId) const;
    std::vector<Row> m_rows;
    std::vector<std::string> m_units;
    // While rows are added: unit file name to its number.
    std::unordered_map<std::string, uint32_t> m_unitIds;
};
ZpCFunctionHomes& ZpFirstBuildCFunctions();
// Empties the pair list and the source number map (between unrelated opens).
void ZpResetSourceNumbering();

// The text after the leading decimal number of a linkage name; false when the
// text does not start with a digit. The number itself is never used, so a
// number of any length is passed over.
bool ZpSkipLengthPrefix(const char* text, std::string& out);

// Name rule of TASKING demangled texts; false: the entry gets no name.
bool ZpTaskingDemangledName(std::string& text, bool isVariable);
// Name rule of TASKING texts that are not mangled; false: no name. Sets
// rewritten to the "_Z" form when a "__SO__" structure name is to be
// demangled.
bool ZpTaskingPlainName(const std::string& text, bool isStructure, std::string& rewritten, bool& demangle);

// The reader's symbol maps of the DWARF layer.
struct ZpDwarfSymState {
    // FncpNmFlMap and FncpNmAdrMap: by (name text, packed position / start).
    std::multimap<std::pair<std::string, uint64_t>, ZpFncInf*> fncByNameDecl;
    std::multimap<std::pair<std::string, uint64_t>, ZpFncInf*> fncByNameAddr;
    std::map<uint64_t, uint64_t> typedefNames;  // TypedefNameMap
    std::unique_ptr<std::unordered_map<uint64_t, uint64_t>> demangled;  // DemangledIdMap
    std::map<uint64_t, uint64_t> specificSubPro;  // SecificSubProMap
    std::map<uint64_t, ZpFncInf*> fncFileOpen;    // FunctionsBelongingFileNotDetermined
    std::vector<uint64_t> varFileOpen;            // VariablesBelongingFileNotDetermined
    std::map<uint64_t, uint64_t> frameBaseList;
    std::map<uint64_t, uint64_t> globalAddr;      // address -> plain name id
    std::vector<std::pair<uint64_t, uint64_t>> staticMemberDefs;  // StMemVarOftMap
    bool cppPresent = false;
    bool inlinePresent = false;
    bool symbolsMade = false;

    // Current unit of the walks.
    int language = 0;
    ZpSrcInf* currentSource = nullptr;

    // Types.
    std::map<uint64_t, std::vector<uint32_t>> arrayDims;  // ArrayDimInfoMap
    std::unordered_map<uint64_t, uint64_t> varClassType;
    ZpOffsetIdMap attrCache;  // entry offset -> attribute text id
    // Type texts of the symbol step by type entry: most variables and
    // parameters share a few types. A text made under another unit language
    // or char signedness is made again.
    struct TypeText {
        std::string text, qualifiers;
        uint64_t size = 0;
        uint32_t rules = 0;
        uint64_t typeId = 0;  // of text in typeIdMap, once asked
        const void* typeIdMap = nullptr;
    };
    std::unordered_map<uint32_t, TypeText> typeTexts;
    bool keepTypeTexts = false;  // during the symbol step (and the last link read kept)
    // Name ids of the step's texts in .debug_str and .debug_info by their
    // offset: an entry's name is the same text wherever it is repeated, so
    // it is hashed and compared in the pool once.
    struct StrNameIds {
        const void* map = nullptr;  // the name map the ids are of
        ZpOffsetIdMap ids;
    } strNameIds;

    // Classes.
    std::unique_ptr<ZpClassMap> classes;
    std::map<uint64_t, uint64_t> classAlias;
    std::unique_ptr<ScopeRangeTable> scopes;
    std::deque<ZpScopeEntry> nestedScopes;  // the nested records below the table's entries
    uint32_t nestedScopeCount = 0;
    std::vector<ZpClassInf*> declarations;
    std::map<uint64_t, std::unique_ptr<ZpNodeList>> memberCache;
    // Ids of the class-parent map by parent, in the map's order, and the
    // map's size when they were taken.
    std::unordered_map<uint64_t, std::vector<uint64_t>> membersByOwner;
    size_t membersByOwnerOf = SIZE_MAX;
    std::map<uint64_t, std::unique_ptr<ZpNodeList>> baseCache;
    std::map<std::pair<uint64_t, bool>, std::unique_ptr<ZpNodeList>> varMemberCache;
    std::set<uint64_t> variableAddresses;  // static addresses of the variable nodes
    bool classNodesMade = false;
    ZpNodeList emptyList;
    bool classListFilled = false;
    uint64_t noTagNameId = 0;
};
