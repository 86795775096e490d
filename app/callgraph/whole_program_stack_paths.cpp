#include "callgraph/whole_program_stack_paths.h"

#include <algorithm>
#include <any>
#include <limits>
#include <new>
#include <random>
#include <string>

#include "callgraph/graph_model.h"
#include "callgraph/relation_kinds.h"
#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"
#include "zp_program.h"

namespace {

// Callee links the walk has visited; the cancel event is tested whenever it
// runs out. The first test comes after 10,000 visits of the program's life.
int g_linkCountdown = 10000;
constexpr int kLinksBetweenCancelTests = 100000;
// Self-calls met, in ten-thousands for the trace.
int g_selfCalls = 0;
int g_selfCallTenThousands = 0;

bool Cancelled(ZepEvent* cancel) { return cancel && cancel->IsSignalledNow(); }

bool IsFunctionNodeKind(const CGraphNode* n) { return n->IsFunctionKind(); }

// Largest first; chains of equal totals keep their order of entry.
void SortAndTrim(std::vector<CallStackPath>& list, std::size_t bound) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CallStackPath& a, const CallStackPath& b) { return a.total > b.total; });
    if (list.size() > bound) list.resize(bound);
}

constexpr std::uint32_t kCalm = 0x800;  // a call made by inlined code
constexpr std::uint32_t kOutOfLineCall = kCall | kCalb | kCalx | kCalm;
constexpr std::uint32_t kInlineNesting = kCali | kCaii;

// A step whose edge says nothing of inlining (or nothing at all) is a call.
bool CallsOutOfLine(std::uint32_t kinds) { return (kinds & kOutOfLineCall) || !(kinds & kInlineNesting); }

std::int64_t Frame(const CGraphNode* n) { return std::max<std::int64_t>(n->stackSize, 0); }

StackSearchOutcome g_lastOutcome;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// Components of mutually calling functions (iterative Tarjan) over links
// given by node (start, to, bytes of each step); they come out callees
// first, so a component's bound can use its callees' bounds. below is what a
// chain can add beyond a node once it is entered: exact outside cycles (the
// longest way on), a bound inside them.
// component and entered, where given: each node's component and the most a
// step into it from another member adds (what a chain already holding it
// on its path cannot add again).
void ChainBounds(const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& to,
                 const std::vector<std::int32_t>& bytes, const std::vector<std::int64_t>& frames,
                 std::vector<std::int64_t>& below, std::vector<std::uint8_t>& inCycle,
                 std::vector<std::uint32_t>* componentOf = nullptr, std::vector<std::int64_t>* enteredBy = nullptr) {
    const std::uint32_t count = static_cast<std::uint32_t>(frames.size());
    constexpr std::uint32_t kNone = ~0u;
    std::vector<std::uint32_t> number(count, kNone), low(count, 0), component(count, kNone);
    std::vector<std::uint32_t> stack, members;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;  // node, next link
    std::uint32_t components = 0;
    std::uint32_t counter = 0;
    below.assign(count, 0);
    inCycle.assign(count, 0);
    std::vector<std::int64_t> entered(count, 0);
    for (std::uint32_t root = 0; root < count; ++root) {
        if (number[root] != kNone) continue;
        work.push_back({root, start[root]});
        number[root] = low[root] = counter++;
        stack.push_back(root);
        while (!work.empty()) {
            auto& [v, next] = work.back();
            if (next < start[v + 1]) {
                const std::uint32_t w = to[next++];
                if (number[w] == kNone) {
                    number[w] = low[w] = counter++;
                    stack.push_back(w);
                    work.push_back({w, start[w]});
                } else if (component[w] == kNone) {
                    low[v] = std::min(low[v], number[w]);
                }
                continue;
            }
            const std::uint32_t done = v;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
            if (low[done] != number[done]) continue;
            members.clear();
            std::uint32_t w;
            do {
                w = stack.back();
                stack.pop_back();
                component[w] = components;
                members.push_back(w);
            } while (w != done);
            // A chain takes each member once at most, at the most a step
            // into it from another member adds (nothing where it is only held
            // inlined there), then either one of them a second time at its
            // frame, which closes a cycle and ends it, or the best way out.
            std::int64_t inside = 0, largest = 0, out = 0;
            for (std::uint32_t m : members)
                for (std::uint32_t i = start[m]; i < start[m + 1]; ++i)
                    if (component[to[i]] != components) out = std::max(out, bytes[i] + below[to[i]]);
            if (members.size() == 1) {
                below[done] = out;
            } else {
                for (std::uint32_t m : members) {
                    largest = std::max(largest, frames[m]);
                    inCycle[m] = 1;
                    entered[m] = 0;
                }
                for (std::uint32_t m : members)
                    for (std::uint32_t i = start[m]; i < start[m + 1]; ++i)
                        if (component[to[i]] == components) entered[to[i]] = std::max(entered[to[i]], std::int64_t(bytes[i]));
                for (std::uint32_t m : members) inside += entered[m];
                for (std::uint32_t m : members) below[m] = inside + std::max(largest, out);
            }
            ++components;
        }
    }
    if (componentOf) *componentOf = std::move(component);
    if (enteredBy) *enteredBy = std::move(entered);
}

}  // namespace

const StackSearchOutcome& LastStackSearchOutcome() { return g_lastOutcome; }
void SetLastStackSearchOutcome(const StackSearchOutcome& outcome) { g_lastOutcome = outcome; }

QString StackSearchNote(const StackSearchOutcome& o) {
    if (o.complete) return {};
    return LoadTermString(76)
        .arg(o.linkBudget)
        .arg(o.largestFound)
        .arg(o.longestAcyclic)
        .arg(o.upperBound);
}

std::int32_t StackStepBytes(const CGraphAttribute& graph, const CGraphNode& caller, const CGraphNode& callee) {
    const CEdge* e = graph.FindEdge(caller.key, callee.key);
    return CallsOutOfLine(e ? e->kinds : 0) ? static_cast<std::int32_t>(Frame(&callee)) : 0;
}

std::uint8_t ChainStepModes(const CGraphAttribute& graph, std::uint32_t kinds, const CGraphNode* host,
                            const CGraphNode& caller, const CGraphNode& callee) {
    // Without sites a step is known by its kinds alone: a call where it is
    // one anywhere.
    if (graph.callSites.empty()) return CallsOutOfLine(kinds) ? kStepOutOfLine : kStepInlined;
    std::uint8_t modes = kinds & kInlineNesting ? kStepInlined : 0;
    const CGraphNode& frame = host ? *host : caller;
    if (CallsOutOfLine(kinds) && graph.callSites.count({frame.key, caller.key, callee.key})) modes |= kStepOutOfLine;
    return modes;
}

