/*
 * Lists the functions whose call graph node is flagged as calling itself, holding copies of their
 * records because the list rows point into them. A call graph rebuild notification runs
 * CollectItems and then RebuildList, with GetSymbolList supplying the records per build. Replaced
 * records have to outlive the rows, and any saved copy of the rows, that point at them.
 */
#include "views/lists/recursive_function_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_ctrl_x.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_program.h"
#include "core/view_ids/lists_ids.h"

CRecursiveFunctionView::CRecursiveFunctionView(QWidget* parent)
    : CFunctionView(lists_ids::kRecursiveListObserver, lists_ids::kRecursiveListIcon,
                    QStringLiteral("Recursive_Method"), 18, parent),
      m_symbols(std::make_unique<Symbols>()) {}

// The body runs before the members are destroyed, so the view unregisters while m_symbols still
// exists.
CRecursiveFunctionView::~CRecursiveFunctionView() { Unregister(); }

bool CRecursiveFunctionView::OnListNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            OnListProjectOpened(*this, false);
            return true;
        }
        case ZEP_NOTIFY_CALLGRAPH_REBUILT: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            CollectItems();
            RebuildList();
            DispCompleted = true;
            return true;
        }
        case ZEP_NOTIFY_VIEW_REBUILD:
        case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        case ZEP_NOTIFY_SEARCH_STALE: return CFunctionView::OnListNotify(id, payload);
        default: return false;  // 38 is the base's: one file
    }
}

void CRecursiveFunctionView::CollectItems() {
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (table && table->MainGraph()) {
        // The local keeps the old records alive until return, after the base has collected new
        // rows. While a saved copy exists, only the first collection parks its records in
        // m_savedSymbols; later ones drop theirs, as the saved rows point at the first set.
        std::unique_ptr<Symbols> previous = std::move(m_symbols);
        // A saved copy taken before this collection points at the previous records.
        if (!m_savedCopyExists) m_savedSymbols.reset();
        else if (!m_savedSymbols) m_savedSymbols = std::move(previous);
        m_symbols = std::make_unique<Symbols>();
        CFunctionView::CollectItems();
        return;  // the previous records go only after the rows left them
    }
    CFunctionView::CollectItems();
}

const ZpArray<ZpSymNode>* CRecursiveFunctionView::GetSymbolList(CZpProgram& program, int level, const ZpSymNode*) {
    static const ZpArray<ZpSymNode> none;
    if (level > 0) return &none;
    const bool build1 = &program == &Build(0);
    ZpArray<ZpSymNode>& a = m_symbols->build[build1 ? 0 : 1];
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    // Without a graph the array is returned as it stands, not emptied, so rows pointing into it
    // stay valid.
    if (!graph) return &a;
    a.RemoveAll();
    const bool compare = IsComparison();
    for (const auto& [key, node] : graph->nodes) {
        if (!(node->flags & (CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2))) continue;
        // In a comparison each build goes by its own flag: a node with only kSelfCall2 is skipped
        // for build 1 and taken for build 2. Otherwise either flag is enough.
        const bool take = build1 ? (!compare || (node->flags & CGraphNode::kSelfCall1))
                                 : (!compare || (node->flags & CGraphNode::kSelfCall2));
        if (!take) continue;
        ZpSymNode record;
        const std::uint64_t id = build1 ? node->symbolId1 : node->symbolId2;
        // An id of 0 or a failed lookup leaves the function out of this build's array.
        if (id && program.reader() && program.GetSymNodeById(id, record)) a.Add(record);
    }
    return &a;
}

void CRecursiveFunctionView::CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    CountFunctionKinds(counts, 109, 110, 9042, 9043);
}

void CRecursiveFunctionView::OnInitialUpdate() {
    const bool first = !Shown();
    CFunctionView::OnInitialUpdate();
    if (first) setProperty("helpContextId", 1433);
}
