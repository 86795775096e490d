#include "layout/vq_layout.h"

#include <igraph/igraph.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <unordered_map>
#include <vector>

#include "layout/free_places.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/multilevel_force.h"

namespace layout {

namespace {

// igraph places points; the boxes, their gaps, the bends and the packing of
// components are ours.
struct Graph : Boxes {
    std::vector<LayoutExchangeBuffer::Node*> nodes;  // by vertex, ascending id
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

bool MakeIgraph(const std::vector<igraph_integer_t>& ends, igraph_integer_t n, igraph_t* out) {
    static const igraph_integer_t none = 0;  // igraph wants storage even for no edges
    igraph_vector_int_t e{};
    igraph_vector_int_view(&e, ends.empty() ? &none : ends.data(), static_cast<igraph_integer_t>(ends.size()));
    return igraph_create(out, &e, n, IGRAPH_DIRECTED) == IGRAPH_SUCCESS;
}

// Weakly connected components, numbered in the order of their first vertex.
std::vector<int> Components(size_t n, const std::vector<igraph_integer_t>& ends, int& count) {
    std::vector<size_t> up(n);
    std::iota(up.begin(), up.end(), 0);
    auto root = [&](size_t v) {
        while (up[v] != v) v = up[v] = up[up[v]];
        return v;
    };
    for (size_t e = 0; e + 1 < ends.size(); e += 2) {
        const size_t a = root(static_cast<size_t>(ends[e])), b = root(static_cast<size_t>(ends[e + 1]));
        if (a != b) up[std::max(a, b)] = std::min(a, b);
    }
    std::vector<int> comp(n, -1), number(n, -1);
    count = 0;
    for (size_t v = 0; v < n; ++v) {
        const size_t r = root(v);
        if (number[r] < 0) number[r] = count++;
        comp[v] = number[r];
    }
    return comp;
}


// A drawing no wider than a window keeps its components side by side: rows
// to make a square page only pay once it would not fit anyway.
constexpr double kOneRowWidth = 1200;

// Places the drawings of the components in rows, the tallest first, `gap`
// apart, the rows as wide as makes the page about `ratio` times as wide as
// high (and no narrower than the widest drawing or a window). Returns each
// component's shift.
std::vector<std::pair<double, double>> PackComponents(const std::vector<Extent>& parts, double gap, double ratio) {
    const size_t k = parts.size();
    std::vector<std::pair<double, double>> shift(k, {0.0, 0.0});
    std::vector<size_t> order(k);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return parts[a].height() > parts[b].height(); });
    double area = 0, widest = 0;
    for (const auto& p : parts) {
        area += (p.width() + gap) * (p.height() + gap);
        widest = std::max(widest, p.width());
    }
    const double rowWidth = std::max({widest, std::sqrt(area * ratio), kOneRowWidth});
    double left = 0, top = 0, rowHeight = 0;
    for (size_t c : order) {
        if (left > 0 && left + parts[c].width() > rowWidth) {
            top += rowHeight + gap;
            left = rowHeight = 0;
        }
        shift[c] = {left - parts[c].left, top - parts[c].top};
        left += parts[c].width() + gap;
        rowHeight = std::max(rowHeight, parts[c].height());
    }
    return shift;
}

// Whether the segment from (ax, ay) to (bx, by) passes through the rectangle.
bool SegmentHitsBox(double ax, double ay, double bx, double by, double l, double t, double r, double b) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - l, r - ax, ay - t, b - ay};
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
}

// ---- layered ----

// Each vertex's neighbours of one kind in one array, in the order they were
// added: a vector per vertex cost an allocation each, tens of thousands on a
// big call graph with its bends.
template <typename V>
class Neighbours {
public:
    // Two passes over the same pairs: `each(add)` calls add(v, u) for every
    // neighbour u of v.
    template <typename Each>
    Neighbours(size_t n, Each each) : start_(n + 1, 0) {
        each([&](size_t v, V) { ++start_[v + 1]; });
        for (size_t v = 0; v < n; ++v) start_[v + 1] += start_[v];
        all_.resize(start_[n]);
        std::vector<size_t> at(start_.begin(), start_.end() - 1);
        each([&](size_t v, V u) { all_[at[v]++] = u; });
    }
    std::span<const V> operator[](size_t v) const { return {all_.data() + start_[v], all_.data() + start_[v + 1]}; }
    size_t size() const { return start_.size() - 1; }

private:
    std::vector<size_t> start_;
    std::vector<V> all_;
};

constexpr double kBendGap = 5;        // between two bends of a layer: about an edge
constexpr double kBendToBoxGap = kNodeDistance / 2;  // two boxes 50 apart with bends between
constexpr int kPlacementSweeps = 8;
// Each vertex's pull towards its component's middle line, against its
// neighbours' pull of 1 each: the searched orders let the widest layers
// spread half as wide again as their boxes and gaps without it.
constexpr double kCentrePull = 0.03;
constexpr double kBendWeight = 8;  // long edges are kept straight before boxes are centred
constexpr double kFlattestStep = 10;  // run over rise of a step between given layers

// Vertices of one layer placed as one, at the weighted mean of their wishes.
struct PlacementBlock {
    double w, wt;
    size_t count;
};

// Positions for the vertices of one layer in their order, each at least
// `sep` from the one before, as near to the wanted positions as the least
// squares allow (pool-adjacent-violators on the shifted problem). `offset`
// and `blocks` are scratch space kept between calls.
void PlaceInOrder(const std::vector<double>& want, const std::vector<double>& weight, const std::vector<double>& sep,
                  std::vector<double>& out, std::vector<double>& offset, std::vector<PlacementBlock>& blocks) {
    using Block = PlacementBlock;
    const size_t k = want.size();
    offset.assign(k, 0.0);
    for (size_t i = 1; i < k; ++i) offset[i] = offset[i - 1] + sep[i - 1];
    blocks.clear();
    for (size_t i = 0; i < k; ++i) {
        blocks.push_back({weight[i], weight[i] * (want[i] - offset[i]), 1});
        while (blocks.size() > 1) {
            Block& b = blocks.back();
            Block& a = blocks[blocks.size() - 2];
            if (a.wt / a.w < b.wt / b.w) break;
            a.w += b.w, a.wt += b.wt, a.count += b.count;
            blocks.pop_back();
        }
    }
    out.resize(k);
    size_t i = 0;
    for (const Block& b : blocks)
        for (size_t j = 0; j < b.count; ++j, ++i) out[i] = b.wt / b.w + offset[i];
}

// x of every vertex (boxes and bends) of one component whose layers and
// orders are given: layers packed, then swept down and up, each vertex drawn
// towards the mean of its neighbours in the layer just placed and, by
// `pull` against 1 for each neighbour, towards the middle line x = 0.
// `up` and `down` hold each vertex's neighbours one layer up and down.
void PlaceLayers(const std::vector<std::vector<igraph_integer_t>>& layers, const Neighbours<igraph_integer_t>& up,
                 const Neighbours<igraph_integer_t>& down, const std::vector<double>& width,
                 igraph_integer_t realCount, double pull, std::vector<double>& px) {
    auto bend = [&](igraph_integer_t v) { return v >= realCount; };
    auto sepOf = [&](igraph_integer_t a, igraph_integer_t b) {
        const double gap = bend(a) && bend(b) ? kBendGap : bend(a) || bend(b) ? kBendToBoxGap : kNodeDistance;
        return (width[a] + width[b]) / 2 + gap;
    };
    std::vector<std::vector<double>> seps(layers.size());
    for (size_t l = 0; l < layers.size(); ++l) {
        const auto& vs = layers[l];
        for (size_t i = 1; i < vs.size(); ++i) seps[l].push_back(sepOf(vs[i - 1], vs[i]));
        double x = 0;
        for (size_t i = 0; i < vs.size(); ++i) {
            if (i > 0) x += seps[l][i - 1];
            px[vs[i]] = x;
        }
        const double mid = vs.empty() ? 0 : x / 2;
        for (auto v : vs) px[v] -= mid;
    }
    std::vector<double> want, weight, out, offset;
    std::vector<PlacementBlock> blocks;
    auto sweep = [&](size_t l, const Neighbours<igraph_integer_t>& from) {
        const auto& vs = layers[l];
        want.assign(vs.size(), 0.0);
        weight.assign(vs.size(), 0.0);
        for (size_t i = 0; i < vs.size(); ++i) {
            const auto v = vs[i];
            double sum = 0;
            int count = 0;
            for (auto u : from[v]) sum += px[u], ++count;
            want[i] = count ? sum / (count + pull) : px[v];
            weight[i] = count ? (bend(v) ? kBendWeight : 1.0) : 0.05;
        }
        PlaceInOrder(want, weight, seps[l], out, offset, blocks);
        for (size_t i = 0; i < vs.size(); ++i) px[vs[i]] = out[i];
    };
    for (int s = 0; s < kPlacementSweeps; ++s) {
        for (size_t l = 1; l < layers.size(); ++l)
            if (!layers[l].empty()) sweep(l, up);
        for (size_t l = layers.size() - 1; l-- > 0;)
            if (!layers[l].empty()) sweep(l, down);
    }
}

