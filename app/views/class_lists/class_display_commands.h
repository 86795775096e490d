// The class list's context menu as a function of the selection, its
// commands, and the jump to the class relation graph other views share.
#pragma once

#include <cstdint>
#include <vector>

#include "views/lists/list_rows.h"

struct MenuEntry;
class CGraphNode;
class CZpProgram;
struct ZpSymNode;

// The whole call graph's node of a name id, or null.
CGraphNode* WholeCallGraphNode(std::uint64_t nameId);
// A function that is not inline stands for its same-address group.
const ZpSymNode* SameAddressGroupOrSelf(const ZpSymNode* symbol, CZpProgram& program);

// The selection the class and event menus act on: the selected row's
// symbol, replaced by its same-address group when it belongs to one (the
// pair of ids kept for the group jump).
struct MenuSelection {
    ListSelectedSymbol record;
    bool build1 = true;
    bool has = false;
    bool group = false;
    std::uint64_t pairIds[2] = {0, 0};
};
bool ResolveMenuSelection(ZEPCListView& view, MenuSelection& out);
// The first steps of both menus: the items they never show, the editor
// item, and the source items by the selection.
void PrepareListMenuHead(ZEPCListView& view, std::vector<MenuEntry>& m, const MenuSelection& selection);
// The function-list jump of a same-address group.
void MarkGroupJump(std::vector<MenuEntry>& m);

// Notification 74 with the record's name id to the class relation graph.
void JumpToClassRelationGraph(const ListSelectedSymbol& record, bool build1);

// The class kinds notification 71 carries when rows are hidden on the graph.
bool IsClassKindForHiding(unsigned kind);
// 33030 (hide) or 33029 (exclude) over the selected rows of a pane and every
// row below them, each symbol once.
void HideOrExcludeSelectedTrees(ZEPCListView& view, bool left, bool hide);
