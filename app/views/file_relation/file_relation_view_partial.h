// The window of one pair of source files: the partial relation frame (the
// file pair graph over the file pair detail pane), opened for a pair chosen
// in the two-source relation list.
#pragma once

#include "views/partial_graphs/graphdialogs/partial_relation_view.h"

class file_relation_view_partial : public PartialRelationView {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 523;
    static constexpr unsigned kIconId = 523;
    static constexpr unsigned kHelpId = 1480;

    explicit file_relation_view_partial(QWidget* parent = nullptr, CCallGraphTable* table = nullptr);
    static void RegisterViewFactory();
};