// ---- crossing reduction ----

// Where a sweep puts a vertex: by the median place of its neighbours in the
// row just done (the whole-graph layout) or by their mean (given layers, the
// layered layout's default).
enum class SweepKey { Median, Barycenter };

// The rows of one component while their orders are searched: each row's
// vertices in order and each vertex's place in its row, over the neighbours
// of every vertex one row up and one row down.
class LayerOrder {
public:
    LayerOrder(const Neighbours<size_t>& above, const Neighbours<size_t>& below, SweepKey key)
        : above_(above), below_(below), key_(key), pos_(above.size(), 0), weight_(above.size(), 0) {}

    // Crossings between every two neighbouring rows.
    long Crossings() {
        long c = 0;
        for (size_t l = 0; l + 1 < rows_.size(); ++l) c += CrossingsBelow(l);
        return c;
    }

    // One sweep down (each row by the row above it) or up, each row sorted
    // by the key of its neighbours' places in the row just done; a vertex
    // without such neighbours keeps its place as its key.
    void Sweep(bool down) {
        const size_t k = rows_.size();
        for (size_t i = 1; i < k; ++i) {
            const size_t l = down ? i : k - 1 - i;
            auto& row = rows_[l];
            for (size_t v : row)
                weight_[v] = key_ == SweepKey::Median ? MedianKey(v, down ? above_[v] : below_[v])
                                                      : MeanKey(v, down ? above_[v] : below_[v]);
            std::stable_sort(row.begin(), row.end(), [&](size_t a, size_t b) { return weight_[a] < weight_[b]; });
            Renumber(row);
        }
    }

    // Neighbours in a row swapped wherever that crosses fewer edges with
    // the rows up and down, row after row, a row again only while it or a
    // row next to it changed, as often as `passes` allows. Each swap removes
    // crossings.
    void Transpose(int passes) {
        const size_t k = rows_.size();
        std::vector<char> changed(k, 1);
        for (bool improved = true; improved && passes-- > 0;) {
            improved = false;
            for (size_t l = 0; l < k; ++l) {
                if (!changed[l] && !(l > 0 && changed[l - 1]) && !(l + 1 < k && changed[l + 1])) continue;
                auto& row = rows_[l];
                bool swapped = false;
                for (size_t j = 0; j + 1 < row.size(); ++j) {
                    const size_t u = row[j], v = row[j + 1];
                    const long now = Inversions(above_[u], above_[v]) + Inversions(below_[u], below_[v]);
                    if (now == 0) continue;
                    const long then = Inversions(above_[v], above_[u]) + Inversions(below_[v], below_[u]);
                    if (then >= now) continue;
                    std::swap(row[j], row[j + 1]);
                    pos_[u] = j + 1, pos_[v] = j;
                    swapped = true;
                }
                changed[l] = swapped;
                improved = improved || swapped;
            }
        }
    }

    // Each row's vertices in a random order.
    template <typename Rng>
    void Permute(Rng& rng) {
        for (auto& row : rows_) {
            for (size_t i = row.size(); i > 1; --i) std::swap(row[i - 1], row[rng() % i]);
            Renumber(row);
        }
    }

    const std::vector<std::vector<size_t>>& rows() const { return rows_; }
    void SetRows(const std::vector<std::vector<size_t>>& rows) {
        rows_ = rows;
        for (const auto& r : rows_) Renumber(r);
    }
    size_t Place(size_t v) const { return pos_[v]; }

private:
    void Renumber(const std::vector<size_t>& row) {
        for (size_t i = 0; i < row.size(); ++i) pos_[row[i]] = i;
    }
    // Twice the median place (the two middle ones added for an even count).
    double MedianKey(size_t v, std::span<const size_t> near) {
        if (near.empty()) return 2.0 * static_cast<double>(pos_[v]);
        places_.clear();
        for (size_t u : near) places_.push_back(pos_[u]);
        const size_t m = places_.size() / 2;
        std::nth_element(places_.begin(), places_.begin() + m, places_.end());
        const double upper = static_cast<double>(places_[m]);
        if (places_.size() % 2) return 2 * upper;
        return upper + static_cast<double>(*std::max_element(places_.begin(), places_.begin() + m));
    }
    // Twice the mean place, on the median's scale.
    double MeanKey(size_t v, std::span<const size_t> near) const {
        if (near.empty()) return 2.0 * static_cast<double>(pos_[v]);
        size_t sum = 0;
        for (size_t u : near) sum += pos_[u];
        return 2.0 * static_cast<double>(sum) / static_cast<double>(near.size());
    }
    // Pairs of an edge to `left`'s neighbours and one to `right`'s that
    // cross while `left` stands left of `right`.
    long Inversions(std::span<const size_t> left, std::span<const size_t> right) {
        if (left.empty() || right.empty()) return 0;
        long c = 0;
        if (left.size() * right.size() <= 64) {
            for (size_t a : left)
                for (size_t b : right) c += pos_[a] > pos_[b];
            return c;
        }
        a_.clear(), b_.clear();
        for (size_t a : left) a_.push_back(pos_[a]);
        for (size_t b : right) b_.push_back(pos_[b]);
        std::sort(a_.begin(), a_.end());
        std::sort(b_.begin(), b_.end());
        // For each of b, the a's placed beyond it.
        size_t i = 0;
        for (size_t b : b_) {
            while (i < a_.size() && a_[i] <= b) ++i;
            c += static_cast<long>(a_.size() - i);
        }
        return c;
    }
    // Edges between row l and the next that cross: for the upper ends in
    // order, the lower ends already seen beyond each lower end (a tree of
    // counts over the lower row's places).
    long CrossingsBelow(size_t l) {
        const size_t m = rows_[l + 1].size();
        tree_.assign(m + 1, 0);
        long c = 0, seen = 0;
        for (size_t u : rows_[l]) {
            places_.clear();
            for (size_t w : below_[u]) places_.push_back(pos_[w]);
            for (size_t p : places_) {
                long upTo = 0;  // seen at places 0..p
                for (size_t i = p + 1; i > 0; i -= i & (~i + 1)) upTo += tree_[i];
                c += seen - upTo;
            }
            for (size_t p : places_) {
                for (size_t i = p + 1; i <= m; i += i & (~i + 1)) ++tree_[i];
                ++seen;
            }
        }
        return c;
    }

    std::vector<std::vector<size_t>> rows_;
    const Neighbours<size_t>& above_;
    const Neighbours<size_t>& below_;
    SweepKey key_;
    std::vector<size_t> pos_;
    std::vector<double> weight_;
    std::vector<size_t> places_, a_, b_;
    std::vector<long> tree_;
};

