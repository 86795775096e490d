/*
 * Keeps the list of nodes excluded from the graphs, and saves and restores the hidden marks when
 * that list is applied or lifted. Items enter the list unmarked; RunDeleteNodeListUpdate, run on a
 * worker thread, marks them, backs up the hidden nodes and has the views rebuild. The lookups
 * report a node only while the list is applied and its entry is marked. The list, the backup and
 * the hub are shared by the whole program and have no lock here, so the order of the update's
 * steps matters.
 */
#include "views/kits/graph/delete_node_list.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "controls/progress_dialog.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "core/frame_hub.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "zp_program.h"
#include "core/zep_payload.h"

#include <algorithm>
#include <any>

namespace {

// The backup clears the selection and the hidden marks as well; the restore set leaves both out,
// since the restore decides the hidden mark for each node itself and does not touch the selection.
constexpr std::uint32_t kBackupClearMarks = CGraphNode::kSelected | CGraphNode::kFolded | CGraphNode::kFoldedAway |
                                            CGraphNode::kHidden | CGraphNode::kFileHidden;
constexpr std::uint32_t kRestoreClearMarks = CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kFileHidden;

// An entry whose flag is 0 is listed but not yet in effect, so the graphs still show its node.
bool Excluded(const DeleteNodeList& list, std::uint64_t key) {
    if (!list.applied) return false;
    auto it = list.entries.find(key);
    return it != list.entries.end() && it->second.flag != 0;
}

// Drops the key's entry and its place in the table's order.
void EraseEntry(DeleteNodeList& list, std::uint64_t key) {
    // The display order is left alone; RemoveDeleteNodeAt takes the row out itself.
    list.entries.erase(key);
    std::erase(list.insertionOrder, key);
}

GraphDialogHub DefaultHub() {
    GraphDialogHub hub;
    hub.notify = [](int id, int target, bool async, int flag) {
        // Only these ids go through the dialogs' hub, none with a payload.
        ZEPSubject::Instance()
            .NotifyOneOf<ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2,
                         ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH, ZEP_NOTIFY_HIDDEN_NODES_RELATION>(
                static_cast<ZEPNotifyID>(id), ZepNoPayload{}, target, async, flag);
    };
    // Without a frame window the message is dropped, so the update also runs with no main window.
    hub.frameMessage = [](unsigned message, std::uintptr_t wParam) {
        if (QWidget* frame = FrameHubWindow()) SendZepMessage(frame, message, wParam);
    };
    hub.post = [](QObject* target, unsigned message, std::uintptr_t wParam) {
        if (target) PostZepMessage(target, message, wParam);
    };
    return hub;
}

}  // namespace

// Functions at one address are listed under their group's key, as AddDeleteNodeItems stores them,
// so the group's key is looked up: a node 7 in the group of 5 is excluded when 5 is. A node
// without a group goes by its own name id.
bool IsNodeInDeleteNodeList(const ZpSymNode& node, bool build1) {
    const DeleteNodeList& list = TheDeleteNodeList();
    if (!list.applied) return false;
    std::uint64_t key = node.nameId;
    ZpSymNode group;
    bool grouped = false;
    // The call graph's view of the build when there is a table; the program's else.
    if (const CCallGraphTable* table = CCallGraphTable::Instance()) {
        try {
            // If the symbols cannot be read, the node is judged by its own key instead of failing
            // the caller.
            grouped = table->Symbols(build1 ? 0 : 1).SameAddressGroupOf(node, group);
        } catch (const std::exception&) {
            grouped = false;
        }
    } else {
        CZpProgram& program = build1 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
        if (program.reader())
            if (const ZpParentNode* g = program.GetSameAdrGroupNode(node)) {
                group = g->group;
                grouped = true;
            }
    }
    if (grouped) key = group.nameId;
    return Excluded(list, key);
}

// The key is looked up as given, with no step to the group's key.
bool IsIdInDeleteNodeList(std::uint64_t key) { return Excluded(TheDeleteNodeList(), key); }

