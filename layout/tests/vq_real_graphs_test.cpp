// vq's layouts of real call graphs (tests/fixtures/graphs): the size, density
// and shape of the drawing, bounded against Graphviz figures recorded beside
// each graph, and requests that are empty, odd or bigger than a shared view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "bench/vq_layout/generated_call_graph.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/tests/drawing_measures.h"
#include "layout/vq_layout.h"
#include "tests/support/test_paths.h"

using namespace layout;
using drawing::Drawing;
using drawing::GraphFile;
using drawing::Measure;

namespace {

const char* const kGraphs[] = {"sqlite-thumb", "sourcescan-x86_64", "symprobe-x86_64"};

const GraphFile& Graph(const std::string& name) {
    static std::map<std::string, GraphFile> files;
    auto it = files.find(name);
    if (it == files.end())
        it = files.emplace(name, drawing::ReadGraphFile(std::string(QUARRIN_FIXTURES) + "/graphs/" + name + ".graph"))
                 .first;
    return it->second;
}

// The request through the buffer as vq receives it, in chunks of `chunk`
// bytes, laid out, and the answer read back in chunks of the same size.
Drawing LayOutReal(const VectorSource& graph, uint32_t kind, size_t chunk = kExchangeChunk, int* chunks = nullptr) {
    VectorSource src = graph;
    ImageHeader h;
    h.kind = kind;
    std::vector<uint8_t> buf(chunk);
    ImageWriter w;
    LayoutExchangeBuffer b(chunk);
    int more = w.WriteFirst(buf.data(), buf.size(), h, src);
    int r = b.ReadFirstChunk(buf.data(), buf.size());
    int sent = 1;
    while (more == 1) {
        more = w.WriteNext(buf.data(), buf.size(), src);
        r = b.ReadChunk(buf.data(), buf.size());
        ++sent;
    }
    EXPECT_EQ(more, 0);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(LayOutGraph(b));
    MapSink sink;
    ImageReader reader;
    more = b.WriteFirstChunk(buf.data());
    r = reader.ReadFirst(buf.data(), buf.size(), sink);
    while (more == 1) {
        more = b.WriteNextChunk(buf.data(), buf.size());
        r = reader.ReadNext(buf.data(), buf.size(), sink);
    }
    EXPECT_EQ(r, 0);
    if (chunks) *chunks = sent;
    return Drawing{sink.nodes, sink.edges};
}

// Pairs of boxes that overlap when laid out at `factor` times their size.
int OverlapsAt(const Drawing& d, double factor) {
    std::vector<NodeRecord> v;
    for (const auto& [id, r] : d.nodes) v.push_back(r);
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    int n = 0;
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size() && v[j].x - v[i].x < factor * 10000; ++j)
            if (std::abs(v[i].x - v[j].x) + 1 < factor * (v[i].width + v[j].width) / 2 &&
                std::abs(v[i].y - v[j].y) + 1 < factor * (v[i].height + v[j].height) / 2)
                ++n;
    return n;
}

// Rows of a layered drawing: y -> boxes of one component, left to right.
std::map<std::pair<uint64_t, int>, std::vector<NodeRecord>> Rows(const Drawing& d) {
    const auto comp = drawing::ComponentOf(d);
    std::map<std::pair<uint64_t, int>, std::vector<NodeRecord>> rows;
    for (const auto& [id, r] : d.nodes) rows[{comp.at(id), r.y}].push_back(r);
    for (auto& [k, row] : rows) std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.x < b.x; });
    return rows;
}

// Boxes of one row 50 apart; two rows of a component 80 apart, box to box.
void ExpectLayerDistances(const Drawing& d, const std::string& what) {
    const auto rows = Rows(d);
    int tooClose = 0, layerGaps = 0, wrongGaps = 0;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const auto& row = it->second;
        for (size_t i = 1; i < row.size(); ++i)
            if (row[i].x - row[i].width / 2 - (row[i - 1].x + row[i - 1].width / 2) < 48) ++tooClose;
        auto next = std::next(it);
        if (next == rows.end() || next->first.first != it->first.first) continue;
        int bottom = 0, top = std::numeric_limits<int>::max();
        for (const auto& r : row) bottom = std::max(bottom, r.y + r.height / 2);
        for (const auto& r : next->second) top = std::min(top, r.y - r.height / 2);
        ++layerGaps;
        // Rows with only bends between them are a layer apart or more.
        if (top - bottom < 78) ++wrongGaps;
    }
    EXPECT_EQ(tooClose, 0) << what;
    EXPECT_GT(layerGaps, 0) << what;
    EXPECT_EQ(wrongGaps, 0) << what;
}

}  // namespace