constexpr int kCrossingRuns = 15;   // the first from the rows' own order, the others from random ones
constexpr int kCrossingFails = 4;   // sweeps in a row without fewer crossings that end a run
constexpr int kTransposePasses = 1;  // after each sweep
// Vertices times sweeps after which the search ends, so that it takes no
// longer than the rest of the layout: a call graph of some 1,300 functions
// has 60,000 vertices with its bends, which get seven sweeps; an impact
// graph of a few hundred gets every run.
constexpr size_t kSweepWork = 400000;
// Given layers come mostly as impact graphs of a few hundred functions, whose
// whole exchange takes some 15 ms: their search gets a sixty-fourth, which
// costs about what igraph's rounds of barycenter sorts did (a few sweeps of
// the first run). The whole work took 10 ms more on such a graph, for up to
// a tenth fewer crossings.
constexpr size_t kGivenSweepWork = kSweepWork / 64;

// The rows' orders with the fewest crossings found: runs of sweeps down and
// up by the order's key, each followed by transposition, a run
// ending after kCrossingFails + 1 sweeps in a row that found no fewer
// crossings than the run had.
void ReduceCrossings(LayerOrder& order, size_t workBound) {
    std::mt19937 rng(20240601);  // the same answer for the same request
    size_t vertices = 0, work = 0;
    for (const auto& r : order.rows()) vertices += r.size();
    long best = order.Crossings();
    auto bestRows = order.rows();
    for (int run = 0; run < kCrossingRuns && best > 0 && work < workBound; ++run) {
        if (run > 0) order.Permute(rng);
        long old = order.Crossings();
        if (old < best) best = old, bestRows = order.rows();
        bool down = true;
        for (int fails = kCrossingFails + 1; fails > 0 && best > 0 && work < workBound; down = !down) {
            order.Sweep(down);
            order.Transpose(kTransposePasses);
            work += vertices;
            const long now = order.Crossings();
            if (now < old) {
                if (now < best) best = now, bestRows = order.rows();
                old = now;
                fails = kCrossingFails + 1;
            } else {
                --fails;
            }
        }
    }
    order.SetRows(bestRows);
}

// Each vertex's row: its layer numbered as igraph numbers layers, the
// occupied ones from 0.
std::vector<size_t> NumberLayers(const std::vector<int64_t>& layer) {
    const size_t all = layer.size();
    std::vector<int64_t> occupied(layer);
    std::sort(occupied.begin(), occupied.end());
    occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
    std::vector<size_t> row(all);
    for (size_t v = 0; v < all; ++v)
        row[v] = static_cast<size_t>(std::lower_bound(occupied.begin(), occupied.end(), layer[v]) - occupied.begin());
    return row;
}

// Each vertex's place in its layer, per component (`members`, each in vertex
// order), the layers starting in vertex order. Edges within a layer, or past
// the cap on dummies longer than one, only join components.
std::vector<double> OrderLayers(const std::vector<igraph_integer_t>& ends, const std::vector<int64_t>& layer,
                                const std::vector<std::vector<igraph_integer_t>>& members, SweepKey key,
                                size_t workBound) {
    const size_t all = layer.size();
    std::vector<double> place(all, 0.0);
    const std::vector<size_t> row = NumberLayers(layer);
    // Over the edges between neighbouring rows, upper end first.
    auto pairs = [&](auto use) {
        for (size_t e = 0; e + 1 < ends.size(); e += 2) {
            auto a = static_cast<size_t>(ends[e]), b = static_cast<size_t>(ends[e + 1]);
            if (row[a] == row[b] || std::max(row[a], row[b]) - std::min(row[a], row[b]) != 1) continue;
            if (row[a] > row[b]) std::swap(a, b);
            use(a, b);
        }
    };
    const Neighbours<size_t> below(all, [&](auto add) { pairs([&](size_t a, size_t b) { add(a, b); }); });
    const Neighbours<size_t> above(all, [&](auto add) { pairs([&](size_t a, size_t b) { add(b, a); }); });
    LayerOrder order(above, below, key);
    for (const auto& vs : members) {
        size_t first = std::numeric_limits<size_t>::max(), last = 0;
        for (auto v : vs) first = std::min(first, row[v]), last = std::max(last, row[v]);
        std::vector<std::vector<size_t>> rows(last - first + 1);
        for (auto v : vs) rows[row[v] - first].push_back(static_cast<size_t>(v));
        order.SetRows(rows);
        ReduceCrossings(order, workBound);
        for (auto v : vs) place[v] = static_cast<double>(order.Place(static_cast<size_t>(v)));
    }
    return place;
}

// Layers of the boxes: cycles broken by reversing igraph's feedback arc set,
// each box one layer below its lowest caller, then every box moved to the
// layer next to its callers or its callees wherever that shortens its edges
// (the one with more edges wins), so sources and leaves do not crowd the top
// and bottom layers. No layer is left empty.
bool Ranks(const Graph& g, std::vector<int64_t>& rank) {
    const size_t n = g.nodes.size(), m = g.ends.size() / 2;
    igraph_t ig;
    if (!MakeIgraph(g.ends, static_cast<igraph_integer_t>(n), &ig)) return false;
    igraph_vector_int_t fas;
    igraph_vector_int_init(&fas, 0);
    const bool ok = igraph_feedback_arc_set(&ig, &fas, nullptr, IGRAPH_FAS_APPROX_EADES) == IGRAPH_SUCCESS;
    std::vector<bool> reversed(m, false);
    for (igraph_integer_t i = 0; ok && i < igraph_vector_int_size(&fas); ++i) reversed[VECTOR(fas)[i]] = true;
    igraph_vector_int_destroy(&fas);
    igraph_destroy(&ig);
    if (!ok) return false;
    std::vector<std::vector<size_t>> down(n), up(n);
    for (size_t e = 0; e < m; ++e) {
        size_t a = static_cast<size_t>(g.ends[2 * e]), b = static_cast<size_t>(g.ends[2 * e + 1]);
        if (reversed[e]) std::swap(a, b);
        down[a].push_back(b);
        up[b].push_back(a);
    }
    std::vector<size_t> order, ins(n);
    for (size_t v = 0; v < n; ++v)
        if ((ins[v] = up[v].size()) == 0) order.push_back(v);
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t w : down[order[i]])
            if (--ins[w] == 0) order.push_back(w);
    rank.assign(n, 0);
    for (size_t v : order)
        for (size_t w : down[v]) rank[w] = std::max(rank[w], rank[v] + 1);
    constexpr int kPasses = 8;
    for (int pass = 0; pass < kPasses; ++pass) {
        bool moved = false;
        for (size_t i = order.size(); i-- > 0;) {
            const size_t v = order[i];
            if (down[v].size() <= up[v].size() || down[v].empty()) continue;
            int64_t lowest = std::numeric_limits<int64_t>::max();
            for (size_t w : down[v]) lowest = std::min(lowest, rank[w]);
            if (lowest - 1 > rank[v]) rank[v] = lowest - 1, moved = true;
        }
        for (size_t v : order) {
            if (up[v].size() <= down[v].size() || up[v].empty()) continue;
            int64_t highest = 0;
            for (size_t w : up[v]) highest = std::max(highest, rank[w]);
            if (highest + 1 < rank[v]) rank[v] = highest + 1, moved = true;
        }
        if (!moved) break;
    }
    std::vector<int64_t> used(rank);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (auto& r : rank) r = std::lower_bound(used.begin(), used.end(), r) - used.begin();
    return true;
}

