/*
 * Finds the call chains of a graph that need the most stack and passes them to the observers.
 * HandleRequest first asks a window for paths it already holds and otherwise runs
 * ThreadEntry_CalcStackPathAll behind a progress dialog. That calculation collects its starting
 * functions, has PrepareWalk number the nodes and bound the stack below each one, then searches
 * depth first from every start. RecordChain keeps the largest chains in results, and the smallest
 * total held there lets the search skip branches that cannot beat it. PrepareWalk has to come
 * before the search, which indexes the tables it builds.
 */
#include "callgraph/stack_paths.h"

#include <algorithm>
#include <any>
#include <limits>
#include <new>

#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"

namespace {

// Callee links the walk has visited; the cancel event is tested whenever it
// runs out. The first test comes after 10,000 visits of the program's life.
int g_linkCountdown = 10000;
// The countdown restarts from this value after a test, so a cancel during the walk is noticed
// within 100,000 links.
constexpr int kLinksBetweenCancelTests = 100000;
// Self-calls met, in ten-thousands for the trace.
int g_selfCalls = 0;
int g_selfCallTenThousands = 0;

// Null means there is nothing to cancel with, so the calculation simply runs on.
bool Cancelled(ZepEvent* cancel) { return cancel && cancel->IsSignalledNow(); }

bool IsFunctionNodeKind(const CGraphNode* n) { return n->IsFunctionKind(); }

// Largest first; chains of equal totals keep their order of entry.
void SortAndTrim(std::vector<CallStackPath>& list, std::size_t bound) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CallStackPath& a, const CallStackPath& b) { return a.total > b.total; });
    // A newcomer that ties with the last entry of a full list sorts behind it and is cut here,
    // which is why the walk may skip branches that could only tie.
    if (list.size() > bound) list.resize(bound);
}

}  // namespace

// An empty option gives 20. Text that is no number gives 0 through toInt, so callers have to cope
// with zero and negative counts.
int StackTopPathCount() {
    const QString text = ProjectManager::Instance().GetOption(139, 20, 0).trimmed();
    return text.isEmpty() ? 20 : text.toInt();
}

// Gathers the functions that no call link leads to; links marked kReferenceOnly do not count as
// calls. On a cancel the list is left incomplete and cancelled is set. It is never reset here, so
// the caller must pass it in as false.
void StackPathCalculation::CollectStackPathRoots(std::vector<CGraphNode*>& roots, ZepEvent* cancel,
                                                 bool& cancelled) {
    roots.clear();
    if (!hasTable || !graph) return;
    for (auto& [key, node] : graph->nodes) {
        CGraphNode* n = node.get();
        if (IsFunctionNodeKind(n)) {
            bool uncalled = true;
            // An empty caller list leaves uncalled true; one real call link is enough to clear it
            // for good.
            for (const NodeLink& l : n->callers) uncalled = uncalled && (l.flags & NodeLink::kReferenceOnly);
            if (uncalled) roots.push_back(n);
        }
        if (Cancelled(cancel)) {
            cancelled = true;
            return;
        }
    }
}