TEST(VqRealGraphs, ForceLayoutsAreFreeOfOverlapsSquareAndAsDenseAsSfdp) {
    for (const char* name : kGraphs) {
        const GraphFile& f = Graph(name);
        ASSERT_GE(f.request.nodes.size(), 1000u) << name;
        for (uint32_t kind : {1u, 4u}) {
            if (kind == 4 && std::string(name) != kGraphs[0]) continue;  // the same settings
            const Drawing d = LayOutReal(f.request, kind);
            ASSERT_EQ(d.nodes.size(), f.request.nodes.size()) << name;
            const auto m = Measure(d);
            SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind));
            EXPECT_EQ(m.bends, 0u);
            EXPECT_EQ(OverlapsAt(d, 1), 0);
            EXPECT_EQ(OverlapsAt(d, 2), 0);  // laid out at twice their size
            EXPECT_LE(m.aspect, 2.0);
            EXPECT_GE(m.density, 0.5 * f.recorded.at("sfdp_density"));
            // The unit edge length measured between the boxes' circles, as the
            // force layout measures it: at least half of it; at most twice
            // what sfdp's edges are long on the boxes at their own size.
            const double unit = ForceSettingsFor(f.request.nodes.size()).unitEdgeLength;
            EXPECT_GE(m.medianEdgeBetweenCircles, unit / 2);
            EXPECT_LE(m.medianEdgeBetweenCircles, 2 * f.recorded.at("sfdp_median_edge"));
            // A hub's crowd scattered over the drawing round it crosses
            // its edges with everything there (symprobe's five times sfdp's).
            EXPECT_LE(m.crossings, 3 * f.recorded.at("sfdp_crossings"));
        }
    }
}

// The benchmark's generated graph: 5,000 functions calling far and wide, whose
// force layout has no clusters to hold it together, so how densely the boxes
// are packed is all the overlap removal's doing.
TEST(VqRealGraphs, ForceLayoutOfTheGeneratedGraphIsAsDenseAsSfdp) {
    const auto gen = bench::GenerateCallGraph(5000, 15000);
    VectorSource src;
    src.nodes = gen.nodes;
    for (const auto& c : gen.calls) src.edges.push_back({c.s, c.t, {}});
    const Drawing d = LayOutReal(src, 1);
    ASSERT_EQ(d.nodes.size(), src.nodes.size());
    const auto m = Measure(d);
    EXPECT_EQ(OverlapsAt(d, 1), 0);
    EXPECT_EQ(OverlapsAt(d, 2), 0);
    EXPECT_LE(m.aspect, 2.0);
    constexpr double kSfdpDensity = 0.295;  // sfdp -Goverlap=prism on the same boxes and calls
    EXPECT_GE(m.density, 0.5 * kSfdpDensity);
    EXPECT_GE(m.medianEdgeBetweenCircles, ForceSettingsFor(src.nodes.size()).unitEdgeLength / 2);
}

TEST(VqRealGraphs, LayeredLayoutsKeepBendsNarrowAndTheLayersApart) {
    for (const char* name : kGraphs) {
        const GraphFile& f = Graph(name);
        for (uint32_t kind : {0u, 3u}) {
            if (kind == 3 && std::string(name) != kGraphs[0]) continue;  // the same settings
            SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind));
            const Drawing d = LayOutReal(f.request, kind);
            const auto m = Measure(d);
            EXPECT_EQ(m.overlaps, 0);
            EXPECT_GT(m.bends, 0u);
            EXPECT_LE(m.width, 1.5 * m.widestLayer);
            ExpectLayerDistances(d, name);
            // Bends lie on the layers between an edge's ends.
            std::set<int> ys;
            for (const auto& [id, r] : d.nodes) ys.insert(r.y);
            int offLayer = 0;
            for (const auto& [pair, bends] : d.edges)
                for (const auto& p : bends) offLayer += p.y > *ys.rbegin() || p.y < *ys.begin();
            EXPECT_EQ(offLayer, 0);
        }
    }
}

