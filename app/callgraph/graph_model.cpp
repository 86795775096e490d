/*
 * Builds, links, searches and empties the in-memory graph. A new edge goes through one shared
 * routine, which finds or makes the edge list of its source, adds or merges the edge there, and
 * then counts a link on both end nodes if both exist. Nodes, edge lists and edges are owned by the
 * graph's maps, while links, cursors and the focus node are plain pointers or iterators into them,
 * so emptying or swapping the maps must reset those too. Running out of memory while adding a node
 * or edge is reported and comes back as null instead of an exception. Searches by name keep their
 * position in the graph between calls.
 */
#include "callgraph/graph_model.h"

#include <string>

#include <algorithm>
#include <new>

#include "framework/zep_memory.h"
#include "core/wildcard.h"
#include "zp_program.h"

namespace {

std::function<void()>& AllocationHook() {
    static std::function<void()> hook;
    return hook;
}

// Called inside the try blocks, so that a hook that throws takes the same path as a real failed
// allocation.
void BeforeAllocation() {
    if (AllocationHook()) AllocationHook()();
}

constexpr std::uint32_t kReferenceKinds = 0x70;  // REFT, REF, REV

// A node is linked once per list, so the scan may run from the back, where
// the builders' repeated relations (one caller's records come together) find
// theirs at once.
NodeLink* FindLink(NodeLinks& links, const CGraphNode* linked) {
    // The index is unsigned, so it is tested before it is lowered; an empty list ends the loop at
    // once.
    for (std::size_t i = links.size(); i-- > 0;)
        if (links[i].node == linked) return &links[i];
    return nullptr;
}

// l is the link to linked in links, or null where there is none yet.
std::uint8_t AddLinkAt(NodeLinks& links, NodeLink* l, CGraphNode* linked, std::uint32_t kinds, bool updateFlags,
                       std::uint8_t extra) {
    if (l) {
        // A link that has kCall keeps it: the first branch is closed to it, and the second only
        // sets kCall again. References to a variable also count as kCall, since the reference-only
        // state is for functions, and kinds of 0 leave both bits alone.
        if (updateFlags) {
            if ((kinds & kReferenceKinds) && !(l->flags & NodeLink::kCall) && linked->IsFunctionKind()) {
                l->flags |= NodeLink::kReferenceOnly;
            } else if (kinds != 0) {
                l->flags &= ~NodeLink::kReferenceOnly;
                l->flags |= NodeLink::kCall;
            }
        }
        l->flags |= extra;
        l->count = static_cast<std::uint8_t>(l->count + 1);
        return l->count;
    }
    // A new link is classified whatever updateFlags says. With a function at the other end, kinds
    // 0x10 gives kReferenceOnly, while 0x11 gives kCall because a bit outside 0x70 is set; kinds 0
    // gives kCall too.
    const bool referenceOnly =
        (kinds & kReferenceKinds) && !(kinds & ~kReferenceKinds) && linked->IsFunctionKind();
    NodeLink fresh;
    fresh.node = linked;
    fresh.count = 1;
    fresh.flags = static_cast<std::uint8_t>((referenceOnly ? NodeLink::kReferenceOnly : NodeLink::kCall) | extra);
    // This may have to grow the list and can then throw. AddEdgeLinked makes the room beforehand,
    // so its calls do not grow it here.
    links.push_back(fresh);
    return 1;
}

std::uint8_t AddLink(NodeLinks& links, CGraphNode* linked, std::uint32_t kinds, bool updateFlags,
                     std::uint8_t extra) {
    return AddLinkAt(links, FindLink(links, linked), linked, kinds, updateFlags, extra);
}

// Case folding of the find operations.
QString Folded(const QString& text, bool caseSensitive) { return caseSensitive ? text : text.toLower(); }

}  // namespace

void SetGraphAllocationHook(std::function<void()> hook) { AllocationHook() = std::move(hook); }

// The count widens the box up to 200, but a long name may exceed that cap. With 10 references and
// 8 characters it is max(130, 72) = 130; with 40 references and 30 characters it is max(200, 270)
// = 270.
std::int32_t NodeBoxWidth(std::int32_t refCount, int nameLength) {
    return std::max(std::min(200, 3 * refCount + 100), 9 * nameLength);
}

