// The call chains of the whole call graph with the largest summed stack use:
// every chain from a function nobody calls down to a function without
// function callees (or to the first node met twice), the N largest kept;
// chains that differ only by steps of no bytes are one chain. The
// calculation runs on the progress dialog's worker thread; the view keeps
// one of these objects and hands it the graph it shows.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CGraphAttribute;
class CGraphNode;
struct NodeLink;
class CProgressDialog;
class QObject;
class QWidget;
class ZepEvent;

// Also what the stack path view lists and stores.
struct CallStackPath {
    std::int32_t total = 0;
    std::vector<std::uint64_t> ids;  // the starting function first
    bool operator==(const CallStackPath&) const = default;
};

// What the last whole-program search could say of its list.
struct StackSearchOutcome {
    bool complete = true;            // false: stopped at its link budget
    std::int64_t linkBudget = 0;     // the budget it had
    std::int64_t upperBound = 0;     // no chain is larger (the components' bound)
    std::int64_t longestAcyclic = 0; // the longest chain without DFS back edges (best of several orders), found first
    std::int32_t largestFound = 0;
};
// The outcome of the search that last ended; the stack path view reads it
// with the chains it is sent.
const StackSearchOutcome& LastStackSearchOutcome();
void SetLastStackSearchOutcome(const StackSearchOutcome& outcome);
// The sentence the pane and the report show for an outcome; empty when the
// search finished.
QString StackSearchNote(const StackSearchOutcome& outcome);

// The most a step can add to a chain: the callee's frame where the caller
// calls its out-of-line copy somewhere (or the graph has no kinds for the
// step), 0 where the caller only holds it inlined.
std::int32_t StackStepBytes(const CGraphAttribute& graph, const CGraphNode& caller, const CGraphNode& callee);

// How a chain can step into a function: calling its out-of-line copy (its
// frame counts) or into an inlined instance (its locals are in the frame of
// the function it is inlined into, the host); a mask, 0 for neither.
enum StepModes : std::uint8_t { kStepOutOfLine = 1, kStepInlined = 2 };
// kinds: the edge of the step; host: the function the caller's code is
// inlined into, none where the caller runs out of line. Where the graph has
// the library's call sites, a call is a step where the caller's code makes
// it in that frame (its own out-of-line code, or its instance inlined into
// the host); otherwise the kinds decide: a call where the edge is one
// anywhere, else inlined.
std::uint8_t ChainStepModes(const CGraphAttribute& graph, std::uint32_t kinds, const CGraphNode* host,
                            const CGraphNode& caller, const CGraphNode& callee);
// Each function's bytes along a chain: the first one's frame, then each
// step's as ChainStepModes allows it, the way that adds most where a step
// can be taken both ways; a last function met before on the chain counts
// its frame again. A chain no way allows (stored by another version)
// counts each step at its most.
std::vector<std::int32_t> ChainStepBytes(const CGraphAttribute& graph, const std::vector<std::uint64_t>& ids);

// The largest halves of the chains through one function, by a bounded
// branch-and-bound walk: callee halves run from the function down to a
// chain's end, caller halves from it up to a function nobody calls (each
// half's ids in walking order, the function first). A half ends where no
// link goes on, at a function met before on it (which it holds again), or at
// its level limit; its total is ChainStepBytes' sum of the half in chain order.
struct StackHalfSearch {
    const CGraphAttribute* graph = nullptr;
    const CGraphNode* start = nullptr;
    bool callers = false;
    int levelLimit = -1;  // nodes a half holds at most; negative: no limit
    // The links a half follows (from the node it is at); none: every link to another function.
    std::function<bool(const CGraphNode*, const NodeLink&)> follows;
    std::size_t keep = 128;
    std::int64_t linkBudget = 4000000;  // 0: no limit
    std::function<bool()> cancelled;

    // Largest first; distinct id sequences.
    std::vector<CallStackPath> halves;
    bool budgetSpent = false;
    bool wasCancelled = false;
    std::uint64_t visits = 0;
    std::int32_t deepest = 0;
    void Run();
};

// How many chains the search keeps: option 139/20. The option store has no
// entry for it, so an empty text (nobody set it) means 20.
int StackTopPathCount();

class StackPathCalculation {
public:
    // The graph the view shows; none: nothing is walked.
    CGraphAttribute* graph = nullptr;
    // Whether the view has a call graph table (no table: no starting function).
    bool hasTable = true;
    // Largest first; kept between calculations, emptied when one starts.
    std::vector<CallStackPath> results;

