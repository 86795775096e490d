#include "views/class_relation/view.h"

ClassRelationViewWindow::ClassRelationViewWindow(CCallGraphTable* table, QWidget* parent)
    : FileRelationViewWindow(std::make_unique<class_relation_view>(table), 9023, class_relation_view::kObserverId,
                             9023, parent) {
    View().m_pWindow = this;
}

ClassRelationViewWindow::~ClassRelationViewWindow() = default;

ClassPairGraphWindow::ClassPairGraphWindow(CCallGraphTable* table, QWidget* parent)
    : PairGraphPaneWindow(std::make_unique<class_relation_view2>(table), class_relation_view2::kIconId, parent) {}

ClassPairGraphWindow::~ClassPairGraphWindow() = default;
