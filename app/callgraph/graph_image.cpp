// A graph's geometry as a layout image, through the codec both programs use.
#include "callgraph/graph_image.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "layout/image/layout_image.h"

#include <vector>

namespace {

// Carries a graph's geometry into layout image chunks and back. GraphSource feeds the writer from
// cursors kept in the graph, and GraphSink puts decoded records into the nodes and edges found by
// key. An image may span several chunks: WriteImage and ReadImage handle the first, and their Next
// forms continue from the counts, version and size the earlier call left in the graph, so the
// order of calls matters. DecodedLayoutImage splits reading in two, recording a decode first and
// replaying it into a graph later through the same sink.
constexpr std::uint32_t kSelfCall = CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2;

// The graph's nodes and edges for the writer; the cursors are the graph's.
class GraphSource : public layout::ImageSource {
public:
    GraphSource(CGraphAttribute& g, bool program) : g_(g), program_(program) {}
    std::uint32_t NodeCount() const override { return static_cast<std::uint32_t>(g_.nodes.size()); }
    // The edge map has one entry per source, each with its own list, so its size would give the
    // number of sources and not of edges.
    std::uint32_t EdgeCount() const override { return static_cast<std::uint32_t>(CountGraphEdges(g_)); }
    void Rewind() override {
        g_.nodeCursor = g_.nodes.begin();
        g_.edgeCursor = g_.edges.begin();
        g_.edgeIndex = 0;
        // The first source may have no edges, and CurrentEdge indexes the list without a check of
        // its own.
        SkipEmpty();
    }
    bool CurrentNode(layout::NodeRecord& r) override {
        if (g_.nodeCursor == g_.nodes.end()) return false;
        CGraphNode& n = *g_.nodeCursor->second;
        // The frame mark never leaves the graph, and is gone once written.
        n.flags &= ~layout::kTransientFlag;
        r.x = n.x;
        r.y = n.y;
        r.height = n.height;
        // Only the record is widened, the node keeps its width; GraphSink narrows it again for
        // nodes with the same flags.
        r.width = program_ && (n.flags & kSelfCall) ? layout::WidenForProgram(n.width) : n.width;
        r.id = g_.nodeCursor->first;
        r.kind = n.kind;
        r.level = n.level;
        r.flags = n.flags;
        return true;
    }
    void NextNode() override {
        if (g_.nodeCursor != g_.nodes.end()) ++g_.nodeCursor;
    }
    bool CurrentEdge(std::uint64_t& s, std::uint64_t& t, std::span<const layout::BendPoint>& bends) override {
        if (g_.edgeCursor == g_.edges.end()) return false;
        const CEdge& e = *g_.edgeCursor->second->edges[g_.edgeIndex];
        s = g_.edgeCursor->second->source;
        t = e.target;
        bends_.clear();
        for (const GraphPoint& p : e.bends) bends_.push_back({p.x, p.y});
        // The span looks into bends_, so it holds only until the next call refills that vector.
        bends = bends_;
        return true;
    }
    void NextEdge() override {
        if (g_.edgeCursor == g_.edges.end()) return;
        ++g_.edgeIndex;
        SkipEmpty();
    }

private:
    // Keeps the rule that the cursor is either at the end or on an edge that exists. With lists of
    // 2, 0 and 1 edges, the step past the second edge skips the empty source and stops at index 0
    // of the third.
    void SkipEmpty() {
        while (g_.edgeCursor != g_.edges.end() && g_.edgeIndex >= g_.edgeCursor->second->edges.size()) {
            ++g_.edgeCursor;
            g_.edgeIndex = 0;
        }
    }
    CGraphAttribute& g_;
    bool program_;
    std::vector<layout::BendPoint> bends_;
};

// Records into the graph, keyed by id; the canvas grows in 64 bits.
class GraphSink : public layout::ImageSink {
public:
    // The canvas starts from the size the graph has, so a later chunk extends what earlier ones
    // reached.
    GraphSink(CGraphAttribute& g, bool program, std::uint32_t version) : g_(g), program_(program), version_(version) {
        canvas_.width = g.canvasWidth;
        canvas_.height = g.canvasHeight;
    }
    // The size reaches the graph only when the sink is destroyed, so whoever reads or resets the
    // canvas afterwards must end the sink's scope first.
    ~GraphSink() override {
        g_.canvasWidth = canvas_.Width();
        g_.canvasHeight = canvas_.Height();
    }
    // Has to arrive before the first node, because Key reads ids according to the version.
    void Header(const layout::ImageHeader& h) override { version_ = h.version; }
    void ChunkStart() override {
        g_.focusNode = nullptr;
        best_ = 0;
    }
    void Node(const layout::NodeRecord& r) override {
        // Counted before the lookup, so a record without a node in this graph still takes up room
        // on the canvas. The bends of edges are treated alike.
        canvas_.AddNode(r);
        CGraphNode* n = g_.FindNode(Key(r.id));
        if (!n) return;
        n->y = r.y;
        n->height = r.height;
        n->level = r.level;
        n->x = r.x;
        n->width = r.width;
        // Changes the position along with the width, so both must have been taken from the record
        // already. The flags tested are those the node had before the record's are merged in.
        if (program_ && (n->flags & kSelfCall)) layout::NarrowFromProgram(n->x, n->width);
        // Bits in kKeptNodeFlags survive the read, the node's other bits are dropped, and the
        // record's are added.
        n->flags = (n->flags & layout::kKeptNodeFlags) | r.flags;
        const std::size_t links = n->callees.size() + n->callers.size();
        // The focus goes to the node with the most links within the chunk. Three callees and two
        // callers make 5; a tie stays with the node read first, and a node without links is not
        // chosen.
        if (links > best_) {
            best_ = links;
            g_.focusNode = n;
        }
    }
    void Edge(std::uint64_t s, std::uint64_t t, std::span<const layout::BendPoint> bends) override {
        for (auto b : bends) canvas_.AddBend(b);
        CEdge* e = g_.addEdge(Key(s), Key(t), 0, false, 0);
        if (!e) return;
        // Bends of an earlier layout are dropped, or reading a second image would append to them.
        e->bends.clear();
        // The count is known: one block of the right room, not the doublings.
        e->bends.reserve(bends.size());
        for (auto b : bends) e->bends.push_back({b.x, b.y});
    }

private:
    // Before version 6 ids are symbol ids of a build: the key is the name,
    // from build 1 and, where it has none, from build 2.
    std::uint64_t Key(std::uint64_t id) const {
        if (version_ >= 6 || g_.keepKeys) return id;
        CCallGraphTable* table = CCallGraphTable::Instance();
        if (!table) return id;
        for (int build : {0, 1}) {  // build 1, then build 2
            // A build whose lookup throws is treated like one without the name, and the next is
            // tried.
            try {
                if (std::uint64_t name = table->Symbols(build).NameId(id)) return name;
            } catch (const std::exception&) {
            }
        }
        return 0;
    }

