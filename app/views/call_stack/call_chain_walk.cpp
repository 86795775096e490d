/*
 * Walks a call graph depth first from one root and hands each visited node to a sink as a row,
 * ahead of the rows below it. The same recursion serves two runs: with `counting` set it counts
 * visits, asks the ten-million question and has the member container filled; without it, it
 * inserts, marks and tallies rows. A result other than kChainGoOn unwinds the recursion at once
 * and leaves nodes in path_, which must be cleared before the next walk. The callee walk also adds
 * the TBR rows, whose nodes come from a cache shared by all walks.
 */
#include "views/call_stack/call_chain_walk.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

class ProgramLinks final : public LinkedSymbolSource {
public:
    std::vector<const ZpSymNode*> Linked(int build, std::uint64_t symbol) override {
        return Program(build).GetLinkedIds(symbol);
    }
    bool HasEntry(int build, std::uint64_t symbol) override { return Program(build).HasLinkedIds(symbol); }
    // No table counts as off, so the callee walk adds no TBR rows then.
    bool TbrOff() override {
        CCallGraphTable* table = CCallGraphTable::Instance();
        return !table || table->IsTBROff();
    }

private:
    static CZpProgram& Program(int build) {
        return build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
    }
};

// Rows of kinds 20-22: nodes that tree items point at for the program's life.
struct TbrRowCache {
    std::mutex lock;
    // Indexed by kind - 20, then by project generation and key: the same key under a new
    // generation gets a node of its own, and older nodes stay valid for items that still point at
    // them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::unique_ptr<CGraphNode>> rows[3];
    std::array<std::unique_ptr<CGraphNode>, 3> markers;
};

TbrRowCache& Cache() {
    static TbrRowCache* cache = new TbrRowCache;  // never freed: items keep pointers
    return *cache;
}

}  // namespace

LinkedSymbolSource& LinkedSymbolSource::Programs() {
    static ProgramLinks links;
    return links;
}

// Finds or creates the node under the lock, one per kind, generation and key. `kind` must be 20 to
// 22, since it is used as an index unchecked. The symbol ids are written when the node is created;
// a later call with the same key leaves them as they are.
const CGraphNode* TbrRowNode(int kind, std::uint64_t key, std::uint64_t symbol1, std::uint64_t symbol2) {
    TbrRowCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto& slot = c.rows[kind - 20][{ProjectOpenGeneration.load(), key}];
    if (!slot) {
        slot = std::make_unique<CGraphNode>();
        slot->kind = kind;
        slot->nameId = key;
        slot->key = key;
        slot->symbolId1 = symbol1;
        slot->symbolId2 = symbol2;
    }
    return slot.get();
}

// Markers carry no key, so one node per kind serves every project generation.
const CGraphNode* TbrMarkerNode(int kind) {
    TbrRowCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto& slot = c.markers[kind - 20];
    if (!slot) {
        slot = std::make_unique<CGraphNode>();
        slot->kind = kind;
    }
    return slot.get();
}


ChainWalk::ChainWalk(ChainSink& sink, ChainWalkSettings settings) : sink_(sink), settings_(std::move(settings)) {
    Reset();
}

// The deepest levels start at the limits: with -1 the root at depth 0 raises them to 0, while with
// a limit of 3 they stay 3 even if the chains are shorter. tenMillionAnswered is left alone.
void ChainWalk::Reset() {
    callerVisits = calleeVisits = 0;
    callersCut = calleesCut = false;
    deepestCaller = settings_.callerLimit;
    deepestCallee = settings_.calleeLimit;
    path_.Clear();
}

std::uint16_t ChainWalk::RootMark(const CGraphNode& root) {
    for (const NodeLink& l : root.callers)
        if (l.flags & NodeLink::kReferenceOnly) return kChainMarkReference;
    return 0;
}

// The ids give the first answer: both 2, only the second 1, otherwise 0. A link of one build alone
// overrides it, so a node with both ids reached over a build 2 link yields 1.
int ChainWalk::BuildSelector(const CGraphNode& node, const std::uint8_t* linkFlags) {
    int selector = node.symbolId1 && node.symbolId2 ? 2 : (node.symbolId2 ? 1 : 0);
    if (linkFlags) {
        const bool in1 = *linkFlags & NodeLink::kBuild1, in2 = *linkFlags & NodeLink::kBuild2;
        if (in1 && !in2) selector = 0;
        else if (in2 && !in1) selector = 1;
    }
    return selector;
}

