#include "views/partial_graphs/impactgraph/impact_tab_link.h"

#include "controls/progress_dialog.h"
#include "core/zep_notify_param.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/call_stack_use_view.h"

namespace {

std::function<bool()> Cancelled(ZepEvent* stop) {
    return [stop] { return stop && stop->IsSignalledNow(); };
}

// The tab views' report request: the page grid, and for the stack list
// whether the pages were left out.
ZEPNotify_TagCloudSelectParam Request(const std::any& pages, bool withNoPicture) {
    const auto& set = std::any_cast<const ImpactPageSet&>(pages);
    ZEPNotify_TagCloudSelectParam r;
    r.imageRows = set.rows;
    r.imageColumns = set.columns;
    if (withNoPicture) r.unused = set.noPicture ? 1 : 0;
    return r;
}

}  // namespace

void ImpactTabLink::DeselectAllItems() { m_list->DeselectAllItems(&m_list->ActiveTree()); }
void ImpactTabLink::DropRows() { m_list->DropRows(); }

void ImpactTabLink::SelectInPartialFrame(bool) {
    if (m_chains) m_chains->ShowGraphPath(true);
    else if (m_stack) m_stack->ShowGraphPath(0);
    else m_list->ApplyChecksToGraph();
}

void ImpactTabLink::SetReportFolder(const QString& folder) { m_list->MakeReportPath(folder); }

void ImpactTabLink::SetMode(int treeMode) { m_list->SetReportScope(treeMode); }

const void* ImpactTabLink::GetFilterMap() { return m_list->GetReviewMarkMap(); }

void ImpactTabLink::SetFilterMaps(const void* tab0, const void* tab1, const void* tab2) {
    using Marks = std::map<int, ReviewMark>;
    // The report only reads the maps.
    auto marks = [](const void* p) { return const_cast<Marks*>(static_cast<const Marks*>(p)); };
    m_list->SetReportMarkMap(marks(tab0), marks(tab1), marks(tab2));
}

bool ImpactTabLink::WriteGraphReport(const std::any& pages, ZepEvent* stop, bool keyHasBit60, bool noPicture) {
    std::any request = Request(pages, false);
    return m_list->WritePartReport(request, Cancelled(stop), keyHasBit60, noPicture);
}

int ImpactTabLink::PathCount() { return m_stack ? static_cast<int>(m_stack->search.list.size()) : 0; }

int ImpactTabLink::CurrentPathIndex() { return m_stack ? m_stack->lastHighlighted : -1; }

bool ImpactTabLink::PathListBuilt() { return m_stack && m_stack->listShown; }

std::uint64_t ImpactTabLink::WindowHandle() { return reinterpret_cast<std::uintptr_t>(m_stack); }

std::vector<std::uint64_t> ImpactTabLink::GetPathNodes(int index) {
    CallStackPath path;
    if (m_stack && index >= 0) m_stack->search.GetPathNodes(static_cast<std::size_t>(index), path);
    return path.ids;
}

bool ImpactTabLink::WriteStackPathReport(const std::any& pages, ZepEvent* stop, int mode, const QString& folder,
                                         int index) {
    if (!m_stack) return false;
    std::any options = Request(pages, true);
    // All paths (mode 0) is the whole list; one path otherwise.
    return m_stack->WriteStackUseReport(options, Cancelled(stop), mode != 0, folder, mode == 0 ? -1 : index);
}
