/*
 * Turns the state under the mouse into the context menu of the class relation graphs. The menu is
 * loaded and reworded first, then narrowed by what was clicked: nothing, a class or a member.
 * Rules on the whole graph follow, such as its edge count and what can be restored. Entries are
 * only disabled, never enabled again, so a later rule cannot undo an earlier one.
 */
#include "views/class_relation/class_relation_menu.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "framework/zep_commands.h"

#include <algorithm>

namespace {

// A link to the node itself does not count, so a node that only calls itself, or calls nothing,
// has nothing to fold.
bool FoldsSomething(const CGraphNode& n) {
    return std::any_of(n.callees.begin(), n.callees.end(), [&](const NodeLink& l) { return l.node != &n; });
}

MenuEntry Item(unsigned id, unsigned text) {
    MenuEntry e;
    e.id = id;
    e.text = LoadTermString(text);
    return e;
}

}  // namespace

std::vector<MenuEntry> PrepareClassRelationMenu(const ClassRelationMenuInput& in) {
    using Clicked = ClassRelationMenuInput::Clicked;
    std::vector<MenuEntry> m = LoadMenuEntries(442);
    ApplyTermSwapToMenu(m);
    const auto remove = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) RemoveMenuEntry(m, id);
    };
    const auto disable = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) EnableMenuItem(m, id, false);
    };
    const auto setText = [&](unsigned id, const QString& text) {
        if (MenuEntry* e = FindMenuEntry(m, id)) e->text = text;
    };
    setText(ZEP_ID_SHOW_SOURCE_LINKS, LoadTermString(in.crossLinesShown ? 9109 : 9107));
    if (in.pairGraph && in.excludeListHasNodes) setText(ZEP_ID_EXCLUDE_FROM_GRAPH, LoadTermString(120));
    remove({ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST});
    for (unsigned id : {ZEP_ID_EXPAND_ALL_SOURCES, ZEP_ID_COLLAPSE_ALL_SOURCES})
        if (MenuEntry* e = FindMenuEntry(m, id)) e->text.replace(QStringLiteral("ソース"), QStringLiteral("クラス"));

    // Clicked::None overrides a node that was passed in, and a null node counts as no click
    // whatever clicked says. From here on, member being true guarantees that node is not null.
    const CGraphNode* node = in.clicked == Clicked::None ? nullptr : in.node;
    const bool member = node && in.clicked == Clicked::Member;
    if (!node) {
        remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
        RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
        remove({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST});
        if (in.targetCount == 0) remove({ZEP_ID_TOGGLE_NODE_HIDDEN});
        disable({ZEP_ID_UNDETECTED_LINK});
    } else {
        // One command both folds and unfolds, so only its text changes with the flag; on a folded
        // node the unshared variant has no use and is removed.
        if (node->flags & CGraphNode::kFolded) {
            setText(ZEP_ID_FOLD_CALLEES_ALL, LoadTermString(219));
            remove({ZEP_ID_FOLD_CALLEES_UNSHARED});
        } else {
            setText(ZEP_ID_FOLD_CALLEES_ALL, LoadTermString(217));
        }
        if (!FoldsSomething(*node)) disable({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED});
        if (member) {
            // The pair graph looks at the selected members alone, while the other graphs also need
            // more than one target. Only the latter disable the class list jump.
            if (in.pairGraph && in.selectedMembers >= 2) {
                remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
                disable({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_UNDETECTED_LINK});
            } else if (!in.pairGraph && in.targetCount > 1 && in.selectedMembers >= 2) {
                remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
                disable({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_UNDETECTED_LINK});
            }
            if (node->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) disable({ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST});
            if (in.editor) {
                // 32986 ends up at position 4, 32987 right after it.
                auto at = m.begin() + std::min<std::size_t>(4, m.size());
                // Inserting into a vector invalidates iterators, so the returned one is kept; the
                // second insert at that spot pushes this item back by one. A menu of 3 entries
                // gets both at its end. The items must be in place before the position checks
                // below, which apply to them too.
                at = m.insert(at, Item(ZEP_ID_EXTERNAL_EDITOR_2, 96));
                m.insert(at, Item(ZEP_ID_EXTERNAL_EDITOR, 95));
            }
        } else {
            if (in.targetCount == 1) {
                remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
                disable({ZEP_ID_UNDETECTED_LINK});
            }
            RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
        }
        // A missing source place removes the items in the pair graph but only greys them in the
        // other graphs. Places 1 and 2 are judged separately.
        if (in.pairGraph) {
            if (!in.position1) remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR});
            if (!in.position2) remove({ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2});
        } else {
            if (!in.position1) disable({ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR});
            if (!in.position2) disable({ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2});
        }
    }
    // The limit itself is still allowed: only a graph with more than kFastLayoutEdges edges has
    // the command disabled, with the limit written into its text.
    if (in.edges > kFastLayoutEdges)
        if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_EXPAND_ALL_SOURCES)) {
            e->text += LoadTermString(225).replace(QStringLiteral("%d"), QString::number(kFastLayoutEdges));
            e->enabled = false;
        }
    // The restore submenu is found by position, so it must still be the second entry here.
    if (m.size() > 1 && m[1].popup) {
        // This is a reference into m, so no entry may be inserted or erased while it is in use.
        MenuEntry& restore = m[1];
        // The comma puts both calls under the one condition.
        if (!in.anyHidden) EnableMenuItem(restore.children, ZEP_ID_RESTORE_HIDDEN_NODES, false), disable({ZEP_ID_HIDDEN_NODE_LIST});
        if (!in.anyFolded) EnableMenuItem(restore.children, ZEP_ID_RESTORE_FOLDED_NODES, false);
        if (!in.moved) EnableMenuItem(restore.children, ZEP_ID_RESTORE_MOVED_NODES, false);
        if (!in.anyHidden && !in.anyFolded && !in.moved) restore.enabled = false;
    }
    if (!node && !in.anySelected) disable({ZEP_ID_EXCLUDE_FROM_GRAPH});
    // The order matters: node is read only once member has shown that it is not null.
    if (!member || node->IsVariableKind()) disable({ZEP_ID_UNDETECTED_LINK});
    return m;
}