// Kind 2 on a whole call graph, each function at its call depth: as narrow
// as its widest layer allows, like the layered layout of its own layers.
TEST(VqRealGraphs, CallDepthsAsGivenLevelsKeepTheDrawingNarrow) {
    for (const char* name : kGraphs) {
        SCOPED_TRACE(name);
        VectorSource src = Graph(name).request;
        std::vector<std::pair<uint64_t, uint64_t>> calls;
        for (const auto& e : src.edges) calls.emplace_back(e.s, e.t);
        src.nodes = drawing::WithCallDepths(src.nodes, calls);
        const auto m = Measure(LayOutReal(src, 2));
        EXPECT_EQ(m.overlaps, 0);
        EXPECT_LE(m.width, 1.5 * m.widestLayer);
    }
}

TEST(VqRealGraphs, ImpactGraphsAsWideAndHighAsDotsAndGivenLevelsKept) {
    for (const char* name : kGraphs) {
        const GraphFile& f = Graph(name);
        const uint64_t focus = f.IdOf(f.focus);
        ASSERT_NE(focus, 0u) << name;
        const GraphFile impact =
            drawing::ImpactGraph(f, focus, static_cast<int>(f.recorded.at("impact_depth")), 500);
        ASSERT_GT(impact.request.nodes.size(), 100u) << name;
        {
            SCOPED_TRACE(std::string(name) + " impact, kind 0");
            const auto m = Measure(LayOutReal(impact.request, 0));
            EXPECT_LE(m.width, 1.5 * f.recorded.at("dot_impact_width"));
            EXPECT_LE(m.height, 1.5 * f.recorded.at("dot_impact_height"));
        }
        SCOPED_TRACE(std::string(name) + " impact, kind 2");
        const Drawing d = LayOutReal(impact.request, 2);
        const auto m = Measure(d);
        EXPECT_EQ(m.overlaps, 0);
        std::map<int, std::set<int>> yOfLevel;
        for (const auto& r : impact.request.nodes) yOfLevel[r.level].insert(d.nodes.at(r.id).y);
        int lastY = -1;
        for (const auto& [level, ys] : yOfLevel) {
            EXPECT_EQ(ys.size(), 1u) << "level " << level;
            EXPECT_GT(*ys.begin(), lastY) << "level " << level;
            lastY = *ys.rbegin();
        }
        EXPECT_LE(m.width, 1.5 * m.widestLayer);
        ExpectLayerDistances(d, name);
        // Two given layers stand as far apart as their edges run sideways:
        // no step between them flatter than one in ten, box edge to box edge.
        std::map<int, int> halfHeight;  // y of a layer -> its tallest box's half
        for (const auto& [id, r] : d.nodes) halfHeight[r.y] = std::max(halfHeight[r.y], r.height / 2);
        int flat = 0, steps = 0;
        for (const auto& [pair, bends] : d.edges) {
            std::vector<BendPoint> path{{d.nodes.at(pair.first).x, d.nodes.at(pair.first).y}};
            for (const auto& b : bends)
                if (halfHeight.count(b.y)) path.push_back(b);  // the bends on layers
            path.push_back({d.nodes.at(pair.second).x, d.nodes.at(pair.second).y});
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                const int top = std::min(path[i].y, path[i + 1].y), bottom = std::max(path[i].y, path[i + 1].y);
                if (top == bottom) continue;
                const double rise = bottom - halfHeight[bottom] - (top + halfHeight[top]);
                ++steps;
                flat += std::abs(path[i].x - path[i + 1].x) > 10 * (rise + 2);  // positions are truncated
            }
        }
        EXPECT_GT(steps, 0);
        EXPECT_EQ(flat, 0) << "of " << steps;
    }
}

