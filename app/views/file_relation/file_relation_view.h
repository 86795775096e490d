// The source file relation graph: one box per source file, one line per pair
// of files that some call or variable access joins. A box opens to show its
// file's functions and variables, laid out as a small graph of their own.
// The call graph view brings drawing, scrolling, zoom and the exchange with
// the layout program; this class orders the per-file and overall layouts,
// keeps each file's results and draws the file boxes.
#pragma once

#include "core/option_keys.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/function_call_view/function_call_view.h"
#include "core/view_ids/file_relation_ids.h"

#include <atomic>
#include <deque>

class CGraphNode;
struct GraphPoint;
struct FileRelationMenuInput;
struct MenuEntry;

// What the view keeps of one file between layouts.
struct FileLayoutState {
    bool opened = false;
    std::int32_t savedWidth = 0, savedHeight = 0;
    // Centres of the symbols relative to the top-left corner of the opened box.
    std::map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> symbolOffsets;
    // Bends of the file's own edges (source, target), relative to the same corner.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::int32_t, std::int32_t>>>
        bendOffsets;
};

// Pen of a relation line by its ends and relation kinds.
int FileRelationPen(const CGraphNode& start, const CGraphNode& end, bool endInOpenedFile, std::uint32_t kinds);
// A file box's fill colour option (alpha 0.25); the fallback, logged, for a
// text that is not six hexadecimal digits.
QColor FileBoxFillOption(const ZepOption& key, const QColor& fallback);
// A file box's label: the name, or the part after the last "\\" (else "/").
QString FileBoxLabel(QString name, bool fileNameOnly);
// Node colour entry of a file box's outline by the file's kind.
int FileOutlineEntry(int kind);

class file_relation_view : public function_call_view {
public:
    static constexpr int kObserverId = file_relation_ids::kGraphObserver;
    static constexpr std::int32_t kClosedWidth = 120, kClosedHeight = 30;
    // Height of the name band at the top of every box, above an opened box's symbols.
    static constexpr std::int32_t kLabelBand = 24;
    // In a saved layout: the file's box is open.
    static constexpr std::uint32_t kBoxOpened = 0x10;
    static constexpr std::uint64_t kOverallKey = static_cast<std::uint64_t>(-1);
    // The answer of this view's layouts (1230 is handled the same way).
    static constexpr unsigned kLayoutReply = 1226;

    explicit file_relation_view(CCallGraphTable* table, QObject* parent = nullptr);
    ~file_relation_view() override;

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    // ---- model and layouts ----
    CGraphAttribute* GetGraphAttribute() override;  // the file graph
    virtual CGraphAttribute* GetFileGraph(std::uint64_t fileNumber);
    virtual std::uint16_t GetFileNumber(std::uint64_t symbolId) const;
    // The key of the box that holds a member node (its file; the class views say its class).
    virtual std::uint64_t BoxKeyOfMember(const CGraphNode& member) const;
    int BuildAndLayout(bool noProgressDialog) override;
    int BuildCompareAndLayout(bool noProgressDialog) override;
    int SaveLayout(const QString& path) override;
    int LayoutOverall(bool noProgressDialog);
    virtual int LayoutEachFiles(const std::vector<std::uint64_t>& ids, bool overallAfter);
    virtual void RebuildFileGraph();
    virtual void RebuildAndLayout(bool force);

    virtual void SetLayoutFilePaths();
    virtual void SetLayoutFilePathsFrom(const QString& path);
    QString initLayoutPath() const override { return m_initPath; }
    QString currentLayoutPath() const override { return m_currentPath; }
    QString filteredLayoutPath() const override { return m_filteredPath; }
    QString layoutExtension() const { return m_extension; }

    int OnLayoutFinished(std::intptr_t lParam);
    int OnLayoutLoaded();
    int OnLayoutFailed(std::uintptr_t wParam, std::intptr_t lParam);

    FileLayoutState& State(std::uint64_t fileId) { return m_states[fileId]; }
    const std::map<std::uint64_t, FileLayoutState>& States() const { return m_states; }
    bool IsFileNode(const CGraphNode* node) const;
    const FileLayoutBatch& Batch() const { return m_batch; }
    bool ready() const { return m_bReady; }