// Finds the entry whether or not the list is applied. The pointer holds only until the entry is
// erased or an update replaces the entries.
const DeleteNodeEntry* FindDeleteNodeEntry(std::uint64_t key) {
    const DeleteNodeList& list = TheDeleteNodeList();
    auto it = list.entries.find(key);
    return it == list.entries.end() ? nullptr : &it->second;
}

void AddDeleteNodeItems(const std::vector<DeleteNodeItem>& items, ZepEvent* cancel, const CCallGraphTable* table) {
    DeleteNodeList& list = TheDeleteNodeList();
    for (const DeleteNodeItem& item : items) {
        // Items added before the cancel stay in the list.
        if (cancel && cancel->IsSignalledNow()) {
            cancel->SetEvent();  // the dialog's own wait still sees it
            return;
        }
        std::uint64_t key = item.key;
        if (table)
            if (const CGraphNode* leader = table->FindSameAddressLeader(key)) key = leader->key;
        // An entry already there keeps its node id and flag, so adding an excluded node again does
        // not bring it back into the graphs. A new one starts at 0 and waits for the next update.
        auto [it, added] = list.entries.try_emplace(key, DeleteNodeEntry{item.symbolNodeId, 0});
        if (added) {
            list.insertionOrder.push_back(key);
            list.displayOrder.push_back(key);
        } else if (std::find(list.displayOrder.begin(), list.displayOrder.end(), key) == list.displayOrder.end()) {
            // Reached when the row was removed but the marked entry is still there: the node gets
            // its row back, at the end.
            list.displayOrder.push_back(key);
        }
    }
}

void RemoveDeleteNodeAt(std::size_t row) {
    DeleteNodeList& list = TheDeleteNodeList();
    if (row >= list.displayOrder.size()) return;
    const std::uint64_t key = list.displayOrder[row];
    auto it = list.entries.find(key);
    // A marked entry stays until the next update, because the graphs on screen were built without
    // its node. An unmarked one has had no effect and goes at once.
    if (it != list.entries.end() && it->second.flag == 0) EraseEntry(list, key);
    list.displayOrder.erase(list.displayOrder.begin() + std::ptrdiff_t(row));
}

HiddenNodeBackup& TheHiddenNodeBackup() {
    static HiddenNodeBackup backup;
    return backup;
}

// A node hidden in two views counts twice.
std::size_t HiddenNodeBackupCount() {
    std::size_t n = 0;
    for (const auto& [view, set] : TheHiddenNodeBackup()) n += set.size();
    return n;
}

HiddenNodeScope MainFrameHiddenNodeScope() {
    HiddenNodeScope scope;
    ZepFrameHub* frame = GetFrameHub();
    // The scope then has no table, and the walk, the collection and the restore return without
    // doing anything.
    if (!frame) return scope;
    scope.table = frame->GraphStore();
    // The functions below hold the bare frame pointer, so the scope must not outlive the frame.
    scope.partialCallGraphView = [frame](std::uint64_t root) { return frame->FindPartialCallGraphViewId(root); };
    scope.partialClassRelationView = [frame](std::uint64_t root) {
        return frame->FindPartialClassRelationViewId(root);
    };
    return scope;
}

