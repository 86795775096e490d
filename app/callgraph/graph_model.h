// The graph model shared by every graph of the program: nodes keyed by a
// 64-bit key (the name id of their symbol), directed edges grouped by their
// source, and on each node the short lists of links to its callees and
// callers. No widgets here: views keep pointers into it and ask.
#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "callgraph/graph_pool.h"
#include "callgraph/key_index.h"

class CGraphNode;

// One entry of a node's callee or caller list. Packed to 12 bytes: there is
// one at each end of every edge.
struct __attribute__((packed, aligned(4))) NodeLink {
    enum : std::uint8_t {
        kCall = 0x1,           // at least one relation that is not a pure reference
        kReferenceOnly = 0x2,  // only references so far, to a function
        kBuild1 = 0x4,
        kBuild2 = 0x8,
    };
    CGraphNode* node = nullptr;  // not owned, same graph
    std::uint8_t count = 0;      // wraps after 255
    std::uint8_t flags = 0;
};
static_assert(sizeof(NodeLink) == 12);
using NodeLinks = CompactList<NodeLink>;

struct GraphPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GraphPoint&) const = default;
};

// An edge's bend points: one pointer, so that the many edges without bends
// stay small.
using BendList = HeadedList<GraphPoint>;

class CEdge : public graph_pool::Pooled<CEdge> {
public:
    enum : std::uint8_t {
        kPathMark = 0x01,
        kBuild1 = 0x08,
        kBuild2 = 0x10,
        kImpact = 0x20,
        kFaded = 0x40,
    };
    std::uint32_t kinds = 0;  // OR of the Zp_CallInf relation kinds
    std::uint8_t flags = 0;
    std::uint64_t source = 0;
    std::uint64_t target = 0;
    BendList bends;  // from source to target
};
// There are tens of thousands of edges: keep them at 32 bytes.
static_assert(sizeof(CEdge) <= 32);

// The edges of one source, owned, as pointers in a pooled list: a graph has
// a list for each source, most of them of one to four edges, where a
// vector's head and malloc's chunk cost more than the pointers.
class OwnedEdges {
public:
    using iterator = CEdge**;
    using const_iterator = CEdge* const*;

    OwnedEdges() = default;
    OwnedEdges(const OwnedEdges&) = delete;
    OwnedEdges& operator=(const OwnedEdges&) = delete;
    ~OwnedEdges() { clear(); }

    // The list takes e; on a failure to grow it is deleted and bad_alloc thrown.
    void push_back(std::unique_ptr<CEdge> e) {
        m_list.push_back(e.get());
        e.release();
    }
    // Takes the edge at out of the list and hands it over; the next position.
    iterator release(iterator at, std::unique_ptr<CEdge>& out) {
        out.reset(*at);
        return m_list.erase(at);
    }
    void pop_back() {
        delete m_list.back();
        m_list.erase(m_list.end() - 1);
    }
    void clear() {
        for (CEdge* e : m_list) delete e;
        m_list.clear();
    }

    std::size_t size() const { return m_list.size(); }
    bool empty() const { return m_list.empty(); }
    CEdge* operator[](std::size_t i) const { return m_list[i]; }
    CEdge* front() const { return m_list.front(); }
    CEdge* back() const { return m_list.back(); }
    iterator begin() { return m_list.begin(); }
    iterator end() { return m_list.end(); }
    const_iterator begin() const { return m_list.begin(); }
    const_iterator end() const { return m_list.end(); }

private:
    CompactList<CEdge*> m_list;
};

// The edges of one source, in the order the builders first met them.
class CEdges : public graph_pool::Pooled<CEdges> {
public:
    explicit CEdges(std::uint64_t sourceKey) : source(sourceKey) {}
    CEdges(const CEdges&) = delete;
    CEdges& operator=(const CEdges&) = delete;
    ~CEdges() = default;

    // Relation form: f is the build presence bit (0x08, 0x10) or 0.
    CEdge* addEdge(std::uint64_t target, std::uint32_t kinds, std::uint8_t f);
    // Flags form: the edge flags and the presence are ORed in; the kinds
    // replacement follows the presence alone.
    CEdge* addEdge(std::uint64_t target, std::uint32_t kinds, std::uint8_t edgeFlags, std::uint8_t presence);
    CEdge* FindEdgeToNode(std::uint64_t target) const;

