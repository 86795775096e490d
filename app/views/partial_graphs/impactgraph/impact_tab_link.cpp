/*
 * Carries the impact view's calls on one tab over to the list pane behind it. What concerns the
 * rows, marks and scope of a list goes to m_list, while questions about paths go to m_stack and
 * get a neutral answer (0, -1, false, null or an empty list) when the tab has no stack list.
 * Report calls first turn the page grid and the stop event into the request struct and cancel test
 * that the panes take.
 */
#include "views/partial_graphs/impactgraph/impact_tab_link.h"

#include "controls/progress_dialog.h"
#include "core/zep_notify_param.h"

namespace {

// The test holds the bare pointer, so the event must live as long as the report that polls it.
// With a null event it answers false and the report runs to its end.
std::function<bool()> Cancelled(ZepEvent* stop) {
    return [stop] { return stop && stop->IsSignalledNow(); };
}

// The tab views' report request: the page grid, and for the stack list
// whether the pages were left out.
ZEPNotify_TagCloudSelectParam Request(const ImpactPageSet& set, bool withNoPicture) {
    ZEPNotify_TagCloudSelectParam r;
    r.imageRows = set.rows;
    r.imageColumns = set.columns;
    if (withNoPicture) r.noPicture = set.noPicture ? 1 : 0;
    return r;
}

}  // namespace

void ImpactTabLink::DeselectAllItems() { m_list->DeselectAllRows(); }
void ImpactTabLink::DropRows() { m_list->DropRows(); }

// The order of the tests matters: m_list is set for a chain or stack tab too, so its checks are
// applied only when neither of the other two pointers is set.
void ImpactTabLink::SelectInPartialFrame(bool) {
    if (m_chains) m_chains->ShowInGraph();
    else if (m_stack) m_stack->ShowInGraph();
    else m_list->ApplyChecksToGraph();
}

void ImpactTabLink::SetReportFolder(const QString& folder) { m_list->SetReportFolder(folder); }

void ImpactTabLink::SetMode(int treeMode) { m_list->SetReportScope(treeMode); }

const void* ImpactTabLink::GetFilterMap() { return m_list->ReviewMarks(); }

void ImpactTabLink::SetFilterMaps(const void* tab0, const void* tab1, const void* tab2) {
    m_list->SetReportMarks(tab0, tab1, tab2);
}

bool ImpactTabLink::WriteGraphReport(const ImpactPageSet& pages, ZepEvent* stop, bool keyHasBit60, bool noPicture) {
    return m_list->WritePartReport(Request(pages, false), Cancelled(stop), keyHasBit60, noPicture);
}

int ImpactTabLink::PathCount() { return m_stack ? m_stack->PathCount() : 0; }

int ImpactTabLink::CurrentPathIndex() { return m_stack ? m_stack->HighlightedPath() : -1; }

bool ImpactTabLink::PathListBuilt() { return m_stack && m_stack->PathListShown(); }

const QObject* ImpactTabLink::WindowHandle() { return m_stack ? m_stack->PaneWindow() : nullptr; }

// A negative index, such as the -1 from CurrentPathIndex, gives an empty list without asking the
// pane.
std::vector<std::uint64_t> ImpactTabLink::GetPathNodes(int index) {
    return m_stack && index >= 0 ? m_stack->PathNodes(index) : std::vector<std::uint64_t>{};
}

// With mode 1 and index 4 the pane gets true and 4; with mode 0 it gets false and -1, whatever
// index came in.
bool ImpactTabLink::WriteStackPathReport(const ImpactPageSet& pages, ZepEvent* stop, int mode, const QString& folder,
                                         int index) {
    if (!m_stack) return false;
    // All paths (mode 0) is the whole list; one path otherwise.
    return m_stack->WritePathReport(Request(pages, true), Cancelled(stop), mode != 0, folder, mode == 0 ? -1 : index);
}
