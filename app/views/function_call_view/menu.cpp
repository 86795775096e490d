// The call graph view's side of its context menu: the menu at a point and
// its commands.
#include "views/kits/menus/menu.h"
#include "views/function_call_view/function_call_view.h"
#include "core/zep_payload.h"

#include "callgraph/impact_walks.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/zep_notify_id.h"
#include "core/find_list_param.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "core/zep_view.h"
#include "project/source_popup.h"
#include "framework/zep_commands.h"

#include <any>

namespace {

// The lists' build flag: 0 for nodes only build 2 has.
int BuildFlagOf(const CGraphNode& node) { return node.kind == 4 || node.kind == 5 || node.kind == 17 ? 0 : 1; }

// One side is enough: a symbol of kind 57 or 58 in either build makes the function list command
// send the whole group and not a single function.
bool IsSameAddressKind(const NodeSourcePosition& p1, const NodeSourcePosition& p2) {
    for (const NodeSourcePosition* p : {&p1, &p2})
        if (p->symbolKind == 57 || p->symbolKind == 58) return true;
    return false;
}

}  // namespace

// Collects what the menu needs to decide its entries, without changing the graph. The two
// positions are handed back as well, since the chosen command needs them later.
CallGraphMenuInput function_call_view::MenuInputAt(QPoint p, NodeSourcePosition& pos1, NodeSourcePosition& pos2) {
    CallGraphMenuInput in;
    CGraphNode* node = nullptr;
    // The result is ignored because a node without source positions still gets a menu; a null node
    // means the background was hit.
    HitTestAtPoint(p, pos1, pos2, node);
    // A member of a same-address group is no node of its own.
    if (node && m_table && m_table->IsSameAddressMember(node->key)) {
        // The build 2 id is preferred. A member is kept when the top byte of that id is 5, as in
        // 0x0500000000000012 >> 56; otherwise the menu is the one for the background.
        const std::uint64_t id = node->symbolId2 ? node->symbolId2 : node->symbolId1;
        if ((id >> 56) != 5) node = nullptr;
    }
    in.node = node;
    in.position1 = !pos1.path.isEmpty();
    in.position2 = !pos2.path.isEmpty();
    QString program, arguments;
    in.editor = GetExternalEditorOption(program, arguments);
    in.excludeListHasNodes = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) >= 1;
    in.framed = static_cast<int>(m_framedNodes.size());
    if (CGraphAttribute* g = GetGraphAttribute()) {
        for (auto& [k, n] : g->nodes) {
            in.anyHidden = in.anyHidden || (n->flags & CGraphNode::kHidden);
            in.anyFolded = in.anyFolded || (n->flags & CGraphNode::kFolded);
        }
    }
    // The same pair of flags that EndDrag sets, one for the filtered layout and one for the
    // unfiltered one.
    in.layoutChanged = filterOn ? changedSinceFiltered : changedSinceInitial;
    if (node && m_table) {
        // A failed symbol lookup must not stop the menu from opening, so the exception is
        // swallowed and symbolKind keeps its initial value. Build 1 is looked up when the node has
        // a symbol there, else build 2.
        try {
            const ZpSymNode* s = node->symbolId1 ? m_table->Symbols(0).SymNode(node->symbolId1)
                                                 : m_table->Symbols(1).SymNode(node->symbolId2);
            if (s) in.symbolKind = s->kind;
        } catch (const std::exception&) {
        }
    }
    return in;
}

// Puts back the starting positions of the layout in use. Unfiltered, the result is also saved as
// the current layout, so the load has to come first. In the filtered case nothing is written.
void function_call_view::ReloadInitialLayout() {
    if (!filterOn) {
        LoadLayout(initLayoutPath());
        SaveLayout(currentLayoutPath());
        changedSinceInitial = false;
    } else {
        LoadLayout(filteredLayoutPath());
        changedSinceFiltered = false;
    }
}

