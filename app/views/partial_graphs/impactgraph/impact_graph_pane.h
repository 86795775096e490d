// The impact graph pane as the partial call graph frame and its host view
// see it, and what the pane calls back on the frame. The frame owns the
// pane's window (row 0 of its splitter) and talks to it through this
// interface.
#pragma once

#include "core/zep_notify_id.h"

#include <any>
#include <cstdint>
#include <vector>

class QWidget;
class CGraphNode;
class StackListPane;

// What the graph pane calls on the frame that hosts it. The frame passes
// the ready calls on to its host view (pane 0 is the graph).
class ImpactGraphFrame {
public:
    virtual ~ImpactGraphFrame() = default;
    // Height of the graph row; below 0: three fifths of the frame.
    virtual void SetGraphPaneHeight(int height) = 0;
    virtual void SetPaneReady(int index) = 0;
    virtual void ClearPaneReady(int index) = 0;
};

// What the frame, its host view and (through the frame) the tab views call
// on the graph pane. Node lists and paths are graph node identifiers.
class ImpactGraphPane {
public:
    virtual ~ImpactGraphPane() = default;

    // The pane's window; the frame puts it into its splitter.
    virtual QWidget* PaneWidget() = 0;
    // Run once, right after the window was created.
    virtual void OnInitialUpdate() = 0;

    // Links set by the frame; a removed list's link becomes null.
    virtual void SetPartialFrame(ImpactGraphFrame* frame) = 0;
    virtual void SetListViews(StackListPane* impactList, StackListPane* calleePaths, StackListPane* callerPaths) = 0;
    virtual void SetStackUseView(StackListPane* stackUse) = 0;
    // The frame's selected tab; the node lists of that tab apply.
    virtual void SetCurrentTab(int index) = 0;

    // Checked-node lists of the current tab: fully checked, partly checked.
    virtual void SetCurrentNodeLists(const std::vector<std::uint64_t>& fullyChecked,
                                     const std::vector<std::uint64_t>& partlyChecked) = 0;
    virtual void ApplyCurrentNodeLists() = 0;
    virtual void SelectNode(std::uint64_t nodeId) = 0;
    virtual void HighlightPath(const std::vector<std::uint64_t>& path, bool redraw, bool overlay, bool suppress) = 0;
    virtual void ClearHighlight(bool redraw) = 0;
    // Set before a highlight that comes from a mouse click in a path list.
    virtual void SetFromClick() = 0;

    // The node the graph grows from; null without one.
    virtual CGraphNode* GetRootNode() const = 0;
    // 0 decide by node count, 1 hidden by the node count, 2 graph-less.
    virtual int GetDisplayMode() const = 0;

    // Notifications passed on by the host view.
    virtual void OnZEPNotify2(ZEPNotifyID id, std::any& payload) = 0;
};