namespace {

// The bytes of each step of a chain, the way ChainStepModes allows that adds
// most: over the chain's positions, each state is where the code runs (the
// host's position, or its own where it is out of line). False when no way
// is allowed.
bool BestChainBytes(const CGraphAttribute& graph, const std::vector<std::uint64_t>& ids, std::vector<std::int32_t>& bytes) {
    struct State {
        std::size_t host;
        std::int64_t sum;
        std::size_t from;  // the state before, in the previous position's list
    };
    const std::size_t n = ids.size();
    std::vector<const CGraphNode*> nodes(n);
    for (std::size_t i = 0; i < n; ++i) nodes[i] = graph.FindNode(ids[i]);
    std::vector<std::vector<State>> states(n);
    if (n == 0) return true;
    states[0].push_back({0, nodes[0] ? Frame(nodes[0]) : 0, 0});
    for (std::size_t i = 1; i < n; ++i) {
        const CGraphNode* n1 = nodes[i];
        const CGraphNode* n0 = nodes[i - 1];
        auto add = [&](std::size_t host, std::int64_t sum, std::size_t from) {
            for (State& s : states[i])
                if (s.host == host) {
                    if (sum > s.sum) s = {host, sum, from};
                    return;
                }
            states[i].push_back({host, sum, from});
        };
        for (std::size_t k = 0; k < states[i - 1].size(); ++k) {
            const State& s = states[i - 1][k];
            if (!n1 || !n0) {
                add(i, s.sum, k);  // a function the graph lost: nothing known of the step
                continue;
            }
            const CEdge* e = graph.FindEdge(n0->key, n1->key);
            const std::uint8_t modes =
                ChainStepModes(graph, e ? e->kinds : 0, s.host == i - 1 ? nullptr : nodes[s.host], *n0, *n1);
            const bool closes = i + 1 == n && std::find(ids.begin(), ids.end() - 1, ids[i]) != ids.end() - 1;
            if (closes && modes) add(i, s.sum + Frame(n1), k);
            else if (modes & kStepOutOfLine) add(i, s.sum + Frame(n1), k);
            if (!closes && (modes & kStepInlined)) add(s.host, s.sum, k);
        }
        if (states[i].empty()) return false;
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < states[n - 1].size(); ++k)
        if (states[n - 1][k].sum > states[n - 1][best].sum) best = k;
    bytes.assign(n, 0);
    for (std::size_t i = n; i-- > 0;) {
        const State& s = states[i][best];
        const std::int64_t before = i ? states[i - 1][s.from].sum : 0;
        bytes[i] = static_cast<std::int32_t>(s.sum - before);
        best = s.from;
    }
    return true;
}

}  // namespace

std::vector<std::int32_t> ChainStepBytes(const CGraphAttribute& graph, const std::vector<std::uint64_t>& ids) {
    std::vector<std::int32_t> bytes;
    if (BestChainBytes(graph, ids, bytes)) return bytes;
    bytes.clear();
    const CGraphNode* before = nullptr;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CGraphNode* n = graph.FindNode(ids[i]);
        bytes.push_back(!n ? 0 : !before ? static_cast<std::int32_t>(Frame(n)) : StackStepBytes(graph, *before, *n));
        before = n;
    }
    return bytes;
}

int StackTopPathCount() {
    const QString text = ProjectManager::Instance().GetOption(opt::kStackPathCount).trimmed();
    return text.isEmpty() ? 20 : text.toInt();
}

void StackPathCalculation::CollectStackPathRoots(std::vector<CGraphNode*>& roots, ZepEvent* cancel,
                                                 bool& cancelled) {
    roots.clear();
    if (!hasTable || !graph) return;
    for (auto& [key, node] : graph->nodes) {
        CGraphNode* n = node.get();
        if (IsFunctionNodeKind(n)) {
            bool uncalled = true;
            for (const NodeLink& l : n->callers) uncalled = uncalled && (l.flags & NodeLink::kReferenceOnly);
            if (uncalled) roots.push_back(n);
        }
        if (Cancelled(cancel)) {
            cancelled = true;
            return;
        }
    }
}

void StackPathCalculation::PrepareWalk() {
    m_index.clear();
    m_nodes.clear();
    m_below.clear();
    m_order.clear();
    m_orderTo.clear();
    m_orderStart.clear();
    m_orderBytes.clear();
    m_orderKinds.clear();
    m_orderModes.clear();
    m_hostStart.clear();
    m_hostTo.clear();
    m_inCycle.clear();
    m_onPath.clear();
    if (!graph) return;
    for (auto& [key, node] : graph->nodes) {
        m_index.emplace(node.get(), static_cast<std::uint32_t>(m_nodes.size()));
        m_nodes.push_back(node.get());
    }
    const std::size_t count = m_nodes.size();
    auto walked = [](const CGraphNode* from, const NodeLink& l) {
        return l.node && l.node != from && l.node->IsFunctionKind() && !(l.flags & NodeLink::kReferenceOnly);
    };
    // The links the walk follows, by node number, with their steps' bytes.
    std::vector<std::uint32_t> start(count + 1, 0), to;
    std::vector<std::int32_t> bytes;
    for (std::size_t v = 0; v < count; ++v) {
        for (const NodeLink& l : m_nodes[v]->callees)
            if (walked(m_nodes[v], l)) {
                to.push_back(m_index.at(l.node));
                bytes.push_back(StackStepBytes(*graph, *m_nodes[v], *l.node));
            }
        start[v + 1] = static_cast<std::uint32_t>(to.size());
    }
    std::vector<std::int64_t> frames(count);
    for (std::size_t v = 0; v < count; ++v) frames[v] = Frame(m_nodes[v]);
    ChainBounds(start, to, bytes, frames, m_below, m_inCycle, &m_component, &m_entered);
    m_componentOnPath.assign(count, 0);
    // Each node's links, the most promising first; the rest keep their order.
    m_orderStart.assign(count + 1, 0);
    std::vector<std::int64_t> promise;
    for (std::size_t v = 0; v < count; ++v) {
        const CGraphNode* n = m_nodes[v];
        const std::size_t first = m_order.size();
        promise.assign(n->callees.size(), -1);
        for (std::uint32_t i = 0, k = start[v]; i < n->callees.size(); ++i) {
            m_order.push_back(i);
            if (walked(n, n->callees[i])) {
                promise[i] = bytes[k] + m_below[to[k]];
                ++k;
            }
        }
        std::stable_sort(m_order.begin() + static_cast<std::ptrdiff_t>(first), m_order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return promise[a] > promise[b]; });
        m_orderStart[v + 1] = static_cast<std::uint32_t>(m_order.size());
    }
    // The callee's number and the step's bytes beside each ordered link, for the walk's inner loop.
    m_orderTo.resize(m_order.size());
    m_orderBytes.assign(m_order.size(), 0);
    m_orderKinds.assign(m_order.size(), 0);
    m_orderModes.assign(m_order.size(), 0);
    for (std::size_t v = 0; v < count; ++v)
        for (std::uint32_t i = m_orderStart[v]; i < m_orderStart[v + 1]; ++i) {
            const CGraphNode* callee = m_nodes[v]->callees[m_order[i]].node;
            const auto found = callee ? m_index.find(callee) : m_index.end();
            m_orderTo[i] = found == m_index.end() ? ~0u : found->second;
            if (found == m_index.end()) continue;
            const CEdge* e = graph->FindEdge(m_nodes[v]->key, callee->key);
            m_orderKinds[i] = e ? e->kinds : 0;
            m_orderBytes[i] = CallsOutOfLine(m_orderKinds[i]) ? static_cast<std::int32_t>(Frame(callee)) : 0;
            m_orderModes[i] = ChainStepModes(*graph, m_orderKinds[i], nullptr, *m_nodes[v], *callee);
        }
    // The calls code inlined into a function makes from its frame.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hostCalls;
    for (const CGraphAttribute::CallSite& site : graph->callSites) {
        if (site.host == site.caller || site.host == site.callee) continue;
        const CGraphNode* host = graph->FindNode(site.host);
        const CGraphNode* caller = graph->FindNode(site.caller);
        const CGraphNode* callee = graph->FindNode(site.callee);
        if (!host || !caller || !callee || !callee->IsFunctionKind()) continue;
        const CEdge* e = graph->FindEdge(site.caller, site.callee);
        if (!e || !CallsOutOfLine(e->kinds) ||
            std::none_of(caller->callees.begin(), caller->callees.end(),
                         [&](const NodeLink& l) { return l.node == callee && walked(caller, l); }))
            continue;
        hostCalls.emplace_back(m_index.at(host), m_index.at(callee));
    }
    std::sort(hostCalls.begin(), hostCalls.end());
    hostCalls.erase(std::unique(hostCalls.begin(), hostCalls.end()), hostCalls.end());
    m_hostStart.assign(count + 1, 0);
    m_hostTo.clear();
    for (const auto& [h, c] : hostCalls) {
        ++m_hostStart[h + 1];
        m_hostTo.push_back(c);
    }
    for (std::size_t v = 0; v < count; ++v) m_hostStart[v + 1] += m_hostStart[v];
    m_onPath.assign(count, 0);
}