// Requests impact graphs for the selection or for one id, and does nothing when that leaves no
// ids. Levels can come from the dialog, from the caller or from a stored graph; they are applied
// in that order, so a later source overrides an earlier one.
void function_call_view::PopUpCallGraphOfNodes(std::uint64_t id, const ImpactPopUp& how) {
    ZEPNotify_ViewPopUpCallGraphAllParam request;
    request.pane = how.withoutGraph;
    if (how.useSelection)
        for (const CGraphNode* n : selectedNodes) request.nodeIds.push_back(n->nameId);
    else if (id)
        request.nodeIds.push_back(id);
    if (request.nodeIds.empty()) return;
    if (how.askLevels) {
        // The dialog writes into the request's depths. A cancelled or absent dialog drops the
        // whole request.
        if (!dialogs.levels || !dialogs.levels(request.callerDepth, request.calleeDepth)) return;
    }
    if (how.levels) {
        request.callerDepth = how.levels->first;
        request.calleeDepth = how.levels->second;
    }
    if (how.useStoredLevels && m_table) {
        // Only an existing entry is used; without one for this id, the depths set so far remain.
        auto it = m_table->impactGraphs.find(id);
        if (it != m_table->impactGraphs.end() && it->second) {
            request.callerDepth = it->second->callerDepth;
            request.calleeDepth = it->second->calleeDepth;
        }
    }
    RequestImpactGraphs(request, how.perNode);
}

// Queues a request for OnPopUpRequest, which takes the newest first.
void function_call_view::AppendPopUpRequest(const PartialGraphLevelRequest& request) {
    m_popUpRequests.push_back(request);
}

// Handles one request per call and returns 0 in either case. The request is copied and removed
// before it runs, so a nested call can't pick it up a second time.
int function_call_view::OnPopUpRequest() {
    if (m_popUpRequests.empty()) return 0;
    const PartialGraphLevelRequest r = m_popUpRequests.back();
    m_popUpRequests.pop_back();
    // The asking view measured the levels its paths fit in: they are used as
    // given instead of being asked for again.
    const std::pair<int, int> levels{r.callerLevel, r.calleeLevel};
    // For more than one node, this view's selection supplies the ids and the root id is replaced
    // by 0. A single node goes by its root id and gets a graph of its own.
    const bool several = r.nodeCount > 1;
    PopUpCallGraphOfNodes(several ? 0 : r.rootId, {.perNode = !several, .useSelection = several, .levels = &levels});
    return 0;
}

