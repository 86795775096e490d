// vq's side of the layout image: the request's nodes and edges as read, the
// positions and bends the layout puts in, and the answer written back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "layout/image/layout_image.h"

namespace layout {

class LayoutExchangeBuffer {
public:
    struct Node {
        NodeRecord record;
        int readCount = 1;
    };
    struct TargetEntry {
        uint64_t source = 0;
        uint64_t target = 0;
        std::vector<BendPoint> bends;
    };
    struct SourceEntry {
        uint64_t id = 0;
        std::vector<TargetEntry> targets;
        std::unordered_map<uint64_t, size_t> index;  // target id -> position in targets, from 16 targets on
    };

    explicit LayoutExchangeBuffer(size_t chunkSize = kExchangeChunk);
    ~LayoutExchangeBuffer();

    void Clear();
    // 1 when the chunk is used up and records are still expected, 0 when
    // every record has been read; -1 for a first chunk without the magic
    // (nothing is read: the answer then holds no records).
    int ReadFirstChunk(const void* chunk, size_t bytes);
    int ReadChunk(const void* chunk, size_t bytes);
    // -1 without a buffer, 1 when records remain, 0 when the answer is complete.
    int WriteFirstChunk(void* chunk);
    int WriteNextChunk(void* chunk, size_t bytes);
    // Bytes of the whole answer as the image writes it.
    uint64_t AnswerSize();
    TargetEntry& FindOrAddTarget(SourceEntry& source, uint64_t target);

    uint32_t kind() const { return header_.kind; }
    int lowestLevel() const { return lowestLevel_; }
    const ImageHeader& header() const { return header_; }
    std::map<uint64_t, Node>& nodes() { return nodes_; }
    std::map<uint64_t, SourceEntry>& edges() { return edges_; }
    size_t targetCount() const;
    uint32_t cutEdges() const { return writer_.cutEdges(); }
    size_t lastChunkBytes() const { return writer_.used(); }

private:
    class Sink;
    class Source;

    size_t chunkSize_;
    ImageHeader header_;
    std::map<uint64_t, Node> nodes_;
    std::map<uint64_t, SourceEntry> edges_;
    int lowestLevel_ = 0;
    ImageReader reader_;
    ImageWriter writer_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<Source> source_;
};

}  // namespace layout
