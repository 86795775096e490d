/*
 * Checks LayOutGraph from the request bytes that go in to the answer bytes that come out. A test
 * fills a VectorSource; LayOut writes it as a one-chunk request, has LayoutExchangeBuffer read it,
 * runs the layout, and reads the answer back into maps for the test to inspect. The kind in the
 * header picks the layout: 0 and 3 are layered, 1 and 4 work by forces, 2 follows the levels given
 * with the nodes, and 7 serves as a kind without a layout. Positions are box centres, with y
 * growing downwards.
 */
#include "layout/vq_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "layout/image/tests/image_test_graph.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/tests/drawing_measures.h"
#include "platform/archive.h"

using namespace layout;

namespace {

// The position is deliberately not zero: a layout that left it alone would hand back 1234, 567.
// Kind and flags have values that the answer test expects to get back unchanged.
NodeRecord Box(uint64_t id, int w = 80, int h = 30, int level = 0) {
    NodeRecord r;
    r.id = id;
    r.width = w;
    r.height = h;
    r.level = level;
    r.kind = 6;
    r.flags = 0x20;
    r.x = 1234;
    r.y = 567;
    return r;
}

// The fields differ from each other, so that one written in another's place shows up in the
// answer.
ImageHeader RequestHeader(uint32_t kind) {
    ImageHeader h;
    h.kind = kind;
    h.owner = 0x1234;
    h.callerDepth = 3;
    h.calleeDepth = 4;
    h.value = 0x5555AAAA0000FFFFull;
    h.flags = 0x66;
    h.reserved[0] = 7, h.reserved[1] = 8, h.reserved[2] = 9;
    return h;
}

// The request as Quarrin writes it, read into vq's buffer.
void Receive(LayoutExchangeBuffer& b, VectorSource& src, const ImageHeader& h) {
    // A result of 0 from both calls means that the whole request fitted one chunk; 1 would
    // announce another. ASSERT_EQ returns from this function alone, so the caller carries on after
    // a failure.
    std::vector<uint8_t> buf(kExchangeChunk);
    ImageWriter w;
    ASSERT_EQ(w.WriteFirst(buf.data(), buf.size(), h, src), 0);
    ASSERT_EQ(b.ReadFirstChunk(buf.data(), buf.size()), 0);
}

// Edges are keyed by source and target, so two edges between the same ends share one entry.
struct Placed {
    std::map<uint64_t, NodeRecord> nodes;
    std::map<std::pair<uint64_t, uint64_t>, std::vector<BendPoint>> edges;
    std::vector<uint8_t> answer;
};

// Uses EXPECT throughout, because gtest's ASSERT macros cannot be used in a function that returns
// a value.
Placed LayOut(VectorSource& src, uint32_t kind) {
    LayoutExchangeBuffer b;
    Receive(b, src, RequestHeader(kind));
    EXPECT_TRUE(LayOutGraph(b));
    Placed p;
    p.answer.assign(kExchangeChunk, 0);
    EXPECT_EQ(b.WriteFirstChunk(p.answer.data()), 0);
    MapSink sink;
    ImageReader r;
    EXPECT_EQ(r.ReadFirst(p.answer.data(), p.answer.size(), sink), 0);
    p.nodes = sink.nodes;
    p.edges = sink.edges;
    return p;
}

// The first loop links each node to an earlier one, which makes the graph connected; the second
// adds random edges, among them possible self loops and duplicates. That gives (n - 1) + (m - n)
// edges, so 399 for n = 200 and m = 400. The same seed gives the same graph.
VectorSource RandomGraph(size_t n, size_t m, unsigned seed) {
    VectorSource src;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) src.nodes.push_back(Box(100 + i, 40 + static_cast<int>(rng() % 80), 30));
    for (size_t i = 1; i < n; ++i) src.edges.push_back({100 + rng() % i, 100 + i, {}});
    for (size_t i = n; i < m; ++i) src.edges.push_back({100 + rng() % n, 100 + rng() % n, {}});
    return src;
}

}  // namespace