// Grows by one per reference and stops at 60, which is reached at 30 references.
std::int32_t NodeBoxHeight(std::int32_t refCount) { return std::min(60, refCount + 30); }

void SizeNodeBox(CGraphNode& node) { SizeNodeBox(node, node.NameLength()); }

void SizeNodeBox(CGraphNode& node, int nameLength) {
    node.width = NodeBoxWidth(node.refCount, nameLength);
    node.height = NodeBoxHeight(node.refCount);
}

std::int32_t CountGraphEdges(const CGraphAttribute& graph) {
    std::int32_t n = 0;
    for (const auto& [key, list] : graph.edges)
        if (list) n += static_cast<std::int32_t>(list->edges.size());
    return n;
}

// ---- CEdges ----

CEdge* CEdges::addEdge(std::uint64_t target, std::uint32_t kinds, std::uint8_t f) {
    // f goes in as the presence, not as a plain edge flag, so that the replacement of kinds for
    // build 2 applies to this form too.
    return addEdge(target, kinds, 0, f);
}

CEdge* CEdges::addEdge(std::uint64_t target, std::uint32_t kinds, std::uint8_t edgeFlags,
                       std::uint8_t presence) {
    const std::uint8_t f = edgeFlags | presence;
    // One edge is kept per target, and a repeat is merged into it. An edge with kinds 0x1 and flag
    // 0x08 that is added with kinds 0x800 and presence 0x10 ends with kinds 0x800; a further build
    // 2 record with 0x20 makes that 0x820.
    if (CEdge* e = FindEdgeToNode(target)) {
        // An edge that build 2 has shows build 2's kinds.
        if (presence == CEdge::kBuild2 && !(e->flags & CEdge::kBuild2))
            e->kinds = kinds;
        else
            e->kinds |= kinds;
        // Must follow the kinds step, which tests whether build 2 was already there before this
        // call.
        e->flags |= f;
        return e;
    }
    try {
        BeforeAllocation();
        auto e = std::make_unique<CEdge>();
        e->kinds = kinds;
        e->source = source;
        e->target = target;
        e->flags = f;
        // If the list cannot grow, e still owns the edge and frees it, so the list stays as it
        // was.
        edges.push_back(std::move(e));
        return edges.back();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CEdges::addEdge", __LINE__);
        return nullptr;
    }
}

CEdge* CEdges::FindEdgeToNode(std::uint64_t target) const {
    for (const auto& e : edges)
        if (e->target == target) return e;
    return nullptr;
}

// ---- CGraphNode ----

CGraphNode::CGraphNode(const CGraphNode& m)
    : x(m.x),
      y(m.y),
      height(m.height),
      width(m.width),
      nameId(m.nameId),
      key(m.key),
      refCount(m.refCount),
      kind(m.kind),
      size(m.size),
      level(m.level),
      flags(m.flags),
      symbolId2(m.symbolId2),
      symbolId1(m.symbolId1),
      stackSize(m.stackSize),
      shortName(m.shortName) {}

QString CGraphNode::GetName() const {
    const char16_t* text = CZpProgram::IdToStrW(nameId, shortName != 0);
    return text ? QString::fromUtf16(text) : QString();
}

int CGraphNode::NameLength() const {
    // An ASCII name is measured on the library's own text: the UTF-16 copies
    // of every name are made only once a name is shown.
    if (const int ascii = CZpProgram::AsciiWideLength(nameId, shortName != 0); ascii != -2) return std::max(ascii, 0);
    // Reached only when the library answered -2 above; any other negative length was already taken
    // as 0.
    const char16_t* text = CZpProgram::IdToStrW(nameId, shortName != 0);
    if (!text) return 0;
    // GetName's conversion takes a leading byte-order mark for one.
    if (text[0] == 0xFEFF || text[0] == 0xFFFE) return static_cast<int>(GetName().size());
    return static_cast<int>(std::char_traits<char16_t>::length(text));
}

// Updates this node's side only. The caller must add the matching caller link on the other node,
// or the two lists no longer agree.
std::uint8_t CGraphNode::AddCalleeLink(CGraphNode* linked, std::uint32_t kinds, bool updateFlags,
                                       std::uint8_t extra) {
    return AddLink(callees, linked, kinds, updateFlags, extra);
}

