#include "views/class_relation/class_relation_menu.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/kits/menus/graph_menu_helpers.h"

#include <algorithm>

namespace {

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
    setText(32959, LoadTermString(in.crossLinesShown ? 9109 : 9107));
    if (in.pairGraph && in.excludeListHasNodes) setText(33029, LoadTermString(120));
    remove({33039, 33128});
    for (unsigned id : {32956u, 32957u})
        if (MenuEntry* e = FindMenuEntry(m, id)) e->text.replace(QStringLiteral("ソース"), QStringLiteral("クラス"));

    const CGraphNode* node = in.clicked == Clicked::None ? nullptr : in.node;
    const bool member = node && in.clicked == Clicked::Member;
    if (!node) {
        remove({32847, 32920, 32986, 32987});
        RemoveSubMenuContaining(m, 32946);
        remove({32962, 32963, 33039, 33133});
        if (in.targetCount == 0) remove({32961});
        disable({33033});
    } else {
        if (node->flags & CGraphNode::kFolded) {
            setText(32962, LoadTermString(219));
            remove({32963});
        } else {
            setText(32962, LoadTermString(217));
        }
        if (!FoldsSomething(*node)) disable({32962, 32963});
        if (member) {
            if (in.pairGraph && in.selectedMembers >= 2) {
                remove({32847, 32920, 32986, 32987});
                disable({32962, 32963, 33033});
            } else if (!in.pairGraph && in.targetCount > 1 && in.selectedMembers >= 2) {
                remove({32847, 32920, 32986, 32987});
                disable({32962, 32963, 33039, 33133, 33033});
            }
            if (node->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) disable({33039, 33133});
            if (in.editor) {
                // 32986 ends up at position 4, 32987 right after it.
                auto at = m.begin() + std::min<std::size_t>(4, m.size());
                at = m.insert(at, Item(32987, 96));
                m.insert(at, Item(32986, 95));
            }
        } else {
            if (in.targetCount == 1) {
                remove({32847, 32920, 32986, 32987});
                disable({33033});
            }
            RemoveSubMenuContaining(m, 32946);
        }
        if (in.pairGraph) {
            if (!in.position1) remove({32847, 32986});
            if (!in.position2) remove({32920, 32987});
        } else {
            if (!in.position1) disable({32847, 32986});
            if (!in.position2) disable({32920, 32987});
        }
    }
    if (in.edges > kFastLayoutEdges)
        if (MenuEntry* e = FindMenuEntry(m, 32956)) {
            e->text += LoadTermString(225).replace(QStringLiteral("%d"), QString::number(kFastLayoutEdges));
            e->enabled = false;
        }
    if (m.size() > 1 && m[1].popup) {
        MenuEntry& restore = m[1];
        if (!in.anyHidden) EnableMenuItem(restore.children, 33011, false), disable({33008});
        if (!in.anyFolded) EnableMenuItem(restore.children, 33010, false);
        if (!in.moved) EnableMenuItem(restore.children, 33012, false);
        if (!in.anyHidden && !in.anyFolded && !in.moved) restore.enabled = false;
    }
    if (!node && !in.anySelected) disable({33029});
    if (!member || node->IsVariableKind()) disable({33033});
    return m;
}