int StackPathCalculation::SearchCallNextNode(CGraphNode* start, ZepEvent* cancel, bool& cancelled) {
    struct Frame {
        std::uint32_t node;
        std::int32_t level;
        std::int32_t stack;  // from the starting function down to this node, itself included
        std::uint32_t next;
        std::uint64_t signature;  // hash of the functions entered with bytes so far
        std::uint32_t host;       // the node's own number out of line, else the function it is inlined into
        std::uint32_t inlinedNext = ~0u;  // a link taken out of line, to take into its inlined instance next
        int result = 1;
        bool stop = false;
    };
    std::vector<Frame> frames;
    // Pushes the node's entry; a code when the node returns at once.
    auto enter = [&](std::uint32_t v, std::int32_t level, std::int32_t stackAbove, std::int32_t bytes,
                     std::uint64_t signature, std::uint32_t host) -> int {
        if (!graph) return 7;
        CGraphNode* n = m_nodes[v];
        // A chain that comes back to a function counts its own frame again,
        // whatever the step that names it.
        if (m_onPath[v]) bytes = static_cast<std::int32_t>(::Frame(n));
        m_path.push_back({level, stackAbove + bytes, n});
        m_lastEntered = m_path.back();
        if (m_onPath[v]) return 3;  // the entry stays for the caller to read
        m_onPath[v] = 1;
        if (m_inCycle[v]) m_componentOnPath[m_component[v]] += m_entered[v];
        ++m_passedCount;
        ++m_nest;
        frames.push_back(
            {v, level, stackAbove + bytes, m_orderStart[v], bytes ? Mix(signature, n->key) : signature, host});
        return 0;
    };
    // What the frame on top does with a callee's code; false to end the walk.
    auto returned = [&](int code) {
        if (cancelled) return false;
        // A walk given up midway ends no chain: its last node may have callees.
        if (m_budgetSpent) return true;
        if (code == 1 || code == 3) {
            if (code == 1) m_path.push_back(m_lastEntered);
            RecordChain(frames.back().level);
            m_path.pop_back();
        }
        return true;
    };

    auto found = m_index.find(start);
    if (!graph || found == m_index.end()) return 7;
    const int first =
        enter(found->second, 0, 0, static_cast<std::int32_t>(::Frame(start)), Mix(0, start->key), found->second);
    if (first) return first;
    int last = 1;
    while (!frames.empty()) {
        Frame& f = frames.back();
        CGraphNode* node = m_nodes[f.node];
        if (f.stop || (f.inlinedNext == ~0u && f.next >= m_orderStart[f.node + 1])) {
            --m_nest;
            m_onPath[f.node] = 0;
            if (m_inCycle[f.node]) m_componentOnPath[m_component[f.node]] -= m_entered[f.node];
            --m_passedCount;
            m_path.pop_back();
            last = f.result;
            frames.pop_back();
            if (frames.empty()) break;
            if (!returned(last)) return 7;
            continue;
        }
        const bool inlinedAgain = f.inlinedNext != ~0u;
        const std::uint32_t at = inlinedAgain ? f.inlinedNext : f.next++;
        f.inlinedNext = ~0u;
        const std::uint32_t index = m_order[at];
        CGraphNode* callee = node->callees[index].node;
        const std::uint8_t linkFlags = node->callees[index].flags;
        if (--g_linkCountdown <= 0) {
            g_linkCountdown = kLinksBetweenCancelTests;
            if (Cancelled(cancel)) {
                cancelled = true;
                f.stop = true;
                continue;
            }
        }
        if (m_budget > 0 && --m_budget == 0) {
            // Spent: what was found stands; the rest of the walk is given up.
            m_budgetSpent = true;
            for (Frame& each : frames) each.stop = true;
            continue;
        }
        if (m_budgetSpent) continue;
        if (!callee) continue;
        if (callee == node) {
            f.result = 5;
            if (++g_selfCalls > 10000) {
                g_selfCalls = 0;
                ++g_selfCallTenThousands;
                WriteLog("[SearchCallNextNode] SelfRecursion nest(%d)-passidnum(%d) id=0x%llx level=%d, iCall=%d, "
                         "StackSize = %d, count=%dx10,000",
                         m_nest, m_passedCount, static_cast<unsigned long long>(node->key), f.level,
                         static_cast<int>(index), f.stack, g_selfCallTenThousands);
            }
            continue;
        }
        if (!IsFunctionNodeKind(callee) || (linkFlags & NodeLink::kReferenceOnly)) continue;
        f.result = 2;
        const std::uint32_t c = m_orderTo[at];
        if (c == ~0u) continue;  // a link out of the graph
        const std::int32_t above = f.stack;
        const std::uint8_t modes = f.host == f.node ? m_orderModes[at]
                                                    : ChainStepModes(*graph, m_orderKinds[at], m_nodes[f.host], *node, *callee);
        if (!modes) continue;
        // A step both ways is taken out of line first, then into the inlined
        // instance, whose calls are its host's.
        const bool outOfLine = !inlinedAgain && (modes & kStepOutOfLine);
        if (outOfLine && (modes & kStepInlined) && !m_onPath[c]) f.inlinedNext = at;
        const std::uint32_t host = outOfLine ? c : f.host;
        const std::int32_t bytes = m_onPath[c] || outOfLine ? static_cast<std::int32_t>(::Frame(callee)) : 0;
        // Nothing below the callee can reach the full list's smallest total.
        // Members of its component already on the path add nothing again.
        if (m_prune && m_held.size() >= m_bound &&
            above + bytes + m_below[c] - (m_inCycle[c] ? m_componentOnPath[m_component[c]] : 0) <= m_threshold)
            continue;
        // The first pass enters a function only with more stack above it than
        // any way in before: quick, and what it finds lifts the threshold.
        if (m_firstPass) {
            // Each function keeps the m_arrivals largest stacks it was entered with.
            std::int64_t* arrived = &m_arrival[std::size_t(c) * m_arrivals];
            if (above <= arrived[m_arrivals - 1]) continue;
            std::size_t at = m_arrivals - 1;
            for (; at > 0 && arrived[at - 1] < above; --at) arrived[at] = arrived[at - 1];
            arrived[at] = above;
        }
        // Outside cycles all below a function is the same whatever the way in:
        // a second way in with the same signature finds the same chains again.
        if (m_useWalkedBelow && !m_inCycle[c]) {
            const std::uint64_t signature = bytes ? Mix(f.signature, callee->key) : f.signature;
            const std::uint64_t key = Mix(Mix(signature, 0x5157ull + c), host);
            // Up to some 4 M ways in are remembered (about 200 MB at most).
            if (m_walkedBelow.size() < (std::size_t(1) << 22) ? !m_walkedBelow.insert(key).second
                                                              : m_walkedBelow.count(key) != 0)
                continue;
        }
        const int code = enter(c, f.level + 1, above, bytes, f.signature, host);
        if (code && !returned(code)) return 7;
    }
    return cancelled ? 7 : last;
}

