// Menus as plain entries, shared by the views: what is shown, enabled and
// how it reads, built before any window exists; the call graph view's
// context menu from the node under the mouse and the view's state.
#pragma once

#include <QString>

#include <vector>

class CGraphNode;
class QMenu;

struct MenuEntry {
    unsigned id = 0;  // 0 for a popup or a separator
    QString text;
    bool enabled = true;
    bool separator = false;
    bool popup = false;
    std::vector<MenuEntry> children;
};

struct CallGraphMenuInput {
    CGraphNode* node = nullptr;  // as the hit test found it
    bool position1 = false, position2 = false;
    bool editor = false;               // an external editor is configured
    bool excludeListHasNodes = false;  // the graph exclusion list is not empty
    int framed = 0;
    bool anyHidden = false, anyFolded = false, layoutChanged = false;
    int symbolKind = -1;  // library kind of the node's symbol, -1 unknown
};

// Submenu 0 of menu 402 adapted to the input.
std::vector<MenuEntry> PrepareCallGraphMenu(const CallGraphMenuInput& in);

// Submenu 0 of a menu of the command table as plain entries; empty when the
// menu is missing or has no submenu.
std::vector<MenuEntry> LoadMenuEntries(unsigned menuId);

// Lookups in a menu tree (depth first); null when absent.
const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries, unsigned id);
MenuEntry* FindMenuEntry(std::vector<MenuEntry>& entries, unsigned id);
// Removes the first command entry of that id; false when there is none.
bool RemoveMenuEntry(std::vector<MenuEntry>& entries, unsigned id);
const MenuEntry* FindMenuPopup(const std::vector<MenuEntry>& entries, const QString& text);
// The ids shown, depth first.
std::vector<unsigned> MenuIds(const std::vector<MenuEntry>& entries);
// A menu of local actions (data = id) to show.
QMenu* BuildQMenu(const std::vector<MenuEntry>& entries, QMenu* into);
