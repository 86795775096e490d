/*
 * Draws one file pair as two columns of rows in a scrolling pane and lets the user mark, drag and
 * jump from those rows. A notification stores the pair in m_model; graphUpdata then builds, sorts
 * and lays out the model, and RenderGraph draws the visible part into the image m_frame, which
 * paintEvent only copies to the viewport. Later changes reuse that image: ScrollFrame moves its
 * pixels and RenderMarkChange redraws just the rows whose marks differ, both falling back to
 * RenderGraph when the image no longer fits. Handlers that change marks must take Marks() before
 * they call the model, because the difference decides what is redrawn. Marks also travel through
 * Sync to the partial frame's relation view.
 */
#include "views/file_relation/file_relation_view3.h"

#include "callgraph/callgraph_symbols.h"
#include "framework/zep_messages.h"
#include "symlib/zp_program.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/message_box.h"
#include "controls/modal_job.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/find_list_param.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/kits/reports/report_html.h"
#include "views/kits/graph/node_source.h"
#include "views/kits/menus/menu.h"
#include "views/kits/dialogs/level_select.h"
#include "core/zep_payload.h"
#include "core/report_table.h"
#include "framework/zep_commands.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr const char* kSignature =
    "void __cdecl file_relation_view3::OnZEPNotify2(enum ZEPNotifyID,class boost::any &)";

// Any stored text other than "True" in any letter case, an empty one included, counts as off.
bool FileNamesOnlyOption() {
    return ProjectManager::Instance().GetOption(opt::kFileGraphNamesOnly).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void SendFindList(int observer, bool build1, const std::vector<std::uint64_t>& ids) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(FindListParamOfBuild(build1, ids), observer, false,
                                                        ZEP_DELIVER_HERE);
}

// The report menu's two-source relation graph (notification 75); the
// command stays disabled.
const ZepReportRegistration kFileRelationReport{{ZEP_ID_REPORT_SOURCE_RELATION2,
                                                 [] {
                                                     CReportFilerelation2Dlg dlg;
                                                     dlg.SetOrigin(0);
                                                     return dlg.DoModal();
                                                 },
                                                 [](bool) { return false; }}};

}  // namespace

file_relation_view3::file_relation_view3(CCallGraphTable* table, QWidget* parent)
    : QAbstractScrollArea(parent), m_table(table), m_measurer(MakeFontRowMeasurer()) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Passes false because the handlers here draw for themselves once the model call has returned;
    // rendering in the callback would add a whole frame to what is often a change of a few rows.
    m_model.onSync = [this] { Sync(false); };
    m_icons = LoadPairIcons();
    LoadColorOptions();
    levelDialog = AskCallGraphLevels;
}

file_relation_view3::~file_relation_view3() {
    if (m_table) m_table->ForceExitLayout(this);
}

// Canvas to client is plus this offset, client to canvas is minus it. With the vertical bar at 120
// the offset's y is -120, so a press at client y 30 hits canvas y 150.
QPoint file_relation_view3::ScrollOffset() const {
    return {-horizontalScrollBar()->value(), -verticalScrollBar()->value()};
}

void file_relation_view3::LoadColorOptions() { m_colours = PairColours::FromOptions(); }

// The width has to reach the model before the layout that uses it. RenderGraph takes the scroll
// ranges from the canvas size, so a layout has to come before the render that shows it.
void file_relation_view3::LayoutNodeColumns() {
    m_model.SetClientWidth(viewport()->width());
    m_model.LayoutNodeColumns(*m_measurer);
}

// Rebuilds from the stored selection. The drag is dropped first because m_drag points at a row of
// the model about to be built anew. When the build fails m_ready stays false, so RenderGraph
// discards the image and paintEvent shows plain background; m_contentReady is set in both cases.
void file_relation_view3::graphUpdata() {
    if (!m_table) return;
    m_ready = false;
    m_drag = nullptr;
    const bool built = BuildModel();
    if (built) {
        m_model.SortRelationItems();
        LayoutNodeColumns();
    }
    m_ready = built;
    m_contentReady = true;
    RenderGraph();
}

bool file_relation_view3::BuildModel() { return m_model.Build(*m_table); }

