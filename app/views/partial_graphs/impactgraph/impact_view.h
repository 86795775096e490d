// The impact graph view of a partial call graph window: one impact graph of
// the call graph table, laid out by vq or loaded from its layout file, drawn
// into a cached picture, moved, folded and hidden, marked with the checked
// lists of the tab views and written as report pictures. No widget here: the
// window (impact_view_window.h) paints what this draws and forwards input.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "framework/zep_messages.h"
#include "core/zep_notify_id.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "views/kits/panes/graph_links.h"

class CCallGraphTable;
class ImpactGraphFrame;
class CGraphAttribute;
class CGraphNode;
class CEdge;
class QPainter;
class QWidget;
class ViewTimers;
class ZepEvent;
struct DrawTarget;
struct NodeLink;
struct NodeSourcePosition;
struct ZEPNotify_ReportCheck;
struct ZEPNotify_ReportStackPathParam;
struct ZEPNotify_TagCloudSelectParamFromCallGraph;
struct function_call_view_popups;

// One checked node of a tab view's list.
struct CheckNodeIds {
    std::uint64_t nodeId = 0;
    bool operator==(const CheckNodeIds&) const = default;
};

// What the tab views' report writers get: the page grid of the pictures.
struct ImpactPageSet {
    std::vector<std::uint64_t> list;  // always empty here
    int rows = 0, columns = 0;
    bool noPicture = false;
};

// What the view asks of a tab view of its frame (impact list, caller and
// callee paths, stack consumption).
class ImpactTabView {
public:
    virtual ~ImpactTabView() = default;
    virtual void DeselectAllItems() = 0;
    // Before the impact graph the tab's rows point into is cleared.
    virtual void DropRows() = 0;
    // Sends the tab's selection to the graph again.
    virtual void SelectInPartialFrame(bool again) = 0;
    virtual void SetReportFolder(const QString& folder) = 0;
    virtual void SetMode(int treeMode) = 0;
    virtual const void* GetFilterMap() = 0;
    virtual void SetFilterMaps(const void* tab0, const void* tab1, const void* tab2) = 0;
    virtual bool WriteGraphReport(const ImpactPageSet& pages, ZepEvent* stop, bool keyHasBit60, bool noPicture) = 0;
    // The stack consumption tab only.
    virtual int PathCount() = 0;
    virtual int CurrentPathIndex() = 0;
    virtual bool PathListBuilt() = 0;
    virtual const QObject* WindowHandle() = 0;
    virtual std::vector<std::uint64_t> GetPathNodes(int index) = 0;
    virtual bool WriteStackPathReport(const ImpactPageSet& pages, ZepEvent* stop, int mode, const QString& folder,
                                      int index) = 0;
};

// Reports in the call graph table's own numbers: the exchange replies.
inline constexpr unsigned kImpactLayoutSave = 1225;
inline constexpr unsigned kImpactLayoutFinished = 1226;
inline constexpr unsigned kImpactLayoutLoaded = 1227;
inline constexpr unsigned kImpactLayoutError = 1228;
// Result of a render whose device must be made again.
inline constexpr int kRecreateTarget = static_cast<int>(0x8899000C);