std::uint8_t CGraphNode::AddCallerLink(CGraphNode* linked, std::uint32_t kinds, bool updateFlags,
                                       std::uint8_t extra) {
    return AddLink(callers, linked, kinds, updateFlags, extra);
}

// The result points into the list's own storage, so do not keep it across an addition that may
// make the list grow.
NodeLink* CGraphNode::FindCalleeLink(const CGraphNode* linked) { return FindLink(callees, linked); }
NodeLink* CGraphNode::FindCallerLink(const CGraphNode* linked) { return FindLink(callers, linked); }

void CGraphAttribute::CallSiteSet::Seal() const {
    std::lock_guard lock(m_sealing);
    // Another thread may have sorted while this one waited for the lock. Relaxed order is enough
    // here, as the lock already orders the two.
    if (m_sorted.load(std::memory_order_relaxed)) return;
    // Sorting has to come first, since unique drops only neighbouring duplicates, and count()
    // relies on the same order for its binary search.
    std::sort(m_sites.begin(), m_sites.end(), Less);
    m_sites.erase(std::unique(m_sites.begin(), m_sites.end()), m_sites.end());
    m_sites.shrink_to_fit();
    // Set last, with release order: a reader that sees true through the acquire load in Sorted()
    // also sees the finished array and may read it without the lock.
    m_sorted.store(true, std::memory_order_release);
}

// ---- CGraphAttribute ----

CGraphAttribute::CGraphAttribute() : nodeCursor(nodes.end()), edgeCursor(edges.end()) {}

CGraphAttribute::~CGraphAttribute() { Clear(); }

// Drops the contents and whatever points into them. Settings such as the layout mode, chunk size,
// depths and display flags keep their values.
void CGraphAttribute::Clear() {
    edges.clear();
    nodes.clear();
    conversionMap.clear();
    callSites.clear();
    // The old iterators died with the elements, so the cursors are taken afresh from the emptied
    // maps.
    nodeCursor = nodes.end();
    edgeCursor = edges.end();
    edgeIndex = 0;
    currentEdges = nullptr;
    focusNode = nullptr;
    findPosition = 0;
    counters = GraphCounters();
}

// The maps are swapped, not copied, so the nodes stay where they are and the links between them
// remain valid. Counters, focus node and conversion map are not taken over but start empty here.
// filled must be another graph, as the first step would empty it otherwise.
void CGraphAttribute::TakeFilledGraph(CGraphAttribute& filled) {
    Clear();
    nodes.swap(filled.nodes);
    edges.swap(filled.edges);
    callSites.swap(filled.callSites);
    nodeCursor = nodes.end();
    edgeCursor = edges.end();
    filled.Clear();
}

CGraphNode* CGraphAttribute::newNode(std::uint64_t key) {
    if (CGraphNode* n = FindNode(key)) return CountAgain(*n);
    try {
        BeforeAllocation();
        auto n = std::make_unique<CGraphNode>();
        n->key = key;
        // Taken before the move, after which n is null.
        CGraphNode* out = n.get();
        nodes.emplace(key, std::move(n));
        return out;
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CGraphAttribute::newNode", __LINE__);
        return nullptr;
    }
}

// For a key already in the graph the model's fields are ignored and only the count rises. A new
// node takes the model's count: a model with 5 gives 5, and a second call with it gives 6.
CGraphNode* CGraphAttribute::newNode(const CGraphNode& model) {
    if (CGraphNode* n = FindNode(model.key)) return CountAgain(*n);
    try {
        BeforeAllocation();
        auto n = std::make_unique<CGraphNode>(model);
        CGraphNode* out = n.get();
        nodes.emplace(model.key, std::move(n));
        return out;
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CGraphAttribute::newNode", __LINE__);
        return nullptr;
    }
}