// Rebuilds all tables of the walk from the current graph. They hold raw node pointers and
// positions in the callees lists, so the graph must not change until the search is over.
void StackPathCalculation::PrepareWalk() {
    m_index.clear();
    m_nodes.clear();
    m_below.clear();
    m_order.clear();
    m_orderTo.clear();
    m_orderStart.clear();
    m_onPath.clear();
    if (!graph) return;
    for (auto& [key, node] : graph->nodes) {
        m_index.emplace(node.get(), static_cast<std::uint32_t>(m_nodes.size()));
        m_nodes.push_back(node.get());
    }
    const std::size_t count = m_nodes.size();
    // Has to accept the same links that SearchCallNextNode enters. If the walk followed a link
    // this test rejects, m_below would come out too small and real chains would be cut.
    auto walked = [](const CGraphNode* from, const NodeLink& l) {
        return l.node && l.node != from && l.node->IsFunctionKind() && !(l.flags & NodeLink::kReferenceOnly);
    };
    // The links the walk follows, by node number.
    std::vector<std::uint32_t> start(count + 1, 0), to;
    for (std::size_t v = 0; v < count; ++v) {
        for (const NodeLink& l : m_nodes[v]->callees)
            if (walked(m_nodes[v], l)) to.push_back(m_index.at(l.node));
        // The links of v lie in to from start[v] up to, not including, start[v + 1]. Nodes with 2,
        // 0 and 3 links give start = 0, 2, 2, 5.
        start[v + 1] = static_cast<std::uint32_t>(to.size());
    }
    // Components of mutually calling functions (iterative Tarjan); they come
    // out callees first, so a component's bound can use its callees' bounds.
    constexpr std::uint32_t kNone = ~0u;
    // kNone in number marks a node not met yet; in component it marks one not assigned to a
    // component yet.
    std::vector<std::uint32_t> number(count, kNone), low(count, 0), component(count, kNone);
    std::vector<std::uint32_t> stack, members;
    // The pending nodes are kept on the heap, so a very long call chain cannot exhaust the
    // thread's own stack.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;  // node, next link
    std::vector<std::int64_t> componentBound;
    std::uint32_t counter = 0;
    // A negative stack size counts as 0 here. The walk adds the raw value, so the bound can only
    // be too high, never too low.
    auto frame = [](std::int32_t s) { return static_cast<std::int64_t>(std::max(s, 0)); };
    for (std::uint32_t root = 0; root < count; ++root) {
        if (number[root] != kNone) continue;
        work.push_back({root, start[root]});
        number[root] = low[root] = counter++;
        stack.push_back(root);
        while (!work.empty()) {
            // Both names refer into work, so they are invalid once push_back or pop_back has run.
            auto& [v, next] = work.back();
            if (next < start[v + 1]) {
                const std::uint32_t w = to[next++];
                if (number[w] == kNone) {
                    number[w] = low[w] = counter++;
                    stack.push_back(w);
                    work.push_back({w, start[w]});
                } else if (component[w] == kNone) {
                    // A numbered node without a component is still on the stack, so this link
                    // closes a cycle. Links into finished components must not lower low.
                    low[v] = std::min(low[v], number[w]);
                }
                continue;
            }
            // Copied because pop_back destroys the element v refers to.
            const std::uint32_t done = v;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
            // Only the first node met of a component keeps low equal to its number; the others
            // wait on the stack until it is done.
            if (low[done] != number[done]) continue;
            members.clear();
            std::uint32_t w;
            do {
                w = stack.back();
                stack.pop_back();
                component[w] = static_cast<std::uint32_t>(componentBound.size());
                members.push_back(w);
            } while (w != done);
            // A chain takes each member once, and one of them a second time
            // where it closes a cycle; below that, the best way out.
            std::int64_t inside = 0, largest = 0, below = 0;
            for (std::uint32_t m : members) {
                inside += frame(m_nodes[m]->stackSize);
                largest = std::max(largest, frame(m_nodes[m]->stackSize));
                // Callees in other components are complete by now, so their bounds can be read;
                // links inside this component are already covered by the sum of its members.
                for (std::uint32_t i = start[m]; i < start[m + 1]; ++i)
                    if (component[to[i]] != componentBound.size() && component[to[i]] != kNone)
                        below = std::max(below, componentBound[component[to[i]]]);
            }
            // Two functions of 100 and 40 that call each other, with a leaf of 30 below, give 140
            // + 100 + 30 = 270. The longest real chain is 100 + 40 + 100 = 240, so the bound
            // holds. A component of one adds no second visit, because self-calls are not walked.
            componentBound.push_back(inside + (members.size() > 1 ? largest : 0) + below);
        }
    }
    m_below.resize(count);
    for (std::size_t v = 0; v < count; ++v) m_below[v] = componentBound[component[v]];
    // Each node's links, the most promising first; the rest keep their order.
    m_orderStart.assign(count + 1, 0);
    for (std::size_t v = 0; v < count; ++v) {
        const CGraphNode* n = m_nodes[v];
        const std::size_t first = m_order.size();
        // Every link is listed, also those that are not walked, because the search still counts
        // self-calls. Their bound of -1 puts them last.
        for (std::uint32_t i = 0; i < n->callees.size(); ++i) m_order.push_back(i);
        auto bound = [&](std::uint32_t i) -> std::int64_t {
            const NodeLink& l = n->callees[i];
            return walked(n, l) ? m_below[m_index.at(l.node)] : -1;
        };
        std::stable_sort(m_order.begin() + static_cast<std::ptrdiff_t>(first), m_order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return bound(a) > bound(b); });
        m_orderStart[v + 1] = static_cast<std::uint32_t>(m_order.size());
    }
    // The callee's number beside each ordered link, for the walk's inner loop.
    m_orderTo.resize(m_order.size());
    for (std::size_t v = 0; v < count; ++v)
        for (std::uint32_t i = m_orderStart[v]; i < m_orderStart[v + 1]; ++i) {
            const CGraphNode* callee = m_nodes[v]->callees[m_order[i]].node;
            const auto found = callee ? m_index.find(callee) : m_index.end();
            // A link without a callee gets ~0u, a number no node has.
            m_orderTo[i] = found == m_index.end() ? ~0u : found->second;
        }
    m_onPath.assign(count, 0);
}

