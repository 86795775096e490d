#include "zp_obj_module_format.h"
#include "zp_name_maps.h"

template class regent<uint32_t>;
template class regent<uint64_t>;

// ---------------------------------------------------------------------------
// Object-module reader base.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mpu.h"
#include "zp_error.h"
#include "zp_utf.h"

namespace {

constexpr uint64_t kModuleNodeIdLimit = 1ull << 60;
bool g_preferDebugInfo = true;

bool IsLabelKind(unsigned k) { return (k >= 16 && k <= 18) || (k >= 25 && k <= 27); }

void CheckNodeId(uint64_t id, const char* function) {
    if (id == 0 || id >= kModuleNodeIdLimit) RaiseZpSymLibError(-2987, function, __FILE__, __LINE__);
}

const char* SkipPrefix(const char* text, uint64_t nameId, bool skip) {
    if (!text || !skip) return text;
    const size_t prefix = (nameId >> kZpPrefixLengthShift) & 0x7FF;
    // A damaged id must not move the text past its end.
    return text + std::min(prefix, std::strlen(text));
}

}  // namespace

std::map<uint64_t, uint64_t>& ZpPathCaseMap() {
    static std::map<uint64_t, uint64_t> m;
    return m;
}
std::unordered_set<uint64_t>& ZpCocofunNameSet() {
    static std::unordered_set<uint64_t> s;
    return s;
}
std::unordered_map<const char*, uint32_t>& ZpSourceNumberMap() {
    static std::unordered_map<const char*, uint32_t> m;
    return m;
}
std::unordered_set<uint64_t>& ZpNotDemangledNameSet() {
    static std::unordered_set<uint64_t> s;
    return s;
}

bool& ZpReaderTriCoreAlias() {
    static bool on = false;
    return on;
}

bool ZpGetFileStatus(const std::string& path, ZpFileStatus& out) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.mtime = st.st_mtime;
    out.size = static_cast<uint64_t>(st.st_size);
    out.fullName = path;
    return true;
}

int FindFileNamePos(const char* text, const char** out) {
    if (!text || !out || !*text) return -1;
    const char* last = nullptr;
    for (const char* p = text; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\') last = p;
    const int pos = last ? static_cast<int>(last - text) + 1 : 0;
    *out = text + pos;
    return pos;
}

namespace {
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}
}  // namespace

void NormalizeSourcePath(std::string& path, std::string& original, int mode) {
    bool lower = mode == 1;
    if (mode == 0)
        lower = path.empty() || path.find('\\') == std::string::npos ||
                (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
    const char* seps = ":/\\";
    while (!path.empty()) {
        const size_t last = path.find_last_of(seps);
        if (last == std::string::npos || last < 1 || path.size() < 3) break;
        const size_t from = std::min(path.size() - 3, last);
        size_t b = path.rfind("\\.\\", from);
        if (b == std::string::npos) b = path.rfind("/./", from);
        if (b == std::string::npos) break;
        path.erase(b, 2);
    }
    while (!path.empty()) {
        const size_t last = path.find_last_of(seps);
        if (last == std::string::npos || last < 1) break;
        const size_t a = path.find("..");
        if (a == std::string::npos || a < 2) break;
        const size_t q = path.find_last_of(seps, a - 2);
        if (q == std::string::npos || q < 2) break;
        path = path.substr(0, q) + path.substr(a + 2);
    }
    ReplaceAll(path, "\\\\", "/");
    ReplaceAll(path, "//", "/");
    std::replace(path.begin(), path.end(), '\\', '/');
    original = path;
    if (lower)
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

CZpObjModuleFormat::CZpObjModuleFormat(const std::u16string& objectPath)
    : m_objectPath(objectPath),
      m_notUniqueFuncNames(std::make_unique<ZpNameIdBimap>()),
      m_notUniqueVarNames(std::make_unique<ZpNameIdBimap>()) {}

CZpObjModuleFormat::~CZpObjModuleFormat() {
    m_mpu.reset();  // the analyser may still look at our maps while it goes
}

void CZpObjModuleFormat::Internal(const char* function) { RaiseZpSymLibError(-3000, function, __FILE__, __LINE__); }

bool CZpObjModuleFormat::UseStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs,
                                      CZpStrIdMap* paths) {
    m_typeMap = types;
    m_nameMap = names;
    m_attrMap = attrs;
    m_pathMap = paths;
    return true;
}

void CZpObjModuleFormat::SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs,
                                      CZpStrIdMap* paths) {
    m_typeMap = types;
    m_nameMap = names;
    m_attrMap = attrs;
    m_pathMap = paths;
    for (auto& m : m_nodeMaps) m = std::make_unique<ZpNodeMap>();
}

