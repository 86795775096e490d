/*
 * Builds the context menu as one list of entries that a fixed series of rules removes, greys or
 * retitles in place. PrepareFileRelationMenu loads the entries and swaps the terms first, then
 * applies the rules for the click, the pair graph, the edge count and the reset popup. The order
 * matters: a later rule overrides an earlier one, and may name an entry that is already gone.
 * PairSourceJumpGrey works out separately whether the source jump is greyed, a result its input
 * struct takes as pair.sourceJumpGrey.
 */
#include "views/file_relation/file_relation_menu.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "framework/zep_commands.h"

#include <algorithm>

namespace {

// A link back to the node itself does not count, so a function that only calls itself gives false,
// as does one without callees.
bool HasOtherCallee(const CGraphNode& n) {
    return std::any_of(n.callees.begin(), n.callees.end(), [&](const NodeLink& l) { return l.node != &n; });
}

}  // namespace

std::vector<MenuEntry> PrepareFileRelationMenu(const FileRelationMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(442);
    ApplyTermSwapToMenu(m);
    auto remove = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) RemoveMenuEntry(m, id);
    };
    auto disable = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) EnableMenuItem(m, id, false);
    };
    if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_SHOW_SOURCE_LINKS)) e->text = LoadTermString(in.showSymbolRelations ? 224 : 223);
    if (!in.pair.on) remove({ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST});
    if (in.excludeListHasNodes)
        if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH)) e->text = LoadTermString(120);

    // A Clicked value of None discards in.node, so everything below can test node alone.
    const CGraphNode* node = in.clicked == FileRelationMenuInput::Clicked::None ? nullptr : in.node;
    const bool symbol = node && in.clicked == FileRelationMenuInput::Clicked::Symbol;
    if (node) {
        if (node->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)) e->text = LoadTermString(219);
            remove({ZEP_ID_FOLD_CALLEES_UNSHARED});
        } else if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)) {
            e->text = LoadTermString(217);
        }
        // With no callee but itself there is nothing to fold, so both fold entries are greyed but
        // stay visible.
        if (!HasOtherCallee(*node)) disable({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED});
        // The editor items go in first so that the rules below may take them out again.
        if (symbol && in.editor) {
            // The index is clamped to the list's size, so a menu with fewer than four entries gets
            // the items at its end.
            auto at = m.begin() + std::min<std::size_t>(4, m.size());
            const auto item = [](unsigned id, unsigned text) {
                MenuEntry e;
                e.id = id;
                e.text = LoadTermString(text);
                return e;
            };
            at = m.insert(at, item(ZEP_ID_EXTERNAL_EDITOR_2, 96));
            // This goes in at the spot the second editor item has just taken, which leaves the
            // first editor above the second.
            m.insert(at, item(ZEP_ID_EXTERNAL_EDITOR, 95));
        }
        if (symbol && in.nodeSetSize > 1 && in.markedCount >= 2) {
            remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
            disable({ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_UNDETECTED_LINK});
            if (in.pair.on) disable({ZEP_ID_NODE_JUMP_CLASS_LIST});
        }
        if (in.pair.on) {
            if (in.pair.sourceJumpGrey || in.pair.sameAddressGroup) disable({ZEP_ID_JUMP_SOURCE_LIST});
            if (!in.pair.sameAddressGroup) remove({ZEP_ID_JUMP_SAME_ADDRESS_LIST});
        }
        if (!symbol) {
            RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
            if (in.nodeSetSize == 1) {
                remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2});
                disable({ZEP_ID_UNDETECTED_LINK});
            }
        }
        // Each source position carries its own view and editor entry; without the position both
        // go, including an editor item inserted above.
        if (!in.position1) remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR});
        if (!in.position2) remove({ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2});
        if (!in.classListJump && !in.pair.on) remove({ZEP_ID_NODE_JUMP_CLASS_LIST});
    } else {
        remove({ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_SAME_ADDRESS_LIST});
        RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
        if (in.nodeSetSize == 0) remove({ZEP_ID_TOGGLE_NODE_HIDDEN});
        disable({ZEP_ID_UNDETECTED_LINK});
    }
    // Exactly kFastLayoutEdges edges still leave the entry enabled; one more greys it and appends
    // the limit to its text.
    if (in.fileEdges > kFastLayoutEdges)
        if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_EXPAND_ALL_SOURCES)) {
            e->text += LoadTermString(225).replace(QStringLiteral("%d"), QString::number(kFastLayoutEdges));
            e->enabled = false;
        }
    // The reset popup is found by its place in the list, not by an id, so a change to the top
    // entries must keep it second.
    if (m.size() > 1 && m[1].popup) {
        MenuEntry& reset = m[1];
        // The comma puts both calls under the one condition.
        if (!in.anyHidden) EnableMenuItem(reset.children, ZEP_ID_RESTORE_HIDDEN_NODES, false), disable({ZEP_ID_HIDDEN_NODE_LIST});
        if (!in.anyFolded) EnableMenuItem(reset.children, ZEP_ID_RESTORE_FOLDED_NODES, false);
        if (!in.layoutChanged) EnableMenuItem(reset.children, ZEP_ID_RESTORE_MOVED_NODES, false);
        if (!in.anyHidden && !in.anyFolded && !in.layoutChanged) reset.enabled = false;
    }
    if (!node && in.listsEmpty) disable({ZEP_ID_EXCLUDE_FROM_GRAPH});
    // This runs for every click and is the last word on the entry. When symbol is true node cannot
    // be null, so the dereference is guarded by the first test.
    if (!symbol || !node->IsFunctionKind()) disable({ZEP_ID_UNDETECTED_LINK});
    return m;
}

bool PairSourceJumpGrey(const PairSourceJumpInput& in) {
    if (in.nodeFlags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) return true;
    if (in.fileBox && in.filterOn && in.fileGraphAllMarked) return true;
    if (!in.sourceKnown) return true;
    // Only the top byte of the id is compared: 0x0500000000000001 gives 5 and greys the jump.
    return (in.symbolId >> 56) == 5;
}
