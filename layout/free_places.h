// vq's search for free places: the boxes placed so far in a grid of cells,
// asked whether a box fits at a place, for a free place near one, and how far
// a box slides before it meets another.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace layout {

// Boxes by index: centres and sizes.
struct Boxes {
    std::vector<double> w, h;  // box sizes at the size factor
    std::vector<double> x, y;  // centres
};

struct Extent {
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    void Add(double l, double t, double r, double b) {
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Directions of the m points of a ring, for every m a ring may have: the
// ring's first point, looked up once per ring (a lookup per point, behind
// the table's guard, was a tenth of the free-place search).
inline const std::pair<double, double>* Ring(int m) {
    static const std::vector<std::vector<std::pair<double, double>>> rings = [] {
        std::vector<std::vector<std::pair<double, double>>> r(65);
        for (int m = 1; m <= 64; ++m)
            for (int i = 0; i < m; ++i) {
                const double a = 2 * M_PI * i / m;
                r[m].emplace_back(std::cos(a), std::sin(a));
            }
        return r;
    }();
    return rings[m].data();
}

// The boxes placed so far in a grid of cells, for finding free places. The
// grid covers the boxes' extent and grows when a box is put outside it.
class Placer {
public:
    Placer(Boxes& g, const std::vector<size_t>& vs) : g_(g) {
        std::vector<double> widths, heights;
        Extent e;
        for (size_t v : vs) {
            widths.push_back(std::max(g.w[v], 1.0));
            heights.push_back(std::max(g.h[v], 1.0));
            e.Add(g.x[v] - g.w[v] / 2, g.y[v] - g.h[v] / 2, g.x[v] + g.w[v] / 2, g.y[v] + g.h[v] / 2);
        }
        auto median = [](std::vector<double>& v) {
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        // Any cell size finds the same places; cells of twice the median box
        // keep the grid small and a box in few cells (the boxes are wide).
        constexpr double kMaxCellsPerSide = 1024;
        perCellW_ = 1 / std::max({median(widths) * 2, 8.0, e.width() / kMaxCellsPerSide});
        perCellH_ = 1 / std::max({median(heights) * 2, 8.0, e.height() / kMaxCellsPerSide});
        i0_ = CellOf(e.left, true), j0_ = CellOf(e.top, false);
        cols_ = CellOf(e.right, true) - i0_ + 1, rows_ = CellOf(e.bottom, false) - j0_ + 1;
        cells_.resize(static_cast<size_t>(cols_ * rows_));
    }
    // A crowd blocks the places next to each other with the same few boxes:
    // the four that blocked last are tried first, where the search asks
    // (most places are answered by them, and a call cost as much as the
    // test; a ring round a box passes several of its neighbours in turn).
    // The four are copies beside each other, tested all at once without a
    // branch each (which way the tests go changes from place to place).
    bool Fits(size_t v, double x, double y) const {
        const double w = g_.w[v], h = g_.h[v];
        bool blocked = false;
        for (const Placed& u : blockers_)
            blocked |= (std::abs(x - u.x) * 2 < u.w + w) & (std::abs(y - u.y) * 2 < u.h + h) & (u.id != v);
        return !blocked && FitsAmongCells(v, x, y);
    }

    // Fits for the places (xs[i], ys[i]) of one box in order, those that
    // `ask(i)` asks for: `take(i)` for each free one. The four last blockers
    // are read once, with v's size added, and again only when a place
    // past them finds another: the asks of a ring read the same few boxes.
    template <typename Ask, typename Take>
    void FreeAmong(size_t v, int m, const double* xs, const double* ys, Ask ask, Take take) const {
        const double w = g_.w[v], h = g_.h[v];
        double bx[4], by[4], bw[4], bh[4];
        auto load = [&] {
            for (int j = 0; j < 4; ++j) {
                const Placed& u = blockers_[j];
                // Never blocked by itself: a NaN place blocks nothing.
                bx[j] = u.id != v ? u.x : std::numeric_limits<double>::quiet_NaN();
                by[j] = u.y, bw[j] = u.w + w, bh[j] = u.h + h;
            }
        };
        load();
        // The blocker of the last blocked place first: it blocks the next
        // place on the ring three times in four.
        int last = 0;
        for (int i = 0; i < m; ++i) {
            if (!ask(i)) continue;
            const double x = xs[i], y = ys[i];
            if ((std::abs(x - bx[last]) * 2 < bw[last]) & (std::abs(y - by[last]) * 2 < bh[last])) continue;
            bool hit[4];
            for (int j = 0; j < 4; ++j) hit[j] = (std::abs(x - bx[j]) * 2 < bw[j]) & (std::abs(y - by[j]) * 2 < bh[j]);
            if (hit[0] | hit[1] | hit[2] | hit[3]) {
                last = hit[0] ? 0 : hit[1] ? 1 : hit[2] ? 2 : 3;
                continue;
            }
            if (FitsAmongCells(v, x, y)) {
                take(i);
            } else {
                load();
                last = 0;  // the new blocker
            }
        }
    }

private:
    [[gnu::noinline]] bool FitsAmongCells(size_t v, double x, double y) const {
        const double w = g_.w[v], h = g_.h[v];
        auto taken = [&](const std::vector<Placed>& boxes) {
            // One branch a box: which of the tests fails changes from box to box.
            for (const Placed& u : boxes)
                if ((std::abs(x - u.x) * 2 < u.w + w) & (std::abs(y - u.y) * 2 < u.h + h) & (u.id != v)) {
                    // By element: a block copy was a call to memmove.
                    blockers_[3] = blockers_[2], blockers_[2] = blockers_[1], blockers_[1] = blockers_[0];
                    blockers_[0] = u;
                    return true;
                }
            return false;
        };
        // The cell of the middle first: in a crowd it is the likeliest to be
        // taken, and most asks end there, before the span's cells are
        // worked out (the order finds the same answer).
        const int64_t ci = CellOf(x, true), cj = CellOf(y, false);
        const bool inside = ci >= i0_ && ci < i0_ + cols_ && cj >= j0_ && cj < j0_ + rows_;
        if (inside && taken(cells_[Index(ci, cj)])) return false;
        const Span s = Clipped(SpanOf(v, x, y));
        for (int64_t j = s.j0; j <= s.j1; ++j)
            for (int64_t i = s.i0; i <= s.i1; ++i)
                if ((!inside || i != ci || j != cj) && taken(cells_[Index(i, j)])) return false;
        return !taken(far_);
    }

public:
    void Insert(size_t v) {
        const Placed entry{g_.x[v], g_.y[v], g_.w[v], g_.h[v], v};
        if (placed_.size() <= v) placed_.resize(v + 1);
        placed_[v] = entry;
        const Span s = SpanOf(v, g_.x[v], g_.y[v]);
        if (!Cover(s)) {
            far_.push_back(entry);
            return;
        }
        for (int64_t j = s.j0; j <= s.j1; ++j)
            for (int64_t i = s.i0; i <= s.i1; ++i) cells_[Index(i, j)].push_back(entry);
    }
    void Remove(size_t v) {
        for (Placed& u : blockers_)
            if (u.id == v) u = kNoBox;
        auto drop = [v](std::vector<Placed>& c) {
            c.erase(std::remove_if(c.begin(), c.end(), [v](const Placed& u) { return u.id == v; }), c.end());
        };
        drop(far_);
        const Span s = Clipped(SpanOf(v, g_.x[v], g_.y[v]));
        for (int64_t j = s.j0; j <= s.j1; ++j)
            for (int64_t i = s.i0; i <= s.i1; ++i) drop(cells_[Index(i, j)]);
    }
    // A free place for v on rings around (x, y): the first ring with one,
    // and on it the place of the lowest score. The rings are a step apart
    // (half the box's smaller side), farther apart from the eighth on, so a
    // big crowd is left in few rings; false when the rings out to `rings`,
    // or out to the distance `reach`, have none.
    template <typename Score>
    bool FreeNear(size_t v, double x, double y, int rings, Score score, double& outX, double& outY,
                  double reach = std::numeric_limits<double>::infinity()) const {
        if (Fits(v, x, y)) {
            outX = x, outY = y;
            return true;
        }
        const double step = std::max(std::min(g_.w[v], g_.h[v]) / 2, 4.0);
        double d = 0;
        for (int k = 1; k <= rings; ++k) {
            d = k <= 8 ? step * k : d * 1.15;
            if (d > reach) return false;
            const int m = std::clamp(static_cast<int>(std::ceil(2 * M_PI * d / step)), 8, 64);
            double best = std::numeric_limits<double>::infinity();
            const auto* ring = Ring(m);
            std::array<double, 64> tx, ty;
            for (int i = 0; i < m; ++i) tx[i] = x + d * ring[i].first, ty[i] = y + d * ring[i].second;
            FreeAmong(
                v, m, tx.data(), ty.data(), [](int) { return true; },
                [&](int i) {
                    const double sc = score(tx[i], ty[i]);
                    if (sc < best) best = sc, outX = tx[i], outY = ty[i];
                });
            if (std::isfinite(best)) return true;
        }
        return false;
    }

    // Where v stops when it moves along one axis (x when `alongX`) towards
    // `to`: at `to`, or touching the first box in its way.
    double SlideTo(size_t v, bool alongX, double to) const {
        const auto& pos = alongX ? g_.x : g_.y;
        const auto& across = alongX ? g_.y : g_.x;
        const auto& size = alongX ? g_.w : g_.h;
        const auto& breadth = alongX ? g_.h : g_.w;
        const double from = pos[v];
        if (to == from) return from;
        const double dir = to < from ? -1 : 1;
        double stop = to;
        // The entries' own copies of the places and sizes (the same as the
        // boxes' while they are placed): no read elsewhere for each.
        const double acrossV = across[v], breadthV = breadth[v], sizeV = size[v];
        auto meet = [&](const std::vector<Placed>& boxes) {
            for (const Placed& e : boxes) {
                const double posU = alongX ? e.x : e.y, acrossU = alongX ? e.y : e.x;
                const double sizeU = alongX ? e.w : e.h, breadthU = alongX ? e.h : e.w;
                if (e.id == v || std::abs(acrossU - acrossV) * 2 >= breadthU + breadthV) continue;
                if ((posU - from) * dir <= 0) continue;  // behind it
                const double at = posU - dir * (sizeU + sizeV) / 2;
                if ((at - stop) * dir < 0) stop = at;
            }
        };
        meet(far_);
        // Cells from the one of the leading side onwards: the first with a box
        // in the way holds the nearest.
        const int64_t b0 = CellOf(across[v] - breadth[v] / 2, !alongX), b1 = CellOf(across[v] + breadth[v] / 2, !alongX);
        const int64_t lo = alongX ? i0_ : j0_, hi = lo + (alongX ? cols_ : rows_) - 1;
        const int64_t blo = std::max(b0, alongX ? j0_ : i0_), bhi = std::min(b1, (alongX ? j0_ + rows_ : i0_ + cols_) - 1);
        const int64_t first = CellOf(from + dir * size[v] / 2, alongX), last = CellOf(to + dir * size[v] / 2, alongX);
        const int64_t step = dir < 0 ? -1 : 1;
        for (int64_t k = std::clamp(first, lo, hi);; k += step) {
            if ((k - lo) * (k - hi) > 0 || (k - last) * step > 0) break;
            for (int64_t b = blo; b <= bhi; ++b) meet(cells_[alongX ? Index(k, b) : Index(b, k)]);
            if ((CellOf(stop + dir * size[v] / 2, alongX) - k) * step <= 0) break;
        }
        return (stop - from) * dir < 0 ? from : stop;
    }

private:
    struct Span {
        int64_t i0, i1, j0, j1;
    };
    // A placed box with its place and size beside it, so a check reads one
    // line of memory.
    struct Placed {
        double x, y, w, h;
        size_t id;
    };
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    // floor() without the library call (this build has no SSE4.1 rounding
    // instruction): the same cell for any place the grid can hold. A product
    // in place of the division: any cells that grow with the place find the
    // same places, and the search asks for millions.
    int64_t CellOf(double v, bool alongX) const {
        const double q = v * (alongX ? perCellW_ : perCellH_);
        const auto t = static_cast<int64_t>(q);
        return static_cast<double>(t) > q ? t - 1 : t;
    }
    Span SpanOf(size_t v, double x, double y) const {
        return Span{CellOf(x - g_.w[v] / 2, true), CellOf(x + g_.w[v] / 2, true), CellOf(y - g_.h[v] / 2, false),
                    CellOf(y + g_.h[v] / 2, false)};
    }
    Span Clipped(Span s) const {
        return Span{std::max(s.i0, i0_), std::min(s.i1, i0_ + cols_ - 1), std::max(s.j0, j0_),
                    std::min(s.j1, j0_ + rows_ - 1)};
    }
    size_t Index(int64_t i, int64_t j) const { return static_cast<size_t>((j - j0_) * cols_ + (i - i0_)); }
    // Grows the grid to hold the span, by at least half its size each way it
    // grows; false for a span so far out that the grid would get too big.
    bool Cover(const Span& s) {
        if (s.i0 >= i0_ && s.i1 < i0_ + cols_ && s.j0 >= j0_ && s.j1 < j0_ + rows_) return true;
        const int64_t growI = cols_ / 2 + 1, growJ = rows_ / 2 + 1;
        const int64_t ni0 = s.i0 < i0_ ? std::min(s.i0, i0_ - growI) : i0_;
        const int64_t nj0 = s.j0 < j0_ ? std::min(s.j0, j0_ - growJ) : j0_;
        const int64_t ni1 = s.i1 >= i0_ + cols_ ? std::max(s.i1, i0_ + cols_ - 1 + growI) : i0_ + cols_ - 1;
        const int64_t nj1 = s.j1 >= j0_ + rows_ ? std::max(s.j1, j0_ + rows_ - 1 + growJ) : j0_ + rows_ - 1;
        constexpr double kMaxCells = 1 << 22;
        if (double(ni1 - ni0 + 1) * double(nj1 - nj0 + 1) > kMaxCells) return false;
        std::vector<std::vector<Placed>> cells(static_cast<size_t>((ni1 - ni0 + 1) * (nj1 - nj0 + 1)));
        for (int64_t j = j0_; j < j0_ + rows_; ++j)
            for (int64_t i = i0_; i < i0_ + cols_; ++i)
                cells[static_cast<size_t>((j - nj0) * (ni1 - ni0 + 1) + (i - ni0))] = std::move(cells_[Index(i, j)]);
        cells_ = std::move(cells);
        i0_ = ni0, j0_ = nj0, cols_ = ni1 - ni0 + 1, rows_ = nj1 - nj0 + 1;
        return true;
    }
    Boxes& g_;
    double perCellW_ = 1, perCellH_ = 1;  // cells per unit of width and of height
    int64_t i0_ = 0, j0_ = 0, cols_ = 0, rows_ = 0;
    std::vector<std::vector<Placed>> cells_;
    std::vector<Placed> far_;  // boxes the grid does not reach
    std::vector<Placed> placed_;
    // A box that blocks no place: every test against NaN is false.
    static constexpr Placed kNoBox{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                   0, 0, kNone};
    mutable std::array<Placed, 4> blockers_{kNoBox, kNoBox, kNoBox, kNoBox};
};

}  // namespace layout
