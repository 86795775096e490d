// The table's registries of impact, per-class and per-file graphs, and the
// copies of main-graph nodes and relations into an impact graph.
#include <new>

#include "callgraph/callgraph_table.h"
#include "framework/zep_memory.h"

namespace {

// Looks the key up in one of the table's graph maps and, when create is true, fills a missing or
// null entry. The owner key is written only when the graph is made here, so a later call with
// another owner leaves it alone. Callers pass their own name and line so that a memory report
// points at them. Null means either that nothing was found with create false, or that memory ran
// out.
template <class Map>
CGraphAttribute* FindOrCreate(Map& map, std::uint64_t key, std::uint64_t owner, bool create, const char* func,
                              int line) {
    if (auto it = map.find(key); it != map.end() && it->second) return it->second.get();
    if (!create) return nullptr;
    try {
        auto& slot = map[key];
        if (!slot) slot.reset(new CGraphAttribute());
        slot->ownerKey = owner;
        return slot.get();
    } catch (const std::bad_alloc&) {
        // map[key] may already have made an empty slot when the graph's allocation threw; erasing
        // it keeps null entries out of the map.
        map.erase(key);
        ReportMemoryException(func, line);
        return nullptr;
    }
}

// Level and flags are left out on purpose: the callers set the level themselves and merge flags
// bit by bit through FollowFlags.
void CopyImpactFields(CGraphNode& to, const CGraphNode& from) {
    to.symbolId1 = from.symbolId1;
    to.symbolId2 = from.symbolId2;
    to.nameId = from.nameId;
    to.size = from.size;
    to.width = from.width;
    to.height = from.height;
    to.kind = from.kind;
    to.stackSize = from.stackSize;
}

// Copies the masked bits, cleared ones included, and keeps the rest. With to 0110, from 1001 and
// mask 0011 the result is 0101.
void FollowFlags(CGraphNode& to, const CGraphNode& from, std::uint32_t mask) {
    to.flags = (to.flags & ~mask) | (from.flags & mask);
}

}  // namespace

CGraphAttribute* CCallGraphTable::getGraphAttributeImpact(std::uint64_t key) {
    return FindOrCreate(impactGraphs, key, key, true, "CCallGraphTable::getGraphAttributeImpact", __LINE__);
}

CGraphAttribute* CCallGraphTable::getGraphAttributeNodeInClass(std::uint64_t classNameId) {
    return FindOrCreate(perClassGraphs, classNameId, classNameId, true, "CCallGraphTable::getGraphAttributeNodeInClass",
                        __LINE__);
}

// With noCreate a missing graph gives null and the map stays unchanged.
CGraphAttribute* CCallGraphTable::getGraphAttributeNodeInClassImpact(std::uint64_t keyPlusClass, bool noCreate) {
    return FindOrCreate(perClassImpactGraphs, keyPlusClass, keyPlusClass, !noCreate,
                        "CCallGraphTable::getGraphAttributeNodeInClassImpact", __LINE__);
}

// Key 0 has no graph here, and the graph's owner key is set to 0 rather than to the map key.
CGraphAttribute* CCallGraphTable::getGraphAttributeClassImpact(std::uint64_t key) {
    if (key == 0) return nullptr;
    return FindOrCreate(classImpactGraphs, key, 0, true, "CCallGraphTable::getGraphAttributeClassImpact", __LINE__);
}

CGraphAttribute* CCallGraphTable::getGraphAttributeNodeInFile(std::uint64_t fileNumber) {
    return FindOrCreate(perFileGraphs, fileNumber, fileNumber, true, "CCallGraphTable::getGraphAttributeNodeInFile",
                        __LINE__);
}

CGraphAttribute* CCallGraphTable::getGraphAttributeNodeInFileImpact(std::uint64_t keyPlusFile) {
    return FindOrCreate(perFileImpactGraphs, keyPlusFile, keyPlusFile, true,
                        "CCallGraphTable::getGraphAttributeNodeInFileImpact", __LINE__);
}

CGraphAttribute* CCallGraphTable::getGraphAttributeFileImpact(std::uint64_t key) {
    if (key == 0) return nullptr;
    return FindOrCreate(fileImpactGraphs, key, 0, true, "CCallGraphTable::getGraphAttributeFileImpact", __LINE__);
}

// Never creates a graph. The shared pointer keeps the graph alive for its holder even after the
// map drops the entry.
std::shared_ptr<CGraphAttribute> CCallGraphTable::ShareGraphOfClass(std::uint64_t classNameId) {
    auto it = perClassGraphs.find(classNameId);
    return it == perClassGraphs.end() ? nullptr : it->second;
}

