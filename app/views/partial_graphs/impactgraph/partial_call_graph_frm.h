// The window inside a partial call graph view: the impact graph on top and,
// below it, the tabs of the impact list, the caller paths, the callee paths
// and (on request) the stack consumption, with the "メトリクス表示" box
// floating over the lists. The frame makes and drops the tabs, keeps the
// graph pane told of the current tab, sizes the two rows and carries the
// calls between the lists and the graph pane.
#pragma once

#include "framework/zep_messages.h"
#include "views/kits/panes/stack_panes.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"

#include <QWidget>

class QCheckBox;
class QTabWidget;
class CSplitterWndEx2;
class function_call_view_partial;
class ImpactGraphWindow;

class PartialCallGraphFrm : public QWidget,
                            public ZepWndMsgReceiver,
                            public ImpactGraphFrame,
                            public CallChainFrame,
                            public StackUseHostFrame {
    Q_OBJECT
public:
    static constexpr int kMetricsButtonId = 1043;
    static constexpr int kGraphRowMinimum = 10;  // pixels at 96 DPI
    static constexpr int kListRowSeen = 120;     // a tab bar, a header and a few rows, at 96 DPI

    explicit PartialCallGraphFrm(QWidget* parent = nullptr);
    ~PartialCallGraphFrm() override;

    // Splitter, the impact graph pane over the program's call graph table,
    // tab view, the three lists, the tabs and the metrics box.
    bool OnCreateClient();
    bool PanesCreated() const { return m_panesCreated; }

    function_call_view_partial* hostView = nullptr;

    // Tabs.
    StackListPane* AddStackUseTab();
    void AddPathListTabs();
    void RemoveStackUseTab();
    void RemoveCallerPathTab();
    void RemoveCalleePathTab();
    void RemovePathListTabs();
    void SelectTab(int index);

    // Graph row height; below 0: three fifths of the frame.
    void SetGraphPaneHeight(int height) override;
    void SetPaneReady(int index) override;
    void ClearPaneReady(int index) override;

    bool SetFirstListItemCount(std::uint64_t count) override;
    bool SetSecondListItemCount(std::uint64_t count) override;
    std::uint64_t FirstListItemCount() const { return m_firstListItemCount; }
    std::uint64_t SecondListItemCount() const { return m_secondListItemCount; }

    // The check box and the tab change.
    void OnMetricsButton();
    void OnTabChanged(int index);
    void PlaceMetricsButton();
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    ImpactGraphWindow* GraphPane() const { return m_graphPane; }
    QTabWidget* TabView() const { return m_tabs; }
    CSplitterWndEx2* Splitter() const { return m_splitter; }
    QCheckBox* MetricsButton() const { return m_metrics; }
    StackListPane* ImpactList() const { return m_impactList; }
    StackListPane* CallerPaths() const { return m_callerPaths; }
    StackListPane* CalleePaths() const { return m_calleePaths; }
    StackListPane* StackUse() const { return m_stackUse; }
    int CurrentTab() const { return m_currentTab; }
    // The view of the selected tab; null without tabs.
    QWidget* ActiveTabView() const;
    bool StackListReady() const { return m_stackListReady; }

    // What the lists ask (CallChainFrame, StackUseHostFrame).
    void ClearCalleeList() override;
    bool CountTableChecked() const override;
    QWidget* TopWindow() override;
    void HighlightPath(const std::vector<std::uint64_t>& chain, bool redrawAndCentre) override;
    void ClearHighlight(bool redraw) override;
    void ApplyCurrentNodeLists() override;
    void SelectNode(std::uint64_t graphId) override;
    void SetFromClick() override;
    bool CalleesListed() const override { return calleesListed; }
    void SetStackListReady() override { m_stackListReady = true; }
    void ShowPathInGraph(const std::vector<std::uint64_t>& ids, int flag1, int flag2) override;
    void CloseFrame() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The graph row at its asked height, within what the lists need.
    void ApplyRowHeights();
    // A list of the kind, linked and made up; null when none could be made.
    StackListPane* MakeList(StackListKind kind, int id);
    StackListPane* MakePathList(bool callees);
    void LinkList(StackListPane* view);
    void UpdateGraphLinks();
    void RemoveTabOf(QWidget* view);
    int Scaled(int pixels) const;

    CSplitterWndEx2* m_splitter = nullptr;
    ImpactGraphWindow* m_graphPane = nullptr;
    QTabWidget* m_tabs = nullptr;
    StackListPane* m_impactList = nullptr;
    StackListPane* m_callerPaths = nullptr;
    StackListPane* m_calleePaths = nullptr;
    StackListPane* m_stackUse = nullptr;
    QCheckBox* m_metrics = nullptr;
    std::uint64_t m_firstListItemCount = 0;
    std::uint64_t m_secondListItemCount = 0;
    int m_currentTab = 0;
    int m_graphRowAsked = -1;  // none asked yet
    bool m_panesCreated = false;
    bool m_stackListReady = false;
};
