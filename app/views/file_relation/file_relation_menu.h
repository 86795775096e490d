// The file relation graph's context menu (menu 442, its first popup) as plain
// entries, from what lies under the mouse and the view's state.
#pragma once

#include <vector>

#include "views/function_call_view/menu.h"

class CGraphNode;

struct FileRelationMenuInput {
    enum class Clicked { None, File, Symbol };
    Clicked clicked = Clicked::None;
    const CGraphNode* node = nullptr;  // the clicked node (a folded-away one counts as none)
    bool position1 = false, position2 = false;
    bool editor = false;               // an external editor is configured
    bool excludeListHasNodes = false;  // the graph exclusion list is not empty
    int nodeSetSize = 0;               // clicked, marked and selected nodes without duplicates
    int markedCount = 0;
    bool listsEmpty = true;  // neither marked nor selected nodes
    bool showSymbolRelations = true;
    int fileEdges = 0;
    bool anyHidden = false, anyFolded = false, layoutChanged = false;
    bool classListJump = false;  // the class views keep 33133 for a clicked node
};

std::vector<MenuEntry> PrepareFileRelationMenu(const FileRelationMenuInput& in);