// A cut in the caller count does not end the run: the callees are still counted, and the cut is
// reported if they finish normally. callerVisits runs on over both caller passes, so the bound
// applies to their sum.
int ChainWalk::Count(CGraphNode* root) {
    counting = true;
    Reset();
    const std::uint16_t mark = RootMark(*root);
    int result = ListCallers(0, 0, nullptr, root, 0, false, mark, 0, 0);
    // Only a variable has a member tree: counting a function's chains again
    // would double the store sized from the count (and ask the ten-million
    // question at half the chains).
    if (result == kChainGoOn && root->IsVariableKind()) result = ListCallers(1, 0, nullptr, root, 0, false, mark, 0, 0);
    if (result != kChainGoOn && result != kChainCut) return result;
    if (calleesNext) calleesNext();
    // A cut leaves its chain in path_, and the callee walk would take those nodes for repeats and
    // stop at them.
    path_.Clear();
    const int callees = ListCallees(0, nullptr, root, 0, false, mark);
    return callees == kChainGoOn && result == kChainCut ? kChainCut : callees;
}

int ChainWalk::ListCallerRows(CGraphNode* root) {
    counting = false;
    Reset();
    const std::uint16_t mark = RootMark(*root);
    int result = ListCallers(0, 0, nullptr, root, 0, false, mark, 0, 0);
    // The member pass depends on an earlier counting run, as that is where the container gets
    // filled.
    if (result == kChainGoOn && members && !members->Empty())
        result = ListCallers(1, 0, nullptr, root, 0, false, mark, 0, 0);
    return result;
}

int ChainWalk::ListCalleeRows(CGraphNode* root) {
    counting = false;
    Reset();
    return ListCallees(0, nullptr, root, 0, false, RootMark(*root));
}

// The row goes in before the tests that stop the descent, so a repeated node still shows as a
// leaf: if A calls B and B calls A, the rows are A, B, A and the walk turns back at the second A.
// `stop` likewise gives the node a row but no callees.
int ChainWalk::ListCallees(std::uint32_t parent, const CGraphNode* parentNode, CGraphNode* node, int depth,
                           bool stop, std::uint16_t mark) {
    if (Cancelled()) return kChainCancelled;
    ++calleeVisits;
    std::uint32_t item = 0;
    if (!counting) {
        item = sink_.Insert(0, parent, node);
        if (!item) return kChainNoStorage;
        if (mark) sink_.OrMark(0, item, mark);
        AddLinkedSymbolRows(item, *node);
        const NodeLink* up = parentNode ? node->FindCallerLink(parentNode) : nullptr;
        sink_.CountRow(0, *node, BuildSelector(*node, up ? &up->flags : nullptr));
    } else if (calleeVisits == settings_.tenMillion) {
        // Equality: the line and the question come once per count.
        if (output) output(LoadTermString(61282) + LoadTermString(93));
        if (!tenMillionAnswered && ask && !ask(LoadTermString(61282) + LoadTermString(121))) return kChainStopped;
    }
    // The visit that reaches the bound has its row already: with a bound of 3 the third row stands
    // and the walk ends there.
    if (Bound() && calleeVisits >= Bound()) {
        calleesCut = true;
        return kChainCut;
    }
    if (depth > deepestCallee) deepestCallee = depth;
    const int limit = settings_.calleeLimit;
    if ((limit >= 0 && std::abs(depth) >= limit) || stop || path_.Contains(node)) return kChainGoOn;
    path_.Push(node);
    for (std::size_t i = 0; i < node->callees.size(); ++i) {
        const NodeLink link = node->callees[i];
        CGraphNode* callee = link.node;
        if (!callee || callee == node) continue;  // direct recursion
        bool ends = false;
        // With a filter for this direction, callees outside it are dropped with all that lies
        // below them, and those inside end their chain.
        if (!settings_.filter.empty() && settings_.filterDirection == 0) {
            if (!settings_.filter.count(callee->key)) continue;
            ends = true;
        }
        std::uint16_t m = 0;
        if (link.flags & NodeLink::kReferenceOnly) m |= kChainMarkReference;
        if ((link.flags & NodeLink::kCall) && related && related(*node, *callee)) m |= kChainMarkRelated;
        const int r = ListCallees(item, node, callee, depth + 1, ends, m);
        if (r != kChainGoOn) return r;
    }
    path_.Pop();
    return kChainGoOn;
}

