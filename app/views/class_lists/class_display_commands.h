// The class list's context menu as a function of the selection, its
// commands, and the jump to the class relation graph other views share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "views/kits/lists/list_rows.h"
#include "views/kits/graph/node_source.h"

struct MenuEntry;
class QEvent;
class QObject;
class CZpProgram;
struct ZpSymNode;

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

// Whether the build-1 (or single) pane is the active one.
bool ListLeftActive(ZEPCListView& view);

// The context menu on the release of the right button inside a pane; false
// (the ordinary way) for every other event.
bool HandleListContextMenu(ZEPCListView& view, QObject* watched, QEvent* event,
                           const std::function<std::vector<MenuEntry>()>& prepare,
                           const std::function<void(unsigned)>& run);

// The commands both menus run alike (source, copy, export, impact graphs,
// the function-list jump, hide and exclude, the class relation graph);
// false for any other command.
bool RunSharedListCommand(ZEPCListView& view, unsigned id, const MenuSelection& selection);

// Summary lines: each caption with the rows counted under its kinds.
using KindSummary = std::vector<std::pair<unsigned, std::vector<unsigned>>>;
void SumRowsByKind(const ZEPCListView& view, const KindSummary& entries,
                   std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts);
