// The window of one pair of classes: the partial class relation frame (the
// class pair graph over the class pair detail pane), opened for a pair
// chosen in the class relation list.
#pragma once

#include "views/partial_graphs/graphdialogs/partial_relation_view.h"
#include "core/view_ids/class_relation_ids.h"

class class_relation_view_partial : public PartialRelationView {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = class_relation_ids::kPartialTemplate;
    static constexpr unsigned kIconId = class_relation_ids::kPartialIcon;
    static constexpr unsigned kHelpId = 1480;

    explicit class_relation_view_partial(QWidget* parent = nullptr, CCallGraphTable* table = nullptr);

    static int OpenCount();
    static bool IsRegistered(int observerId);
    static const ZEPNotify_FileRelationSelectParam* RegisteredSelection(int observerId);
    using PartialRelationView::IsRegistered;
};
