/*
 * Pins down how CGraphAttribute stores a call graph: nodes counted by key, edge lists kept per
 * source, and caller and callee links that mirror the edges between existing nodes. The tests
 * build small graphs with newNode and addEdge, then read nodes, edges and links back to check
 * counts, flags and order. Two fixtures add shared state: one uses the program-wide name table for
 * searches, the other installs global hooks that make allocation fail. The later tests check the
 * containers underneath, comparing the keyed map with std::map and the call site set with a sorted
 * list, including first look-ups from several threads.
 */
#include "callgraph/graph_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fake_symbols.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "callgraph/relation_kinds.h"

namespace {

// newNode leaves a new node's kind at -1, so it is set here. On a known key this adds a reference
// and overwrites the kind. newNode must not fail, as its result is used unchecked; the
// out-of-memory test therefore makes its nodes before memory runs out.
CGraphNode* Make(CGraphAttribute& g, std::uint64_t key, std::int32_t kind) {
    CGraphNode* n = g.newNode(key);
    n->kind = kind;
    return n;
}

TEST(GraphModel, NewNodeOnAKnownKeyOnlyCountsIt) {
    CGraphAttribute g;
    CGraphNode* a = Make(g, 7, 0);
    a->width = 120;
    a->flags = 0x100;
    a->symbolId1 = 99;
    CGraphNode* again = g.newNode(7);
    EXPECT_EQ(again, a);
    // Creation counts as the first reference and the second newNode(7) as another, while every
    // other field set above keeps its value.
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(a->width, 120);
    EXPECT_EQ(a->flags, 0x100u);
    EXPECT_EQ(a->symbolId1, 99u);
    EXPECT_EQ(g.nodes.size(), 1u);

    CGraphNode* fresh = g.newNode(8);
    EXPECT_EQ(fresh->refCount, 1);
    // -1 marks a kind not set yet; 0 would not do, since it is a real kind in these tests.
    EXPECT_EQ(fresh->kind, -1);
    EXPECT_EQ(fresh->nameId, 0u);
    EXPECT_EQ(fresh->key, 8u);
}

TEST(GraphModel, RepeatedRelationOneEdgeCountsWrap) {
    CGraphAttribute g;
    Make(g, 1, 0);
    Make(g, 2, 0);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    // The repeat goes into the counts of the two links, not into a second edge.
    ASSERT_EQ(g.edges.size(), 1u);
    EXPECT_EQ(g.edges[1]->edges.size(), 1u);
    CGraphNode* a = g.FindNode(1);
    CGraphNode* b = g.FindNode(2);
    ASSERT_EQ(a->callees.size(), 1u);
    ASSERT_EQ(b->callers.size(), 1u);
    EXPECT_EQ(a->callees[0].count, 2);
    EXPECT_EQ(b->callers[0].count, 2);
    EXPECT_EQ(a->callees[0].flags, NodeLink::kCall | NodeLink::kBuild1);
    // Two adds are already in and i runs from 2 to 255, so 254 more make 256.
    for (int i = 2; i < 256; ++i) g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    EXPECT_EQ(a->callees[0].count, 0);  // 8 bits: 256 wraps to 0
    EXPECT_EQ(b->callers[0].count, 0);
    // Edges are counted, not link counts. The link just wrapped to 0 still stands for one edge, so
    // a count of 0 must not be read as "no link".
    EXPECT_EQ(CountGraphEdges(g), 1);
}

TEST(GraphModel, EdgeToAKeyWithoutNodeHasNoLinks) {
    CGraphAttribute g;
    Make(g, 1, 0);
    // The edge is stored by keys alone, but a link points to a node, so without a node for 5 there
    // is nothing to link to. The missing target is no failure: the edge is returned and can be
    // found.
    CEdge* e = g.addEdge(1, 5, kCall, true, CEdge::kBuild1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(g.FindEdge(1, 5), e);
    EXPECT_TRUE(g.FindNode(1)->callees.empty());
    // Edges have a direction: 1 to 5 does not answer for 5 to 1.
    EXPECT_EQ(g.FindEdge(5, 1), nullptr);
    EXPECT_EQ(g.FindEdge(1, 6), nullptr);
}

TEST(GraphModel, ReferenceOnlyLinksTurnIntoCallLinks) {
    CGraphAttribute g;
    Make(g, 1, 0);
    CGraphNode* f = Make(g, 2, 0);
    CGraphNode* v = Make(g, 3, 1);
    g.addEdge(1, 2, kRef, true, 0);
    // So far only a reference leads to node 2, which has kind 0, so the link is marked as
    // reference only.
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(f)->flags, NodeLink::kReferenceOnly);
    g.addEdge(1, 2, kCall, true, 0);
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(f)->flags, NodeLink::kCall);
    g.addEdge(1, 2, kRef, true, 0);  // once a call, always a call
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(f)->flags, NodeLink::kCall);
    // Node 3 has kind 1. A reference to it gives an ordinary link at once, so the reference-only
    // mark depends on the target's kind as well as on the relation.
    g.addEdge(1, 3, kRef, true, 0);
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(v)->flags, NodeLink::kCall);
    // Without the update, only the count moves.
    CGraphNode* h = Make(g, 4, 0);
    // The first add still creates the link and sets its flags from kRef. The false matters for the
    // second add, whose kCall would otherwise have turned the link into a call link.
    g.addEdge(1, 4, kRef, false, 0);
    g.addEdge(1, 4, kCall, false, 0);
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(h)->flags, NodeLink::kReferenceOnly);
    EXPECT_EQ(g.FindNode(1)->FindCalleeLink(h)->count, 2);
}