// Runs the chosen command. The node is null when the menu was opened on the background or on a
// folded-away node, so commands that need one must test it first.
void function_call_view::RunMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                        const NodeSourcePosition& pos2) {
    CGraphAttribute* g = GetGraphAttribute();
    auto ask = [](unsigned text) { return ZepMessageBox(text, ZEP_MB_OKCANCEL) == ZEP_IDOK; };
    auto rerender = [&] {
        RenderAndUpdateScroll();
        Redraw();
    };
    // Restores positions but carries over the flags named in the mask. They are saved by key, not
    // by pointer, because the reload works on the nodes themselves; a node without a saved entry
    // keeps what the reload gave it.
    auto reloadKeepingFlags = [&](std::uint32_t keep) {
        if (!g) return;
        std::map<std::uint64_t, std::uint32_t> flags;
        for (auto& [k, n] : g->nodes) flags[k] = n->flags & keep;
        ReloadInitialLayout();
        for (auto& [k, n] : g->nodes) {
            auto it = flags.find(k);
            if (it != flags.end()) n->flags = it->second;
        }
        rerender();
    };
    // This is the nameId, not the node's key. The pop-up, class list and function list commands
    // identify nodes by it.
    const std::uint64_t k = node ? node->nameId : 0;
    switch (id) {
    case ZEP_ID_DESELECT:
        m_bShowOverlayPath = false;
        ClearSelection();
        if (g) g->findPosition = 0;
        break;
    case ZEP_ID_RESTORE_HIDDEN_NODES:
        if (!ask(83) || !g) break;
        for (auto& [key, n] : g->nodes) n->flags &= ~CGraphNode::kHidden;
        rerender();
        break;
    case ZEP_ID_RESTORE_FOLDED_NODES:
        if (!ask(84) || !g) break;
        // Both flags must go together: kFolded is on the node that was folded, kFoldedAway on
        // nodes concealed by a fold.
        for (auto& [key, n] : g->nodes) n->flags &= ~(CGraphNode::kFolded | CGraphNode::kFoldedAway);
        rerender();
        break;
    case ZEP_ID_RESTORE_MOVED_NODES:
        // The full mask keeps fold, hidden, selection and frame state, so only positions return to
        // the start.
        if (ask(85)) reloadKeepingFlags(~0u);
        break;
    case ZEP_ID_RESTORE_ALL:
        // This mask drops the fold and hidden bits, so those nodes reappear, while selection and
        // frames survive.
        if (ask(86)) reloadKeepingFlags(~(CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kHidden));
        break;
    case ZEP_ID_GRAPH_REDRAW: {
        if (!ask(87)) break;
        m_bShowOverlayPath = false;
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{0, 40},
                                                           ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
        // The layout kind is handed to the graph before the build, so that the new layout can
        // follow it.
        if (g) g->layoutMode = m_nLayoutKind;
        const bool compare = ProjectMode.load() == ZEP_MODE_COMPARE;
        // A result other than 0 is a failure. It is reported in the output list and the log, and
        // the command carries on.
        if ((compare ? BuildCompareAndLayout(false) : BuildAndLayout(false)) != 0) {
            const char* text = compare ? "[function_call_view] RightClickGraphRebuild CompareLayout error"
                                       : "[function_call_view] RightClickGraphRebuild Layout error";
            SendOutputMessageList(QString::fromLatin1(text), 3);
            WriteLogSeverity(kLogInfo, "%s", text);
        }
        // ClearSelection renders and redraws by itself, which is why this case doesn't call
        // rerender.
        ClearSelection();
        break;
    }
    case ZEP_ID_PROGRAM_VIEW:
    case ZEP_ID_EXTERNAL_EDITOR:
    case ZEP_ID_PROGRAM_VIEW_2:
    case ZEP_ID_EXTERNAL_EDITOR_2: {
        if (node) OpenNodeSourceCommand(id, *node, pos1, pos2);
        break;
    }
    case ZEP_ID_IMPACT_OWN_VIEW_LEVEL:
    case ZEP_ID_IMPACT_OWN_VIEW_GRAPH:
        if (!node) break;
        PopUpCallGraphOfNodes(k, {.askLevels = id == ZEP_ID_IMPACT_OWN_VIEW_LEVEL});
        // The framed nodes get requests of their own. The clicked node is skipped by name, as it
        // may be framed too and has already been requested.
        for (CGraphNode* f : m_framedNodes)
            if (f->nameId != k) PopUpCallGraphOfNodes(f->nameId, {.askLevels = id == ZEP_ID_IMPACT_OWN_VIEW_LEVEL});
        break;
    case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH:
        if (node) PopUpCallGraphOfNodes(k, {.withoutGraph = 1});
        break;
    case ZEP_ID_FOLD_CALLEES_ALL:
    case ZEP_ID_FOLD_CALLEES_UNSHARED:
        if (!node) break;
        // The same command folds and unfolds: the flag is flipped first, and its new state tells
        // the walk which way to go.
        node->flags ^= CGraphNode::kFolded;
        // Visited nodes are cleared once before the loop and not per link, so the walk starts
        // fresh and what one callee's subtree reached is still known for the next.
        Walks().walkVisited.clear();
        for (NodeLink& l : node->callees)
            MarkCalleeTree(l, (node->flags & CGraphNode::kFolded) != 0, id == ZEP_ID_FOLD_CALLEES_UNSHARED, node);
        rerender();
        break;
    case ZEP_ID_TOGGLE_NODE_HIDDEN:
        if (!node) break;
        node->flags ^= CGraphNode::kHidden;
        // Each framed node flips its own state, so a mixed set stays mixed. The clicked node is
        // skipped because a second flip would undo the first.
        for (CGraphNode* f : m_framedNodes)
            if (f->nameId != node->nameId) f->flags ^= CGraphNode::kHidden;
        rerender();
        break;
    case ZEP_ID_SHOW_METRICS: ShowNodeMetricsPopup(); break;
    case ZEP_ID_EXCLUDE_FROM_GRAPH: {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        // Pairs the node's key with its build 1 symbol, or the build 2 symbol when it has none in
        // build 1.
        auto add = [&](const CGraphNode* n) { pairs.emplace_back(n->key, n->symbolId1 ? n->symbolId1 : n->symbolId2); };
        if (node) add(node);
        for (const CGraphNode* f : m_framedNodes) add(f);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    case ZEP_ID_NODE_JUMP_CLASS_LIST:
        if (node && (node->symbolId1 || node->symbolId2)) PostFindListNotification(k, node->symbolId1 ? 1 : 0);
        break;
    case ZEP_ID_CLASS_RELATION_GRAPH:
        if (node) PostClassGraphNotification(*node, pos1.path.isEmpty() ? 0 : 1);
        break;
    case ZEP_ID_HIDDEN_NODE_LIST:
        if (dialogs.hiddenNodes) dialogs.hiddenNodes(0);
        break;
    case ZEP_ID_GRAPH_REPORT:
        if (dialogs.reportOptions) dialogs.reportOptions(1);
        break;
    case ZEP_ID_UNDETECTED_LINK:
        if (node && dialogs.undetectedLink) dialogs.undetectedLink(node->symbolId1 ? node->symbolId1 : node->symbolId2, k);
        break;
    case ZEP_ID_NODE_JUMP_FUNCTION_LIST: {
        if (!node) break;
        const int build = BuildFlagOf(*node);
        // An ordinary symbol jumps straight to its own row. A same-address symbol goes on to
        // collect the group and sends it to the same-address list.
        if (!IsSameAddressKind(pos1, pos2)) {
            JumpToFunctionList(k, build);
            break;
        }
        // The functions sharing the address: both sides of the symbol's pair,
        // then both sides of its same-address pair.
        std::vector<std::uint64_t> ids;
        // Null sides are skipped and repeated ids dropped, so a function found through both pairs
        // is listed once.
        auto add = [&](const CGraphNode* n) {
            if (n && std::find(ids.begin(), ids.end(), n->nameId) == ids.end()) ids.push_back(n->nameId);
        };
        if (m_table) {
            if (const CCallGraphTable::GroupPair* p = m_table->FindSymbolPair(node->key)) add(p->first), add(p->second);
            if (const CCallGraphTable::GroupPair* p = m_table->FindSameAddressPair(node->key)) {
                add(p->first), add(p->second);
            } else if (std::find(ids.begin(), ids.end(), node->key) == ids.end()) {
                ids.push_back(node->key);
            }
        }
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(FindListParamOfBuild(build, ids),
                                                            ZEP_OBSERVER_SAME_ADDRESS_LIST, false, 0);
        break;
    }
    case ZEP_ID_NODE_JUMP_VARIABLE_LIST:
        if (node) JumpToVariableList(k, BuildFlagOf(*node));
        break;
    default: break;
    }
}

void function_call_view::PostClassGraphNotification(const CGraphNode& node, int build) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_RELATION_NODES>(
        FindListParamOfBuild(build, {node.nameId}), ZEP_OBSERVER_CLASS_RELATION_GRAPH, false, 0);
}

