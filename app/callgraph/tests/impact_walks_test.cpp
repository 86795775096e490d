// Path marking into impact graphs, the loss marks of a comparison, folding,
// the root-path test, graph copies and the graph counters.
#include <string>
#include <unordered_set>

#include "callgraph/impact_walks.h"
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

// Adds the walk state to the table fixture. A test fills b1 and b2, builds the main graph from
// them and then marks paths, in that order, because the walks follow the links of the built graph.
class Walks : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        state = std::make_unique<PathWalkState>(table.get());
    }
    void TearDown() override {
        // The state was made with the table's address, so it goes before the base class takes the
        // table down.
        state.reset();
        TableTest::TearDown();
    }
    // The same id and name can go into either build or both; in1 without in2 makes a function that
    // only build 1 has.
    void Fn(std::uint64_t id, const char* name, bool in1, bool in2) {
        if (in1) b1.Add(id, 14, name, 8);
        if (in2) b2.Add(id, 14, name, 8);
    }
    CGraphAttribute& Impact(std::uint64_t key = 0) { return *table->getGraphAttributeImpact(key); }
    // Null for a name the graph does not hold, which the tests use to show that a walk did not
    // reach a function.
    CGraphNode* In(CGraphAttribute& g, const char* name) { return g.FindNode(NameIdOf(name)); }
    std::unique_ptr<PathWalkState> state;
};

TEST_F(Walks, OneBuildFillsTheImpactGraphWithoutLossMarks) {
    ProjectMode = ZEP_MODE_ANALYZE;
    Fn(1, "top", true, false);
    Fn(2, "mid", true, false);
    Fn(3, "leaf", true, false);
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 3);
    table->BuildCallGraph(false);
    // Walks both ways from mid. Levels count away from the selection, negative towards the
    // callers, so top gets -1 and leaf 1.
    state->MarkNodePaths(Node("mid"), 0);
    CGraphAttribute& g = Impact();
    ASSERT_EQ(g.nodes.size(), 3u);
    EXPECT_EQ(In(g, "top")->level, -1);
    EXPECT_EQ(In(g, "mid")->level, 0);
    EXPECT_EQ(In(g, "leaf")->level, 1);
    EXPECT_TRUE(In(g, "mid")->flags & CGraphNode::kSelected);
    // With one build there is nothing to compare, so no node may carry a mark of either build or
    // of a loss.
    for (auto& [k, n] : g.nodes)
        EXPECT_EQ(n->flags & (CGraphNode::kImpact1 | CGraphNode::kImpact2 | CGraphNode::kImpactLost), 0u);
    const CEdge* e = g.FindEdge(NameIdOf("top"), NameIdOf("mid"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & 0x22, 0x22);  // impact mark and the caller walk's bit
    // Both masks share 0x20, the impact mark; the callee walk sets 0x04 where the caller walk sets
    // 0x02.
    EXPECT_EQ(g.FindEdge(NameIdOf("mid"), NameIdOf("leaf"))->flags & 0x24, 0x24);
}

// The stack chains of an impact graph cost their steps by the call sites:
// it takes those of the main graph whose three functions it holds.
TEST_F(Walks, TheImpactGraphTakesTheCallSitesAmongItsNodes) {
    ProjectMode = ZEP_MODE_ANALYZE;
    Fn(1, "top", true, false);
    Fn(2, "mid", true, false);
    Fn(3, "leaf", true, false);
    Fn(4, "other", true, false);
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 3);
    b1.Record(kCall, 4, 3);
    table->BuildCallGraph(false);
    const std::uint64_t top = NameIdOf("top"), mid = NameIdOf("mid"), leaf = NameIdOf("leaf"), other = NameIdOf("other");
    CGraphAttribute& main = *table->MainGraph();
    // Set by hand after the build. The walk from mid goes up to top and down to leaf, but not from
    // leaf up to its other caller, so the third entry names a function outside the impact graph
    // and is left behind.
    main.callSites = {{top, top, mid}, {top, mid, leaf}, {other, other, leaf}};
    state->MarkNodePaths(Node("mid"), 0);
    const CGraphAttribute::CallSiteSet want{{top, top, mid}, {top, mid, leaf}};
    EXPECT_EQ(Impact().callSites, want);
}

