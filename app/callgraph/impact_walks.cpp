/*
 * Follows call relations up and down from a chosen node, records what it meets, and derives impact
 * marks, folding marks and counters from graphs. MarkNodePaths drives the path walks: Walk fills
 * the impact graph through the table, and when comparing it also collects each build's path nodes,
 * after which MarkReachableFromRoot takes the lost mark off what is still connected. Folding is
 * separate: MarkCalleeTree asks HasRootPathAvoiding whether a node can still be reached another
 * way. The traversals keep their own stacks instead of recursing, so deep graphs don't exhaust the
 * thread's stack. Walk, MarkReachableFromRoot and MarkCalleeTree share walkVisited and don't clear
 * it, so it must be cleared before each independent walk.
 */
#include "callgraph/impact_walks.h"

#include <exception>
#include <vector>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"

namespace {

bool IsComparing() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

// Kinds whose loss of impact the comparison already shows otherwise.
bool KeepsLostMark(const CGraphNode* n) {
    return (n->flags & (CGraphNode::kDetectedOnlyIn1 | CGraphNode::kImpact2)) || n->IsDeletedKind();
}

// Properties and events count with the fields; the rest by its metrics group.
int CounterClassOf(unsigned kind) {
    if (kind == 70 || kind == 71) return GraphCounters::kFields;
    using G = ZpMetricsGroup;
    switch (MetricsGroupOfKind(kind)) {
        case G::kMethod: return GraphCounters::kMethods;
        case G::kStaticMethod: return GraphCounters::kStaticMethods;
        case G::kUndetectedMethod: return GraphCounters::kUndetectedMethods;
        case G::kUndetectedStaticMethod: return GraphCounters::kUndetectedStaticMethods;
        case G::kField: return GraphCounters::kFields;
        case G::kStaticField: return GraphCounters::kStaticFields;
        case G::kUndetectedField: return GraphCounters::kUndetectedFields;
        case G::kUndetectedStaticField: return GraphCounters::kUndetectedStaticFields;
        // UpdateGraphCounts skips the class counters for -1 but still counts the node in the
        // totals.
        default: return -1;
    }
}

}  // namespace

// ---- path walks ----

void PathWalkState::WalkCalleePaths(CGraphNode* node, std::int32_t depth, std::uint64_t key, int mode) {
    Walk(node, depth, key, mode, false);
}

void PathWalkState::WalkCallerPaths(CGraphNode* node, std::int32_t depth, std::uint64_t key, int mode) {
    Walk(node, depth, key, mode, true);
}

