// The path walks of the call graph that mark rather than draw: the caller and
// callee paths of a selected node into its impact graph, the reach of the
// roots that decides lost impact, folding of callee trees and the root-path
// test behind the checked fold. They work on graphs and on one walk-state
// object, so a view holds the state and calls them without any window.
//
// Every walk keeps its own stack instead of recursing: call chains of real
// programs can be far deeper than the thread's stack.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;
struct NodeLink;

// Pairs (source key, target key) already drawn or recorded.
using NodePairSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The node ids a call-relation scope lets the walk on the conditions' side
// reach; direction 0 restricts the callee walk, 1 the caller walk.
struct CallRelationScopeSet {
    std::set<std::uint64_t> ids;
    std::uint8_t direction = 0;
};

// Walk modes: which record a pair goes to.
enum PathWalkMode : int {
    kWalkIntoPathNodes1 = 0,  // nodes of build 1's own graph
    kWalkIntoPathNodes2 = 1,  // nodes of build 2's own graph
    kWalkIntoImpactGraph = 2,
};

class PathWalkState {
public:
    // The table holds the impact graphs the pairs go to and the build-1 and
    // build-2 graphs of a comparison; not owned, may be null (then the walks
    // only fill the path maps).
    explicit PathWalkState(CCallGraphTable* table) : m_table(table) {}

    // ---- state the view keeps between walks ----
    std::set<CGraphNode*> walkVisited;
    std::map<std::uint64_t, CGraphNode*> pathNodes1, pathNodes2;
    std::set<CGraphNode*> impactMemo;  // roots of the reach walk
    std::map<std::uint64_t, bool> rootPathMemo;
    std::int32_t markDepthCallee = -1, markDepthCaller = -1;  // -1 no limit
    std::int32_t drawDepthCallee = -1, drawDepthCaller = -1;
    std::int32_t depthOverrideCallee = -2, depthOverrideCaller = -2;  // -2 none
    const CallRelationScopeSet* searchScope = nullptr;
    bool showVariables = true;

    // Marking walks from node at depth: each link within the marking depth
    // enters its pair by mode; a scope stops the walk at its nodes (flag 0x80
    // on their impact copy). The walk itself ends at the drawing depth.
    void WalkCalleePaths(CGraphNode* node, std::int32_t depth, std::uint64_t key, int mode);
    void WalkCallerPaths(CGraphNode* node, std::int32_t depth, std::uint64_t key, int mode);

    // The impact graph of key gets node's caller and callee paths and node
    // itself; with two builds compared its nodes get the marks 0x8000 (not
    // on build 1's paths), 0x10000 (not on build 2's), and 0x20000 (lost
    // impact) where no root reaches them, its edges 0x20 likewise.
    void MarkNodePaths(CGraphNode* node, std::uint64_t key);
    // Clears 0x20000 on the nodes and 0x20 on the edges that x reaches.
    void MarkReachableFromRoot(CGraphAttribute& graph, CGraphNode* x);
    // Sets (or clears) flag 0x4 on the callee tree below link; unless noCheck,
    // a callee that still hangs below a caller-less node through callers
    // other than the folded node and parent stays as it is. Unfolding stops
    // below a node that is folded itself (0x2).
    void MarkCalleeTree(const NodeLink& link, bool set, bool noCheck, std::uint64_t foldedKey, CGraphNode* parent);
    // Whether node reaches a node without callers through caller links that
    // avoid excludedId and excludedNode; rootPathMemo holds the answers.
    bool HasRootPathAvoiding(CGraphNode* node, std::uint64_t excludedId, const CGraphNode* excludedNode);

    CCallGraphTable* Table() const { return m_table; }

private:
    void Walk(CGraphNode* node, std::int32_t depth, std::uint64_t key, int mode, bool callers);

    CCallGraphTable* m_table;
};