    // Notification 54. The window asked first (message 1298) answers with the
    // chains it holds; exactly N of them are taken as they are. Otherwise the
    // chains are calculated under a modal progress dialog. Found chains go to
    // every observer with notification 55. N is option 139/20.
    void HandleRequest(QObject* window, QWidget* dialogParent);

    // The worker: 0 after a complete calculation (message 1160 with 1 posted
    // to the dialog), 1 when cancelled. The cancel event and dialog may be none.
    int ThreadEntry_CalcStackPathAll(ZepEvent* cancel, CProgressDialog* dialog);
    // Functions whose callers all only refer to them; tests the event after every node.
    void CollectStackPathRoots(std::vector<CGraphNode*>& roots, ZepEvent* cancel, bool& cancelled);

    // Callee links one calculation may visit (0: no limit). Chains through
    // mutually calling functions are too many to walk them all on a real
    // program; once the budget is spent the largest chains found stand.
    void SetLinkBudget(std::int64_t links) { m_linkBudget = links; }
    // Whether the last calculation stopped at the budget.
    bool BudgetSpent() const { return m_budgetSpent; }
    const StackSearchOutcome& Outcome() const { return m_outcome; }
    static constexpr std::int64_t kDefaultLinkBudget = 4000000;

private:
    struct Held {
        CallStackPath path;
        std::vector<std::uint64_t> signature;  // the functions entered with bytes
    };
    struct PathEntry {
        std::int32_t level = 0;
        std::int32_t stack = 0;  // from the starting function down to this node
        CGraphNode* node = nullptr;
    };
    // 1 chain end, 2 or 5 callees walked (5: the last was a self-call), 3 the
    // node is on the current path already, 7 no graph or cancelled.
    int SearchCallNextNode(CGraphNode* start, ZepEvent* cancel, bool& cancelled);
    // Numbers the nodes, bounds the stack below each and orders the links.
    void PrepareWalk();
    // Records the current path, which ends at the callee just returned.
    void RecordChain(std::int32_t recordingLevel);
    void RememberSuffixes(const std::vector<std::uint64_t>& ids);
    // The longest chain from each root over the calls without the back
    // edges of a DFS, for several DFS orders, and the best chains of the
    // first orders improved a step at a time: real chains, found at once,
    // that lift the threshold.
    // Stops on the cancel event (which the walk after it reads too).
    void SeedAcyclicChains(const std::vector<CGraphNode*>& roots, ZepEvent* cancel);
    void Hold(CallStackPath chain);

    std::size_t m_keep = 0;  // N
    std::size_t m_bound = 3;  // N + 3
    std::int32_t m_threshold = 0;
    bool m_withMemo = false;
    std::vector<PathEntry> m_path;
    // By node number: the node, an upper bound of any chain's stack from it
    // down (itself included), its links in walking order, on the path.
    std::unordered_map<const CGraphNode*, std::uint32_t> m_index;
    std::vector<CGraphNode*> m_nodes;
    std::vector<std::int64_t> m_below;
    std::vector<std::uint32_t> m_order, m_orderStart, m_orderTo;
    std::vector<std::int32_t> m_orderBytes;   // the most each ordered link's step adds
    std::vector<std::uint32_t> m_orderKinds;  // and its edge's kinds
    std::vector<std::uint8_t> m_orderModes;   // ChainStepModes from the caller's out-of-line copy
    // By node number: the callees that code inlined into it calls from its frame.
    std::vector<std::uint32_t> m_hostStart, m_hostTo;
    std::vector<std::uint8_t> m_inCycle;     // in a component of mutually calling functions
    std::vector<std::uint32_t> m_component;  // which, by node number
    std::vector<std::int64_t> m_entered;     // the most a step into the node from its component adds
    std::vector<std::int64_t> m_componentOnPath;  // by component: m_entered of its members on the path
    std::vector<Held> m_held;                // largest first, distinct signatures
    // Nodes outside cycles entered with a signature before: all below them was walked.
    std::unordered_set<std::uint64_t> m_walkedBelow;
    bool m_useWalkedBelow = false;
    StackSearchOutcome m_outcome;
    std::vector<std::uint8_t> m_onPath;
    int m_passedCount = 0;
    bool m_prune = true;  // off while the join memo is kept: it wants every chain
    bool m_firstPass = false;
    // First pass: the largest stacks above each node it was entered with, m_arrivals a node.
    std::vector<std::int64_t> m_arrival;
    std::size_t m_arrivals = 1;
    std::int64_t m_linkBudget = kDefaultLinkBudget;
    std::int64_t m_budget = 0;
    bool m_budgetSpent = false;
    PathEntry m_lastEntered;
    std::map<std::uint64_t, std::vector<CallStackPath>> m_joinMemo;
    int m_nest = 0;
    int m_chains = 0;
};
