// Call graph files of tests/fixtures/graphs read as layout requests, and what
// a drawing of vq's answer measures: overlaps, density, aspect, layer widths.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "layout/image/layout_image.h"
#include "layout/image/tests/image_test_graph.h"

namespace layout::drawing {

struct GraphFile {
    std::string title;  // the file's comment line
    VectorSource request;
    std::map<uint64_t, std::string> names;
    std::map<std::string, double> recorded;  // "# figure NAME VALUE" lines
    std::string focus;                       // "# impact focus NAME": the impact graph's function
    uint64_t IdOf(const std::string& name) const {
        for (const auto& [id, n] : names)
            if (n == name) return id;
        return 0;
    }
};

// Lines "node ID WIDTH HEIGHT NAME [LEVEL]", "edge SOURCE TARGET" and
// comments; an empty request when the file cannot be read.
inline GraphFile ReadGraphFile(const std::string& path) {
    GraphFile f;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "node") {
            NodeRecord r;
            std::string name;
            s >> r.id >> r.width >> r.height >> name;
            if (!(s >> r.level)) r.level = 0;
            f.names[r.id] = name;
            f.request.nodes.push_back(r);
        } else if (word == "edge") {
            Edge e;
            s >> e.s >> e.t;
            f.request.edges.push_back(e);
        } else if (word == "#") {
            std::string key;
            double value = 0;
            if (s >> key && key == "figure" && s >> key >> value) f.recorded[key] = value;
            else if (key == "impact" && s >> key && key == "focus") s >> f.focus;
            else if (f.title.empty()) f.title = line.substr(2);
        }
    }
    return f;
}

struct Drawing {
    std::map<uint64_t, NodeRecord> nodes;
    std::map<std::pair<uint64_t, uint64_t>, std::vector<BendPoint>> edges;
};

struct Measures {
    int overlaps = 0;         // pairs of boxes that overlap by more than a unit both ways
    double width = 0, height = 0;  // of the boxes and bends together
    double density = 0;       // box area / bounding-box area
    double aspect = 0;        // longer side / shorter side
    double medianEdge = 0;    // centre to centre, self loops aside
    // Between the circles around the boxes at `sizeFactor` times their size,
    // as a force layout that lays boxes out bigger measures its edges.
    double medianEdgeBetweenCircles = 0;
    size_t bends = 0;
    double widestLayer = 0;   // layered: the widest row of one component, boxes and 50-unit gaps
    double sideways = 0;      // the edges' paths, centre to centre through their bends: all their x runs
    long crossings = 0;       // pairs of pieces of two edges' paths that cross (not at a shared end)
};

// Pieces of the edges' paths from centre to centre through their bends,
// with the edge they belong to.
struct Piece {
    double x0, y0, x1, y1;
    size_t edge;
};

inline std::vector<Piece> EdgePieces(const Drawing& d) {
    std::vector<Piece> pieces;
    size_t edge = 0;
    for (const auto& [pair, bends] : d.edges) {
        auto s = d.nodes.find(pair.first), t = d.nodes.find(pair.second);
        if (pair.first == pair.second || s == d.nodes.end() || t == d.nodes.end()) continue;
        double x = s->second.x, y = s->second.y;
        auto to = [&](double nx, double ny) {
            pieces.push_back({x, y, nx, ny, edge});
            x = nx, y = ny;
        };
        for (const auto& b : bends) to(b.x, b.y);
        to(t->second.x, t->second.y);
        ++edge;
    }
    return pieces;
}

// Pairs of pieces of two different edges that cross each other properly:
// touching at an end or running along each other does not count.
inline long Crossings(std::vector<Piece> pieces) {
    auto lowY = [](const Piece& p) { return std::min(p.y0, p.y1); };
    std::sort(pieces.begin(), pieces.end(), [&](const Piece& a, const Piece& b) { return lowY(a) < lowY(b); });
    auto side = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double c = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return c > 1e-9 ? 1 : c < -1e-9 ? -1 : 0;
    };
    long count = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& a = pieces[i];
        const double bottom = std::max(a.y0, a.y1);
        const double left = std::min(a.x0, a.x1), right = std::max(a.x0, a.x1);
        for (size_t j = i + 1; j < pieces.size() && std::min(pieces[j].y0, pieces[j].y1) < bottom; ++j) {
            const Piece& b = pieces[j];
            if (b.edge == a.edge || std::max(b.x0, b.x1) <= left || std::min(b.x0, b.x1) >= right) continue;
            const int s1 = side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0), s2 = side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
            const int s3 = side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0), s4 = side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
            count += s1 * s2 < 0 && s3 * s4 < 0;
        }
    }
    return count;
}

// Weakly connected components over the edges between known nodes.
inline std::map<uint64_t, uint64_t> ComponentOf(const Drawing& d) {
    std::map<uint64_t, uint64_t> up;
    for (const auto& [id, r] : d.nodes) up[id] = id;
    auto root = [&](uint64_t v) {
        while (up[v] != v) v = up[v] = up[up[v]];
        return v;
    };
    for (const auto& [pair, bends] : d.edges) {
        if (!d.nodes.count(pair.first) || !d.nodes.count(pair.second)) continue;
        const uint64_t a = root(pair.first), b = root(pair.second);
        if (a != b) up[std::max(a, b)] = std::min(a, b);
    }
    std::map<uint64_t, uint64_t> out;
    for (const auto& [id, r] : d.nodes) out[id] = root(id);
    return out;
}

