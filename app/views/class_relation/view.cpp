/*
 * Builds the class relation windows: each constructor creates its view on the call graph table and
 * moves it into a base window, which then owns it. A pair frame gets its graph pane and detail
 * pane through the two functions that ClassPairPaneMakers returns, called with a table and a
 * parent.
 */
#include "views/class_relation/view.h"
#include "core/view_ids/class_relation_ids.h"
#include "views/class_relation/class_relation_view3.h"

namespace {

// The class pair window's panes.
RelationGraphPane* MakeGraphPane(CCallGraphTable* table, QWidget* parent) {
    return new ClassPairGraphWindow(table, parent);
}

RelationDetailPane* MakeDetailPane(CCallGraphTable* table, QWidget* parent) {
    return new RelationDetailPaneOf<class_relation_view3>(table, parent);
}

}  // namespace

RelationPaneMakers ClassPairPaneMakers() { return {MakeGraphPane, MakeDetailPane}; }

ClassRelationViewWindow::ClassRelationViewWindow(CCallGraphTable* table, QWidget* parent)
    : FileRelationViewWindow(std::make_unique<class_relation_view>(table), class_relation_ids::kGraphTemplate,
                             class_relation_view::kObserverId, class_relation_ids::kGraphIcon, parent) {
    // The view is created before the window that takes it, so the back pointer can be set only
    // now.
    View().m_pWindow = this;
}

ClassRelationViewWindow::~ClassRelationViewWindow() = default;

ClassPairGraphWindow::ClassPairGraphWindow(CCallGraphTable* table, QWidget* parent)
    : PairGraphPaneWindow(std::make_unique<class_relation_view2>(table), class_relation_view2::kIconId, parent) {}

ClassPairGraphWindow::~ClassPairGraphWindow() = default;
