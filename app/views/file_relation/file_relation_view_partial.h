// The window of one pair of source files: the partial relation frame (the
// file pair graph over the file pair detail pane), opened for a pair chosen
// in the two-source relation list.
#pragma once

#include "views/partial_graphs/graphdialogs/partial_relation_view.h"
#include "core/view_ids/file_relation_ids.h"

class file_relation_view_partial : public PartialRelationView {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = file_relation_ids::kPartialTemplate;
    static constexpr unsigned kIconId = file_relation_ids::kPartialIcon;
    static constexpr unsigned kHelpId = 1480;

    explicit file_relation_view_partial(QWidget* parent = nullptr, CCallGraphTable* table = nullptr);
};