bool Layered(Graph& g, const LayoutExchangeBuffer& buffer, bool givenLayers) {
    constexpr int64_t kMaxRank = 4096;
    constexpr size_t kMaxDummies = 2000000;
    const auto n = static_cast<igraph_integer_t>(g.nodes.size());
    if (n == 0) return true;
    std::vector<igraph_integer_t> ends = g.ends;
    std::vector<int64_t> rank;
    std::vector<std::vector<igraph_integer_t>> own(g.entries.size());
    igraph_integer_t total = n;
    // Every edge longer than a layer gets a dummy vertex in each layer it
    // passes, empty given layers too: its bends. Past the cap on dummies an
    // edge stays straight and takes no part in the ordering.
    {
        if (givenLayers) {
            const int m = std::min(buffer.lowestLevel(), 0);
            for (igraph_integer_t v = 0; v < n; ++v)
                rank.push_back(std::clamp<int64_t>(int64_t{g.nodes[v]->record.level} - m + 1, 0, kMaxRank));
        } else if (!Ranks(g, rank)) {
            return false;
        }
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
    }
    {
        const igraph_integer_t all = total;
        std::vector<double> width(all, 0.0), height(all, 0.0);
        const std::vector<int64_t>& layer = rank;
        int64_t maxLayer = 0;
        for (igraph_integer_t v = 0; v < all; ++v) {
            maxLayer = std::max(maxLayer, layer[v]);
            if (v < n) {
                width[v] = g.w[v];
                height[v] = g.h[v];
            }
        }
        // Neighbours one layer away; components over the edges with their
        // bends, so a bend belongs to its edge's component.
        // Over the edges one layer long, upper end first.
        auto steps = [&](auto use) {
            for (size_t e = 0; e + 1 < ends.size(); e += 2) {
                const auto a = ends[e], b = ends[e + 1];
                if (layer[b] == layer[a] + 1) use(a, b);
                else if (layer[a] == layer[b] + 1) use(b, a);
            }
        };
        const Neighbours<igraph_integer_t> down(static_cast<size_t>(all), [&](auto add) {
            steps([&](igraph_integer_t a, igraph_integer_t b) { add(static_cast<size_t>(a), b); });
        });
        const Neighbours<igraph_integer_t> up(static_cast<size_t>(all), [&](auto add) {
            steps([&](igraph_integer_t a, igraph_integer_t b) { add(static_cast<size_t>(b), a); });
        });
        int count = 0;
        const std::vector<int> comp = Components(static_cast<size_t>(all), ends, count);
        std::vector<std::vector<igraph_integer_t>> members(count);
        for (igraph_integer_t v = 0; v < all; ++v) members[comp[v]].push_back(v);
        const std::vector<double> ix =
            givenLayers ? OrderLayers(ends, layer, members, SweepKey::Barycenter, kGivenSweepWork)
                        : OrderLayers(ends, layer, members, SweepKey::Median, kSweepWork);
        std::vector<double> px(all, 0.0), py(all, 0.0);
        for (int c = 0; c < count; ++c) {
            const auto& vs = members[c];
            int64_t first = std::numeric_limits<int64_t>::max(), last = 0;
            for (auto v : vs) first = std::min(first, layer[v]), last = std::max(last, layer[v]);
            std::vector<std::vector<igraph_integer_t>> rows(last - first + 1);
            for (auto v : vs) rows[layer[v] - first].push_back(v);
            for (auto& r : rows) std::stable_sort(r.begin(), r.end(), [&](auto a, auto b) { return ix[a] < ix[b]; });
            PlaceLayers(rows, up, down, width, n, kCentrePull, px);
        }
        // Given layers are laid out with the library's defaults, whose layer
        // distance is not fixed: two layers stand the farther apart the
        // farther sideways an edge between them runs, so that no step is
        // flatter than one in kFlattestStep and the steps between a wide
        // layer and the next do not merge into a band of lines.
        std::vector<double> run(static_cast<size_t>(maxLayer) + 1, 0.0);  // below each layer
        if (givenLayers)
            for (size_t e = 0; e + 1 < ends.size(); e += 2) {
                const auto a = ends[e], b = ends[e + 1];
                if (std::abs(layer[a] - layer[b]) != 1 || comp[a] != comp[b]) continue;
                auto& r = run[static_cast<size_t>(std::min(layer[a], layer[b]))];
                r = std::max(r, std::abs(px[a] - px[b]));
            }
        // Layer heights: per component, which starts at its own top layer;
        // given layers are the same for all, empty ones keeping their space.
        auto layerTops = [&](const std::vector<igraph_integer_t>& vs, int64_t first, int64_t last) {
            std::vector<double> tallest(last - first + 1, 0.0), mid(last - first + 1);
            for (auto v : vs) tallest[layer[v] - first] = std::max(tallest[layer[v] - first], height[v]);
            double top = 0;
            for (size_t l = 0; l < tallest.size(); ++l) {
                mid[l] = top + tallest[l] / 2;
                top += tallest[l] + std::max(kLayerDistance, run[first + l] / kFlattestStep);
            }
            return mid;
        };
        std::vector<igraph_integer_t> everyone(all);
        std::iota(everyone.begin(), everyone.end(), 0);
        const std::vector<double> givenY = givenLayers ? layerTops(everyone, 0, maxLayer) : std::vector<double>{};
        std::vector<Extent> extents(count);
        for (int c = 0; c < count; ++c) {
            const auto& vs = members[c];
            int64_t first = std::numeric_limits<int64_t>::max(), last = 0;
            for (auto v : vs) first = std::min(first, layer[v]), last = std::max(last, layer[v]);
            const std::vector<double> mid = givenLayers ? std::vector<double>{} : layerTops(vs, first, last);
            for (auto v : vs) {
                py[v] = givenLayers ? givenY[layer[v]] : mid[layer[v] - first];
                extents[c].Add(px[v] - width[v] / 2, py[v] - height[v] / 2, px[v] + width[v] / 2,
                               py[v] + height[v] / 2);
            }
        }
        // Components in rows to a square page, given layers too (level
        // within each component).
        const auto shift = PackComponents(extents, kNodeDistance, 1.0);
        for (igraph_integer_t v = 0; v < all; ++v) {
            px[v] += shift[comp[v]].first;
            py[v] += shift[comp[v]].second;
        }
        for (igraph_integer_t v = 0; v < n; ++v) {
            g.x[v] = px[v];
            g.y[v] = py[v];
        }
        // The dummy vertices of an edge are its bends, from source to target.
        // A step between two layers so flat that it would cross a box of
        // either layer leaves the one layer's band and enters the other's
        // upright, so it slants only where no box stands.
        // A band is one layer of one component: its boxes and its half height.
        std::vector<int64_t> firstLayer(count, std::numeric_limits<int64_t>::max());
        for (igraph_integer_t v = 0; v < all; ++v) firstLayer[comp[v]] = std::min(firstLayer[comp[v]], layer[v]);
        std::vector<size_t> bandBase(count + 1, 0);
        {
            std::vector<int64_t> lastLayer(count, 0);
            for (igraph_integer_t v = 0; v < all; ++v) lastLayer[comp[v]] = std::max(lastLayer[comp[v]], layer[v]);
            for (int c = 0; c < count; ++c)
                bandBase[c + 1] = bandBase[c] + static_cast<size_t>(lastLayer[c] - firstLayer[c] + 1);
        }
        auto bandOf = [&](int c, int64_t l) { return bandBase[c] + static_cast<size_t>(l - firstLayer[c]); };
        std::vector<std::vector<igraph_integer_t>> boxesOf(bandBase[count]);
        std::vector<double> halfBand(bandBase[count], 0.0);
        for (igraph_integer_t v = 0; v < all; ++v) {
            const size_t band = bandOf(comp[v], layer[v]);
            if (v < n) boxesOf[band].push_back(v);
            halfBand[band] = std::max(halfBand[band], height[v] / 2);
        }
        constexpr double kPen = 3;
        // The boxes of a layer stand in a row, left to right, apart: only
        // those under the part of a step that runs within the layer's band
        // can be crossed.
        for (auto& boxes : boxesOf)
            std::sort(boxes.begin(), boxes.end(), [&](auto a, auto b) { return px[a] < px[b]; });
        auto crossesABox = [&](igraph_integer_t a, igraph_integer_t b) {
            for (auto l : {layer[a], layer[b]}) {
                const auto& boxes = boxesOf[bandOf(comp[a], l)];
                if (boxes.empty()) continue;
                const double yc = l == layer[a] ? py[a] : py[b], band = halfBand[bandOf(comp[a], l)] + kPen;
                double x0 = std::min(px[a], px[b]), x1 = std::max(px[a], px[b]);
                if (py[a] != py[b]) {
                    auto xAt = [&](double y) { return px[a] + (px[b] - px[a]) * (y - py[a]) / (py[b] - py[a]); };
                    const double lo = std::max(std::min(py[a], py[b]), yc - band);
                    const double hi = std::min(std::max(py[a], py[b]), yc + band);
                    if (lo > hi) continue;
                    x0 = std::min(xAt(lo), xAt(hi)), x1 = std::max(xAt(lo), xAt(hi));
                }
                auto o = std::lower_bound(boxes.begin(), boxes.end(), x0 - kPen,
                                          [&](auto v, double x) { return px[v] + width[v] / 2 < x; });
                for (; o != boxes.end() && px[*o] - width[*o] / 2 - kPen <= x1; ++o)
                    if (*o != a && *o != b &&
                        SegmentHitsBox(px[a], py[a], px[b], py[b], px[*o] - width[*o] / 2 - kPen,
                                       py[*o] - height[*o] / 2 - kPen, px[*o] + width[*o] / 2 + kPen,
                                       py[*o] + height[*o] / 2 + kPen))
                        return true;
            }
            return false;
        };
        for (size_t e = 0; e < own.size(); ++e) {
            std::vector<igraph_integer_t> path{g.ends[2 * e]};
            path.insert(path.end(), own[e].begin(), own[e].end());
            path.push_back(g.ends[2 * e + 1]);
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                const auto a = path[i], b = path[i + 1];
                const bool upright = std::abs(px[a] - px[b]) > 1 && crossesABox(a, b);
                if (upright && layer[a] == layer[b]) {
                    // Given levels may join two boxes of one layer: below it, not through it.
                    const double below = py[a] + halfBand[bandOf(comp[a], layer[a])] + kPen;
                    g.bends[e].emplace_back(px[a], below);
                    g.bends[e].emplace_back(px[b], below);
                } else if (upright) {
                    const double down = py[b] > py[a] ? 1 : -1;
                    g.bends[e].emplace_back(px[a], py[a] + down * (halfBand[bandOf(comp[a], layer[a])] + kPen));
                    g.bends[e].emplace_back(px[b], py[b] - down * (halfBand[bandOf(comp[b], layer[b])] + kPen));
                }
                if (i + 2 < path.size()) g.bends[e].emplace_back(px[b], py[b]);
            }
        }
    }
    return true;
}