void CZpObjModuleFormat::StartAnalysis(bool) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
}

void CZpObjModuleFormat::GetNLabels(ZpNodeList*& out, bool full) {
    if (!NeedMap(1)) Internal(__PRETTY_FUNCTION__);
    ZpNodeList& list = m_lists[ZL_LAB];
    if (list.IsEmpty() && !m_nodeMaps[1]->empty()) {
        for (auto& [id, node] : *m_nodeMaps[1]) {
            // Labels that stand as functions keep the marking of their relations.
            if (g_preferDebugInfo && node.kind >= 25 && node.kind <= 27 && !IsCodeWithoutDwarf(id))
                node.kind = static_cast<uint8_t>(node.kind - 9);
            if (IsLabelKind(node.kind)) list.Add(node);
        }
    }
    out = full ? &list : &m_narrowedLists[ZL_LAB];
}

void CZpObjModuleFormat::GetNFunctions(ZpNodeList*&, bool) { Internal(__PRETTY_FUNCTION__); }
void CZpObjModuleFormat::GetNFunctionsNameIdUnique(ZpNodeList*&, bool) { Internal(__PRETTY_FUNCTION__); }
void CZpObjModuleFormat::GetNVeneerFunctions(ZpNodeList*&) { Internal(__PRETTY_FUNCTION__); }

void CZpObjModuleFormat::GetNVariables(ZpNodeList*& out, bool full) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    ZpNodeList& list = m_lists[ZL_VAR];
    if (list.IsEmpty()) {
        for (const auto& [id, node] : *m_nodeMaps[0])
            if (IsDataSymbolKind(FoldSymbolKind(node.kind)) && !IsLabelKind(node.kind)) list.Add(node);
        m_variableLabelsAdded = false;
    }
    // Once per filling: a second request must not list the labels twice.
    if (!m_variableLabelsAdded && IsAnalyzable() && (!m_labelVariables || !g_preferDebugInfo)) {
        AddVariableLabelsToVariables();
        m_variableLabelsAdded = true;
    }
    out = full ? &list : &m_narrowedLists[ZL_VAR];
}

void CZpObjModuleFormat::GetDSources(ZpNodeList*& out, bool full) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    ZpNodeList& list = m_lists[ZL_SRC];
    if (list.IsEmpty() && HasDebugInfo())
        for (const auto& [id, node] : *m_nodeMaps[0])
            if (node.kind == ZK_SRC) list.Add(node);
    out = full ? &list : &m_narrowedLists[ZL_SRC];
}

void CZpObjModuleFormat::GetDClasses(ZpNodeList*& out, bool full) {
    if (!NeedMap(3)) Internal(__PRETTY_FUNCTION__);
    ZpNodeList& list = m_lists[ZL_CLS];
    if (list.IsEmpty() && HasDebugInfo()) {
        uint64_t noTag = 0;
        const bool hasNoTag = m_nameMap && m_nameMap->FindIdOut(".NoTagName", noTag);
        for (const auto& [id, node] : *m_nodeMaps[3])
            if (IsScopeSymbolKind(node.kind) && !(hasNoTag && node.nameId == noTag)) list.Add(node);
    }
    out = full ? &list : &m_narrowedLists[ZL_CLS];
}

void CZpObjModuleFormat::GetDIncfiles(ZpNodeList*& out, bool full) {
    if (!NeedMap(2)) Internal(__PRETTY_FUNCTION__);
    ZpNodeList& list = m_lists[ZL_INC];
    if (list.IsEmpty() && HasDebugInfo())
        for (const auto& [id, node] : *m_nodeMaps[2]) list.Add(node);
    out = full ? &list : &m_narrowedLists[ZL_INC];
}

void CZpObjModuleFormat::GetDSymbolsInSource(uint64_t, ZpNodeList*&) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
}
void CZpObjModuleFormat::GetDIncfilesInSrc(uint64_t, ZpNodeList*&) {
    if (!NeedMap(2)) Internal(__PRETTY_FUNCTION__);
}
void CZpObjModuleFormat::GetDVariablesInFunction(uint64_t, ZpNodeList*&, int32_t) {
    if (!NeedMap(0) && !NeedMap(1)) Internal(__PRETTY_FUNCTION__);
}
void CZpObjModuleFormat::GetDParamtersTypesOfFunction(uint64_t, std::vector<uint64_t>&) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
}

