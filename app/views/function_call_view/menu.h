// The call graph view's context menu as plain entries: what is shown,
// enabled and how it reads, from the node under the mouse and the view's
// state, before any window exists.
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

// Lookups in a menu tree (depth first); null when absent.
const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries, unsigned id);
const MenuEntry* FindMenuPopup(const std::vector<MenuEntry>& entries, const QString& text);
// The ids shown, depth first.
std::vector<unsigned> MenuIds(const std::vector<MenuEntry>& entries);
// A menu of local actions (data = id) to show.
QMenu* BuildQMenu(const std::vector<MenuEntry>& entries, QMenu* into);
