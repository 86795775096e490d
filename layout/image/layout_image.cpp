#include "layout/image/layout_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/archive.h"

namespace layout {

namespace {

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t TruncateToInt32(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void PutNode(uint8_t* p, const NodeRecord& r) {
    Put32(p + 0, static_cast<uint32_t>(r.x));
    Put32(p + 4, static_cast<uint32_t>(r.y));
    Put32(p + 8, static_cast<uint32_t>(r.height));
    Put32(p + 12, static_cast<uint32_t>(r.width));
    Put64(p + 16, r.id);
    Put32(p + 24, static_cast<uint32_t>(r.kind));
    Put32(p + 28, static_cast<uint32_t>(r.level));
    Put32(p + 32, r.flags);
}

}  // namespace

int32_t WidenForProgram(int32_t width) { return TruncateToInt32(static_cast<float>(width) + 40.0f); }

void NarrowFromProgram(int32_t& x, int32_t& width) {
    width = TruncateToInt32(static_cast<float>(width) - 40.0f);
    x = TruncateToInt32(static_cast<float>(x) - 20.0f);
}

void Canvas::AddNode(const NodeRecord& r) {
    width = std::max<int64_t>(width, int64_t{r.x} + r.width / 2 + 50);
    height = std::max<int64_t>(height, int64_t{r.y} + r.height / 2 + 50);
}

void Canvas::AddBend(BendPoint b) {
    width = std::max<int64_t>(width, int64_t{b.x} + 50);
    height = std::max<int64_t>(height, int64_t{b.y} + 50);
}

int32_t Canvas::Width() const { return Clamp32(width); }
int32_t Canvas::Height() const { return Clamp32(height); }

// ---- writer

int ImageWriter::WriteFirst(void* chunk, size_t chunkSize, const ImageHeader& header, ImageSource& source) {
    used_ = 0;
    if (!chunk || chunkSize < kHeaderSize) return -1;
    auto* p = static_cast<uint8_t*>(chunk);
    nodesLeft_ = source.NodeCount();
    edgesLeft_ = source.EdgeCount();
    cutEdges_ = 0;
    Put32(p + 0, kImageMagic);
    Put64(p + 4, header.version);
    Put32(p + 12, header.kind);
    Put32(p + 16, nodesLeft_);
    Put32(p + 20, edgesLeft_);
    Put64(p + 24, header.owner);
    Put32(p + 32, static_cast<uint32_t>(header.callerDepth));
    Put32(p + 36, static_cast<uint32_t>(header.calleeDepth));
    Put64(p + 40, header.value);
    Put32(p + 48, header.flags);
    for (int i = 0; i < 3; ++i) Put32(p + 52 + 4 * i, header.reserved[i]);
    source.Rewind();
    return Records(p, chunkSize, kHeaderSize, source);
}

int ImageWriter::WriteNext(void* chunk, size_t chunkSize, ImageSource& source) {
    used_ = 0;
    // A chunk that cannot hold one record would never move on.
    if (!chunk || chunkSize < kNodeRecordSize) return -1;
    return Records(static_cast<uint8_t*>(chunk), chunkSize, 0, source);
}

int ImageWriter::Records(uint8_t* chunk, size_t chunkSize, size_t at, ImageSource& source) {
    const size_t start = at;
    for (;;) {
        used_ = at;
        const size_t free = chunkSize - at;
        const bool first = at == start;
        if (nodesLeft_ > 0) {
            if (free < kNodeRecordSize) return 1;
            NodeRecord r;
            if (!source.CurrentNode(r)) {
                // The source ran out before its count: the rest of the node
                // records go out empty, so the reader's counts still agree.
                r = NodeRecord{};
            }
            PutNode(chunk + at, r);
            at += kNodeRecordSize;
            used_ = at;
            const size_t next = nodesLeft_ > 1 ? kNodeRecordSize : edgesLeft_ > 0 ? kEdgeFixedSize : 0;
            if (next == 0) {
                nodesLeft_ = 0;
                return 0;
            }
            // The record that ends a chunk is repeated at the start of the
            // next one; the first record of a chunk never is, so every chunk
            // moves on.
            if (chunkSize - at < next && !first) return 1;
            --nodesLeft_;
            source.NextNode();
            continue;
        }
        if (edgesLeft_ == 0) return 0;
        if (free < kEdgeFixedSize) return 1;
        uint64_t s = 0, t = 0;
        std::span<const BendPoint> bends;
        if (!source.CurrentEdge(s, t, bends)) bends = {};
        uint64_t need = kEdgeFixedSize + kBendSize * uint64_t{bends.size()};
        if (need > free) {
            if (!first || (start == kHeaderSize && need <= chunkSize)) {
                // Fits a later chunk: the fixed part tells the reader to stop here.
                Put64(chunk + at, s);
                Put64(chunk + at + 8, t);
                Put64(chunk + at + 16, bends.size());
                used_ = at + kEdgeFixedSize;
                return 1;
            }
            // No chunk holds it: it goes with as many bends as fit.
            bends = bends.first((free - kEdgeFixedSize) / kBendSize);
            need = kEdgeFixedSize + kBendSize * uint64_t{bends.size()};
            ++cutEdges_;
        }
        Put64(chunk + at, s);
        Put64(chunk + at + 8, t);
        Put64(chunk + at + 16, bends.size());
        uint8_t* b = chunk + at + kEdgeFixedSize;
        for (BendPoint bp : bends) {
            Put64(b, PackBend(bp));
            b += kBendSize;
        }
        at += need;
        used_ = at;
        if (edgesLeft_ == 1) {
            edgesLeft_ = 0;
            return 0;
        }
        if (chunkSize - at < kEdgeFixedSize && !first) return 1;
        --edgesLeft_;
        source.NextEdge();
    }
}

// ---- reader

int ImageReader::ReadFirst(const void* chunk, size_t chunkSize, ImageSink& sink) {
    consumed_ = kHeaderSize;
    nodesLeft_ = edgesLeft_ = 0;
    if (!chunk) return -1;
    platform::ByteCursor c(chunk, chunkSize);
    if (c.U32LE() != kImageMagic || !c.ok()) return -1;
    ImageHeader h;
    h.version = static_cast<uint32_t>(c.U64LE());
    h.kind = c.U32LE();
    h.nodeCount = c.U32LE();
    h.edgeCount = c.U32LE();
    size_t headerSize = kOldHeaderSize;
    if (h.version >= 7) {
        headerSize = kHeaderSize;
        h.owner = c.U64LE();
        h.callerDepth = static_cast<int32_t>(c.U32LE());
        h.calleeDepth = static_cast<int32_t>(c.U32LE());
        h.value = c.U64LE();
        h.flags = c.U32LE();
        for (auto& r : h.reserved) r = c.U32LE();
    } else {
        h.owner = c.U64LE();
    }
    if (!c.ok()) return -1;
    header_ = h;
    nodesLeft_ = h.nodeCount;
    edgesLeft_ = h.version >= 4 ? h.edgeCount : 0;
    consumed_ = headerSize;
    sink.Header(h);
    sink.ChunkStart();
    return Records(static_cast<const uint8_t*>(chunk), chunkSize, headerSize, sink);
}

int ImageReader::ReadNext(const void* chunk, size_t chunkSize, ImageSink& sink) {
    if (!chunk) return -1;
    if (nodesLeft_ == 0 && edgesLeft_ == 0) return 0;
    sink.ChunkStart();
    return Records(static_cast<const uint8_t*>(chunk), chunkSize, 0, sink);
}

int ImageReader::Records(const uint8_t* chunk, size_t chunkSize, size_t at, ImageSink& sink) {
    platform::ByteCursor c(chunk, chunkSize);
    c.Seek(at);
    const size_t start = at;
    const size_t nodeSize = NodeSize();
    for (;;) {
        const size_t pos = c.offset();
        const bool first = pos == start;
        if (nodesLeft_ > 0) {
            if (c.remaining() < nodeSize) return 1;
            NodeRecord r;
            r.x = static_cast<int32_t>(c.U32LE());
            r.y = static_cast<int32_t>(c.U32LE());
            r.height = static_cast<int32_t>(c.U32LE());
            r.width = static_cast<int32_t>(c.U32LE());
            r.id = c.U64LE();
            r.kind = static_cast<int32_t>(c.U32LE());
            r.level = static_cast<int32_t>(c.U32LE());
            r.flags = nodeSize == kNodeRecordSize ? c.U32LE() : 0;
            sink.Node(r);
            const size_t next = nodesLeft_ > 1 ? nodeSize : edgesLeft_ > 0 ? kEdgeFixedSize : 0;
            if (next != 0 && c.remaining() < next && !first) return 1;
            --nodesLeft_;
            consumed_ += nodeSize;
            if (next == 0) return 0;
            continue;
        }
        if (edgesLeft_ == 0) return 0;
        if (c.remaining() < kEdgeFixedSize) return 1;
        const uint64_t s = c.U64LE();
        const uint64_t t = c.U64LE();
        const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(c.U64LE()));
        const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
        if (n * kBendSize > c.remaining()) {
            // Its bend points lie beyond this chunk: the record starts the next.
            return 1;
        }
        bends_.resize(n);
        for (auto& b : bends_) b = UnpackBend(c.U64LE());
        sink.Edge(s, t, bends_);
        if (edgesLeft_ > 1 && c.remaining() < kEdgeFixedSize && !first) return 1;
        --edgesLeft_;
        consumed_ += kEdgeFixedSize + n * kBendSize;
        if (edgesLeft_ == 0) return 0;
    }
}

bool IsWholeImage(const void* data, size_t size) {
    ImageSink none;
    ImageReader r;
    return r.ReadFirst(data, size, none) == 0;
}

uint64_t ImageSize(ImageSource& source) {
    uint64_t size = kHeaderSize + uint64_t{kNodeRecordSize} * source.NodeCount();
    source.Rewind();
    // A graph's source counts its edges by walking them: once, not per edge.
    const uint32_t edges = source.EdgeCount();
    for (uint32_t i = 0; i < edges; ++i) {
        uint64_t s, t;
        std::span<const BendPoint> bends;
        if (source.CurrentEdge(s, t, bends)) size += kEdgeFixedSize + kBendSize * uint64_t{bends.size()};
        else size += kEdgeFixedSize;
        source.NextEdge();
    }
    source.Rewind();
    return size;
}

}  // namespace layout