void StackPathCalculation::Hold(CallStackPath chain) {
    Held held;
    held.signature.push_back(chain.ids.front());
    const std::vector<std::int32_t> bytes = ChainStepBytes(*graph, chain.ids);
    // Walked into an inlined instance where the same functions can also be
    // entered out of line, the chain counts the way that adds most.
    chain.total = 0;
    for (std::int32_t b : bytes) chain.total += b;
    for (std::size_t i = 1; i < chain.ids.size(); ++i)
        if (bytes[i]) held.signature.push_back(chain.ids[i]);
    for (Held& h : m_held)
        if (h.signature == held.signature) {
            // One chain: the fewer steps name it.
            if (chain.ids.size() < h.path.ids.size()) h.path = std::move(chain);
            return;
        }
    held.path = std::move(chain);
    m_held.push_back(std::move(held));
    std::stable_sort(m_held.begin(), m_held.end(),
                     [](const Held& a, const Held& b) { return a.path.total > b.path.total; });
    if (m_held.size() > m_bound) m_held.resize(m_bound);
    if (m_held.size() >= m_bound) m_threshold = m_held.back().path.total;
    ++m_chains;
}

void StackPathCalculation::RecordChain(std::int32_t recordingLevel) {
    // The current path runs from the starting function to the callee.
    CallStackPath chain;
    chain.total = m_path.back().stack;
    chain.ids.reserve(m_path.size());
    for (const PathEntry& e : m_path) chain.ids.push_back(e.node->key);
    if (m_held.size() < m_bound || chain.total >= m_threshold) {
        if (m_withMemo) {
            results.push_back(chain);
            SortAndTrim(results, m_bound);
        } else {
            Hold(chain);
        }
    }
    if (m_withMemo && recordingLevel != 0) RememberSuffixes(chain.ids);
}