// The chain n0 to n4 has four edges, and the number of edges drawn shows how deep the walk went.
TEST_F(Walks, MarkingDepthsAndOverrides) {
    ProjectMode = ZEP_MODE_ANALYZE;
    const char* names[] = {"n0", "n1", "n2", "n3", "n4"};
    for (std::uint64_t i = 0; i < 5; ++i) Fn(i + 1, names[i], true, false);
    for (std::uint64_t i = 1; i < 5; ++i) b1.Record(kCall, i, i + 1);
    table->BuildCallGraph(false);
    struct Case {
        const char* what;
        // For the first two -1 means no limit, and the smaller of the limits ends the walk. An
        // override of -2 means none; from 0 upwards it replaces both limits, so 3, 3, 0 gives no
        // edge and 1, 1, 3 gives three.
        int markCallee, drawCallee, overrideCallee;
        int pairs;
    } cases[] = {
        {"no limits", -1, -1, -2, 4},
        {"marking depth 2", 2, -1, -2, 2},
        {"drawing depth 1 ends the walk", -1, 1, -2, 1},
        {"override 0 marks nothing", 3, 3, 0, 0},
        {"override 3 replaces both", 1, 1, 3, 3},
    };
    for (const Case& c : cases) {
        // Edges of the case before would be counted again, and nodes still in walkVisited would
        // not be walked again, so both are cleared.
        table->ResetImpactGraph(0);
        state->markDepthCallee = c.markCallee;
        state->drawDepthCallee = c.drawCallee;
        state->depthOverrideCallee = c.overrideCallee;
        state->walkVisited.clear();
        state->WalkCalleePaths(Node("n0"), 0, 0, kWalkIntoImpactGraph);
        EXPECT_EQ(CountGraphEdges(Impact()), c.pairs) << c.what;
        // A node's level is its distance from n0, so the deepest one cannot lie below the number
        // of edges.
        for (auto& [k, n] : Impact().nodes) EXPECT_LE(n->level, c.pairs) << c.what;
    }
}

TEST_F(Walks, ScopeStopsTheWalkAtItsNodes) {
    ProjectMode = ZEP_MODE_ANALYZE;
    Fn(1, "cond", true, false);
    Fn(2, "other", true, false);
    Fn(3, "found", true, false);
    Fn(4, "below", true, false);
    Fn(5, "top", true, false);
    b1.Record(kCall, 1, 3);
    b1.Record(kCall, 2, 3);
    b1.Record(kCall, 3, 4);
    b1.Record(kCall, 5, 1);
    table->BuildCallGraph(false);
    // The state keeps just the address of the scope, so the scope has to live until the walk is
    // done.
    CallRelationScopeSet scope;
    scope.ids = {NameIdOf("cond")};
    scope.direction = 1;  // the callers' side holds the conditions
    state->searchScope = &scope;
    // Limits the callee side to the selected node itself, so that only the search among the
    // callers adds anything.
    state->depthOverrideCallee = 0;
    // The callers of found are cond and other. Only the path by way of cond meets a node of the
    // scope, so other is not drawn, and the walk ends at cond before it comes to top.
    state->MarkNodePaths(Node("found"), 7);
    CGraphAttribute& g = Impact(7);
    EXPECT_NE(In(g, "found"), nullptr);
    ASSERT_NE(In(g, "cond"), nullptr);
    EXPECT_TRUE(In(g, "cond")->flags & CGraphNode::kPathWalk);
    EXPECT_EQ(In(g, "other"), nullptr);
    EXPECT_EQ(In(g, "top"), nullptr);    // not past the condition node
    EXPECT_EQ(In(g, "below"), nullptr);  // level 0 on the callee side
}

