/*
 * Builds a splitter with a relation graph pane above a detail pane and passes calls between the
 * two. The owner sets table and hostObserverId, then calls OnCreateClient, which makes the panes
 * through virtual functions so that the class variant can supply its own. Later resizes go through
 * OnSize, which keeps the proportion of the rows. The panes know only this frame, and each
 * forwarded call checks that its target exists.
 */
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/splitters.h"
#include "views/partial_graphs/frame_rows.h"

#include <QResizeEvent>

#include <algorithm>

namespace {

// Evaluated when a pane is made, so a table set after OnCreateClient does not reach the panes.
CCallGraphTable* TableOr(CCallGraphTable* table) { return table ? table : CCallGraphTable::Instance(); }

// Gives null when the kind has no graph maker, which OnCreateClient turns into a failure.
RelationGraphPane* MakeGraphPane(RelationPairKind kind, CCallGraphTable* table, QWidget* parent) {
    const RelationPaneMakers& make = RelationPaneMakersOf(kind);
    return make.graph ? make.graph(TableOr(table), parent) : nullptr;
}

RelationDetailPane* MakeDetailPane(RelationPairKind kind, CCallGraphTable* table, QWidget* parent) {
    const RelationPaneMakers& make = RelationPaneMakersOf(kind);
    return make.detail ? make.detail(TableOr(table), parent) : nullptr;
}

}  // namespace

PartialRelationGraphFrm::PartialRelationGraphFrm(QWidget* parent) : QWidget(parent) {}

PartialRelationGraphFrm::~PartialRelationGraphFrm() {
    // The panes go with the splitter; none may call back into this frame then.
    if (m_top) m_top->SetPartialFrame(nullptr);
    if (m_bottom) m_bottom->SetPartialFrame(nullptr);
}

int PartialRelationGraphFrm::Scaled(int pixels) const { return ScaledPixels(this, pixels); }

RelationGraphPane* PartialRelationGraphFrm::CreateTopPane(QWidget* parent) {
    return MakeGraphPane(RelationPairKind::kFile, table, parent);
}

RelationDetailPane* PartialRelationGraphFrm::CreateBottomPane(QWidget* parent) {
    return MakeDetailPane(RelationPairKind::kFile, table, parent);
}

// Kept out of the constructor because virtual calls made there would not reach the class variant's
// overrides. After a success, further calls do nothing. After a failure the splitter is still a
// child of this frame, so the caller should delete the frame, as PartialRelationView does.
bool PartialRelationGraphFrm::OnCreateClient() {
    if (m_panesCreated) return true;
    m_splitter = MakeFrameSplitter(this);
    m_top = CreateTopPane(m_splitter);
    if (!m_top || !m_top->PaneWidget()) {
        // Cleared so that the destructor and the forwarding calls do not touch a pane that has no
        // widget.
        m_top = nullptr;
        return false;
    }
    m_splitter->addWidget(m_top->PaneWidget());
    m_top->OnInitialUpdate();
    // The upper pane can call the frame from here on, while the lower one does not exist yet;
    // calls meant for the lower pane then do nothing.
    m_top->SetPartialFrame(this);
    m_bottom = CreateBottomPane(m_splitter);
    if (!m_bottom || !m_bottom->PaneWidget()) {
        m_bottom = nullptr;
        return false;
    }
    m_splitter->addWidget(m_bottom->PaneWidget());
    m_bottom->OnInitialUpdate();
    m_bottom->SetPartialFrame(this);
    for (int i = 0; i < 2; ++i) m_splitter->widget(i)->setMinimumHeight(Scaled(kRowMinimum));
    // The upper row keeps its height until this frame sizes it; a moved bar sets it.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // OnSize works out the share from m_rowTop, so a bar moved by hand must be recorded or the
    // next resize would undo it.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_rowTop = m_splitter->sizes().value(0); });
    m_panesCreated = true;
    return true;
}

QWidget* PartialRelationGraphFrm::OnGetPane(std::uintptr_t which) const {
    if (which == 0) return m_top ? m_top->PaneWidget() : nullptr;
    if (which == 1) return m_bottom ? m_bottom->PaneWidget() : nullptr;
    return nullptr;
}

// The pane pointer travels as an integer in result; the message counts as handled even when result
// is null. WM_SPLITTER_LAYOUT is reported as handled without further work.
bool PartialRelationGraphFrm::OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t, std::intptr_t* result) {
    if (message == ZEP_WM_PARTIAL_GET_PANE) {
        if (result) *result = reinterpret_cast<std::intptr_t>(OnGetPane(wParam));
        return true;
    }
    return message == WM_SPLITTER_LAYOUT;
}

void PartialRelationGraphFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().height());
}

// The first sizing gives the upper row three fifths: height 500 gives 300. Afterwards the row
// keeps its share of the last height, so a bar moved to 250 of 500 gives 500 when the height grows
// to 1000. Neither row is asked to go below the scaled minimum.
void PartialRelationGraphFrm::OnSize(int cy) {
    if (m_panesCreated) {
        int top = 0;
        // A last height of 0 leaves no proportion to keep: start over as on the first resize.
        if (!m_sizedOnce || m_lastClient.height() <= 0) {
            top = (cy / 5) * 3;
            m_sizedOnce = true;
        } else {
            const float share = float(m_rowTop) / float(m_lastClient.height());
            top = int(share * float(cy));
        }
        const int minimum = Scaled(kRowMinimum);
        m_rowTop = std::max(top, minimum);
        m_splitter->setSizes({m_rowTop, std::max(cy - top - m_splitter->handleWidth(), minimum)});
        m_splitter->RecalcLayout();
    }
    // Recorded even before the panes exist; m_sizedOnce is what marks the first real layout.
    m_lastClient = QRect(0, 0, width(), cy);
}

void PartialRelationGraphFrm::ShowPairInRelationView(std::uint64_t firstNode, const std::vector<CGraphNode*>& first,
                                                     std::uint64_t secondNode, const std::vector<CGraphNode*>& second,
                                                     bool incoming) {
    if (m_top) m_top->HighlightSymbolEdges(firstNode, first, secondNode, second, incoming ? 1 : 0);
}

void PartialRelationGraphFrm::FocusNodeInRelationView(std::uint64_t node) {
    if (m_top) m_top->SelectSingleNode(node);
}

void PartialRelationGraphFrm::ShowNodeInDetailView(std::uint64_t node) {
    if (m_bottom) m_bottom->SelectFocusNode(node);
}

void PartialRelationGraphFrm::SyncFromDetailView() {
    if (m_bottom) m_bottom->SyncPartialGraph();
}

// False means either that there is no upper pane yet or that the pane itself returned false.
bool PartialRelationGraphFrm::ShowFilePair(const ZEPNotify_FileRelReport& request) {
    return m_top && m_top->ShowFilePair(request);
}

bool PartialRelationGraphFrm::CreateDetailReport(const QString& folder, int pictureColumns, int pictureRows) {
    return m_bottom && m_bottom->CreateDetailReport(folder, pictureColumns, pictureRows);
}

RelationGraphPane* PartialClassRelationGraphFrm::CreateTopPane(QWidget* parent) {
    return MakeGraphPane(RelationPairKind::kClass, table, parent);
}

RelationDetailPane* PartialClassRelationGraphFrm::CreateBottomPane(QWidget* parent) {
    return MakeDetailPane(RelationPairKind::kClass, table, parent);
}
