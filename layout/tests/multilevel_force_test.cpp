// The multilevel force layout on graphs whose good drawing is known: a grid
// comes out untangled, a hub's leaves spread all round it.
#include "layout/multilevel_force.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace layout;

namespace {

using Points = std::vector<std::pair<double, double>>;
using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

double Distance(const Points& p, uint32_t a, uint32_t b) {
    return std::hypot(p[a].first - p[b].first, p[a].second - p[b].second);
}

double MedianEdge(const Points& p, const Edges& edges) {
    std::vector<double> lengths;
    for (auto [a, b] : edges) lengths.push_back(Distance(p, a, b));
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return lengths[lengths.size() / 2];
}

bool Cross(const Points& p, std::pair<uint32_t, uint32_t> e, std::pair<uint32_t, uint32_t> f) {
    if (e.first == f.first || e.first == f.second || e.second == f.first || e.second == f.second) return false;
    auto side = [&](uint32_t a, uint32_t b, uint32_t c) {
        return (p[b].first - p[a].first) * (p[c].second - p[a].second) -
               (p[b].second - p[a].second) * (p[c].first - p[a].first);
    };
    return side(e.first, e.second, f.first) * side(e.first, e.second, f.second) < 0 &&
           side(f.first, f.second, e.first) * side(f.first, f.second, e.second) < 0;
}

TEST(MultilevelForce, GridComesOutUntangledAndTheSameEachTime) {
    // 30 x 30: several levels of coarsening, each folded back out.
    constexpr uint32_t kSide = 30;
    Edges edges;
    for (uint32_t r = 0; r < kSide; ++r)
        for (uint32_t c = 0; c < kSide; ++c) {
            if (c + 1 < kSide) edges.emplace_back(r * kSide + c, r * kSide + c + 1);
            if (r + 1 < kSide) edges.emplace_back(r * kSide + c, (r + 1) * kSide + c);
        }
    const Points p = MultilevelForce(kSide * kSide, edges, 7);
    ASSERT_EQ(p.size(), size_t{kSide * kSide});
    int crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) crossings += Cross(p, edges[i], edges[j]);
    EXPECT_LE(crossings, static_cast<int>(edges.size() / 50)) << "of " << edges.size() << " edges";
    // Opposite corners as far apart as the grid is wide, not folded onto each other.
    const double edge = MedianEdge(p, edges);
    EXPECT_GT(Distance(p, 0, kSide * kSide - 1), 0.6 * std::sqrt(2.0) * (kSide - 1) * edge);
    EXPECT_GT(Distance(p, kSide - 1, kSide * (kSide - 1)), 0.6 * std::sqrt(2.0) * (kSide - 1) * edge);
    EXPECT_EQ(MultilevelForce(kSide * kSide, edges, 7), p);
}

TEST(MultilevelForce, LeavesOfAHubSpreadAllRoundIt) {
    // A hub with 300 leaves and a chain of 50 hanging off it; pairs repeated
    // and reversed, a self pair and a pair out of range, as a request has them.
    constexpr uint32_t kLeaves = 300, kChain = 50, kN = 1 + kLeaves + kChain;
    Edges edges;
    for (uint32_t v = 1; v <= kLeaves; ++v) edges.emplace_back(0, v);
    for (uint32_t v = kLeaves + 1; v < kN; ++v) edges.emplace_back(v == kLeaves + 1 ? 0 : v - 1, v);
    edges.emplace_back(5, 0);
    edges.emplace_back(0, 5);
    edges.emplace_back(7, 7);
    edges.emplace_back(3, kN + 10);
    const Points p = MultilevelForce(kN, edges, 11);
    ASSERT_EQ(p.size(), size_t{kN});
    const double edge = MedianEdge(p, edges);
    ASSERT_GT(edge, 0);
    int octants[8] = {};
    double nearest = 1e300;
    for (uint32_t v = 1; v <= kLeaves; ++v) {
        const double a = std::atan2(p[v].second - p[0].second, p[v].first - p[0].first) + M_PI;
        ++octants[std::min(7, static_cast<int>(a / (M_PI / 4)))];
        for (uint32_t u = v + 1; u <= kLeaves; ++u) nearest = std::min(nearest, Distance(p, u, v));
    }
    for (int o = 0; o < 8; ++o) EXPECT_GT(octants[o], static_cast<int>(kLeaves / 16)) << "octant " << o;
    // No two leaves on one spot: apart by a good share of their mean gap round the hub.
    EXPECT_GT(nearest, 0.1 * 2 * M_PI * edge / kLeaves);
    // The chain leads away from the hub.
    EXPECT_GT(Distance(p, 0, kN - 1), 10 * edge);
}

