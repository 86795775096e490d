/*
 * Turns a command-table menu into a tree of plain entries, adapts that tree to a call graph's
 * state, and turns such a tree back into Qt actions. Loading copies texts and ids out of a
 * temporary QMenu; the preparation step then removes, renames, inserts and disables entries by
 * command id. Lookups are depth first and hand out pointers into the vectors, so a found entry is
 * only good until the next insert or erase in its tree.
 */
#include "views/kits/menus/menu.h"

#include "callgraph/graph_model.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Copies separators, popups and items in menu order. The enabled state of the actions is not read,
// so loaded entries start enabled; an action without data gets id 0.
void Collect(QMenu* menu, std::vector<MenuEntry>& out) {
    for (QAction* a : menu->actions()) {
        MenuEntry e;
        if (a->isSeparator()) {
            e.separator = true;
        } else if (a->menu()) {
            e.popup = true;
            e.text = a->menu()->title();
            Collect(a->menu(), e.children);
        } else {
            e.id = a->data().isValid() ? a->data().toUInt() : 0;
            e.text = a->text();
        }
        out.push_back(std::move(e));
    }
}

MenuEntry* Find(std::vector<MenuEntry>& entries, unsigned id) {
    for (MenuEntry& e : entries) {
        if (!e.popup && !e.separator && e.id == id) return &e;
        if (MenuEntry* f = Find(e.children, id)) return f;
    }
    return nullptr;
}

// Stops at the first match, so the iterator that erase invalidated is not used again. A popup that
// loses its last item stays in the tree, empty.
bool Remove(std::vector<MenuEntry>& entries, unsigned id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->popup && !it->separator && it->id == id) {
            entries.erase(it);
            return true;
        }
        if (Remove(it->children, id)) return true;
    }
    return false;
}

void Enable(std::vector<MenuEntry>& entries, unsigned id, bool on) {
    if (MenuEntry* e = Find(entries, id)) e->enabled = on;
}

// Looks at the top level only and needs the exact text.
MenuEntry* Popup(std::vector<MenuEntry>& entries, const QString& text) {
    for (MenuEntry& e : entries)
        if (e.popup && e.text == text) return &e;
    return nullptr;
}

}  // namespace

std::vector<MenuEntry> LoadMenuEntries(unsigned menuId) {
    std::vector<MenuEntry> m;
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(menuId));
    // The entries come from the submenu of the first action; a root without one gives an empty
    // vector, which callers must expect.
    if (!root || root->actions().isEmpty() || !root->actions().front()->menu()) return m;
    Collect(root->actions().front()->menu(), m);
    return m;
}

MenuEntry* FindMenuEntry(std::vector<MenuEntry>& entries, unsigned id) { return Find(entries, id); }

bool RemoveMenuEntry(std::vector<MenuEntry>& entries, unsigned id) { return Remove(entries, id); }