// Depth-first walk over callers or callees. Relations are recorded before the visited check in
// enter, so one that closes a cycle is kept although its far node isn't walked again.
void PathWalkState::Walk(CGraphNode* start, std::int32_t startDepth, std::uint64_t key, int mode, bool callers) {
    const std::int32_t override = callers ? depthOverrideCaller : depthOverrideCallee;
    // An override of -2 means none is set; a negative limit means unlimited. With a walk limit of
    // 3, nodes at depths 0, 1 and 2 are expanded. Relations past the mark limit are followed but
    // not recorded.
    const std::int32_t walkLimit = override != -2 ? override : (callers ? drawDepthCaller : drawDepthCallee);
    const std::int32_t markLimit = override != -2 ? override : (callers ? markDepthCaller : markDepthCallee);
    const bool scoped = searchScope && searchScope->direction == (callers ? 1 : 0);

    struct Frame {
        CGraphNode* node;
        std::int32_t depth;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](CGraphNode* n, std::int32_t depth) {
        if (!n) return;
        if (walkLimit >= 0 && depth >= walkLimit) return;
        if (!walkVisited.insert(n).second) return;
        stack.push_back({n, depth, 0});
    };
    enter(start, startDepth);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const NodeLinks& links = callers ? f.node->callers : f.node->callees;
        if (f.next >= links.size()) {
            stack.pop_back();
            continue;
        }
        // Copied out of the frame because enter may grow the stack and leave f dangling.
        CGraphNode* node = f.node;
        const std::int32_t depth = f.depth;
        CGraphNode* linked = links[f.next++].node;
        if (!linked) continue;
        if (linked->IsVariableKind() && !showVariables) continue;
        if (markLimit < 0 || depth < markLimit) {
            const bool inScope = scoped && searchScope->ids.count(linked->key);
            if (scoped && !inScope) continue;
            if (mode == kWalkIntoPathNodes1) {
                pathNodes1[node->key] = node;
                pathNodes1[linked->key] = linked;
            } else if (mode == kWalkIntoPathNodes2) {
                pathNodes2[node->key] = node;
                pathNodes2[linked->key] = linked;
            } else if (m_table) {
                // Source must be the calling side, so the caller walk swaps the pair and counts
                // levels downward: depth 0 puts the caller at -1 and the node at 0, depth 1 gives
                // -2 and -1.
                if (callers)
                    m_table->AddImpactPair(key, linked, node, -(depth + 1), 0x2);
                else
                    m_table->AddImpactPair(key, node, linked, depth, 0x4);
            }
            // A link inside the search scope is an end point: it is recorded and flagged but not
            // entered.
            if (inScope) {
                if (m_table)
                    if (CGraphAttribute* g = m_table->getGraphAttributeImpact(key))
                        if (CGraphNode* copy = g->FindNode(linked->key)) copy->flags |= CGraphNode::kPathWalk;
                continue;
            }
        }
        enter(linked, depth + 1);
    }
}

void PathWalkState::MarkNodePaths(CGraphNode* node, std::uint64_t key) {
    if (!node) return;
    walkVisited.clear();
    WalkCalleePaths(node, 0, key, kWalkIntoImpactGraph);
    // The start node is already in the set after the callee walk; without clearing, the caller
    // walk would stop at once.
    walkVisited.clear();
    WalkCallerPaths(node, 0, key, kWalkIntoImpactGraph);
    if (!m_table) return;
    // Comes after the walks so that level 0 wins over a level a cycle gave the start node, and so
    // that a node without relations still appears.
    m_table->AddImpactNode(key, node, 0);
    m_table->AddImpactCallSites(key);
    if (!IsComparing()) return;
    CGraphAttribute* impact = m_table->getGraphAttributeImpact(key);
    if (!impact) return;

    // Each build's graph has its own node for the key, so the walk starts from that one and fills
    // only that build's path map.
    const std::pair<CGraphAttribute*, int> builds[] = {{m_table->Build1Graph(), kWalkIntoPathNodes1},
                                                        {m_table->Build2Graph(), kWalkIntoPathNodes2}};
    for (const auto& [graph, mode] : builds) {
        CGraphNode* own = graph ? graph->FindNode(node->key) : nullptr;
        if (!own) continue;
        walkVisited.clear();
        WalkCalleePaths(own, 0, key, mode);
        walkVisited.clear();
        WalkCallerPaths(own, 0, key, mode);
    }

    const CGraphNode* selected = impact->FindNode(node->key);
    const bool added = selected && (selected->kind == 4 || selected->kind == 5 || selected->kind == 17);
    // Every node starts as lost, and the walks below clear the mark again. This loop must finish
    // first, both for that reason and because KeepsLostMark reads the kImpact2 bit set here.
    for (auto& [k, m] : impact->nodes) {
        // The roots are nodes on the caller side, nodes nobody calls, and the selected node
        // itself.
        if (m->level < 0 || m->callers.empty() || k == node->key) impactMemo.insert(m.get());
        // kImpact1 means absent from build 1's paths, and kImpact2 absent from build 2's. An empty
        // map marks nothing, as there is no path to compare with.
        if (!added && !pathNodes1.empty() && !pathNodes1.count(k)) m->flags |= CGraphNode::kImpact1;
        if (!pathNodes2.empty() && !pathNodes2.count(k)) m->flags |= CGraphNode::kImpact2;
        m->flags |= CGraphNode::kImpactLost;
    }
    for (CGraphNode* root : impactMemo) {
        walkVisited.clear();
        MarkReachableFromRoot(*impact, root);
    }
}

