// The class tab of the metrics window: the class list's types and their
// methods as they stand, with the source tree's display, find, details,
// report page and commands, its own header blocks and page name.
#pragma once

#include "views/metrics/metrics_file_tree_view.h"

class metrics_class_tree_view : public metrics_file_tree_view {
public:
    explicit metrics_class_tree_view(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void MakeItemHeaderText(treelist::HTREEITEM item, std::u16string& out) override;
    std::u16string GetTreePageName() const override { return u"_class_tree.html"; }
    void RebuildTree(const std::vector<tag_TreeDataCommon>* rows, const ListRowLinks* links) override;
    void CountMetricsForCSharpSourceTreeProjAll() override { m_totals.reset(); }
    bool IsClassTree() const override { return true; }
};