// Backup and restore both use this walk, so they meet the same graphs under the same view ids.
// Level 1 marks graphs whose nodes are classes, 0 the others; CollectHiddenNodeItems uses it to
// turn a class into its members.
void ForEachBackupGraph(const HiddenNodeScope& scope,
                        const std::function<void(CGraphAttribute& graph, int viewId, std::uint8_t level)>& visit) {
    CCallGraphTable* table = scope.table;
    if (!table) return;
    if (CGraphAttribute* whole = table->MainGraph()) visit(*whole, ZEP_OBSERVER_CALLGRAPH, 0);
    for (auto& [root, graph] : table->impactGraphs) {
        // A partial graph with no view (id 0) is left out.
        const int view = scope.partialCallGraphView ? scope.partialCallGraphView(root) : 0;
        if (view != 0 && graph) visit(*graph, view, 0);
    }
    if (CGraphAttribute* classes = table->ClassGraph()) visit(*classes, ZEP_OBSERVER_CLASS_RELATION_GRAPH, 1);
    for (auto& [cls, graph] : table->perClassGraphs)
        if (graph) visit(*graph, ZEP_OBSERVER_CLASS_RELATION_GRAPH, 0);
    // Copied first: the member graphs may be made while the map is walked.
    std::vector<std::pair<std::uint64_t, CGraphAttribute*>> partialClassGraphs;
    for (auto& [root, graph] : table->classImpactGraphs)
        if (graph) partialClassGraphs.emplace_back(root, graph.get());
    for (auto [root, graph] : partialClassGraphs) {
        const int view = scope.partialClassRelationView ? scope.partialClassRelationView(root) : 0;
        if (view == 0) continue;
        visit(*graph, view, 1);
        std::vector<std::uint64_t> keys;
        for (const auto& [key, node] : graph->nodes) keys.push_back(key);
        // A member graph is found under the sum of the root and the class key;
        // CollectHiddenNodeItems builds the same sum.
        for (std::uint64_t key : keys)
            if (CGraphAttribute* members = table->getGraphAttributeNodeInClassImpact(root + key, false))
                visit(*members, view, 0);
    }
}

// Turns the backed-up hidden nodes of the given views into items for AddDeleteNodeItems. A node
// hidden in several views comes out several times, and AddDeleteNodeItems merges the repeats.
std::vector<DeleteNodeItem> CollectHiddenNodeItems(const std::vector<int>& viewIds, const HiddenNodeScope& scope,
                                                   const std::function<std::uint64_t(int viewId)>& classRoot) {
    std::vector<DeleteNodeItem> items;
    CCallGraphTable* table = scope.table;
    if (!table || !table->MainGraph()) return items;
    auto item = [](const CGraphNode& n) { return DeleteNodeItem{n.key, n.symbolId1 ? n.symbolId1 : n.symbolId2}; };
    const HiddenNodeBackup& backup = TheHiddenNodeBackup();
    for (int view : viewIds) {
        auto set = backup.find(view);
        if (set == backup.end()) continue;
        for (const auto& [id, level] : set->second) {
            if (level == 1) {
                CGraphAttribute* members = nullptr;
                if (view == ZEP_OBSERVER_CLASS_RELATION_GRAPH) {
                    members = table->getGraphAttributeNodeInClass(id);
                } else {
                    const std::uint64_t root = classRoot ? classRoot(view) : 0;
                    // Without a root the class's member graph in that view cannot be found, so the
                    // class is skipped.
                    if (root == 0) continue;
                    members = table->getGraphAttributeNodeInClassImpact(root + id, false);
                }
                if (!members) continue;
                for (const auto& [key, node] : members->nodes)
                    if (!table->IsSameAddressMember(node->key)) items.push_back(item(*node));
            } else {
                // Only the leader stands for functions at one address, so its members are left
                // out.
                if (table->IsSameAddressMember(id)) continue;
                // Looked up in the whole call graph even for a partial view; a key that is not
                // there is dropped.
                if (const CGraphNode* node = table->MainGraph()->FindNode(id)) items.push_back(item(*node));
            }
        }
    }
    return items;
}

void BackupHiddenNodes(bool clearMarks, const HiddenNodeScope& scope) {
    HiddenNodeBackup& backup = TheHiddenNodeBackup();
    ForEachBackupGraph(scope, [&](CGraphAttribute& graph, int viewId, std::uint8_t level) {
        // This makes an entry even for a view with nothing hidden. The restore needs it: an empty
        // set means every node is shown again, while a view with no entry is left as it is.
        auto& set = backup[viewId];
        for (auto& [key, node] : graph.nodes) {
            // Must come before the marks are cleared, as kHidden is among them.
            if (node->flags & CGraphNode::kHidden) set[node->key] = level;
            if (clearMarks) node->flags &= ~kBackupClearMarks;
        }
    });
}