void CZpObjModuleFormat::GetDDerivedClasses(uint64_t classId, ZpNodeList*& out) {
    if (!m_classRelations) return;
    auto it = m_derivedClassCache.find(classId);
    if (it == m_derivedClassCache.end()) {
        auto list = std::make_unique<ZpNodeList>();
        for (const Zp_ClassRelation& r : *m_classRelations) {
            if (r.baseClassId != classId || !m_nodeMaps[3]) continue;
            auto n = m_nodeMaps[3]->find(r.classId);
            if (n != m_nodeMaps[3]->end()) list->Add(n->second);
        }
        it = m_derivedClassCache.emplace(classId, std::move(list)).first;
    }
    out = it->second.get();
}

void CZpObjModuleFormat::GetDSrcId(uint64_t id, uint64_t& sourceId) {
    auto it = m_srcParent.find(id);
    if (it != m_srcParent.end()) sourceId = it->second;
}

ZpNodeMap* CZpObjModuleFormat::GetNodeMapOfId(uint64_t id) {
    const uint64_t top = id >> 56;
    return top <= 5 ? m_nodeMaps[top].get() : m_nodeMaps[0].get();
}

#define ZP_FIND_NODE(id)                                     \
    CheckNodeId(id, __PRETTY_FUNCTION__);                    \
    ZpNodeMap* map__ = GetNodeMapOfId(id);                   \
    if (!map__) return;                                      \
    auto it__ = map__->find(id);                             \
    if (it__ == map__->end()) return;                        \
    const ZpSymNode& node = it__->second

void CZpObjModuleFormat::GetNKind(uint64_t id, Zp_Kind& kind) {
    ZP_FIND_NODE(id);
    if (m_nameMap && m_pathMap) kind = static_cast<Zp_Kind>(node.kind);
}
void CZpObjModuleFormat::GetNNameId(uint64_t id, uint64_t& nameId) {
    nameId = 0;
    ZP_FIND_NODE(id);
    if (m_nameMap && m_pathMap) nameId = node.nameId;
}
void CZpObjModuleFormat::GetNNameStr(uint64_t id, const char*& text, bool skipPrefix) {
    text = nullptr;
    ZP_FIND_NODE(id);
    if (!m_nameMap || !m_pathMap) return;
    if (node.nameId >> 63)
        text = m_pathMap->IdToStr(node.nameId & kZpPlainIdMask);
    else
        text = SkipPrefix(m_nameMap->IdToStr(node.nameId & kZpPlainIdMask), node.nameId, skipPrefix);
}
void CZpObjModuleFormat::GetNNameStrW(uint64_t id, const char16_t*& text, bool skipPrefix) {
    text = nullptr;
    ZP_FIND_NODE(id);
    if (!m_nameMap || !m_pathMap) return;
    if (node.nameId >> 63) {
        text = m_pathMap->IdToStrW(node.nameId & kZpPlainIdMask);
        return;
    }
    text = m_nameMap->IdToStrW(node.nameId & kZpPlainIdMask);
    if (text && skipPrefix && ((node.nameId >> kZpPrefixLengthShift) & 0x7FF)) {
        const size_t n = std::char_traits<char16_t>::length(text);
        text += std::min<size_t>(n, static_cast<size_t>(m_nameMap->GetWidePrefixLength(node.nameId & kZpPrefixKeyMask)));
    }
}
void CZpObjModuleFormat::GetNAttrId(uint64_t id, uint64_t& attrId) {
    attrId = 0;
    ZP_FIND_NODE(id);
    attrId = node.attrId;
}
void CZpObjModuleFormat::GetNAttrStr(uint64_t id, const char*& text) {
    text = nullptr;
    ZP_FIND_NODE(id);
    if (m_attrMap && node.attrId) text = m_attrMap->IdToStr(node.attrId & kZpPlainIdMask);
}
void CZpObjModuleFormat::GetNAddress(uint64_t id, Zp_Addr& address) {
    ZP_FIND_NODE(id);
    address.address = node.address;
    address.space = node.space;
}
void CZpObjModuleFormat::GetNSize(uint64_t id, uint64_t& size) {
    size = 0;
    ZP_FIND_NODE(id);
    size = node.size;
}
void CZpObjModuleFormat::GetNTypeId(uint64_t id, uint64_t& typeId) {
    typeId = 0;
    ZP_FIND_NODE(id);
    typeId = node.typeId;
}
void CZpObjModuleFormat::GetNTypeStr(uint64_t id, const char*& text) {
    text = nullptr;
    ZP_FIND_NODE(id);
    if (m_typeMap && node.typeId) text = m_typeMap->IdToStr(node.typeId & kZpPlainIdMask);
}
#undef ZP_FIND_NODE