    std::uint64_t source = 0;
    OwnedEdges edges;
};
static_assert(sizeof(CEdges) == 24);

class CGraphNode : public graph_pool::Pooled<CGraphNode> {
public:
    enum : std::uint32_t {
        kSelected = 0x1,
        kFolded = 0x2,
        kFoldedAway = 0x4,
        kHidden = 0x8,
        kFileHidden = 0x10,
        kPathMarkA = 0x20,
        kPathMarkB = 0x40,
        kPathWalk = 0x80,
        kMarkSource = 0x100,
        kMarkTarget = 0x200,
        kFramed = 0x400,
        kSelfCall1 = 0x800,
        kSelfCall2 = 0x1000,
        kDetectedOnlyIn1 = 0x2000,
        kDetectedOnlyIn2 = 0x4000,
        kImpact1 = 0x8000,
        kImpact2 = 0x10000,
        kImpactLost = 0x20000,
    };

    CGraphNode() = default;
    // Copies every field but the link lists, which start empty.
    CGraphNode(const CGraphNode& model);
    CGraphNode& operator=(const CGraphNode&) = delete;

    bool IsFunctionKind() const { return kind == 0 || kind == 2 || kind == 4 || kind == 6; }
    bool IsVariableKind() const { return kind == 1 || kind == 3 || kind == 5 || kind == 7; }
    bool IsUnchangedKind() const { return kind == 0 || kind == 1 || kind == 8 || kind == 12; }
    bool IsKind8To11() const { return kind >= 8 && kind <= 11; }
    bool IsKind12To15() const { return kind >= 12 && kind <= 15; }
    bool IsKind20To22() const { return kind >= 20 && kind <= 22; }
    // Kinds of something build 2 no longer has: 2, 3 and the class node 18.
    bool IsDeletedKind() const { return ((kind - 2) & ~0x11) == 0 && kind != 19; }

    // The display name through the library's name texts; empty without one.
    QString GetName() const;
    // The length of GetName() (UTF-16 units), without making the string.
    int NameLength() const;

    // Link update of one side; returns the link's new count.
    std::uint8_t AddCalleeLink(CGraphNode* linked, std::uint32_t kinds, bool updateFlags, std::uint8_t extra);
    std::uint8_t AddCallerLink(CGraphNode* linked, std::uint32_t kinds, bool updateFlags, std::uint8_t extra);
    // The TBR label under a function node: 0 no marks, 1 marks, 2 marks
    // that differ between the builds (the table's TBR tables).
    int GetTBRLabel(QString& text, bool withChangeMarks) const;
    bool IsRelatedInBuilds(const CGraphNode& other) const;

    NodeLink* FindCalleeLink(const CGraphNode* linked);
    NodeLink* FindCallerLink(const CGraphNode* linked);

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::uint64_t nameId = 0;
    std::uint64_t key = 0;
    std::int32_t refCount = 1;
    std::int32_t kind = -1;
    std::int32_t size = 0;
    std::int32_t level = 0;
    std::uint32_t flags = 0;
    std::uint64_t symbolId2 = 0;  // node id in build 2, 0 when none
    std::uint64_t symbolId1 = 0;  // node id in build 1, 0 when none
    std::int32_t stackSize = 0;
    std::uint8_t shortName = 0;
    NodeLinks callees;
    NodeLinks callers;
};

// Box size of a node from its reference count and the length of its name.
std::int32_t NodeBoxWidth(std::int32_t refCount, int nameLength);
std::int32_t NodeBoxHeight(std::int32_t refCount);
// Width and height from the node's count and name.
void SizeNodeBox(CGraphNode& node);
// The same with the node's name length already known.
void SizeNodeBox(CGraphNode& node, int nameLength);

struct GraphFindRequest {
    QString text;
    bool caseSensitive = false;
    bool forward = true;
    bool wildcard = false;
};

// The counts of a graph by symbol kind and build (index 0 build 1, 1 build 2)
// that the count routine fills and the metrics views show.
struct GraphCounters {
    enum Class {
        kMethods,
        kStaticMethods,
        kFields,
        kStaticFields,
        kUndetectedStaticMethods,
        kUndetectedMethods,
        kUndetectedFields,
        kUndetectedStaticFields,
        kClassCount
    };
    std::uint64_t classes[2][kClassCount] = {};
    std::uint64_t nodes[2] = {};
    std::uint64_t relations[2] = {};
    std::uint64_t deletedFunctions = 0;  // both builds together
    bool operator==(const GraphCounters&) const = default;
};

