// The context menu of the search result windows: which items a row allows.
#pragma once

#include <cstdint>
#include <vector>

#include "views/kits/menus/menu.h"

// What the menu depends on, gathered from the selected row and its node.
struct SearchResultMenuFacts {
    bool oneBuild = false;    // application mode 1
    bool editor = false;      // an external editor is set
    bool hasRow = false;
    std::uint64_t id1 = 0, id2 = 0;
    unsigned kind1 = 0, kind2 = 0;
    bool decl1 = false, decl2 = false;
    bool hasNode = false;     // the row's key is in the main graph
    bool nodeHidden = false;
    bool nodeFunction = false;
};

// Menu 443's entries as the facts allow them.
void PrepareSearchResultMenu(std::vector<MenuEntry>& entries, const SearchResultMenuFacts& facts);
