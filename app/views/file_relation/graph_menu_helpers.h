// Helpers the file and class relation graph menus share: graph-wide fold and
// hide marks, and edits of a menu tree before it is shown.
#pragma once

#include <vector>

#include "views/function_call_view/menu.h"

class CGraphAttribute;

bool HasHiddenNode(const CGraphAttribute& graph);
bool HasFoldedNode(const CGraphAttribute& graph);
void UnhideAllNodes(CGraphAttribute& graph);
void UnfoldAllNodes(CGraphAttribute& graph);

// Every item and popup text through the term swap.
void ApplyTermSwapToMenu(std::vector<MenuEntry>& entries);
// Removes the first popup (at the top level, in order) that holds the command.
void RemoveSubMenuContaining(std::vector<MenuEntry>& entries, unsigned id);
// Edits of the item with the command, wherever it lies; absent items are skipped.
void EnableMenuItem(std::vector<MenuEntry>& entries, unsigned id, bool on);