// ---- force ----


// Moves boxes off the straight edges that pass through them where a free
// place near by has fewer such crossings, counting both the edges through
// the box and the box's own edges through other boxes. The boxes are drawn
// at half their layout size, so that size (and a pen's width) is what an
// edge must miss.
void AvoidCrossings(Graph& g, const std::vector<size_t>& vs, const std::vector<std::pair<size_t, size_t>>& edges,
                    const std::vector<std::vector<size_t>>& adjacent, Placer& placer, double cx, double cy) {
    // Every box against every edge: kept to the sizes a window shows.
    constexpr size_t kMaxWork = 50000;
    if (vs.size() * edges.size() > kMaxWork) return;
    constexpr double kPen = 3;
    auto hits = [&](size_t box, double x, double y, double ax, double ay, double bx, double by) {
        const double hw = g.w[box] / 4 + kPen, hh = g.h[box] / 4 + kPen;
        return SegmentHitsBox(ax, ay, bx, by, x - hw, y - hh, x + hw, y + hh);
    };
    auto crossings = [&](size_t v, double x, double y) {
        int count = 0;
        for (auto [a, b] : edges)
            if (a != v && b != v && hits(v, x, y, g.x[a], g.y[a], g.x[b], g.y[b])) ++count;
        for (size_t u : adjacent[v])
            for (size_t o : vs)
                if (o != v && o != u && hits(o, g.x[o], g.y[o], x, y, g.x[u], g.y[u])) ++count;
        return count;
    };
    auto length = [&](size_t v, double x, double y) {
        double sum = 0.1 * std::hypot(x - cx, y - cy);
        for (size_t u : adjacent[v]) sum += std::hypot(x - g.x[u], y - g.y[u]);
        return sum;
    };
    constexpr int kPasses = 8, kRings = 20;
    for (int pass = 0; pass < kPasses; ++pass) {
        bool moved = false;
        for (size_t v : vs) {
            const int now = crossings(v, g.x[v], g.y[v]);
            if (now == 0) continue;
            const double step = std::max(std::min(g.w[v], g.h[v]) / 2, 4.0);
            int best = now;
            double bestLength = std::numeric_limits<double>::infinity(), bx = g.x[v], by = g.y[v];
            for (int k = 1; k <= kRings; ++k) {
                const double d = step * k;
                const int m = std::clamp(static_cast<int>(std::ceil(2 * M_PI * d / step)), 8, 48);
                for (int i = 0; i < m; ++i) {
                    const double a = 2 * M_PI * i / m;
                    const double tx = g.x[v] + d * std::cos(a), ty = g.y[v] + d * std::sin(a);
                    if (!placer.Fits(v, tx, ty)) continue;
                    const int c = crossings(v, tx, ty);
                    if (c > best) continue;
                    const double len = length(v, tx, ty);
                    if (c < best || len < bestLength) best = c, bestLength = len, bx = tx, by = ty;
                }
                if (best == 0) break;  // the nearest ring without a crossing
            }
            if (best >= now) continue;
            placer.Remove(v);
            g.x[v] = bx, g.y[v] = by;
            placer.Insert(v);
            moved = true;
        }
        if (!moved) break;
    }
}

// The rings leave gaps between the boxes: each box, the nearest to the
// middle first, slides towards the middle along the axis on which it is
// farther out (in the page's proportions, so the drawing stays as square as
// it is; on a squared-up page along the other one next, which closes the
// gaps a round drawing can leave), as far as the boxes in its way let it, then takes the free place
// nearest the middle on a few rings around it, which gets it round a box
// that stopped it.
void Compact(Graph& g, const std::vector<size_t>& vs, Placer& placer, double cx, double cy, bool bothAxes) {
    constexpr int kPasses = 10, kRings = 8;
    std::vector<size_t> order = vs;
    std::vector<double> key(g.x.size());
    for (int pass = 0; pass < kPasses; ++pass) {
        Extent e;
        for (size_t v : vs) e.Add(g.x[v], g.y[v], g.x[v], g.y[v]);
        const double sx = std::max(e.width(), 1.0), sy = std::max(e.height(), 1.0);
        auto out = [&](double x, double y) { return std::max(std::abs(x - cx) / sx, std::abs(y - cy) / sy); };
        for (size_t v : vs) key[v] = out(g.x[v], g.y[v]);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key[a] < key[b]; });
        double moved = 0;
        auto moveTo = [&](size_t v, double x, double y) {
            placer.Remove(v);
            moved += std::abs(x - g.x[v]) + std::abs(y - g.y[v]);
            g.x[v] = x, g.y[v] = y;
            placer.Insert(v);
        };
        for (size_t v : order) {
            const bool alongX = std::abs(g.x[v] - cx) / sx > std::abs(g.y[v] - cy) / sy;
            for (int axis = 0; axis < (bothAxes ? 2 : 1); ++axis) {
                if (alongX == (axis == 0)) {
                    const double x = placer.SlideTo(v, true, cx);
                    if (std::abs(x - g.x[v]) >= 1) moveTo(v, x, g.y[v]);
                } else {
                    const double y = placer.SlideTo(v, false, cy);
                    if (std::abs(y - g.y[v]) >= 1) moveTo(v, g.x[v], y);
                }
            }
            const double step = std::max(std::min(g.w[v], g.h[v]) / 2, 4.0);
            double best = out(g.x[v], g.y[v]), bx = g.x[v], by = g.y[v];
            // Past these offsets a place is no nearer than the box, within
            // the others it is nearer than `best` (the margins cover the
            // products' and the divisions' rounding): a division only for
            // the few between, and for a place taken.
            const double limX = best * sx * (1 + 1e-15), limY = best * sy * (1 + 1e-15);
            // (A product too small for a relative bound tells nothing.)
            auto sure = [&](double s) {
                const double p = best * s;
                return p >= 1e-300 ? p * (1 - 1e-15) : 0.0;
            };
            double sureX = sure(sx), sureY = sure(sy);
            const double x0 = g.x[v], y0 = g.y[v];
            for (int k = 1; k <= kRings; ++k) {
                const double d = step * k;
                // The ring's points, a step apart: 2 pi k rounded up (no
                // multiple of 2 pi up to 8 lies near a whole number).
                constexpr int kPoints[kRings + 1] = {0, 8, 13, 19, 26, 32, 38, 44, 51};
                const int m = kPoints[k];
                const auto* ring = Ring(m);
                std::array<double, 64> tx, ty, ax, ay;
                for (int i = 0; i < m; ++i) {
                    tx[i] = x0 + d * ring[i].first, ty[i] = y0 + d * ring[i].second;
                    ax[i] = std::abs(tx[i] - cx), ay[i] = std::abs(ty[i] - cy);
                }
                placer.FreeAmong(
                    v, m, tx.data(), ty.data(),
                    [&](int i) {
                        if (ax[i] > limX || ay[i] > limY) return false;
                        if (ax[i] < sureX && ay[i] < sureY) return true;
                        return std::max(ax[i] / sx, ay[i] / sy) < best;
                    },
                    [&](int i) {
                        best = std::max(ax[i] / sx, ay[i] / sy), bx = tx[i], by = ty[i];
                        sureX = sure(sx), sureY = sure(sy);
                    });
            }
            if (bx != g.x[v] || by != g.y[v]) moveTo(v, bx, by);
        }
        if (moved < static_cast<double>(vs.size())) break;
    }
}

