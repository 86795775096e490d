// The exclusion list's tests and changes, the hidden-node backup of the graph
// views, and the apply/release run that rebuilds every graph. The data live
// in project/delete_node_list.h; nothing here owns a widget.
#pragma once

#include "project/delete_node_list.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

class CCallGraphTable;
class CGraphAttribute;
class QObject;
class ZepEvent;
struct ZpSymNode;

// One symbol to exclude: the key (name id, or the group's) and its node id.
struct DeleteNodeItem {
    std::uint64_t key = 0;
    std::uint64_t symbolNodeId = 0;
    bool operator==(const DeleteNodeItem&) const = default;
};

// True when the list is applied and the symbol's key (its same-address
// group's, when it has one) is marked excluded.
bool IsNodeInDeleteNodeList(const ZpSymNode& node, bool build1);
bool IsIdInDeleteNodeList(std::uint64_t key);
// The entry whatever the applied flag; null when the key has none.
const DeleteNodeEntry* FindDeleteNodeEntry(std::uint64_t key);

// Adds in order until the event is signalled; a member of a same-address
// group is listed under its leader (the table's, when there is one).
void AddDeleteNodeItems(const std::vector<DeleteNodeItem>& items, ZepEvent* cancel, const CCallGraphTable* table);
// An entry marked excluded stays in the table until the next apply.
void RemoveDeleteNodeAt(std::size_t row);

// View id -> node id -> level (1 a class of a class-level graph, 0 else).
using HiddenNodeBackup = std::map<int, std::unordered_map<std::uint64_t, std::uint8_t>>;
HiddenNodeBackup& TheHiddenNodeBackup();
std::size_t HiddenNodeBackupCount();

// The graphs the backup covers, as the main frame knows them: its table and
// the view ids of the open partial views by root (0 when none is open).
struct HiddenNodeScope {
    CCallGraphTable* table = nullptr;
    std::function<int(std::uint64_t root)> partialCallGraphView;
    std::function<int(std::uint64_t root)> partialClassRelationView;
};
// The main frame's; an empty scope when there is no frame.
HiddenNodeScope MainFrameHiddenNodeScope();
// One graph of the scope with its view id and level, in backup order.
void ForEachBackupGraph(const HiddenNodeScope& scope,
                        const std::function<void(CGraphAttribute& graph, int viewId, std::uint8_t level)>& visit);

// The items of the chosen views' backup sets: a class (level 1) gives every
// member of its member graph, a node (level 0) itself when the whole call
// graph has it; same-address members are skipped.
std::vector<DeleteNodeItem> CollectHiddenNodeItems(const std::vector<int>& viewIds, const HiddenNodeScope& scope,
                                                   const std::function<std::uint64_t(int viewId)>& classRoot);

void BackupHiddenNodes(bool clearMarks, const HiddenNodeScope& scope);
void RestoreHiddenNodes(const HiddenNodeScope& scope);
void ClearHiddenNodeBackup();

// What the apply/release run sends: notifications to the hub and messages to
// the main frame and the progress dialog. Tests record them.
struct GraphDialogHub {
    std::function<void(int id, int target, bool async, int flag)> notify;
    std::function<void(unsigned message, std::uintptr_t wParam)> frameMessage;
    // Queued to the target (a progress dialog; null when there is none).
    std::function<void(QObject* target, unsigned message, std::uintptr_t wParam)> post;
};
// The real hub and the main frame.
GraphDialogHub& TheGraphDialogHub();
void ResetGraphDialogHub();

// Applies (applied flag set) or releases the list: 0 done, 1 cancelled
// before the start. The progress dialog, when given, gets 1160 at the end.
int RunDeleteNodeListUpdate(bool reapply, ZepEvent* cancel, QObject* progress, const HiddenNodeScope& scope);
