// The call graph view's side of layouts: asking for them, saving and loading
// its layout files, and the replies of the exchange and of the file loader.
// Drawing, scrolling and the mouse are the view's other parts, which complete
// the virtual operations below.
#pragma once

#include <QImage>
#include <QObject>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "callgraph/partial_graph_request.h"
#include "framework/zep_messages.h"
#include "core/zep_notify_id.h"
#include "views/kits/graph/node_source.h"
#include "views/kits/graph/popups.h"
#include "views/kits/graph/view_timers.h"

#include <any>
#include <mutex>

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;
struct GraphCounters;
class CEdge;
struct GraphPoint;
class QPainter;
class PathWalkState;
struct ZEPNotify_ViewPopUpCallGraphAllParam;
class ZepEvent;
struct ProgressThreadContext;
class QWidget;
struct CallGraphMenuInput;
struct NodeLink;
class QColor;
struct GraphFindRequest;
struct DrawTarget;
struct PageItem;
class PngRowWriter;
class PictureFile;
class PagePictureRun;
class GraphReportPane;
class StackPathWindow;
struct ZEPNotify_TagCloudSelectParam;
struct ZEPNotify_ReportCheck;
struct ZEPNotify_ReportStackPathParam;
struct ZEPNotify_ScopeCallRelationParam;
class StackPathCalculation;
struct function_call_view_popups;

// One row of the node table other views read (CollectNodeRows).
struct GraphNodeRow {
    std::uint64_t symbolId1 = 0;
    std::uint32_t flags1 = 0;
    std::uint64_t symbolId2 = 0;
    std::uint32_t flags2 = 0;
    std::uint64_t nodeId = 0;
    std::uint32_t unused = 0;
    std::int32_t kind = 0;
};

// How PopUpCallGraphOfNodes asks for an impact graph.
struct ImpactPopUp {
    bool perNode = true;           // a window of the one node (else one window of several)
    bool askLevels = false;        // the level dialog gives the caller and callee levels
    bool useSelection = false;     // the selected nodes in place of the id
    int withoutGraph = 0;          // 1: the window's lists without its graph
    bool useStoredLevels = false;  // the levels of the node's impact graph kept in the table
    const std::pair<int, int>* levels = nullptr;  // (caller, callee): replace the request's own
};

class function_call_view : public QObject, public ZepWndMsgReceiver {
public:
    explicit function_call_view(CCallGraphTable* table, QObject* parent = nullptr);
    ~function_call_view() override;

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    virtual CGraphAttribute* GetGraphAttribute();
    virtual int BuildAndLayout(bool firstLayout);
    virtual int BuildCompareAndLayout(bool firstLayout);
    virtual int LoadLayout(const QString& path);
    // A new project's graph built and its layout started before the other
    // views are made (analysis) or filled (comparison): the project-ready
    // notification takes the running exchange over. False when none started.
    bool StartLayoutEarly(bool comparison = false);
    // An early layout that no notification will take over ends.
    void EndEarlyLayout();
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
    virtual QString initLayoutPath() const;
    virtual QString currentLayoutPath() const;
    virtual QString filteredLayoutPath() const;
    static constexpr const char* kLayoutExtension = ".callgraph-layout";
    // The saved layout of the project in the folder, named after the folder.
    static QString ProjectLayoutPath(const QString& folder);