void StackPathCalculation::SeedAcyclicChains(const std::vector<CGraphNode*>& roots, ZepEvent* cancel) {
    // The calls without the back edges of a DFS leave a graph without
    // cycles, whose longest way down from each root is quick to find. Which
    // calls are back edges depends on the order the DFS takes roots and
    // callees in, so a few orders are tried and the best ways of each held.
    // Steps into inlined code stay out: they add nothing and only repeat the
    // calls of the function they are inlined into.
    const std::uint32_t count = static_cast<std::uint32_t>(m_nodes.size());
    constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::min();
    auto usable = [&](std::uint32_t v, std::uint32_t i) {
        const NodeLink& l = m_nodes[v]->callees[m_order[i]];
        return m_orderTo[i] != ~0u && l.node != m_nodes[v] && IsFunctionNodeKind(l.node) &&
               !(l.flags & NodeLink::kReferenceOnly);
    };
    auto calls = [&](std::uint32_t v, std::uint32_t i) { return usable(v, i) && (m_orderModes[i] & kStepOutOfLine); };
    // Links numbered past the ordered ones are calls that inlined code makes from the node's frame.
    const std::uint32_t hostLinks = static_cast<std::uint32_t>(m_order.size());
    std::vector<std::uint32_t> dagStart(count + 1, 0), base;
    for (std::uint32_t v = 0; v < count; ++v) {
        for (std::uint32_t i = m_orderStart[v]; i < m_orderStart[v + 1]; ++i)
            if (calls(v, i)) base.push_back(i);
        for (std::uint32_t j = m_hostStart[v]; j < m_hostStart[v + 1]; ++j) base.push_back(hostLinks + j);
        dagStart[v + 1] = static_cast<std::uint32_t>(base.size());
    }
    std::vector<std::uint32_t> links;  // each node's calls in this DFS order
    auto degree = [&](std::uint32_t v) { return dagStart[v + 1] - dagStart[v]; };
    auto link = [&](std::uint32_t v, std::uint32_t k, std::uint32_t& i) -> bool {
        i = links[dagStart[v] + k];
        return true;
    };
    auto target = [&](std::uint32_t i) { return i >= hostLinks ? m_hostTo[i - hostLinks] : m_orderTo[i]; };
    auto stepBytes = [&](std::uint32_t i) { return i >= hostLinks ? Frame(m_nodes[m_hostTo[i - hostLinks]]) : m_orderBytes[i]; };
    // The inlined instances from host h down to one whose code calls c from h's frame.
    std::vector<std::uint32_t> seen, parent;
    auto inlinedWay = [&](std::uint32_t h, std::uint32_t c, std::vector<std::uint32_t>& way) -> bool {
        seen.assign(1, h);
        parent.assign(1, ~0u);
        for (std::size_t at = 0; at < seen.size() && seen.size() < 256; ++at) {
            const std::uint32_t v = seen[at];
            for (std::uint32_t i = m_orderStart[v]; i < m_orderStart[v + 1]; ++i) {
                if (!usable(v, i)) continue;
                const std::uint32_t w = m_orderTo[i];
                if (std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
                const std::uint8_t modes =
                    v == h ? m_orderModes[i] : ChainStepModes(*graph, m_orderKinds[i], m_nodes[h], *m_nodes[v], *m_nodes[w]);
                if (!(modes & kStepInlined)) continue;
                seen.push_back(w);
                parent.push_back(static_cast<std::uint32_t>(at));
                bool calls = false;
                for (std::uint32_t k = m_orderStart[w]; k < m_orderStart[w + 1] && !calls; ++k)
                    calls = usable(w, k) && m_orderTo[k] == c &&
                            (ChainStepModes(*graph, m_orderKinds[k], m_nodes[h], *m_nodes[w], *m_nodes[c]) & kStepOutOfLine);
                if (!calls) continue;
                way.clear();
                for (std::uint32_t k = static_cast<std::uint32_t>(seen.size() - 1); k != 0; k = parent[k]) way.push_back(seen[k]);
                std::reverse(way.begin(), way.end());
                way.push_back(c);
                return true;
            }
        }
        return false;
    };
    std::vector<std::uint32_t> way;
    std::vector<std::uint32_t> rootOrder;
    for (CGraphNode* root : roots) rootOrder.push_back(m_index.at(root));
    std::vector<std::int64_t> longest(count);
    std::vector<std::uint32_t> bestLink(count);
    std::vector<std::uint8_t> state(count);  // 1 on the DFS stack, 2 done
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;
    std::vector<std::uint32_t> on;
    std::vector<std::uint8_t> onChain(count, 0);
    std::mt19937 random(0x51ac);
    // Orders: the walk's (the most promising first), reversed, by frame
    // both ways, by key, by name; then seeded shuffles alternating with
    // orders by the longest ways an earlier order found (a little shuffled),
    // which keep what it found and move its back edges: the order just
    // before (a shuffle) or the best order so far, in turn.
    constexpr int kOrders = 32;
    constexpr int kFixedOrders = 6;
    // The best chain of an order is improved after, each step tried over
    // that many orders.
    constexpr int kImproveOrders = 6;
    // Of the orders, the best chains of the first few (the six fixed ones
    // and two shuffles) are improved: on real programs more starts cost time
    // and found no larger chain.
    constexpr std::size_t kImprovedChains = 8;
    std::vector<std::int64_t> before, bestOrder;
    std::int64_t bestTotal = std::numeric_limits<std::int64_t>::min();
    // Names for the order by name; a node without one sorts by its key.
    std::vector<std::string> names(count);
    for (std::uint32_t v = 0; v < count; ++v)
        if (const char* t = m_nodes[v]->nameId ? CZpProgram::IdToStr(m_nodes[v]->nameId, true) : nullptr) names[v] = t;
    auto byName = [&](std::uint32_t x, std::uint32_t y) {
        return names[x] != names[y] ? names[x] < names[y] : m_nodes[x]->key < m_nodes[y]->key;
    };
    // The longest way down from each node reached from starts over the
    // links in their order now, back edges of that DFS left out; nodes of
    // banned are not entered.
    std::int64_t visited = 0;  // links the passes below went through
    auto longestWays = [&](const std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& banned = {}) {
        std::fill(longest.begin(), longest.end(), kUnknown);
        std::fill(bestLink.begin(), bestLink.end(), ~0u);
        std::fill(state.begin(), state.end(), 0);
        for (std::uint32_t w : banned) state[w] = 3;
        for (std::uint32_t r : starts) {
            if (state[r]) continue;
            work.push_back({r, 0});
            state[r] = 1;
            while (!work.empty()) {
                auto& [v, next] = work.back();
                if (next < degree(v)) {
                    std::uint32_t i;
                    if (!link(v, next++, i)) continue;
                    const std::uint32_t w = target(i);
                    if (state[w] == 0) {
                        state[w] = 1;
                        work.push_back({w, 0});
                    }
                    continue;
                }
                const std::uint32_t done = v;
                work.pop_back();
                std::int64_t deepest = 0;
                for (std::uint32_t k = 0; k < degree(done); ++k) {
                    std::uint32_t i;
                    if (!link(done, k, i)) continue;
                    const std::uint32_t w = target(i);
                    if (state[w] != 2) continue;  // a back edge, or a node left out
                    const std::int64_t through = stepBytes(i) + longest[w];
                    if (bestLink[done] == ~0u || through > deepest) {
                        deepest = through;
                        bestLink[done] = i;
                    }
                }
                longest[done] = deepest;
                state[done] = 2;
                visited += degree(done);
            }
        }
    };
    // The chain down from r by the longest ways, after the nodes of above
    // (a chain's first functions, r called from the last of them), held
    // where it is large enough; its total, or -1 where it is no chain.
    auto follow = [&](std::uint32_t r, const std::vector<std::uint32_t>& above, CallStackPath* kept = nullptr) -> std::int64_t {
        std::uint32_t v = r;
        CallStackPath chain;
        for (std::uint32_t w : on) onChain[w] = 0;
        on.clear();
        for (std::uint32_t w : above) {
            chain.ids.push_back(m_nodes[w]->key);
            on.push_back(w);
            onChain[w] = 1;
        }
        chain.ids.push_back(m_nodes[v]->key);
        on.push_back(v);
        onChain[v] = 1;
        bool lost = false;
        while (bestLink[v] != ~0u && !lost) {
            const std::uint32_t i = bestLink[v];
            way.assign(1, target(i));
            if (i >= hostLinks) lost = !inlinedWay(v, target(i), way);
            v = target(i);
            for (std::uint32_t w : way) {
                lost = lost || onChain[w];
                chain.ids.push_back(m_nodes[w]->key);
                on.push_back(w);
                onChain[w] = 1;
            }
        }
        if (lost) return -1;
        // Where only back edges leave, the chain goes on as the walk
        // would: to a function on it (which ends it) or down the first
        // way left it can take.
        std::uint32_t host = v;
        bool ended = false;
        while (!ended) {
            std::uint32_t pick = ~0u, closing = ~0u;
            std::uint8_t pickModes = 0;
            bool callees = false;
            for (std::uint32_t i = m_orderStart[v]; i < m_orderStart[v + 1]; ++i) {
                const NodeLink& l = m_nodes[v]->callees[m_order[i]];
                if (l.node == m_nodes[v]) callees = true;  // a self-calling end is no chain's end
                if (!usable(v, i)) continue;
                callees = true;
                const std::uint8_t modes =
                    host == v ? m_orderModes[i] : ChainStepModes(*graph, m_orderKinds[i], m_nodes[host], *m_nodes[v], *l.node);
                if (!modes) continue;
                if (onChain[m_orderTo[i]]) {
                    closing = i;
                } else if (pick == ~0u) {
                    pick = i;
                    pickModes = modes;
                }
            }
            if (closing != ~0u) pick = closing;
            if (pick == ~0u) {
                ended = !callees;
                break;
            }
            v = m_orderTo[pick];
            chain.ids.push_back(m_nodes[v]->key);
            if (pick == closing) ended = true;
            if (pickModes & kStepOutOfLine) host = v;
            on.push_back(v);
            onChain[v] = 1;
        }
        if (!ended || chain.ids.size() < 2) return -1;
        // Only a chain whose every step some way allows: a total that is not
        // made up of the most of each step.
        std::vector<std::int32_t> bytes;
        if (!BestChainBytes(*graph, chain.ids, bytes)) return -1;
        for (std::int32_t b : bytes) chain.total += b;
        // The outcome's acyclic figure is the orders' own, before any improvement.
        if (above.empty()) m_outcome.longestAcyclic = std::max<std::int64_t>(m_outcome.longestAcyclic, chain.total);
        const std::int64_t total = chain.total;
        if (kept && total > kept->total) *kept = chain;
        if (m_held.size() < m_bound || chain.total > m_threshold) Hold(std::move(chain));
        return total;
    };
    // The best chain of each order, to be improved below.
    std::vector<CallStackPath> candidates;
    for (int order = 0; order < kOrders; ++order) {
        links = base;
        std::vector<std::uint32_t> starts = rootOrder;
        const bool refined = order >= kFixedOrders && order % 2 == 1;
        const std::vector<std::int64_t>& from = refined && order % 4 == 3 && !bestOrder.empty() ? bestOrder : before;
        auto ahead = [&](std::uint32_t i) { return stepBytes(i) + std::max<std::int64_t>(from[target(i)], 0); };
        std::vector<std::int64_t> noise;
        if (refined) {
            noise.resize(links.size());
            for (std::int64_t& n : noise) n = static_cast<std::int64_t>(random() % 64);
        }
        for (std::uint32_t v = 0; v < count; ++v) {
            auto first = links.begin() + dagStart[v], last = links.begin() + dagStart[v + 1];
            auto key = [&](std::uint32_t i) { return Frame(m_nodes[target(i)]); };
            switch (order) {
            case 0: break;
            case 1: std::reverse(first, last); break;
            case 2: std::stable_sort(first, last, [&](std::uint32_t x, std::uint32_t y) { return key(x) > key(y); }); break;
            case 3: std::stable_sort(first, last, [&](std::uint32_t x, std::uint32_t y) { return key(x) < key(y); }); break;
            case 4:
                std::stable_sort(first, last, [&](std::uint32_t x, std::uint32_t y) {
                    return m_nodes[target(x)]->key < m_nodes[target(y)]->key;
                });
                break;
            case 5: std::stable_sort(first, last, [&](std::uint32_t x, std::uint32_t y) { return byName(target(x), target(y)); }); break;
            default:
                if (!refined) {
                    std::shuffle(first, last, random);
                    break;
                }
                for (auto it = first; it != last; ++it) noise[std::size_t(it - links.begin())] += ahead(*it);
                {
                    std::vector<std::pair<std::int64_t, std::uint32_t>> ranked;
                    for (auto it = first; it != last; ++it) ranked.emplace_back(-noise[std::size_t(it - links.begin())], *it);
                    std::sort(ranked.begin(), ranked.end());
                    for (std::size_t k = 0; k < ranked.size(); ++k) first[std::ptrdiff_t(k)] = ranked[k].second;
                }
                break;
            }
        }
        auto byFrame = [&](std::uint32_t x, std::uint32_t y) { return Frame(m_nodes[x]) > Frame(m_nodes[y]); };
        switch (order) {
        case 0: break;
        case 1: std::reverse(starts.begin(), starts.end()); break;
        case 2: std::stable_sort(starts.begin(), starts.end(), byFrame); break;
        case 3: std::stable_sort(starts.rbegin(), starts.rend(), byFrame); break;
        case 4:
            std::stable_sort(starts.begin(), starts.end(),
                             [&](std::uint32_t x, std::uint32_t y) { return m_nodes[x]->key < m_nodes[y]->key; });
            break;
        case 5: std::stable_sort(starts.begin(), starts.end(), byName); break;
        default:
            if (!refined) {
                std::shuffle(starts.begin(), starts.end(), random);
                break;
            }
            std::stable_sort(starts.begin(), starts.end(), [&](std::uint32_t x, std::uint32_t y) {
                return Frame(m_nodes[x]) + from[x] > Frame(m_nodes[y]) + from[y];
            });
            break;
        }
        longestWays(starts);
        before = longest;
        std::int64_t total = std::numeric_limits<std::int64_t>::min();
        for (std::uint32_t r : starts) total = std::max(total, Frame(m_nodes[r]) + longest[r]);
        if (total > bestTotal) {
            bestTotal = total;
            bestOrder = longest;
        }
        CallStackPath bestOfOrder;
        bestOfOrder.total = -1;
        for (std::uint32_t r : starts) {
            if (m_held.size() >= m_bound && Frame(m_nodes[r]) + longest[r] <= m_threshold &&
                Frame(m_nodes[r]) + longest[r] <= bestOfOrder.total)
                continue;
            follow(r, {}, &bestOfOrder);
        }
        if (bestOfOrder.total > 0 && std::find(candidates.begin(), candidates.end(), bestOfOrder) == candidates.end())
            candidates.push_back(std::move(bestOfOrder));
    }
    // The best chain of each order, improved while a step of it leads to a
    // larger chain: from each function it enters out of line, the rest is
    // found again without the functions above, over a few orders and with
    // another step there and the rest kept. Several distinct starts, since
    // each ends at a chain no single step improves, and which one is largest
    // differs from program to program.
    if (candidates.empty()) return;
    if (candidates.size() > kImprovedChains) candidates.resize(kImprovedChains);
    std::vector<std::vector<std::uint32_t>> improveOrders;
    for (int k = 0; k < kImproveOrders; ++k) {
        links = base;
        for (std::uint32_t v = 0; v < count; ++v) {
            auto first = links.begin() + dagStart[v], last = links.begin() + dagStart[v + 1];
            if (k == 1) {
                std::stable_sort(first, last, [&](std::uint32_t x, std::uint32_t y) {
                    return stepBytes(x) + std::max<std::int64_t>(bestOrder[target(x)], 0) >
                           stepBytes(y) + std::max<std::int64_t>(bestOrder[target(y)], 0);
                });
            } else if (k > 1) {
                std::shuffle(first, last, random);
            }
        }
        improveOrders.push_back(links);
    }
    std::vector<std::uint32_t> prefix;
    std::vector<std::int32_t> bytes;
    // The improvement may go through as many links as the walk may visit
    // (a million at least: a few milliseconds), and ends on Cancel: on a
    // large graph with long chains it could otherwise take longer than the
    // walk.
    const std::int64_t spendable =
        visited + (m_linkBudget > 0 ? std::max<std::int64_t>(m_linkBudget, 1 << 20) : std::numeric_limits<std::int64_t>::max() / 2);
    auto spent = [&] {
        if (visited > spendable) return true;
        if (!Cancelled(cancel)) return false;
        visited = std::numeric_limits<std::int64_t>::max();
        return true;
    };
    std::unordered_set<std::uint64_t> tried;
    std::vector<std::uint32_t> chainFirst;
    std::vector<std::uint32_t> numbers;
    for (CallStackPath& chain : candidates) {
        // A rest found again after the same functions is the same rest: once
        // the chain changes at step j, the steps up to j need no new try.
        std::size_t first = 1;
        for (int round = 0; round < 64; ++round) {
            if (!BestChainBytes(*graph, chain.ids, bytes)) break;
            const std::int32_t before = chain.total;
            numbers.clear();
            for (std::uint64_t id : chain.ids) {
                const auto at = m_index.find(graph->FindNode(id));
                if (at == m_index.end()) break;
                numbers.push_back(at->second);
            }
            if (numbers.size() != chain.ids.size()) break;
            // The links with each function's next step on the chain first:
            // a step changed in these keeps the rest of the chain where it can.
            chainFirst = base;
            std::vector<std::uint8_t> leadsOn(numbers.size(), 0);  // the next step is a link of the DAG
            for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
                auto segment = chainFirst.begin() + dagStart[numbers[i]];
                const auto end = chainFirst.begin() + dagStart[numbers[i] + 1];
                const auto next = std::find_if(segment, end, [&](std::uint32_t l) { return target(l) == numbers[i + 1]; });
                if (next == end) continue;
                std::rotate(segment, next, next + 1);
                leadsOn[i] = 1;
            }
            prefix.clear();
            std::size_t i = 0;
            std::int64_t sum = 0;
            std::uint64_t way = 0;
            for (; i + 1 < numbers.size() && chain.total == before; ++i) {
                const std::uint32_t v = numbers[i];
                sum += bytes[i];
                way = Mix(way, v);
                // Nothing below can make the chain larger.
                const bool open = i >= first && bytes[i] > 0 && sum + m_below[v] > before;
                // The rest found again over other orders, unless tried before
                // after the same functions (another chain's start).
                if (open && chain.total == before && !spent() && tried.insert(way).second)
                    for (const std::vector<std::uint32_t>& o : improveOrders) {
                        if (spent()) break;
                        links = o;
                        longestWays({v}, prefix);
                        if (follow(v, prefix, &chain) > before) break;
                    }
                // Another step here, the rest of the chain kept where it can.
                for (std::uint32_t alternative = 1; open && leadsOn[i] && alternative < degree(v) &&
                                                    alternative <= 3 && chain.total == before && !spent();
                     ++alternative) {
                    links = chainFirst;
                    std::swap(links[dagStart[v]], links[dagStart[v] + alternative]);
                    longestWays({v}, prefix);
                    follow(v, prefix, &chain);
                }
                prefix.push_back(v);
            }
            if (chain.total == before) break;
            first = i;
        }
    }
}