class CompareWalks : public Walks {
protected:
    void SetUp() override {
        Walks::SetUp();
        // Must be set before the test body builds its graph and walks it, since both go by the
        // mode.
        ProjectMode = ZEP_MODE_COMPARE;
    }
};

TEST_F(CompareWalks, LossMarks) {
    // Build 1: gone -> main -> f -> g; build 2: main -> f, h -> g.
    Fn(1, "main", true, true);
    Fn(2, "f", true, true);
    Fn(3, "g", true, true);
    Fn(4, "gone", true, false);
    Fn(5, "h", false, true);
    b1.Record(kCall, 4, 1);
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 3);
    b2.Record(kCall, 1, 2);
    b2.Record(kCall, 5, 3);
    table->BuildCompareCallGraph(false);
    // Kind 2 marks a function found in build 1 only; the deleted count below rests on it.
    ASSERT_EQ(Node("gone")->kind, 2);
    state->MarkNodePaths(Node("main"), 0);
    CGraphAttribute& g = Impact();
    CGraphNode *main = In(g, "main"), *f = In(g, "f"), *gg = In(g, "g"), *gone = In(g, "gone");
    ASSERT_TRUE(main && f && gg && gone);
    // h calls g, but it is neither above main nor below it, so the walks from main do not meet it.
    EXPECT_EQ(In(g, "h"), nullptr);
    // Only build 1's link leads to g: g and its edge keep the loss marks.
    EXPECT_TRUE(gg->flags & CGraphNode::kImpactLost);
    EXPECT_TRUE(g.FindEdge(f->key, gg->key)->flags & CEdge::kImpact);
    EXPECT_TRUE(gg->flags & CGraphNode::kImpact2);  // not on build 2's paths
    EXPECT_FALSE(gg->flags & CGraphNode::kImpact1);
    // The deleted caller is a root: it keeps its mark, what it reaches loses it.
    EXPECT_TRUE(gone->flags & CGraphNode::kImpactLost);
    EXPECT_FALSE(main->flags & CGraphNode::kImpactLost);
    EXPECT_FALSE(f->flags & CGraphNode::kImpactLost);
    // Both builds have the link from main to f, so it loses the mark that the link from f to g
    // keeps.
    EXPECT_FALSE(g.FindEdge(main->key, f->key)->flags & CEdge::kImpact);
    // gone is missing from build 2's paths, while main lies on the paths of both builds and has
    // neither mark.
    EXPECT_TRUE(gone->flags & CGraphNode::kImpact2);
    EXPECT_FALSE(main->flags & (CGraphNode::kImpact1 | CGraphNode::kImpact2));

    table->UpdateGraphCounts(&g);
    EXPECT_EQ(g.counters.deletedFunctions, 2u);  // gone (kind 2), g (lost impact)
    const GraphCounters first = g.counters;
    // A second count must begin from zero and not add to the first.
    table->UpdateGraphCounts(&g);
    EXPECT_EQ(g.counters, first);
}

TEST_F(CompareWalks, AddedSelectionGetsNoBuild1Mark) {
    Fn(1, "main", true, true);
    Fn(2, "f", true, true);
    Fn(5, "newer", false, true);
    b1.Record(kCall, 1, 2);
    b2.Record(kCall, 1, 2);
    b2.Record(kCall, 5, 2);
    table->BuildCompareCallGraph(false);
    // Kind 4 marks a function found in build 2 only.
    ASSERT_EQ(Node("newer")->kind, 4);
    state->MarkNodePaths(Node("newer"), 0);
    // Build 1 has no paths from a function it does not know, so by a plain comparison every node
    // would be off them; for an added selection that mark is left out.
    for (auto& [k, n] : Impact().nodes) EXPECT_FALSE(n->flags & CGraphNode::kImpact1) << k;
    // Shows that build 2's walk did run, since the loop above would also pass on an empty graph.
    EXPECT_FALSE(state->pathNodes2.empty());
}