    // ---- drawing (render.cpp) ----
    // The client area's size, set by the window on every resize.
    void SetClientSize(QSize size) { m_clientSize = size; }
    // The paint: the cached picture through the current zoom and offsets,
    // or the waiting text while no laid-out graph is shown.
    void PaintGraph(QPainter& painter);
    // Re-renders the cached picture and resets the scroll ranges.
    void RenderAndUpdateScroll();
    bool RenderToBitmap();
    // The cached picture's nodes and edges are drawn in bands of rows on
    // threads of their own (the call graph window's view, and views built on
    // this one that cut the picture for their own drawing).
    bool drawInBands = false;
    // The picture of a window not shown is drawn at its first paint, not
    // each time the graph or the place changes while nobody sees it.
    bool renderWhenShown = false;
    // The window whose showing that waits for, where it is not m_pWindow.
    QWidget* shownIn = nullptr;
    static int DrawingBands(int rows);
    // Views that draw with state of their own cut the picture as they need.
    virtual void DrawNodesAndEdgesInBands(const DrawTarget& whole, int bands, QPoint origin);
    // Draws rectangles of the cached picture (its pixels; the canvas's
    // origin at `origin`) on the band threads: each filled anew, `draw`
    // given a target over it and the rectangle's index; each rectangle's
    // recorded bends in `bends`.
    void DrawPictureParts(const DrawTarget& whole, QPoint origin, const std::vector<QRect>& parts,
                          std::vector<std::map<std::pair<int, int>, std::pair<CEdge*, int>>>& bends,
                          const std::function<void(DrawTarget&, std::size_t)>& draw);
    // A part's kept rectangle in canvas units, the picture's being `visible`.
    QRect PicturePartKept(const QRect& visible, const QRect& part, QSize picture) const;
    // One picture: mode 1 the client area as shown, else tile (row, column)
    // of the whole graph at zoom 1; overlay ids draw a path over it.
    virtual QImage RenderGraph(int row, int column, const std::vector<std::uint64_t>& overlay, int mode);
    // The size of a picture: mode 1 the client area, else one tile.
    QSize PageSize(int mode) const;
    // The edges and nodes the pictures draw, edges first, in drawing order.
    std::vector<PageItem> CollectPageItems();
    // The canvas rectangle a band of `count` rows from `top` of a picture
    // keeps: its own, grown by what a drawing beside it reaches into it.
    QRect PageRowsKept(int row, int column, int top, int count, int mode) const;
    // Paints rows from `top` of picture (row, column) into `rows` (white
    // first, as many rows as it holds): the items given and the overlay.
    // With `used` only the first `used` rows come out as the picture's; the
    // rest are not filled. `filled`: the rows used hold the background
    // already.
    void PaintPageRows(QImage& rows, int top, int row, int column, const std::vector<PageItem>& items,
                       const std::vector<std::uint64_t>& overlay, int mode, int used = -1, bool filled = false);
    virtual void DrawNodesAndEdges(DrawTarget& t);
    void DrawNode(DrawTarget& t, CGraphNode* node, bool force, bool fade);
    void DrawPathNode(DrawTarget& t, CGraphNode* node);
    void DrawFocusNode(DrawTarget& t, CGraphNode* node);
    void DrawEdge(DrawTarget& t, int pen, CGraphNode* source, CGraphNode* target, CEdge* edge, bool emphasis);
    virtual void DrawNodeExtra(DrawTarget&, const QRectF&, float /*width*/) {}
    virtual void DrawSelectedEdges(DrawTarget& t, std::vector<CGraphNode*> nodes);
    virtual void DrawOverlay(DrawTarget& t, const std::vector<std::uint64_t>& ids, const QRectF& rect);
    using PairSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    void DrawPathEdges(DrawTarget& t, int pen, const std::vector<std::uint64_t>& ids, PairSet& pairs, bool several);
    // The drawing form of the path walks: edges of the callee (caller) paths
    // of the node within the drawing depth; pairs collects what was met.
    void WalkCalleePaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several);
    void WalkCallerPaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several);
    const QImage& CachedPicture() const { return m_cache; }
    QPoint CacheMargin() const;
    int RenderCount() const { return m_renderCount; }

    // ---- small operations ----
    void CenterOnFirstNode();
    void EndDrag(QPoint client);
    virtual void ClearSelection();
    // Drops the view's pointers into the graph's nodes and edges, which a
    // rebuild of the graph frees; the flags of the old nodes stay as they are.
    void ForgetNodePointers();
    bool HitTestAtPoint(QPoint client, NodeSourcePosition& pos1, NodeSourcePosition& pos2, CGraphNode*& node);
    virtual CGraphNode* HitTestNode(int gx, int gy, bool variablesToo);
    // The dragged bend of an edge follows the mouse (graph units).
    virtual void MoveBendPoint(CEdge& edge, int index, GraphPoint p);
    virtual void ClientToGraph(CGraphNode& node, QPoint client);
    int GetSelectedIds(std::vector<std::uint64_t>& out) const;
    int CollectNodeRows(std::vector<GraphNodeRow>& out);
    bool HasRootPathAvoiding(CGraphNode* node, std::uint64_t excludedId, CGraphNode* excludedNode);
    static QString LoadViewString(unsigned id);
    virtual void ReloadGraphColors();
    bool IsComparison() const;

    // ---- interaction (input.cpp) ----
    void SetTimers(ViewTimers* timers) { m_timers = timers; }
    void StartTimer(int id, int milliseconds) {
        if (m_timers) m_timers->Start(id, milliseconds);
    }
    void OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys);
    void OnLButtonUp(QPoint p);
    void OnMouseMove(QPoint p, bool leftHeld);
    void OnLButtonDblClk(QPoint p, Qt::KeyboardModifiers keys);
    void OnMouseWheel(int delta, QPoint client);
    void OnTimer(int id);
    virtual void FindNodeByName(const GraphFindRequest& request);
    virtual QString GetNodeTipText(QRect* tipRect);

    // ---- pictures (pictures.cpp) ----
    bool SaveGraphImagePng(int row, int column, const QString& path, const std::vector<std::uint64_t>& overlay,
                           int mode, QString* error = nullptr);
    // Every picture of the tile grid (m_nTilesX x m_nTilesY), column by
    // column, on a few threads; failures go to the output pane. 1 when
    // cancelled (tested after every picture), else 0.
    int WritePagePictures(const std::function<bool()>& cancelled, const std::vector<std::uint64_t>& overlay,
                          const QString& base, int mode);
    // One picture written into `file` a band of rows at a time with the band
    // and the encoder given (kept from one picture to the next), not put
    // under its name. False when it failed, or when `dropped` said so
    // between two bands.
    bool WritePagePicture(int row, int column, PictureFile& file, const std::vector<PageItem>& items,
                          const std::vector<std::uint64_t>& overlay, int mode, QImage& band, PngRowWriter& png,
                          const std::function<bool()>& dropped, QString* error);
    // A batch's report of the whole graph into `folder`: its pictures are
    // begun now, once the graph is laid out and shows what the report will
    // show, and the report takes them when it comes (ThreadEntry_Report).
    void StartReportPicturesEarly(const QString& folder);
    // The pictures begun early go, with nothing put under their names.
    void DropEarlyReportPictures();
    // What the pictures show, as one number: the nodes' and edges' places,
    // sizes, names, kinds and marks, the drawing's colours and settings.
    std::uint64_t PictureStateKey();
    std::unique_ptr<PagePictureRun> m_earlyPictures;
    std::uint64_t m_earlyPicturesState = 0;
    // 1 when cancelled, 2 when the stack path window did not write its report page, else 0.
    int WriteTilePictures(ZepEvent* cancel, const std::vector<std::uint64_t>& overlay, const QString& base,
                          int pathIndex);
    // Workers under the progress dialog: 0 done, 1 cancelled or stopped.
    unsigned ThreadEntry_Report(ProgressThreadContext* context);
    unsigned ThreadEntry_ReportStackPath(ProgressThreadContext* context);
    QString m_strReportFolder;
    int m_nPictureMode = 0;
    // The report pane writes the rest of the report (its rows come from
    // CollectNodeRows); none when the graph has no node.
    GraphReportPane* m_pReportPane = nullptr;
    std::unique_ptr<ZEPNotify_TagCloudSelectParam> m_reportPaneParam;
    int m_nStackPathReportKind = 0;
    bool m_bNoPictures = false;
    QString m_strStackPathReportFolder;
    StackPathWindow* stackPathWindow = nullptr;

    // ---- impact graph files and the view state (view_files.cpp) ----
    // Per-node request for the i-th selected node; 0 when sent.
    int PostNotificationTagCloudSelected(int index, bool search);
    // One request for all selected nodes, sent even without any.
    int PostNotificationTagCloudSelectedAll(int first);
    // At project save: the state file, the ".cgl" copies beside it and the
    // clean-up of the project folder; false when the state file failed.
    bool WriteCallGraphInfo(const QString& path);
    // Folders the program makes in a project folder; only these are ever
    // cleaned away at save.
    static void RecordFolderMadeByProgram(const QString& folder);
    QString ImpactFileTitle(const CGraphNode& node, std::uint64_t key) const;
    static QString CutImpactTitle(const QString& title, int workFolderLength, std::uint64_t key);
    static std::string ImpactFilePlaceholder(std::uint64_t key);
    // The ".cgl" file of the key: found by the key it holds, else made;
    // empty after the error box when it cannot be made.
    QString FindOrCreateImpactFile(const QString& title, std::uint64_t key, bool writeHeader, int& choice,
                                   bool* failed);
    bool ReadImpactFileHeader(const QString& path, std::uint64_t& key, int& choice);
    virtual CGraphAttribute* GetImpactGraphAttribute(std::uint64_t key);
    // The scope and result of a call-relation search shown.
    struct CallSearchScope {
        std::set<std::uint64_t> ids;
        std::uint8_t direction = 0;  // set: callee search
        std::map<std::uint64_t, std::uint64_t> resultMap;
    };
    CallSearchScope* m_pSearchScope = nullptr;
    bool m_bWithoutGraph = false;
    bool m_bCommandLineRun = false;

    // ---- notifications (notify.cpp) ----
    void OnZEPNotify(ZEPNotifyID id, std::any& payload);
    // OnZEPNotify's table (notify.cpp): one row per notification id, its
    // handler and whether the handler runs under the handler's lock.
    struct NotifyRow;
    static const NotifyRow kNotifyRows[];
    void OnNotifyCommandProcess(ZEPNotifyID id, std::any& payload);
    void OnNotifyWindowMoving(ZEPNotifyID id, std::any& payload);
    void OnNotifyOptionUpdate(ZEPNotifyID id, std::any& payload);
    void OnNotifyProjectReady(ZEPNotifyID id, std::any& payload);
    void PrepareProjectLayout(bool analysis, bool restoring);
    int TakeOverEarlyLayout();
    void OnNotifyRebuild(ZEPNotifyID id, std::any& payload);
    void OnNotifyFind(ZEPNotifyID id, std::any& payload);
    void OnNotifyPopUpCallGraph(ZEPNotifyID id, std::any& payload);
    void OnNotifyProjectSaved(ZEPNotifyID id, std::any& payload);
    void OnNotifyStackPathMark(ZEPNotifyID id, std::any& payload);
    void OnNotifyHiddenNodesCallgraph(ZEPNotifyID id, std::any& payload);
    void OnNotifySelectNodes(ZEPNotifyID id, std::any& payload);
    void OnNotifyReportCallgraph(ZEPNotifyID id, std::any& payload);
    void OnNotifyReportStackPath(ZEPNotifyID id, std::any& payload);
    void OnNotifySearchCallRelation(ZEPNotifyID id, std::any& payload);
    void OnNotifyScopeCallRelation(ZEPNotifyID id, std::any& payload);
    void OnNotifyNodeRelationChanged(ZEPNotifyID id, std::any& payload);
    void OnNotifyStackPathCompute(ZEPNotifyID id, std::any& payload);
    void ShowNodesAndOpenImpactGraphs(const ZEPNotify_ViewPopUpCallGraphAllParam& request, bool perNode);
    // Timer 125: reports the nodes a restored layout could not match and
    // lays the graph out again on OK.
    void RepairRestoredLayout();
    // True when a filter option changed.
    bool ReadViewOptions();
    int RebuildWithLayout(bool first, const char* layoutError, const char* compareError, int mode);
    void ReportRebuild(bool value, int flag);
    void AnswerBatch();  // an impact graph the batch counts, done
    bool m_bOpenedWithFileFilter = false, m_bUnfilteredLayoutDone = false;
    bool m_bMethodsOnly = false, m_bStaticOnly = false, m_bPublicOnly = false;
    bool m_bReady = false;
    std::vector<PartialGraphLevelRequest> m_popUpRequests;
    std::vector<std::uint64_t> m_restoredImpactRoots, m_restoredImpactSelection, m_restoredSelection;
    // Notification 30: the picture report with the report pane.
    void ReportGraphPictures(const ZEPNotify_ReportCheck& request);
    // Notification 60: the stack path pictures.
    void ReportStackPathPictures(const ZEPNotify_ReportStackPathParam& request);
    // Notification 38: a per-node impact graph for each named symbol.
    void OpenImpactGraphsOfSymbols(const std::map<QString, QString>& symbols);
    // Notification 42: the found node's impact graph within the search scope.
    void ShowCallRelationScope(const ZEPNotify_ScopeCallRelationParam& request);
    // Notification 45: rebuilt with the relations and exclusions as they are
    // now; the open impact graphs are asked for again.
    void RebuildAndReopenImpactGraphs();
    // Message 1226: restores the saved view state once every view is shown.
    int OnLayoutDoneRestore();
    // The display mode of the main window's impact graph window of a key (1
    // with its graph, 2 listed without), 0 without window.
    static int ImpactWindowDisplayMode(std::uint64_t key);
    // The window the progress dialogs and the report pane belong to.
    QWidget* m_pWindow = nullptr;
    std::unique_ptr<StackPathCalculation> m_stackPaths;

    // ---- context menu (menu.cpp) ----
    CallGraphMenuInput MenuInputAt(QPoint p, NodeSourcePosition& pos1, NodeSourcePosition& pos2);
    // Shows the menu and runs the command chosen; the id, 0 for none.
    int OnRButtonUp(QPoint p, QWidget* parent);
    void RunMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1, const NodeSourcePosition& pos2);
    void PopUpCallGraphOfNodes(std::uint64_t id, const ImpactPopUp& how = {});
    // Message 1229: the newest of the requests other views queued for a
    // partial call graph, opened with the levels it asks for.
    int OnPopUpRequest();
    void AppendPopUpRequest(const PartialGraphLevelRequest& request);
    void ReloadInitialLayout();
    // Sent with flag 0: the class graph (74 to 33129), the class list (52 to
    // 33204) and the function and variable lists (69 to 33200, 33201).
    void PostClassGraphNotification(const CGraphNode& node, int build);
    void PostFindListNotification(std::uint64_t id, int build);
    // The dialogs the menu opens; they belong to the graph dialogs and the
    // report options, which come with their own windows.
    struct Dialogs {
        // 428: false when cancelled, else the levels chosen.
        std::function<bool(int& callerLevel, int& calleeLevel)> levels;
        std::function<void(int graphKind)> hiddenNodes;                                   // 468
        std::function<void(int origin)> reportOptions;                                    // 413
        std::function<void(std::uint64_t symbolId, std::uint64_t nameId)> undetectedLink;  // 497
    } dialogs;

    // ---- zoom popup, tip and metrics window (popups.cpp) ----
    // The popup that confirms a wheel zoom; its position is its lower-right
    // corner in screen pixels, (-1, -1) for centred over the window.
    void ShowZoomPopup();
    void CloseZoomPopup();
    QWidget* ZoomPopup() const;
    // Keeps the popup inside the window; pos is read and updated.
    void ClampPopupToView(QWidget* popup, QPoint& pos);
    // The popup's reports (message 10061): 1 the button, 2 closed, 3 moved.
    int OnPopupControlNotify(int code);
    QPoint m_ptZoomPopup{-1, -1};
    // The node tip: shown by timer 124, hidden when the mouse leaves m_tipRect.
    virtual void UpdateTip(QPoint client);
    // Timer 124's tip of the node under the mouse.
    void ShowTip();
    void HideTip();
    // At a size change: the metrics window's right edge on the client's.
    void KeepMetricsWindowAtRight();
    QWidget* TipWindow() const;
    // The font of the tip's text lines; the default font when the family is empty.
    virtual QFont TipTextFont() const { return {}; }
    QRect m_tipRect;
    int m_nTipStyle = 6;
    // The metrics window's lines go to the graphs' one metrics popup; a
    // watcher (tests) sees the rows handed over.
    using MetricsRow = GraphMetricsRow;
    std::function<void(const std::vector<MetricsRow>&, const std::vector<MetricsRow>*)> metricsRowsShown;
    QWidget* MetricsWindow() const;

    // Drawing and interaction state.
    float m_fCanvasWidth = 0, m_fCanvasHeight = 0;
    float m_fGraphWidth = 0, m_fGraphHeight = 0;
    QPoint m_ptMouse, m_ptPanStart, m_ptDragStart, m_ptLastMouse;
    bool m_bPanning = false;
    bool m_bLiveZoom = false;
    float m_fRenderedZoom = 0;
    int m_nRenderedOffsetX = 0, m_nRenderedOffsetY = 0;
    QRect m_rcVisible;
    std::vector<CGraphNode*> m_framedNodes;
    int m_nLayoutKind = 1;
    int m_nGraphMode = 0;
    int m_nMarkDepthCallee = -1, m_nMarkDepthCaller = -1;
    int m_nDrawDepthCallee = -1, m_nDrawDepthCaller = -1;
    int m_nDepthOverrideCallee = -2, m_nDepthOverrideCaller = -2;
    int m_nTilesX = 1, m_nTilesY = 1;
    float m_fHiddenOpacity = 0.5f;
    bool m_bHighlightRelated = true;
    // Bends drawn in the last rendering, by graph position (x, then y).
    std::map<std::pair<int, int>, std::pair<CEdge*, int>> m_bendPoints;  // a BendPointMap
    bool m_bDraggingBend = false, m_bBendHover = false;
    CEdge* m_pBendEdge = nullptr;
    int m_nBendIndex = 0;
    bool m_bMainView = true;
    // Why the last layout of the graph failed; empty once one came back.
    QString m_strLayoutFailure;
    float m_fLineWidth = 2.0f;
    CGraphNode* m_pFindNode = nullptr;
    std::vector<std::uint64_t> m_overlayPath;
    bool m_bShowOverlayPath = false;
    bool m_bCenterPending = true;
    bool m_bZoomNeedsConfirm = false;
    bool m_bKeepGraphShown = false;
    bool m_bRestoring = false;
    // Started before the notification, and what the start returned.
    bool m_bEarlyLayout = false;
    bool m_bEarlyLayoutCompare = false;
    int m_nEarlyLayoutResult = 0;
    // What the window shows besides the picture.
    std::function<void()> onRepaint;
    std::function<void(int hMax, int hPage, int hPos, int vMax, int vPage, int vPos)> onScrollRanges;

    // Marks (the view's other parts read and set them too).
    bool graphPresent = false;
    bool initialSaved = false;
    bool filteredSaved = false;
    bool changedSinceInitial = false;
    bool changedSinceFiltered = false;
    bool firstLayoutReported = false;
    // The mark above and the ready flag: the first layout has been applied
    // or has failed.
    void MarkFirstLayoutReported();
    // The ready flag, also of the view's window, which the frame's view
    // initialisation waits for.
    void SetReady();
    bool filterOn = false;
    int restoreState = -1;
    int scrollX = -500;  // client = (graph + 100) x zoom + scroll
    int scrollY = -500;
    float zoom = 0.3f;
    QSize drawnSize;
    bool hideVariables = false;
    std::vector<std::uint64_t> partialGraphKeys;  // open partial graphs
    std::vector<std::uint64_t> impactKeys;        // nodes of the common impact graph
    std::vector<std::uint64_t> selectedKeys;
    std::vector<CGraphNode*> selectedNodes;
    CGraphNode* draggedNode = nullptr;