// Draws the whole visible part and renews the scroll ranges. An image is kept only while the model
// is built and loaded; otherwise it becomes null, which the partial redraws test before they touch
// it. The size is at least 1 x 1, so a viewport shrunk to nothing still gives a paintable image.
void file_relation_view3::RenderGraph() {
    ++m_renders;
    const QSize client = viewport()->size();
    const QPoint offset = ScrollOffset();
    if (m_ready && m_model.loaded()) {
        // The picture of the last render is drawn over when nobody shares it:
        // a new one of this size would fault in every page again.
        const QSize size = client.expandedTo(QSize(1, 1));
        if (m_frame.size() != size || !m_frame.isDetached())
            m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
        RenderPart(m_frame.rect());
        m_frameOffset = offset;
    } else {
        m_frame = QImage();
    }
    // A canvas 1000 wide in a client 400 wide gives the range 0 to 600, and a canvas that fits
    // gives 0 to 0. If a smaller range forces a bar to a new value, Qt calls scrollContentsBy and
    // ScrollFrame corrects the image just drawn; that is why m_frameOffset is stored before this
    // point.
    const int w = static_cast<int>(m_model.canvasWidth), h = static_cast<int>(m_model.canvasHeight);
    horizontalScrollBar()->setRange(0, std::max(0, w - client.width()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setRange(0, std::max(0, h - client.height()));
    verticalScrollBar()->setPageStep(client.height());
    viewport()->update();
}

// Redraws the rectangle `part` of m_frame, in image pixels, at the current scroll offset; with
// `keep` only the pixels in those spans change. The image must exist already. The background is
// laid down first, so drawing the same area twice gives the same picture.
void file_relation_view3::RenderPart(const QRect& part, const PixelSpans* keep) {
    const QPoint offset = ScrollOffset();
    QPainter p(&m_frame);
    // Set before the painter is translated, so the clip is in image pixels like `part` and the
    // spans; after p.translate it would be shifted by the scroll offset.
    if (keep) p.setClipRegion(keep->Region() & part);
    else p.setClipRect(part);
    const QRectF canvas(0, 0, m_model.canvasWidth, m_model.canvasHeight);
    const QRect whole = canvas.toRect();
    // The direct fill needs a canvas whose edges lie on whole pixels. A width of 800.5 does not
    // survive toRect unchanged, and then the painter has to blend the edge.
    if (keep && QRectF(whole) == canvas) {
        // Opaque fills of whole pixels go straight into the kept spans: the
        // painter would walk its clip's every span for each.
        const QRect white = whole.translated(offset) & part;
        // These values are written into a premultiplied image as they are, which is right only for
        // opaque colours. A translucent background would have to be premultiplied first.
        const quint32 outside = kPairBackground.rgba(), inside = QColor(Qt::white).rgba();
        const QRect rows = keep->Bounds() & part;
        // Spans include both their ends, hence the <= tests. With a canvas 500 tall scrolled down
        // by 120, `white` ends at image row 379, and kept pixels from row 380 on get the
        // background colour.
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(m_frame.scanLine(y));
            const bool across = y >= white.top() && y <= white.bottom();
            for (const auto& [x0, x1] : keep->Row(y))
                for (int x = std::max(x0, part.left()); x <= std::min(x1, part.right()); ++x)
                    line[x] = across && x >= white.left() && x <= white.right() ? inside : outside;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
    } else {
        p.fillRect(part, kPairBackground);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        p.fillRect(canvas, Qt::white);
    }
    PainterPairCanvas target(p, &m_icons);
    target.DrawLinesInto(&m_frame, offset, part);
    target.KeepOnly(keep);
    // The graph is drawn in canvas units, so the area is shifted back: with the bar at 120, image
    // row 0 becomes canvas y 120.
    DrawPairGraph(target, m_model, m_colours, part.translated(-offset), true);
    target.Flush();
    // The canvas's white border, unless none of its four sides is kept.
    const QRect c = canvas.toAlignedRect().translated(offset);
    // The 2 pixels added around a side cover the border pen's width and its smoothed edge. `keep`
    // is dereferenced here, so the test below asks !keep first.
    const auto kept = [&](QPoint a, QPoint b) { return keep->Intersects(QRect(a, b).adjusted(-2, -2, 2, 2)); };
    if (!keep || kept(c.topLeft(), c.topRight()) || kept(c.bottomLeft(), c.bottomRight()) ||
        kept(c.topLeft(), c.bottomLeft()) || kept(c.topRight(), c.bottomRight())) {
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(canvas);
    }
}

// A snapshot of the marked rows of both columns, sorted by address because the set difference in
// RenderMarkChange needs sorted input. It holds plain pointers, so it is good only until the rows
// are rebuilt: take it, change the marks, compare.
file_relation_view3::MarkState file_relation_view3::Marks() const {
    MarkState s;
    for (const auto& column : m_model.highlights) s.marked.insert(s.marked.end(), column.begin(), column.end());
    std::sort(s.marked.begin(), s.marked.end());
    s.currentFileKey = m_model.currentFileKey;
    return s;
}

// Redraws only what a change of marks touched. A missing image, another size or scroll offset, or
// a new current file makes the kept pixels useless and leads to a full render.
void file_relation_view3::RenderMarkChange(const MarkState& before) {
    const MarkState after = Marks();
    if (!m_ready || !m_model.loaded() || m_frame.isNull() || m_frame.size() != viewport()->size() ||
        m_frameOffset != ScrollOffset() || before.currentFileKey != after.currentFileKey) {
        RenderGraph();
        return;
    }
    // Rows marked on one side only: with A and B marked before and B and C after, `changed` holds
    // A and C, while B keeps its pixels. When nothing differs there is no render and no repaint.
    std::vector<const CGraphNode*> changed;
    std::set_symmetric_difference(before.marked.begin(), before.marked.end(), after.marked.begin(), after.marked.end(),
                                  std::back_inserter(changed));
    if (changed.empty()) return;
    ++m_renders;
    ++m_markRenders;
    const PixelSpans keep = PairMarkFootprint(m_model, changed, ScrollOffset(), m_frame.size());
    // The lines are clipped as a whole frame's are, so that the pixels kept come out the same.
    if (!keep.empty()) RenderPart(m_frame.rect(), &keep);
    viewport()->update();
}

// Shifts the picture by the change of offset since it was drawn. Moving the vertical bar from 100
// to 130 takes the offset from -100 to -130, so the shift is -30 and the picture moves up. A drag
// changes its row's y without a render, so moved pixels and fresh strips could disagree; hence the
// full render then, as for a jump of a whole page or more.
void file_relation_view3::ScrollFrame() {
    const QPoint shift = ScrollOffset() - m_frameOffset;
    const QSize size = m_frame.size();
    // A step drawn anew only where it uncovers the canvas; the rest moves.
    if (!m_ready || !m_model.loaded() || m_drag || m_frame.isNull() || size != viewport()->size() ||
        std::abs(shift.x()) >= size.width() || std::abs(shift.y()) >= size.height()) {
        RenderGraph();
        return;
    }
    ++m_renders;
    uchar* bits = m_frame.bits();
    const qsizetype stride = m_frame.bytesPerLine();
    const int w = size.width(), h = size.height();
    // Rows are copied in the order that reads a source before it is overwritten: from the bottom
    // up when the picture moves down, from the top down when it moves up.
    if (shift.y() > 0)
        for (int y = h - 1; y >= shift.y(); --y) std::memcpy(bits + y * stride, bits + (y - shift.y()) * stride, stride);
    else if (shift.y() < 0)
        for (int y = 0; y < h + shift.y(); ++y) std::memcpy(bits + y * stride, bits + (y - shift.y()) * stride, stride);
    // Source and target overlap within one line here, so this must be memmove. The factor 4 is the
    // byte size of a pixel in the image's 32-bit format.
    if (shift.x() != 0)
        for (int y = 0; y < h; ++y) {
            uchar* line = bits + y * stride;
            if (shift.x() > 0) std::memmove(line + shift.x() * 4, line, static_cast<std::size_t>(w - shift.x()) * 4);
            else std::memmove(line, line - shift.x() * 4, static_cast<std::size_t>(w + shift.x()) * 4);
        }
    m_frameOffset = ScrollOffset();
    // Only the uncovered strips are drawn: a shift of -30 in a picture 600 tall redraws rows 570
    // to 599. When both axes moved, their common corner is drawn twice, the second time over a
    // fresh background.
    if (shift.y() > 0) RenderPart(QRect(0, 0, w, shift.y()));
    else if (shift.y() < 0) RenderPart(QRect(0, h + shift.y(), w, -shift.y()));
    if (shift.x() > 0) RenderPart(QRect(0, 0, shift.x(), h));
    else if (shift.x() < 0) RenderPart(QRect(w + shift.x(), 0, -shift.x(), h));
    viewport()->update();
}

// Dereferences m_table without a test, so callers check it first, as CreateReport does. The
// selection's paths replace those of the table's model only when they are not empty, and the
// second object path is filled in only in comparison mode.
FilePairReportModel file_relation_view3::ReportModel() {
    const FilePairSelection& sel = m_model.selection;
    FilePairReportModel m = FilePairReportModelOf(*m_table, sel.pairKey, m_model.columnFileKey[0], m_model.columnFileKey[1]);
    m.comparison = ProjectMode.load() == ZEP_MODE_COMPARE;
    m.objectPath1 = ZPManager::Instance().Analysed().GetObjectPathText(true, false);
    if (m.comparison) m.objectPath2 = ZPManager::Instance().Comparison().GetObjectPathText(true, false);
    if (!sel.filePath[0].isEmpty()) m.file1 = sel.filePath[0].toStdU16String();
    if (!sel.filePath[1].isEmpty()) m.file2 = sel.filePath[1].toStdU16String();
    m.incomingCount = sel.incomingCount;
    m.outgoingCount = sel.outgoingCount;
    m.currentColumn = sel.currentColumn;
    m.sourceColumn = sel.sourceColumn;
    m.incoming = m_model.incoming;
    m.fileNamesOnly = m_model.fileNamesOnly;
    return m;
}

// Returns false without starting when there is no built pair. The lambdas refer to locals of this
// method, so the worker has to end before it returns. Picture counts below 1 are raised to 1.
bool file_relation_view3::CreateReport(const QString& folder, int pairColumns, int pairRows) {
    if (!m_table || !m_ready || !m_model.loaded()) return false;
    FilePairReportModel report = ReportModel();
    report.pairPictureColumns = std::max(1, pairColumns);
    report.pairPictureRows = std::max(1, pairRows);
    report.canvasWidth = m_model.canvasWidth;
    report.canvasHeight = m_model.canvasHeight;
    // The worker reads the rows and marks; the window keeps its own frame picture.
    const auto paint = [this](QPainter& p) {
        PainterPairCanvas target(p, &m_icons);
        DrawPairGraph(target, m_model, m_colours, QRect(), false);
        target.Flush();
    };
    const auto work = [&](ZepEvent* cancel) { return WriteFilePairReport(folder, report, paint, cancel); };
    int result = 3;
    if (runReportWorker) {
        result = runReportWorker(work);
    } else {
        // Lack of memory ends the dialog as failed, not as done.
        ModalJob job(this, 326, true, "file_relation_view3::CreateReport");
        result = job.Run([&](ModalJob& j) { return work(&j.CancelEvent()) != 3; });
    }
    // Codes 2 and 3 mean no complete report for the caller; any other code counts as success.
    return result != 2 && result != 3;
}

// Hands over the marks of both columns first and the current file after them. Without a partial
// frame only the optional render remains; SyncPartialGraph passes false because its clearing step
// has already rendered.
void file_relation_view3::Sync(bool render) {
    if (partialFrame) {
        partialFrame->ShowPairInRelationView(m_model.columnFileKey[0], m_model.highlights[0],
                                             m_model.columnFileKey[1], m_model.highlights[1], m_model.incoming);
        partialFrame->FocusNodeInRelationView(m_model.currentFileKey);
    }
    if (render) RenderGraph();
}

void file_relation_view3::ClearSelectionAndRedraw() {
    m_model.ClearSelection();
    RenderGraph();
}

void file_relation_view3::SyncPartialGraph() {
    ClearSelectionAndRedraw();
    Sync(false);
}

void file_relation_view3::SelectFocusNode(std::uint64_t fileKey) {
    if (m_model.SelectFocusNode(fileKey)) RenderGraph();
}

// Steps the active column to its next related row when the list reports this very pair. The first
// and last ids must be the pair's two files in order: for files 12 and 40, {12, 40} passes and
// {40, 12} does not. The step is the same as for the Down key.
void file_relation_view3::OnListSelectionStep(const ZEPNotify_FindListParam& p) {
    if (p.nodeIds.empty()) return;
    if (p.nodeIds.front() != m_model.selection.fileNodeId[0] || p.nodeIds.back() != m_model.selection.fileNodeId[1])
        return;
    // Here the field tells the half of the sender's columns: set for the left.
    const bool flag = p.secondBuild != 0;
    if ((flag && m_model.activeColumn == 0) || (!flag && m_model.activeColumn == 1)) {
        const MarkState before = Marks();
        if (m_model.StepRelatedRow(m_model.activeColumn, true)) RenderMarkChange(before);
    }
}

// `sel` refers into m_model, so changing it changes what the next build reads; graphUpdata must
// come after these changes.
void file_relation_view3::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, kSignature);
    FilePairSelection& sel = m_model.selection;
    switch (static_cast<int>(id)) {
    case ZEP_NOTIFY_OPTION_UPDATE: {
        LoadColorOptions();
        m_model.fileNamesOnly = FileNamesOnlyOption();
        // The rows are sorted again only if the count direction flipped. Layout and render follow
        // either way, since the name option and the colours may have changed too.
        const bool before = m_model.incoming;
        m_model.incoming = sel.relationList ? sel.relationList->IsIncomingCountMode() : sel.incomingDefault;
        if (before != m_model.incoming && m_model.loaded()) m_model.SortRelationItems();
        LayoutNodeColumns();
        RenderGraph();
        break;
    }
    case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        // Without a relation list the counts stay as the pair brought them.
        if (sel.relationList) {
            const auto [in, out] = sel.relationList->PairTotals(sel.fileNodeId[0], sel.fileNodeId[1]);
            sel.incomingCount = in;
            sel.outgoingCount = out;
        }
        graphUpdata();
        break;
    case ZEP_NOTIFY_HIDDEN_NODES_RELATION: RenderGraph(); break;
    case ZEP_NOTIFY_FILE_RELATION_SELECT: {
        const auto& p = ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT>(payload);
        // A refresh keeps the stored pair and its counts and only rebuilds. Otherwise the whole
        // selection is replaced before the build, which gets nothing but the table as argument.
        if (!p.refresh) sel = FilePairSelection::From(p);
        m_model.fileNamesOnly = FileNamesOnlyOption();
        m_model.incoming = sel.relationList ? sel.relationList->IsIncomingCountMode() : sel.incomingDefault;
        graphUpdata();
        break;
    }
    case ZEP_NOTIFY_REPORT_FILE_RELATION: {
        const auto& request = ZepPayload<ZEP_NOTIFY_REPORT_FILE_RELATION>(payload);
        const QString folder = MakeFilePairReportFolder(request, sel.pairText);
        if (folder.isEmpty() || !partialFrame) break;
        // The payload is only read, so the folder goes into a copy, and the frame carries out the
        // report.
        ZEPNotify_FileRelReport forward = request;
        forward.outputFolder = folder;
        partialFrame->ShowFilePair(forward);
        break;
    }
    case ZEP_NOTIFY_FIND_RELATION_VIEWS:
        OnListSelectionStep(ZepPayload<ZEP_NOTIFY_FIND_RELATION_VIEWS>(payload));
        break;
    default: break;
    }
}

