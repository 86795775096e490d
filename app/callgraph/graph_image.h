// A graph as a layout image: its size as one chunk, and the exchange's view
// of its image operations.
#pragma once

#include <cstdint>
#include <vector>

#include "callgraph/graph_model.h"
#include "callgraph/layout_session.h"
#include "layout/image/layout_image.h"

// Bytes of the graph's image in one chunk (a layout file). Moves the cursors.
std::uint64_t GraphImageSize(CGraphAttribute& graph);

// A whole image's records, read apart from any graph, so that a file can be
// read on a worker while the graph it goes into is still being built.
class DecodedLayoutImage {
public:
    // What ReadFirst gives for the chunk (-1, 0 or 1).
    int Decode(const void* chunk, std::size_t size);
    // Into the graph as ReadImage(chunk, false) of the same chunk would.
    std::int32_t ReadInto(CGraphAttribute& graph) const;

private:
    class Recorder;
    enum class Event : std::uint8_t { header, chunkStart, node, edge };
    struct EdgeRecord {
        std::uint64_t source, target;
        std::size_t firstBend, bends;
    };
    layout::ImageReader reader_;
    int rc_ = -1;
    std::vector<Event> events_;
    std::vector<layout::ImageHeader> headers_;
    std::vector<layout::NodeRecord> nodes_;
    std::vector<EdgeRecord> edges_;
    std::vector<layout::BendPoint> bends_;
};

class GraphExchangeImage : public callgraph::LayoutImageGraph {
public:
    explicit GraphExchangeImage(CGraphAttribute& graph) : g_(graph) {}
    void SetChunkSize(std::int32_t size) override { g_.chunkSize = size; }
    int WriteImage(void* chunk, bool programForm) override;
    int WriteImageNext(void* chunk, bool programForm) override;
    int ReadImage(const void* chunk, bool programForm) override;
    int ReadImageNext(const void* chunk, bool programForm) override;
    std::uint32_t ImageNodeCount() const override;

private:
    CGraphAttribute& g_;
};