// An id of 0 stands for no node and sends nothing.
void function_call_view::PostFindListNotification(std::uint64_t id, int build) {
    if (!id) return;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_CLASS_LIST>(FindListParamOfBuild(build, {id}),
                                                              ZEP_OBSERVER_CLASS_LIST, false, 0);
}

// Opens the menu at the point and runs the chosen command. Returns the command id, or 0 when the
// menu is dismissed.
int function_call_view::OnRButtonUp(QPoint p, QWidget* parent) {
    NodeSourcePosition pos1, pos2;
    const CallGraphMenuInput in = MenuInputAt(p, pos1, pos2);
    const std::vector<MenuEntry> entries = PrepareCallGraphMenu(in);
    QMenu menu(parent);
    BuildQMenu(entries, &menu);
    // Without a parent widget the point is taken as a screen position already.
    const QPoint global = parent ? parent->mapToGlobal(p) : p;
    QAction* chosen = menu.exec(global);
    if (!chosen) return 0;
    // The id is read while the menu is still alive, since the menu owns the chosen action.
    const unsigned id = chosen->data().toUInt();
    // A folded-away node isn't shown as such, so the command runs as if on the background,
    // although the source positions are still passed on.
    CGraphNode* node = in.node && !(in.node->flags & CGraphNode::kFoldedAway) ? in.node : nullptr;
    RunMenuCommand(id, node, pos1, pos2);
    return static_cast<int>(id);
}
