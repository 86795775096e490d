#include "layout/multilevel_force.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace layout {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Neighbours of each vertex with the edges' weights (the fine edges a coarse
// edge stands for), and each vertex's mass (the fine vertices it stands for).
struct Level {
    std::vector<uint32_t> start, to;
    std::vector<double> weight, mass;
    std::vector<uint32_t> parent;  // each vertex's vertex in the next coarser level
    size_t size() const { return mass.size(); }
    size_t degree(uint32_t v) const { return start[v + 1] - start[v]; }
};

// Merged weighted pairs (a, b, w), both directions, into a level's lists.
void Fill(Level& l, size_t n, std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>>& arcs) {
    std::sort(arcs.begin(), arcs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    l.start.assign(n + 1, 0);
    l.to.clear(), l.weight.clear();
    for (size_t i = 0; i < arcs.size();) {
        size_t j = i;
        double w = 0;
        for (; j < arcs.size() && arcs[j].first == arcs[i].first; ++j) w += arcs[j].second;
        l.to.push_back(arcs[i].first.second);
        l.weight.push_back(w);
        ++l.start[arcs[i].first.first + 1];
        i = j;
    }
    for (size_t v = 0; v < n; ++v) l.start[v + 1] += l.start[v];
}

// The next coarser level: leaves of one vertex merged in pairs (a call
// graph's hubs have hundreds, which an edge matching would take one at a
// time), then each other vertex, the fewest neighbours first, with its
// lightest unmatched neighbour.
Level Coarsen(Level& fine) {
    const size_t n = fine.size();
    std::vector<uint32_t> match(n, kNone);
    for (uint32_t v = 0; v < n; ++v) {
        uint32_t pending = kNone;
        for (uint32_t k = fine.start[v]; k < fine.start[v + 1]; ++k) {
            const uint32_t u = fine.to[k];
            if (fine.degree(u) != 1 || match[u] != kNone) continue;
            if (pending == kNone) {
                pending = u;
            } else {
                match[pending] = u, match[u] = pending;
                pending = kNone;
            }
        }
    }
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return fine.degree(a) < fine.degree(b); });
    for (uint32_t v : order) {
        if (match[v] != kNone) continue;
        uint32_t best = kNone;
        for (uint32_t k = fine.start[v]; k < fine.start[v + 1]; ++k) {
            const uint32_t u = fine.to[k];
            if (u == v || match[u] != kNone) continue;
            if (best == kNone || fine.mass[u] < fine.mass[best]) best = u;
        }
        if (best != kNone) match[v] = best, match[best] = v;
    }
    Level coarse;
    fine.parent.assign(n, kNone);
    uint32_t next = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (fine.parent[v] != kNone) continue;
        fine.parent[v] = next;
        double m = fine.mass[v];
        if (match[v] != kNone) fine.parent[match[v]] = next, m += fine.mass[match[v]];
        coarse.mass.push_back(m);
        ++next;
    }
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> arcs;
    for (uint32_t v = 0; v < n; ++v)
        for (uint32_t k = fine.start[v]; k < fine.start[v + 1]; ++k) {
            const uint32_t a = fine.parent[v], b = fine.parent[fine.to[k]];
            if (a != b) arcs.push_back({{a, b}, fine.weight[k]});
        }
    Fill(coarse, next, arcs);
    return coarse;
}

// The points in a quadtree, each cell with its mass and centre of mass, for
// the repulsion of far cells taken as one.
class QuadTree {
public:
    void Build(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& mass) {
        const size_t n = x.size();
        points_.resize(n);
        std::iota(points_.begin(), points_.end(), 0u);
        cells_.clear();
        double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
        for (size_t i = 0; i < n; ++i) l = std::min(l, x[i]), r = std::max(r, x[i]), t = std::min(t, y[i]), b = std::max(b, y[i]);
        const double side = std::max({r - l, b - t, 1e-9});
        x_ = &x, y_ = &y, m_ = &mass;
        Make(0, static_cast<uint32_t>(n), l, t, side, 0);
        // The leaves' points side by side, so a leaf is read in one sweep.
        px_.resize(n), py_.resize(n), pm_.resize(n);
        for (size_t k = 0; k < n; ++k) px_[k] = x[points_[k]], py_[k] = y[points_[k]], pm_[k] = mass[points_[k]];
    }