TEST(GraphModel, ComparisonEdgeShowsBuildTwoKinds) {
    CGraphAttribute g;
    Make(g, 1, 0);
    Make(g, 2, 0);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    CEdge* e = g.addEdge(1, 2, kRef, true, CEdge::kBuild2);
    // The first add of build 2 replaces the kinds that build 1 left, so kCall is gone and kRef
    // remains. The build bits add up instead: the flags now hold both.
    EXPECT_EQ(e->kinds, kRef);
    EXPECT_EQ(e->flags, 0x18);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild2);
    // Build 2 is already on the edge, so its second relation is added to the first instead of
    // replacing it.
    EXPECT_EQ(e->kinds, kCall | kRef);
    EXPECT_EQ(g.FindNode(1)->callees[0].flags & (NodeLink::kBuild1 | NodeLink::kBuild2),
              NodeLink::kBuild1 | NodeLink::kBuild2);
    // Build 1 alone keeps ORing.
    CEdge* only1 = g.addEdge(2, 1, kCall, true, CEdge::kBuild1);
    g.addEdge(2, 1, kRed, true, CEdge::kBuild1);
    EXPECT_EQ(only1->kinds, kCall | kRed);
    EXPECT_EQ(only1->flags, CEdge::kBuild1);
}

TEST(GraphModel, FlagsFormOfTheFileGraph) {
    CGraphAttribute g;
    Make(g, 1, 0);
    Make(g, 2, 0);
    CEdge* e = g.addEdgeWithFlags(1, 2, kCall, 0x18, 3);
    // Masked, so only the two build bits are checked and other bits in the flags do not matter.
    EXPECT_EQ(e->flags & 0x18, 0x18);
    EXPECT_EQ(g.FindNode(1)->callees[0].flags, NodeLink::kCall | NodeLink::kBuild1 | NodeLink::kBuild2);
    g.addEdgeWithFlags(1, 2, kRef, 0, CEdge::kBuild2);
    EXPECT_EQ(e->kinds, kCall | kRef);  // build 2 was already there: ORed
}

TEST(GraphModel, MatchNodeName) {
    // Without wildcard the text may stand anywhere in the name, unless whole asks for the full
    // name. With wildcard the pattern must cover the full name: "b" does not match "abc". A star
    // may stand for nothing, as in "ac" against "a*c", while a question mark needs exactly one
    // character.
    struct Case {
        const char* name;
        const char* text;
        bool wildcard, caseSensitive, whole, match;
    } cases[] = {
        {"abc", "a*c", true, false, false, true},    {"ac", "a*c", true, false, false, true},
        {"abd", "a*c", true, false, false, false},   {"abc", "a?c", true, false, false, true},
        {"ac", "a?c", true, false, false, false},    {"anything", "*", true, false, false, true},
        {"", "*", true, false, false, true},         {"abc", "b", false, false, false, true},
        {"abc", "b", true, false, false, false},     {"ABC", "b", false, false, false, true},
        {"ABC", "b", false, true, false, false},     {"aXbXc", "a*b*c", true, false, false, true},
        {"abcbc", "a*bc", true, false, false, true}, {"abc", "abc", false, false, true, true},
        {"abcd", "abc", false, false, true, false},  {"ABC", "abc", false, false, true, true},
        {"ab", "ab**", true, false, false, true},    {"abc", "ab", true, false, false, false},
    };
    // The hard case is "abcbc" against "a*bc": taking the first "bc" for the end of the pattern
    // leaves two characters over, so the star must be retried with "bc" as its share. Stars left
    // at the end of a pattern, as in "ab**", match nothing more.
    for (const Case& c : cases) {
        GraphFindRequest r;
        r.text = QString::fromUtf8(c.text);
        r.wildcard = c.wildcard;
        r.caseSensitive = c.caseSensitive;
        // whole is passed beside the request, so one request can serve both kinds of search.
        EXPECT_EQ(CGraphAttribute::MatchNodeName(QString::fromUtf8(c.name), r, c.whole), c.match)
            << c.name << " / " << c.text;
    }
}

