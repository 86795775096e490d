#include "views/file_relation/file_relation_menu.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/kits/menus/graph_menu_helpers.h"

#include <algorithm>

namespace {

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
    if (MenuEntry* e = FindMenuEntry(m, 32959)) e->text = LoadTermString(in.showSymbolRelations ? 224 : 223);
    if (!in.pair.on) remove({33039, 33128});
    if (in.excludeListHasNodes)
        if (MenuEntry* e = FindMenuEntry(m, 33029)) e->text = LoadTermString(120);

    const CGraphNode* node = in.clicked == FileRelationMenuInput::Clicked::None ? nullptr : in.node;
    const bool symbol = node && in.clicked == FileRelationMenuInput::Clicked::Symbol;
    if (node) {
        if (node->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = FindMenuEntry(m, 32962)) e->text = LoadTermString(219);
            remove({32963});
        } else if (MenuEntry* e = FindMenuEntry(m, 32962)) {
            e->text = LoadTermString(217);
        }
        if (!HasOtherCallee(*node)) disable({32962, 32963});
        // The editor items go in first so that the rules below may take them out again.
        if (symbol && in.editor) {
            auto at = m.begin() + std::min<std::size_t>(4, m.size());
            const auto item = [](unsigned id, unsigned text) {
                MenuEntry e;
                e.id = id;
                e.text = LoadTermString(text);
                return e;
            };
            at = m.insert(at, item(32987, 96));
            m.insert(at, item(32986, 95));
        }
        if (symbol && in.nodeSetSize > 1 && in.markedCount >= 2) {
            remove({32847, 32920, 32986, 32987});
            disable({32962, 32963, 33033});
            if (in.pair.on) disable({33133});
        }
        if (in.pair.on) {
            if (in.pair.sourceJumpGrey || in.pair.sameAddressGroup) disable({33039});
            if (!in.pair.sameAddressGroup) remove({33128});
        }
        if (!symbol) {
            RemoveSubMenuContaining(m, 32946);
            if (in.nodeSetSize == 1) {
                remove({32847, 32920, 32986, 32987});
                disable({33033});
            }
        }
        if (!in.position1) remove({32847, 32986});
        if (!in.position2) remove({32920, 32987});
        if (!in.classListJump && !in.pair.on) remove({33133});
    } else {
        remove({32847, 32920, 32986, 32987, 32962, 32963, 33133, 33039, 33128});
        RemoveSubMenuContaining(m, 32946);
        if (in.nodeSetSize == 0) remove({32961});
        disable({33033});
    }
    if (in.fileEdges > kFastLayoutEdges)
        if (MenuEntry* e = FindMenuEntry(m, 32956)) {
            e->text += LoadTermString(225).replace(QStringLiteral("%d"), QString::number(kFastLayoutEdges));
            e->enabled = false;
        }
    if (m.size() > 1 && m[1].popup) {
        MenuEntry& reset = m[1];
        if (!in.anyHidden) EnableMenuItem(reset.children, 33011, false), disable({33008});
        if (!in.anyFolded) EnableMenuItem(reset.children, 33010, false);
        if (!in.layoutChanged) EnableMenuItem(reset.children, 33012, false);
        if (!in.anyHidden && !in.anyFolded && !in.layoutChanged) reset.enabled = false;
    }
    if (!node && in.listsEmpty) disable({33029});
    if (!symbol || !node->IsFunctionKind()) disable({33033});
    return m;
}

bool PairSourceJumpGrey(const PairSourceJumpInput& in) {
    if (in.nodeFlags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) return true;
    if (in.fileBox && in.filterOn && in.fileGraphAllMarked) return true;
    if (!in.sourceKnown) return true;
    return (in.symbolId >> 56) == 5;
}
