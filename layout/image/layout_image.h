// The layout image: the byte form of one graph's geometry (header, node boxes,
// edges with bend points). Quarrin sends it to vq and reads vq's answer in it,
// in chunks through the shared views, and saves it as a layout file in one
// chunk. Both programs write and read it here, so a stream of chunks is read
// exactly as it was written.
//
// Chunk rule: a record starts only when it fits whole in what is left of the
// chunk. After a record, when less is left than the next expected record needs
// (36 bytes for a node, 32 before version 5, 24 for an edge, nothing once the
// image is complete), the chunk ends there and the record is repeated first in
// the next chunk; the reader counts such a record in the next chunk only. An
// edge whose bend points do not fit ends its chunk before it: the writer puts
// the fixed 24 bytes there, and a reader that sees 24 + 8n beyond the free
// space ends the chunk without applying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace layout {

inline constexpr uint32_t kImageMagic = 0x01090800;
inline constexpr size_t kExchangeChunk = 0x100000;
inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kOldHeaderSize = 32;  // before version 7
inline constexpr size_t kNodeRecordSize = 36;
inline constexpr size_t kOldNodeRecordSize = 32;  // before version 5
inline constexpr size_t kEdgeFixedSize = 24;
inline constexpr size_t kBendSize = 8;
inline constexpr uint32_t kQuarrinVersion = 8;
inline constexpr uint32_t kProgramVersion = 7;

// Node flags of a node that calls itself: its box is widened in requests to vq
// so the layout leaves room for the loop at its right edge.
inline constexpr uint32_t kSelfCallFlags = 0x800 | 0x1000;
inline constexpr uint32_t kTransientFlag = 0x400;  // never written
inline constexpr uint32_t kKeptNodeFlags = 0x3F800;

struct ImageHeader {
    uint32_t version = kQuarrinVersion;  // the low 32 bits of the stored u64
    uint32_t kind = 0;
    uint32_t nodeCount = 0;
    uint32_t edgeCount = 0;
    uint64_t owner = 0;
    // +32..+63 belong to the graph and are carried through vq unchanged.
    int32_t callerDepth = -1;
    int32_t calleeDepth = -1;
    uint64_t value = 0;
    uint32_t flags = 0;
    uint32_t reserved[3] = {0, 0, 0};
};

struct NodeRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t width = 0;
    uint64_t id = 0;
    int32_t kind = 0;
    int32_t level = 0;
    uint32_t flags = 0;
    bool operator==(const NodeRecord&) const = default;
};

struct BendPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const BendPoint&) const = default;
};

// x in the high half, y in the low half, each on its own.
inline uint64_t PackBend(BendPoint b) {
    return (uint64_t{static_cast<uint32_t>(b.x)} << 32) | static_cast<uint32_t>(b.y);
}
inline BendPoint UnpackBend(uint64_t v) {
    return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)), static_cast<int32_t>(static_cast<uint32_t>(v))};
}

// The request form for vq: a self-calling node 40 wider; back from vq, 40
// narrower and its centre 20 to the left, so its left edge stays put.
int32_t WidenForProgram(int32_t width);
void NarrowFromProgram(int32_t& x, int32_t& width);

// The canvas that holds every box and bend (+50), in 64 bits: hostile values
// must not wrap. Read back clamped to int32.
struct Canvas {
    int64_t width = 0;
    int64_t height = 0;
    void AddNode(const NodeRecord& r);
    void AddBend(BendPoint b);
    int32_t Width() const;
    int32_t Height() const;
};

// Where the writer takes records from. The source keeps the cursors, so every
// chunk goes on where the last one ended without searching.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual uint32_t NodeCount() const = 0;
    virtual uint32_t EdgeCount() const = 0;
    virtual void Rewind() = 0;
    // The record at the node cursor; false past the last node.
    virtual bool CurrentNode(NodeRecord& out) = 0;
    virtual void NextNode() = 0;
    virtual bool CurrentEdge(uint64_t& source, uint64_t& target, std::span<const BendPoint>& bends) = 0;
    virtual void NextEdge() = 0;
};

// What the reader hands records to. A record repeated at a chunk boundary is
// handed over twice; sinks key by id, so the second time changes nothing.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual void Header(const ImageHeader&) {}
    virtual void Node(const NodeRecord&) {}
    virtual void Edge(uint64_t /*source*/, uint64_t /*target*/, std::span<const BendPoint> /*bends*/) {}
    // The reader starts a chunk (the focus node is chosen per chunk).
    virtual void ChunkStart() {}
};

class ImageWriter {
public:
    // Header and the first records. -1 without a buffer or room for the
    // header; 1 when records remain for later chunks; 0 when complete.
    int WriteFirst(void* chunk, size_t chunkSize, const ImageHeader& header, ImageSource& source);
    // The next chunk from offset 0; -1 without a buffer or for a chunk too
    // small for one record; 1 or 0 as above.
    int WriteNext(void* chunk, size_t chunkSize, ImageSource& source);

    // Takes up a transfer whose counts another writer left (a graph keeps
    // them between chunks).
    void Resume(uint32_t nodesLeft, uint32_t edgesLeft) {
        nodesLeft_ = nodesLeft;
        edgesLeft_ = edgesLeft;
    }
    size_t used() const { return used_; }                // bytes filled in the last chunk
    uint32_t cutEdges() const { return cutEdges_; }      // edges sent with fewer bends
    uint32_t nodesLeft() const { return nodesLeft_; }
    uint32_t edgesLeft() const { return edgesLeft_; }

private:
    int Records(uint8_t* chunk, size_t chunkSize, size_t at, ImageSource& source);

    uint32_t nodesLeft_ = 0;
    uint32_t edgesLeft_ = 0;
    uint32_t cutEdges_ = 0;
    size_t used_ = 0;
};

class ImageReader {
public:
    // The header and the first records. -1 without a buffer, on a wrong magic
    // or when the chunk cannot hold the header; 1 when more chunks are
    // expected; 0 when every announced record has been read.
    int ReadFirst(const void* chunk, size_t chunkSize, ImageSink& sink);
    int ReadNext(const void* chunk, size_t chunkSize, ImageSink& sink);

    void Resume(uint32_t version, uint32_t nodesLeft, uint32_t edgesLeft, uint64_t consumed) {
        header_.version = version;
        nodesLeft_ = nodesLeft;
        edgesLeft_ = edgesLeft;
        consumed_ = consumed;
    }
    const ImageHeader& header() const { return header_; }
    // Bytes consumed so far, header included (the recorded image size).
    uint64_t consumed() const { return consumed_; }
    uint32_t nodesLeft() const { return nodesLeft_; }
    uint32_t edgesLeft() const { return edgesLeft_; }

private:
    int Records(const uint8_t* chunk, size_t chunkSize, size_t at, ImageSink& sink);
    size_t NodeSize() const { return header_.version >= 5 ? kNodeRecordSize : kOldNodeRecordSize; }

    ImageHeader header_;
    uint32_t nodesLeft_ = 0;
    uint32_t edgesLeft_ = 0;
    uint64_t consumed_ = 0;
    std::vector<BendPoint> bends_;
};

// True when the bytes are one whole image: the header, and every announced
// record inside them. Files are checked before anything of them is applied.
bool IsWholeImage(const void* data, size_t size);

// Bytes of the image of a source as one chunk (for a file buffer).
uint64_t ImageSize(ImageSource& source);

}  // namespace layout