TEST(VqLayout, ForceSettingsFollowTheNodeCount) {
    // The expected strengths lie on 0.9 + 0.00055 n, and a graph counts as large once that passes
    // 1: 181 nodes give 0.99955, 182 give 1.0001. The unit lengths lie on 20 + 0.2564 n up to a
    // ceiling: 5000 nodes would give 1302, but 350 is expected.
    struct Case {
        size_t n;
        double unit, h;
        bool large;
    } cases[] = {{200, 71.28, 1.01, true}, {100, 45.64, 0.955, false}, {181, 66.41, 0.99955, false},
                 {182, 66.67, 1.0001, true}, {5000, 350, 3.65, true}};
    for (const auto& c : cases) {
        ForceSettings s = ForceSettingsFor(c.n);
        EXPECT_NEAR(s.unitEdgeLength, c.unit, 0.01) << c.n;
        EXPECT_NEAR(s.strength, c.h, 1e-9) << c.n;
        EXPECT_EQ(s.largeGraph, c.large) << c.n;
    }
}

TEST(VqLayout, ForceLayoutsSeparateBoxesAtTwiceTheirSizeAndRepeat) {
    for (auto [kind, n] : {std::pair{1u, 200u}, std::pair{4u, 100u}}) {
        VectorSource src = RandomGraph(n, n * 2, n);
        Placed p = LayOut(src, kind);
        ASSERT_EQ(p.nodes.size(), n);
        // Force layouts draw straight edges, so an answer with bends would be wrong here.
        for (const auto& [pair, bends] : p.edges) EXPECT_TRUE(bends.empty());
        std::vector<NodeRecord> v;
        for (const auto& [id, r] : p.nodes) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            v.push_back(r);
        }
        // At twice their size, two boxes are clear once their centres are the sum of their widths
        // apart, 160 for two boxes 80 wide, or likewise for the heights. They overlap only if both
        // directions fall short.
        int overlaps = 0;
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size(); ++j) {
                // Boxes at twice their size; a unit of rounding allowed.
                const double ox = (v[i].width + v[j].width) - std::abs(v[i].x - v[j].x) - 1.0;
                const double oy = (v[i].height + v[j].height) - std::abs(v[i].y - v[j].y) - 1.0;
                if (ox > 0 && oy > 0) ++overlaps;
            }
        EXPECT_EQ(overlaps, 0) << "kind " << kind;
        // The same request must give exactly the same records, so nothing in a force layout may
        // depend on an unseeded random start.
        Placed again = LayOut(src, kind);
        EXPECT_EQ(again.nodes, p.nodes) << "kind " << kind;
        // The spread follows the unit edge length, not igraph's unit scale.
        int maxX = 0;
        for (const auto& r : v) maxX = std::max(maxX, r.x);
        EXPECT_GT(maxX, 300);
    }
}

TEST(VqLayout, LayeredLayoutsPutCallersAboveCalleesWithBendsAcrossLayers) {
    for (uint32_t kind : {0u, 3u}) {
        VectorSource src;
        for (uint64_t i = 0; i < 31; ++i) src.nodes.push_back(Box(i + 1, 60 + static_cast<int>(i % 5) * 20, 30));
        // With ids from 1, node k calls 2k and 2k + 1: a full binary tree with layers of 1, 2, 4,
        // 8 and 16 boxes.
        for (uint64_t i = 0; i < 15; ++i) {
            src.edges.push_back({i + 1, 2 * i + 2, {}});
            src.edges.push_back({i + 1, 2 * i + 3, {}});
        }
        src.edges.push_back({1, 31, {}});  // spans three layers
        src.edges.push_back({2, 20, {}});
        Placed p = LayOut(src, kind);
        std::set<int> ys;
        for (const auto& [id, r] : p.nodes) {
            EXPECT_GE(r.x - r.width / 2, 0);
            EXPECT_GE(r.y - r.height / 2, 0);
            ys.insert(r.y);
        }
        // Five distinct values for 31 boxes also prove that the boxes of a layer share one centre
        // height, which layerOf relies on for its exact lookup.
        ASSERT_EQ(ys.size(), 5u);
        // Layers 80 apart box to box: all boxes are 30 high.
        std::vector<int> layerY(ys.begin(), ys.end());
        for (size_t l = 1; l < layerY.size(); ++l) EXPECT_NEAR(layerY[l] - layerY[l - 1], 110, 1);
        auto layerOf = [&](int y) { return std::find(layerY.begin(), layerY.end(), y) - layerY.begin(); };
        int checked = 0;
        for (const auto& e : src.edges) {
            const auto& s = p.nodes[e.s];
            const auto& t = p.nodes[e.t];
            EXPECT_LT(s.y, t.y) << e.s << "->" << e.t;
            const auto& bends = p.edges[{e.s, e.t}];
            // An edge has one bend on each layer it passes: 1->31 runs from layer 0 to 4 and has
            // three, 2->20 from layer 1 to 4 and has two, and tree edges have none.
            const auto span = layerOf(t.y) - layerOf(s.y);
            ASSERT_EQ(static_cast<long>(bends.size()), span - 1) << e.s << "->" << e.t;
            for (size_t i = 0; i < bends.size(); ++i) {
                // Bends must come in order from caller to callee, the first on the layer just
                // below the caller.
                EXPECT_NEAR(bends[i].y, layerY[layerOf(s.y) + 1 + i], 1);
                ++checked;
            }
        }
        EXPECT_GE(checked, 3);
        // Within a layer, box edges (and bends) at least 50 apart.
        std::map<int, std::vector<std::pair<int, int>>> rows;  // y -> (left, right)
        for (const auto& [id, r] : p.nodes) rows[r.y].push_back({r.x - r.width / 2, r.x + r.width / 2});
        for (auto& [y, row] : rows) {
            std::sort(row.begin(), row.end());
            // Rows are sorted by left edge, so comparing neighbours is enough. The limit is 49
            // instead of 50 to leave a unit for rounding.
            for (size_t i = 1; i < row.size(); ++i) EXPECT_GE(row[i].first - row[i - 1].second, 49);
        }
    }
}