// Mirror of ListCallees for callers, with two more inputs: `access` from 1 to 4 becomes a mark on
// the row, and a nonzero `memberLimit` is the depth whose nodes get a row without their callers.
int ChainWalk::ListCallers(int tree, std::uint32_t parent, const CGraphNode* parentNode, CGraphNode* node,
                           int depth, bool stop, std::uint16_t mark, int access, int memberLimit) {
    if (Cancelled()) return kChainCancelled;
    // In a listing, parent 0 means the root. A count keeps every item at 0, so there the test
    // holds at each depth; rootIsVariable matters to the listing alone.
    if (parent == 0 && node->IsVariableKind()) {
        if (tree == 1) {
            if (counting) {
                if (members) members->Check(node);
            } else if (!members || members->Empty()) {
                return kChainGoOn;
            }
        }
        rootIsVariable = true;
    } else if (parent == 0) {
        rootIsVariable = false;
    }
    ++callerVisits;
    std::uint32_t item = 0;
    if (!counting) {
        item = sink_.Insert(tree, parent, node);
        if (!item) return kChainNoStorage;
        static constexpr std::uint16_t kAccessMarks[] = {0, kChainMarkRead, kChainMarkWrite, kChainMarkReadWrite,
                                                          kChainMarkReference};
        if (access >= 1 && access <= 4) mark |= kAccessMarks[access];
        if (mark) sink_.OrMark(tree, item, mark);
        const NodeLink* down = parentNode ? node->FindCalleeLink(parentNode) : nullptr;
        sink_.CountRow(tree, *node, BuildSelector(*node, down ? &down->flags : nullptr));
        // The member source takes over below the first row of the second tree, so the general
        // descent is skipped. This relies on the sink numbering its first item 1.
        if (tree == 1 && item == 1 && members && !members->Empty()) return members->Build(*this, item, node, depth);
    } else if (callerVisits == settings_.tenMillion) {
        if (output) output(LoadTermString(61281) + LoadTermString(93));
        if (ask && !ask(LoadTermString(61281) + LoadTermString(121))) return kChainStopped;
        // Count goes on to the callees with this set, so the question is not put a second time.
        tenMillionAnswered = true;
    }
    if (Bound() && callerVisits >= Bound()) {
        callersCut = true;
        return kChainCut;
    }
    if (depth > deepestCaller) deepestCaller = depth;
    const int limit = settings_.callerLimit;
    if ((limit >= 0 && std::abs(depth) >= limit) || stop || path_.Contains(node)) return kChainGoOn;
    path_.Push(node);
    // An accessing function in the member tree: its callers are in the first tree.
    if (memberLimit == 0 || memberLimit != depth) {
        for (std::size_t i = 0; i < node->callers.size(); ++i) {
            const NodeLink link = node->callers[i];
            CGraphNode* caller = link.node;
            if (!caller || caller == node) continue;
            bool ends = false;
            if (!settings_.filter.empty() && settings_.filterDirection == 1) {
                if (!settings_.filter.count(caller->key)) continue;
                ends = true;
            }
            int callerAccess = 0;
            if (!counting) {
                std::uint16_t m = 0;
                if (link.flags & NodeLink::kReferenceOnly) m |= kChainMarkReference;
                if ((link.flags & NodeLink::kCall) && related && related(*caller, *node)) m |= kChainMarkRelated;
                // The marks of a caller link go on the callee's row, which gathers the bits of all
                // links followed from it; the caller's own row is passed mark 0.
                if (m) sink_.OrMark(tree, item, m);
                if (rootIsVariable && depth == 0 && accessKind) callerAccess = accessKind(*caller, *node);
            }
            const int r = ListCallers(tree, item, node, caller, depth + 1, ends, 0, callerAccess, memberLimit);
            if (r != kChainGoOn) return r;
        }
    }
    path_.Pop();
    return kChainGoOn;
}

// Puts the linked symbols under a callee row as leaves. They add no visit, so neither the count
// nor the bound includes them.
void ChainWalk::AddLinkedSymbolRows(std::uint32_t item, const CGraphNode& node) {
    if (!linked || linked->TbrOff()) return;
    auto insert = [&](const CGraphNode* row) { sink_.Insert(0, item, row); };
    if (!settings_.comparison) {
        if (!node.symbolId1) return;
        const bool entry = linked->HasEntry(0, node.symbolId1);
        for (const ZpSymNode* s : linked->Linked(0, node.symbolId1))
            insert(TbrRowNode(20, s->nameId, s->m_Id, 0));
        if (entry) insert(TbrMarkerNode(20));
        return;
    }
    const std::vector<const ZpSymNode*> one = node.symbolId1 ? linked->Linked(0, node.symbolId1)
                                                             : std::vector<const ZpSymNode*>();
    const std::vector<const ZpSymNode*> two = node.symbolId2 ? linked->Linked(1, node.symbolId2)
                                                             : std::vector<const ZpSymNode*>();
    ZpDiffList pairs;
    ZpDiffList::MergeIds(one, two, pairs);
    // A pair gives one row: 20 when both builds have the link, 21 for the first alone, 22 for the
    // second alone. The marker below follows the same scheme.
    for (const ZpDiffList::Pair& p : pairs.pairs) {
        const auto* l = static_cast<const ZpSymNode*>(p.left);
        const auto* r = static_cast<const ZpSymNode*>(p.right);
        if (l && r) insert(TbrRowNode(20, r->nameId, l->m_Id, r->m_Id));
        else if (l) insert(TbrRowNode(21, l->nameId, l->m_Id, 0));
        else if (r) insert(TbrRowNode(22, r->nameId, 0, r->m_Id));
    }
    const bool e1 = node.symbolId1 && linked->HasEntry(0, node.symbolId1);
    const bool e2 = node.symbolId2 && linked->HasEntry(1, node.symbolId2);
    if (e1 || e2) insert(TbrMarkerNode(e1 && e2 ? 20 : (e1 ? 21 : 22)));
}