    CGraphAttribute& g_;
    bool program_;
    std::uint32_t version_;
    layout::Canvas canvas_;
    std::size_t best_ = 0;
};

void KeepWriterState(CGraphAttribute& g, const layout::ImageWriter& w) {
    g.nodesLeft = static_cast<std::int32_t>(w.nodesLeft());
    g.edgesLeft = static_cast<std::int32_t>(w.edgesLeft());
    // Added up and not replaced, because each chunk has its own writer; WriteImage sets the sum to
    // 0 at the start.
    g.cutImageEdges += w.cutEdges();
}

void KeepReaderState(CGraphAttribute& g, const layout::ImageReader& r) {
    g.nodesLeft = static_cast<std::int32_t>(r.nodesLeft());
    g.edgesLeft = static_cast<std::int32_t>(r.edgesLeft());
    // The reader counts in 64 bits and the graph in signed 32, so the value stops at the largest
    // one the field can hold.
    g.imageSize = static_cast<std::int32_t>(std::min<std::uint64_t>(r.consumed(), INT32_MAX));
}

}  // namespace

std::int32_t CGraphAttribute::WriteImage(void* chunk, bool programForm) {
    // Refused before anything is changed, so the graph keeps the state of its last image.
    if (!chunk || nodes.empty() || chunkSize < static_cast<std::int32_t>(layout::kHeaderSize)) return -1;
    imageVersion = layout::kQuarrinVersion;
    reserved[0] = reserved[1] = reserved[2] = 0;
    cutImageEdges = 0;
    layout::ImageHeader h;
    h.version = layout::kQuarrinVersion;
    h.kind = static_cast<std::uint32_t>(layoutMode);
    h.owner = ownerKey;
    h.callerDepth = callerDepth;
    h.calleeDepth = calleeDepth;
    h.value = furtherValue;
    h.flags = displayFlags;
    GraphSource source(*this, programForm);
    layout::ImageWriter w;
    const int r = w.WriteFirst(chunk, static_cast<std::size_t>(chunkSize), h, source);
    KeepWriterState(*this, w);
    return r;
}