const char* CZpObjModuleFormat::IdToStr(uint64_t id) {
    if (id == 0) return nullptr;
    if (id >> 63) return m_pathMap ? m_pathMap->IdToStr(id & kZpPlainIdMask) : nullptr;
    if (id & kZpNameIdBase) return m_nameMap ? m_nameMap->IdToStr(id & kZpPlainIdMask) : nullptr;
    return nullptr;
}

uint64_t CZpObjModuleFormat::FileIdToOrgStrId(uint64_t pathId) {
    auto it = ZpPathCaseMap().find(pathId);
    return it == ZpPathCaseMap().end() ? 0 : it->second;
}

void CZpObjModuleFormat::SetPreferDebugInfo(bool on) { g_preferDebugInfo = on; }
bool CZpObjModuleFormat::PreferDebugInfo() { return g_preferDebugInfo; }

bool CZpObjModuleFormat::IsAnalyzable() { return !(HasDebugInfo() && !m_labelVariables && g_preferDebugInfo); }

void CZpObjModuleFormat::GetProgramAddressRange(uint64_t&, uint64_t&) { ZP_SYM_RAISE(-2978); }
bool CZpObjModuleFormat::GetPrevAddr(const Zp_Addr&, uint64_t&) { ZP_SYM_RAISE(-2978); }
void CZpObjModuleFormat::DisAssemble(Zp_Addr&, unsigned&, ZpArray<Zp_Dasm>&, void*) { ZP_SYM_RAISE(-2978); }
ZpArray<Zp_Dasm>& CZpObjModuleFormat::DisAssembleForFunc(const ZpSymNode&) { ZP_SYM_RAISE(-2978); }
ZpArray<Zp_Dasm>& CZpObjModuleFormat::DisAssembleForFuncForComparison(const ZpSymNode&) { ZP_SYM_RAISE(-2978); }
bool CZpObjModuleFormat::FuncAsmTexts(const ZpSymNode&, std::vector<std::string_view>&) { return false; }
bool CZpObjModuleFormat::DecodeFuncAsmTexts(const ZpSymNode&, std::string&, std::vector<std::string_view>&) {
    return false;
}
void CZpObjModuleFormat::SetListingThreads(int threads) {
    if (m_mpu) m_mpu->SetListingThreads(threads);
}
void CZpObjModuleFormat::OpenListingHelp() {
    if (m_mpu) m_mpu->ListingHelp().Open();
}
void CZpObjModuleFormat::CloseListingHelp() {
    if (m_mpu) m_mpu->ListingHelp().Close();
}
void CZpObjModuleFormat::HelpListing() {
    if (m_mpu) m_mpu->ListingHelp().Help();
}
void CZpObjModuleFormat::SetListingLinesKept(bool kept) {
    m_listingLinesKept = kept;
    if (m_mpu) m_mpu->SetListingLinesKept(kept);
}
bool CZpObjModuleFormat::FunctionsToCallUncached(uint64_t, ZpNodeList&) { return false; }

bool CZpObjModuleFormat::CountFuncAsmLines(const ZpSymNode&, int64_t&) { return false; }
bool CZpObjModuleFormat::IsLoadedAddress(uint64_t) { return false; }
bool CZpObjModuleFormat::CompareDisASM(const char*, const char*, bool) { ZP_SYM_RAISE(-2978); }
bool CZpObjModuleFormat::GetCommentStartInCompareDisASM(const char*&) { ZP_SYM_RAISE(-2978); }
bool CZpObjModuleFormat::GetCommentStartInCompareDisASM(const char16_t*&) { ZP_SYM_RAISE(-2978); }

void CZpObjModuleFormat::GetDClassRelationInf(ZpArray<Zp_ClassRelation>*& out, bool full) {
    if (full) {
        out = m_classRelations.get();
        return;
    }
    m_narrowedClassRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    if (!m_narrowedLists[ZL_CLS].IsEmpty() && m_classRelations && !m_classRelations->IsEmpty())
        MakeNarrowedClassRelations(*m_narrowedClassRelations, m_narrowedLists[ZL_CLS]);
    out = m_narrowedClassRelations.get();
}

