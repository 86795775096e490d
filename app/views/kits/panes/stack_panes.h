// The lists in the tabs of a partial call graph frame and the frame that
// holds them, as each sees the other: the impact list, the caller and
// callee chain lists and the stack consumption list. The call stack views
// make the lists; the frame and its graph pane reach them only through these.
#pragma once

#include "core/zep_notify_id.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class QWidget;
struct ZEPNotify_TagCloudSelectParam;
class StackListPane;

// What a call chain list needs of the partial call graph frame that hosts
// it and of the frame's graph view.
class CallChainFrame {
public:
    virtual ~CallChainFrame() = default;
    // Sizes the item store of the caller (first) or callee (second) view's
    // first tree; false when there is no such view or the store refused.
    virtual bool SetFirstListItemCount(std::uint64_t count) = 0;
    virtual bool SetSecondListItemCount(std::uint64_t count) = 0;
    // Empties the callee view's first tree.
    virtual void ClearCalleeList() = 0;
    // The frame's "メトリクス表示" box.
    virtual bool CountTableChecked() const = 0;
    // The top-level window that holds the frame; closed after a listing ran out of storage.
    virtual QWidget* TopWindow() = 0;
    // The graph view.
    virtual void HighlightPath(const std::vector<std::uint64_t>& chain, bool redrawAndCentre) = 0;
    virtual void ClearHighlight(bool redraw) = 0;
    virtual void ApplyCurrentNodeLists() = 0;
    virtual void SelectNode(std::uint64_t graphId) = 0;
    virtual void SetFromClick() = 0;

    bool callersListed = false;
    bool calleesListed = false;
    // The deepest caller and callee levels the caller view's count reached:
    // what a listing of either view had to go through.
    int countedCallerDepth = 0, countedCalleeDepth = 0;
};

// What the stack consumption list needs of the frame that hosts it.
class StackUseHostFrame {
public:
    virtual ~StackUseHostFrame() = default;
    virtual bool CalleesListed() const = 0;
    virtual void SetStackListReady() = 0;
    // Highlights a path in the frame's graph pane; no ids and (1, 1) clears it.
    virtual void ShowPathInGraph(const std::vector<std::uint64_t>& ids, int flag1, int flag2) = 0;
    virtual void CloseFrame() = 0;
};

// What every list of the frame asks of it and of its graph pane.
struct StackListLinks {
    // The graph pane takes the nodes whose rows are all checked (`all`) and
    // those partly checked (`some`) as its node lists.
    std::function<void(const std::vector<std::uint64_t>& all, const std::vector<std::uint64_t>& some)> applyNodeLists;
    std::function<void(std::uint64_t graphId)> selectNode;
    // The frame's call chain list of callers (0) or of callees (1); null without one.
    std::function<StackListPane*(int which)> listView;
    // The frame's selected tab: 0 the impact list, 1 the callers, 2 the callees.
    std::function<int()> selectedTab;
    // Whether the frame's "メトリクス表示" box is ticked.
    std::function<bool()> countTableShown;
};

// A list of the frame's tabs as the frame and its graph pane see it. The
// stack consumption list alone answers the path questions; the others keep
// the defaults.
class StackListPane {
public:
    virtual ~StackListPane() = default;
    // The list's window, the page of its tab.
    virtual QWidget* PaneWidget() = 0;
    // Once, after the links were set.
    virtual void OnInitialUpdate() = 0;
    virtual void LinkPartialFrame(const StackListLinks& links) = 0;
    // The notifications the host view passes on.
    virtual void OnPartialNotify(ZEPNotifyID id, std::any& payload) = 0;
    // The frame's "メトリクス表示" box was clicked.
    virtual void OnMetricsBox() = 0;
    // The list's selection to the graph again: the chain of a chain list, the
    // path of the stack list, the checked rows of the impact list.
    virtual void ShowInGraph() = 0;
    // The checked rows to the graph's node lists.
    virtual void ApplyChecksToGraph() = 0;

    // The first tree's rows: its item store sized anew, or emptied.
    virtual bool ResetFirstTreeStorage(std::uint32_t count) = 0;
    virtual void ClearFirstTree() = 0;

    // The graph pane's requests to the tab.
    virtual void DeselectAllRows() = 0;
    // The rows point into the graph: they go before it is cleared.
    virtual void DropRows() = 0;
    virtual void SetReportFolder(const QString& folder) = 0;
    virtual void SetReportScope(int scope) = 0;
    // The list's review marks, for the part report of the first tab; the
    // maps of the three tabs handed back before it runs.
    virtual const void* ReviewMarks() = 0;
    virtual void SetReportMarks(const void* tab0, const void* tab1, const void* tab2) = 0;
    // False when cancelled or not written.
    virtual bool WritePartReport(const ZEPNotify_TagCloudSelectParam& request, const std::function<bool()>& cancelled, bool searchTitle,
                                 bool noPictures) = 0;

    // The stack consumption list: its paths and their report.
    virtual int PathCount() { return 0; }
    // -1 while no path is highlighted.
    virtual int HighlightedPath() { return -1; }
    virtual bool PathListShown() { return false; }
    // What the stack path report dialog names the list by.
    virtual const QObject* PaneWindow() { return nullptr; }
    virtual std::vector<std::uint64_t> PathNodes(int /*index*/) { return {}; }
    // All paths (`part` false, row -1) or the one of `row`.
    virtual bool WritePathReport(const ZEPNotify_TagCloudSelectParam& /*options*/, const std::function<bool()>& /*cancelled*/, bool /*part*/,
                                 const QString& /*folder*/, int /*row*/) {
        return false;
    }
};

// The kinds of list the frame holds.
enum class StackListKind { kImpactList, kCallerPaths, kCalleePaths, kStackUse };

// A list of a kind under parent, told of the frame that hosts it, not yet
// made up (the frame links it, then calls OnInitialUpdate). The program's
// registration puts the call stack views' maker here.
using StackListPaneMaker = std::function<StackListPane*(StackListKind kind, QWidget* parent, CallChainFrame* chains,
                                                        StackUseHostFrame* host)>;
void SetStackListPaneMaker(StackListPaneMaker make);
// Null when no maker is registered.
StackListPane* MakeStackListPane(StackListKind kind, QWidget* parent, CallChainFrame* chains, StackUseHostFrame* host);