    // ---- drawing ----
    // The nodes a relation of a file graph is drawn between, as the drawing
    // resolves them (a symbol, or its box when closed); false when it is not drawn.
    struct RelationEnds {
        CGraphNode *from = nullptr, *to = nullptr, *boxA = nullptr, *boxB = nullptr;
        const CEdge* fileEdge = nullptr;  // between two boxes: its bends are drawn
        bool openB = false;
    };
    bool ResolveRelation(CGraphAttribute& graph, CGraphAttribute& fileGraph, const CEdge& edge, RelationEnds& out);
    // The ends of a highlighted relation are framed as marked.
    void MarkRelationEnds(CGraphNode& from, CGraphNode& to);
    void DrawNodesAndEdges(DrawTarget& t) override;
    // With drawInBands the cached picture is drawn in tiles of fixed place
    // on the band threads, and a change of marks draws again only the tiles
    // it reaches: each tile is what a drawing of the whole picture makes it.
    void DrawNodesAndEdgesInBands(const DrawTarget& whole, int bands, QPoint origin) override;
    // Draws again the tiles of the cached picture whose kept rectangle
    // (canvas units) `meets`; false, nothing drawn, when the picture is not
    // one of tiles at the current zoom and client size.
    bool RedrawPictureTiles(const std::function<bool(const QRect& kept)>& meets);
    // Tiles drawn again by RedrawPictureTiles, all told.
    int RedrawnTiles() const { return m_redrawnTiles; }
    // The tiles' size in pixels: a change of marks along a few long lines
    // reaches few of them.
    static constexpr int kTileWidth = 128, kTileHeight = 64;
    static int TileCount(QSize picture);
    QImage RenderGraph(int row, int column, const std::vector<std::uint64_t>& overlay, int mode) override;
    void DrawSelectedEdges(DrawTarget& t, std::vector<CGraphNode*> nodes) override;
    // The label of a file box.
    QString FileLabel(const CGraphNode& file) const;
    void ReloadGraphColors() override;
    // The tip over a file box (its counts) or over a symbol of an opened box.
    QString GetNodeTipText(QRect* tipRect) override;

    // ---- interaction ----
    virtual void OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys);
    void OnLButtonUp(QPoint p);
    void OnLButtonDblClk(QPoint p, Qt::KeyboardModifiers keys);
    // Shows the context menu at the point and runs the command chosen.
    int OnRButtonUp(QPoint p, QWidget* parent);
    virtual std::vector<MenuEntry> ContextMenuAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                 NodeSourcePosition& pos2);
    virtual void RunContextCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                   const NodeSourcePosition& pos2);
    CGraphNode* HitTestNode(int gx, int gy, bool variablesToo) override;
    // The file box at a client point and, inside an opened box, the symbol.
    bool GetSourceLocationsAt(QPoint client, NodeSourcePosition& pos1, NodeSourcePosition& pos2, CGraphNode*& file,
                              CGraphNode*& node);
    void ClientToGraph(CGraphNode& node, QPoint client) override;
    void MoveNodeTo(CGraphNode& node, int px, int py, bool release);
    // A bend of a relation inside one file stays in its box and is kept
    // relative to it; a bend between two files is the file edge's.
    void MoveBendPoint(CEdge& edge, int index, GraphPoint p) override;
    void ScrollToNode(const CGraphNode& node);
    void ClearSelection() override;
    void ClearSelection(bool redraw);
    virtual void SelectNodeById(std::uint64_t id);
    virtual FileRelationMenuInput MenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                              NodeSourcePosition& pos2);
    virtual void RunFileMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                    const NodeSourcePosition& pos2);
    // The nodes 32961 hides or shows, each once: the clicked one, the marked
    // symbols and, unless a symbol was clicked, the selected boxes.
    virtual std::vector<CGraphNode*> NodesToToggleHidden(CGraphNode* node);
    // A relation line drawn highlighted (the pair view's marked relations).
    virtual bool IsRelationHighlighted(const CEdge* /*edge*/) const { return false; }
    void FindNodeByName(const GraphFindRequest& request) override;
    void UpdateTip(QPoint client) override;
    void OnZEPNotify(ZEPNotifyID id, std::any& payload);
    // Re-reads the view's options; true when a display filter changed.
    bool ReadFileViewOptions();
    // 32959's choice while the option table cannot hold it (-1: none yet),
    // one for all source relation views of the run.
    static std::atomic<int>& HeldSymbolRelations();
    // The node pairs 33029 hands on: (node id, build-1 symbol id, else build 2).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ExclusionPairs(CGraphNode* node);

    // The observer this view stands for; the class views read other options.
    int observerId = kObserverId;
    std::vector<CGraphNode*> markedNodes;
    CGraphNode* focusNodeForLayout = nullptr;
    bool showSymbolRelations = true;
    bool showFileNameOnly = false;
    bool tipsOn = false;
    bool relayoutRequested = false;
    bool loadSavedLayout = false;
    bool resetFilteredAfterLayout = false;
    bool pairView = false;
    int analysisMode = 1;
    bool noProgressDialog = false;
    // Fill colours of the file boxes (215/190 and 215/216), alpha 0.25.
    QColor sourceFill, focusedSourceFill;

