// The impact graph view's context menu as plain entries, decided from what
// lies under the mouse and the view's state before any window exists.
#pragma once

#include "views/kits/menus/menu.h"

class CGraphNode;

struct ImpactMenuInput {
    CGraphNode* node = nullptr;  // under the mouse and not folded away
    CGraphNode* hit = nullptr;   // as the hit test found it
    bool position1 = false, position2 = false;
    int symbolKind = -1;  // library kind of the node's symbol (build 1, else 2)
    bool multiSelection = false;
    bool graphShown = true;
    bool editor = false;
    bool anyHidden = false, anyFolded = false, nodesMoved = false;
};

// Menu 402 adapted to the impact graph and to the input.
std::vector<MenuEntry> PrepareImpactGraphMenu(const ImpactMenuInput& in);