namespace {

// Room for one more link; the room grows by halves again, not by one, or a
// hub's list would be copied at each of its links.
void ReserveOneMore(NodeLinks& links) {
    // A full list of 8 gets room for 12; a full list of 0 or 1 gets room for one more, as half its
    // size rounds down to 0.
    if (links.size() == links.capacity()) links.reserve(links.size() + std::max<std::size_t>(links.size() / 2, 1));
}

// The links of an edge s -> t found once: each side's link, or room made for
// a new one, so that the link update after the edge exists cannot fail
// half-way and does not scan the lists again.
struct EdgeLinks {
    NodeLink* callee = nullptr;
    NodeLink* caller = nullptr;
};

EdgeLinks ReserveLinks(CGraphNode* s, CGraphNode* t) {
    // A list is grown only when no link was found in it, so a pointer returned here is not
    // invalidated by the reservations. This holds for a self call too, where s and t are the same
    // node but callees and callers are separate lists.
    EdgeLinks found{s->FindCalleeLink(t), t->FindCallerLink(s)};
    if (!found.callee) ReserveOneMore(s->callees);
    if (!found.caller) ReserveOneMore(t->callers);
    return found;
}

}  // namespace

// Either key may lack a node; the edge is then still made, but no links are counted.
CEdge* CGraphAttribute::addEdge(std::uint64_t source, std::uint64_t target, std::uint32_t kinds,
                                bool updateLinkFlags, std::uint8_t edgeFlag) {
    return AddEdgeBetween(source, target, FindNode(source), FindNode(target), kinds, updateLinkFlags, edgeFlag);
}

CEdge* CGraphAttribute::addEdge(CGraphNode& source, CGraphNode& target, std::uint32_t kinds, bool updateLinkFlags,
                                std::uint8_t edgeFlag) {
    return AddEdgeBetween(source.key, target.key, &source, &target, kinds, updateLinkFlags, edgeFlag);
}

template <class MakeEdge>
CEdge* CGraphAttribute::AddEdgeLinked(std::uint64_t source, CGraphNode* s, CGraphNode* t, std::uint32_t kinds,
                                      bool updateLinkFlags, std::uint8_t extra, MakeEdge makeEdge) {
    auto it = edges.find(source);
    bool created = false;
    EdgeLinks links;
    try {
        // The steps that can throw come before the edge is made, so a failure here leaves no edge
        // without its links.
        if (s && t) links = ReserveLinks(s, t);
        if (it == edges.end()) {
            BeforeAllocation();
            it = edges.emplace(source, std::make_unique<CEdges>(source)).first;
            created = true;
        }
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CGraphAttribute::addEdge", __LINE__);
        return nullptr;
    }
    CEdge* e = makeEdge(*it->second);
    if (!e) {
        // Only a list made by this call is removed, so that no empty list stays behind; an older
        // one may hold other edges.
        if (created) edges.erase(it);
        return nullptr;
    }
    // Runs for a repeated edge as well, so a link's count tells how often the relation was added,
    // not how many edges there are.
    if (s && t) {
        AddLinkAt(s->callees, links.callee, t, kinds, updateLinkFlags, extra);
        AddLinkAt(t->callers, links.caller, s, kinds, updateLinkFlags, extra);
    }
    return e;
}

CEdge* CGraphAttribute::AddEdgeBetween(std::uint64_t source, std::uint64_t target, CGraphNode* s, CGraphNode* t,
                                       std::uint32_t kinds, bool updateLinkFlags, std::uint8_t edgeFlag) {
    // Edges and links use different bits for the builds: 0x08 becomes 0x4 and 0x10 becomes 0x8.
    const std::uint8_t extra = edgeFlag == CEdge::kBuild1   ? NodeLink::kBuild1
                               : edgeFlag == CEdge::kBuild2 ? NodeLink::kBuild2
                                                            : 0;
    return AddEdgeLinked(source, s, t, kinds, updateLinkFlags, extra,
                         [&](CEdges& list) { return list.addEdge(target, kinds, edgeFlag); });
}

CEdge* CGraphAttribute::addEdgeWithFlags(std::uint64_t source, std::uint64_t target, std::uint32_t kinds,
                                         std::uint8_t edgeFlags, int presence) {
    // A presence of exactly one build decides the link's bits alone; otherwise they come from the
    // edge flags. Edge flags 0x18 with presence 0 mark the link for both builds (0xC), but with
    // presence 0x08 for build 1 only.
    std::uint8_t extra = 0;
    if (presence == CEdge::kBuild1)
        extra = NodeLink::kBuild1;
    else if (presence == CEdge::kBuild2)
        extra = NodeLink::kBuild2;
    else
        extra = static_cast<std::uint8_t>(((edgeFlags & CEdge::kBuild1) ? NodeLink::kBuild1 : 0) |
                                          ((edgeFlags & CEdge::kBuild2) ? NodeLink::kBuild2 : 0));
    // Passing false keeps an existing link's call or reference-only state; only a new link is
    // classified by kinds.
    return AddEdgeLinked(source, FindNode(source), FindNode(target), kinds, false, extra, [&](CEdges& list) {
        return list.addEdge(target, kinds, edgeFlags, static_cast<std::uint8_t>(presence));
    });
}

