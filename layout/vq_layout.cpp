#include "layout/vq_layout.h"

#include <igraph/igraph.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "layout/layout_exchange_buffer.h"

namespace layout {

namespace {

// igraph places points; the boxes, their gaps and the bends are ours.
struct Graph {
    std::vector<LayoutExchangeBuffer::Node*> nodes;  // by vertex, ascending id
    std::vector<double> w, h;                        // box sizes at the size factor
    std::vector<double> x, y;                        // centres
    std::vector<igraph_integer_t> ends;              // from, to, from, to, ...
    std::vector<LayoutExchangeBuffer::TargetEntry*> entries;
    std::vector<std::vector<std::pair<double, double>>> bends;
};

struct IgraphQuiet {
    IgraphQuiet() { igraph_set_error_handler(igraph_error_handler_ignore); }
};

Graph Build(LayoutExchangeBuffer& buffer, double factor) {
    Graph g;
    std::unordered_map<uint64_t, igraph_integer_t> vertexOf;
    for (auto& [id, node] : buffer.nodes()) {
        vertexOf.emplace(id, static_cast<igraph_integer_t>(g.nodes.size()));
        g.nodes.push_back(&node);
        g.w.push_back(std::max(0, node.record.width) * factor);
        g.h.push_back(std::max(0, node.record.height) * factor);
    }
    g.x.assign(g.nodes.size(), 0.0);
    g.y.assign(g.nodes.size(), 0.0);
    for (auto& [id, source] : buffer.edges()) {
        for (auto& t : source.targets) {
            t.bends.clear();
            auto s = vertexOf.find(t.source);
            auto d = vertexOf.find(t.target);
            // Self loops and edges to ids without a record take no part.
            if (s == vertexOf.end() || d == vertexOf.end() || s->second == d->second) continue;
            g.ends.push_back(s->second);
            g.ends.push_back(d->second);
            g.entries.push_back(&t);
        }
    }
    g.bends.resize(g.entries.size());
    return g;
}

bool MakeIgraph(const Graph& g, igraph_t* out) {
    static const igraph_integer_t none = 0;  // igraph wants storage even for no edges
    igraph_vector_int_t e{};
    igraph_vector_int_view(&e, g.ends.empty() ? &none : g.ends.data(), static_cast<igraph_integer_t>(g.ends.size()));
    return igraph_create(out, &e, static_cast<igraph_integer_t>(g.nodes.size()), IGRAPH_DIRECTED) == IGRAPH_SUCCESS;
}

// Layers from igraph (cycles broken by its feedback arc set) or from the
// levels; within a layer igraph's order, swept so box edges stay 50 apart.
// igraph adds no dummy vertices across empty given layers, so with levels the
// dummies are ours and igraph sees the occupied layers only.
// As many crossing-reduction sweeps as the layered layout has runs by default.
constexpr igraph_integer_t kCrossingSweeps = 15;

bool Layered(Graph& g, const LayoutExchangeBuffer& buffer, bool givenLayers) {
    constexpr int64_t kMaxRank = 4096;
    constexpr size_t kMaxDummies = 2000000;
    const auto n = static_cast<igraph_integer_t>(g.nodes.size());
    std::vector<igraph_integer_t> ends = g.ends;
    std::vector<int64_t> rank;
    std::vector<std::vector<igraph_integer_t>> own(g.entries.size());
    std::vector<int64_t> occupied;
    igraph_integer_t total = n;
    if (givenLayers) {
        const int m = std::min(buffer.lowestLevel(), 0);
        for (igraph_integer_t v = 0; v < n; ++v)
            rank.push_back(std::clamp<int64_t>(int64_t{g.nodes[v]->record.level} - m + 1, 0, kMaxRank));
        ends.clear();
        for (size_t e = 0; e < g.entries.size(); ++e) {
            igraph_integer_t prev = g.ends[2 * e];
            const igraph_integer_t t = g.ends[2 * e + 1];
            const int64_t step = rank[t] > rank[prev] ? 1 : -1;
            const uint64_t span = static_cast<uint64_t>(std::abs(rank[t] - rank[prev]));
            if (span > 1 && rank.size() + span < kMaxDummies) {
                for (int64_t r = rank[prev] + step; r != rank[t]; r += step) {
                    const igraph_integer_t d = total++;
                    rank.push_back(r);
                    own[e].push_back(d);
                    ends.push_back(prev);
                    ends.push_back(d);
                    prev = d;
                }
            }
            ends.push_back(prev);
            ends.push_back(t);
        }
        occupied.assign(rank.begin(), rank.end());
        std::sort(occupied.begin(), occupied.end());
        occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
    }
    igraph_t ig;
    static const igraph_integer_t none = 0;
    igraph_vector_int_t ev{};
    igraph_vector_int_view(&ev, ends.empty() ? &none : ends.data(), static_cast<igraph_integer_t>(ends.size()));
    if (igraph_create(&ig, &ev, total, IGRAPH_DIRECTED) != IGRAPH_SUCCESS) return false;
    igraph_vector_int_t layers;
    igraph_vector_int_init(&layers, givenLayers ? total : 0);
    for (igraph_integer_t v = 0; givenLayers && v < total; ++v)
        VECTOR(layers)[v] = std::lower_bound(occupied.begin(), occupied.end(), rank[v]) - occupied.begin();
    igraph_matrix_t res;
    igraph_matrix_init(&res, 0, 0);
    igraph_t extd;
    igraph_vector_int_t toOrig;
    igraph_vector_int_init(&toOrig, 0);
    const bool ok = igraph_layout_sugiyama(&ig, &res, &extd, &toOrig, givenLayers ? &layers : nullptr, 1.0, 1.0,
                                           kCrossingSweeps, nullptr) == IGRAPH_SUCCESS;
    if (ok) {
        const igraph_integer_t all = igraph_matrix_nrow(&res);
        std::vector<double> ix(all), width(all, 0.0), height(all, 0.0);
        std::vector<int64_t> layer(all);
        int64_t maxLayer = 0;
        for (igraph_integer_t v = 0; v < all; ++v) {
            ix[v] = MATRIX(res, v, 0);
            const int64_t l = std::max<int64_t>(0, std::llround(MATRIX(res, v, 1)));
            if (!givenLayers) layer[v] = l;
            else layer[v] = v < total ? rank[v] : occupied[std::min<size_t>(l, occupied.size() - 1)];
            maxLayer = std::max(maxLayer, layer[v]);
            if (v < n) {
                width[v] = g.w[v];
                height[v] = g.h[v];
            }
        }
        double unit = kNodeDistance;
        if (n > 0) unit += std::accumulate(g.w.begin(), g.w.end(), 0.0) / static_cast<double>(n);
        std::vector<std::vector<igraph_integer_t>> byLayer(maxLayer + 1);
        for (igraph_integer_t v = 0; v < all; ++v) byLayer[layer[v]].push_back(v);
        std::vector<double> px(all), layerY(maxLayer + 1);
        double top = 0;
        for (int64_t l = 0; l <= maxLayer; ++l) {
            auto& vs = byLayer[l];
            std::stable_sort(vs.begin(), vs.end(), [&](auto a, auto b) { return ix[a] < ix[b]; });
            double right = -std::numeric_limits<double>::infinity();
            double tallest = 0;
            for (auto v : vs) {
                px[v] = std::max(ix[v] * unit, right + kNodeDistance + width[v] / 2);
                right = px[v] + width[v] / 2;
                tallest = std::max(tallest, height[v]);
            }
            // An empty layer keeps its space.
            layerY[l] = top + tallest / 2;
            top += tallest + kLayerDistance;
        }
        for (igraph_integer_t v = 0; v < n; ++v) {
            g.x[v] = px[v];
            g.y[v] = layerY[layer[v]];
        }
        if (givenLayers) {
            for (size_t e = 0; e < own.size(); ++e)
                for (auto d : own[e]) g.bends[e].emplace_back(px[d], layerY[layer[d]]);
        } else {
            // The dummy vertices of an edge are its bends, from source to target.
            std::vector<std::vector<igraph_integer_t>> dummies(g.entries.size());
            for (igraph_integer_t e = 0; e < igraph_ecount(&extd); ++e) {
                const igraph_integer_t orig = VECTOR(toOrig)[e];
                if (orig < 0 || orig >= static_cast<igraph_integer_t>(dummies.size())) continue;
                for (igraph_integer_t v : {IGRAPH_FROM(&extd, e), IGRAPH_TO(&extd, e)})
                    if (v >= n) dummies[orig].push_back(v);
            }
            for (size_t e = 0; e < dummies.size(); ++e) {
                auto& d = dummies[e];
                std::sort(d.begin(), d.end());
                d.erase(std::unique(d.begin(), d.end()), d.end());
                const bool down = layer[g.ends[2 * e]] <= layer[g.ends[2 * e + 1]];
                std::stable_sort(d.begin(), d.end(),
                                 [&](auto a, auto b) { return down ? layer[a] < layer[b] : layer[a] > layer[b]; });
                for (auto v : d) g.bends[e].emplace_back(px[v], layerY[layer[v]]);
            }
        }
        igraph_destroy(&extd);
    }
    igraph_vector_int_destroy(&toOrig);
    igraph_matrix_destroy(&res);
    igraph_vector_int_destroy(&layers);
    igraph_destroy(&ig);
    return ok;
}

bool Overlap(const Graph& g, size_t a, size_t b) {
    return std::abs(g.x[a] - g.x[b]) * 2 < g.w[a] + g.w[b] && std::abs(g.y[a] - g.y[b]) * 2 < g.h[a] + g.h[b];
}

// Pushes overlapping boxes apart along their smaller overlap; what a few
// rounds leave is settled by moving boxes right past what they overlap.
void RemoveOverlaps(Graph& g) {
    const size_t n = g.nodes.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto left = [&](size_t v) { return g.x[v] - g.w[v] / 2; };
    for (int round = 0; round < 30; ++round) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return left(a) < left(b); });
        bool moved = false;
        for (size_t i = 0; i < n; ++i) {
            const size_t a = order[i];
            for (size_t j = i + 1; j < n && left(order[j]) < g.x[a] + g.w[a] / 2; ++j) {
                const size_t b = order[j];
                if (!Overlap(g, a, b)) continue;
                const double ox = (g.w[a] + g.w[b]) / 2 - std::abs(g.x[a] - g.x[b]);
                const double oy = (g.h[a] + g.h[b]) / 2 - std::abs(g.y[a] - g.y[b]);
                if (ox <= oy) {
                    const double s = g.x[a] <= g.x[b] ? 1 : -1;
                    g.x[a] -= s * (ox / 2 + 0.5);
                    g.x[b] += s * (ox / 2 + 0.5);
                } else {
                    const double s = g.y[a] <= g.y[b] ? 1 : -1;
                    g.y[a] -= s * (oy / 2 + 0.5);
                    g.y[b] += s * (oy / 2 + 0.5);
                }
                moved = true;
            }
        }
        if (!moved) return;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return left(a) < left(b); });
    for (size_t i = 1; i < n; ++i) {
        const size_t a = order[i];
        for (bool again = true; again;) {
            again = false;
            for (size_t j = 0; j < i; ++j) {
                const size_t b = order[j];
                if (!Overlap(g, a, b)) continue;
                g.x[a] = g.x[b] + g.w[b] / 2 + g.w[a] / 2 + 1;
                again = true;
            }
        }
    }
}

