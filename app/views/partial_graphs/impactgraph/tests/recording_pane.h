// The impact graph pane as a recording widget, until the impact graph view
// is in: it keeps every call the frame and the view make on it, and calls
// back on the frame the way the graph pane does (not ready on a new
// selection, its row height and ready once "laid out").
#pragma once

#include "views/partial_graphs/impactgraph/impact_graph_pane.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"

#include "callgraph/graph_model.h"
#include "shell/zep_notify_param.h"

#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// Stands in for the graph pane by writing most calls as text into one list, in call order, and
// keeping their arguments in public fields for tests to read. Notifications go to a separate list
// of ids. Only a selection notification makes it call back on the frame, which must have been
// handed over through SetPartialFrame before. RecordingPaneMaker puts it in place of the pane a
// frame would otherwise create.
class RecordingGraphPane : public QWidget, public ImpactGraphPane {
public:
    explicit RecordingGraphPane(QWidget* parent) : QWidget(parent) {
        // A child widget does not fill its own background by default; the white palette colour
        // shows only with this set.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::darkGray);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence -21:
        // in a pane 100 wide it covers columns 20 to 79, leaving 20 on both sides.
        p.drawRect(rect().adjusted(20, 20, -21, -21));
    }
    QWidget* PaneWidget() override { return this; }
    void OnInitialUpdate() override { calls << QStringLiteral("OnInitialUpdate"); }
    void SetPartialFrame(ImpactGraphFrame* f) override {
        frame = f;
        calls << (f ? QStringLiteral("SetPartialFrame") : QStringLiteral("SetPartialFrame null"));
    }
    // Leaves no entry in the call list. Callees come before callers and share a type, so swapped
    // arguments would still compile.
    void SetListViews(tagcloud_view* impact, call_stack_list_view* callees, call_stack_list_view* callers) override {
        impactList = impact;
        calleePaths = callees;
        callerPaths = callers;
    }
    void SetStackUseView(call_stack_use_view* view) override { stackUse = view; }
    void SetCurrentTab(int index) override {
        currentTab = index;
        calls << QStringLiteral("SetCurrentTab %1").arg(index);
    }
    void SetCurrentNodeLists(const std::vector<std::uint64_t>& all, const std::vector<std::uint64_t>& some) override {
        fullyChecked = all;
        partlyChecked = some;
        calls << QStringLiteral("SetCurrentNodeLists");
    }
    void ApplyCurrentNodeLists() override { calls << QStringLiteral("ApplyCurrentNodeLists"); }
    void SelectNode(std::uint64_t id) override { calls << QStringLiteral("SelectNode %1").arg(id); }
    // Keeps the path's length, not its nodes, and the flags as digits: four nodes with true,
    // false, true give "HighlightPath 4 101".
    void HighlightPath(const std::vector<std::uint64_t>& path, bool redraw, bool overlay, bool suppress) override {
        calls << QStringLiteral("HighlightPath %1 %2%3%4").arg(path.size()).arg(int(redraw)).arg(int(overlay)).arg(int(suppress));
    }
    void ClearHighlight(bool redraw) override { calls << QStringLiteral("ClearHighlight %1").arg(int(redraw)); }
    void SetFromClick() override { calls << QStringLiteral("SetFromClick"); }
    CGraphNode* GetRootNode() const override { return root; }
    int GetDisplayMode() const override { return displayMode; }
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload) override {
        notified.push_back(int(id));
        // The id is recorded before this return, so ignored notifications still show up. The cast
        // below throws on another payload type, so the id must be checked first.
        if (id != ZEP_NOTIFY_TAGCLOUD_SELECT || !frame) return;
        const auto& p = std::any_cast<const ZEPNotify_TagCloudSelectParamFromCallGraph&>(payload);
        displayMode = p.int7;
        // Readiness is withdrawn before it may be granted again, and the height is asked for
        // before the pane reports ready.
        frame->ClearPaneReady(0);
        if (readyOnSelection) {
            frame->SetGraphPaneHeight(-1);
            frame->SetPaneReady(0);
        }
    }

    ImpactGraphFrame* frame = nullptr;
    tagcloud_view* impactList = nullptr;
    call_stack_list_view* calleePaths = nullptr;
    call_stack_list_view* callerPaths = nullptr;
    call_stack_use_view* stackUse = nullptr;
    int currentTab = -1;
    std::vector<std::uint64_t> fullyChecked, partlyChecked;
    QStringList calls;
    std::vector<int> notified;
    CGraphNode* root = nullptr;
    int displayMode = 0;
    // While false, a selection leaves the pane not ready until the test reports it to the frame
    // itself.
    bool readyOnSelection = false;
};

// Installs the recording pane as the frame's graph pane while it lives;
// `last` is the pane of the frame made last.
struct RecordingPaneMaker {
    RecordingPaneMaker() {
        // The factory captures this object, so it must stay in place while frames are made. The
        // flag is copied at creation; changing it later affects only panes made afterwards.
        PartialCallGraphFrm::GraphPaneMaker() = [this](QWidget* parent) {
            last = new RecordingGraphPane(parent);
            last->readyOnSelection = readyOnSelection;
            return last;
        };
    }
    // Leaves the factory empty rather than restoring an earlier one, so makers do not nest.
    ~RecordingPaneMaker() { PartialCallGraphFrm::GraphPaneMaker() = {}; }
    // Not owned: the pane belongs to its parent widget, and the pointer dangles once that parent
    // is destroyed.
    RecordingGraphPane* last = nullptr;
    bool readyOnSelection = false;
};