// A graph built by hand: keys 1..n, callee edges as listed.
class HandGraph : public ::testing::Test {
protected:
    // Finds the node or makes it, so edges can be listed in any order and share their nodes.
    CGraphNode* N(std::uint64_t k) {
        CGraphNode* n = g.FindNode(k);
        if (!n) {
            n = g.newNode(k);
            n->kind = 0;
        }
        return n;
    }
    void E(std::uint64_t a, std::uint64_t b) {
        N(a);
        N(b);
        g.addEdge(a, b, kCall, true, 0);
    }
    // Works as a toggle: the direction is read before the flag flips, and all callees of the node
    // share one visited set. With noCheck the whole tree below follows; without it a node that can
    // still be reached from elsewhere stays in view.
    void Fold(std::uint64_t k, bool noCheck) {
        CGraphNode* n = N(k);
        const bool set = !(n->flags & CGraphNode::kFolded);
        n->flags ^= CGraphNode::kFolded;
        state.walkVisited.clear();
        for (const NodeLink& l : n->callees) state.MarkCalleeTree(l, set, noCheck, k, n);
    }
    bool Away(std::uint64_t k) { return N(k)->flags & CGraphNode::kFoldedAway; }
    CGraphAttribute g;
    // There is no table behind this state, so these tests keep to walks that manage with the nodes
    // and links alone.
    PathWalkState state{nullptr};
};

TEST_F(HandGraph, FoldingCalleeTrees) {
    // 1 -> 2 -> 3 -> 4, 1 -> 5, and the caller-less 6 -> 3.
    E(1, 2);
    E(2, 3);
    E(3, 4);
    E(1, 5);
    E(6, 3);
    // Nodes 3 and 4 go as well, although 6 calls 3, because nothing checks for other callers.
    Fold(1, true);
    for (std::uint64_t k : {2, 3, 4, 5}) EXPECT_TRUE(Away(k)) << k;
    Fold(1, true);  // unfold
    for (std::uint64_t k : {2, 3, 4, 5}) EXPECT_FALSE(Away(k)) << k;

    Fold(1, false);
    EXPECT_TRUE(Away(2));
    EXPECT_TRUE(Away(5));
    EXPECT_FALSE(Away(3));  // 6 still reaches it
    EXPECT_FALSE(Away(4));
    Fold(1, false);

    // Unfolding leaves the callees of a folded node folded.
    Fold(3, true);
    Fold(1, true);
    Fold(1, true);
    EXPECT_FALSE(Away(2));
    EXPECT_FALSE(Away(3));
    EXPECT_TRUE(Away(4));
}

TEST_F(HandGraph, RootPathAvoiding) {
    // 1 -> 2 -> 3, 4 -> 4 -> 3 (4 calls itself), 5 -> 6 -> 5 (a cycle without root).
    E(1, 2);
    E(2, 3);
    E(4, 4);
    E(4, 3);
    E(5, 6);
    E(6, 5);
    E(6, 3);
    // Keys start at 1, so an excluded key of 0 leaves nothing out. Without 2, node 3 is still
    // reached from 4, which counts as a root because its only caller is itself. Node 6 has callers
    // only in a cycle, and node 1 has none at all, so no path leads to either.
    struct Case {
        std::uint64_t node, excluded;
        bool expected;
    } cases[] = {
        {3, 0, true}, {3, 2, true}, {2, 1, false}, {6, 0, false}, {1, 0, false}, {4, 0, true},
    };
    for (const Case& c : cases) {
        // Answers remembered for one excluded node do not hold for the next.
        state.rootPathMemo.clear();
        EXPECT_EQ(state.HasRootPathAvoiding(N(c.node), c.excluded, nullptr), c.expected)
            << c.node << " without " << c.excluded;
    }
    state.rootPathMemo.clear();
    // Here the node to leave out is given by pointer; 1 is the only caller of 2, so no path
    // remains. A null node has no path either.
    EXPECT_FALSE(state.HasRootPathAvoiding(N(2), 0, N(1)));
    EXPECT_FALSE(state.HasRootPathAvoiding(nullptr, 0, nullptr));
}