void StackPathCalculation::RememberSuffixes(const std::vector<std::uint64_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CGraphNode* n = graph->FindNode(ids[i]);
        if (!n || n->callers.size() < 2 || ids.size() - i < 2) continue;
        CallStackPath suffix;
        suffix.ids.assign(ids.begin() + static_cast<std::ptrdiff_t>(i), ids.end());
        for (std::int32_t b : ChainStepBytes(*graph, suffix.ids)) suffix.total += b;
        auto it = m_joinMemo.find(ids[i]);
        if (it == m_joinMemo.end()) {
            m_joinMemo[ids[i]] = {suffix};
            continue;
        }
        if (std::find(it->second.begin(), it->second.end(), suffix) != it->second.end()) continue;
        it->second.push_back(suffix);
        SortAndTrim(it->second, m_bound);
    }
}

int StackPathCalculation::ThreadEntry_CalcStackPathAll(ZepEvent* cancel, CProgressDialog* dialog) {
    try {
        const int extraMode = ProjectManager::Instance().GetOption(opt::kLogBufferLines).toInt();
        m_withMemo = extraMode == 19992 || extraMode == 19993;
        WriteLog("[StackPathAll] Start Calc.--->>>");
        std::vector<CGraphNode*> roots;
        bool cancelled = false;
        CollectStackPathRoots(roots, cancel, cancelled);
        if (cancelled) {
            WriteLog("[StackPathAll] <<<---Calc Canceled.");
            return 1;
        }
        WriteLog("[StackPathAll] number of root node = %d", static_cast<int>(roots.size()));
        results.clear();
        m_held.clear();
        m_walkedBelow.clear();
        m_useWalkedBelow = false;
        m_outcome = {};
        m_outcome.linkBudget = m_linkBudget;
        m_threshold = 0;
        const int n = StackTopPathCount();
        m_keep = n > 0 ? static_cast<std::size_t>(n) : 0;
        m_bound = m_keep + 3;
        m_joinMemo.clear();
        m_prune = !m_withMemo;
        m_budget = m_linkBudget;
        m_budgetSpent = false;
        PrepareWalk();
        auto bound = [this](CGraphNode* a) { return ::Frame(a) + m_below[m_index.at(a)]; };
        for (CGraphNode* root : roots) m_outcome.upperBound = std::max(m_outcome.upperBound, bound(root));
        // The most promising first: the list fills with large chains early and
        // its threshold cuts the rest short.
        if (m_prune)
            std::stable_sort(roots.begin(), roots.end(),
                             [&](CGraphNode* a, CGraphNode* b) { return bound(a) > bound(b); });
        if (m_prune) {
            SeedAcyclicChains(roots, cancel);
            // The first pass may spend half the budget; the full walk the rest.
            m_budget = m_linkBudget / 2;
            m_firstPass = true;
            // Up to 64 ways into each function, in at most 32 MB.
            m_arrivals = std::clamp<std::size_t>((std::size_t(1) << 22) / std::max<std::size_t>(m_nodes.size(), 1), 1, 64);
            m_arrival.assign(m_nodes.size() * m_arrivals, std::numeric_limits<std::int64_t>::min());
            for (CGraphNode* root : roots) {
                m_path.clear();
                SearchCallNextNode(root, cancel, cancelled);
                if (cancelled || m_budgetSpent) break;
            }
            m_firstPass = false;
            std::vector<std::int64_t>().swap(m_arrival);
            m_budget = m_linkBudget ? m_linkBudget - m_linkBudget / 2 + m_budget : 0;
            m_budgetSpent = false;
            m_useWalkedBelow = true;
            if (cancelled) {
                WriteLog("[StackPathAll] <<<---Calc Canceled.");
                return 1;
            }
        }
        const QString title = LoadTermString(64);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            WriteLog("[StackPathAll] search start node #%d 0x%llx --->>>", static_cast<int>(i + 1),
                     static_cast<unsigned long long>(roots[i]->key));
            if (dialog) {
                SetProgressDialogText(
                    QString::asprintf("%s %d/%d", title.toUtf8().constData(), static_cast<int>(i + 1),
                                      static_cast<int>(roots.size())));
                PostZepMessage(dialog, ZEP_WM_PROGRESS_TEXT, 0, 1);
            }
            m_nest = 0;
            m_chains = 0;
            m_path.clear();
            SearchCallNextNode(roots[i], cancel, cancelled);
            if (cancelled) {
                WriteLog("[StackPathAll] <<<---Calc Canceled.");
                m_joinMemo.clear();
                return 1;
            }
        }
        if (m_budgetSpent)
            WriteLog("[StackPathAll] search budget of %lld link visits spent: the chains are the largest found",
                     static_cast<long long>(m_linkBudget));
        if (!m_withMemo)
            for (Held& h : m_held) results.push_back(std::move(h.path));
        m_held.clear();
        std::unordered_set<std::uint64_t>().swap(m_walkedBelow);
        if (results.size() > m_keep) results.resize(m_keep);
        m_outcome.complete = !m_budgetSpent;
        m_outcome.largestFound = results.empty() ? 0 : results.front().total;
        SetLastStackSearchOutcome(m_outcome);
        if (m_withMemo) {
            results.push_back(CallStackPath());
            std::vector<CallStackPath> joined;
            for (const auto& [id, list] : m_joinMemo) joined.insert(joined.end(), list.begin(), list.end());
            std::stable_sort(joined.begin(), joined.end(),
                             [](const CallStackPath& a, const CallStackPath& b) { return a.total > b.total; });
            results.insert(results.end(), joined.begin(), joined.end());
        }
        m_joinMemo.clear();
        WriteLog("[StackPathAll] <<<---End Calc.");
    } catch (const std::bad_alloc&) {
        m_joinMemo.clear();
        ReportMemoryException("function_call_view::ThreadEntry_CalcStackPathAll", 8887);
    }
    if (dialog) PostZepMessage(dialog, ZEP_WM_PROGRESS_END, 1, 0);
    return 0;
}

