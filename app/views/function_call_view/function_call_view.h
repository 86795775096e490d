// The call graph view's side of layouts: asking for them, saving and loading
// its layout files, and the replies of the exchange and of the file loader.
// Drawing, scrolling and the mouse are the view's other parts, which complete
// the virtual operations below.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

#include "framework/zep_messages.h"

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;

class function_call_view : public QObject, public ZepWndMsgReceiver {
public:
    explicit function_call_view(CCallGraphTable* table, QObject* parent = nullptr);
    ~function_call_view() override;

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    virtual CGraphAttribute* GetGraphAttribute();
    virtual int BuildAndLayout(bool firstLayout);
    virtual int BuildCompareAndLayout(bool firstLayout);
    virtual int LoadLayout(const QString& path);
    virtual int SaveLayout(const QString& path);

    int OnZEPMessageLoadLayout(std::uintptr_t wParam, std::intptr_t lParam);
    int OnZEPMessageLayoutFinished(std::uintptr_t wParam, std::intptr_t lParam);
    int OnZEPMessageLayoutLoadFinished(std::uintptr_t wParam, std::intptr_t lParam);
    int OnZEPMessageLayoutError(std::uintptr_t wParam, std::intptr_t lParam);

    // Restores the open partial graphs, the common impact graph's nodes and
    // the selection from the project's ".callgraph2-info"; 1 when a selection
    // was read. restoreState ends at 0 or the count restored.
    int RestoreViewState(const QString& path);

    // The view's layout files in the per-process work folder.
    QString initLayoutPath() const;
    QString currentLayoutPath() const;
    QString filteredLayoutPath() const;
    static constexpr const char* kLayoutExtension = ".callgraph-layout";

    // Marks (the view's other parts read and set them too).
    bool graphPresent = false;
    bool initialSaved = false;
    bool filteredSaved = false;
    bool changedSinceInitial = false;
    bool changedSinceFiltered = false;
    bool firstLayoutReported = false;
    bool filterOn = false;
    int restoreState = -1;
    int scrollX = 0;
    int scrollY = 0;
    double zoom = 1.0;
    QSize drawnSize;
    bool hideVariables = false;
    std::vector<std::uint64_t> partialGraphKeys;  // open partial graphs
    std::vector<std::uint64_t> impactKeys;        // nodes of the common impact graph
    std::vector<std::uint64_t> selectedKeys;
    std::vector<CGraphNode*> selectedNodes;
    CGraphNode* draggedNode = nullptr;

protected:
    // Completed by the drawing parts of the view.
    virtual QSize ClientSize() const { return {800, 600}; }
    virtual void UpdateGraphExtent();
    virtual void RenderAndUpdateScroll() {}
    virtual void Redraw() {}
    virtual bool IsNodeMetricsPopupVisible() const { return false; }
    virtual void ShowNodeMetricsPopup() {}
    // Completed by the parts that own impact graphs and path marks.
    virtual void ResetImpactGraph(std::uint64_t /*key*/) {}
    virtual void SelectNodesAndMarkPaths(int, int, int) {}

    void CentreOnGraph();
    // Ends the exchange whose reply this is; false for a reply of an exchange
    // that is gone (it was forced to end, or the view handled it already).
    bool EndExchange(std::intptr_t lParam);

    CCallGraphTable* m_table;
};
