// The self-drawn file pair pane: the lower pane of a partial relation graph
// frame. Two columns list the related symbols of the pair's files; lines
// join related rows. The model does the work; this widget paints the
// rendered canvas, scrolls and forwards the mouse, keys and notifications.
#pragma once

#include "views/kits/panes/relation_panes.h"
#include "views/file_relation/file_pair_draw.h"
#include "views/file_relation/file_pair_model.h"
#include "views/kits/reports/report_html.h"

#include "core/zep_notify_id.h"
#include "core/view_ids/file_relation_ids.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

#include <any>
#include <functional>
#include <memory>
#include <vector>

class CCallGraphTable;
struct NodeSourcePosition;
struct ZEPNotify_FileRelReport;
class ZepEvent;

class file_relation_view3 : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kObserverId = file_relation_ids::kClassFileGraphObserver;
    static constexpr int kWheelStep = 20;

    explicit file_relation_view3(CCallGraphTable* table, QWidget* parent = nullptr);
    ~file_relation_view3() override;

    FilePairModel& Model() { return m_model; }
    void SetMeasurer(std::unique_ptr<RowTextMeasurer> measurer) { m_measurer = std::move(measurer); }
    FilePairFrame* partialFrame = nullptr;
    int observerId = kObserverId;

    // Notifications forwarded by the frame.
    virtual void OnZEPNotify2(ZEPNotifyID id, std::any& payload);
    // Rebuilds the model of the selected pair, orders, lays out and renders.
    virtual void graphUpdata();
    // Builds the model of the selected pair from the table's graphs.
    virtual bool BuildModel();
    virtual void LoadColorOptions();
    void LayoutNodeColumns();
    // Renders the visible canvas into the frame picture and sets the scroll bars.
    void RenderGraph();
    // A scroll: the frame picture moves, only the part it uncovers is drawn.
    void ScrollFrame();
    // Tells the frame the marks and the current file; renders unless told not to.
    void Sync(bool render = true);
    void ClearSelectionAndRedraw();
    void SyncPartialGraph();
    void SelectFocusNode(std::uint64_t fileKey);
    void OnListSelectionStep(const struct ZEPNotify_FindListParam& p);
    void RunMenuCommand(unsigned id, CGraphNode* row, CGraphNode* box);
    // 61463-61466: the source of the row at the point in the program view.
    void OpenRowSource(unsigned id, QPoint client);
    // The declaration places of the row under the point, or of its column's
    // last marked row when that row is not marked; true with a build-1 place.
    bool GetSourceLocationsAt(QPoint client, NodeSourcePosition& pos1, NodeSourcePosition& pos2, CGraphNode*& row,
                              CGraphNode*& box);
    FilePairMenuInput MenuInputAt(QPoint client, CGraphNode*& row, CGraphNode*& box);
    // Menu 501 as the pane offers it for what lies under the pointer.
    virtual std::vector<MenuEntry> PrepareContextMenu(const FilePairMenuInput& in);
    // The report of the shown pair into the folder (the pair graph pane's
    // tiles are there already): this pane's tiles and the page, on a worker
    // under the progress dialog. False when cancelled, out of memory or not run.
    bool CreateReport(const QString& folder, int pairPictureColumns, int pairPictureRows);
    // The report's model of the shown pair; the class pane has its own texts.
    virtual FilePairReportModel ReportModel();
    // Runs the report's work instead of the progress dialog (1 done, 2 cancelled, 3 failed).
    std::function<int(const std::function<int(ZepEvent*)>& work)> runReportWorker;

    bool graphReady() const { return m_ready; }
    // Set by every model rebuild, also one that ran out of memory.
    bool contentReady() const { return m_contentReady; }
    const QImage& FramePicture() const { return m_frame; }
    int RenderCount() const { return m_renders; }
    // Renders that drew only what a change of marks touched.
    int MarkRenderCount() const { return m_markRenders; }
    QPoint ScrollOffset() const;
    CGraphNode* dragRow() const { return m_drag; }
    QPoint pressPoint() const { return m_press; }
    // The level question asks dialog 428 unless replaced.
    std::function<bool(int& caller, int& callee)> levelDialog;
    // 33057: the pair report dialog, whose OK comes back as notification 75.
    virtual void OpenReportDialog();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    void OnPress(QPoint client, bool shift);
    void OnPointerRelease(QPoint client);
    void OnContextMenu(QPoint client);
    void ShowCallGraphOfNodes(std::uint64_t id, bool askLevels, bool withoutGraph);
    // Draws the part (client pixels) of the frame picture at the scroll
    // offset; with `keep`, only those pixels of it.
    void RenderPart(const QRect& part, const PixelSpans* keep = nullptr);
    // What a change of marks is told against: the marked rows and the current file.
    struct MarkState {
        std::vector<const CGraphNode*> marked;
        std::uint64_t currentFileKey = 0;
    };
    MarkState Marks() const;
    // After a change of marks only the rows whose marks changed and the
    // lines at them are drawn again; other changes render the frame anew.
    void RenderMarkChange(const MarkState& before);

    CCallGraphTable* m_table;
    FilePairModel m_model;
    std::unique_ptr<RowTextMeasurer> m_measurer;
    PairColours m_colours;
    std::vector<QPixmap> m_icons;
    QImage m_frame;
    QPoint m_frameOffset;
    bool m_ready = false;
    bool m_contentReady = false;
    int m_renders = 0;
    int m_markRenders = 0;
    CGraphNode* m_drag = nullptr;
    CGraphNode* m_pressedBox = nullptr;
    QPoint m_press;
    int m_grab = 0;
};
