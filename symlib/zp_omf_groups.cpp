// Same-address groups, name-unique lists and the relation-detected kinds of
// the object-module reader base.
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zp_error.h"
#include "zp_name_maps.h"
#include "zp_obj_module_format.h"

namespace {

// A group's id is its first member's id plus this base, so member 0x10 gives group
// 0x0500000000000010. Masking off the top byte, as CZpProgram::GetDSrcId does with clearTop, leads
// back to the member as long as the member's own top byte is zero.
constexpr uint64_t kGroupIdBase = 0x0500000000000000ull;
// Bits 44 to 59 of a name id. A group name takes them from a member, so the group counts as named
// in that member's source.
constexpr uint64_t kSourceBits = 0x0FFFF00000000000ull;

int32_t SourceNumber(uint64_t nameId) { return static_cast<int32_t>((nameId >> kZpSourceNumberShift) & 0xFFFF); }

// Undetected kind of each detected kind; 55 has only the way there.
constexpr std::pair<uint8_t, uint8_t> kKindPairs[] = {
    {14, 24}, {16, 25}, {17, 26}, {18, 27}, {19, 28}, {20, 29}, {21, 30}, {33, 39}, {34, 40}, {35, 41}, {36, 42},
    {37, 43}, {38, 44}, {49, 51}, {50, 52}, {54, 56}, {55, 56}, {57, 58}, {66, 73}, {67, 74}, {68, 75}, {69, 76},
};

int Undetected(uint8_t k) {
    for (auto [d, u] : kKindPairs)
        if (d == k) return u;
    return -1;
}
// The order of kKindPairs matters here, since the first row with this undetected kind wins. A node
// of kind 55 that is demoted to 56 and then promoted comes back as 54.
int Detected(uint8_t k) {
    for (auto [d, u] : kKindPairs)
        if (u == k) return d;  // 56 meets 54 first
    return -1;
}

}  // namespace

void CZpObjModuleFormat::ClearSameAdrGroups() { m_groups.byAddress.clear(); }

// Builds one group from the nodes at one address. The list must not be empty: its first node gives
// the group its id, address, size and source bits. The parent holds copies of the members, and it
// replaces whatever group was stored under that address before.
ZpSymNode CZpObjModuleFormat::MakeSameAdrGroupNode(ZpSameAdrGroups& groups, const ZpNodeList& members) {
    const ZpSymNode& first = members[0];
    ZpSymNode g;
    g.m_Id = first.m_Id + kGroupIdBase;
    g.kind = ZK_AFN;
    g.address = first.address;
    g.size = first.size;
    const char* text = IdToStr(first.nameId);
    const std::string name = std::string("[Grp] ") + (text ? text : "");
    g.nameId = (m_nameMap ? m_nameMap->GetOrAddId(name.c_str()) : 0) + (first.nameId & kSourceBits);
    if (ZpCocofunNameSet().count(first.nameId)) ZpCocofunNameSet().insert(g.nameId);

    auto parent = std::make_unique<ZpParentNode>();
    parent->group = g;
    for (const ZpSymNode& m : members) parent->members->Add(m);
    if (m_nodeMaps[5]) (*m_nodeMaps[5])[g.m_Id] = g;
    for (const ZpSymNode& m : members) {
        uint64_t source = 0;
        GetDSrcId(m.m_Id, source);
        auto& sub = parent->perSource[source];
        // The first member met from each source fixes the id of that source's subgroup. For
        // members[0] this gives the same id as the whole group, so its entry in map 5 is written
        // twice under one key. Members whose source is not found gather under source 0.
        if (!sub) {
            sub = std::make_unique<ZpParentNode>();
            sub->group = g;
            sub->group.m_Id = m.m_Id + kGroupIdBase;
            sub->group.nameId = (g.nameId & ~kSourceBits) | (m.nameId & kSourceBits);
            if (m_nodeMaps[5]) (*m_nodeMaps[5])[sub->group.m_Id] = sub->group;
        }
        sub->members->Add(m);
    }
    groups.byAddress[first.address] = std::move(parent);
    return g;
}