// Call graphs that can be drawn in layers without a crossing are, though
// their ids put the callees in a crossing order: a ladder of callers each
// calling two neighbouring callees in reverse, and a tree whose leaves'
// ids alternate between its two subtrees, and a path that zigzags between
// two layers; kind 2 on each function's call depth as its given level.
TEST(VqLayout, LayeredLayoutsUndoCrossingsThatTheIdsOrderMakes) {
    // With the rows in id order, 1->12 would cross 2->11 in the ladder, 2->6 would cross 3->5 in
    // the tree, and 1->6 would cross 2->5 in the zigzag.
    struct Case {
        const char* what;
        size_t nodes;
        std::vector<std::pair<uint64_t, uint64_t>> calls;
    } cases[] = {
        {"ladder", 12, {{1, 12}, {1, 11}, {2, 11}, {2, 10}, {3, 10}, {3, 9}, {4, 9}, {4, 8}, {5, 8}, {5, 7}, {6, 7}}},
        {"tree", 9, {{1, 2}, {1, 3}, {2, 4}, {2, 6}, {2, 8}, {3, 5}, {3, 7}, {3, 9}}},
        {"zigzag", 6, {{1, 4}, {1, 6}, {2, 5}, {2, 6}, {3, 4}}},  // the path 5-2-6-1-4-3
    };
    for (const auto& c : cases) {
        std::map<uint64_t, int> depth;  // the calls come callers first
        // A caller not yet in the map starts at depth 0. In the tree, 1->2 gives node 2 depth 1
        // before 2->4 reads it and gives node 4 depth 2; the other order would leave node 4 at 1.
        for (auto [a, b] : c.calls) depth[b] = depth[a] + 1;
        for (uint32_t kind : {0u, 3u, 2u}) {
            VectorSource src;
            for (uint64_t i = 1; i <= c.nodes; ++i)
                src.nodes.push_back(Box(i, 60 + static_cast<int>(i % 3) * 20, 30, depth[i]));
            for (auto [a, b] : c.calls) src.edges.push_back({a, b, {}});
            Placed p = LayOut(src, kind);
            const drawing::Drawing d{p.nodes, p.edges};
            EXPECT_EQ(drawing::Crossings(drawing::EdgePieces(d)), 0) << c.what << ", kind " << kind;
            std::set<int> ys;
            for (const auto& [id, r] : p.nodes) ys.insert(r.y);
            // The row count rules out a drawing that avoids crossings by spreading the boxes over
            // extra layers.
            EXPECT_EQ(ys.size(), std::string(c.what) == "tree" ? 3u : 2u) << c.what;
        }
    }
}