// Four nodes whose keys are their own name ids. All four names contain an "a", so a search for
// that letter visits the whole graph.
class NamedGraph : public ::testing::Test {
protected:
    void SetUp() override {
        // The name table is global: it is reset before the names are added and again in TearDown,
        // so that tests do not see each other's names.
        ResetZpProgramGlobalsForTest();
        for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
            CGraphNode* n = g.newNode(NameIdOf(name));
            n->nameId = n->key;
            n->kind = 0;
        }
    }
    void TearDown() override { ResetZpProgramGlobalsForTest(); }
    std::vector<std::string> Walk(bool forward, std::uint64_t start) {
        GraphFindRequest r;
        r.text = QStringLiteral("a");
        r.forward = forward;
        std::vector<std::string> out;
        // The first call names the starting key; 0 in the later calls goes on from the node found
        // last, which the graph remembers between calls.
        for (CGraphNode* n = g.FindNextNode(r, start, false); n; n = g.FindNextNode(r, 0, false)) {
            out.push_back(n->GetName().toStdString());
            // A search that wrapped round would not end by itself. With four nodes, more than ten
            // hits already prove the failure.
            if (out.size() > 10) break;
        }
        return out;
    }
    // The expected order is read from the graph, so the tests do not depend on which ids the names
    // happen to get.
    std::vector<std::string> KeyOrder() {
        std::vector<std::string> out;
        for (auto& [k, n] : g.nodes) out.push_back(n->GetName().toStdString());
        return out;
    }
    CGraphAttribute g;
};

TEST_F(NamedGraph, FindNextNodeWalksKeysAndNeverWraps) {
    const std::vector<std::string> keys = KeyOrder();
    // All ones means no starting node: a forward search then begins at the first key and a
    // backward one at the last.
    EXPECT_EQ(Walk(true, ~0ull), keys);
    std::vector<std::string> backward(keys.rbegin(), keys.rend());
    EXPECT_EQ(Walk(false, ~0ull), backward);
    // From the first node backward: nothing.
    GraphFindRequest r;
    r.text = QStringLiteral("a");
    r.forward = false;
    // The starting node itself is not examined, so going backward from the first key leaves
    // nothing.
    EXPECT_EQ(g.FindNextNode(r, g.nodes.begin()->first, false), nullptr);
    // -1 restarts at the last node.
    EXPECT_EQ(g.FindNextNode(r, ~0ull, false), g.nodes.rbegin()->second.get());
    r.text = QStringLiteral("gamma");
    r.forward = true;
    EXPECT_EQ(g.FindNextNodeExact(r, ~0ull)->GetName(), QStringLiteral("gamma"));
    // Goes on after the hit above; no second node is called gamma and the search does not start
    // over.
    EXPECT_EQ(g.FindNextNodeExact(r, 0), nullptr);
    r.text = QStringLiteral("gam");
    // The same text would be found by FindNextNode, which accepts a part of a name.
    EXPECT_EQ(g.FindNextNodeExact(r, ~0ull), nullptr);
}

TEST_F(NamedGraph, BoxSizeFromCountAndName) {
    CGraphNode* n = g.FindNode(NameIdOf("alpha"));
    SizeNodeBox(*n);
    // The node was made once, so its reference count of 1 and its name decide the size.
    EXPECT_EQ(n->width, 103);
    EXPECT_EQ(n->height, 31);
    // The second argument only widens the box: at 40, going from 0 to 30 takes the width from 200
    // to 270. The height depends on the first argument alone.
    EXPECT_EQ(NodeBoxWidth(40, 30), 270);
    EXPECT_EQ(NodeBoxHeight(40), 60);
    EXPECT_EQ(NodeBoxWidth(40, 0), 200);
}

