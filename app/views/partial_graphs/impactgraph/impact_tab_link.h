// The impact view's questions to one tab of its frame, answered by the real
// list views: the impact list (tab 0), a call chain list (tabs 1 and 2) or
// the stack consumption list (tab 3).
#pragma once

#include "views/kits/panes/stack_panes.h"
#include "views/partial_graphs/impactgraph/impact_view.h"

class ImpactTabLink : public ImpactTabView {
public:
    // `chains` is `list` for a call chain list, `stack` is `list` for the stack list.
    ImpactTabLink(StackListPane* list, StackListPane* chains, StackListPane* stack)
        : m_list(list), m_chains(chains), m_stack(stack) {}
    void DeselectAllItems() override;
    void DropRows() override;
    void SelectInPartialFrame(bool again) override;
    void SetReportFolder(const QString& folder) override;
    void SetMode(int treeMode) override;
    // Each tab hands out its review marks; before the report the first tab's
    // list takes the first map for its part list (the others are not kept).
    const void* GetFilterMap() override;
    void SetFilterMaps(const void* tab0, const void* tab1, const void* tab2) override;
    bool WriteGraphReport(const ImpactPageSet& pages, ZepEvent* stop, bool keyHasBit60, bool noPicture) override;
    int PathCount() override;
    int CurrentPathIndex() override;
    bool PathListBuilt() override;
    const QObject* WindowHandle() override;
    std::vector<std::uint64_t> GetPathNodes(int index) override;
    bool WriteStackPathReport(const ImpactPageSet& pages, ZepEvent* stop, int mode, const QString& folder,
                              int index) override;

private:
    StackListPane* m_list;
    StackListPane* m_chains;
    StackListPane* m_stack;
};