TEST_F(HandGraph, DeepChainsNeedNoDeepStack) {
    // A walk that called itself once for each node would need 100000 nested calls here.
    constexpr std::uint64_t depth = 100000;
    for (std::uint64_t k = 1; k < depth; ++k) E(k, k + 1);
    // Everything is marked beforehand, so a cleared mark at the far end proves that the walk got
    // there.
    for (auto& [k, n] : g.nodes) n->flags |= CGraphNode::kImpactLost;
    for (auto& [k, list] : g.edges)
        for (auto& e : list->edges) e->flags |= CEdge::kImpact;

    state.MarkReachableFromRoot(g, N(1));
    EXPECT_FALSE(N(depth)->flags & CGraphNode::kImpactLost);
    EXPECT_FALSE(g.FindEdge(depth - 1, depth)->flags & CEdge::kImpact);

    state.rootPathMemo.clear();
    EXPECT_TRUE(state.HasRootPathAvoiding(N(depth), 0, nullptr));
    state.rootPathMemo.clear();
    // Node 1 is the only root, and without it the search has to go the whole chain up to find
    // nothing.
    EXPECT_FALSE(state.HasRootPathAvoiding(N(depth), 1, nullptr));

    // Every node has one caller, so the check finds no other way in, and the fold runs to the end.
    Fold(1, false);
    EXPECT_TRUE(Away(depth));

    state.walkVisited.clear();
    state.WalkCalleePaths(N(1), 0, 0, kWalkIntoPathNodes1);
    // The start node counts too: 100000 nodes for 99999 edges.
    EXPECT_EQ(state.pathNodes1.size(), depth);
    state.walkVisited.clear();
    state.WalkCallerPaths(N(depth), 0, 0, kWalkIntoPathNodes2);
    EXPECT_EQ(state.pathNodes2.size(), depth);
}

class Counts : public TableTest {};