TEST(GraphModel, HitTestSharedBorderGivesTheHigherKey) {
    CGraphAttribute g;
    CGraphNode* low = Make(g, 10, 0);
    CGraphNode* high = Make(g, 20, 1);
    // x and y are the centre of the box: low spans -50 to 50 across and -20 to 20 down, high spans
    // 50 to 150 across. The borders belong to the box, so both contain the point (50, 0).
    low->x = 0, low->y = 0, low->width = 100, low->height = 40;
    high->x = 100, high->y = 0, high->width = 100, high->height = 40;
    EXPECT_EQ(g.HitTestNode(50, 0, false), high);
    // high has kind 1 and is passed over, which uncovers low at the same point.
    EXPECT_EQ(g.HitTestNode(50, 0, true), low);  // variables skipped
    EXPECT_EQ(g.HitTestNode(-50, 20, false), low);
    // One unit beyond the left border, and below one beyond the lower border, hits nothing.
    EXPECT_EQ(g.HitTestNode(-51, 0, false), nullptr);
    EXPECT_EQ(g.HitTestNode(0, 21, false), nullptr);
}

TEST(GraphModel, WalksFollowKeysAndEdgesTheirFirstMeeting) {
    CGraphAttribute g;
    // Created out of order on purpose: nodes and source lists are walked by ascending key,
    // whatever the order of creation.
    for (std::uint64_t k : {30, 10, 20}) Make(g, k, 0);
    g.addEdge(30, 20, kCall, true, 0);
    g.addEdge(10, 30, kCall, true, 0);
    g.addEdge(30, 10, kCall, true, 0);
    std::vector<std::uint64_t> keys, targets;
    for (auto& [k, n] : g.nodes) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(g.edges.begin()->first, 10u);
    for (auto& e : g.edges[30]->edges) targets.push_back(e->target);
    // Within one source the edges keep the order in which they were added: 20 before 10, although
    // 10 is the lower key.
    EXPECT_EQ(targets, (std::vector<std::uint64_t>{20, 10}));
    // Made non-zero so that the comparison after Clear shows that the counters are reset too.
    g.counters.nodes[0] = 3;
    g.Clear();
    EXPECT_TRUE(g.nodes.empty());
    EXPECT_TRUE(g.edges.empty());
    EXPECT_EQ(g.counters, GraphCounters());
    EXPECT_EQ(g.newNode(10)->refCount, 1);  // keys may be used again
}

TEST(GraphModel, ConstructionDefaults) {
    CGraphAttribute g;
    EXPECT_EQ(g.imageVersion, 8);
    EXPECT_EQ(g.imageSize, 64);
    EXPECT_EQ(g.callerDepth, -1);
    EXPECT_EQ(g.calleeDepth, -1);
    EXPECT_EQ(g.furtherValue, 0u);
    EXPECT_EQ(g.ownerKey, 0u);
}

// Simulates running out of memory inside the graph. Log lines and message boxes are caught by
// hooks, so a test can check that each failure was reported once.
class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        qlog::SetTestSink(
            [this](int severity, std::string_view m) {
                // The severity goes in front of the text, which is why Logged looks for lines that
                // begin with "2 ".
                log.emplace_back(std::to_string(severity) + " " + std::string(m));
            },
            kLogDebug);
        // The comma expression counts the box and then answers OK in the user's place.
        SetMessageBoxHook([this](const QString&, unsigned) { return ++boxes, ZEP_IDOK; });
    }
    void TearDown() override {
        // The hooks are global. The allocation hook would make later tests fail, and the other two
        // capture this fixture, so all must be gone before it is destroyed.
        SetGraphAllocationHook({});
        SetMessageBoxHook({});
        qlog::ResetForTest();
    }
    static void Exhaust() {
        SetGraphAllocationHook([] { throw std::bad_alloc(); });
    }
    // A search anchored at position 0 is a prefix test. It ends at the bracket after "line", so
    // the number logged there may change freely.
    bool Logged(const std::string& func) const {
        for (const auto& l : log)
            if (l.rfind("2 CMemoryException at func[" + func + "] line[", 0) == 0) return true;
        return false;
    }
    std::vector<std::string> log;
    int boxes = 0;
};