// ---- painting and scrolling ----

void file_relation_view3::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    if (!m_ready || m_frame.isNull()) {
        p.fillRect(viewport()->rect(), kPairBackground);
        return;
    }
    p.drawImage(0, 0, m_frame);
    // The outline goes onto the viewport and not into m_frame, so a mouse move during a drag needs
    // only a repaint.
    if (m_drag) {
        PainterPairCanvas target(p, &m_icons);
        DrawDragOutline(target, *m_drag, ScrollOffset());
    }
}

// The columns depend on the viewport's width, so they are laid out before the render, which then
// makes an image of the new size.
void file_relation_view3::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    LoadColorOptions();
    LayoutNodeColumns();
    RenderGraph();
}

void file_relation_view3::scrollContentsBy(int, int) { ScrollFrame(); }

// Only the sign of the wheel delta counts; one event moves one fixed step, however large the
// delta. At the end of the range the value stays and nothing is drawn.
void file_relation_view3::wheelEvent(QWheelEvent* event) {
    if (!m_ready) return;
    QScrollBar* bar = verticalScrollBar();
    const int step = event->angleDelta().y() < 0 ? kWheelStep : -kWheelStep;
    const int to = std::clamp(bar->value() + step, bar->minimum(), bar->maximum());
    if (to != bar->value()) bar->setValue(to);  // renders through scrollContentsBy
    event->accept();
}