bool Force(Graph& g, const ForceSettings& s) {
    const auto n = static_cast<igraph_integer_t>(g.nodes.size());
    if (n == 0) return true;
    igraph_t ig;
    if (!MakeIgraph(g, &ig)) return false;
    igraph_matrix_t res;
    igraph_matrix_init(&res, n, 2);
    // A fixed start and seed: the same request gives the same layout.
    const double r = std::sqrt(static_cast<double>(n));
    for (igraph_integer_t v = 0; v < n; ++v) {
        const double a = 2 * M_PI * static_cast<double>(v) / static_cast<double>(n);
        MATRIX(res, v, 0) = r * std::cos(a);
        MATRIX(res, v, 1) = r * std::sin(a);
    }
    igraph_rng_seed(igraph_rng_default(), 20240601);
    const bool ok = igraph_layout_fruchterman_reingold(&ig, &res, true, 500, r / 10, s.largeGraph ? IGRAPH_LAYOUT_GRID
                                                                                                  : IGRAPH_LAYOUT_NOGRID,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr) == IGRAPH_SUCCESS;
    if (ok) {
        // igraph's lengths are near 1: scale to the unit edge length (and by
        // the resizing scalar on large graphs).
        double sum = 0;
        const size_t m = g.ends.size() / 2;
        for (size_t e = 0; e < m; ++e) {
            const auto a = g.ends[2 * e], b = g.ends[2 * e + 1];
            sum += std::hypot(MATRIX(res, a, 0) - MATRIX(res, b, 0), MATRIX(res, a, 1) - MATRIX(res, b, 1));
        }
        const double mean = m > 0 && sum > 0 ? sum / static_cast<double>(m) : 1.0;
        const double scale = s.unitEdgeLength * (s.largeGraph ? s.strength : 1.0) / mean;
        for (igraph_integer_t v = 0; v < n; ++v) {
            g.x[v] = MATRIX(res, v, 0) * scale;
            g.y[v] = -MATRIX(res, v, 1) * scale;  // igraph's y grows upwards
        }
        RemoveOverlaps(g);
    }
    igraph_matrix_destroy(&res);
    igraph_destroy(&ig);
    return ok;
}

