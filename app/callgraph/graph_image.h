// A graph as a layout image: its size as one chunk, and the exchange's view
// of its image operations.
#pragma once

#include <cstdint>

#include "callgraph/graph_model.h"
#include "callgraph/layout_session.h"

// Bytes of the graph's image in one chunk (a layout file). Moves the cursors.
std::uint64_t GraphImageSize(CGraphAttribute& graph);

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
