/*
 * Answers questions about the fold and hide flags of a whole graph and clears them, and edits menu
 * trees in place. The graph functions visit the nodes one by one. The menu functions recurse
 * through child entries, so commands are found at any depth.
 */
#include "views/kits/menus/graph_menu_helpers.h"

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


// A popup never matches by its own id, only through an item somewhere below it; separators are
// skipped, so id 0 cannot hit them.
bool Holds(const MenuEntry& popup, unsigned id) {
    for (const MenuEntry& e : popup.children)
        if ((!e.popup && !e.separator && e.id == id) || (e.popup && Holds(e, id))) return true;
    return false;
}

}  // namespace

bool HasHiddenNode(const CGraphAttribute& graph) { return AnyFlag(graph, CGraphNode::kHidden); }
bool HasFoldedNode(const CGraphAttribute& graph) { return AnyFlag(graph, CGraphNode::kFolded); }
void UnhideAllNodes(CGraphAttribute& graph) { ClearFlags(graph, CGraphNode::kHidden); }
bool HasKind5SymbolId(const CGraphNode& node) {
    const std::uint64_t id = node.symbolId2 ? node.symbolId2 : node.symbolId1;
    return (id >> 56) == 5;
}

void UnfoldAllNodes(CGraphAttribute& graph) { ClearFlags(graph, CGraphNode::kFolded | CGraphNode::kFoldedAway); }


void ApplyTermSwapToMenu(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries) {
        if (!e.separator) ApplyTermSwap(e.text);
        ApplyTermSwapToMenu(e.children);
    }
}

// Only top-level popups are erased: a command nested two popups deep takes its whole outermost
// popup with it. The return follows at once because erase invalidates the iterator.
void RemoveSubMenuContaining(std::vector<MenuEntry>& entries, unsigned id) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->popup && Holds(*it, id)) {
            entries.erase(it);
            return;
        }
}

void EnableMenuItem(std::vector<MenuEntry>& entries, unsigned id, bool on) {
    if (MenuEntry* e = FindMenuEntry(entries, id)) e->enabled = on;
}