// Walks all chains below start, with its own frame stack in place of recursion. A frame's result
// begins as 1 and becomes 2 or 5 when a function callee or a self-call is met, so 1 marks the end
// of a chain. Returns 7 when there is no graph, start is not in it or the search was cancelled.
int StackPathCalculation::SearchCallNextNode(CGraphNode* start, ZepEvent* cancel, bool& cancelled) {
    struct Frame {
        std::uint32_t node;
        std::int32_t level;
        std::int32_t stackAbove;
        std::uint32_t next;
        int result = 1;
        bool stop = false;
    };
    std::vector<Frame> frames;
    // Pushes the node's entry; a code when the node returns at once.
    auto enter = [&](std::uint32_t v, std::int32_t level, std::int32_t stackAbove) -> int {
        if (!graph) return 7;
        CGraphNode* n = m_nodes[v];
        m_path.push_back({level, stackAbove + n->stackSize, n});
        // Kept because a leaf's path entry is gone by the time its caller records the chain.
        m_lastEntered = m_path.back();
        // The function is already on the path, so the chain closes a cycle and goes no deeper. The
        // entry just pushed makes it appear twice, as in A, B, A.
        if (m_onPath[v]) return 3;  // the entry stays for the caller to read
        m_onPath[v] = 1;
        ++m_passedCount;
        ++m_nest;
        frames.push_back({v, level, stackAbove, m_orderStart[v]});
        return 0;
    };
    // What the frame on top does with a callee's code; false to end the walk.
    auto returned = [&](int code) {
        if (cancelled) return false;
        // A walk given up midway ends no chain: its last node may have callees.
        if (m_budgetSpent) return true;
        if (code == 1 || code == 3) {
            // A leaf took its entry off when its frame ended, so it is put back for RecordChain.
            // Code 3 left its entry in place, and one pop_back then serves both.
            if (code == 1) m_path.push_back(m_lastEntered);
            RecordChain(frames.back().level);
            m_path.pop_back();
        }
        return true;
    };

    auto found = m_index.find(start);
    if (!graph || found == m_index.end()) return 7;
    const int first = enter(found->second, 0, 0);
    if (first) return first;
    int last = 1;
    while (!frames.empty()) {
        Frame& f = frames.back();
        CGraphNode* node = m_nodes[f.node];
        // Leaving undoes what enter did, in particular the m_onPath mark, so that another chain
        // can pass through the same function.
        if (f.stop || f.next >= m_orderStart[f.node + 1]) {
            --m_nest;
            m_onPath[f.node] = 0;
            --m_passedCount;
            m_path.pop_back();
            last = f.result;
            frames.pop_back();
            if (frames.empty()) break;
            if (!returned(last)) return 7;
            continue;
        }
        // Advanced before any of the continue statements below, otherwise a skipped link would be
        // read forever.
        const std::uint32_t at = f.next++;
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
        // A budget of 0 never counts down and so means no limit.
        if (m_budget > 0 && --m_budget == 0) {
            // Spent: what was found stands; the rest of the walk is given up.
            m_budgetSpent = true;
            for (Frame& each : frames) each.stop = true;
            continue;
        }
        // Reached for starting functions searched after the budget ran out: their links are
        // stepped over and nothing more is entered.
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
                         static_cast<int>(index), f.stackAbove + node->stackSize, g_selfCallTenThousands);
            }
            continue;
        }
        if (!IsFunctionNodeKind(callee) || (linkFlags & NodeLink::kReferenceOnly)) continue;
        // Set before the cuts below, so that a function whose callees are all skipped is not
        // mistaken for the end of a chain.
        f.result = 2;
        const std::uint32_t c = m_orderTo[at];
        if (c == ~0u) continue;  // a link out of the graph
        const std::int32_t above = f.stackAbove + node->stackSize;
        // Nothing below the callee can reach the full list's smallest total.
        if (m_prune && results.size() >= m_bound && above + m_below[c] <= m_threshold) continue;
        // The first pass enters a function only with more stack above it than
        // any way in before: quick, and what it finds lifts the threshold.
        if (m_firstPass) {
            // Each function keeps the m_arrivals largest stacks it was entered with.
            std::int64_t* arrived = &m_arrival[std::size_t(c) * m_arrivals];
            // The kept stacks are in descending order, so the last one is the value to beat.
            if (above <= arrived[m_arrivals - 1]) continue;
            std::size_t at = m_arrivals - 1;
            // With 900, 500 and 200 kept, an arrival of 600 moves 500 to the last place and leaves
            // 900, 600, 500.
            for (; at > 0 && arrived[at - 1] < above; --at) arrived[at] = arrived[at - 1];
            arrived[at] = above;
        }
        // The new frame may move the storage of frames, so f must not be used after this call.
        const int code = enter(c, f.level + 1, above);
        if (code && !returned(code)) return 7;
    }
    return cancelled ? 7 : last;
}