// Edges, through their bends, that pass through a box they do not end at,
// the box drawn at the size it was sent with and 3 units in from its border
// (where a picture looks for edge pixels).
int EdgesThroughBoxes(const Drawing& d) {
    auto through = [](const BendPoint& a, const BendPoint& b, const NodeRecord& r) {
        const double l = r.x - r.width / 2.0 + 3, t = r.y - r.height / 2.0 + 3;
        const double rt = r.x + r.width / 2.0 - 3, bt = r.y + r.height / 2.0 - 3;
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - l, rt - a.x, a.y - t, bt - a.y};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double u = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, u);
            else t1 = std::min(t1, u);
            if (t0 > t1) return false;
        }
        return true;
    };
    int count = 0;
    for (const auto& [pair, bends] : d.edges) {
        if (pair.first == pair.second) continue;
        const NodeRecord& s = d.nodes.at(pair.first);
        const NodeRecord& t = d.nodes.at(pair.second);
        std::vector<BendPoint> path{{s.x, s.y}};
        path.insert(path.end(), bends.begin(), bends.end());
        path.push_back({t.x, t.y});
        bool hit = false;
        for (size_t i = 0; i + 1 < path.size() && !hit; ++i)
            for (const auto& [id, r] : d.nodes)
                if (id != pair.first && id != pair.second && through(path[i], path[i + 1], r)) {
                    hit = true;
                    break;
                }
        count += hit;
    }
    return count;
}

// What a view shows of an impact graph: no edge is drawn across a box it
// does not end at, whether the boxes are layered (bends leave flat steps
// out of the layers) or placed by forces (boxes moved off the edges).
TEST(VqRealGraphs, ImpactGraphEdgesMissTheBoxesTheyDoNotEnd) {
    for (const char* name : kGraphs) {
        const GraphFile& f = Graph(name);
        const GraphFile impact =
            drawing::ImpactGraph(f, f.IdOf(f.focus), static_cast<int>(f.recorded.at("impact_depth")), 80);
        ASSERT_GT(impact.request.nodes.size(), 20u) << name;
        for (uint32_t kind : {0u, 1u, 2u}) {
            const Drawing d = LayOutReal(impact.request, kind);
            const int through = EdgesThroughBoxes(d);
            // Straight edges of a dense graph cannot all miss: most must.
            if (kind == 1) EXPECT_LE(through * 5, static_cast<int>(d.edges.size())) << name << " of " << d.edges.size();
            else EXPECT_EQ(through, 0) << name << " kind " << kind << ", of " << d.edges.size();
        }
    }
}

TEST(VqRealGraphs, TheSameRequestGivesTheSameAnswer) {
    const GraphFile& f = Graph(kGraphs[0]);
    for (uint32_t kind : {0u, 1u, 2u}) {
        const Drawing a = LayOutReal(f.request, kind), b = LayOutReal(f.request, kind);
        EXPECT_EQ(a.nodes, b.nodes) << "kind " << kind;
        EXPECT_EQ(a.edges, b.edges) << "kind " << kind;
    }
}