protected:
    virtual QSize ClientSize() const { return m_clientSize; }
    virtual void UpdateGraphExtent();
    virtual void Redraw() {
        if (onRepaint) onRepaint();
    }
    virtual bool IsNodeMetricsPopupVisible() const;
    virtual void ShowNodeMetricsPopup();
    // The metrics window with these rows (build 2's in comparison mode).
    void ShowMetricsRows(const std::vector<MetricsRow>& build1, const std::vector<MetricsRow>* build2);
    // A restored window's graph is made afresh from the call graph before
    // its saved layout is read into it.
    virtual void ResetImpactGraph(std::uint64_t key);
    // Marks the selection's paths into impact graphs and asks for their
    // windows: one per node with perNode, else one for all.
    virtual void SelectNodesAndMarkPaths(int select, int perNode, int report);
    // The marking form of the path walks, with the impact graphs they fill.
    virtual void MarkNodePaths(CGraphNode* node, bool several, std::uint64_t impactKey);
    // Folds (or unfolds) the callee tree below a link of the folded node;
    // keepReached leaves what another root still reaches.
    virtual void MarkCalleeTree(NodeLink& link, bool fold, bool keepReached, CGraphNode* folded);
    // The walks' state, with the view's depths and filters copied in.
    PathWalkState& Walks();
    void DrawGraphEdges(DrawTarget& t, CGraphAttribute& g);
    void DrawSelfLoopAndStars(DrawTarget& t, const CGraphNode& node, const QRectF& box, float loopOpacity);
    void DrawNodeName(DrawTarget& t, const CGraphNode& node, const QRectF& box, const QColor& colour, bool bold);

    void CentreOnGraph();
    // Ends the exchange whose reply this is; false for a reply of an exchange
    // that is gone (it was forced to end, or the view handled it already).
    bool EndExchange(std::intptr_t lParam);

    CCallGraphTable* m_table;
    QSize m_clientSize{800, 600};
    QImage m_cache;
    bool m_bRenderPending = false;
    int m_renderCount = 0;
    ViewTimers* m_timers = nullptr;
    std::set<CGraphNode*> m_walkVisited;
    std::recursive_mutex m_handlerLock;
    std::unique_ptr<PathWalkState> m_walks;
    std::unique_ptr<function_call_view_popups> m_popups;
};