// With the full list the groups are rebuilt from nothing. With a narrowed list the groups stay and
// their narrowed members are filled again. Three functions at 0x100, 0x100 and 0x200 give one
// group, at 0x100; nodes at address 0 join none.
void CZpObjModuleFormat::MakeSameAdrGroupNodes(ZpNodeList& list, bool narrowed) {
    if (GetProgramKind() != 7) return;
    std::vector<uint64_t> order;
    std::unordered_map<uint64_t, ZpNodeList> byAddress;
    for (const ZpSymNode& n : list) {
        if (n.address == 0) continue;
        auto [it, added] = byAddress.try_emplace(n.address);
        // The hash map has no fixed order, so first-seen addresses are noted apart. Groups are
        // made, and their names entered in the name map, in list order.
        if (added) order.push_back(n.address);
        it->second.Add(n);
    }
    if (!narrowed) {
        ClearSameAdrGroups();
        for (uint64_t a : order)
            if (byAddress[a].GetSize() >= 2) MakeSameAdrGroupNode(m_groups, byAddress[a]);
    } else {
        for (auto& [a, p] : m_groups.byAddress) p->narrowedMembers->RemoveAll();
        for (uint64_t a : order) {
            auto it = m_groups.byAddress.find(a);
            // A narrowed list adds members to groups of the full list but makes no new ones. One
            // narrowed member is enough to bring its group into withNarrowed.
            if (it == m_groups.byAddress.end()) continue;
            for (const ZpSymNode& n : byAddress[a]) it->second->narrowedMembers->Add(n);
            m_narrowedSets[0].insert(it->second->group.m_Id);
        }
    }
    // Both flat lists hold copies of the group nodes. A later change to a group in byAddress does
    // not reach them, which is why ModifyDetectedNode walks them separately.
    m_groups.all.RemoveAll();
    m_groups.withNarrowed.RemoveAll();
    for (auto& [a, p] : m_groups.byAddress) {
        m_groups.all.Add(p->group);
        if (!p->narrowedMembers->IsEmpty()) m_groups.withNarrowed.Add(p->group);
    }
    if (!m_srcBuild) RaiseNodeMapsChangedFlag();
}

ZpParentNode* CZpObjModuleFormat::GetSameAdrGroupNode(const ZpSymNode& node) {
    if (!IsFunctionSymbolKind(FoldSymbolKind(node.kind)) && node.kind != ZK_AFN && node.kind != ZK_UAFN) return nullptr;
    auto it = m_groups.byAddress.find(node.address);
    return it == m_groups.byAddress.end() ? nullptr : it->second.get();
}

void CZpObjModuleFormat::GetNSameAdrGroupNodes(ZpNodeList*& out, bool full) {
    out = full ? &m_groups.all : &m_groups.withNarrowed;
}

std::vector<ZpParentNode*> CZpObjModuleFormat::GetRelatedEntries(uint64_t sourceId) {
    std::vector<ZpParentNode*> out;
    for (auto& [a, p] : m_groups.byAddress) {
        auto it = p->perSource.find(sourceId);
        if (it != p->perSource.end()) out.push_back(it->second.get());
    }
    return out;
}

// For a node that is not of a group kind, out is left as the caller set it. For a group kind
// without a group at its address it becomes null.
void CZpObjModuleFormat::GetNSameAdrFunctions(const ZpSymNode& node, ZpNodeList*& out, bool full) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    if (node.kind != ZK_AFN && node.kind != ZK_UAFN) return;
    auto it = m_groups.byAddress.find(node.address);
    if (it == m_groups.byAddress.end()) {
        out = nullptr;
        return;
    }
    out = full ? it->second->members.get() : it->second->narrowedMembers.get();
}

std::map<uint64_t, std::unique_ptr<ZpParentNode>>* CZpObjModuleFormat::GetNSameAdrFunctionsInSrc(
    const ZpSymNode& node) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    auto it = m_groups.byAddress.find(node.address);
    return it == m_groups.byAddress.end() ? nullptr : &it->second->perSource;
}

// Sorting puts equal names side by side, so one pass can keep the first of each run. Nodes 1, 2
// and 3 named a, a and b leave 1 and 3 in the output, and the bimap ties 2 to 1. The input list
// itself is reordered.
void CZpObjModuleFormat::MakeNameIdUniqueList(ZpNodeList& input, ZpNodeList& output, ZpNameIdBimap* bimap) {
    SortNodesByName(input);
    uint64_t keptId = input.IsEmpty() ? 0 : input[0].m_Id;
    uint64_t keptName = 0;
    std::unordered_set<uint64_t> leftOutAddresses;
    // Without a bimap nothing is recorded, so leftOutAddresses stays empty. Labels at the address
    // of a left-out node are therefore dropped only when a bimap is given.
    auto leaveOut = [&](const ZpSymNode& n) {
        if (!bimap) return;
        bimap->insert(ZpNameIdBimap::value_type(n.m_Id, SourceNumber(n.nameId), keptId));
        leftOutAddresses.insert(n.address);
    };
    for (const ZpSymNode& n : input) {
        if (n.nameId == keptName) {
            leaveOut(n);
        } else if ((n.kind == ZK_FLA || n.kind == ZK_NLA || n.kind == ZK_UFL || n.kind == ZK_UNL) &&
                   leftOutAddresses.count(n.address)) {
            leaveOut(n);
        } else {
            output.Add(n);
            keptId = n.m_Id;
            keptName = n.nameId;
        }
    }
    // The list lives as long as the reader: a copy has no room past its nodes.
    output = ZpNodeList(output);
}

void CZpObjModuleFormat::GetNVariablesNameIdUnique(ZpNodeList*& out, bool full) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    if (m_lists[ZL_VAR_UNIQUE].IsEmpty()) {
        ZpNodeList* vars = nullptr;
        GetNVariables(vars, true);
        if (vars) MakeNameIdUniqueList(*vars, m_lists[ZL_VAR_UNIQUE], m_notUniqueVarNames.get());
    }
    out = full ? &m_lists[ZL_VAR_UNIQUE] : &m_narrowedLists[ZL_VAR_UNIQUE];
}