std::int32_t CGraphAttribute::WriteImageNext(void* chunk, bool programForm) {
    if (!chunk) return -1;
    // The source goes on from the cursors in the graph, so nodes and edges must not be removed
    // between two chunks.
    GraphSource source(*this, programForm);
    layout::ImageWriter w;
    w.Resume(static_cast<std::uint32_t>(nodesLeft), static_cast<std::uint32_t>(edgesLeft));
    // A negative size becomes 0 here; cast straight to size_t it would turn into an enormous one.
    const int r = w.WriteNext(chunk, static_cast<std::size_t>(std::max(chunkSize, 0)), source);
    KeepWriterState(*this, w);
    return r;
}

namespace {

// The graph's side of a first read, once the records are in.
std::int32_t FinishFirstRead(CGraphAttribute& g, const layout::ImageReader& r, int rc) {
    // Records read before the failure may already have stretched the canvas, so it is set back to
    // zero here.
    if (rc < 0) {
        g.canvasWidth = g.canvasHeight = 0;
        g.imageSize = static_cast<std::int32_t>(layout::kHeaderSize);
        return -1;
    }
    const layout::ImageHeader& h = r.header();
    g.imageVersion = static_cast<std::int32_t>(h.version);
    g.layoutMode = static_cast<std::int32_t>(h.kind);
    // For older versions the graph keeps the depths, value and flags it had.
    if (h.version >= 7) {
        g.callerDepth = h.callerDepth;
        g.calleeDepth = h.calleeDepth;
        g.furtherValue = h.value;
        g.displayFlags = h.flags;
        for (int i = 0; i < 3; ++i) g.reserved[i] = h.reserved[i];
    }
    KeepReaderState(g, r);
    return rc;
}

}  // namespace

std::int32_t CGraphAttribute::ReadImage(const void* chunk, bool programForm) {
    // Reset before the sink is made, since the sink takes its starting canvas from the graph.
    canvasWidth = canvasHeight = 0;
    imageSize = static_cast<std::int32_t>(layout::kHeaderSize);
    if (!chunk || chunkSize <= 0) return -1;
    layout::ImageReader r;
    int rc;
    {
        // The block ends the sink before FinishFirstRead runs; a sink still alive would overwrite
        // the canvas that a failed read sets to zero.
        GraphSink sink(*this, programForm, 0);
        rc = r.ReadFirst(chunk, static_cast<std::size_t>(chunkSize), sink);
    }
    return FinishFirstRead(*this, r, rc);
}