void StackPathCalculation::HandleRequest(QObject* window, QWidget* dialogParent) {
    const int n = StackTopPathCount();
    bool answered = false;
    if (window) {
        std::vector<CallStackPath> held;
        const std::intptr_t count = SendZepRequest<ZEP_WM_STACK_TOP_PATHS>(window, held);
        if (count != 0 && static_cast<std::size_t>(std::max(n, 0)) == held.size()) {
            results = std::move(held);
            answered = true;
            // No search ran: nothing is known of how the held list was found.
            SetLastStackSearchOutcome({});
        }
    }
    if (!answered) {
        CProgressDialog dialog(dialogParent);
        dialog.SetMessage(LoadTermString(64));
        ProgressThreadContext context;
        context.owner = this;
        context.dialog = &dialog;
        dialog.SetThreadParam(&context);
        dialog.SetThreadEntry([this](ProgressThreadContext* c) -> unsigned {
            return static_cast<unsigned>(ThreadEntry_CalcStackPathAll(c->stopEvent, c->dialog));
        });
        const int r = dialog.DoModalAndStartThread(true);
        if (r == 2 || r == 3) return;
    }
    if (results.empty()) return;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_STACK_PATH_COMPUTED>(results, ZEP_OBSERVER_ALL, false, 0);
}

