/*
 * Builds the two panes of a file pair window and adapts the pair view to the upper one. Calls from
 * the frame pass through Pair() to the view, which the window base holds. Selecting a node only
 * marks it and asks for a repaint; the paint event settles the pending change before it draws.
 */
#include "views/file_relation/pair_graph_pane.h"

#include "callgraph/graph_model.h"
#include "views/file_relation/file_relation_view3.h"

namespace {

// The file pair window's panes.
RelationGraphPane* MakeGraphPane(CCallGraphTable* table, QWidget* parent) {
    return new PairGraphPaneWindow(std::make_unique<file_relation_view2>(table), 441, parent);
}

RelationDetailPane* MakeDetailPane(CCallGraphTable* table, QWidget* parent) {
    return new RelationDetailPaneOf<file_relation_view3>(table, parent);
}

}  // namespace

RelationPaneMakers FilePairPaneMakers() { return {MakeGraphPane, MakeDetailPane}; }

PairGraphPaneWindow::PairGraphPaneWindow(std::unique_ptr<file_relation_view2> view, unsigned iconId, QWidget* parent)
    : FileRelationViewWindow(std::move(view), 0, kTemporaryViewId, iconId, parent) {
    // The view has already moved into the base, so it is reached through Pair(), not the emptied
    // parameter.
    Pair().m_pWindow = this;
}

void PairGraphPaneWindow::SetPartialFrame(FilePairGraphFrame* frame) { Pair().hostFrame = frame; }

void PairGraphPaneWindow::HighlightSymbolEdges(std::uint64_t firstNode, const std::vector<CGraphNode*>& first,
                                               std::uint64_t secondNode, const std::vector<CGraphNode*>& second,
                                               int direction) {
    Pair().HighlightSymbolEdges(firstNode, first, secondNode, second, direction);
}

void PairGraphPaneWindow::SelectSingleNode(std::uint64_t node) {
    file_relation_view2& view = Pair();
    CGraphAttribute* graph = view.GetGraphAttribute();
    CGraphNode* n = graph ? graph->FindNode(node) : nullptr;
    // Without a graph or a matching node the old selection stays.
    if (!n) return;
    // With the highlight before it one change of marks: one picture for both.
    view.BeginMarkChange();
    // Clearing comes first, so that the new node ends up as the only selected one, in both its
    // flag and the list.
    view.ClearSelection(false);
    n->flags |= CGraphNode::kSelected;
    view.selectedNodes.push_back(n);
    update();
}

void PairGraphPaneWindow::paintEvent(QPaintEvent* event) {
    Pair().SettleMarkChange();
    FileRelationViewWindow::paintEvent(event);
}

bool PairGraphPaneWindow::ShowFilePair(const ZEPNotify_FileRelReport& request) { return Pair().ShowFilePair(request); }