TEST_F(OutOfMemory, NewNodeAndAddEdgeLeaveTheGraphAsBefore) {
    CGraphAttribute g;
    Make(g, 1, 0);
    Make(g, 2, 0);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    // A node without edges: the two failing adds below need it once as a new source and once as a
    // new target.
    Make(g, 3, 0);
    Exhaust();
    // The exception does not escape: the caller gets null, and the node count below shows that no
    // half-made entry stays behind.
    EXPECT_EQ(g.newNode(4), nullptr);
    EXPECT_TRUE(Logged("CGraphAttribute::newNode"));
    EXPECT_EQ(g.nodes.size(), 3u);
    // A known key needs no memory.
    EXPECT_EQ(g.newNode(3)->refCount, 2);

    EXPECT_EQ(g.addEdge(3, 1, kCall, true, CEdge::kBuild1), nullptr);  // new source
    EXPECT_TRUE(Logged("CGraphAttribute::addEdge"));
    // The source's new list must not remain as an empty entry after the failure.
    EXPECT_EQ(g.edges.count(3), 0u);
    // Source 1 already has its list, so this failure happens one level lower, inside the list, and
    // is logged under that name. No link may be left on either side.
    EXPECT_EQ(g.addEdge(1, 3, kCall, true, CEdge::kBuild1), nullptr);  // new edge of a known source
    EXPECT_TRUE(Logged("CEdges::addEdge"));
    EXPECT_EQ(g.edges[1]->edges.size(), 1u);
    EXPECT_EQ(g.FindNode(1)->callees.size(), 1u);
    EXPECT_TRUE(g.FindNode(3)->callers.empty());
    EXPECT_TRUE(g.FindNode(1)->callers.empty());
    // One box for each failure: the new node, the new source and the new edge. The known key in
    // between raised none.
    EXPECT_EQ(boxes, 3);
    // An existing edge needs no memory either.
    EXPECT_NE(g.addEdge(1, 2, kCall, true, CEdge::kBuild1), nullptr);
    EXPECT_EQ(g.FindNode(1)->callees[0].count, 2);
}

}  // namespace