// Puts every box of a component at the free place nearest to where the force
// layout put it, from the middle outwards: the first box keeps its place,
// each later one looks in rings around its place for room among the boxes
// placed before it. Then boxes move to the free place nearest their
// neighbours' middle where that shortens their edges, so a crowded spot
// does not leave its last comers far from what they call; last the boxes
// are compacted towards the middle.
void RemoveOverlaps(Graph& g, const std::vector<size_t>& vs, const std::vector<std::pair<size_t, size_t>>& edges,
                    const std::vector<std::vector<size_t>>& adjacent, bool square) {
    if (vs.size() < 2) return;
    double cx = 0, cy = 0;
    for (size_t v : vs) cx += g.x[v], cy += g.y[v];
    cx /= static_cast<double>(vs.size()), cy /= static_cast<double>(vs.size());
    // The pull to the middle: round, or square for a page that is squared up.
    auto fromMiddle = [&](double x, double y) {
        return square ? std::max(std::abs(x - cx), std::abs(y - cy)) : std::hypot(x - cx, y - cy);
    };
    std::vector<size_t> order = vs;
    {
        std::vector<double> key(g.x.size());
        for (size_t v : vs) key[v] = std::hypot(g.x[v] - cx, g.y[v] - cy);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key[a] < key[b]; });
    }
    Placer placer(g, vs);
    for (size_t v : order) {
        double x = g.x[v], y = g.y[v];
        placer.FreeNear(v, g.x[v], g.y[v], 1000, [&](double tx, double ty) { return fromMiddle(tx, ty); }, x, y);
        g.x[v] = x, g.y[v] = y;
        placer.Insert(v);
    }
    // Edge lengths, and the distance from the middle for each edge, which
    // keeps the drawing dense.
    constexpr double kPull = 0.5;
    auto length = [&](size_t v, double x, double y) {
        double sum = kPull * static_cast<double>(adjacent[v].size()) * fromMiddle(x, y);
        for (size_t u : adjacent[v]) sum += std::hypot(x - g.x[u], y - g.y[u]);
        return sum;
    };
    // A squared-up page is a big graph's: one pass on nearer rings, which
    // cost less than the passes over the many far rings a hub's neighbours
    // need, and left its drawing as dense.
    const int passes = square ? 1 : 3, rings = square ? 12 : 30;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t v : order) {
            if (adjacent[v].empty()) continue;
            double mx = 0, my = 0;
            for (size_t u : adjacent[v]) mx += g.x[u], my += g.y[u];
            mx /= static_cast<double>(adjacent[v].size()), my /= static_cast<double>(adjacent[v].size());
            double x = g.x[v], y = g.y[v];
            // A place d from the neighbours' middle has edges of at least
            // d per neighbour: farther out than that nothing is shorter.
            const double now = length(v, g.x[v], g.y[v]);
            const double reach = now / static_cast<double>(adjacent[v].size()) * (1 + 1e-9) + 1e-6;
            if (!placer.FreeNear(
                    v, mx, my, rings, [&](double tx, double ty) { return length(v, tx, ty); }, x, y, reach))
                continue;
            if (length(v, x, y) + 1 >= now) continue;
            placer.Remove(v);
            g.x[v] = x, g.y[v] = y;
            placer.Insert(v);
        }
    }
    Compact(g, vs, placer, cx, cy, square);
    AvoidCrossings(g, vs, edges, adjacent, placer, cx, cy);
}

// A big graph's force layout leaves its hubs' neighbours in tight crowds
// and its paths far apart: spread by the typical patch, a crowd still held
// many times the room its boxes need, and the free-place search scattered
// it over rings round its middle, so its edges crossed the drawing round it
// (and the search tried the most places there). The points flow out of
// crowded cells as a density flows down its slope, over grids from 16 cells
// across to cells of about two boxes: the boxes' area splatted into the
// cells, any cell below `fill` of its area counted as at it, and each point
// moved against the gradient, at most 0.4 of a cell a round. The flow is
// smooth, so neighbours stay neighbours; each grid's rounds move what is
// crowded at its own scale, so the rounds do not grow with the drawing.
void Spread(Graph& g, const std::vector<size_t>& vs) {
    constexpr double kFill = 0.7;   // of a cell's area, at the layout's box size
    constexpr int kRounds = 15;     // per grid
    constexpr double kCoarsest = 16;  // cells across the first grid
    constexpr double kStep = 0.4;   // of a cell, per round at most
    const size_t n = vs.size();
    std::vector<double> ws, hs;
    Extent start;
    for (size_t v : vs) {
        ws.push_back(g.w[v]), hs.push_back(g.h[v]);
        start.Add(g.x[v], g.y[v], g.x[v], g.y[v]);
    }
    std::nth_element(ws.begin(), ws.begin() + n / 2, ws.end());
    std::nth_element(hs.begin(), hs.begin() + n / 2, hs.end());
    // Square cells: in cells as wide as the boxes the flow would stretch a
    // crowd into a wide ellipse.
    const double finest = 2 * std::sqrt(std::max(ws[n / 2], 8.0) * std::max(hs[n / 2], 8.0));
    double side = finest;
    while (std::max(start.width(), start.height()) / side > kCoarsest) side *= 2;
    std::vector<double> d, gx, gy;
    for (;; side /= 2) {
        for (int round = 0; round < kRounds; ++round) {
            Extent e;
            for (size_t v : vs) e.Add(g.x[v], g.y[v], g.x[v], g.y[v]);
            // A margin of two cells round the points; a grid far bigger
            // than the points (a few far out) is not worth its cells.
            const int cols = static_cast<int>(e.width() / side) + 5, rows = static_cast<int>(e.height() / side) + 5;
            if (double(cols) * double(rows) > 8.0 * static_cast<double>(n) + 400) break;
            const double left = e.left - 2 * side, top = e.top - 2 * side;
            d.assign(static_cast<size_t>(cols) * rows, 0.0);
            // Each point's cell and its place in it, between the cells' middles.
            auto cellOf = [&](size_t v, int& i, int& j, double& tx, double& ty) {
                const double fx = (g.x[v] - left) / side - 0.5, fy = (g.y[v] - top) / side - 0.5;
                i = static_cast<int>(fx), j = static_cast<int>(fy), tx = fx - i, ty = fy - j;
            };
            for (size_t v : vs) {
                int i, j;
                double tx, ty;
                cellOf(v, i, j, tx, ty);
                const double a = g.w[v] * g.h[v] / (side * side);
                const size_t k = static_cast<size_t>(j) * cols + i;
                d[k] += a * (1 - tx) * (1 - ty), d[k + 1] += a * tx * (1 - ty);
                d[k + cols] += a * (1 - tx) * ty, d[k + cols + 1] += a * tx * ty;
            }
            double most = 0;
            for (double& c : d) most = std::max(most, c), c = std::max(c, kFill);
            if (most <= kFill * 1.05) break;
            gx.assign(d.size(), 0.0), gy.assign(d.size(), 0.0);
            for (int j = 1; j + 1 < rows; ++j)
                for (int i = 1; i + 1 < cols; ++i) {
                    const size_t k = static_cast<size_t>(j) * cols + i;
                    gx[k] = -(d[k + 1] - d[k - 1]) / (2 * d[k]);
                    gy[k] = -(d[k + cols] - d[k - cols]) / (2 * d[k]);
                }
            for (size_t v : vs) {
                int i, j;
                double tx, ty;
                cellOf(v, i, j, tx, ty);
                const size_t k = static_cast<size_t>(j) * cols + i;
                auto lerp = [&](const std::vector<double>& f) {
                    return (1 - ty) * ((1 - tx) * f[k] + tx * f[k + 1]) + ty * ((1 - tx) * f[k + cols] + tx * f[k + cols + 1]);
                };
                double vx = lerp(gx), vy = lerp(gy);
                // Most moves are shorter than 1 by far: no hypot for them
                // (its error is below the margin).
                if (!(vx * vx + vy * vy <= 1 - 1e-9)) {
                    const double len = std::hypot(vx, vy);
                    if (len > 1) vx /= len, vy /= len;
                }
                g.x[v] += kStep * vx * side, g.y[v] += kStep * vy * side;
            }
        }
        if (side <= finest) break;
    }
}

