// The context menu of the class relation graphs (menu 442, its first popup,
// through the term swap) as plain entries, from what lies under the mouse
// and the view's state. The pair graph offers the same menu with its own
// rules for several members, the editor items and missing source places.
#pragma once

#include <vector>

#include "views/kits/menus/menu.h"

class CGraphNode;

struct ClassRelationMenuInput {
    enum class Clicked { None, Class, Member };
    Clicked clicked = Clicked::None;
    const CGraphNode* node = nullptr;  // a folded-away node counts as none
    bool pairGraph = false;            // the graph of one pair of classes
    bool position1 = false, position2 = false;
    bool editor = false;               // an external editor is configured
    bool excludeListHasNodes = false;  // read by the pair graph only
    int targetCount = 0;               // clicked, selected members and classes without duplicates
    int selectedMembers = 0;
    bool anySelected = false;          // selected members or classes
    bool crossLinesShown = false;      // member relations drawn across classes
    int edges = 0;                     // of the graph shown
    bool anyHidden = false, anyFolded = false, moved = false;
};

std::vector<MenuEntry> PrepareClassRelationMenu(const ClassRelationMenuInput& in);
