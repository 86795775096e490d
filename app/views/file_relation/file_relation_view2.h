// The graph of one pair of source files: the upper pane of a partial
// relation graph frame. The file relation graph view does the drawing and
// the layouts; this view keeps the pair's own graphs (pair key + file
// number), its layout file in the project, the report pictures and the
// relation lines the detail pane below marks.
#pragma once

#include "views/kits/panes/relation_panes.h"
#include "views/file_relation/file_relation_view.h"
#include "core/view_ids/file_relation_ids.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>
#include <vector>

class CEdge;
class ZepEvent;
struct ZEPNotify_FileRelReport;
struct ZEPNotify_FileRelationSelectParam;

// The name of a pair's layout file in the project: "ソース関連_<name1>-<name2>.fgl2"
// from the paths' file names; with `distinct` a hash of both paths goes
// before the extension ("~" and 8 hex digits). Always a safe file name.
QString PairGraphFileName(const QString& path1, const QString& path2, bool distinct);
// Whether the bare names could meet another pair's: a name that several
// source paths share, or one with "-" in it.
bool PairNamesNeedDistinction(const QString& path1, const QString& path2, const std::vector<QString>& sourcePaths);
QString FileNameOfPath(const QString& path);

// The report pictures: one of the client area, or tiles cut from the canvas
// (columns and rows) each (graph + 100) / count in size.
struct PairPictureGrid {
    int columns = 1, rows = 1;
    int width = 0, height = 0;
};
PairPictureGrid ComputePairPictureGrid(QSizeF canvas, QSizeF graph, bool single, QSize client);

// The scroll origin that centres the gap between two boxes (graph
// coordinates); none unless there are exactly two.
std::optional<QPoint> CentreOnTwoBoxes(const std::vector<QRect>& boxes, QSize client, float zoom, QSizeF canvas,
                                       int scrollBarExtent);

class file_relation_view2 : public file_relation_view {
public:
    static constexpr int kObserverId = file_relation_ids::kPairGraphObserver;
    static constexpr std::uint64_t kPairRange = 0xFFFFF;

    explicit file_relation_view2(CCallGraphTable* table, QObject* parent = nullptr);
    ~file_relation_view2() override;

    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;
    CGraphAttribute* GetGraphAttribute() override;
    CGraphAttribute* GetFileGraph(std::uint64_t fileNumber) override;
    void SetPairLayoutFilePaths();
    std::uint64_t FindFileOfSymbol(std::uint64_t symbolId, std::uint64_t key) const;
    void HighlightSymbolEdges(std::uint64_t firstFile, const std::vector<CGraphNode*>& first, std::uint64_t secondFile,
                              const std::vector<CGraphNode*>& second, int direction);
    bool IsRelationHighlighted(const CEdge* edge) const override;
    void OnPairNotify(ZEPNotifyID id, std::any& payload);
    // A list selection: a new pair unless the pair is loaded already (then
    // only a refresh passes); builds the pair's graph and lays it out.
    void OnPairSelection(const ZEPNotify_FileRelationSelectParam& selection);
    // The pair's impact graph in the table (the class pair view builds its own).
    virtual void BuildPairImpactGraph();
    // Message 1224: the project's layout file of the pair, or a new layout. 0 when loaded.
    int OnLoadPairLayout();
    // The pair's layout file in the project folder, and the plain name's
    // path that an older project may hold.
    virtual QString PairGraphFilePath() const;
    virtual QString PlainPairGraphFilePath() const;
    // Notification 26: false (and a line in the output pane) when the file could not be written.
    bool SavePairGraphFile();
    // Centres on the two file boxes; false when there are not two.
    bool CentreOnFileBoxes();
    void SelectSingleNode(std::uint64_t id);
    // The detail pane's sync (relations highlighted, one node selected)
    // changes marks only: the picture follows once for all of it, when it is
    // painted or the events are next served, and is drawn again only when
    // the change reaches the cached picture.
    void BeginMarkChange();
    void SettleMarkChange();
    bool MarkChangePending() const { return m_markBefore.pending; }
    // Settled changes that left the picture as it was.
    int KeptPictures() const { return m_keptPictures; }
    // A press on a file box selects it and, once the file was laid out, shows
    // it in the detail pane; the base's press handling follows.
    void OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys) override;
    // The counts summed over the pair's file graphs, each recounted first.
    void ShowNodeMetricsPopup() override;
    void RunFileMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                            const NodeSourcePosition& pos2) override;
    FileRelationMenuInput MenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                      NodeSourcePosition& pos2) override;

    // ---- report pictures ----
    bool ShowFilePair(const ZEPNotify_FileRelReport& request);
    // The pictures under the progress dialog, then the detail pane's report.
    bool CreatePNG();
    // The worker's loop: 1 done, 2 cancelled. Each failed picture is named
    // in the output pane (level 1) and the next follows.
    int WritePictures(ZepEvent* cancel);
    virtual QString PictureBaseName() const;

    std::uint64_t pairKey = 0;
    std::uint64_t KindsKey() const override { return pairKey; }
    std::uint64_t fileNumber[2] = {};
    std::uint64_t pathId[2] = {};
    int currentFile = 0;
    std::vector<CEdge*> highlightedEdges;
    int reportVisibleAreaOnly = 0;
    int reportExpandAll = 0;
    QString reportFolder;
    bool pictureAfterLayout = false;
    int reportSingleImage = 0;
    FilePairGraphFrame* hostFrame = nullptr;
    // The list told (76, the pair key) when the pane closes: the file list,
    // or the class list for a class pair.
    int pairListId = ZEP_OBSERVER_SOURCE_RELATION_LIST;
    // The source paths of the builds, whose names decide the layout file's
    // name; the file graph's names when not given.
    std::function<std::vector<QString>()> sourcePaths;
    // Told after every picture (tests stop a report there).
    std::function<void(const QString& path)> onPicture;
    // The progress dialog's result in place of a dialog (tests).
    std::function<int(const std::function<int(ZepEvent*)>&)> runPictureWorker;

private:
    std::vector<QString> SourcePaths() const;
    // The selected nodes, the pair's boxes with the selected flag among them.
    std::vector<CGraphNode*> SelectedNow();
    // A node's box with what its drawing reaches, in canvas units.
    QRect NodeReach(const CGraphNode& node) const;
    // Where a relation of the pair is drawn: its ends' boxes and its path.
    struct DrawnRelation {
        RelationEnds ends;
        std::array<QRect, 2> boxes;
        std::vector<QPointF> path;
    };
    bool DrawnRelationOf(CEdge* edge, DrawnRelation& out);
    // What changed since the change began, where it is drawn: relations
    // highlighted then or now and nodes framed or selected then or now;
    // `whole` when the picture must be drawn anew anyway.
    struct MarkChange {
        bool whole = false;
        std::vector<DrawnRelation> relations;
        std::vector<QRect> nodes;
    };
    // With the ends of the highlighted relations as the drawing frames them.
    MarkChange ChangedMarks(std::vector<std::pair<CGraphNode*, CGraphNode*>>& ends);
    // Whether the change is drawn into the rectangle (canvas units).
    bool ChangeMeets(const MarkChange& change, const QRect& area) const;

    struct MarkSnapshot {
        bool pending = false;
        int renders = 0;
        std::uint64_t findPosition = 0;
        std::vector<std::pair<CEdge*, std::optional<DrawnRelation>>> edges;
        std::vector<std::pair<CGraphNode*, QRect>> framed, selected;
    } m_markBefore;
    int m_keptPictures = 0;
};