namespace {

// The keyed maps' index against a plain ordered map: every look-up, after
// every insertion, removal and clear, and the walk's order. The keys crowd a
// few home slots, so that removals must move the entries probed past them.
TEST(IndexedKeyMap, LookUpsAgreeWithAnOrderedMapThroughRemovalsAndGrowth) {
    IndexedKeyMap<int> map;
    // Holds the raw pointers of the values that map owns. Comparing addresses shows that an entry
    // still has its own object after others were moved; the pointers are not followed.
    std::map<std::uint64_t, int*> model;
    // A fixed seed, so a failing step number can be reproduced.
    std::mt19937_64 rng(123);
    std::vector<std::uint64_t> universe;
    for (std::uint64_t k = 0; k < 40; ++k) universe.push_back(k);
    for (std::uint64_t k = 1; k <= 40; ++k) universe.push_back(k << 32);  // same low bits of the product
    // The 88 keys include 0 and all ones, so neither value can serve the index as a mark for an
    // empty slot.
    for (std::uint64_t k = 0; k < 8; ++k) universe.push_back(~std::uint64_t{0} - k);
    // An ASSERT in here leaves only the lambda, so the main loop has to ask for a fatal failure
    // after each call.
    auto check = [&](int step) {
        ASSERT_EQ(map.size(), model.size()) << step;
        for (std::uint64_t k : universe) {
            auto m = model.find(k);
            auto it = map.find(k);
            if (m == model.end()) {
                ASSERT_TRUE(it == map.end()) << step << " key " << k;
                ASSERT_EQ(map.Get(k), nullptr) << step;
                ASSERT_EQ(map.count(k), 0u) << step;
            } else {
                ASSERT_TRUE(it != map.end()) << step << " key " << k;
                ASSERT_EQ(it->first, k) << step;
                ASSERT_EQ(it->second.get(), m->second) << step;
                ASSERT_EQ(map.Get(k), m->second) << step;
            }
        }
        // Look-ups go through the index but a walk must follow ascending keys, so the order is
        // compared separately.
        std::vector<std::uint64_t> walked, expected;
        for (const auto& [k, v] : map) walked.push_back(k);
        for (const auto& [k, v] : model) expected.push_back(k);
        ASSERT_EQ(walked, expected) << step;
    };
    for (int step = 0; step < 3000; ++step) {
        const std::uint64_t k = universe[rng() % universe.size()];
        // Half of the steps insert and three in eight remove, by key or by iterator. The last
        // eighth mostly does nothing; a clear comes about once in 400 steps, so the map has time
        // to fill between clears.
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {
                auto value = std::make_unique<int>(step);
                int* raw = value.get();
                const bool fresh = map.emplace(k, std::move(value)).second;
                ASSERT_EQ(fresh, model.count(k) == 0) << step;
                // On a known key the old value must stay and the new one is dropped. The model is
                // updated only when the key was fresh; otherwise it would expect the wrong
                // address.
                if (fresh) model[k] = raw;
                break;
            }
            case 4:
            case 5:
                ASSERT_EQ(map.erase(k), model.erase(k)) << step;
                break;
            case 6:
                if (auto it = map.find(k); it != map.end()) {
                    auto next = map.erase(it);
                    model.erase(k);
                    // k is already gone from the model, so this is the next greater key, which the
                    // returned iterator must point to even if the removal moved entries.
                    auto expected = model.upper_bound(k);
                    ASSERT_EQ(next == map.end(), expected == model.end()) << step;
                    if (next != map.end()) ASSERT_EQ(next->first, expected->first) << step;
                }
                break;
            default:
                if (rng() % 50 == 0) {
                    map.clear();
                    model.clear();
                }
                break;
        }
        check(step);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A graph's look-ups after its nodes and edge lists are removed, remade and
// cleared, as the views' folds and a rebuild do.
TEST(GraphModel, LookUpsSeeRemovedAndRemadeNodesAndEdgeLists) {
    CGraphAttribute g;
    // Key k is k times 2^32 plus k modulo 4: 1 gives 0x100000001, 2 gives 0x200000002 and 3 gives
    // 0x300000003, the a, b and c below.
    for (std::uint64_t k = 1; k <= 200; ++k) Make(g, k * 0x100000000ull + (k & 3), 0);
    const std::uint64_t a = 0x100000001ull, b = 0x200000002ull, c = 0x300000003ull;
    g.addEdge(a, b, kCall, true, 0);
    g.addEdge(b, c, kCall, true, 0);
    CGraphNode* oldB = g.FindNode(b);
    g.nodes.erase(b);
    EXPECT_EQ(g.FindNode(b), nullptr);
    // Removing one key must not cut off others that were stored past it, so the remaining 199 are
    // all looked up again.
    for (std::uint64_t k = 1; k <= 200; ++k)
        if (k != 2) EXPECT_NE(g.FindNode(k * 0x100000000ull + (k & 3)), nullptr) << k;
    CGraphNode* newB = Make(g, b, 1);
    EXPECT_EQ(g.FindNode(b), newB);
    // Starts at 1 again: the key's earlier reference went with the erased node.
    EXPECT_EQ(newB->refCount, 1);
    (void)oldB;

    g.edges.erase(b);
    EXPECT_EQ(g.FindEdge(b, c), nullptr);
    // Only the list of source b was erased; the edge that leads to b lies in the list of a.
    EXPECT_NE(g.FindEdge(a, b), nullptr);
    CEdge* again = g.addEdge(b, c, kRef, true, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g.FindEdge(b, c), again);
    // kRef alone, without the kCall of the erased edge, shows that the list was really made anew.
    EXPECT_EQ(again->kinds, kRef);
    EXPECT_EQ(g.edges.Get(b)->edges.size(), 1u);

    g.Clear();
    EXPECT_EQ(g.FindNode(a), nullptr);
    EXPECT_EQ(g.FindEdge(a, b), nullptr);
    EXPECT_EQ(g.nodes.find(a), g.nodes.end());
    CGraphNode* remade = Make(g, a, 0);
    EXPECT_EQ(g.FindNode(a), remade);
}

// Each link is found once per edge and then counted: self edges (callees and
// callers of one node), a hub's long caller list and repeats in any order
// give the counts and the order of first meeting.
TEST(GraphModel, LinksCountEveryEdgeOnBothSidesInTheOrderFirstMet) {
    CGraphAttribute g;
    constexpr std::uint64_t kHub = 1000;
    Make(g, kHub, 0);
    for (std::uint64_t k = 1; k <= 60; ++k) Make(g, k, 0);
    std::mt19937 rng(7);
    // Kept as plain int, beyond the 8 bits of a link's count; the comparisons below therefore mask
    // with 0xFF.
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> counts;
    std::map<std::uint64_t, std::vector<std::uint64_t>> calleeOrder, callerOrder;
    auto add = [&](std::uint64_t s, std::uint64_t t) {
        ASSERT_NE(g.addEdge(s, t, kCall, true, CEdge::kBuild1), nullptr);
        // Only the first meeting adds to the expected orders; repeats just count. For a self edge
        // s equals t, so the node enters both its own callees and its own callers.
        if (counts[{s, t}]++ == 0) {
            calleeOrder[s].push_back(t);
            callerOrder[t].push_back(s);
        }
    };
    for (int i = 0; i < 600; ++i) {
        const std::uint64_t s = 1 + rng() % 60, t = 1 + rng() % 60;
        switch (rng() % 3) {
            // About 200 of the 600 edges lead to the hub from 60 possible sources, so its caller
            // list grows long and is hit repeatedly. The hub is never a source itself.
            case 0: add(s, kHub); break;
            case 1: add(s, s); break;
            default: add(s, t); break;
        }
    }
    for (const auto& [key, node] : g.nodes) {
        std::vector<std::uint64_t> callees, callers;
        for (const NodeLink& l : node->callees) {
            callees.push_back(l.node->key);
            EXPECT_EQ(l.count, (counts[std::pair(key, l.node->key)] & 0xFF)) << key << " -> " << l.node->key;
            EXPECT_EQ(l.flags, NodeLink::kCall | NodeLink::kBuild1);
        }
        for (const NodeLink& l : node->callers) {
            callers.push_back(l.node->key);
            EXPECT_EQ(l.count, (counts[std::pair(l.node->key, key)] & 0xFF)) << l.node->key << " -> " << key;
        }
        EXPECT_EQ(callees, calleeOrder[key]) << key;
        EXPECT_EQ(callers, callerOrder[key]) << key;
    }
}

}  // namespace

TEST(GraphModel, EdgeCountSkipsAbsentLists) {
    CGraphAttribute g;
    EXPECT_EQ(CountGraphEdges(g), 0);
    Make(g, 1, 0);
    Make(g, 2, 0);
    g.addEdge(1, 2, kCall, true, CEdge::kBuild1);
    g.addEdge(2, 1, kCall, true, CEdge::kBuild1);
    g.addEdge(2, 2, kCall, true, CEdge::kBuild1);
    // operator[] leaves a null list under key 7, which the count has to step over without
    // following it.
    g.edges[7];  // a source whose list was never made
    g.edges[0] = std::make_unique<CEdges>(0);  // a list without edges
    // One edge from source 1 and two from source 2, where the self edge counts like any other;
    // keys 0 and 7 add nothing.
    EXPECT_EQ(CountGraphEdges(g), 3);
}

namespace {

using Site = CGraphAttribute::CallSite;

// The reference the set is checked against: order by host, then caller, then callee. std::unique
// drops only neighbours, so the sort must come first.
std::vector<Site> Distinct(std::vector<Site> sites) {
    auto less = [](const Site& a, const Site& b) {
        return std::tie(a.host, a.caller, a.callee) < std::tie(b.host, b.caller, b.callee);
    };
    std::sort(sites.begin(), sites.end(), less);
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

// Sequences with repeats, in and out of order, each against the distinct
// sorted sites it must hold; the fields are compared in turn, so sites that
// share a host or a caller must still differ.
TEST(CallSites, HoldEachSiteOnceWhateverTheOrderAdded) {
    const std::vector<std::vector<Site>> cases = {
        {},
        {{1, 1, 2}},
        {{1, 1, 2}, {1, 1, 2}, {1, 1, 2}},
        {{3, 3, 1}, {2, 2, 1}, {1, 1, 1}, {2, 2, 1}},
        {{5, 1, 9}, {5, 9, 1}, {1, 5, 9}, {9, 5, 1}, {5, 1, 9}},
        {{7, 7, 8}, {7, 7, 7}, {7, 6, 8}, {6, 7, 8}, {7, 7, 8}, {~0ull, 0, ~0ull}, {0, 0, 0}},
    };
    for (const auto& added : cases) {
        SCOPED_TRACE(added.size());
        CGraphAttribute::CallSiteSet set;
        set.insert(added.begin(), added.end());
        const std::vector<Site> want = Distinct(added);
        EXPECT_EQ(std::vector<Site>(set.begin(), set.end()), want);
        EXPECT_EQ(set.size(), want.size());
        EXPECT_EQ(set.empty(), want.empty());
        for (const Site& s : added) EXPECT_EQ(set.count(s), 1u);
        // None of these is in any case, yet they resemble sites that are: {7, 8, 7} has the host
        // of {7, 7, 8} with other fields, so a look-up that compares the host alone would fail.
        for (const Site& s : {Site{1, 2, 1}, Site{4, 4, 4}, Site{7, 8, 7}}) EXPECT_EQ(set.count(s), 0u);
        // The same sites in the opposite order are the same set.
        CGraphAttribute::CallSiteSet reversed;
        reversed.insert(added.rbegin(), added.rend());
        // Equality must depend on the distinct sites, not on the order or the number of inserts.
        EXPECT_EQ(reversed, set);
        // More added after a look are found as well.
        set.insert(Site{4, 4, 4});
        set.insert(Site{1, 1, 2});
        std::vector<Site> more = added;
        more.push_back({4, 4, 4});
        more.push_back({1, 1, 2});
        EXPECT_EQ(std::vector<Site>(set.begin(), set.end()), Distinct(more));
        set.clear();
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(set.count(Site{4, 4, 4}), 0u);
    }
}

// A copy of a set still being added to, and a set written as a list out of
// order, are the distinct sites sorted; the original is unchanged by a copy.
TEST(CallSites, CopiesAndListsOutOfOrder) {
    CGraphAttribute::CallSiteSet a;
    // Added one by one and not read before the copies are made, so the copies are taken while
    // repeats and disorder may still be present.
    for (const Site& s : {Site{3, 3, 3}, Site{1, 1, 1}, Site{3, 3, 3}}) a.insert(s);
    CGraphAttribute::CallSiteSet b(a);
    CGraphAttribute::CallSiteSet c;
    c = a;
    const CGraphAttribute::CallSiteSet listed{{3, 3, 3}, {1, 1, 1}, {3, 3, 3}};
    CGraphAttribute::CallSiteSet assigned;
    assigned = {{3, 3, 3}, {1, 1, 1}};
    const std::vector<Site> want{{1, 1, 1}, {3, 3, 3}};
    // Read through const pointers, so whatever ordering is still due must happen inside const
    // methods. The original a is checked along with its copies.
    for (const CGraphAttribute::CallSiteSet* set :
         std::initializer_list<const CGraphAttribute::CallSiteSet*>{&a, &b, &c, &listed, &assigned}) {
        EXPECT_EQ(std::vector<Site>(set->begin(), set->end()), want);
        EXPECT_EQ(set->count(Site{1, 1, 1}), 1u);
        EXPECT_EQ(set->size(), 2u);
    }
}

// Paths are counted on several threads at once: the first looks after a
// fill all sort the same one set, and every thread finds every site.
TEST(CallSites, ManyThreadsLookingFirstAllSeeTheSortedSet) {
    // A clash between threads depends on timing, so the test is repeated with a fresh, unread set
    // each round.
    for (int round = 0; round < 20; ++round) {
        CGraphAttribute::CallSiteSet set;
        std::vector<Site> added;
        // The multiplier scatters the hosts, 0, 419, 338 and so on, so the set is filled out of
        // order. The three remainders repeat together only after 19500 steps, so all 2000 sites
        // are distinct.
        for (std::uint64_t i = 0; i < 2000; ++i) added.push_back({(i * 7919) % 500, i % 13, i % 3});
        // Nothing may look at the set between this fill and the threads, or the sorting would
        // already be done before they start.
        set.insert(added.begin(), added.end());
        std::atomic<int> missing{0};
        std::vector<std::thread> threads;
        // t is captured by copy because the loop goes on changing it; the rest is shared by
        // reference, which holds because the threads are joined inside the round.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Thread t checks sites t, t + 4, t + 8 and so on: 500 each, all 2000 together.
                // Misses go into an atomic counter, and the expectation is checked after the join.
                for (std::size_t i = t; i < added.size(); i += 4)
                    if (!set.count(added[i])) ++missing;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(missing.load(), 0);
        EXPECT_EQ(set.size(), Distinct(added).size());
    }
}

}  // namespace
