/*
 * Collects the nodes and edges of a chunked request in maps ordered by id, and serves them back,
 * with the positions and bends put in meanwhile, as a chunked answer. The reader pushes records
 * through Sink into the maps; the writer pulls them through Source, a cursor over the same maps.
 * Clear empties both sides for another request.
 */
#include "layout/layout_exchange_buffer.h"

#include <algorithm>

namespace layout {

class LayoutExchangeBuffer::Sink : public ImageSink {
public:
    explicit Sink(LayoutExchangeBuffer& b) : b_(b) {}
    void Header(const ImageHeader& h) override { b_.header_ = h; }
    void Node(const NodeRecord& r) override {
        // Quarrin sends its nodes by ascending id: a new one goes at the end.
        const size_t before = b_.nodes_.size();
        // With a hint, try_emplace returns just an iterator, so the map's size tells whether the
        // id was new. An id out of order still lands in its right place.
        auto it = b_.nodes_.try_emplace(b_.nodes_.end(), r.id);
        const bool added = b_.nodes_.size() != before;
        // A repeated id raises readCount from 1 to 2, and its later record replaces the earlier
        // one.
        if (!added) ++it->second.readCount;
        it->second.record = r;
        // Starts from 0, so levels 3 and 5 leave it at 0 while -2 lowers it.
        b_.lowestLevel_ = std::min(b_.lowestLevel_, r.level);
    }
    // The request's bends mean nothing to the layout: only the pair is kept.
    // Its edges come by source: the last source entry is looked up once.
    void Edge(uint64_t source, uint64_t target, std::span<const BendPoint>) override {
        if (!last_ || last_->id != source) {
            // Map entries stay put as others are inserted, so the pointer holds until edges_ is
            // cleared. The id is set before FindOrAddTarget copies it into a target.
            last_ = &b_.edges_[source];
            last_->id = source;
        }
        b_.FindOrAddTarget(*last_, target);
    }
    void Forget() { last_ = nullptr; }

private:
    LayoutExchangeBuffer& b_;
    SourceEntry* last_ = nullptr;
};

class LayoutExchangeBuffer::Source : public ImageSource {
public:
    explicit Source(LayoutExchangeBuffer& b) : b_(b) {}
    uint32_t NodeCount() const override { return static_cast<uint32_t>(b_.nodes_.size()); }
    uint32_t EdgeCount() const override { return static_cast<uint32_t>(b_.targetCount()); }
    // The iterators have no position until this runs, and Clear invalidates them.
    void Rewind() override {
        node_ = b_.nodes_.begin();
        edge_ = b_.edges_.begin();
        target_ = 0;
        SkipEmpty();
    }
    bool CurrentNode(NodeRecord& out) override {
        if (node_ == b_.nodes_.end()) return false;
        out = node_->second.record;
        return true;
    }
    void NextNode() override {
        if (node_ != b_.nodes_.end()) ++node_;
    }
    bool CurrentEdge(uint64_t& s, uint64_t& t, std::span<const BendPoint>& bends) override {
        if (edge_ == b_.edges_.end()) return false;
        const TargetEntry& e = edge_->second.targets[target_];
        s = e.source;
        t = e.target;
        bends = e.bends;
        return true;
    }
    void NextEdge() override {
        if (edge_ == b_.edges_.end()) return;
        ++target_;
        SkipEmpty();
    }

private:
    // Keeps edge_ at the end or target_ on an existing target, which CurrentEdge relies on when it
    // indexes without a check.
    void SkipEmpty() {
        while (edge_ != b_.edges_.end() && target_ >= edge_->second.targets.size()) {
            ++edge_;
            target_ = 0;
        }
    }
    LayoutExchangeBuffer& b_;
    std::map<uint64_t, LayoutExchangeBuffer::Node>::iterator node_;
    std::map<uint64_t, SourceEntry>::iterator edge_;
    size_t target_ = 0;
};

LayoutExchangeBuffer::LayoutExchangeBuffer(size_t chunkSize)
    : chunkSize_(chunkSize), sink_(std::make_unique<Sink>(*this)), source_(std::make_unique<Source>(*this)) {
    Clear();
}

// Defined here because unique_ptr needs Sink and Source complete to delete them.
LayoutExchangeBuffer::~LayoutExchangeBuffer() = default;

void LayoutExchangeBuffer::Clear() {
    // last_ points into edges_; kept past the clear, it would dangle at the next Edge.
    sink_->Forget();
    nodes_.clear();
    edges_.clear();
    lowestLevel_ = 0;
    header_ = ImageHeader{};
    header_.version = kProgramVersion;
    reader_ = ImageReader{};
    writer_ = ImageWriter{};
}

int LayoutExchangeBuffer::ReadFirstChunk(const void* chunk, size_t bytes) {
    return reader_.ReadFirst(chunk, std::min(bytes, chunkSize_), *sink_);
}

int LayoutExchangeBuffer::ReadChunk(const void* chunk, size_t bytes) {
    return reader_.ReadNext(chunk, std::min(bytes, chunkSize_), *sink_);
}

size_t LayoutExchangeBuffer::targetCount() const {
    size_t n = 0;
    for (const auto& [id, s] : edges_) n += s.targets.size();
    return n;
}

LayoutExchangeBuffer::TargetEntry& LayoutExchangeBuffer::FindOrAddTarget(SourceEntry& source, uint64_t target) {
    // Most functions call a few others: their targets are found by a look
    // at each; an index is built once there are many.
    constexpr size_t kIndexFrom = 16;
    if (source.index.empty()) {
        for (auto& t : source.targets)
            if (t.target == target) return t;
        source.targets.push_back(TargetEntry{source.id, target, {}});
        // The 16th target indexes all 16; the 17th then goes through try_emplace below with
        // position 16. Positions hold only while targets is neither reordered nor erased from, and
        // a returned reference only until the next push_back.
        if (source.targets.size() >= kIndexFrom)
            for (size_t i = 0; i < source.targets.size(); ++i) source.index.emplace(source.targets[i].target, i);
        return source.targets.back();
    }
    auto [it, added] = source.index.try_emplace(target, source.targets.size());
    if (added) source.targets.push_back(TargetEntry{source.id, target, {}});
    return source.targets[it->second];
}

int LayoutExchangeBuffer::WriteFirstChunk(void* chunk) {
    // A copy, so header() keeps the version and owner as read.
    ImageHeader h = header_;
    h.version = kProgramVersion;
    h.owner = 0;
    return writer_.WriteFirst(chunk, chunkSize_, h, *source_);
}

uint64_t LayoutExchangeBuffer::AnswerSize() { return ImageSize(*source_); }

int LayoutExchangeBuffer::WriteNextChunk(void* chunk, size_t bytes) {
    return writer_.WriteNext(chunk, std::min(bytes, chunkSize_), *source_);
}

}  // namespace layout
