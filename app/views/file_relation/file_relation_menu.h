// The file relation graph's context menu (menu 442, its first popup) as plain
// entries, from what lies under the mouse and the view's state.
#pragma once

#include <cstdint>
#include <vector>

#include "views/kits/menus/menu.h"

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
    // The pair graph keeps its list jumps for a clicked node.
    struct PairJumps {
        bool on = false;
        bool sourceJumpGrey = false;    // 33039 greyed (see PairSourceJumpGrey)
        bool sameAddressGroup = false;  // the symbol's top byte is 5: 33128 stays
    } pair;
};

// When the pair graph greys its source list jump for a clicked node.
struct PairSourceJumpInput {
    std::uint32_t nodeFlags = 0;
    bool fileBox = false;
    bool filterOn = false;
    bool fileGraphAllMarked = false;  // every node of the box's graph carries 0x100 or 0x200, or none is there
    bool sourceKnown = true;          // the source at the point is one of the builds' sources
    std::uint64_t symbolId = 0;       // build 1's, else build 2's
};
bool PairSourceJumpGrey(const PairSourceJumpInput& in);

std::vector<MenuEntry> PrepareFileRelationMenu(const FileRelationMenuInput& in);
