// The windows of the class relation graphs: the whole class graph (observer
// 33129, template and icon 9023) and the graph pane of one class pair.
#pragma once

#include "views/class_relation/class_relation_view.h"
#include "views/class_relation/class_relation_view2.h"
#include "views/class_relation/class_relation_view_partial.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/file_relation/view.h"

class ClassRelationViewWindow : public FileRelationViewWindow {
    Q_OBJECT
public:
    explicit ClassRelationViewWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~ClassRelationViewWindow() override;

    class_relation_view& View() { return static_cast<class_relation_view&>(FileRelationViewWindow::View()); }
};

// The upper pane of the partial class relation frame.
class ClassPairGraphWindow : public PairGraphPaneWindow {
    Q_OBJECT
public:
    explicit ClassPairGraphWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~ClassPairGraphWindow() override;

    class_relation_view2& View() { return static_cast<class_relation_view2&>(Pair()); }
    void OnPairNotify(ZEPNotifyID id, std::any& payload) override { View().SavePairGraphFile(id, payload); }
};

// The class pair frame's panes (the registration hands them to the pair frame).
RelationPaneMakers ClassPairPaneMakers();