// Keeps the order of the calls in events_ and the data of each type in a list of its own, so a
// replay needs only one running index per list.
class DecodedLayoutImage::Recorder : public layout::ImageSink {
public:
    explicit Recorder(DecodedLayoutImage& d) : d_(d) {}
    void Header(const layout::ImageHeader& h) override {
        d_.events_.push_back(DecodedLayoutImage::Event::header);
        d_.headers_.push_back(h);
    }
    void ChunkStart() override { d_.events_.push_back(DecodedLayoutImage::Event::chunkStart); }
    void Node(const layout::NodeRecord& r) override {
        d_.events_.push_back(DecodedLayoutImage::Event::node);
        d_.nodes_.push_back(r);
    }
    void Edge(std::uint64_t s, std::uint64_t t, std::span<const layout::BendPoint> bends) override {
        d_.events_.push_back(DecodedLayoutImage::Event::edge);
        // The start is noted before the bends are appended. With 5 bends stored, an edge with 2 is
        // kept as start 5 and count 2; an index stays right when the vector moves its storage, a
        // pointer would not.
        d_.edges_.push_back({s, t, d_.bends_.size(), bends.size()});
        d_.bends_.insert(d_.bends_.end(), bends.begin(), bends.end());
    }

private:
    DecodedLayoutImage& d_;
};

int DecodedLayoutImage::Decode(const void* chunk, std::size_t size) {
    *this = DecodedLayoutImage();
    if (!chunk || size == 0) return rc_ = -1;
    Recorder sink(*this);
    return rc_ = reader_.ReadFirst(chunk, size, sink);
}

// Leaves the decoded data untouched, so one decode can fill several graphs. A failed decode is
// replayed as far as it got, and the failure is then handled as in ReadImage.
std::int32_t DecodedLayoutImage::ReadInto(CGraphAttribute& g) const {
    g.canvasWidth = g.canvasHeight = 0;
    g.imageSize = static_cast<std::int32_t>(layout::kHeaderSize);
    {
        GraphSink sink(g, false, 0);
        std::size_t header = 0, node = 0, edge = 0;
        for (Event e : events_) {
            switch (e) {
            case Event::header: sink.Header(headers_[header++]); break;
            case Event::chunkStart: sink.ChunkStart(); break;
            case Event::node: sink.Node(nodes_[node++]); break;
            case Event::edge: {
                const EdgeRecord& r = edges_[edge++];
                sink.Edge(r.source, r.target, std::span<const layout::BendPoint>(bends_.data() + r.firstBend, r.bends));
                break;
            }
            }
        }
    }
    return FinishFirstRead(g, reader_, rc_);
}

std::int32_t CGraphAttribute::ReadImageNext(const void* chunk, bool programForm) {
    if (!chunk) return -1;
    layout::ImageReader r;
    // The counts and size are signed in the graph and unsigned in the reader, so negative values
    // are raised to 0 first.
    r.Resume(static_cast<std::uint32_t>(imageVersion), static_cast<std::uint32_t>(std::max(nodesLeft, 0)),
             static_cast<std::uint32_t>(std::max(edgesLeft, 0)), static_cast<std::uint64_t>(std::max(imageSize, 0)));
    int rc;
    {
        // The version kept from the first read goes in here, so Key does not depend on another
        // header arriving.
        GraphSink sink(*this, programForm, static_cast<std::uint32_t>(imageVersion));
        rc = r.ReadNext(chunk, static_cast<std::size_t>(std::max(chunkSize, 0)), sink);
    }
    KeepReaderState(*this, r);
    return rc;
}

// Takes the graph as non-const because the source moves the cursors stored in it.
std::uint64_t GraphImageSize(CGraphAttribute& graph) {
    GraphSource source(graph, false);
    return layout::ImageSize(source);
}

int GraphExchangeImage::WriteImage(void* chunk, bool programForm) { return g_.WriteImage(chunk, programForm); }
int GraphExchangeImage::WriteImageNext(void* chunk, bool programForm) { return g_.WriteImageNext(chunk, programForm); }
int GraphExchangeImage::ReadImage(const void* chunk, bool programForm) { return g_.ReadImage(chunk, programForm); }
int GraphExchangeImage::ReadImageNext(const void* chunk, bool programForm) {
    return g_.ReadImageNext(chunk, programForm);
}
std::uint32_t GraphExchangeImage::ImageNodeCount() const { return static_cast<std::uint32_t>(g_.nodes.size()); }