std::vector<MenuEntry> PrepareCallGraphMenu(const CallGraphMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(402);
    if (m.empty()) return m;
    for (unsigned id : {ZEP_ID_TEST_DATA_LOAD_ANALYSIS, ZEP_ID_TEST_DATA_LOAD_COMPARE, ZEP_ID_TEST_PROJECT_SAVE, ZEP_ID_TEST_PROJECT_RESTORE, ZEP_ID_TEST_DATA_DELETE}) Remove(m, id);
    if (!m.empty()) m.erase(m.begin());  // the emptied test-data popup
    Remove(m, ZEP_ID_SOURCE_RELATION_GRAPH);
    if (in.excludeListHasNodes)
        if (MenuEntry* e = Find(m, ZEP_ID_EXCLUDE_FROM_GRAPH)) e->text = LoadTermString(120);
    const CGraphNode* node = in.node;
    const bool framed = in.framed > 0;
    bool pos1 = in.position1, pos2 = in.position2;
    if (node) {
        if (in.editor) {
            // Position 5 is capped at the menu's length, so a menu of three entries gets the
            // editors at its end.
            auto at = m.begin() + std::min<std::size_t>(5, m.size());
            at = m.insert(at, MenuEntry{ZEP_ID_EXTERNAL_EDITOR_2, LoadTermString(96)});
            // The first insert returned a fresh iterator, since the old one may dangle after a
            // reallocation. Inserting at the same spot again puts this entry in front: with a long
            // enough menu it ends at index 5 and the _2 entry at index 6.
            m.insert(at, MenuEntry{ZEP_ID_EXTERNAL_EDITOR, LoadTermString(95)});
        }
        if (node->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = Find(m, ZEP_ID_FOLD_CALLEES_ALL)) e->text = LoadTermString(219);
            Remove(m, ZEP_ID_FOLD_CALLEES_UNSHARED);
        } else if (MenuEntry* e = Find(m, ZEP_ID_FOLD_CALLEES_ALL)) {
            e->text = LoadTermString(217);
        }
        if (node->callees.empty() || framed) Enable(m, ZEP_ID_FOLD_CALLEES_ALL, false), Enable(m, ZEP_ID_FOLD_CALLEES_UNSHARED, false);
        if (node->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget))
            Enable(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST, false), Enable(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST, false);
        // With framed nodes the jump to the class list is the one jump command switched on; the
        // commands that concern a single node are switched off.
        if (framed) {
            for (unsigned id : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_UNDETECTED_LINK, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_EXTERNAL_EDITOR}) Enable(m, id, false);
            Enable(m, ZEP_ID_NODE_JUMP_CLASS_LIST, true);
            Enable(m, ZEP_ID_PROGRAM_VIEW_2, false);
            Enable(m, ZEP_ID_EXTERNAL_EDITOR_2, false);
        }
        // From here on a folded-away node counts as no node, so the block below strips the node
        // commands for it too. The steps above have already used its flags.
        if (node->flags & CGraphNode::kFoldedAway) node = nullptr, pos1 = pos2 = false;
    }
    // This cannot be an else of the block above, because that block may have just cleared the
    // pointer.
    if (!node) {
        for (unsigned id : {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_LEVEL}) Remove(m, id);
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it->popup && it->text == QStringLiteral("影響個所を抽出")) {
                m.erase(it);
                break;
            }
        for (unsigned id : {ZEP_ID_FOLD_CALLEES_ALL, ZEP_ID_FOLD_CALLEES_UNSHARED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST}) Remove(m, id);
        // While nodes are framed, the hide toggle stays even without a node.
        if (!framed) Remove(m, ZEP_ID_TOGGLE_NODE_HIDDEN);
    }
    if (!pos1) Remove(m, ZEP_ID_PROGRAM_VIEW), Remove(m, ZEP_ID_EXTERNAL_EDITOR);
    if (!pos2) Remove(m, ZEP_ID_PROGRAM_VIEW_2), Remove(m, ZEP_ID_EXTERNAL_EDITOR_2);
    // The pointer aims into the menu's vector. That holds here because the steps using it only
    // change enabled flags and neither insert nor erase.
    if (MenuEntry* reset = Popup(m, QStringLiteral("初期状態に戻す"))) {
        if (!in.anyHidden) Enable(reset->children, ZEP_ID_RESTORE_HIDDEN_NODES, false), Enable(m, ZEP_ID_HIDDEN_NODE_LIST, false);
        if (!in.anyFolded) Enable(reset->children, ZEP_ID_RESTORE_FOLDED_NODES, false);
        if (!in.layoutChanged) Enable(reset->children, ZEP_ID_RESTORE_MOVED_NODES, false);
        // With nothing to restore, the popup itself is greyed out as well as its items.
        if (!in.anyHidden && !in.anyFolded && !in.layoutChanged) reset->enabled = false;
    }
    const bool function = node && !node->IsVariableKind();
    if (!function) {
        Enable(m, ZEP_ID_UNDETECTED_LINK, false);
        Enable(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST, false);
        // Excluding still works on framed nodes, so it is disabled only when there is neither a
        // node nor a frame.
        if (!node && !framed) Enable(m, ZEP_ID_EXCLUDE_FROM_GRAPH, false);
    }
    // Having no node takes the else branch, as do kinds 0, 2, 4 and 6. For the other kinds the
    // library's symbol kind decides, and the default of -1 disables nothing here.
    if (node && !(node->kind == 0 || node->kind == 2 || node->kind == 4 || node->kind == 6)) {
        const int k = in.symbolKind;
        if (k == 16 || k == 17 || k == 18 || k == 25 || k == 26 || k == 27)
            for (unsigned id : {ZEP_ID_UNDETECTED_LINK, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST}) Enable(m, id, false);
        if (k == 70) Enable(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST, false);
    } else {
        Enable(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST, false);
    }
    return m;
}

const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries, unsigned id) {
    // Casting away const is harmless because the search only reads, and the result becomes const
    // again on return.
    return Find(const_cast<std::vector<MenuEntry>&>(entries), id);
}

const MenuEntry* FindMenuPopup(const std::vector<MenuEntry>& entries, const QString& text) {
    for (const MenuEntry& e : entries)
        if (e.popup && e.text == text) return &e;
    return nullptr;
}

std::vector<unsigned> MenuIds(const std::vector<MenuEntry>& entries) {
    std::vector<unsigned> out;
    // A std::function gives the lambda a name it can call for the children.
    std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& es) {
        for (const MenuEntry& e : es) {
            if (e.id) out.push_back(e.id);
            walk(e.children);
        }
    };
    walk(entries);
    return out;
}

// Appends to the given menu, which owns the submenus and actions created here. No slot is
// connected: the caller learns the chosen command from the action's data.
QMenu* BuildQMenu(const std::vector<MenuEntry>& entries, QMenu* into) {
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            into->addSeparator();
        } else if (e.popup) {
            QMenu* sub = into->addMenu(e.text);
            sub->setEnabled(e.enabled);
            BuildQMenu(e.children, sub);
        } else {
            QAction* a = into->addAction(e.text);
            a->setData(e.id);
            a->setEnabled(e.enabled);
        }
    }
    return into;
}