// A source without repeated names is answered with its plain list. Otherwise the unique list is
// made once and kept per source, and the pointer handed out is owned by that cache.
void CZpObjModuleFormat::GetDSymbolsInSourceNameIdUnique(uint64_t sourceId, ZpNodeList*& out) {
    if (!NeedMap(0)) Internal(__PRETTY_FUNCTION__);
    if (!FindNotUniqueNameId(sourceId)) {
        GetDSymbolsInSource(sourceId, out);
        return;
    }
    auto it = m_uniqueInSourceCache.find(sourceId);
    if (it != m_uniqueInSourceCache.end()) {
        out = it->second.get();
        return;
    }
    ZpNodeList* plain = nullptr;
    GetDSymbolsInSource(sourceId, plain);
    auto list = std::make_unique<ZpNodeList>();
    if (plain) MakeNameIdUniqueList(*plain, *list, nullptr);
    out = list.get();
    m_uniqueInSourceCache[sourceId] = std::move(list);
}

namespace {
// Nodes are held by value in several places, so a new kind must also be written to the node map.
// Kinds 16 to 18 and their partners 25 to 27 go to map 1, the rest to map 0.
void StoreKind(CZpObjModuleFormat& r, const ZpSymNode& node, bool labelKind) {
    ZpNodeMap* map = labelKind ? r.m_nodeMaps[1].get() : r.m_nodeMaps[0].get();
    if (!map) return;
    auto it = map->find(node.m_Id);
    if (it != map->end()) it->second.kind = node.kind;
}
}  // namespace

bool CZpObjModuleFormat::SetDetectedKind(ZpSymNode& node) {
    const int k = Detected(node.kind);
    if (k < 0) return false;
    node.kind = static_cast<uint8_t>(k);
    StoreKind(*this, node, k >= 16 && k <= 18);
    return true;
}

bool CZpObjModuleFormat::SetUndetectedKind(ZpSymNode& node) {
    const int k = Undetected(node.kind);
    if (k < 0) return false;
    node.kind = static_cast<uint8_t>(k);
    StoreKind(*this, node, k >= 25 && k <= 27);
    return true;
}

// A call without a target, or one from a function to itself, relates nothing. A function whose
// sole call is recursive is thus not marked as related.
void CZpObjModuleFormat::AddRelatedOfCallInf(const Zp_CallInf* calls, size_t count,
                                             std::unordered_set<uint64_t>& related) {
    for (const Zp_CallInf& c : std::span(calls, count))
        if (c.toNode != 0 && c.toNode != c.fromNode) {
            related.insert(c.fromNode);
            related.insert(c.toNode);
        }
}

std::size_t CZpObjModuleFormat::ModifyDetectedNode(CZpObjModuleFormat* reader, bool promote,
                                                   const ZpArray<Zp_CallInf>* calls, bool full) {
    if (!reader) return 0;
    std::unordered_set<uint64_t> related;
    if (calls && calls->GetSize() > 0)
        AddRelatedOfCallInf(calls->GetData(), static_cast<size_t>(calls->GetSize()), related);
    return ModifyDetectedNode(reader, promote, std::move(related), full);
}

// Gives related nodes their detected kind and all others the undetected one. The set is taken by
// value because it grows: members of a related group are added, so the lists walked afterwards
// treat them as related too. The result counts kind changes, and a node held in several lists can
// count more than once.
std::size_t CZpObjModuleFormat::ModifyDetectedNode(CZpObjModuleFormat* reader, bool promote,
                                                   std::unordered_set<uint64_t> related, bool full) {
    if (!reader) return 0;
    std::size_t changed = 0;
    ZpNodeList* functions = nullptr;
    ZpNodeList* variables = nullptr;
    reader->GetNFunctionsNameIdUnique(functions, full);
    reader->GetNVariablesNameIdUnique(variables, full);
    for (auto& [a, p] : reader->m_groups.byAddress) {
        if (related.count(p->group.m_Id)) {
            if (promote) changed += reader->SetDetectedKind(p->group);
            for (ZpSymNode& m : *p->members) {
                related.insert(m.m_Id);
                changed += reader->SetDetectedKind(m);
            }
        } else {
            changed += reader->SetUndetectedKind(p->group);
            for (ZpSymNode& m : *p->members) changed += reader->SetUndetectedKind(m);
        }
    }
    for (ZpNodeList* list : {&reader->m_groups.all, &reader->m_groups.withNarrowed, functions, variables}) {
        if (!list) continue;
        for (ZpSymNode& n : *list) {
            if (!related.count(n.m_Id))
                changed += reader->SetUndetectedKind(n);
            else if (promote)
                changed += reader->SetDetectedKind(n);
        }
    }
    return changed;
}