// Turns the current path into a chain and offers it to results. Path entries hold running sums, so
// the last one already carries the total. The caller must have the final callee on m_path.
void StackPathCalculation::RecordChain(std::int32_t recordingLevel) {
    // The current path runs from the starting function to the callee.
    CallStackPath chain;
    chain.total = m_path.back().stack;
    chain.ids.reserve(m_path.size());
    for (const PathEntry& e : m_path) chain.ids.push_back(e.node->key);
    if (results.size() < m_bound || chain.total >= m_threshold) {
        // The full walk meets again what the first pass found.
        if (m_prune)
            for (const CallStackPath& held : results)
                if (held.total == chain.total && held.ids == chain.ids) return;
        results.push_back(chain);
        SortAndTrim(results, m_bound);
        // The list is sorted, so its last entry has the smallest total. This only serves as a cut
        // once the list holds m_bound chains.
        m_threshold = results.back().total;
        ++m_chains;
    }
    if (m_withMemo && recordingLevel != 0) RememberSuffixes(chain.ids);
}

// Files the tail of a chain under each function where callers join, so that chains sharing a tail
// store it once. For ids 1, 2, 3 where only 2 has two callers, the list of 2 gets the suffix 2, 3
// with the stack of both.
void StackPathCalculation::RememberSuffixes(const std::vector<std::uint64_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CGraphNode* n = graph->FindNode(ids[i]);
        // A tail of a single function is no chain and is not stored.
        if (!n || n->callers.size() < 2 || ids.size() - i < 2) continue;
        CallStackPath suffix;
        suffix.ids.assign(ids.begin() + static_cast<std::ptrdiff_t>(i), ids.end());
        for (std::uint64_t id : suffix.ids)
            if (const CGraphNode* m = graph->FindNode(id)) suffix.total += m->stackSize;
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

// Runs the whole calculation and leaves its outcome in results. Returns 1 when cancelled, without
// posting the end message, and 0 otherwise.
int StackPathCalculation::ThreadEntry_CalcStackPathAll(ZepEvent* cancel, CProgressDialog* dialog) {
    try {
        const int extraMode = ProjectManager::Instance().GetOption(9013, 9014, 0).toInt();
        // The memo and pruning exclude each other: suffixes are collected in RecordChain, and a
        // pruned chain never gets there.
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
        m_threshold = 0;
        const int n = StackTopPathCount();
        m_keep = n > 0 ? static_cast<std::size_t>(n) : 0;
        // The search keeps three chains more than asked for, so 20 wanted gives a bound of 23. The
        // surplus is cut after the walk. It also keeps the list from being empty when m_threshold
        // is read from its end.
        m_bound = m_keep + 3;
        m_joinMemo.clear();
        m_prune = !m_withMemo;
        m_budget = m_linkBudget;
        m_budgetSpent = false;
        // Must precede the sorting of the roots, which reads m_index and m_below.
        PrepareWalk();
        // The most promising first: the list fills with large chains early and
        // its threshold cuts the rest short.
        if (m_prune)
            std::stable_sort(roots.begin(), roots.end(), [this](CGraphNode* a, CGraphNode* b) {
                return m_below[m_index.at(a)] > m_below[m_index.at(b)];
            });
        if (m_prune) {
            // The first pass may spend half the budget; the full walk the rest.
            m_budget = m_linkBudget / 2;
            m_firstPass = true;
            // Up to 64 ways into each function, in at most 32 MB.
            m_arrivals = std::clamp<std::size_t>((std::size_t(1) << 22) / std::max<std::size_t>(m_nodes.size(), 1), 1, 64);
            // The lowest possible value lets the first arrivals at a function pass whatever their
            // stack.
            m_arrival.assign(m_nodes.size() * m_arrivals, std::numeric_limits<std::int64_t>::min());
            for (CGraphNode* root : roots) {
                m_path.clear();
                SearchCallNextNode(root, cancel, cancelled);
                if (cancelled || m_budgetSpent) break;
            }
            m_firstPass = false;
            // The swap gives the memory back before the full walk; clear would keep it allocated.
            std::vector<std::int64_t>().swap(m_arrival);
            // With a budget of 1000 and 120 of the first 500 unused, the full walk gets 500 + 120
            // = 620. Without a limit it stays 0.
            m_budget = m_linkBudget ? m_linkBudget - m_linkBudget / 2 + m_budget : 0;
            m_budgetSpent = false;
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
        if (results.size() > m_keep) results.resize(m_keep);
        if (m_withMemo) {
            // An empty path separates the largest chains from the joined suffixes that follow.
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
    // Also reached after a memory failure, so the dialog is told of the end in that case too.
    if (dialog) PostZepMessage(dialog, ZEP_WM_PROGRESS_END, 1, 0);
    return 0;
}

// Obtains the paths and notifies the observers, unless the dialog ends with 2 or 3 or there are no
// paths.
void StackPathCalculation::HandleRequest(QObject* window, QWidget* dialogParent) {
    const int n = StackTopPathCount();
    bool answered = false;
    if (window) {
        std::vector<CallStackPath> held;
        const std::intptr_t count = SendZepMessage(window, ZEP_WM_STACK_TOP_PATHS, 0, reinterpret_cast<std::intptr_t>(&held));
        // Held paths are used only if their number matches the option. A window with 20 paths is
        // passed over once the option says 30, and the calculation runs anew.
        if (count != 0 && static_cast<std::size_t>(std::max(n, 0)) == held.size()) {
            results = std::move(held);
            answered = true;
        }
    }
    if (!answered) {
        CProgressDialog dialog(dialogParent);
        dialog.SetMessage(LoadTermString(64));
        // The thread reaches context and dialog through plain pointers, so both must live until it
        // has finished with them.
        ProgressThreadContext context;
        context.owner = this;
        context.dialog = &dialog;
        dialog.SetThreadParam(&context);
        dialog.SetThreadEntry([](void* p) -> unsigned {
            auto* c = static_cast<ProgressThreadContext*>(p);
            return static_cast<unsigned>(
                static_cast<StackPathCalculation*>(c->owner)->ThreadEntry_CalcStackPathAll(c->stopEvent, c->dialog));
        });
        const int r = dialog.DoModalAndStartThread(true);
        if (r == 2 || r == 3) return;
    }
    if (results.empty()) return;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_STACK_PATH_COMPUTED>(results, ZEP_OBSERVER_ALL, false, 0);
}
