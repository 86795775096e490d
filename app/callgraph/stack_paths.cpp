#include "callgraph/stack_paths.h"

#include <algorithm>
#include <any>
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

}  // namespace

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

int StackPathCalculation::SearchCallNextNode(CGraphNode* start, ZepEvent* cancel, bool& cancelled) {
    struct Frame {
        CGraphNode* node;
        std::int32_t level;
        std::int32_t stackAbove;
        std::size_t next = 0;
        int result = 1;
        bool stop = false;
    };
    std::vector<Frame> frames;
    // Pushes the node's entry; a code when the node returns at once.
    auto enter = [&](CGraphNode* n, std::int32_t level, std::int32_t stackAbove) -> int {
        if (!graph) return 7;
        m_path.push_back({level, stackAbove + n->stackSize, n});
        m_lastEntered = m_path.back();
        if (m_passed.count(n->key)) return 3;  // the entry stays for the caller to read
        m_passed.insert(n->key);
        ++m_nest;
        frames.push_back({n, level, stackAbove});
        return 0;
    };
    // What the frame on top does with a callee's code; false to end the walk.
    auto returned = [&](int code) {
        if (cancelled) return false;
        if (code == 1 || code == 3) {
            if (code == 1) m_path.push_back(m_lastEntered);
            RecordChain(frames.back().level);
            m_path.pop_back();
        }
        return true;
    };

    const int first = enter(start, 0, 0);
    if (first) return first;
    int last = 1;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.stop || f.next >= f.node->callees.size()) {
            --m_nest;
            m_passed.erase(f.node->key);
            m_path.pop_back();
            last = f.result;
            frames.pop_back();
            if (frames.empty()) break;
            if (!returned(last)) return 7;
            continue;
        }
        const std::size_t index = f.next++;
        CGraphNode* callee = f.node->callees[index].node;
        const std::uint8_t linkFlags = f.node->callees[index].flags;
        if (--g_linkCountdown <= 0) {
            g_linkCountdown = kLinksBetweenCancelTests;
            if (Cancelled(cancel)) {
                cancelled = true;
                f.stop = true;
                continue;
            }
        }
        if (!callee) continue;
        if (callee == f.node) {
            f.result = 5;
            if (++g_selfCalls > 10000) {
                g_selfCalls = 0;
                ++g_selfCallTenThousands;
                WriteLog("[SearchCallNextNode] SelfRecursion nest(%d)-passidnum(%d) id=0x%llx level=%d, iCall=%d, "
                         "StackSize = %d, count=%dx10,000",
                         m_nest, static_cast<int>(m_passed.size()), static_cast<unsigned long long>(f.node->key),
                         f.level, static_cast<int>(index), f.stackAbove + f.node->stackSize, g_selfCallTenThousands);
            }
            continue;
        }
        if (!IsFunctionNodeKind(callee) || (linkFlags & NodeLink::kReferenceOnly)) continue;
        f.result = 2;
        const int code = enter(callee, f.level + 1, f.stackAbove + f.node->stackSize);
        if (code && !returned(code)) return 7;
    }
    return cancelled ? 7 : last;
}

void StackPathCalculation::RecordChain(std::int32_t recordingLevel) {
    // The current path runs from the starting function to the callee.
    CallStackPath chain;
    chain.total = m_path.back().stack;
    chain.ids.reserve(m_path.size());
    for (const PathEntry& e : m_path) chain.ids.push_back(e.node->key);
    if (results.size() < m_bound || chain.total >= m_threshold) {
        results.push_back(chain);
        SortAndTrim(results, m_bound);
        m_threshold = results.back().total;
        ++m_chains;
    }
    if (m_withMemo && recordingLevel != 0) RememberSuffixes(chain.ids);
}

void StackPathCalculation::RememberSuffixes(const std::vector<std::uint64_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CGraphNode* n = graph->FindNode(ids[i]);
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

int StackPathCalculation::ThreadEntry_CalcStackPathAll(ZepEvent* cancel, CProgressDialog* dialog) {
    try {
        const int extraMode = ProjectManager::Instance().GetOption(9013, 9014, 0).toInt();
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
        const int n = ProjectManager::Instance().GetOption(139, 20, 0).toInt();
        m_keep = n > 0 ? static_cast<std::size_t>(n) : 0;
        m_bound = m_keep + 3;
        m_joinMemo.clear();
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
            m_passed.clear();
            SearchCallNextNode(roots[i], cancel, cancelled);
            if (cancelled) {
                WriteLog("[StackPathAll] <<<---Calc Canceled.");
                m_joinMemo.clear();
                return 1;
            }
        }
        if (results.size() > m_keep) results.resize(m_keep);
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
    const int n = ProjectManager::Instance().GetOption(139, 20, 0).toInt();
    bool answered = false;
    if (window) {
        std::vector<CallStackPath> held;
        const std::intptr_t count = SendZepMessage(window, ZEP_WM_STACK_TOP_PATHS, 0, reinterpret_cast<std::intptr_t>(&held));
        if (count != 0 && static_cast<std::size_t>(std::max(n, 0)) == held.size()) {
            results = std::move(held);
            answered = true;
        }
    }
    if (!answered) {
        CProgressDialog dialog(dialogParent);
        dialog.SetMessage(LoadTermString(64));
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
    std::any payload = results;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_STACK_PATH_COMPUTED, payload, ZEP_OBSERVER_ALL, false, 0);
}