// Clears the lost mark on both ends of each relation it can follow, and the impact bit on the
// edge, so edges that keep the bit are those no root reached. KeepsLostMark protects a node's mark
// but doesn't stop the walk there.
void PathWalkState::MarkReachableFromRoot(CGraphAttribute& graph, CGraphNode* x) {
    struct Frame {
        CGraphNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](CGraphNode* n) {
        if (n && walkVisited.insert(n).second) stack.push_back({n, 0});
    };
    enter(x);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.node->callees.size()) {
            stack.pop_back();
            continue;
        }
        CGraphNode* from = f.node;
        const NodeLink& link = from->callees[f.next++];
        CGraphNode* to = link.node;
        if (!to) continue;
        CEdge* edge = graph.FindEdge(from->key, to->key);
        if (!edge) continue;
        // A relation of build 1 alone carries no impact toward the callees.
        if ((link.flags & (NodeLink::kBuild1 | NodeLink::kBuild2)) == NodeLink::kBuild1 && to->level > 0) continue;
        if (!KeepsLostMark(from)) from->flags &= ~CGraphNode::kImpactLost;
        if (!KeepsLostMark(to)) to->flags &= ~CGraphNode::kImpactLost;
        edge->flags &= static_cast<std::uint8_t>(~CEdge::kImpact);
        enter(to);
    }
}

// Sets or clears kFoldedAway on the callees below a folded node. Unless noCheck is true, a node
// that has another way up to a root is left as it is, and its callees aren't visited through it.
void PathWalkState::MarkCalleeTree(const NodeLink& first, bool set, bool noCheck, std::uint64_t foldedKey,
                                   CGraphNode* firstParent) {
    struct Frame {
        CGraphNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto visit = [&](CGraphNode* x, CGraphNode* parent) {
        if (!x || walkVisited.count(x)) return;
        if (!noCheck) {
            // The answers depend on the excluded parent, so those for an earlier node can't be
            // reused.
            rootPathMemo.clear();
            if (HasRootPathAvoiding(x, foldedKey, parent)) return;
        }
        walkVisited.insert(x);
        if (set)
            x->flags |= CGraphNode::kFoldedAway;
        else
            x->flags &= ~CGraphNode::kFoldedAway;
        // When unfolding, a node that is itself folded reappears, but what lies below it stays
        // hidden.
        if (!set && (x->flags & CGraphNode::kFolded)) return;
        stack.push_back({x, 0});
    };
    visit(first.node, firstParent);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.node->callees.size()) {
            stack.pop_back();
            continue;
        }
        CGraphNode* parent = f.node;
        CGraphNode* child = parent->callees[f.next++].node;
        visit(child, parent);
    }
}

// Searches upward for a root, skipping the excluded key and node. If X is called by the folded F
// and by M, which has no callers, the answer is true; if F is its only caller, it is false. A
// start without callers also gives false.
bool PathWalkState::HasRootPathAvoiding(CGraphNode* start, std::uint64_t excludedId, const CGraphNode* excludedNode) {
    if (!start) return false;
    struct Frame {
        CGraphNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    // A provisional false makes a cycle back to this node count as no path instead of looping
    // forever.
    rootPathMemo[start->key] = false;
    stack.push_back({start, 0});
    bool returned = false, childAnswer = false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        // Takes up the answer of the caller frame just popped; f.next already points past that
        // caller, so a false answer moves on to the next one.
        bool answer = returned && childAnswer;
        returned = false;
        bool descended = false;
        while (!answer && f.next < f.node->callers.size()) {
            CGraphNode* caller = f.node->callers[f.next++].node;
            if (!caller || caller->key == excludedId || (excludedNode && caller->key == excludedNode->key)) continue;
            // A node that calls itself counts as a root.
            if (caller == f.node) {
                answer = true;
                break;
            }
            auto memo = rootPathMemo.find(caller->key);
            if (memo != rootPathMemo.end()) {
                answer = memo->second;
                continue;
            }
            if (caller->callers.empty()) {
                answer = true;
                break;
            }
            rootPathMemo[caller->key] = false;
            stack.push_back({caller, 0});
            descended = true;
            break;
        }
        if (descended) continue;
        rootPathMemo[stack.back().node->key] = answer;
        stack.pop_back();
        if (stack.empty()) return answer;
        returned = true;
        childAnswer = answer;
    }
    return false;
}

