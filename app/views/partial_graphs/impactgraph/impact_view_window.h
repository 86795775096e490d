// The impact graph pane's window: a thin widget over function_call_view2,
// which draws, hit-tests and keeps the state. Observer 32879.
#pragma once

#include "core/zep_view.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"
#include "views/partial_graphs/impactgraph/impact_tab_link.h"
#include "views/partial_graphs/impactgraph/impact_view.h"

#include <memory>

class CCallGraphTable;
class QtViewTimers;
class QScrollBar;

// One object in three roles: the widget and observer (ZEPCView), the pane the frame calls
// (ImpactGraphPane) and the receiver of numbered messages, which go straight to the view. It keeps
// just what belongs to the widget, such as bars, timers and tab panes; zoom, scroll position and
// selection are in the view.
class ImpactGraphWindow : public ZEPCView, public ZepWndMsgReceiver, public ImpactGraphPane {
    Q_OBJECT
public:
    explicit ImpactGraphWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~ImpactGraphWindow() override;

    // The view is made in the constructor and not replaced, so the reference holds as long as the
    // window does.
    function_call_view2& View() { return *m_view; }
    // The timers the view starts; tests put a clock of their own.
    void SetTimers(ViewTimers* timers);
    // Ends in the same view handler as OnZEPNotify2 below, so a notification delivered by both
    // routes is handled twice.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify2(id, payload); }

    // The pane as the frame sees it.
    QWidget* PaneWidget() override { return this; }
    void OnInitialUpdate() override;
    // The view keeps the bare pointer as its host; the frame is not owned here.
    void SetPartialFrame(ImpactGraphFrame* frame) override { m_view->host = frame; }
    void SetListViews(StackListPane* impactList, StackListPane* calleePaths, StackListPane* callerPaths) override;
    void SetStackUseView(StackListPane* stackUse) override;
    // The index follows the order of m_tabLinks: 0 impact list, 1 caller paths, 2 callee paths, 3
    // stack use.
    void SetCurrentTab(int index) override { m_view->OnTabChanged(index); }
    void SetCurrentNodeLists(const std::vector<std::uint64_t>& fullyChecked,
                             const std::vector<std::uint64_t>& partlyChecked) override;
    void ApplyCurrentNodeLists() override { m_view->ApplyCurrentNodeLists(); }
    void SelectNode(std::uint64_t nodeId) override { m_view->SelectNode(nodeId); }
    void HighlightPath(const std::vector<std::uint64_t>& path, bool redraw, bool overlay, bool suppress) override {
        m_view->HighlightPath(path, redraw, overlay, suppress);
    }
    void ClearHighlight(bool redraw) override { m_view->ClearHighlight(redraw); }
    void SetFromClick() override { m_fromClick = true; }
    CGraphNode* GetRootNode() const override;
    int GetDisplayMode() const override { return m_view->displayMode; }
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify2(id, payload); }
    // The real list views the frame handed over, as it gave them.
    StackListPane* ImpactList() const { return m_impactList; }
    StackListPane* CallerPaths() const { return m_callerPaths; }
    StackListPane* CalleePaths() const { return m_calleePaths; }
    StackListPane* StackUse() const { return m_stackUse; }
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override {
        return m_view->OnWndMsg(message, wParam, lParam, result);
    }
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The view's callbacks capture this window, which is why the window owns the view.
    std::unique_ptr<function_call_view2> m_view;
    // Kept even while SetTimers has put other timers in its place, as the ones to return to.
    std::unique_ptr<QtViewTimers> m_qtTimers;
    // Both bars are children of this widget, and Qt deletes them with it.
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    // True only while the view's own scroll ranges are being applied to the bars.
    bool m_bUpdatingScroll = false;
    bool m_fromClick = false;
    // The four panes are null until handed over and are not owned. After changing one, call
    // LinkTabViews, or the view goes on using links to the old pane.
    StackListPane* m_impactList = nullptr;
    StackListPane* m_calleePaths = nullptr;
    StackListPane* m_callerPaths = nullptr;
    StackListPane* m_stackUse = nullptr;
    // What the view asks of the four tabs, in tab order.
    std::unique_ptr<ImpactTabLink> m_tabLinks[4];
    // Has to run before the client size is worked out from the bars.
    void PlaceScrollBars();
    void LinkTabViews();
    // Connected to the application's signal, so it is called for focus changes between any widgets
    // and must filter for its own.
    void OnFocusChanged(QWidget* old, QWidget* now);
};
