/*
 * Sweeps flags over a graph's nodes and prepares menus as plain entry trees. LoadPopupEntries
 * copies a loaded menu out of its widgets into such a tree. The editing functions then change that
 * tree in place, before it is shown.
 */
#include "views/file_relation/graph_menu_helpers.h"

#include "callgraph/graph_model.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace {

bool AnyFlag(const CGraphAttribute& g, std::uint32_t flag) {
    for (const auto& [key, n] : g.nodes)
        if (n->flags & flag) return true;
    return false;
}

void ClearFlags(CGraphAttribute& g, std::uint32_t flags) {
    for (auto& [key, n] : g.nodes) n->flags &= ~flags;
}

void Collect(const QMenu* menu, std::vector<MenuEntry>& out) {
    for (QAction* a : menu->actions()) {
        MenuEntry e;
        if (a->isSeparator()) {
            e.separator = true;
        } else if (a->menu()) {
            e.popup = true;
            e.text = a->menu()->title();
            Collect(a->menu(), e.children);
        } else {
            // An action that carries no data gets id 0.
            e.id = a->data().isValid() ? a->data().toUInt() : 0;
            e.text = a->text();
        }
        out.push_back(std::move(e));
    }
}

// Popups match only through what they hold, at any depth; their own id is not compared.
bool Holds(const MenuEntry& popup, unsigned id) {
    for (const MenuEntry& e : popup.children)
        if ((!e.popup && !e.separator && e.id == id) || (e.popup && Holds(e, id))) return true;
    return false;
}

}  // namespace

bool HasHiddenNode(const CGraphAttribute& graph) { return AnyFlag(graph, CGraphNode::kHidden); }
bool HasFoldedNode(const CGraphAttribute& graph) { return AnyFlag(graph, CGraphNode::kFolded); }
void UnhideAllNodes(CGraphAttribute& graph) { ClearFlags(graph, CGraphNode::kHidden); }
// Both marks go together: clearing kFolded alone would leave nodes still marked kFoldedAway.
void UnfoldAllNodes(CGraphAttribute& graph) { ClearFlags(graph, CGraphNode::kFolded | CGraphNode::kFoldedAway); }

std::vector<MenuEntry> LoadPopupEntries(unsigned menuId) {
    std::vector<MenuEntry> out;
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(menuId));
    // Only the first action's submenu is read. A menu that is null, empty or starts with a plain
    // item gives an empty list.
    if (!root || root->actions().isEmpty() || !root->actions().front()->menu()) return out;
    Collect(root->actions().front()->menu(), out);
    return out;
}

void ApplyTermSwapToMenu(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries) {
        if (!e.separator) ApplyTermSwap(e.text);
        ApplyTermSwapToMenu(e.children);
    }
}

void RemoveSubMenuContaining(std::vector<MenuEntry>& entries, unsigned id) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->popup && Holds(*it, id)) {
            // A match deep inside still drops the whole top-level popup. The erase invalidates the
            // iterator, so the loop must end here.
            entries.erase(it);
            return;
        }
}

MenuEntry* FindMenuItem(std::vector<MenuEntry>& entries, unsigned id) {
    // The entries are not const here, so the cast is allowed. Adding or erasing entries can leave
    // the pointer dangling.
    return const_cast<MenuEntry*>(FindMenuEntry(entries, id));
}

bool RemoveMenuItem(std::vector<MenuEntry>& entries, unsigned id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->popup && !it->separator && it->id == id) {
            entries.erase(it);
            return true;
        }
        // A popup emptied by this stays in the tree.
        if (RemoveMenuItem(it->children, id)) return true;
    }
    return false;
}

void EnableMenuItem(std::vector<MenuEntry>& entries, unsigned id, bool on) {
    if (MenuEntry* e = FindMenuItem(entries, id)) e->enabled = on;
}