void StackHalfSearch::Run() {
    halves.clear();
    budgetSpent = wasCancelled = false;
    visits = 0;
    deepest = 0;
    if (!graph || !start) return;
    auto follows_ = [&](const CGraphNode* from, const NodeLink& l) {
        if (!l.node || l.node == from) return false;
        return follows ? follows(from, l) : l.node->IsFunctionKind() && !(l.flags & NodeLink::kReferenceOnly);
    };
    // The functions the walk reaches, numbered from the start, with their
    // links and the bytes of each step in chain order.
    std::unordered_map<const CGraphNode*, std::uint32_t> index{{start, 0}};
    std::vector<const CGraphNode*> nodes{start};
    std::vector<std::uint32_t> linkStart{0}, to;
    std::vector<std::int32_t> bytes;
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        const CGraphNode* n = nodes[v];
        for (const NodeLink& l : callers ? n->callers : n->callees) {
            if (!follows_(n, l)) continue;
            const auto [at, added] = index.try_emplace(l.node, static_cast<std::uint32_t>(nodes.size()));
            if (added) nodes.push_back(l.node);
            to.push_back(at->second);
            bytes.push_back(callers ? StackStepBytes(*graph, *l.node, *n) : StackStepBytes(*graph, *n, *l.node));
        }
        linkStart.push_back(static_cast<std::uint32_t>(to.size()));
    }
    const std::size_t count = nodes.size();
    std::vector<std::int64_t> frames(count), below;
    std::vector<std::uint8_t> inCycle;
    for (std::size_t v = 0; v < count; ++v) frames[v] = Frame(nodes[v]);
    ChainBounds(linkStart, to, bytes, frames, below, inCycle);
    // A caller half adds its top function's frame: no more than the largest.
    const std::int64_t topFrame = callers ? *std::max_element(frames.begin(), frames.end()) : 0;
    // Each node's links, the most promising first.
    std::vector<std::uint32_t> order(to.size());
    for (std::size_t v = 0; v < count; ++v) {
        for (std::uint32_t i = linkStart[v]; i < linkStart[v + 1]; ++i) order[i] = i;
        std::stable_sort(order.begin() + linkStart[v], order.begin() + linkStart[v + 1], [&](std::uint32_t a, std::uint32_t b) {
            return bytes[a] + below[to[a]] > bytes[b] + below[to[b]];
        });
    }

    std::int64_t threshold = std::numeric_limits<std::int64_t>::min();
    auto full = [&] { return halves.size() >= keep; };
    struct Step {
        std::uint32_t node, next;
        std::int64_t sum;  // callee halves: the start's frame and the steps; caller halves: the steps
    };
    std::vector<Step> path;
    std::vector<std::uint8_t> on(count, 0);
    auto record = [&](std::int64_t total, std::uint32_t repeated) {
        if (full() && total <= threshold) return;
        CallStackPath half;
        half.total = static_cast<std::int32_t>(total);
        half.ids.reserve(path.size() + 1);
        for (const Step& s : path) half.ids.push_back(nodes[s.node]->key);
        if (repeated != ~0u) half.ids.push_back(nodes[repeated]->key);
        // Equal totals keep the order they were found in.
        const auto at = std::upper_bound(halves.begin(), halves.end(), half.total,
                                         [](std::int32_t t, const CallStackPath& h) { return t > h.total; });
        halves.insert(at, std::move(half));
        if (halves.size() > keep) halves.pop_back();
        if (full()) threshold = halves.back().total;
    };
    // The total of the half ending at the top of the path, or at a function
    // met before on it (repeated).
    auto totalOf = [&](std::uint32_t repeated, std::int32_t step) -> std::int64_t {
        const Step& top = path.back();
        if (!callers) return repeated == ~0u ? top.sum : top.sum + frames[repeated];
        if (repeated == ~0u) return top.sum + frames[top.node];
        std::int64_t total = top.sum + step + frames[repeated];
        // Back at the start: the chain ends on it and counts its frame, not the first step.
        if (repeated == 0) total += frames[0] - (path[1].sum - path[0].sum);
        return total;
    };
    path.push_back({0, linkStart[0], callers ? 0 : frames[0]});
    on[0] = 1;
    while (!path.empty()) {
        Step& s = path.back();
        const std::size_t depth = path.size() - 1;
        deepest = std::max<std::int32_t>(deepest, static_cast<std::int32_t>(depth));
        const bool open = levelLimit < 0 || depth + 1 < static_cast<std::size_t>(levelLimit);
        const bool ends = !open || linkStart[s.node] == linkStart[s.node + 1];
        if (ends || s.next >= linkStart[s.node + 1] || budgetSpent || wasCancelled) {
            if (ends && s.next == linkStart[s.node] && path.size() >= 2 && !budgetSpent && !wasCancelled)
                record(totalOf(~0u, 0), ~0u);
            if (!open && linkStart[s.node] != linkStart[s.node + 1])
                deepest = std::max<std::int32_t>(deepest, static_cast<std::int32_t>(depth + 1));
            on[s.node] = 0;
            path.pop_back();
            continue;
        }
        const std::uint32_t i = order[s.next++];
        ++visits;
        if (cancelled && cancelled()) {
            wasCancelled = true;
            continue;
        }
        if (linkBudget > 0 && static_cast<std::int64_t>(visits) >= linkBudget) {
            budgetSpent = true;
            continue;
        }
        const std::uint32_t w = to[i];
        if (on[w]) {
            record(totalOf(w, bytes[i]), w);
            continue;
        }
        if (full() && s.sum + bytes[i] + below[w] + topFrame <= threshold) continue;
        on[w] = 1;
        path.push_back({w, linkStart[w], s.sum + bytes[i]});
    }
}
