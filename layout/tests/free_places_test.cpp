// The free-place search's answers against every placed box one by one: the
// grid, the last blockers tried first and the boxes beyond the grid must
// only make the answers quicker.
#include "layout/free_places.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace layout;

namespace {

struct Scene {
    Boxes boxes;
    std::vector<bool> placed;

    size_t Add(double x, double y, double w, double h) {
        boxes.x.push_back(x), boxes.y.push_back(y), boxes.w.push_back(w), boxes.h.push_back(h);
        placed.push_back(false);
        return boxes.x.size() - 1;
    }
    bool FitsByHand(size_t v, double x, double y) const {
        for (size_t u = 0; u < placed.size(); ++u)
            if (placed[u] && u != v && std::abs(x - boxes.x[u]) * 2 < boxes.w[u] + boxes.w[v] &&
                std::abs(y - boxes.y[u]) * 2 < boxes.h[u] + boxes.h[v])
                return false;
        return true;
    }
    double SlideByHand(size_t v, bool alongX, double to) const {
        const auto& pos = alongX ? boxes.x : boxes.y;
        const auto& across = alongX ? boxes.y : boxes.x;
        const auto& size = alongX ? boxes.w : boxes.h;
        const auto& breadth = alongX ? boxes.h : boxes.w;
        const double from = pos[v];
        if (to == from) return from;
        const double dir = to < from ? -1 : 1;
        double stop = to;
        for (size_t u = 0; u < placed.size(); ++u) {
            if (!placed[u] || u == v || std::abs(across[u] - across[v]) * 2 >= breadth[u] + breadth[v]) continue;
            if ((pos[u] - from) * dir <= 0) continue;
            const double at = pos[u] - dir * (size[u] + size[v]) / 2;
            if ((at - stop) * dir < 0) stop = at;
        }
        return (stop - from) * dir < 0 ? from : stop;
    }
};

TEST(FreePlaces, AFreedPlaceFitsOnceItsBlockerIsGone) {
    Scene s;
    std::vector<size_t> all;
    for (int i = 0; i < 5; ++i) all.push_back(s.Add(i * 100.0, 0, 80, 20));
    const size_t mover = s.Add(0, 100, 60, 20);
    all.push_back(mover);
    Placer p(s.boxes, all);
    for (size_t b = 0; b < 5; ++b) p.Insert(b), s.placed[b] = true;
    // Each box blocks the place over it and becomes one of the last
    // blockers; then it goes, and the place is free.
    for (size_t b = 0; b < 5; ++b) {
        EXPECT_FALSE(p.Fits(mover, s.boxes.x[b], 5)) << b;
        EXPECT_FALSE(p.Fits(mover, s.boxes.x[b], -5)) << b;
    }
    for (size_t b : {4u, 1u, 2u}) {
        p.Remove(b), s.placed[b] = false;
        EXPECT_TRUE(p.Fits(mover, s.boxes.x[b], 5)) << b;
    }
    // Put back elsewhere, it blocks there and no longer where it was.
    p.Remove(0), s.placed[0] = false;
    s.boxes.x[0] = 200;
    p.Insert(0), s.placed[0] = true;
    EXPECT_FALSE(p.Fits(mover, 200, 5));
    EXPECT_TRUE(p.Fits(mover, 0, 5));
}

// A box that blocked the last asks is among the last blockers when its own
// places are asked: it does not block them.
TEST(FreePlaces, ABoxDoesNotBlockItsOwnPlaces) {
    Scene s;
    const size_t a = s.Add(0, 0, 80, 20), b = s.Add(0, 200, 80, 20);
    Placer p(s.boxes, {a, b});
    p.Insert(a), p.Insert(b);
    double xs[8], ys[8];
    for (int i = 0; i < 8; ++i) xs[i] = -30 + 8.0 * i, ys[i] = 4;
    for (bool ring : {false, true}) {
        SCOPED_TRACE(ring ? "a ring asked at once" : "one place at a time");
        EXPECT_FALSE(p.Fits(b, 10, 5));  // a blocks b there
        int free = 0;
        if (ring)
            p.FreeAmong(a, 8, xs, ys, [](int) { return true; }, [&](int) { ++free; });
        else
            for (int i = 0; i < 8; ++i) free += p.Fits(a, xs[i], ys[i]);
        EXPECT_EQ(free, 8);
    }
}

// Crowds of boxes placed, moved, taken out and put back, some far beyond the
// grid (which grows for them, or keeps them aside when it would grow too
// big): every answer is the one the placed boxes give one by one.
TEST(FreePlaces, AnswersAreThoseOfEveryPlacedBox) {
    struct Case {
        const char* what;
        int boxes;
        double spread;  // of the centres
        double far;     // some boxes this far out; 0: none
    };
    const Case cases[] = {
        {"a dense crowd", 400, 600, 0},
        {"a sparse page", 300, 6000, 0},
        {"a crowd with boxes far out", 300, 800, 1e5},
        {"a crowd with boxes too far for the grid", 300, 800, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> at(-c.spread / 2, c.spread / 2), wide(20, 200), high(10, 40);
        Scene s;
        std::vector<size_t> all;
        for (int i = 0; i < c.boxes; ++i) all.push_back(s.Add(at(rng), at(rng), wide(rng), high(rng)));
        Placer p(s.boxes, all);
        auto farOut = [&](size_t v) {
            if (c.far > 0 && rng() % 10 == 0) s.boxes.x[v] += (rng() % 2 ? 1 : -1) * c.far, s.boxes.y[v] += c.far / 3;
        };
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            int wrong = 0;
            for (int q = 0; q < 60; ++q) {
                const size_t v = all[rng() % all.size()];
                // Rings of places round a box, as the search asks them.
                const double x0 = s.boxes.x[v], y0 = s.boxes.y[v];
                for (int k = 1; k <= 3; ++k)
                    for (int i = 0; i < 16; ++i) {
                        const double a = 2 * M_PI * i / 16, d = k * s.boxes.h[v] / 2;
                        const double x = x0 + d * std::cos(a), y = y0 + d * std::sin(a);
                        wrong += p.Fits(v, x, y) != s.FitsByHand(v, x, y);
                    }
                // A ring asked at once, some of its places left out: the
                // free ones asked for, in order, each once.
                for (int k = 1; k <= 3; ++k) {
                    double xs[24], ys[24];
                    for (int i = 0; i < 24; ++i) {
                        const double a = 2 * M_PI * i / 24, d = k * s.boxes.h[v] / 2;
                        xs[i] = x0 + d * std::cos(a), ys[i] = y0 + d * std::sin(a);
                    }
                    std::vector<int> taken, byHand;
                    p.FreeAmong(
                        v, 24, xs, ys, [&](int i) { return (i + k) % 3 != 0; },
                        [&](int i) { taken.push_back(i); });
                    for (int i = 0; i < 24; ++i)
                        if ((i + k) % 3 != 0 && s.FitsByHand(v, xs[i], ys[i])) byHand.push_back(i);
                    wrong += taken != byHand;
                }
                // A slide starts clear of the other boxes (the search's
                // boxes never overlap).
                if (s.placed[v] && s.FitsByHand(v, x0, y0))
                    for (bool alongX : {true, false}) {
                        const double to = alongX ? 0.0 : -c.spread;
                        wrong += p.SlideTo(v, alongX, to) != s.SlideByHand(v, alongX, to);
                    }
            }
            EXPECT_EQ(wrong, 0);
        };
        for (size_t v : all)
            if (rng() % 4 != 0) farOut(v), p.Insert(v), s.placed[v] = true;
        check("placed");
        for (int round = 0; round < 3; ++round) {
            for (size_t v : all) {
                if (!s.placed[v] || rng() % 3 != 0) continue;
                p.Remove(v), s.placed[v] = false;
                if (rng() % 2) {
                    s.boxes.x[v] = at(rng), s.boxes.y[v] = at(rng);
                    farOut(v);
                    p.Insert(v), s.placed[v] = true;
                }
            }
            check("moved and taken out");
        }
    }
}

}  // namespace