class CGraphAttribute {
public:
    CGraphAttribute();
    CGraphAttribute(const CGraphAttribute&) = delete;
    CGraphAttribute& operator=(const CGraphAttribute&) = delete;
    ~CGraphAttribute();

    void Clear();
    // Clears this graph and takes the nodes, edges and call sites that
    // another graph was filled with; the other is left empty.
    void TakeFilledGraph(CGraphAttribute& filled);

    // None when memory runs out; the graph is then as before.
    CGraphNode* newNode(std::uint64_t key);
    CGraphNode* newNode(const CGraphNode& model);
    // What newNode does for a node this graph has already.
    CGraphNode* CountAgain(CGraphNode& node) {
        ++node.refCount;
        return &node;
    }

    // Relation form: edgeFlag is 0x08, 0x10 or 0.
    CEdge* addEdge(std::uint64_t source, std::uint64_t target, std::uint32_t kinds, bool updateLinkFlags,
                   std::uint8_t edgeFlag);
    // The same between two nodes of this graph, by their keys.
    CEdge* addEdge(CGraphNode& source, CGraphNode& target, std::uint32_t kinds, bool updateLinkFlags,
                   std::uint8_t edgeFlag);
    // Flags form (file graph): presence 0x08, 0x10 or another value. Named
    // apart so that literal arguments never pick the wrong form.
    CEdge* addEdgeWithFlags(std::uint64_t source, std::uint64_t target, std::uint32_t kinds,
                            std::uint8_t edgeFlags, int presence);

    CGraphNode* FindNode(std::uint64_t key) const;
    CEdge* FindEdge(std::uint64_t source, std::uint64_t target) const;
    CGraphNode* HitTestNode(std::int32_t x, std::int32_t y, bool skipVariables) const;
    // Whether the edge a -> b (b -> a reversed) carries a relation of the
    // groups in the mask: bit 0 calls, 1 CALM, 2 reads, 3 writes, 4
    // references. All five bits answer true without looking.
    bool HasEdgeOfKinds(unsigned mask, const CGraphNode* a, const CGraphNode* b, bool reverse) const;
    static bool MatchNodeName(const QString& name, const GraphFindRequest& request, bool wholeName);
    CGraphNode* FindNextNode(const GraphFindRequest& request, std::uint64_t startKey, bool wholeName);
    CGraphNode* FindNextNodeExact(const GraphFindRequest& request, std::uint64_t startKey) {
        return FindNextNode(request, startKey, true);
    }

    template <class T>
    using KeyMap = IndexedKeyMap<T>;
    using NodeMap = KeyMap<CGraphNode>;
    using EdgeMap = KeyMap<CEdges>;

    // Who makes each call, from the library's call records: the function
    // whose code holds it (host), the function whose code makes it there
    // (the host itself, or one inlined into it) and the callee. Empty for a
    // graph made otherwise.
    struct CallSite {
        std::uint64_t host = 0, caller = 0, callee = 0;
        bool operator==(const CallSite&) const = default;
    };
    // The sites as one sorted array of distinct entries, 24 bytes each,
    // where a hash set's node and bucket cost about twice that. A fill adds
    // unsorted; the first look after it sorts once (under a lock, as paths
    // may be counted on several threads at once) and gives the spare room back.
    // Adding while others look is not allowed, as with any container.
    class CallSiteSet {
    public:
        using value_type = CallSite;
        using const_iterator = const CallSite*;

        CallSiteSet() = default;
        CallSiteSet(std::initializer_list<CallSite> sites) : m_sites(sites), m_sorted(sites.size() == 0) {}
        CallSiteSet(const CallSiteSet& other) : m_sites(other.Sorted()) {}
        CallSiteSet& operator=(const CallSiteSet& other) {
            if (this != &other) {
                std::vector<CallSite> copy = other.Sorted();
                m_sites.swap(copy);
                m_sorted.store(true, std::memory_order_release);
            }
            return *this;
        }