TEST(MultilevelForce, NoOrOneVertex) {
    EXPECT_TRUE(MultilevelForce(0, {}, 1).empty());
    EXPECT_EQ(MultilevelForce(1, {}, 1), Points(1, {0.0, 0.0}));
}

// Bit for bit: a sum added in another order differs in its last bits, and
// -0.0 from 0.0.
bool SameBits(const Points& a, const Points& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

struct Cloud {
    std::string name;
    std::vector<double> x, y, mass;
};

// Clouds big enough for the repulsion to be shared by two threads: the
// quarters of the tree's root even, uneven and nearly empty, and points on
// one spot, which need the random push in the one-thread order.
std::vector<Cloud> Clouds() {
    std::vector<Cloud> clouds;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(0, 100), mass(1, 4);
    auto add = [&](Cloud& c, double x, double y) { c.x.push_back(x), c.y.push_back(y), c.mass.push_back(mass(rng)); };
    {
        Cloud c{"even"};
        for (int i = 0; i < 5000; ++i) add(c, at(rng), at(rng));
        clouds.push_back(std::move(c));
    }
    {
        Cloud c{"one quarter crowded, one point far out"};
        for (int i = 0; i < 4500; ++i) add(c, at(rng) / 10, at(rng) / 10);
        add(c, 5000, 5000);
        clouds.push_back(std::move(c));
    }
    {
        Cloud c{"two crowds in opposite quarters"};
        for (int i = 0; i < 2500; ++i) add(c, at(rng) / 20, at(rng) / 20);
        for (int i = 0; i < 2500; ++i) add(c, 95 + at(rng) / 20, 95 + at(rng) / 20);
        clouds.push_back(std::move(c));
    }
    {
        Cloud c{"points on one spot"};
        for (int i = 0; i < 4500; ++i) add(c, at(rng), at(rng));
        for (int i = 0; i < 12; ++i) add(c, 75, 75);
        for (int i = 0; i < 3; ++i) add(c, 10, 60);
        clouds.push_back(std::move(c));
    }
    {
        Cloud c{"too few to share"};
        for (int i = 0; i < 200; ++i) add(c, at(rng), at(rng));
        add(c, 50, 50), add(c, 50, 50);
        clouds.push_back(std::move(c));
    }
    return clouds;
}

TEST(RepulsionField, TwoThreadsGiveTheOneThreadBits) {
    for (const Cloud& c : Clouds()) {
        SCOPED_TRACE(c.name);
        const Points one = RepulsionField(c.x, c.y, c.mass, 3, 1);
        ASSERT_EQ(one.size(), c.x.size());
        // The tree's sums are near the direct sums: every point's field is
        // there, whichever thread it was summed on.
        double worst = 0;
        for (size_t i = 0; i < c.x.size(); i += 97) {
            double fx = 0, fy = 0;
            bool spot = false;
            for (size_t k = 0; k < c.x.size(); ++k) {
                const double ex = c.x[i] - c.x[k], ey = c.y[i] - c.y[k], e2 = ex * ex + ey * ey;
                if (k == i) continue;
                if (e2 < 1e-12) spot = true;
                fx += c.mass[k] * ex / e2, fy += c.mass[k] * ey / e2;
            }
            if (spot) continue;
            worst = std::max(worst, std::hypot(one[i].first - fx, one[i].second - fy) / std::max(1.0, std::hypot(fx, fy)));
        }
        EXPECT_LT(worst, 0.3);
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(SameBits(RepulsionField(c.x, c.y, c.mass, 3, 2), one));
    }
}

TEST(MultilevelForce, TwoThreadsGiveTheOneThreadBits) {
    struct Case {
        const char* name;
        uint32_t n;
        Edges edges;
    };
    std::vector<Case> cases;
    {
        Case c{"grid 70 x 70", 4900, {}};
        for (uint32_t r = 0; r < 70; ++r)
            for (uint32_t k = 0; k < 70; ++k) {
                if (k + 1 < 70) c.edges.emplace_back(r * 70 + k, r * 70 + k + 1);
                if (r + 1 < 70) c.edges.emplace_back(r * 70 + k, (r + 1) * 70 + k);
            }
        cases.push_back(std::move(c));
    }
    {
        // A call graph's shape: a few hubs, many leaves, random calls between.
        Case c{"hubs and random calls", 4500, {}};
        std::mt19937 rng(9);
        std::uniform_int_distribution<uint32_t> any(0, 4499), hub(0, 9);
        for (uint32_t v = 10; v < 4500; ++v) c.edges.emplace_back(hub(rng), v);
        for (int e = 0; e < 4500; ++e) c.edges.emplace_back(any(rng), any(rng));
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Points one = MultilevelForce(c.n, c.edges, 17, 1);
        EXPECT_TRUE(SameBits(MultilevelForce(c.n, c.edges, 17, 2), one));
    }
}

}  // namespace