// ---- mouse and keys ----

void file_relation_view3::OnPress(QPoint client, bool shift) {
    const QPoint c = client - ScrollOffset();
    CGraphNode* box = nullptr;
    CGraphNode* row = m_model.HitTestRow(c.x(), c.y(), &box, false);
    const MarkState before = Marks();
    if (row && m_model.PressRow(row, shift)) RenderMarkChange(before);
    m_press = client;
    if (m_table && row) {
        // The distance from the row's top to the pointer, kept during the drag: a press at canvas
        // y 205 on a row at 200 gives 5, and moving to 250 puts the row at 245.
        m_grab = c.y() - row->y;
        m_drag = row;
        m_pressedBox = box;
        viewport()->update();
    }
}

// Ends a drag, or handles a click that hit no row. A release at exactly the press point is a click
// and leaves the order alone. Without a drag, a click on a box outside its rows makes that box the
// current file, which needs a full render.
void file_relation_view3::OnPointerRelease(QPoint client) {
    if (m_drag) {
        const bool moved = client != m_press;
        if (moved) m_model.DropRow(m_drag, *m_measurer);
        m_drag = nullptr;
        m_pressedBox = nullptr;
        // Without a drop only the drag outline goes, which the frame never held.
        if (moved) RenderGraph();
        else viewport()->update();
        return;
    }
    const QPoint c = client - ScrollOffset();
    CGraphNode* box = nullptr;
    CGraphNode* row = m_model.HitTestRow(c.x(), c.y(), &box, false);
    if (!row && box && m_model.MakeBoxCurrent(box)) RenderGraph();
    viewport()->update();
}

