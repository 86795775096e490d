// A graph held in vectors for the image tests: written through the codec's
// source interface and read back keyed as the graphs key it.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "layout/image/layout_image.h"

namespace layout {

struct Edge {
    uint64_t s, t;
    std::vector<BendPoint> bends;
};

// A graph held in vectors, written through the codec's source interface.
class VectorSource : public ImageSource {
public:
    std::vector<NodeRecord> nodes;
    std::vector<Edge> edges;
    uint32_t NodeCount() const override { return static_cast<uint32_t>(nodes.size()); }
    uint32_t EdgeCount() const override { return static_cast<uint32_t>(edges.size()); }
    void Rewind() override { n_ = e_ = 0; }
    bool CurrentNode(NodeRecord& out) override {
        if (n_ >= nodes.size()) return false;
        out = nodes[n_];
        return true;
    }
    void NextNode() override { ++n_; }
    bool CurrentEdge(uint64_t& s, uint64_t& t, std::span<const BendPoint>& b) override {
        if (e_ >= edges.size()) return false;
        s = edges[e_].s;
        t = edges[e_].t;
        b = edges[e_].bends;
        return true;
    }
    void NextEdge() override { ++e_; }

private:
    size_t n_ = 0, e_ = 0;
};

// What a reader hands over, keyed as the graphs key it, with how often.
class MapSink : public ImageSink {
public:
    ImageHeader header;
    std::map<uint64_t, NodeRecord> nodes;
    std::map<uint64_t, int> nodeCalls;
    std::map<std::pair<uint64_t, uint64_t>, std::vector<BendPoint>> edges;
    void Header(const ImageHeader& h) override { header = h; }
    void Node(const NodeRecord& r) override {
        nodes[r.id] = r;
        ++nodeCalls[r.id];
    }
    void Edge(uint64_t s, uint64_t t, std::span<const BendPoint> b) override {
        edges[{s, t}].assign(b.begin(), b.end());  // emptied, then the record's bends
    }
};

}  // namespace layout
