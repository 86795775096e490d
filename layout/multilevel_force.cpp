#include "layout/multilevel_force.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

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

// Merged weighted pairs (a, b, w), both directions, into a level's lists:
// counted out by a, then each a's few b sorted (a sort of all the pairs was
// a few per cent of the layout). The weights are whole numbers, so their
// sums do not depend on the order the pairs come in.
void Fill(Level& l, size_t n, std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>>& arcs) {
    std::vector<uint32_t> from(n + 1, 0);
    for (const auto& a : arcs) ++from[a.first.first + 1];
    for (size_t v = 0; v < n; ++v) from[v + 1] += from[v];
    std::vector<std::pair<uint32_t, double>> to(arcs.size());
    {
        std::vector<uint32_t> at(from.begin(), from.end() - 1);
        for (const auto& a : arcs) to[at[a.first.first]++] = {a.first.second, a.second};
    }
    l.start.assign(n + 1, 0);
    l.to.clear(), l.weight.clear();
    for (size_t v = 0; v < n; ++v) {
        const auto b = to.begin() + from[v], e = to.begin() + from[v + 1];
        std::sort(b, e, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto i = b; i != e;) {
            auto j = i;
            double w = 0;
            for (; j != e && j->first == i->first; ++j) w += j->second;
            l.to.push_back(i->first);
            l.weight.push_back(w);
            i = j;
        }
        l.start[v + 1] = static_cast<uint32_t>(l.to.size());
    }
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

// A second thread kept for the whole layout: a round hands it its half of
// the work, one hand-over per step and not a thread start, and waits for it
// only once it has begun. A half the helper has not begun by the time the
// caller is through its own (its core busy with other work) is done by the
// caller, so a busy second core costs the round no wait.
class Helper {
public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // mine() here and theirs() on the helper or, not begun there, here after
    // mine(); back when both are done.
    void Both(const std::function<void()>& mine, const std::function<void()>& theirs) {
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = &theirs, begun_ = false;
        }
        wake_.notify_one();
        mine();
        std::unique_lock<std::mutex> lock(m_);
        if (!begun_) {
            job_ = nullptr;
            lock.unlock();
            theirs();
            return;
        }
        done_.wait(lock, [this] { return job_ == nullptr; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || (job_ != nullptr && !begun_); });
            if (stop_) return;
            begun_ = true;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            job_ = nullptr;
            done_.notify_one();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void()>* job_ = nullptr;  // the half handed over, until it is done
    bool begun_ = false;                          // the helper has taken it
    bool stop_ = false;
    std::thread thread_;
};

// The cores this process may run on: a second thread only pays with a second core.
unsigned Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The points in a quadtree, each cell with its mass and centre of mass, for
// the repulsion of far cells taken as one. The repulsion on every point
// comes from pairs of cells far enough apart to take each other as one
// (a cell's pull on the other cell's middle with its slope there, handed
// down to its points), and from the points of the near leaves one by one:
// the cells a point meets no longer grow with the tree's depth, as a walk
// of the tree from every point did (a call graph 5.3 times as big took 6.7
// times as long).
class QuadTree {
public:
    void Build(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& mass,
               Helper* helper) {
        const size_t n = x.size();
        points_.resize(n);
        std::iota(points_.begin(), points_.end(), 0u);
        cells_.clear();
        double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
        for (size_t i = 0; i < n; ++i) l = std::min(l, x[i]), r = std::max(r, x[i]), t = std::min(t, y[i]), b = std::max(b, y[i]);
        const double side = std::max({r - l, b - t, 1e-9});
        x_ = &x, y_ = &y, m_ = &mass;
        Make(cells_, 0, static_cast<uint32_t>(n), l, t, side, 0, helper);
        // The leaves' points side by side, so a leaf is read in one sweep.
        px_.resize(n), py_.resize(n), pm_.resize(n);
        for (size_t k = 0; k < n; ++k) px_[k] = x[points_[k]], py_[k] = y[points_[k]], pm_[k] = mass[points_[k]];
    }

    // Each point's field: the sum over the other points of their mass times
    // (p - q) / |p - q|^2. Two points on one spot push each other a tiny
    // random way (`jitter`). With a helper, a big tree's sums are shared
    // with it (the same sums in the same order, so the same bits).
    template <typename Jitter>
    void Fields(double theta, std::vector<double>& fx, std::vector<double>& fy, Jitter jitter, Helper* helper) {
        const size_t n = points_.size();
        theta2_ = theta * theta;
        fx.assign(n, 0.0), fy.assign(n, 0.0);
        if (helper && n >= kSplitPoints && cells_[0].first == kNone && SplitFields(fx, fy, *helper)) return;
        local_.assign(cells_.size(), Local{});
        ex_.assign(n, 0.0), ey_.assign(n, 0.0);
        if (!cells_.empty()) Self(0, jitter);
        // Down the tree: each cell's field with its slope, moved to its children's middles.
        for (uint32_t id = 0; id < cells_.size(); ++id) Down(id);
        for (size_t k = 0; k < n; ++k) fx[points_[k]] = ex_[k], fy[points_[k]] = ey_[k];
    }

    // Trees smaller than this are summed on one thread: their round is too
    // short for the hand-over.
    static constexpr size_t kSplitPoints = 4000;

private:
    struct Cell {
        double cx = 0, cy = 0, mass = 0, side = 0;
        uint32_t first = kNone, last = kNone;  // points of a leaf
        uint32_t child[4] = {kNone, kNone, kNone, kNone};
    };
    // The field of far cells at a cell's middle, and its slope there.
    struct Local {
        double ex = 0, ey = 0, jxx = 0, jxy = 0, jyy = 0;
    };
    static constexpr uint32_t kLeafPoints = 8;
    static constexpr int kMaxDepth = 40;

    uint32_t Make(std::vector<Cell>& cells, uint32_t first, uint32_t last, double l, double t, double side, int depth,
                  Helper* helper = nullptr) {
        const uint32_t id = static_cast<uint32_t>(cells.size());
        cells.emplace_back();
        double m = 0, sx = 0, sy = 0;
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t p = points_[k];
            m += (*m_)[p], sx += (*m_)[p] * (*x_)[p], sy += (*m_)[p] * (*y_)[p];
        }
        {
            Cell& c = cells[id];
            c.mass = m, c.cx = sx / m, c.cy = sy / m, c.side = side;
        }
        if (last - first <= kLeafPoints || depth >= kMaxDepth) {
            cells[id].first = first, cells[id].last = last;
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
        if (depth == 0) std::copy(cut, cut + 5, rootCut_);
        const double cl[4] = {l, mx, l, mx}, ct[4] = {t, t, my, my};
        if (helper && last - first >= kSplitPoints) {
            // The first quarters' trees here, the others' on the helper in
            // a vector of their own, put after these with their ids moved on
            // by as many: the cells one thread numbers in the same order.
            int split = 1;
            for (int q = 2; q < 4; ++q)
                if (std::max(cut[q] - first, last - cut[q]) < std::max(cut[split] - first, last - cut[split])) split = q;
            uint32_t at[4] = {kNone, kNone, kNone, kNone};
            std::vector<Cell>& theirs = spare_;
            theirs.clear();
            auto quarters = [&](std::vector<Cell>& into, int from, int to) {
                for (int q = from; q < to; ++q)
                    if (cut[q + 1] > cut[q]) at[q] = Make(into, cut[q], cut[q + 1], cl[q], ct[q], h, depth + 1);
            };
            const std::function<void()> mine = [&] { quarters(cells, 0, split); },
                                        other = [&] { quarters(theirs, split, 4); };
            helper->Both(mine, other);
            const uint32_t offset = static_cast<uint32_t>(cells.size());
            for (Cell& c : theirs)
                for (uint32_t& child : c.child)
                    if (child != kNone) child += offset;
            cells.insert(cells.end(), theirs.begin(), theirs.end());
            for (int q = 0; q < 4; ++q)
                if (at[q] != kNone) cells[id].child[q] = q < split ? at[q] : at[q] + offset;
            return id;
        }
        for (int q = 0; q < 4; ++q)
            if (cut[q + 1] > cut[q]) {
                const uint32_t child = Make(cells, cut[q], cut[q + 1], cl[q], ct[q], h, depth + 1);
                cells[id].child[q] = child;
            }
        return id;
    }

    // The cell's field moved down to its children, or to its points for a leaf.
    void Down(uint32_t id) {
        const Cell& c = cells_[id];
        const Local& f = local_[id];
        if (c.first != kNone) {
            for (uint32_t k = c.first; k < c.last; ++k) {
                const double dx = px_[k] - c.cx, dy = py_[k] - c.cy;
                ex_[k] += f.ex + f.jxx * dx + f.jxy * dy;
                ey_[k] += f.ey + f.jxy * dx + f.jyy * dy;
            }
            return;
        }
        for (uint32_t child : c.child)
            if (child != kNone) DownTo(c, f, child);
    }
    void DownTo(const Cell& c, const Local& f, uint32_t child) {
        const double dx = cells_[child].cx - c.cx, dy = cells_[child].cy - c.cy;
        Local& to = local_[child];
        to.ex += f.ex + f.jxx * dx + f.jxy * dy;
        to.ey += f.ey + f.jxy * dx + f.jyy * dy;
        to.jxx += f.jxx, to.jxy += f.jxy, to.jyy += f.jyy;
    }

    // The sums on two threads: each takes some of the root's quarters and
    // works out every field there in the one-thread order. A pair of cells
    // of two threads' quarters is worked out by both, each adding only to
    // its own side, so every sum is added by one thread in the one-thread
    // order. False (the fields left to one thread) when two points on one
    // spot need the random push, whose draws must come in that order.
    bool SplitFields(std::vector<double>& fx, std::vector<double>& fy, Helper& helper) {
        const size_t n = points_.size();
        local_.assign(cells_.size(), Local{});
        ex_.assign(n, 0.0), ey_.assign(n, 0.0);
        const Cell& root = cells_[0];
        // The quarters shared out as evenly by points as they go.
        int owner[4] = {0, 0, 0, 0};
        {
            uint32_t best = std::numeric_limits<uint32_t>::max();
            for (int mask = 0; mask < 16; ++mask) {
                uint32_t mine = 0;
                for (int q = 0; q < 4; ++q)
                    if (mask >> q & 1) mine += rootCut_[q + 1] - rootCut_[q];
                const uint32_t most = std::max<uint32_t>(mine, static_cast<uint32_t>(n) - mine);
                if (most < best) {
                    best = most;
                    for (int q = 0; q < 4; ++q) owner[q] = mask >> q & 1;
                }
            }
        }
        // The cells of a quarter follow its first one, up to the next quarter's.
        uint32_t end[4];
        for (int q = 0; q < 4; ++q) {
            end[q] = static_cast<uint32_t>(cells_.size());
            for (int r = q + 1; r < 4; ++r)
                if (root.child[r] != kNone) {
                    end[q] = root.child[r];
                    break;
                }
        }
        bool spot[2] = {false, false};
        auto half = [&](int who) {
            auto jitter = [&spot, who](double& ex, double& ey, double& e2) { spot[who] = true, ex = ey = 0, e2 = 1; };
            for (int a = 0; a < 4; ++a) {
                if (root.child[a] == kNone) continue;
                const bool mineA = owner[a] == who;
                if (mineA) Self(root.child[a], jitter);
                for (int b = a + 1; b < 4; ++b) {
                    if (root.child[b] == kNone) continue;
                    const bool mineB = owner[b] == who;
                    if (mineA && mineB) Between<true, true>(root.child[a], root.child[b], jitter);
                    else if (mineA) Between<true, false>(root.child[a], root.child[b], jitter);
                    else if (mineB) Between<false, true>(root.child[a], root.child[b], jitter);
                }
            }
            if (spot[who]) return;
            for (int q = 0; q < 4; ++q) {
                if (root.child[q] == kNone || owner[q] != who) continue;
                DownTo(root, local_[0], root.child[q]);
                for (uint32_t id = root.child[q]; id < end[q]; ++id) Down(id);
                for (uint32_t k = rootCut_[q]; k < rootCut_[q + 1]; ++k) fx[points_[k]] = ex_[k], fy[points_[k]] = ey_[k];
            }
        };
        const std::function<void()> mine = [&] { half(0); }, theirs = [&] { half(1); };
        helper.Both(mine, theirs);
        return !spot[0] && !spot[1];
    }

    // The points of one leaf against each other.
    template <typename Jitter>
    void Self(uint32_t id, Jitter& jitter) {
        const Cell& c = cells_[id];
        if (c.first != kNone) {
            for (uint32_t i = c.first; i < c.last; ++i) Pairs<true, true>(i, i + 1, c.last, jitter);
            return;
        }
        for (int a = 0; a < 4; ++a) {
            if (c.child[a] == kNone) continue;
            Self(c.child[a], jitter);
            for (int b = a + 1; b < 4; ++b)
                if (c.child[b] != kNone) Between<true, true>(c.child[a], c.child[b], jitter);
        }
    }

    // Two cells that do not overlap: as one each when they are far enough
    // apart for their sizes, else the bigger one split. Only a's fields are
    // added to without `ToB`, only b's without `ToA`.
    template <bool ToA, bool ToB, typename Jitter>
    void Between(uint32_t a, uint32_t b, Jitter& jitter) {
        const Cell& ca = cells_[a];
        const Cell& cb = cells_[b];
        const double dx = ca.cx - cb.cx, dy = ca.cy - cb.cy, d2 = dx * dx + dy * dy;
        const double sides = ca.side + cb.side;
        if (sides * sides < theta2_ * d2) {
            // f(r) = r / |r|^2, its slope I / |r|^2 - 2 r r' / |r|^4.
            const double inv = 1 / d2, fx = dx * inv, fy = dy * inv;
            const double jxx = inv - 2 * fx * fx, jxy = -2 * fx * fy, jyy = inv - 2 * fy * fy;
            if constexpr (ToA) {
                Local& la = local_[a];
                la.ex += cb.mass * fx, la.ey += cb.mass * fy;
                la.jxx += cb.mass * jxx, la.jxy += cb.mass * jxy, la.jyy += cb.mass * jyy;
            }
            if constexpr (ToB) {
                Local& lb = local_[b];
                lb.ex -= ca.mass * fx, lb.ey -= ca.mass * fy;
                lb.jxx += ca.mass * jxx, lb.jxy += ca.mass * jxy, lb.jyy += ca.mass * jyy;
            }
            return;
        }
        const bool leafA = ca.first != kNone, leafB = cb.first != kNone;
        if (leafA && leafB) {
            for (uint32_t i = ca.first; i < ca.last; ++i) Pairs<ToA, ToB>(i, cb.first, cb.last, jitter);
            return;
        }
        if (leafB || (!leafA && ca.side >= cb.side)) {
            for (uint32_t child : ca.child)
                if (child != kNone) Between<ToA, ToB>(child, b, jitter);
        } else {
            for (uint32_t child : cb.child)
                if (child != kNone) Between<ToA, ToB>(a, child, jitter);
        }
    }

    // Point i against the points first..last (i not among them): i's field
    // is summed in registers, in the order a pair at a time would add it.
    // Only i's field is added to without `ToK`, only the others' without `ToI`.
    template <bool ToI, bool ToK, typename Jitter>
    void Pairs(uint32_t i, uint32_t first, uint32_t last, Jitter& jitter) {
        const double xi = px_[i], yi = py_[i], mi = pm_[i];
        double sx = 0, sy = 0;
        if constexpr (ToI) sx = ex_[i], sy = ey_[i];
        for (uint32_t k = first; k < last; ++k) {
            double ex = xi - px_[k], ey = yi - py_[k], e2 = ex * ex + ey * ey;
            if (e2 < 1e-12) jitter(ex, ey, e2);
            const double fx = ex / e2, fy = ey / e2;
            if constexpr (ToI) sx += pm_[k] * fx, sy += pm_[k] * fy;
            if constexpr (ToK) ex_[k] -= mi * fx, ey_[k] -= mi * fy;
        }
        if constexpr (ToI) ex_[i] = sx, ey_[i] = sy;
    }

    std::vector<uint32_t> points_;
    std::vector<double> px_, py_, pm_;  // by place in points_
    std::vector<double> ex_, ey_;       // each point's field, by place in points_
    std::vector<Cell> cells_;
    std::vector<Cell> spare_;  // the helper's share of the cells while it makes them
    std::vector<Local> local_;
    double theta2_ = 1;
    uint32_t rootCut_[5] = {0, 0, 0, 0, 0};  // the points of the root's quarters
    const std::vector<double>* x_ = nullptr;
    const std::vector<double>* y_ = nullptr;
    const std::vector<double>* m_ = nullptr;
};

constexpr double kK = 1;         // natural spring length
constexpr double kRepulsion = 0.2;  // against the springs
constexpr double kTheta = 1.0;   // two cells whose sides together are this many times narrower than their distance act as one each
constexpr double kCooling = 0.9;
constexpr double kTolerance = 0.01;  // mean move per round, in spring lengths, that ends the rounds

// Rounds of moves on one level, each point a step along its force, the step
// growing after five rounds of falling energy and shrinking after any other.
void Relax(const Level& g, std::vector<double>& x, std::vector<double>& y, int rounds, double step,
           std::mt19937& rng, QuadTree& tree, Helper* helper) {
    const size_t n = g.size();
    if (n < 2) return;
    double energy = std::numeric_limits<double>::infinity();
    int progress = 0;
    const double c = kRepulsion * kK * kK;
    std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
    std::vector<double> rx, ry;
    int round = 0;
    for (; round < rounds; ++round) {
        tree.Build(x, y, g.mass, helper);
        tree.Fields(kTheta, rx, ry, [&](double& ex, double& ey, double& e2) {
            ex = jitter(rng), ey = jitter(rng), e2 = ex * ex + ey * ey;
        }, helper);
        const double before = energy;
        energy = 0;
        double moved = 0;
        for (uint32_t i = 0; i < n; ++i) {
            double fx = c * g.mass[i] * rx[i], fy = c * g.mass[i] * ry[i];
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
    return MultilevelForce(n, edges, seed, Cores());
}

std::vector<std::pair<double, double>> MultilevelForce(size_t n, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                                       uint32_t seed, unsigned threads) {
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
    std::optional<Helper> helper;
    if (threads > 1 && n >= QuadTree::kSplitPoints) {
        try {
            helper.emplace();
        } catch (const std::system_error&) {
            // No thread to be had: the same layout on this one.
        }
    }
    Helper* const help = helper ? &*helper : nullptr;
    const Level& top = levels.back();
    std::vector<double> x(top.size()), y(top.size());
    {
        const double side = std::sqrt(static_cast<double>(n)) * kK;
        std::uniform_real_distribution<double> at(0, side);
        for (size_t v = 0; v < top.size(); ++v) x[v] = at(rng), y[v] = at(rng);
    }
    Relax(top, x, y, levels.size() == 1 ? kCoarsestRounds + kFinestRounds : kCoarsestRounds, kK, rng, tree, help);
    std::uniform_real_distribution<double> jitter(-0.1 * kK, 0.1 * kK);
    for (size_t l = levels.size() - 1; l-- > 0;) {
        const Level& fine = levels[l];
        std::vector<double> fx(fine.size()), fy(fine.size());
        for (size_t v = 0; v < fine.size(); ++v) {
            fx[v] = x[fine.parent[v]] + jitter(rng);
            fy[v] = y[fine.parent[v]] + jitter(rng);
        }
        x = std::move(fx), y = std::move(fy);
        Relax(fine, x, y, l == 0 ? kFinestRounds : kLevelRounds, kFineStep * kK, rng, tree, help);
    }
    for (size_t v = 0; v < n; ++v) out[v] = {x[v], y[v]};
    return out;
}

std::vector<std::pair<double, double>> RepulsionField(std::span<const double> x, std::span<const double> y,
                                                      std::span<const double> mass, uint32_t seed, unsigned threads) {
    const std::vector<double> xs(x.begin(), x.end()), ys(y.begin(), y.end()), ms(mass.begin(), mass.end());
    std::vector<std::pair<double, double>> out(xs.size(), {0.0, 0.0});
    if (xs.empty() || ys.size() != xs.size() || ms.size() != xs.size()) return out;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
    std::optional<Helper> helper;
    if (threads > 1) helper.emplace();
    QuadTree tree;
    tree.Build(xs, ys, ms, helper ? &*helper : nullptr);
    std::vector<double> fx, fy;
    tree.Fields(kTheta, fx, fy, [&](double& ex, double& ey, double& e2) {
        ex = jitter(rng), ey = jitter(rng), e2 = ex * ex + ey * ey;
    }, helper ? &*helper : nullptr);
    for (size_t i = 0; i < xs.size(); ++i) out[i] = {fx[i], fy[i]};
    return out;
}

}  // namespace layout