void file_relation_view3::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnPress(event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

void file_relation_view3::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        // No left button while a drag is on means the release went elsewhere, so the drag ends
        // here.
        if (m_drag) OnPointerRelease(p);
        return;
    }
    if (!m_drag || p == m_press || !m_pressedBox) return;
    const int y = p.y() - ScrollOffset().y();
    // Outside the pressed box the row stays at its last place inside, so a drag cannot carry it
    // into another box.
    if (y < m_pressedBox->y || y > m_pressedBox->y + m_pressedBox->height) return;
    m_drag->y = y - m_grab;
    viewport()->update();
}

void file_relation_view3::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnPointerRelease(p);
    else if (event->button() == Qt::RightButton) OnContextMenu(p);
}

// Qt sends this event in place of the second press, so on a row it is handled as a press and fast
// clicks are not lost. Anywhere else it clears the marks of both columns.
void file_relation_view3::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const QPoint c = p - ScrollOffset();
    if (m_model.HitTestRow(c.x(), c.y(), nullptr, false)) {
        OnPress(p, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    const MarkState before = Marks();
    // The loop runs over a copy because Unmark changes the list being walked.
    for (int k = 0; k < 2; ++k)
        for (CGraphNode* r : std::vector<CGraphNode*>(m_model.highlights[k])) m_model.Unmark(r, k);
    Sync(false);
    RenderMarkChange(before);
}

// Up and Down end here even when there is no row to step to; other keys go on to the scroll area.
void file_relation_view3::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const MarkState before = Marks();
        if (m_model.StepRelatedRow(m_model.activeColumn, event->key() == Qt::Key_Down)) RenderMarkChange(before);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- context menu ----

bool file_relation_view3::GetSourceLocationsAt(QPoint client, NodeSourcePosition& pos1, NodeSourcePosition& pos2,
                                               CGraphNode*& row, CGraphNode*& box) {
    pos1 = pos2 = {};
    box = nullptr;
    const QPoint c = client - ScrollOffset();
    row = m_model.HitTestRow(c.x(), c.y(), &box, false);
    if (!row) return false;
    // An unmarked row in a column that has marks gives way to the one marked last. With B and then
    // C marked, a click on D yields C's places, and the caller gets C in `row`.
    if (const int k = m_model.ColumnOf(row); k >= 0 && !(row->flags & FilePairModel::kMarked) &&
                                             !m_model.highlights[k].empty())
        row = m_model.highlights[k].back();
    NodeSourcePositions(m_table, *row, pos1, pos2);
    return !pos1.path.isEmpty();
}

FilePairMenuInput file_relation_view3::MenuInputAt(QPoint client, CGraphNode*& row, CGraphNode*& box) {
    const QPoint c = client - ScrollOffset();
    row = m_model.HitTestRow(c.x(), c.y(), &box, false);
    FilePairMenuInput in;
    in.row = row;
    in.applicationMode = ProjectMode.load() == ZEP_MODE_COMPARE ? 2 : 1;
    in.movedRows = m_model.movedRows;
    if (row) {
        in.rowColumn = std::max(0, m_model.ColumnOf(row));
        in.markedInColumn = static_cast<int>(m_model.highlights[in.rowColumn].size());
        in.rowMarked = row->flags & FilePairModel::kMarked;
        // The second symbol id wins when a row has both; the first is used only when the second is
        // 0.
        in.rowSymbolId = row->symbolId2 ? row->symbolId2 : row->symbolId1;
        if (box && m_table) {
            // The box counts as a source when its name id equals that of a source in the analysed
            // build or, in comparison mode, in either build.
            for (int b = 0; b < (in.applicationMode == 2 ? 2 : 1) && !in.boxIsSource; ++b)
                for (std::uint64_t s : m_table->Symbols(b).SourceIds())
                    if (m_table->Symbols(b).NameId(s) == box->nameId) in.boxIsSource = true;
        }
    }
    return in;
}

std::vector<MenuEntry> file_relation_view3::PrepareContextMenu(const FilePairMenuInput& in) {
    return PrepareFilePairMenu(in);
}

void file_relation_view3::OnContextMenu(QPoint client) {
    CGraphNode* row = nullptr;
    CGraphNode* box = nullptr;
    const auto entries = PrepareContextMenu(MenuInputAt(client, row, box));
    QMenu menu(this);
    BuildQMenu(entries, &menu);
    QAction* chosen = menu.exec(viewport()->mapToGlobal(client));
    if (!chosen || !chosen->data().isValid()) return;
    const unsigned id = chosen->data().toUInt();
    // The source commands get the point and not the row, because GetSourceLocationsAt may switch
    // to the column's last marked row.
    if (id >= ZEP_ID_PROGRAM_VIEW_1_SOURCE_1 && id <= ZEP_ID_PROGRAM_VIEW_2_SOURCE_2) {
        OpenRowSource(id, client);
        return;
    }
    RunMenuCommand(id, row, box);
}

void file_relation_view3::OpenRowSource(unsigned id, QPoint client) {
    NodeSourcePosition pos1, pos2;
    CGraphNode *row = nullptr, *box = nullptr;
    GetSourceLocationsAt(client, pos1, pos2, row, box);
    if (!row) return;
    // 61463/61464 the analysed build's place, 61465/61466 the comparison build's.
    OpenNodeSourceCommand(id <= ZEP_ID_PROGRAM_VIEW_1_SOURCE_2 ? ZEP_ID_PROGRAM_VIEW : ZEP_ID_PROGRAM_VIEW_2, *row, pos1, pos2);
}

// A key of 0 asks for nothing, and cancelling the level dialog drops the request. Without the
// dialog the depths keep the parameter's own defaults.
void file_relation_view3::ShowCallGraphOfNodes(std::uint64_t id, bool askLevels, bool withoutGraph) {
    if (!id) return;
    ZEPNotify_ViewPopUpCallGraphAllParam p;
    p.nodeIds = {id};
    if (askLevels) {
        int caller = -2, callee = -2;
        if (!levelDialog || !levelDialog(caller, callee)) return;
        p.callerDepth = caller;
        p.calleeDepth = callee;
    }
    p.pane = withoutGraph ? 1 : 0;
    RequestImpactGraphs(p, true);
}

void file_relation_view3::OpenReportDialog() {
    CReportFilerelation2Dlg dialog;
    dialog.SetOrigin(2);
    dialog.DoModal();
}

void file_relation_view3::RunMenuCommand(unsigned id, CGraphNode* row, CGraphNode*) {
    switch (id) {
    case ZEP_ID_DESELECT:
        ClearSelectionAndRedraw();
        Sync(false);
        break;
    case ZEP_ID_PAIR_RESTORE_MOVED_NODES:
        if (ZepMessageBox(85, ZEP_MB_OKCANCEL) != ZEP_IDOK) break;
        // Cleared before the sort and layout, so that both see the rows as no longer moved by
        // hand.
        m_model.movedRows = false;
        m_model.SortRelationItems();
        LayoutNodeColumns();
        m_ready = true;
        RenderGraph();
        break;
    case ZEP_ID_IMPACT_OWN_VIEW_LEVEL:
    case ZEP_ID_IMPACT_OWN_VIEW_GRAPH:
        if (!row) break;
        // The clicked row comes first, then the other marked rows of its column, skipping its own
        // key so that it is not requested twice. Each row is a separate request, so the level
        // command asks for levels once per row. The copied list keeps the loop valid if the marks
        // change meanwhile.
        ShowCallGraphOfNodes(row->key, id == ZEP_ID_IMPACT_OWN_VIEW_LEVEL, false);
        if (const int c = m_model.ColumnOf(row); c >= 0)
            for (CGraphNode* r : std::vector<CGraphNode*>(m_model.highlights[c]))
                if (r->key != row->key) ShowCallGraphOfNodes(r->key, id == ZEP_ID_IMPACT_OWN_VIEW_LEVEL, false);
        break;
    case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH:
        if (row) ShowCallGraphOfNodes(row->key, false, true);
        break;
    case ZEP_ID_PAIR_GRAPH_REPORT:
        OpenReportDialog();
        break;
    case ZEP_ID_EXCLUDE_FROM_GRAPH: {
        if (!row) break;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        // The clicked row only picks the column; what is excluded are that column's marked rows.
        // Here the first symbol id is preferred, the reverse of the menu input.
        if (const int c = m_model.ColumnOf(row); c >= 0)
            for (CGraphNode* r : m_model.highlights[c]) pairs.emplace_back(r->key, r->symbolId1 ? r->symbolId1 : r->symbolId2);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    case ZEP_ID_JUMP_SOURCE_LIST:
        // The lambda turns a symbol id into its name id in the second build, or 0 without a table
        // or an id. An empty result sends nothing.
        if (row)
            if (auto j = JumpToSourceListOf(m_model, *row, [&](std::uint64_t id2) -> std::uint64_t {
                    return m_table && id2 ? m_table->Symbols(1).NameId(id2) : 0;
                }))
                SendFindList(j->observer, j->build1, j->ids);
        break;
    case ZEP_ID_JUMP_FUNCTION_LIST:
    case ZEP_ID_NODE_JUMP_VARIABLE_LIST: {
        if (!row) break;
        const std::uint64_t symbol = row->symbolId2 ? row->symbolId2 : row->symbolId1;
        // The top byte of the id picks the list: 0x0500000000000012 shifted by 56 gives 5, and the
        // function command then goes to the same-address list. That list gets the key of the
        // group's leader, or the row's own key when the table finds none.
        if (id == ZEP_ID_JUMP_FUNCTION_LIST && (symbol >> 56) == 5) {
            const CGraphNode* leader = m_table ? m_table->FindSameAddressLeader(row->key) : nullptr;
            if (!leader) leader = row;
            SendFindList(ZEP_OBSERVER_SAME_ADDRESS_LIST, leader->symbolId1 != 0, {leader->key});
            break;
        }
        if (auto j = JumpToListOf(id == ZEP_ID_JUMP_FUNCTION_LIST ? ZEP_OBSERVER_FUNCTION_LIST : ZEP_OBSERVER_VARIABLE_LIST,
                                  row->key, row->kind))
            SendFindList(j->observer, j->build1, j->ids);
        break;
    }
    default: break;
    }
}
