// Preparation of graphs for the builders and views: the exclusion list, the
// ends of the user's node relation rules, and the edges of same-address
// groups expanded for the file graph.
#include <algorithm>
#include <set>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "project/delete_node_list.h"

namespace {

// A listed key is excluded only while its flag is set; an entry with flag 0 leaves the node in.
bool IsExcluded(std::uint64_t key) {
    const DeleteNodeList& list = TheDeleteNodeList();
    auto it = list.entries.find(key);
    return it != list.entries.end() && it->second.flag != 0;
}

void DropLinks(NodeLinks& links) {
    // Reads the key through the link, so a node removed earlier in the same pass must still exist;
    // m_removedNodes sees to that. Links without a node are kept.
    links.EraseIf([](const NodeLink& l) { return l.node && IsExcluded(l.node->key); });
}

}  // namespace

void CCallGraphTable::RemoveExcludedNodes(CGraphAttribute* graph) {
    if (!graph) return;
    for (auto it = graph->nodes.begin(); it != graph->nodes.end();) {
        if (IsExcluded(it->first)) {
            // Kept alive: the access table of this build may still name it.
            m_removedNodes.push_back(std::move(it->second));
            it = graph->nodes.erase(it);
            continue;
        }
        DropLinks(it->second->callees);
        DropLinks(it->second->callers);
        ++it;
    }
    for (auto it = graph->edges.begin(); it != graph->edges.end();) {
        if (IsExcluded(it->first)) {
            m_removedEdges.push_back(std::move(it->second));
            it = graph->edges.erase(it);
            continue;
        }
        auto& list = it->second->edges;
        for (auto e = list.begin(); e != list.end();) {
            if (IsExcluded((*e)->target)) {
                m_removedEdgeRecords.emplace_back();
                e = list.release(e, m_removedEdgeRecords.back());
            } else {
                ++e;
            }
        }
        ++it;
    }
    if (graph->focusNode && IsExcluded(graph->focusNode->key)) graph->focusNode = nullptr;
}

// Gives 0 when the end was resolved and 3 for each failure, an exception included. Go by the
// result, not by out, which may already hold the found symbol when the lookup by address fails.
int CCallGraphTable::ResolveRelationEnd(const std::string& name, const std::string& file1,
                                        const std::string& file2, ZpSymNode& out, bool build2, int endFlag) {
    CallGraphSymbols& symbols = Symbols(build2 ? 1 : 0);
    const std::string& file = build2 ? file2 : file1;
    try {
        ZpSymNode found;
        if (!symbols.FindSymbol(name, file.empty() ? nullptr : &file, endFlag, found)) return 3;
        ZpSymNode group;
        out = symbols.SameAddressGroupOf(found, group) ? group : found;
        // For these kinds the symbol at the found address replaces whatever the line above chose,
        // group or not.
        if (found.kind == 16 || found.kind == 17 || found.kind == 18) {
            if (!symbols.SymbolAt(found.address, false, out)) return 3;
        }
        return 0;
    } catch (const std::exception&) {
        return 3;
    }
}

// Leaves the main graph's lists untouched: expandedEdges points at them where nothing changes and
// at lists owned by m_expansionStore elsewhere. The first pass gives source members their group's
// outgoing edges, the second adds edges to members wherever a group is a target.
bool CCallGraphTable::ExpandSameAddressEdges() {
    if (m_groupMembers.empty()) return false;
    expandedEdges.clear();
    m_expansionStore.clear();
    for (auto& [key, list] : m_main->edges) expandedEdges[key] = list.get();

    std::set<std::uint64_t> groupTargets;
    for (const auto& [groupKey, members] : m_sourceMembers) {
        const CGraphNode* v = m_main->FindNode(groupKey);
        if (!v) continue;
        // Noted before the edge lookup, since a group without edges of its own can still be a
        // target.
        groupTargets.insert(v->nameId);
        auto own = expandedEdges.find(v->key);
        if (own == expandedEdges.end()) continue;
        const CEdges* groupEdges = own->second;
        for (const CGraphNode* m : members) {
            auto& store = m_expansionStore[m->key];
            if (!store) store = std::make_unique<CEdges>(m->key);
            for (const auto& e : groupEdges->edges) store->addEdge(e->target, e->kinds, e->flags);
            // A member that already has a list in the main graph keeps it.
            expandedEdges.try_emplace(m->key, store.get());
        }
    }

    for (auto& [source, list] : expandedEdges) {
        auto fresh = std::make_unique<CEdges>(source);
        bool intoGroup = false;
        for (const auto& e : list->edges) {
            if (groupTargets.count(e->target)) {
                intoGroup = true;
                // With members M1 and M2, an edge from A to group G becomes edges to M1, M2 and G.
                if (const std::vector<CGraphNode*>* members = FindSameAddressMembers(e->target))
                    for (const CGraphNode* m : *members) fresh->addEdge(m->key, e->kinds, e->flags);
            }
            fresh->addEdge(e->target, e->kinds, e->flags);
        }
        if (!intoGroup) continue;
        // If the source is itself a member, this can free the list being replaced, so the pointer
        // is moved to the new one at once.
        m_expansionStore[source] = std::move(fresh);
        list = m_expansionStore[source].get();
    }
    return true;
}