// A pair of boxes stays as close as its layout allows: a force layout keeps
// the called box about one unit edge from its caller (at twice their size),
// and a layered layout keeps two boxes without edges side by side in a row.
TEST(VqLayout, TwoBoxesStayCompact) {
    {
        VectorSource src;
        src.nodes = {Box(1, 171, 34), Box(2, 414, 32)};
        const Placed p = LayOut(src, 0);
        const NodeRecord &a = p.nodes.at(1), &b = p.nodes.at(2);
        // The heights are 34 and 32, so boxes with level tops have centres one unit apart;
        // comparing y itself would fail.
        EXPECT_EQ(a.y - a.height / 2, b.y - b.height / 2) << "tops in one row";
        // Integer division makes half the width sum 292 instead of 292.5; the tolerance of 2
        // covers that and the rounding of the positions.
        EXPECT_NEAR(std::abs(a.x - b.x), (a.width + b.width) / 2 + kNodeDistance, 2);
    }
    VectorSource src;
    src.nodes = {Box(1), Box(2)};
    src.edges = {{1, 2, {}}};
    const Placed p = LayOut(src, 1);
    const NodeRecord &a = p.nodes.at(1), &b = p.nodes.at(2);
    // The larger of the two clearances at twice the boxes' size, negative only if they overlap
    // both ways. Centres 200 apart sideways at the same height give max(200 - 160, 0 - 60) = 40.
    const double gap = std::max(std::abs(a.x - b.x) - (a.width + b.width), std::abs(a.y - b.y) - (a.height + b.height));
    EXPECT_GE(gap, 0);
    EXPECT_LE(gap, ForceSettingsFor(2).unitEdgeLength * 1.5);
}

TEST(VqLayout, CyclesAreBrokenAndEveryNodePlaced) {
    VectorSource src;
    for (uint64_t i = 1; i <= 6; ++i) src.nodes.push_back(Box(i));
    // Seven edges: a cycle of three, a cycle of two, a link between them and a self loop. Each
    // cycle needs an edge that does not point down, and the self loop cannot, which leaves 4.
    src.edges = {{1, 2, {}}, {2, 3, {}}, {3, 1, {}}, {3, 4, {}}, {4, 5, {}}, {5, 4, {}}, {6, 6, {}}};
    Placed p = LayOut(src, 0);
    ASSERT_EQ(p.nodes.size(), 6u);
    std::set<std::pair<int, int>> at;
    for (const auto& [id, r] : p.nodes) at.insert({r.x, r.y});
    EXPECT_EQ(at.size(), 6u);
    int downward = 0;
    for (const auto& e : src.edges)
        if (p.nodes[e.s].y < p.nodes[e.t].y) ++downward;
    EXPECT_GE(downward, 4);  // all but one edge of each cycle and the self loop
}

TEST(VqLayout, GivenLevelsBecomeRanksThatKeepEmptyOnesSpace) {
    VectorSource src;
    // Levels may be negative, as only their distance from the lowest counts: -2, 0 and 3 become
    // ranks 1, 3 and 6.
    src.nodes = {Box(1, 80, 30, -2), Box(2, 80, 30, 0), Box(3, 80, 30, 3)};
    src.edges = {{1, 2, {}}, {2, 3, {}}};
    Placed p = LayOut(src, 2);
    // Ranks 1, 3 and 6: one empty rank between the first two, two before the last.
    EXPECT_NEAR(p.nodes[2].y - p.nodes[1].y, 30 + 2 * 80, 1);
    // An empty rank adds a gap of 80 but no box height, so two of them make three gaps and a
    // distance of 270.
    EXPECT_NEAR(p.nodes[3].y - p.nodes[2].y, 30 + 3 * 80, 1);
    // An edge bends once on each empty rank it passes. The extra parentheses keep the comma within
    // the braces from splitting the macro's arguments.
    EXPECT_EQ((p.edges[{1, 2}]).size(), 1u);
    EXPECT_EQ((p.edges[{2, 3}]).size(), 2u);
}

TEST(VqLayout, OtherKindsLeaveEveryNodeAtTheOrigin) {
    VectorSource src;
    src.nodes = {Box(1), Box(2)};
    src.edges = {{1, 2, {}}};
    // The boxes are sent at 1234, 567, so zeros in the answer show that the positions were reset,
    // not passed through.
    Placed p = LayOut(src, 7);
    for (const auto& [id, r] : p.nodes) {
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
    }
    EXPECT_TRUE((p.edges[{1, 2}]).empty());
}

