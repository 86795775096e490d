// The window of the class relation graph: the file relation graph's window
// over a class_relation_view. Observer 33129, template and icon 9023.
#pragma once

#include "views/class_relation/class_relation_view.h"
#include "views/file_relation/view.h"

class ClassRelationViewWindow : public FileRelationViewWindow {
    Q_OBJECT
public:
    explicit ClassRelationViewWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~ClassRelationViewWindow() override;

    class_relation_view& View() { return static_cast<class_relation_view&>(FileRelationViewWindow::View()); }
};