void RestoreHiddenNodes(const HiddenNodeScope& scope) {
    if (!scope.table) return;
    HiddenNodeBackup& backup = TheHiddenNodeBackup();
    ForEachBackupGraph(scope, [&](CGraphAttribute& graph, int viewId, std::uint8_t) {
        auto it = backup.find(viewId);
        if (it == backup.end()) return;
        for (auto& [key, node] : graph.nodes) {
            if (it->second.count(node->key))
                node->flags |= CGraphNode::kHidden;
            else
                node->flags &= ~CGraphNode::kHidden;
            node->flags &= ~kRestoreClearMarks;
        }
    });
    // A backup serves one restore. When the scope has no table the function has returned above,
    // and the backup is kept.
    ClearHiddenNodeBackup();
}

void ClearHiddenNodeBackup() { TheHiddenNodeBackup().clear(); }

GraphDialogHub& TheGraphDialogHub() {
    static GraphDialogHub hub = DefaultHub();
    return hub;
}

void ResetGraphDialogHub() { TheGraphDialogHub() = DefaultHub(); }

int RunDeleteNodeListUpdate(bool reapply, ZepEvent* cancel, QObject* progress, const HiddenNodeScope& scope) {
    WriteLog("CDeleteNodeListDlg::ThreadEntry_SendfNotify start");
    // A cancel counts only in these first 100 ms. Nothing has been locked or changed yet, so
    // returning 1 leaves nothing to undo.
    if (cancel && cancel->Wait(100)) return 1;
    GraphDialogHub& hub = TheGraphDialogHub();
    if (hub.frameMessage) hub.frameMessage(ZEP_WM_FRAME_REDRAW_LOCK, 0);
    try {
        // The hidden marks are saved before the views rebuild, which may replace the nodes that
        // carry them.
        BackupHiddenNodes(true, scope);
        DeleteNodeList& list = TheDeleteNodeList();
        if (list.applied) {
            // Exactly the listed keys, all marked; keys removed from the list go.
            std::unordered_map<std::uint64_t, DeleteNodeEntry> entries;
            std::vector<std::uint64_t> order;
            for (std::uint64_t key : list.displayOrder) {
                auto it = list.entries.find(key);
                // With rows 5 and 9 and entries 5, 7 and 9, the new entries are 5 and 9, both
                // marked; 7 has no row and goes. A key listed twice is taken once.
                if (it == list.entries.end() || entries.count(key)) continue;
                entries.emplace(key, DeleteNodeEntry{it->second.nodeId, 1});
                order.push_back(key);
            }
            list.entries = std::move(entries);
            list.insertionOrder = std::move(order);
        } else {
            // The entries stay in the list, only their effect ends.
            for (auto& [key, entry] : list.entries) entry.flag = 0;
        }
        // The graph views rebuild on the GUI thread while this worker waits.
        if (hub.notify) {
            // Both calls return after the views have rebuilt, so the list must be final before
            // them.
            hub.notify(ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_GUI_WAIT);
            hub.notify(ZEP_NOTIFY_NODE_RELATION_CHANGED_2, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_GUI_WAIT);
        }
        // Comes after the rebuild, so that the hidden marks land on the graphs now shown. While
        // the list is applied, the backup is kept for a later run.
        if (!list.applied && reapply) RestoreHiddenNodes(scope);
    } catch (...) {
        WriteLog("CDeleteNodeListDlg::ThreadEntry_SendfNotify Exception thrown.");
        SendOutputMessageList(QStringLiteral("CDeleteNodeListDlg::ThreadEntry_SendfNotify Exception thrown."), 1);
    }
    // Outside the try block, so the frame is unlocked and the progress dialog closed after an
    // exception too; the result is 0 in that case as well.
    if (hub.frameMessage) hub.frameMessage(ZEP_WM_FRAME_REDRAW_UNLOCK, 0);
    if (hub.post) hub.post(progress, WM_PROGRESSDLG_END, 1);
    WriteLog("CDeleteNodeListDlg::ThreadEntry_SendfNotify end");
    return 0;
}