bool CZpObjModuleFormat::GetSymNodeById(uint64_t id, ZpSymNode& out) {
    const ZpSymNode* p = nullptr;
    if (!GetSymNodePtrById(id, p)) return false;
    out = *p;
    return true;
}

bool CZpObjModuleFormat::GetSymNodeByIdEx(uint64_t id, ZpSymNode& out, bool& isInline) {
    const ZpSymNode* p = nullptr;
    if (!GetSymNodePtrById(id, p)) return false;
    out = *p;
    if (!IsFunctionSymbolKind(FoldSymbolKind(p->kind))) return false;
    isInline = IsInlineKind(*p);
    return true;
}

bool CZpObjModuleFormat::GetSymNodePtrById(uint64_t id, const ZpSymNode*& out) {
    ZpNodeMap* map = GetNodeMapOfId(id);
    if (!map) return false;
    auto it = map->find(id);
    if (it == map->end()) return false;
    out = &it->second;
    return true;
}

bool CZpObjModuleFormat::IsInlineKind(const ZpSymNode& node) const {
    return node.kind == ZK_IFN && node.address == 0 && node.size == 0;
}

uint32_t CZpObjModuleFormat::GetValueOfNamePtr(const char* pooledPath) {
    auto it = ZpSourceNumberMap().find(pooledPath);
    return it == ZpSourceNumberMap().end() ? 0 : it->second;
}

void CZpObjModuleFormat::SortIds(std::vector<uint64_t>& ids) {
    if (ids.size() > 1) std::sort(ids.begin(), ids.end());
}

void CZpObjModuleFormat::SortNodesById(ZpNodeList& list) {
    if (list.GetSize() > 1)
        std::sort(list.begin(), list.end(), [](const ZpSymNode& a, const ZpSymNode& b) { return a.m_Id < b.m_Id; });
}

void CZpObjModuleFormat::SortNodesByName(ZpNodeList& list) {
    if (list.GetSize() <= 1) return;
    std::sort(list.begin(), list.end(), [this](const ZpSymNode& a, const ZpSymNode& b) {
        const char* ta = IdToStr(a.nameId);
        const char* tb = IdToStr(b.nameId);
        if (!ta || !tb) {
            if (ta != tb) return ta == nullptr;
        } else if (const int c = std::strcmp(ta, tb)) {
            return c < 0;
        }
        if (a.size != b.size) return a.size < b.size;
        const uint64_t qa = (a.nameId >> 32) & 0xFFFFFFF, qb = (b.nameId >> 32) & 0xFFFFFFF;
        if (qa != qb) return qa < qb;
        return a.address < b.address;
    });
}

bool CZpObjModuleFormat::FindNotUniqueNameId(uint64_t sourceId) {
    const int32_t no = static_cast<int32_t>(getSrcNoFromSrcInf(sourceId));
    return m_notUniqueFuncNames->right.find(no) != m_notUniqueFuncNames->right.end() ||
           m_notUniqueVarNames->right.find(no) != m_notUniqueVarNames->right.end();
}

bool CZpObjModuleFormat::CompareNames(uint64_t pathA, uint64_t pathB) {
    if (!m_pathMap) return false;
    const char* a = m_pathMap->IdToStr(pathA);
    const char* b = m_pathMap->IdToStr(pathB);
    if (!a || !b) return false;
    const char* na = a;
    const char* nb = b;
    FindFileNamePos(a, &na);
    FindFileNamePos(b, &nb);
    return std::strcmp(na, nb) == 0;
}

void CZpObjModuleFormat::AddVariableLabelsToVariables() {
    for (const ZpSymNode& n : m_variableLabels)
        if (n.kind == ZK_VLA || n.kind == ZK_UVL) m_lists[ZL_VAR].Add(n);
}

void CZpObjModuleFormat::MakeEntryDataDir(const std::u16string& parent, const std::u16string& objectPath) {
    m_entryParent = parent;
    size_t cut = objectPath.find_last_of(u'\\');
    if (cut == std::u16string::npos) cut = objectPath.find_last_of(u'/');
    m_entryObjectName = cut == std::u16string::npos ? objectPath : objectPath.substr(cut + 1);
    m_entryFolder = parent + u"/" + m_entryObjectName + (m_srcBuild ? u".zp.src" : u".zp.des") + u"/";
}

void CZpObjModuleFormat::SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other) {
    m_objectStamp = object;
    m_otherStamp = other;
}
