// Helpers the file and class relation graph menus share: graph-wide fold and
// hide marks, and edits of a menu tree before it is shown.
#pragma once

#include <vector>

#include "views/kits/menus/menu.h"

class CGraphAttribute;
class CGraphNode;

bool HasHiddenNode(const CGraphAttribute& graph);
bool HasFoldedNode(const CGraphAttribute& graph);
void UnhideAllNodes(CGraphAttribute& graph);
void UnfoldAllNodes(CGraphAttribute& graph);
// The node stands for a same-address group: the top byte of its build-2
// symbol id (build 1's when build 2 has none) is 5.
bool HasKind5SymbolId(const CGraphNode& node);

// Every item and popup text through the term swap.
void ApplyTermSwapToMenu(std::vector<MenuEntry>& entries);
// Removes the first popup (at the top level, in order) that holds the command.
void RemoveSubMenuContaining(std::vector<MenuEntry>& entries, unsigned id);
// Edits of the item with the command, wherever it lies; absent items are skipped.
void EnableMenuItem(std::vector<MenuEntry>& entries, unsigned id, bool on);