CGraphNode* CGraphAttribute::FindNode(std::uint64_t key) const { return nodes.Get(key); }

CEdge* CGraphAttribute::FindEdge(std::uint64_t source, std::uint64_t target) const {
    const CEdges* list = edges.Get(source);
    return list ? list->FindEdgeToNode(target) : nullptr;
}

CGraphNode* CGraphAttribute::HitTestNode(std::int32_t x, std::int32_t y, bool skipVariables) const {
    // Runs from the back, so where boxes overlap the node later in the map's order wins.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const CGraphNode& n = *it->second;
        if (skipVariables && n.IsVariableKind()) continue;
        // x and y are the centre of the box and both borders count as inside. The halves round
        // down: a width of 101 reaches 50 to each side.
        const std::int32_t hw = n.width / 2, hh = n.height / 2;
        if (n.x - hw <= x && x <= n.x + hw && n.y - hh <= y && y <= n.y + hh) return it->second.get();
    }
    return nullptr;
}

bool CGraphAttribute::HasEdgeOfKinds(unsigned mask, const CGraphNode* a, const CGraphNode* b, bool reverse) const {
    // Comes before the null check, so the full mask answers true even without nodes or an edge.
    if ((mask & 0x1F) == 0x1F) return true;
    if (!a || !b) return false;
    const CEdge* e = reverse ? FindEdge(b->key, a->key) : FindEdge(a->key, b->key);
    if (!e) return false;
    // Entry i holds the relation kinds that bit i of the mask stands for. Mask 0x3 gives 0xE0F,
    // which an edge of kind 0x800 meets; mask 0x4 gives 0x40080, which it does not.
    static constexpr std::uint32_t groups[5] = {0x60F, 0x800, 0x40080, 0x80100, 0x30070};
    std::uint32_t bits = 0;
    for (int i = 0; i < 5; ++i)
        if (mask & (1u << i)) bits |= groups[i];
    return (e->kinds & bits) != 0;
}

bool CGraphAttribute::MatchNodeName(const QString& name, const GraphFindRequest& request, bool wholeName) {
    const QString n = Folded(name, request.caseSensitive);
    const QString t = Folded(request.text, request.caseSensitive);
    // A whole-name search takes precedence over the wildcard setting, so pattern characters are
    // then compared literally.
    if (wholeName) return n == t;
    if (request.wildcard) return WildcardMatch(n, t);
    return n.contains(t);
}

CGraphNode* CGraphAttribute::FindNextNode(const GraphFindRequest& request, std::uint64_t startKey,
                                          bool wholeName) {
    // All bits set restarts the search, 0 goes on from the last position, and any other value
    // becomes the position to go on from.
    if (startKey == ~std::uint64_t{0})
        findPosition = 0;
    else if (startKey != 0)
        findPosition = startKey;
    // Without a position, or when its node is no longer in the graph, the search starts at the
    // first node, or at the last one when going backward.
    auto at = findPosition ? nodes.find(findPosition) : nodes.end();
    auto accept = [&](CGraphNode* n) {
        if (!MatchNodeName(n->GetName(), request, wholeName)) return false;
        // Only a hit moves the position. After a miss it stays, and the search does not wrap round
        // by itself.
        findPosition = n->key;
        return true;
    };
    if (request.forward) {
        for (auto it = at == nodes.end() ? nodes.begin() : std::next(at); it != nodes.end(); ++it)
            if (accept(it->second.get())) return it->second.get();
        return nullptr;
    }
    // A reverse iterator made from at refers to the node before it, so the current node is skipped
    // as std::next does going forward. In nodes ordered 10, 20, 30 with position 20, forward tries
    // 30 and backward tries 10.
    auto it = at == nodes.end() ? nodes.rbegin() : std::make_reverse_iterator(at);
    for (; it != nodes.rend(); ++it)
        if (accept(it->second.get())) return it->second.get();
    return nullptr;
}