TEST(VqRealGraphs, ComponentsArePackedSideBySideIntoASquarishPage) {
    // Forty copies of a small call tree and a few loose functions.
    VectorSource src;
    uint64_t id = 1;
    for (int copy = 0; copy < 40; ++copy) {
        const uint64_t root = id;
        for (int i = 0; i < 7; ++i) {
            NodeRecord r;
            r.id = id++;
            r.width = 90 + 10 * i;
            r.height = 30;
            r.level = i == 0 ? 0 : i < 3 ? 1 : 2;  // depth in the tree, for kind 2
            src.nodes.push_back(r);
        }
        for (uint64_t i = 1; i < 7; ++i) src.edges.push_back({root + (i - 1) / 2, root + i, {}});
    }
    for (int i = 0; i < 5; ++i) {
        NodeRecord r;
        r.id = id++;
        r.width = 120;
        r.height = 40;
        src.nodes.push_back(r);
    }
    for (uint32_t kind : {0u, 1u, 2u}) {
        const Drawing d = LayOutReal(src, kind);
        const auto m = Measure(d);
        EXPECT_EQ(OverlapsAt(d, kind == 1 ? 2 : 1), 0) << "kind " << kind;
        EXPECT_LE(m.aspect, 2.0) << "kind " << kind;
        // The extents of two components do not meet.
        const auto comp = drawing::ComponentOf(d);
        std::map<uint64_t, std::array<int, 4>> box;
        for (const auto& [nid, r] : d.nodes) {
            auto [it, added] = box.try_emplace(comp.at(nid), std::array<int, 4>{r.x - r.width / 2, r.y - r.height / 2,
                                                                                 r.x + r.width / 2, r.y + r.height / 2});
            auto& b = it->second;
            b = {std::min(b[0], r.x - r.width / 2), std::min(b[1], r.y - r.height / 2),
                 std::max(b[2], r.x + r.width / 2), std::max(b[3], r.y + r.height / 2)};
        }
        EXPECT_EQ(box.size(), 45u);
        int meet = 0;
        for (auto a = box.begin(); a != box.end(); ++a)
            for (auto b = std::next(a); b != box.end(); ++b)
                meet += a->second[0] < b->second[2] && b->second[0] < a->second[2] && a->second[1] < b->second[3] &&
                        b->second[1] < a->second[3];
        EXPECT_EQ(meet, 0) << "kind " << kind;
    }
}

TEST(VqRealGraphs, OddRequestsGetAnAnswer) {
    auto box = [](uint64_t id) {
        NodeRecord r;
        r.id = id;
        r.width = 100;
        r.height = 30;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<NodeRecord> nodes;
        std::vector<Edge> edges;
    } cases[] = {
        {"empty", {}, {}},
        {"one node", {box(7)}, {}},
        {"edges to unknown ids", {box(1), box(2)}, {{1, 99, {}}, {98, 2, {}}, {97, 96, {}}}},
        {"self loops only", {box(1), box(2), box(3)}, {{1, 1, {}}, {2, 2, {}}, {3, 3, {}}}},
    };
    for (const auto& c : cases) {
        VectorSource src;
        src.nodes = c.nodes;
        src.edges = c.edges;
        for (uint32_t kind : {0u, 1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
            const Drawing d = LayOutReal(src, kind);
            ASSERT_EQ(d.nodes.size(), c.nodes.size());
            EXPECT_EQ(d.edges.size(), c.edges.size());
            for (const auto& [pair, bends] : d.edges) EXPECT_TRUE(bends.empty());
            EXPECT_EQ(OverlapsAt(d, 1), 0);
            for (const auto& [id, r] : d.nodes) {
                EXPECT_GE(r.x - r.width / 2, 0);
                EXPECT_GE(r.y - r.height / 2, 0);
            }
            if (c.nodes.size() == 1) {
                // Near the origin: the box as laid out has its corner there.
                EXPECT_LE(d.nodes.begin()->second.x, 100);
                EXPECT_LE(d.nodes.begin()->second.y, 30);
            }
        }
    }
}

TEST(VqRealGraphs, RequestsBiggerThanASharedViewComeAndGoInChunks) {
    // 30,000 functions in pairs and 15,000 calls: about 1.4 MiB.
    VectorSource src;
    for (uint64_t i = 0; i < 30000; ++i) {
        NodeRecord r;
        r.id = 1000 + i;
        r.width = 80 + static_cast<int>(i % 7) * 10;
        r.height = 30;
        src.nodes.push_back(r);
        if (i % 2) src.edges.push_back({1000 + i - 1, 1000 + i, {}});
    }
    for (uint32_t kind : {0u, 1u}) {
        int chunks = 0;
        const Drawing d = LayOutReal(src, kind, kExchangeChunk, &chunks);
        EXPECT_EQ(chunks, 2) << "kind " << kind;
        ASSERT_EQ(d.nodes.size(), 30000u);
        EXPECT_EQ(d.edges.size(), 15000u);
        EXPECT_EQ(OverlapsAt(d, 1), 0) << "kind " << kind;
        EXPECT_LE(Measure(d).aspect, 2.0) << "kind " << kind;
    }
}