    // The repulsion on point i, strength c: each other point's mass over the distance.
    template <typename Near>
    void Repulse(uint32_t i, double theta2, double c, double& fx, double& fy, Near near) const {
        const double xi = (*x_)[i], yi = (*y_)[i];
        uint32_t stack[128];
        size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Cell& cell = cells_[stack[--top]];
            const double dx = xi - cell.cx, dy = yi - cell.cy, d2 = dx * dx + dy * dy;
            if (cell.first == kNone && cell.side * cell.side < theta2 * d2) {
                const double f = c * cell.mass / d2;
                fx += f * dx, fy += f * dy;
                continue;
            }
            if (cell.first != kNone) {
                for (uint32_t k = cell.first; k < cell.last; ++k) {
                    if (points_[k] == i) continue;
                    double ex = xi - px_[k], ey = yi - py_[k], e2 = ex * ex + ey * ey;
                    if (e2 < 1e-12) near(points_[k], ex, ey, e2);
                    const double f = c * pm_[k] / e2;
                    fx += f * ex, fy += f * ey;
                }
                continue;
            }
            for (uint32_t child : cell.child)
                if (child != kNone && top < std::size(stack)) stack[top++] = child;
        }
    }

private:
    struct Cell {
        double cx = 0, cy = 0, mass = 0, side = 0;
        uint32_t first = kNone, last = kNone;  // points of a leaf
        uint32_t child[4] = {kNone, kNone, kNone, kNone};
    };
    static constexpr uint32_t kLeafPoints = 8;
    static constexpr int kMaxDepth = 40;

    uint32_t Make(uint32_t first, uint32_t last, double l, double t, double side, int depth) {
        const uint32_t id = static_cast<uint32_t>(cells_.size());
        cells_.emplace_back();
        double m = 0, sx = 0, sy = 0;
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t p = points_[k];
            m += (*m_)[p], sx += (*m_)[p] * (*x_)[p], sy += (*m_)[p] * (*y_)[p];
        }
        {
            Cell& c = cells_[id];
            c.mass = m, c.cx = sx / m, c.cy = sy / m, c.side = side;
        }
        if (last - first <= kLeafPoints || depth >= kMaxDepth) {
            cells_[id].first = first, cells_[id].last = last;
            return id;
        }
        const double h = side / 2, mx = l + h, my = t + h;
        auto* begin = points_.data() + first;
        auto* end = points_.data() + last;
        auto* midY = std::partition(begin, end, [&](uint32_t p) { return (*y_)[p] < my; });
        auto* midX0 = std::partition(begin, midY, [&](uint32_t p) { return (*x_)[p] < mx; });
        auto* midX1 = std::partition(midY, end, [&](uint32_t p) { return (*x_)[p] < mx; });
        const uint32_t cut[5] = {first, static_cast<uint32_t>(midX0 - points_.data()),
                                 static_cast<uint32_t>(midY - points_.data()),
                                 static_cast<uint32_t>(midX1 - points_.data()), last};
        const double cl[4] = {l, mx, l, mx}, ct[4] = {t, t, my, my};
        for (int q = 0; q < 4; ++q)
            if (cut[q + 1] > cut[q]) {
                const uint32_t child = Make(cut[q], cut[q + 1], cl[q], ct[q], h, depth + 1);
                cells_[id].child[q] = child;
            }
        return id;
    }

    std::vector<uint32_t> points_;
    std::vector<double> px_, py_, pm_;  // by place in points_
    std::vector<Cell> cells_;
    const std::vector<double>* x_ = nullptr;
    const std::vector<double>* y_ = nullptr;
    const std::vector<double>* m_ = nullptr;
};

constexpr double kK = 1;         // natural spring length
constexpr double kRepulsion = 0.2;  // against the springs
constexpr double kTheta = 1.0;   // a cell this many times narrower than its distance counts as one point
constexpr double kCooling = 0.9;
constexpr double kTolerance = 0.01;  // mean move per round, in spring lengths, that ends the rounds