// A force layout of a big graph comes out round, and its edge lumpy; a
// square page holds the same boxes in a quarter less room around them. Each
// point moves along its ray from the middle so the cloud's outline, taken
// per sector, becomes a square of the same area: neighbours stay neighbours.
void SquareUp(Graph& g, const std::vector<size_t>& vs) {
    constexpr int kSectors = 48;
    if (vs.size() < 4 * kSectors) return;
    double cx = 0, cy = 0;
    for (size_t v : vs) cx += g.x[v], cy += g.y[v];
    cx /= static_cast<double>(vs.size()), cy /= static_cast<double>(vs.size());
    auto angle = [&](size_t v) { return std::atan2(g.y[v] - cy, g.x[v] - cx) + M_PI; };  // 0 .. 2 pi
    const double width = 2 * M_PI / kSectors;
    std::vector<std::vector<double>> radii(kSectors);
    for (size_t v : vs) {
        const int k = std::min(kSectors - 1, static_cast<int>(angle(v) / width));
        radii[k].push_back(std::hypot(g.x[v] - cx, g.y[v] - cy));
    }
    // The outline: a sector's farthest points but its few outliers.
    std::vector<double> outline(kSectors, 0.0);
    for (int k = 0; k < kSectors; ++k) {
        auto& r = radii[k];
        if (r.empty()) continue;
        const size_t at = r.size() - 1 - r.size() / 50;
        std::nth_element(r.begin(), r.begin() + at, r.end());
        outline[k] = r[at];
    }
    double area = 0;
    for (int k = 0; k < kSectors; ++k) {
        if (!(outline[k] > 0)) return;
        area += outline[k] * outline[k] * width / 2;
    }
    const double half = std::sqrt(area) / 2;  // the square's half side
    for (size_t v : vs) {
        const double a = angle(v), r = std::hypot(g.x[v] - cx, g.y[v] - cy);
        // The outline between the middles of the two nearest sectors.
        const double at = a / width - 0.5;
        const int k0 = static_cast<int>(std::floor(at));
        const double t = at - k0;
        const double edge = (1 - t) * outline[(k0 + kSectors) % kSectors] + t * outline[(k0 + 1) % kSectors];
        const double dx = std::cos(a - M_PI), dy = std::sin(a - M_PI);
        const double square = half / std::max(std::abs(dx), std::abs(dy));
        // The few beyond the outline stop at the square's edge: a path
        // leading away would otherwise leave the page as a spike.
        const double to = std::min(r * square / edge, square);
        g.x[v] = cx + to * dx, g.y[v] = cy + to * dy;
    }
}

// One component of at least two vertices: Fruchterman-Reingold from a fixed
// start and seed (a big graph: the multilevel layout), scaled so the median
// edge has the unit edge length, a big graph's also so its boxes have room.
bool ForceComponent(Graph& g, const std::vector<size_t>& vs, const std::vector<size_t>& edges,
                    const ForceSettings& s) {
    const auto n = static_cast<igraph_integer_t>(vs.size());
    std::unordered_map<size_t, igraph_integer_t> local;
    for (size_t i = 0; i < vs.size(); ++i) local.emplace(vs[i], static_cast<igraph_integer_t>(i));
    std::vector<igraph_integer_t> ends;
    for (size_t e : edges) {
        ends.push_back(local[g.ends[2 * e]]);
        ends.push_back(local[g.ends[2 * e + 1]]);
    }
    igraph_t ig;
    if (!MakeIgraph(ends, n, &ig)) return false;
    igraph_matrix_t res;
    igraph_matrix_init(&res, n, 2);
    const double r = std::sqrt(static_cast<double>(n));
    for (igraph_integer_t v = 0; v < n; ++v) {
        const double a = 2 * M_PI * static_cast<double>(v) / static_cast<double>(n);
        MATRIX(res, v, 0) = r * std::cos(a);
        MATRIX(res, v, 1) = r * std::sin(a);
    }
    bool ok = true;
    if (s.largeGraph) {
        // Big graphs: a layout whose time grows with the graph, not faster.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            pairs.emplace_back(static_cast<uint32_t>(ends[i]), static_cast<uint32_t>(ends[i + 1]));
        const auto at = MultilevelForce(vs.size(), pairs, 20240601);
        for (igraph_integer_t v = 0; v < n; ++v) MATRIX(res, v, 0) = at[v].first, MATRIX(res, v, 1) = at[v].second;
    } else {
        igraph_rng_seed(igraph_rng_default(), 20240601);
        ok = igraph_layout_fruchterman_reingold(&ig, &res, true, 500, r / 10, IGRAPH_LAYOUT_NOGRID, nullptr, nullptr,
                                                nullptr, nullptr, nullptr) == IGRAPH_SUCCESS;
    }
    if (ok) {
        std::vector<double> lengths;
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            lengths.push_back(std::hypot(MATRIX(res, ends[i], 0) - MATRIX(res, ends[i + 1], 0),
                                         MATRIX(res, ends[i], 1) - MATRIX(res, ends[i + 1], 1)));
        std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
        const double median = lengths.empty() || !(lengths[lengths.size() / 2] > 0) ? 1 : lengths[lengths.size() / 2];
        double scale = s.unitEdgeLength / median;
        if (s.largeGraph) {
            // The edge length alone leaves a big graph's points far closer
            // than its boxes need: the free-place search then builds the
            // drawing ring by ring from the middle, which takes ever longer
            // and loses the force layout's shape. Spread so the boxes would
            // fill half of a typical patch of the points (the median of the
            // occupied cells of a grid of some four points each; the middle
            // of a force layout is the crowded part, which the extent as a
            // whole hides), the search moves each box only as far as its
            // neighbours need.
            Extent points;
            for (igraph_integer_t v = 0; v < n; ++v)
                points.Add(MATRIX(res, v, 0), MATRIX(res, v, 1), MATRIX(res, v, 0), MATRIX(res, v, 1));
            const int side = std::max(4, static_cast<int>(std::sqrt(static_cast<double>(n) / 4)));
            const double cw = std::max(points.width(), 1e-9) / side, ch = std::max(points.height(), 1e-9) / side;
            std::vector<double> cells(static_cast<size_t>(side) * side, 0.0);
            for (igraph_integer_t v = 0; v < n; ++v) {
                const int i = std::min(side - 1, static_cast<int>((MATRIX(res, v, 0) - points.left) / cw));
                const int j = std::min(side - 1, static_cast<int>((MATRIX(res, v, 1) - points.top) / ch));
                cells[static_cast<size_t>(j) * side + i] += g.w[vs[v]] * g.h[vs[v]];
            }
            std::vector<double> fill;
            for (double c : cells)
                if (c > 0) fill.push_back(c / (cw * ch));
            constexpr double kFill = 0.5;
            if (!fill.empty()) {
                std::nth_element(fill.begin(), fill.begin() + fill.size() / 2, fill.end());
                scale = std::max(scale, std::sqrt(fill[fill.size() / 2] / kFill));
            }
        }

        for (igraph_integer_t v = 0; v < n; ++v) {
            g.x[vs[v]] = MATRIX(res, v, 0) * scale;
            g.y[vs[v]] = -MATRIX(res, v, 1) * scale;  // igraph's y grows upwards
        }
        std::vector<std::vector<size_t>> adjacent(g.nodes.size());
        std::vector<std::pair<size_t, size_t>> pairs;
        for (size_t e : edges) {
            const auto a = static_cast<size_t>(g.ends[2 * e]), b = static_cast<size_t>(g.ends[2 * e + 1]);
            adjacent[a].push_back(b);
            adjacent[b].push_back(a);
            pairs.emplace_back(a, b);
        }
        if (s.largeGraph) {
            // Squaring stretches the cloud's corners and squeezes the
            // middles of its sides: a second flow evens that out, a second
            // squaring straightens the outline the flow bent.
            for (int twice = 0; twice < 2; ++twice) {
                Spread(g, vs);
                SquareUp(g, vs);
            }
        }
        RemoveOverlaps(g, vs, pairs, adjacent, s.largeGraph);
    }
    igraph_matrix_destroy(&res);
    igraph_destroy(&ig);
    return ok;
}

