// The context menu of the metrics trees as a function of the selection,
// and what the trees need to run its commands.
#pragma once

#include <cstdint>
#include <vector>

struct MenuEntry;

// One selected row as the enabling rules see it.
struct MetricsMenuRow {
    unsigned kind = 0;
    bool hasNode = false;
    bool hasNameId = false;
    bool inCallGraph = false;       // a node of the main call graph
    bool shownInCallGraph = false;  // ... whose hidden flag is clear
    bool classGraphExists = false;
    bool inClassGraph = false;  // the name id is a node of the class relation graph
};

struct MetricsMenuInput {
    bool compare = false;
    bool editor = false;     // an external editor is configured
    bool classTree = false;  // the class tree's differences
    bool position1 = false, position2 = false, diffPair = false;
    // The definition positions' kinds and whether they have a node id.
    unsigned kind1 = 0, kind2 = 0;
    bool node1 = false, node2 = false;
    std::vector<MetricsMenuRow> rows;
};

// The popup of menu 398 (comparison) or 399 with the trees' changes, in
// the order it is shown; greyed entries are disabled.
std::vector<MenuEntry> PrepareMetricsTreeMenu(const MetricsMenuInput& in);

// True when the 32991 entry of a prepared menu jumps to the same-address list.
bool MetricsMenuJumpsToGroup(const MetricsMenuInput& in);