// ---- whole-graph operations of the table ----

void CCallGraphTable::CopyGraphInto(const CGraphAttribute& source, CGraphAttribute& target) {
    // Clearing the target would otherwise destroy the source before it is copied.
    if (&source == &target) return;
    target.Clear();
    for (const auto& [key, node] : source.nodes) target.newNode(*node);
    // addEdge is told only whether an edge has any flag set, not which ones.
    for (const auto& [key, list] : source.edges)
        for (const auto& e : list->edges) target.addEdge(e->source, e->target, e->kinds, e->flags != 0, 0);
}

void CCallGraphTable::UpdateGraphCounts(CGraphAttribute* graph) {
    if (!graph) return;
    GraphCounters& c = graph->counters;
    // Starting from zero lets the counts be refreshed repeatedly without adding up.
    c = GraphCounters();
    const bool comparing = IsComparing();
    for (const auto& [key, list] : graph->edges) {
        if (!comparing) {
            c.relations[0] += list->edges.size();
            continue;
        }
        for (const auto& e : list->edges) {
            // An edge with both build bits or with neither counts on both sides; one with a single
            // bit counts only for its build.
            const std::uint8_t presence = e->flags & (CEdge::kBuild1 | CEdge::kBuild2);
            if (presence != CEdge::kBuild2) ++c.relations[0];
            if (presence != CEdge::kBuild1) ++c.relations[1];
        }
    }
    for (const auto& [key, node] : graph->nodes) {
        const CGraphNode& n = *node;
        unsigned k = 0;
        try {
            if (n.symbolId1)
                k = Symbols(0).Kind(n.symbolId1);
            else if (n.symbolId2)
                k = Symbols(1).Kind(n.symbolId2);
        } catch (const std::exception&) {
            k = 0;
        }
        const int cls = CounterClassOf(k);
        bool side1 = true, side2 = false;
        if (comparing) {
            // Tested before the second-side case, so a node with both kImpact1 and kImpact2 has
            // its class counted on the first side only.
            if (n.kind == 2 || n.kind == 3 || n.kind == 18 || (n.flags & CGraphNode::kImpact2)) {
                side1 = true;
            } else if (n.kind == 4 || n.kind == 5 || n.kind == 17 || (n.flags & CGraphNode::kImpact1)) {
                side1 = false;
                side2 = true;
            } else {
                side2 = true;
            }
        }
        if (cls >= 0) {
            if (side1) ++c.classes[0][cls];
            if (side2) ++c.classes[1][cls];
        }
        const std::uint32_t lost = CGraphNode::kDetectedOnlyIn1 | CGraphNode::kImpact2 | CGraphNode::kImpactLost;
        // Kind 2 counts whatever its symbol is; other nodes need a function symbol and one of the
        // lost flags.
        if (n.kind == 2 || (IsFunctionSymbolKind(k) && (n.flags & lost))) ++c.deletedFunctions;
        if (!comparing) {
            ++c.nodes[0];
        } else {
            // The totals leave out only kind 17 on the first side and kind 18 on the second, so a
            // kind 4 node is in both totals though its class counts on one side.
            if (n.kind != 17) ++c.nodes[0];
            if (n.kind != 18) ++c.nodes[1];
        }
    }
}
