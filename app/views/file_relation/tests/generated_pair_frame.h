// The real pair frame over a generated pair (generated_pair.h): the upper
// pane's view skips the pair's build, since the generator has put the pair
// into the table already. Shared by the pair tests and the benchmark.
#pragma once

#include "views/file_relation/file_relation_view2.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

#include <memory>

class GeneratedPairGraph : public file_relation_view2 {
public:
    using file_relation_view2::file_relation_view2;
    void BuildPairImpactGraph() override {}
};

class GeneratedPairFrame : public PartialRelationGraphFrm {
public:
    using PartialRelationGraphFrm::PartialRelationGraphFrm;
    GeneratedPairGraph* upper = nullptr;

protected:
    RelationGraphPane* CreateTopPane(QWidget* parent) override {
        auto view = std::make_unique<GeneratedPairGraph>(table);
        upper = view.get();
        return new PairGraphPaneWindow(std::move(view), 441, parent);
    }
};