TEST_F(Counts, CopyAndCountersByKind) {
    ProjectMode = ZEP_MODE_COMPARE;
    // One row for each node: symKind chooses the counter, while nodeKind and flags choose the
    // builds it counts for.
    struct Sym {
        std::uint64_t id;
        std::uint8_t symKind;
        std::int32_t nodeKind;
        std::uint32_t flags;
    } syms[] = {
        {1, 66, 0, 0},                     // method, both builds
        {2, 69, 0, 0},                     // static field, both builds
        {3, 76, 2, 0},                     // undetected static field, build 1 only
        {4, 68, 4, 0},                     // field, build 2 only
        {5, 14, 0, CGraphNode::kImpactLost},  // a C function that lost its impact
        {6, 73, 0, CGraphNode::kImpact1},  // undetected method, off build 1's paths
    };
    CGraphAttribute src;
    for (const Sym& s : syms) {
        b1.Add(s.id, s.symKind, ("s" + std::to_string(s.id)).c_str());
        CGraphNode* n = src.newNode(s.id);
        n->symbolId1 = s.id;
        n->kind = s.nodeKind;
        n->flags = s.flags;
        // A different position for each node, so a copy that mixed nodes up would show.
        n->x = static_cast<std::int32_t>(s.id) * 10;
    }
    src.newNode(7)->kind = 1;  // no symbol: counts as a node only
    // The second call for the same pair adds its build bit to the edge that is there, so nodes 1
    // and 2 have one edge in both builds.
    src.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    src.addEdge(1, 2, kCall, true, CEdge::kBuild2);
    src.addEdge(1, 3, kCall, true, CEdge::kBuild1);
    src.addEdge(1, 4, kCall, true, CEdge::kBuild2);
    src.addEdge(1, 5, kCall, true, 0);  // neither bit: both builds
    src.FindEdge(1, 3)->bends = {{5, 5}};
    src.FindEdge(1, 5)->flags |= CEdge::kImpact;

    CGraphAttribute copy;
    // A leftover that the copy must clear away before it fills the graph.
    copy.newNode(99);
    table->CopyGraphInto(src, copy);
    EXPECT_EQ(copy.FindNode(99), nullptr);
    ASSERT_EQ(copy.nodes.size(), src.nodes.size());
    for (auto& [k, n] : src.nodes) {
        const CGraphNode* c = copy.FindNode(k);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->x, n->x);
        EXPECT_EQ(c->kind, n->kind);
        EXPECT_EQ(c->flags, n->flags);
        EXPECT_EQ(c->symbolId1, n->symbolId1);
    }
    ASSERT_EQ(CountGraphEdges(copy), CountGraphEdges(src));
    for (auto& [k, list] : copy.edges)
        for (auto& e : list->edges) {
            // Nodes keep their flags in a copy, but edges begin without build bits, impact mark or
            // bends and keep only their kinds.
            EXPECT_EQ(e->flags, 0u);
            EXPECT_TRUE(e->bends.empty());
            EXPECT_EQ(e->kinds, src.FindEdge(e->source, e->target)->kinds);
        }
    for (auto& [k, n] : copy.nodes)
        for (const NodeLink& l : n->callees) EXPECT_EQ(l.count, 1);
    EXPECT_EQ(copy.FindNode(1)->callees.size(), 4u);

    table->UpdateGraphCounts(&src);
    // A reference, so the second count further down shows through it.
    const GraphCounters& c = src.counters;
    // 1 and the C function 5
    EXPECT_EQ(c.classes[0][GraphCounters::kMethods], 2u);
    EXPECT_EQ(c.classes[1][GraphCounters::kMethods], 2u);
    EXPECT_EQ(c.classes[0][GraphCounters::kStaticFields], 1u);
    EXPECT_EQ(c.classes[0][GraphCounters::kFields], 0u);
    EXPECT_EQ(c.classes[1][GraphCounters::kFields], 1u);
    EXPECT_EQ(c.classes[0][GraphCounters::kUndetectedStaticFields], 1u);
    EXPECT_EQ(c.classes[1][GraphCounters::kUndetectedStaticFields], 0u);
    // Node 6 is off build 1's paths and so counts for build 2 only.
    EXPECT_EQ(c.classes[0][GraphCounters::kUndetectedMethods], 0u);
    EXPECT_EQ(c.classes[1][GraphCounters::kUndetectedMethods], 1u);
    EXPECT_EQ(c.relations[0], 3u);  // 1-2, 1-3, 1-5
    EXPECT_EQ(c.relations[1], 3u);  // 1-2, 1-4, 1-5
    // Nodes count for both builds whatever their kind, including the one without a symbol.
    EXPECT_EQ(c.nodes[0], 7u);
    EXPECT_EQ(c.nodes[1], 7u);
    EXPECT_EQ(c.deletedFunctions, 2u);  // node kind 2, and the function with lost impact

    // With one build the second column stays zero and the build marks no longer matter, so node 6
    // now counts in the first.
    ProjectMode = ZEP_MODE_ANALYZE;
    table->UpdateGraphCounts(&src);
    EXPECT_EQ(c.relations[0], 4u);  // every edge once
    EXPECT_EQ(c.relations[1], 0u);
    EXPECT_EQ(c.classes[1][GraphCounters::kMethods], 0u);
    EXPECT_EQ(c.classes[0][GraphCounters::kUndetectedMethods], 1u);
    // A null graph must be accepted.
    table->UpdateGraphCounts(nullptr);
}

}  // namespace
