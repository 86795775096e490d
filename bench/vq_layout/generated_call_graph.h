// The generated call graph of the graph benchmarks: few roots, fan-out 1-20,
// mostly downward calls, some back calls (cycles) and self calls; a fixed seed.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "layout/image/layout_image.h"

namespace bench {

struct GeneratedCall {
    uint64_t s, t;
};

struct GeneratedCallGraph {
    std::vector<layout::NodeRecord> nodes;
    std::vector<GeneratedCall> calls;
};

inline GeneratedCallGraph GenerateCallGraph(uint64_t n, size_t callCount, uint64_t seed = 5000, uint64_t roots = 8) {
    GeneratedCallGraph g;
    std::mt19937_64 rng(seed);
    for (uint64_t i = 0; i < n; ++i) {
        layout::NodeRecord r;
        r.id = 0x2000000000000000ull | (i * 7919);
        r.width = static_cast<int32_t>(9 * (6 + rng() % 25));
        r.height = static_cast<int32_t>(30 + rng() % 31);
        g.nodes.push_back(r);
    }
    std::vector<int> out(n, 0);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    auto add = [&](uint64_t s, uint64_t t) {
        if (out[s] >= 20 || !seen.insert({s, t}).second) return false;
        ++out[s];
        g.calls.push_back({g.nodes[s].id, g.nodes[t].id});
        return true;
    };
    for (uint64_t i = roots; i < n; ++i) add(rng() % i, i);
    while (g.calls.size() < callCount) {
        const uint64_t s = rng() % n;
        const unsigned kind = rng() % 100;
        if (kind < 1) add(s, s);
        else if (kind < 6) add(s, roots + rng() % (n - roots));  // back and cross calls
        else if (s + 1 < n) add(s, s + 1 + rng() % (n - s - 1));
    }
    return g;
}

}  // namespace bench