std::shared_ptr<CGraphAttribute> CCallGraphTable::ShareGraphOfFile(std::uint64_t fileNumber) {
    auto it = perFileGraphs.find(fileNumber);
    return it == perFileGraphs.end() ? nullptr : it->second;
}

QObject* CCallGraphTable::FindImpactView(std::uint64_t key) const {
    auto it = keyToView.find(key);
    return it == keyToView.end() ? nullptr : it->second;
}

// Layouts are stopped before Clear because they may still be working on the nodes it removes. A
// key without a graph gets an empty one, unlike in ReleaseImpactGraph, which also drops the entry.
void CCallGraphTable::ResetImpactGraph(std::uint64_t key) {
    if (QObject* view = FindImpactView(key)) ForceExitLayout(view);
    CGraphAttribute* graph = getGraphAttributeImpact(key);
    if (!graph) return;
    // An exchange may lay the graph out for a view that has left the map.
    ForceExitLayoutOfGraph(graph);
    graph->Clear();
}

void CCallGraphTable::ReleaseImpactGraph(std::uint64_t key) {
    if (QObject* view = FindImpactView(key)) ForceExitLayout(view);
    auto it = impactGraphs.find(key);
    if (it == impactGraphs.end()) return;
    if (it->second) {
        ForceExitLayoutOfGraph(it->second.get());
        it->second->Clear();
    }
    impactGraphs.erase(it);
}

// Adds the node or, if the walks already brought it in, overwrites its level and fields.
// MarkNodePaths relies on this to put the start node back at level 0.
void CCallGraphTable::AddImpactNode(std::uint64_t key, const CGraphNode* node, std::int32_t level) {
    if (!node) return;
    CGraphAttribute* impact = getGraphAttributeImpact(key);
    if (!impact) return;
    CGraphNode* copy = impact->newNode(node->key);
    if (!copy) return;
    CopyImpactFields(*copy, *node);
    copy->level = level;
    copy->flags |= CGraphNode::kSelected;
    FollowFlags(*copy, *node, CGraphNode::kMarkSource | CGraphNode::kMarkTarget);
}

// Keeps a main-graph call site only if its host, caller and callee are all in the impact graph, so
// it must run after the last node was added.
void CCallGraphTable::AddImpactCallSites(std::uint64_t key) {
    if (!m_main) return;
    CGraphAttribute* impact = getGraphAttributeImpact(key);
    if (!impact) return;
    try {
        for (const CGraphAttribute::CallSite& site : m_main->callSites)
            if (impact->FindNode(site.host) && impact->FindNode(site.caller) && impact->FindNode(site.callee))
                impact->callSites.insert(site);
        impact->callSites.Seal();
    } catch (const std::bad_alloc&) {
        // Without all its sites a step counts by its kinds, as before.
        impact->callSites.clear();
    }
}

// Records one relation, source calling target, with both end nodes. The source gets level and the
// target level + 1, so level -1 puts a caller at -1 and its callee at 0. A node met in several
// pairs keeps the level written last.
void CCallGraphTable::AddImpactPair(std::uint64_t key, const CGraphNode* source, const CGraphNode* target,
                                    std::int32_t level, std::uint8_t bits) {
    if (!source || !target) return;
    CGraphAttribute* impact = getGraphAttributeImpact(key);
    if (!impact) return;
    CGraphNode* p = impact->newNode(source->key);
    if (!p) return;
    CGraphNode* q = impact->newNode(target->key);
    if (!q) return;
    CopyImpactFields(*p, *source);
    CopyImpactFields(*q, *target);
    p->level = level;
    q->level = level + 1;
    constexpr std::uint32_t marks = CGraphNode::kMarkSource | CGraphNode::kMarkTarget;
    constexpr std::uint32_t detection = CGraphNode::kDetectedOnlyIn1 | CGraphNode::kDetectedOnlyIn2;
    FollowFlags(*p, *source, marks);
    FollowFlags(*q, *target, marks);
    // Both keys being equal yields one node, and only then are the self-call marks taken over. Its
    // level is then level + 1, as q is written after p.
    if (p == q) FollowFlags(*p, *source, CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2);
    FollowFlags(*p, *source, detection);
    FollowFlags(*q, *target, detection);
    // Without a main-graph edge (links of source members) the edge has no
    // kinds and only the impact mark and the walk's bit.
    std::uint32_t kinds = 0;
    std::uint8_t flags = 0;
    if (m_main)
        if (const CEdge* e = m_main->FindEdge(source->key, target->key)) {
            kinds = e->kinds;
            flags = e->flags;
        }
    impact->addEdgeWithFlags(p->key, q->key, kinds, static_cast<std::uint8_t>(flags | CEdge::kImpact | bits), 0);
}