        void insert(const CallSite& site) {
            m_sites.push_back(site);
            m_sorted.store(false, std::memory_order_relaxed);
        }
        template <class It>
        void insert(It first, It last) {
            for (; first != last; ++first) insert(*first);
        }
        void clear() {
            std::vector<CallSite>().swap(m_sites);
            m_sorted.store(true, std::memory_order_relaxed);
        }
        // Not while either is looked at.
        void swap(CallSiteSet& other) {
            m_sites.swap(other.m_sites);
            const bool sorted = m_sorted.load(std::memory_order_acquire);
            m_sorted.store(other.m_sorted.load(std::memory_order_acquire), std::memory_order_release);
            other.m_sorted.store(sorted, std::memory_order_release);
        }
        // Sorts what was added; the readers below do it themselves.
        void Seal() const;

        std::size_t count(const CallSite& site) const {
            const std::vector<CallSite>& v = Sorted();
            return std::binary_search(v.begin(), v.end(), site, Less) ? 1 : 0;
        }
        std::size_t size() const { return Sorted().size(); }
        bool empty() const { return Sorted().empty(); }
        const_iterator begin() const { return Sorted().data(); }
        const_iterator end() const { return Sorted().data() + m_sites.size(); }
        bool operator==(const CallSiteSet& other) const { return Sorted() == other.Sorted(); }

    private:
        static bool Less(const CallSite& a, const CallSite& b) {
            if (a.host != b.host) return a.host < b.host;
            if (a.caller != b.caller) return a.caller < b.caller;
            return a.callee < b.callee;
        }
        const std::vector<CallSite>& Sorted() const {
            if (!m_sorted.load(std::memory_order_acquire)) Seal();
            return m_sites;
        }
        mutable std::vector<CallSite> m_sites;
        mutable std::atomic<bool> m_sorted{true};
        mutable std::mutex m_sealing;
    };
    CallSiteSet callSites;

    std::uint64_t ownerKey = 0;
    std::int32_t layoutMode = 0;
    NodeMap nodes;
    EdgeMap edges;
    std::uint64_t findPosition = 0;
    std::int32_t chunkSize = 0;
    std::int32_t nodesLeft = 0;
    std::int32_t edgesLeft = 0;
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    // Cursors of a chunked image transfer.
    NodeMap::iterator nodeCursor;
    EdgeMap::iterator edgeCursor;
    std::size_t edgeIndex = 0;
    CEdges* currentEdges = nullptr;
    std::int32_t imageVersion = 8;
    std::int32_t imageSize = 64;
    CGraphNode* focusNode = nullptr;
    std::uint32_t keepKeys = 0;
    std::map<std::uint64_t, CGraphNode*> conversionMap;
    std::int32_t callerDepth = -1;
    std::int32_t calleeDepth = -1;
    std::uint64_t furtherValue = 0;
    std::uint32_t displayFlags = 0;
    std::uint32_t reserved[3] = {};
    GraphCounters counters;

    // ---- layout image: the request to vq and its answer (the layout-program
    // form), or a layout file in one chunk (the plain form). chunkSize is set
    // first. -1 without a buffer (no node, wrong magic); 1 when more chunks
    // follow; 0 when complete.
    std::int32_t WriteImage(void* chunk, bool programForm);
    std::int32_t WriteImageNext(void* chunk, bool programForm);
    std::int32_t ReadImage(const void* chunk, bool programForm);
    std::int32_t ReadImageNext(const void* chunk, bool programForm);
    // Edges sent with their bends cut, as no chunk could hold them.
    std::uint32_t cutImageEdges = 0;

private:
    // s and t are the nodes of source and target, or null where there is none.
    CEdge* AddEdgeBetween(std::uint64_t source, std::uint64_t target, CGraphNode* s, CGraphNode* t,
                          std::uint32_t kinds, bool updateLinkFlags, std::uint8_t edgeFlag);
    // The edge list of source found or made, the edge made by makeEdge on
    // it, and the links of s -> t counted when both nodes are there.
    template <class MakeEdge>
    CEdge* AddEdgeLinked(std::uint64_t source, CGraphNode* s, CGraphNode* t, std::uint32_t kinds,
                         bool updateLinkFlags, std::uint8_t extra, MakeEdge makeEdge);
};

// Every entry of every source's edge list.
std::int32_t CountGraphEdges(const CGraphAttribute& graph);

// Test seam: called before each allocation of a node, an edge list or an
// edge; a hook that throws std::bad_alloc stands for exhausted memory.
void SetGraphAllocationHook(std::function<void()> hook);