protected:
    struct DrawList;
    // The drawing's lines, boxes and symbols, the ends of highlighted lines
    // marked with `mark`; then drawn into one target (only the lines and
    // symbols of those indices when given).
    void ListDrawing(DrawList& list, bool mark);
    void DrawListed(DrawTarget& t, const DrawList& list, const std::vector<std::uint32_t>* lines,
                    const std::vector<std::uint32_t>* symbols);
    // The picture's tiles for the list, with what reaches each.
    void BinTiles(DrawList& list, const QRect& visible);
    // Those tiles of the last tiled picture drawn from its list; the bends
    // recorded become the view's with `keepBends`.
    void DrawTiles(const DrawTarget& whole, QPoint origin, const std::vector<std::size_t>& tiles, bool keepBends);
    // Before the graphs the last tiled picture was drawn from change.
    void ForgetDrawing();
    // The key of the graph whose node kinds a comparison option refreshes.
    virtual std::uint64_t KindsKey() const { return 0; }
    // Notification 36 to the main frame.
    static void Progress(int kind, int value);
    void UpdateGraphExtent() override;
    // Layout paths beside a pair's list file: "<stem>.init_<ext>", "<stem>.filter_<ext>".
    void SetListLayoutPaths(const QString& path, const QString& suffix);
    // Starts one layout with the retries; 0 started (or empty with emptyCounts), else the failure.
    int StartLayout(std::uint64_t key, CGraphAttribute* graph);
    bool StartFileLayout(std::uint64_t fileId, const char* who);
    void FinishBatch();
    void StackEdgelessBoxes(CGraphAttribute& g);
    void PlaceSymbolsOfFile(CGraphNode& file);
    void ReportLayoutDoneToAll();
    void ApplyFileOpened(CGraphNode& file, bool opened);
    void RedrawAll();
    // Before a rebuild, which frees the nodes that the selection and the focus point to.
    void ForgetGraphNodes();
    // A symbol chosen in a list: its box selected, opened and laid out when closed.
    void ShowSymbolFromList(std::uint64_t symbolId);
    // Selects the file box (and the symbol in it), opening a closed file for the symbol.
    void SelectFound(CGraphNode& file, CGraphNode* symbol);
    bool IsBoxOpened(const CGraphNode& file) const;

    QString m_initPath, m_currentPath, m_filteredPath, m_extension;
    std::map<std::uint64_t, FileLayoutState> m_states;
    FileLayoutBatch m_batch;
    // Keys of starts that failed with -1: their 1228 comes after the request is gone.
    std::deque<std::uint64_t> m_failedStarts;
    QPoint m_dragOrigin;
    bool m_bDragStarted = false;
    bool m_bReleasing = false;
    bool m_bFileTip = false;  // the tip shown is a file box's
    bool m_bFilters[3] = {};
    int m_nLayoutKindOption = 0;
    int m_redrawnTiles = 0;
    // What the last tiled picture was drawn from.
    std::shared_ptr<DrawList> m_drawn;
};