// Rounds of moves on one level, each point a step along its force, the step
// growing after five rounds of falling energy and shrinking after any other.
void Relax(const Level& g, std::vector<double>& x, std::vector<double>& y, int rounds, double step,
           std::mt19937& rng, QuadTree& tree) {
    const size_t n = g.size();
    if (n < 2) return;
    double energy = std::numeric_limits<double>::infinity();
    int progress = 0;
    const double c = kRepulsion * kK * kK;
    std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
    int round = 0;
    for (; round < rounds; ++round) {
        tree.Build(x, y, g.mass);
        const double before = energy;
        energy = 0;
        double moved = 0;
        for (uint32_t i = 0; i < n; ++i) {
            double fx = 0, fy = 0;
            tree.Repulse(i, kTheta * kTheta, c * g.mass[i], fx, fy, [&](uint32_t, double& ex, double& ey, double& e2) {
                ex = jitter(rng), ey = jitter(rng), e2 = ex * ex + ey * ey;
            });
            for (uint32_t k = g.start[i]; k < g.start[i + 1]; ++k) {
                const uint32_t j = g.to[k];
                const double dx = x[j] - x[i], dy = y[j] - y[i];
                const double f = g.weight[k] * std::sqrt(dx * dx + dy * dy) / kK;
                fx += f * dx, fy += f * dy;
            }
            const double norm = std::sqrt(fx * fx + fy * fy);
            if (norm > 0) {
                x[i] += step * fx / norm, y[i] += step * fy / norm;
                moved += step;
            }
            energy += norm * norm;
        }
        if (energy < before) {
            if (++progress >= 5) progress = 0, step /= kCooling;
        } else {
            progress = 0, step *= kCooling;
        }
        if (moved < kTolerance * kK * static_cast<double>(n)) break;
    }

}

constexpr size_t kCoarsest = 50;     // vertices at which the hierarchy stops
constexpr double kMinShrink = 0.8;   // a level that keeps more of the one below stops it too
constexpr int kCoarsestRounds = 300;
constexpr int kLevelRounds = 40;
constexpr int kFinestRounds = 30;
constexpr double kFineStep = 2;  // in spring lengths: enough to undo a twist the coarser level left

}  // namespace

std::vector<std::pair<double, double>> MultilevelForce(size_t n, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                                       uint32_t seed) {
    std::vector<std::pair<double, double>> out(n, {0.0, 0.0});
    if (n < 2) return out;
    std::vector<Level> levels(1);
    {
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> arcs;
        for (auto [a, b] : edges)
            if (a != b && a < n && b < n) arcs.push_back({{a, b}, 1.0}), arcs.push_back({{b, a}, 1.0});
        levels[0].mass.assign(n, 1.0);
        Fill(levels[0], n, arcs);
    }
    while (levels.back().size() > kCoarsest) {
        Level next = Coarsen(levels.back());
        if (static_cast<double>(next.size()) > kMinShrink * static_cast<double>(levels.back().size())) {
            levels.back().parent.clear();
            break;
        }
        levels.push_back(std::move(next));
    }
    std::mt19937 rng(seed);
    QuadTree tree;
    const Level& top = levels.back();
    std::vector<double> x(top.size()), y(top.size());
    {
        const double side = std::sqrt(static_cast<double>(n)) * kK;
        std::uniform_real_distribution<double> at(0, side);
        for (size_t v = 0; v < top.size(); ++v) x[v] = at(rng), y[v] = at(rng);
    }
    Relax(top, x, y, levels.size() == 1 ? kCoarsestRounds + kFinestRounds : kCoarsestRounds, kK, rng, tree);
    std::uniform_real_distribution<double> jitter(-0.1 * kK, 0.1 * kK);
    for (size_t l = levels.size() - 1; l-- > 0;) {
        const Level& fine = levels[l];
        std::vector<double> fx(fine.size()), fy(fine.size());
        for (size_t v = 0; v < fine.size(); ++v) {
            fx[v] = x[fine.parent[v]] + jitter(rng);
            fy[v] = y[fine.parent[v]] + jitter(rng);
        }
        x = std::move(fx), y = std::move(fy);
        Relax(fine, x, y, l == 0 ? kFinestRounds : kLevelRounds, kFineStep * kK, rng, tree);
    }
    for (size_t v = 0; v < n; ++v) out[v] = {x[v], y[v]};
    return out;
}

}  // namespace layout