inline Measures Measure(const Drawing& d, double sizeFactor = 2) {
    Measures m;
    if (d.nodes.empty()) return m;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300, area = 0;
    struct B {
        double l, t, r, b;
    };
    std::vector<B> boxes;
    for (const auto& [id, n] : d.nodes) {
        const B b{n.x - n.width / 2.0, n.y - n.height / 2.0, n.x + n.width / 2.0, n.y + n.height / 2.0};
        boxes.push_back(b);
        left = std::min(left, b.l), top = std::min(top, b.t), right = std::max(right, b.r);
        bottom = std::max(bottom, b.b);
        area += double(n.width) * n.height;
    }
    std::vector<double> lengths, between;
    for (const auto& [pair, bends] : d.edges) {
        m.bends += bends.size();
        for (const auto& p : bends) {
            left = std::min<double>(left, p.x), top = std::min<double>(top, p.y);
            right = std::max<double>(right, p.x), bottom = std::max<double>(bottom, p.y);
        }
        auto s = d.nodes.find(pair.first), t = d.nodes.find(pair.second);
        if (pair.first != pair.second && s != d.nodes.end() && t != d.nodes.end())
        {
            lengths.push_back(std::hypot(double(s->second.x) - t->second.x, double(s->second.y) - t->second.y));
            auto radius = [&](const NodeRecord& r) { return sizeFactor * std::hypot(r.width, r.height) / 2; };
            between.push_back(lengths.back() - radius(s->second) - radius(t->second));
        }
    }
    m.width = right - left;
    m.height = bottom - top;
    m.density = m.width > 0 && m.height > 0 ? area / (m.width * m.height) : 0;
    m.aspect = std::max(m.width, m.height) / std::max(1.0, std::min(m.width, m.height));
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
        m.medianEdge = lengths[lengths.size() / 2];
        std::nth_element(between.begin(), between.begin() + between.size() / 2, between.end());
        m.medianEdgeBetweenCircles = between[between.size() / 2];
    }
    std::sort(boxes.begin(), boxes.end(), [](const B& a, const B& b) { return a.l < b.l; });
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size() && boxes[j].l < boxes[i].r - 1; ++j)
            if (std::min(boxes[i].r, boxes[j].r) - boxes[j].l > 1 &&
                std::min(boxes[i].b, boxes[j].b) - std::max(boxes[i].t, boxes[j].t) > 1)
                ++m.overlaps;
    const auto comp = ComponentOf(d);
    std::map<std::pair<uint64_t, int>, std::pair<double, int>> rows;  // (component, y) -> (widths, boxes)
    for (const auto& [id, n] : d.nodes) {
        auto& row = rows[{comp.at(id), n.y}];
        row.first += n.width;
        ++row.second;
    }
    for (const auto& [key, row] : rows) m.widestLayer = std::max(m.widestLayer, row.first + 50.0 * (row.second - 1));
    const auto pieces = EdgePieces(d);
    for (const Piece& p : pieces) m.sideways += std::abs(p.x1 - p.x0);
    m.crossings = Crossings(pieces);
    return m;
}

// Given levels for kind 2 on a whole call graph: each function's call depth
// from the functions nobody calls; a cycle no such function reaches starts
// at level 0.
inline std::vector<NodeRecord> WithCallDepths(std::vector<NodeRecord> nodes,
                                              const std::vector<std::pair<uint64_t, uint64_t>>& calls) {
    std::map<uint64_t, size_t> index;
    for (size_t i = 0; i < nodes.size(); ++i) index[nodes[i].id] = i;
    std::vector<std::vector<size_t>> callees(nodes.size());
    std::vector<int> callers(nodes.size(), 0);
    for (auto [s, t] : calls)
        if (s != t && index.count(s) && index.count(t)) {
            callees[index[s]].push_back(index[t]);
            ++callers[index[t]];
        }
    std::vector<int> level(nodes.size(), -1);
    std::vector<size_t> queue;
    auto walk = [&](size_t from) {
        for (size_t q = from; q < queue.size(); ++q)
            for (size_t t : callees[queue[q]])
                if (level[t] < 0) level[t] = level[queue[q]] + 1, queue.push_back(t);
    };
    for (size_t i = 0; i < nodes.size(); ++i)
        if (callers[i] == 0) level[i] = 0, queue.push_back(i);
    walk(0);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (level[i] < 0) {
            level[i] = 0;
            queue.push_back(i);
            walk(queue.size() - 1);
        }
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i].level = level[i];
    return nodes;
}

// The nodes within `depth` calls of `focus`, callers and callees, as far as
// `limit` nodes: an impact graph, its levels negative for callers and
// positive for callees.
inline GraphFile ImpactGraph(const GraphFile& whole, uint64_t focus, int depth, size_t limit) {
    std::map<uint64_t, std::vector<uint64_t>> callees, callers;
    for (const auto& e : whole.request.edges) {
        if (e.s == e.t) continue;
        callees[e.s].push_back(e.t);
        callers[e.t].push_back(e.s);
    }
    std::map<uint64_t, int> level{{focus, 0}};
    for (int side : {-1, 1}) {
        std::vector<uint64_t> frontier{focus};
        for (int d = 1; d <= depth && !frontier.empty(); ++d) {
            std::vector<uint64_t> next;
            for (uint64_t v : frontier)
                for (uint64_t u : (side < 0 ? callers : callees)[v])
                    if (level.size() < limit && level.emplace(u, side * d).second) next.push_back(u);
            frontier = next;
        }
    }
    GraphFile out;
    out.title = whole.title + ", impact graph of " + whole.names.at(focus);
    for (const auto& r : whole.request.nodes)
        if (auto it = level.find(r.id); it != level.end()) {
            out.request.nodes.push_back(r);
            out.request.nodes.back().level = it->second;
            out.names[r.id] = whole.names.at(r.id);
        }
    for (const auto& e : whole.request.edges)
        if (level.count(e.s) && level.count(e.t)) out.request.edges.push_back(e);
    return out;
}

}  // namespace layout::drawing