int32_t ToInt(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Everything moves so the leftmost and topmost box edge or bend is at 0.
void StoreShifted(Graph& g, bool withBends) {
    const size_t n = g.nodes.size();
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    for (size_t v = 0; v < n; ++v) {
        minX = std::min(minX, g.x[v] - g.w[v] / 2);
        minY = std::min(minY, g.y[v] - g.h[v] / 2);
    }
    for (const auto& bs : g.bends)
        for (auto [bx, by] : bs) {
            minX = std::min(minX, bx);
            minY = std::min(minY, by);
        }
    if (n == 0) return;
    minX = std::floor(minX);
    minY = std::floor(minY);
    for (size_t v = 0; v < n; ++v) {
        g.nodes[v]->record.x = ToInt(g.x[v] - minX);
        g.nodes[v]->record.y = ToInt(g.y[v] - minY);
    }
    if (!withBends) return;
    for (size_t e = 0; e < g.entries.size(); ++e)
        for (auto [bx, by] : g.bends[e]) g.entries[e]->bends.push_back({ToInt(bx - minX), ToInt(by - minY)});
}

}  // namespace

ForceSettings ForceSettingsFor(size_t nodeRecords) {
    ForceSettings s;
    const double n = static_cast<double>(nodeRecords);
    s.unitEdgeLength = std::min(350.0, n / 3.9 + 20);
    s.strength = n * 0.55 / 1000 + 0.9;
    s.largeGraph = s.strength > 1;
    return s;
}

bool LayOutGraph(LayoutExchangeBuffer& buffer) {
    static IgraphQuiet quiet;
    const uint32_t kind = buffer.kind();
    const bool force = kind == 1 || kind == 4;
    Graph g = Build(buffer, force ? 2.0 : 1.0);
    bool ok = true;
    switch (kind) {
    case 0:
    case 3:
        ok = Layered(g, buffer, false);
        break;
    case 2:
        ok = Layered(g, buffer, true);
        break;
    case 1:
    case 4:
        ok = Force(g, ForceSettingsFor(buffer.nodes().size()));
        break;
    default:
        for (auto* node : g.nodes) node->record.x = node->record.y = 0;
        return true;
    }
    if (!ok) {
        for (auto* node : g.nodes) node->record.x = node->record.y = 0;
        return false;
    }
    StoreShifted(g, !force);
    return true;
}

}  // namespace layout