// Components apart from each other, as far apart as the force layout keeps them.
constexpr double kComponentGap = 100;

// Places the other components, the biggest first, in the free room of the
// `big` one's page, kComponentGap from its boxes and each other, the places
// nearest the page's edge first; each placed one's shift in `shift`. Which
// were placed: the others do not fit.
std::vector<bool> PlaceInGaps(const Graph& g, const std::vector<std::vector<size_t>>& members,
                              const std::vector<Extent>& extents, int big, std::vector<std::pair<double, double>>& shift) {
    const int count = static_cast<int>(members.size());
    std::vector<bool> placed(count, false);
    const Extent& page = extents[big];
    Graph pg;  // the big component's boxes, then one box per other component with its gap
    std::vector<size_t> everyone;
    for (size_t v : members[big]) {
        everyone.push_back(pg.x.size());
        pg.x.push_back(g.x[v]), pg.y.push_back(g.y[v]), pg.w.push_back(g.w[v]), pg.h.push_back(g.h[v]);
    }
    std::vector<int> order;
    for (int c = 0; c < count; ++c)
        if (c != big) order.push_back(c);
    auto area = [&](int c) { return extents[c].width() * extents[c].height(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
    std::vector<size_t> boxOf(count, 0);
    double stepX = std::numeric_limits<double>::infinity(), stepY = stepX;
    for (int c : order) {
        boxOf[c] = pg.x.size();
        everyone.push_back(pg.x.size());
        pg.x.push_back((page.left + page.right) / 2), pg.y.push_back((page.top + page.bottom) / 2);
        pg.w.push_back(extents[c].width() + kComponentGap), pg.h.push_back(extents[c].height() + kComponentGap);
        stepX = std::min(stepX, pg.w.back()), stepY = std::min(stepY, pg.h.back());
    }
    const size_t smallest = boxOf[order.back()];
    Placer placer(pg, everyone);
    for (size_t i = 0; i < members[big].size(); ++i) placer.Insert(i);
    // Places in the page, those that hold the smallest box, outermost first.
    const double cx = (page.left + page.right) / 2, cy = (page.top + page.bottom) / 2;
    const double hw = std::max(page.width(), 1.0) / 2, hh = std::max(page.height(), 1.0) / 2;
    std::vector<std::pair<double, double>> free;
    for (double y = page.top + stepY; y <= page.bottom - stepY; y += stepY)
        for (double x = page.left + stepX; x <= page.right - stepX; x += stepX)
            if (placer.Fits(smallest, x, y)) free.emplace_back(x, y);
    auto out = [&](const std::pair<double, double>& p) {
        return std::max(std::abs(p.first - cx) / hw, std::abs(p.second - cy) / hh);
    };
    std::stable_sort(free.begin(), free.end(), [&](const auto& a, const auto& b) { return out(a) > out(b); });
    // Each component takes the first place that holds it. A place that no
    // longer holds the smallest box holds none: it leaves the list when a
    // search meets it, so the searches do not each go over the whole page
    // (hundreds of single functions over a page of places).
    for (int c : order) {
        const size_t b = boxOf[c];
        const double halfW = extents[c].width() / 2, halfH = extents[c].height() / 2;
        size_t keep = 0, i = 0;
        for (; i < free.size(); ++i) {
            const auto [x, y] = free[i];
            if (x - halfW >= page.left && x + halfW <= page.right && y - halfH >= page.top &&
                y + halfH <= page.bottom && placer.Fits(b, x, y)) {
                pg.x[b] = x, pg.y[b] = y;
                placer.Insert(b);
                placed[c] = true;
                shift[c] = {x - (extents[c].left + extents[c].right) / 2, y - (extents[c].top + extents[c].bottom) / 2};
                ++i;  // the place taken
                break;
            }
            if (placer.Fits(smallest, x, y)) free[keep++] = free[i];
        }
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(keep), free.begin() + static_cast<std::ptrdiff_t>(i));
        if (free.empty()) break;
    }
    return placed;
}

bool Force(Graph& g, const ForceSettings& s) {
    const size_t n = g.nodes.size();
    if (n == 0) return true;
    int count = 0;
    const std::vector<int> comp = Components(n, g.ends, count);
    std::vector<std::vector<size_t>> members(count), edges(count);
    for (size_t v = 0; v < n; ++v) members[comp[v]].push_back(v);
    for (size_t e = 0; e < g.entries.size(); ++e) edges[comp[g.ends[2 * e]]].push_back(e);
    std::vector<Extent> extents(count);
    for (int c = 0; c < count; ++c) {
        if (members[c].size() > 1 && !ForceComponent(g, members[c], edges[c], s)) return false;
        for (size_t v : members[c])
            extents[c].Add(g.x[v] - g.w[v] / 2, g.y[v] - g.h[v] / 2, g.x[v] + g.w[v] / 2, g.y[v] + g.h[v] / 2);
    }
    // A big graph's small components go into the room its own page leaves
    // free at the edges and corners; the rest in rows as before.
    std::vector<std::pair<double, double>> inside(count, {0.0, 0.0});
    std::vector<bool> placed(count, false);
    int big = 0;
    for (int c = 1; c < count; ++c)
        if (members[c].size() > members[big].size()) big = c;
    if (s.largeGraph && count > 1) placed = PlaceInGaps(g, members, extents, big, inside);
    std::vector<Extent> rest;
    std::vector<int> restOf(count, -1);
    for (int c = 0; c < count; ++c)
        if (!placed[c]) restOf[c] = static_cast<int>(rest.size()), rest.push_back(extents[c]);
    const auto shift = PackComponents(rest, kComponentGap, 1.0);
    for (size_t v = 0; v < n; ++v) {
        const int c = comp[v];
        const auto& by = placed[c] ? shift[restOf[big]] : shift[restOf[c]];
        g.x[v] += by.first + inside[c].first;
        g.y[v] += by.second + inside[c].second;
    }
    return true;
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