TEST(VqLayout, DuplicatesSelfLoopsAndUnknownEndsTakeNoPart) {
    VectorSource src;
    src.nodes = {Box(1), Box(2), Box(3)};
    // Six edges, but 1->3 comes twice and is merged, which leaves five. The self loop and the edge
    // to 999 stay in the answer without bends; 1->3 gets one where it passes the layer of node 2.
    src.edges = {{1, 2, {}}, {2, 3, {}}, {1, 3, {}}, {1, 3, {{5, 5}}}, {1, 1, {}}, {1, 999, {}}};
    LayoutExchangeBuffer b;
    Receive(b, src, RequestHeader(0));
    EXPECT_EQ(b.targetCount(), 5u);
    Placed p = LayOut(src, 0);
    EXPECT_EQ(p.edges.size(), 5u);
    EXPECT_EQ((p.edges[{1, 3}]).size(), 1u);
    EXPECT_TRUE((p.edges[{1, 1}]).empty());
    EXPECT_TRUE((p.edges[{1, 999}]).empty());
}

TEST(VqLayout, AnswerCarriesTheRequestsHeaderValuesAndSizes) {
    VectorSource src;
    // The second id needs all 64 bits: cut to 32 it would come back as 0x80000000, and the lookup
    // below would not find the box 120 wide.
    src.nodes = {Box(1, 91, 33), Box(0xFFFFFFFF80000000ull, 120, 44)};
    src.edges = {{1, 0xFFFFFFFF80000000ull, {}}};
    Placed p = LayOut(src, 0);
    // Each read moves the cursor on, so the order of these checks is the order of the header's
    // fields in the answer.
    platform::ByteCursor c(p.answer.data(), p.answer.size());
    EXPECT_EQ(c.U32LE(), kImageMagic);
    EXPECT_EQ(c.U64LE(), 7u);
    EXPECT_EQ(c.U32LE(), 0u);  // kind
    EXPECT_EQ(c.U32LE(), 2u);
    EXPECT_EQ(c.U32LE(), 1u);
    EXPECT_EQ(c.U64LE(), 0u);  // owner: vq writes 0
    EXPECT_EQ(static_cast<int32_t>(c.U32LE()), 3);
    EXPECT_EQ(static_cast<int32_t>(c.U32LE()), 4);
    EXPECT_EQ(c.U64LE(), 0x5555AAAA0000FFFFull);
    EXPECT_EQ(c.U32LE(), 0x66u);
    EXPECT_EQ(c.U32LE(), 7u);
    EXPECT_EQ(c.U32LE(), 8u);
    EXPECT_EQ(c.U32LE(), 9u);
    const auto& a = p.nodes[1];
    const auto& b = p.nodes[0xFFFFFFFF80000000ull];
    EXPECT_EQ(a.width, 91);
    EXPECT_EQ(a.height, 33);
    EXPECT_EQ(b.width, 120);
    EXPECT_EQ(a.kind, 6);
    EXPECT_EQ(a.flags, 0x20u);
    EXPECT_LT(a.y, b.y);  // y grows downwards
}

TEST(VqLayout, RequestWithAWrongMagicGetsAnAnswerWithoutRecords) {
    std::vector<uint8_t> req(kExchangeChunk, 0);
    // The rest of the chunk is zero, so the request is refused for its first four bytes. The
    // buffer must still be usable for a layout and an answer afterwards.
    req[0] = 0x42;
    LayoutExchangeBuffer b;
    EXPECT_EQ(b.ReadFirstChunk(req.data(), req.size()), -1);
    EXPECT_TRUE(LayOutGraph(b));
    // Filled with 0xEE so that header bytes left unwritten would not pass for zero counts.
    std::vector<uint8_t> out(kExchangeChunk, 0xEE);
    EXPECT_EQ(b.WriteFirstChunk(out.data()), 0);
    EXPECT_EQ(b.lastChunkBytes(), kHeaderSize);
    MapSink sink;
    ImageReader r;
    EXPECT_EQ(r.ReadFirst(out.data(), out.size(), sink), 0);
    EXPECT_EQ(sink.header.nodeCount, 0u);
    EXPECT_EQ(sink.header.edgeCount, 0u);
}
