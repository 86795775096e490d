// The view of a partial call graph window (template 423): it draws nothing
// itself but hosts a PartialCallGraphFrm over its client area, keeps the
// selection that defines its graph, decides which list tabs the frame
// shows, passes every notification on to the panes, keeps the registry of
// open partial call graphs and reports to the main frame once its graph
// and its lists are ready.
#pragma once

#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "views/kits/panes/graph_links.h"

#include <cstdint>
#include <vector>

class CGraphNode;
class PartialCallGraphFrm;

// The panes a notification may reach, in the order it reaches them.
enum class PartialPane { Graph, ImpactList, CallerPaths, CalleePaths, StackUse };

struct PartialPanes {
    bool graph = false, impactList = false, callerPaths = false, calleePaths = false, stackUse = false;
    // The view of the selected tab (a find request goes there alone).
    PartialPane active = PartialPane::ImpactList;
};

// Which panes get a notification after the selection steps. The stack
// consumption view is left out for 33, whose tab the selection decides on.
std::vector<PartialPane> PartialNotifyTargets(int id, const PartialPanes& present);

class function_call_view_partial : public ZEPCView, public ZepPartialGraphView, public PartialCallGraphDisplay {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = partial_graphs_ids::kPartialCallGraphTemplate;
    static constexpr unsigned kIconId = partial_graphs_ids::kPartialCallGraphIcon;
    static constexpr int kHelpId = 1307;
    static constexpr std::uint64_t kRootBit = std::uint64_t(1) << 60;

    explicit function_call_view_partial(QWidget* parent = nullptr);
    ~function_call_view_partial() override;

    void OnInitialUpdate();
    // The first activation makes the frame over the client area.
    void OnActivateFrame();
    PartialCallGraphFrm* Frame() const { return m_frame; }

    // The graph pane's root node; null without a graph pane or a root.
    CGraphNode* GetRootNode() const;
    bool GetRootNode(std::uint64_t& root) const override;
    // The graph pane's display mode; 0 without a graph pane.
    int GetDisplayMode() const override;

    // Pane 0 the graph, 1 the lists.
    void SetPaneReady(int index);
    void ClearPaneReady(int index);
    bool PaneReady(int index) const { return index == 0 ? m_graphReady : m_listsReady; }

    // Reached on any thread; the work runs on the GUI thread.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    const ZEPNotify_TagCloudSelectParamFromCallGraph& Selection() const { return m_selection; }
    bool IsRegistered() const { return m_registered; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void HandleNotify(ZEPNotifyID id, std::any& payload);
    void TakeSelection(std::any& payload);
    void Deliver(PartialPane pane, ZEPNotifyID id, std::any& payload);
    void PanesReady();

    PartialCallGraphFrm* m_frame = nullptr;
    ZEPNotify_TagCloudSelectParamFromCallGraph m_selection;
    bool m_registered = false;
    bool m_graphReady = false;
    bool m_listsReady = false;
};