// The impact graph view: the graph of one impact graph window, with its tabs' rows.
class function_call_view2 : public QObject, public ZepWndMsgReceiver, public ImpactGraphTabRows {
public:
    static constexpr int kObserverId = partial_graphs_ids::kImpactGraphObserver;
    static constexpr std::uint64_t kKeyBit60 = 0x1000000000000000ULL;
    explicit function_call_view2(CCallGraphTable* table, QObject* parent = nullptr);
    ~function_call_view2() override;

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload);
    CGraphAttribute* Graph() const;

    // ---- graph input, layout replies, options (impact_view.cpp) ----
    void TakeGraph(const ZEPNotify_TagCloudSelectParamFromCallGraph& input);
    int OnZEPMessageLayoutFinished(std::uintptr_t wParam, std::intptr_t lParam);
    int OnZEPMessageLayoutLoadFinished();
    int OnZEPMessageLayoutError(std::uintptr_t wParam, std::intptr_t lParam);
    void OnOptionUpdate(const std::any& keys);
    int Load_Impact(const QString& path);
    void NotifyGraphReady();
    void CenterOnNode(std::uint64_t id);
    void UpdateCanvasSize();
    int GraphPaneHeight() const;
    // Called by the tab views.
    void SelectNode(std::uint64_t id);
    void SetCurrentNodeLists(const std::vector<CheckNodeIds>& all, const std::vector<CheckNodeIds>& part);
    void ApplyCurrentNodeLists();
    void MarkNodeLists(const std::vector<CheckNodeIds>& all, const std::vector<CheckNodeIds>& part);
    void HighlightPath(const std::vector<std::uint64_t>& path, bool redraw, bool overlay, bool suppress);
    void ClearHighlight(bool redraw);
    // Called by the frame.
    void SetTabViews(ImpactTabView* tab0, ImpactTabView* tab1, ImpactTabView* tab2, ImpactTabView* tab3);
    void OnTabChanged(int tab);
    ImpactTabView* TabView(int tab) const;
    // The tabs' rows, before the graph is cleared under them.
    void DropTabRows() override;

    // ---- drawing (render.cpp) ----
    void SetClientSize(QSize size) { m_clientSize = size; }
    QSize ClientSize() const { return m_clientSize; }
    int RenderGraph();
    int RenderToBitmapBrush();
    void PaintClient(QPainter& painter);
    void DrawGraph(DrawTarget& t, const QRectF& nodeArea);
    void DrawNode(DrawTarget& t, CGraphNode* node);
    void DrawEdge(DrawTarget& t, int colour, CGraphNode* a, CGraphNode* b, CEdge* e);
    void DrawPathOverlay(DrawTarget& t, const std::vector<std::uint64_t>& path, const QRectF& rect);
    using PairSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    void DrawPathEdges(DrawTarget& t, int colour, const std::vector<std::uint64_t>& path, PairSet& drawn,
                       bool fixedColour);
    int EdgeColourIndex(const CGraphNode& a, const CGraphNode& b, const CEdge& e) const;
    const QImage& CachedPicture() const { return m_cache; }
    int RenderCount() const { return m_renderCount; }
    void DiscardDeviceResources();
    int CreateDeviceResources();
    // A render that fails with this result (tests).
    std::function<int()> renderFault;

    // ---- interaction (input.cpp) ----
    void SetTimers(ViewTimers* timers) { m_timers = timers; }
    QPoint ClientToGraph(QPoint client) const;
    void OnLButtonDown(QPoint p, bool ctrl, bool shift);
    void OnMouseMove(QPoint p, bool leftHeld);
    void OnLButtonUp(QPoint p);
    void OnLButtonDblClk();
    void OnMouseWheel(int delta, QPoint client);
    void OnTimer(int id);
    void OnScroll(bool horizontal, int code, int trackPosition);
    void OnSize(QSize client);
    void EndDrag(QPoint p);
    void ClearMultiSelection();
    QString NodeTipText(const CGraphNode& node) const;
    void ShowNodeTip();
    void HideTip();
    struct MetricsRow {
        int stringId = 0, kind = 1;
        std::uint64_t impact = 0, whole = 0;
    };
    // The rows of the metrics pop-up: one table, two when comparing.
    std::vector<std::vector<MetricsRow>> GraphMetricsRows() const;
    void ShowGraphMetrics();
    bool IsMetricsPopupVisible() const;
    void ShowZoomPopup();
    void CloseZoomPopup();
    QWidget* ZoomPopup() const;
    QWidget* TipWindow() const;
    int OnPopupControlNotify(int code);

    // ---- context menu and commands (menu.cpp) ----
    bool HitTestSource(QPoint p, NodeSourcePosition& s1, NodeSourcePosition& s2, CGraphNode*& node);
    int OnRButtonUp(QPoint p, QWidget* parent);
    void RunMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& s1, const NodeSourcePosition& s2);
    void FoldCommand(CGraphNode* node, bool unconditional);
    void FoldCallees(NodeLink& link, bool folding, bool unconditional, CGraphNode* root, CGraphNode* parent);
    bool IsCalledFromOutside(CGraphNode* node, CGraphNode* root, CGraphNode* parent);
    void ReloadInitialLayout(bool dropMarks);
    // The dialogs the menu opens; each belongs to its own part.
    struct Dialogs {
        std::function<bool(std::uint64_t node, int& caller, int& callee)> levels;  // 428
        std::function<void(std::uint64_t key)> hiddenNodes;                       // 468
        std::function<void(int origin)> reportOptions;                            // 413
        std::function<void(std::uint64_t symbol, std::uint64_t node)> undetectedLink;  // 497
    } dialogs;

    // ---- checked lists (checked_lists.cpp) ----
    QString CheckedListFolder() const;
    void ProjectSave();
    void ProjectLoad();

    // ---- reports (reports.cpp) ----
    void OnReportCheck(const ZEPNotify_ReportCheck& request);
    void OnReportStackPath(const ZEPNotify_ReportStackPathParam& request);
    // Workers: 0 after a normal end, 1 when stopped or failed.
    unsigned ThreadEntry_Report(ZepEvent* stop, QObject* progress);
    unsigned ThreadEntry_ReportStackPath(ZepEvent* stop, QObject* progress);
    int WriteStackPathPages(ZepEvent* stop, const std::vector<std::uint64_t>& path, const QString& picture,
                            int index);
    bool SavePagePng(int row, int column, const QString& file, const std::vector<std::uint64_t>& path, int mode);
    QImage RenderPageBitmap(int row, int column, const std::vector<std::uint64_t>& path, int mode);
    // Runs a report worker under the modal progress dialog; tests may run it
    // on a thread of their own.
    std::function<void(const std::function<unsigned(ZepEvent*, QObject*)>&)> runReportJob;

    // ---- state (the fields of the view) ----
    float canvasWidth = 0, canvasHeight = 0;
    float graphWidth = 0, graphHeight = 0;
    int scrollX = 0, scrollY = 0;
    float zoom = 1.0f;
    QPoint lastMouse, wheelAnchor;
    bool layoutReady = false;
    CGraphNode* draggedNode = nullptr;
    CGraphNode* focusNode = nullptr;
    QPoint dragStart;
    bool graphViewEnabled = true;
    bool graphShown = true;
    int nodeThreshold = -1;
    int displayMode = 0;
    bool renderRetryDone = false;
    bool panning = false;
    QPoint panStart;
    bool zoomPreview = false;
    float renderedZoom = 0;
    int renderedScrollX = 0, renderedScrollY = 0;
    int pageColumns = 0, pageRows = 0;
    bool layoutRetryDone = false;
    QPoint panAccumulation;
    QPoint zoomPopupPosition{-1, -1};
    bool confirmZoomByButton = true;
    float hiddenOpacity = 0.5f;
    std::uint64_t graphKey = 0;
    QString layoutFile, initialLayoutFile;
    std::array<ImpactTabView*, 4> tabViews{};
    bool firstLoadPending = true;
    bool nodesMoved = false;
    // The edges with bends of the last screen render, in drawing order: where
    // a rest of the mouse looks for bend points.
    std::vector<CEdge*> bendEdges;
    // The bend point within `half` graph units of p that a rest finds: the
    // least (x, y), of equal ones the last drawn; null edge when none.
    std::pair<CEdge*, int> FindBendPoint(QPoint p, int half) const;
    bool bendDrag = false, bendHover = false;
    CEdge* hoveredEdge = nullptr;
    int hoveredBend = 0;
    std::set<std::uint64_t> foldVisited;
    std::map<std::uint64_t, bool> outsideCallerMemo;
    bool keyHasBit60 = false;
    std::vector<CGraphNode*> multiSelection;
    ImpactGraphFrame* host = nullptr;
    QString reportFolder;
    int reportPageMode = 0;
    struct StackPathReportParams {
        int mode = 0, reserved1 = 0, reserved2 = 0, reserved3 = 0;
        QString folder;
        const QObject* requester = nullptr;
        bool allGraphs = false, noPicture = false;
    } stackPathReport;
    QString stackPathReportFile;
    int edgeColourMode = 0;
    std::vector<CEdge*> highlightedEdges;
    CGraphNode* pathFirst = nullptr;
    CGraphNode* pathLast = nullptr;
    std::vector<CGraphNode*> markedNodes;
    QRect tipRect;
    int tipStyle = 6;
    std::vector<std::uint64_t> currentPath;
    bool pathOverlay = false, overlaySuppressed = false, highlightPathCopy = false, highlightPathOption = false;
    std::array<std::vector<CheckNodeIds>, 4> fullyChecked, partlyChecked;
    int currentTab = 0;
    bool ready = false;  // the view's ready flag
    // The window the view paints into, its dialogs' parent.
    QWidget* window = nullptr;
    std::function<void()> onRepaint;
    std::function<void(int hMax, int hPage, int hPos, int vMax, int vPage, int vPos)> onScrollRanges;
    // Moves the mouse pointer (client point) for the bend hover.
    std::function<void(QPoint)> moveCursor;
    std::function<void(bool sizeAll)> setSizeAllCursor;

private:
    void Redraw() {
        if (onRepaint) onRepaint();
    }
    void StartTimer(int id, int ms);
    void KillTimer(int id);
    void ReportLayoutRequestError(int r, const char* text);
    bool DecideShown();
    void ReadViewOptions();
    void ApplyPaneHeight();
    void RefreshMetricsIfVisible();

    CCallGraphTable* m_table;
    QSize m_clientSize{800, 600};
    QImage m_cache;
    bool m_cacheValid = false;
    int m_renderCount = 0;
    bool m_resources = false;
    ViewTimers* m_timers = nullptr;
    std::recursive_mutex m_lock;
    std::unique_ptr<function_call_view_popups> m_popups;
    QPointer<QWidget> m_metricsWindow;
};
