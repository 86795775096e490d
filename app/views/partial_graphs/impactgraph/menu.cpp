// The impact graph view's context menu and its commands: deselect, the
// resets, sources, new impact graphs, folding, hiding, reports, the
// exclusion list, manual links and the jumps to the lists.
#include "views/partial_graphs/impactgraph/menu.h"
#include "core/zep_payload.h"

#include "views/partial_graphs/impactgraph/impact_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/find_list_param.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/zep_view.h"
#include "views/kits/graph/node_source.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

namespace {

// An id that is not in the menu is skipped, which lets PrepareImpactGraphMenu disable entries that
// an earlier step may have removed.
void Enable(std::vector<MenuEntry>& m, unsigned id, bool on) {
    if (MenuEntry* e = FindMenuEntry(m, id)) e->enabled = on;
}

// Submenus are found by their caption, so the text passed in must equal the menu's text exactly.
// It returns right after the erase, since the iterator is no longer valid.
bool ErasePopup(std::vector<MenuEntry>& m, const QString& text) {
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it->popup && it->text == text) {
            m.erase(it);
            return true;
        }
    return false;
}

// Notification 39 for one node, depths -2 unless given.
void PostExtract(std::uint64_t symbol, int caller, int callee, bool graphLess) {
    ZEPNotify_ViewPopUpCallGraphAllParam p;
    p.nodeIds = {symbol};
    p.callerDepth = caller;
    p.calleeDepth = callee;
    p.pane = graphLess ? 1 : 0;
    p.listKind = -1;
    RequestImpactGraphs(p, true);
}

// id must be one of the three notifications listed in the template arguments. flag goes to
// FindListParamOfBuild, which ties the symbol to a build.
void PostFindList(ZEPNotifyID id, int observer, int flag, std::uint64_t symbol) {
    ZEPSubject::Instance()
        .NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(
            id, FindListParamOfBuild(flag, {symbol}), observer, false, 0);
}

}  // namespace

// Starts from the full menu 402 and removes, renames or disables entries using only the input, so
// it needs no view. Removal is used where a command makes no sense for the spot, disabling where
// it is just not available now.
std::vector<MenuEntry> PrepareImpactGraphMenu(const ImpactMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(402);
    for (unsigned id : {ZEP_ID_TEST_DATA_LOAD_ANALYSIS, ZEP_ID_TEST_DATA_LOAD_COMPARE, ZEP_ID_TEST_PROJECT_SAVE, ZEP_ID_TEST_PROJECT_RESTORE, ZEP_ID_TEST_DATA_DELETE, ZEP_ID_GRAPH_REDRAW, ZEP_ID_SOURCE_RELATION_GRAPH}) RemoveMenuEntry(m, id);
    // Looks at the first entry only after the ids above are gone, so the order of these two steps
    // matters.
    if (!m.empty() && m.front().popup) m.erase(m.begin());
    CGraphNode* s = in.node;
    if (s) {
        if (in.editor) {
            // The editor entries go in at index 4, or at the end of a shorter menu. insert may
            // move the storage, so the second one uses the iterator that the first returned. They
            // are added before the position checks below, which take them out again for a build
            // with no source position.
            auto at = m.begin() + std::min<std::ptrdiff_t>(4, static_cast<std::ptrdiff_t>(m.size()));
            MenuEntry e1, e2;
            e1.id = ZEP_ID_EXTERNAL_EDITOR, e1.text = LoadTermString(95);
            e2.id = ZEP_ID_EXTERNAL_EDITOR_2, e2.text = LoadTermString(96);
            at = m.insert(at, e1);
            m.insert(at + 1, e2);
        }
        // A folded node offers just one unfold entry: the "all" command is relabelled and the
        // "unshared" one dropped, so unfolding always runs unconditionally from this menu.
        if (s->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)) e->text = LoadTermString(219);
            RemoveMenuEntry(m, ZEP_ID_FOLD_CALLEES_UNSHARED);
        } else if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL)) {
            e->text = LoadTermString(217);
        }
        if (s->callees.empty() || in.multiSelection) Enable(m, ZEP_ID_FOLD_CALLEES_ALL, false), Enable(m, ZEP_ID_FOLD_CALLEES_UNSHARED, false);
        if ((s->flags & CGraphNode::kMarkSource) || (in.hit && (in.hit->flags & CGraphNode::kMarkTarget)))
            Enable(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST, false), Enable(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST, false);
        if (in.multiSelection) {
            // These commands act on a single node, so they are turned off while several are
            // selected.
            for (unsigned id : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_UNDETECTED_LINK, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_CLASS_RELATION_GRAPH}) Enable(m, id, false);
            Enable(m, ZEP_ID_NODE_JUMP_CLASS_LIST, true);
        }
    } else {
        // No usable node: the click hit empty ground or a folded-away node, which OnRButtonUp
        // passes as hit but not as node.
        for (unsigned id : {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_LEVEL}) RemoveMenuEntry(m, id);
        ErasePopup(m, QStringLiteral("影響個所を抽出"));
        RemoveMenuEntry(m, ZEP_ID_FOLD_CALLEES_ALL);
        RemoveMenuEntry(m, ZEP_ID_FOLD_CALLEES_UNSHARED);
        if (!in.multiSelection) RemoveMenuEntry(m, ZEP_ID_TOGGLE_NODE_HIDDEN);
        for (unsigned id : {ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_NODE_JUMP_CLASS_LIST}) RemoveMenuEntry(m, id);
    }
    if (!in.position1) RemoveMenuEntry(m, ZEP_ID_PROGRAM_VIEW), RemoveMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR);
    if (!in.position2) RemoveMenuEntry(m, ZEP_ID_PROGRAM_VIEW_2), RemoveMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR_2);
    const bool resetHidden = in.anyHidden, resetFolded = in.anyFolded, resetMoved = in.nodesMoved;
    if (!resetHidden) Enable(m, ZEP_ID_RESTORE_HIDDEN_NODES, false), Enable(m, ZEP_ID_HIDDEN_NODE_LIST, false);
    if (!resetFolded) Enable(m, ZEP_ID_RESTORE_FOLDED_NODES, false);
    if (!resetMoved) Enable(m, ZEP_ID_RESTORE_MOVED_NODES, false);
    // The full reset stays available as long as one of the three partial resets has something to
    // undo.
    if (!resetHidden && !resetFolded && !resetMoved) Enable(m, ZEP_ID_RESTORE_ALL, false);
    if (!s) {
        if (!in.multiSelection) Enable(m, ZEP_ID_EXCLUDE_FROM_GRAPH, false);
        Enable(m, ZEP_ID_UNDETECTED_LINK, false);
        Enable(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST, false);
    } else if (s->IsVariableKind()) {
        Enable(m, ZEP_ID_UNDETECTED_LINK, false);
        Enable(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST, false);
    }
    if (!in.hit || in.hit->IsFunctionKind() || in.symbolKind == 70) Enable(m, ZEP_ID_NODE_JUMP_VARIABLE_LIST, false);
    if (!in.graphShown) {
        ErasePopup(m, QStringLiteral("初期状態に戻す"));
        for (unsigned id : {ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_UNDETECTED_LINK, ZEP_ID_NODE_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST}) RemoveMenuEntry(m, id);
    }
    RemoveMenuEntry(m, ZEP_ID_SHOW_METRICS);
    return m;
}

// The result tells whether source positions were found, but node can be set even when it is false.
// OnRButtonUp therefore ignores the result and reads node and the paths.
bool function_call_view2::HitTestSource(QPoint p, NodeSourcePosition& s1, NodeSourcePosition& s2, CGraphNode*& node) {
    node = nullptr;
    CGraphAttribute* g = Graph();
    if (!m_table || !g) return false;
    const QPoint gp = ClientToGraph(p);
    node = g->HitTestNode(gp.x(), gp.y(), false);
    if (!node) return false;
    return NodeSourcePositions(m_table, *node, s1, s2);
}

// Collects the state the menu depends on, shows it and runs the choice. Returns the command id, or
// 0 when the menu is closed without one.
int function_call_view2::OnRButtonUp(QPoint p, QWidget* parent) {
    NodeSourcePosition s1, s2;
    CGraphNode* hit = nullptr;
    if (graphShown) HitTestSource(p, s1, s2, hit);
    ImpactMenuInput in;
    in.hit = hit;
    in.node = hit && !(hit->flags & CGraphNode::kFoldedAway) ? hit : nullptr;
    in.position1 = !s1.path.isEmpty();
    in.position2 = !s2.path.isEmpty();
    // The symbol kind comes from the first build when the node has a symbol there, otherwise from
    // the second; -1 means nothing was hit.
    in.symbolKind = hit ? (hit->symbolId1 ? s1.symbolKind : s2.symbolKind) : -1;
    in.multiSelection = !multiSelection.empty();
    in.graphShown = graphShown;
    QString program, arguments;
    in.editor = GetExternalEditorOption(program, arguments);
    if (CGraphAttribute* g = Graph())
        for (auto& [k, n] : g->nodes) {
            in.anyHidden |= (n->flags & CGraphNode::kHidden) != 0;
            in.anyFolded |= (n->flags & CGraphNode::kFolded) != 0;
        }
    in.nodesMoved = nodesMoved;
    QMenu menu(parent);
    BuildQMenu(PrepareImpactGraphMenu(in), &menu);
    // exec runs its own event loop until the menu closes and gives null when nothing was chosen.
    // The command id travels in the action's data.
    QAction* chosen = menu.exec(parent ? parent->mapToGlobal(p) : p);
    if (!chosen) return 0;
    const unsigned id = chosen->data().toUInt();
    RunMenuCommand(id, in.node, s1, s2);
    return static_cast<int>(id);
}

// Puts the nodes back to the first saved layout. With dropMarks, folding and hiding are undone as
// well; without it all flags survive. The frame flag survives in both cases, which keeps it in
// step with multiSelection.
void function_call_view2::ReloadInitialLayout(bool dropMarks) {
    CGraphAttribute* g = Graph();
    if (!g) return;
    std::map<std::uint64_t, std::uint32_t> flags;
    const std::uint32_t keep =
        dropMarks ? ~(CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kHidden) : ~0u;
    // Flags are remembered by node key and not by record, because the load replaces the records.
    for (auto& [k, n] : g->nodes) flags[k] = n->flags & keep;
    const bool wasReady = layoutReady;
    layoutReady = false;
    const int r = Load_Impact(initialLayoutFile);
    // The load replaced the nodes' records; the remembered words go back.
    for (auto& [k, n] : g->nodes)
        if (auto it = flags.find(k); it != flags.end()) n->flags = it->second;
    if (r != 0) {
        // A missing or damaged first layout leaves the graph as it was.
        layoutReady = wasReady;
        SendOutputMessageList(QStringLiteral("[function_call_view2] Load_Impact %1").arg(initialLayoutFile), 1);
        RenderGraph();
        Redraw();
        return;
    }
    // Reached only after a successful load, so a failed reset keeps the menu's reset entry
    // enabled.
    nodesMoved = false;
}

// Toggles the fold on a node: an unfolded node hides its callees, a folded one shows them again.
// The direction is read before the flag is flipped.
void function_call_view2::FoldCommand(CGraphNode* node, bool unconditional) {
    if (!node) return;
    const bool folding = !(node->flags & CGraphNode::kFolded);
    node->flags ^= CGraphNode::kFolded;
    foldVisited.clear();
    // The node's own key goes in first, so a call cycle leading back to it cannot fold the node
    // itself away.
    foldVisited.insert(node->key);
    // At this first level the callee is passed as its own parent, so a function calling itself
    // does not count as an outside caller.
    for (NodeLink& l : node->callees) FoldCallees(l, folding, unconditional, node, l.node);
    RenderGraph();
    Redraw();
}

// Walks down the callees depth first. foldVisited stops cycles and keeps a node reached by several
// paths from being handled twice.
void function_call_view2::FoldCallees(NodeLink& link, bool folding, bool unconditional, CGraphNode* root,
                                      CGraphNode* parent) {
    CGraphNode* n = link.node;
    if (!n || foldVisited.count(n->key)) return;
    if (!unconditional) {
        // Answers depend on the root and the parent, so results kept for another node must not be
        // reused.
        outsideCallerMemo.clear();
        // A node with an outside caller stays visible and the walk does not go below it. It is not
        // marked visited, so a path through another parent may test it again. If R calls A and B,
        // and M, which has no callers, also calls B, folding R takes away A but leaves B.
        if (IsCalledFromOutside(n, root, parent)) return;
    }
    foldVisited.insert(n->key);
    if (folding) n->flags |= CGraphNode::kFoldedAway;
    else n->flags &= ~CGraphNode::kFoldedAway;
    // While unfolding, a node with a fold of its own appears but keeps its callees away. If A is
    // folded over B and B over C, unfolding A brings back B and not C.
    if (!folding && (n->flags & CGraphNode::kFolded)) return;
    for (NodeLink& l : n->callees) FoldCallees(l, folding, unconditional, root, n);
}

// Climbs the callers and answers true once it meets a top-level caller other than root or parent.
// Callers that lead only to those two count as inside.
bool function_call_view2::IsCalledFromOutside(CGraphNode* node, CGraphNode* root, CGraphNode* parent) {
    // Set before the recursion so that a cycle ends: a caller still being worked on reads as false
    // and does not count as outside by itself.
    outsideCallerMemo[node->key] = false;
    bool answer = false;
    for (NodeLink& l : node->callers) {
        CGraphNode* c = l.node;
        if (!c) continue;
        bool yes;
        if (c == root || c == parent) yes = false;
        else if (c == node) yes = true;
        else if (auto it = outsideCallerMemo.find(c->key); it != outsideCallerMemo.end()) yes = it->second;
        else if (c->callers.empty()) yes = true;
        else yes = IsCalledFromOutside(c, root, parent);
        if (yes) {
            answer = true;
            break;
        }
    }
    outsideCallerMemo[node->key] = answer;
    return answer;
}

// Carries out the chosen command. node can be null, as when empty ground was clicked, so the cases
// that need it test for it first.
void function_call_view2::RunMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& s1,
                                         const NodeSourcePosition& s2) {
    CGraphAttribute* g = Graph();
    auto ask = [](unsigned text) { return ZepMessageBox(LoadTermString(text), ZEP_MB_OKCANCEL) == ZEP_IDOK; };
    auto rerender = [&] {
        RenderGraph();
        Redraw();
    };
    const std::uint64_t symbol = node ? node->nameId : 0;
    // Leaves out the clicked node, which the callers handle themselves. Without that test a toggle
    // would hit it twice and cancel out.
    auto others = [&](auto&& each) {
        for (CGraphNode* f : multiSelection)
            if (f != node) each(f);
    };
    switch (id) {
    case ZEP_ID_DESELECT:
        ClearMultiSelection();
        if (g) g->focusNode = nullptr;
        focusNode = nullptr;
        // Tabs 1 to 3 have an item selection and a highlighted path of their own, which are
        // cleared along with the graph's selection.
        if (currentTab >= 1 && currentTab <= 3) {
            if (ImpactTabView* t = TabView(currentTab)) t->DeselectAllItems();
            pathOverlay = highlightPathCopy = false;
            ClearHighlight(true);
        }
        break;
    case ZEP_ID_PROGRAM_VIEW:
    case ZEP_ID_EXTERNAL_EDITOR:
    case ZEP_ID_PROGRAM_VIEW_2:
    case ZEP_ID_EXTERNAL_EDITOR_2: {
        if (node) OpenNodeSourceCommand(id, *node, s1, s2);
        break;
    }
    case ZEP_ID_IMPACT_OWN_VIEW_GRAPH:
    case ZEP_ID_IMPACT_OWN_VIEW_LEVEL: {
        if (!node) break;
        auto extract = [&](CGraphNode* n) {
            int caller = -2, callee = -2;
            // The levels dialog opens for each node in turn; cancelling it skips that node and the
            // rest go on. The plain command keeps the default depths of -2.
            if (id == ZEP_ID_IMPACT_OWN_VIEW_LEVEL && (!dialogs.levels || !dialogs.levels(n->nameId, caller, callee))) return;
            PostExtract(n->nameId, caller, callee, false);
        };
        extract(node);
        others(extract);
        break;
    }
    case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH:
        if (node) PostExtract(symbol, -2, -2, true);
        break;
    case ZEP_ID_CLASS_RELATION_GRAPH:
        if (node) PostFindList(ZEP_NOTIFY_FIND_RELATION_NODES, ZEP_OBSERVER_CLASS_RELATION_GRAPH, 1, symbol);
        break;
    case ZEP_ID_FOLD_CALLEES_ALL:
    case ZEP_ID_FOLD_CALLEES_UNSHARED: FoldCommand(node, id == ZEP_ID_FOLD_CALLEES_ALL); break;
    case ZEP_ID_TOGGLE_NODE_HIDDEN:
        if (!node) break;
        // Flags are flipped one by one, not set to a common state: with one hidden and one shown
        // node selected, the two change places.
        node->flags ^= CGraphNode::kHidden;
        others([](CGraphNode* f) { f->flags ^= CGraphNode::kHidden; });
        rerender();
        break;
    case ZEP_ID_HIDDEN_NODE_LIST:
        if (dialogs.hiddenNodes) dialogs.hiddenNodes(graphKey);
        break;
    case ZEP_ID_RESTORE_FOLDED_NODES:
        // The question comes before the graph test, so it appears even with no graph; Cancel
        // leaves everything as it was.
        if (!ask(84) || !g) break;
        for (auto& [k, n] : g->nodes) n->flags &= ~(CGraphNode::kFolded | CGraphNode::kFoldedAway);
        rerender();
        break;
    case ZEP_ID_RESTORE_HIDDEN_NODES:
        if (!ask(83) || !g) break;
        for (auto& [k, n] : g->nodes) n->flags &= ~CGraphNode::kHidden;
        rerender();
        break;
    case ZEP_ID_RESTORE_MOVED_NODES:
        if (ask(85)) ReloadInitialLayout(false);
        break;
    case ZEP_ID_RESTORE_ALL:
        if (ask(86)) ReloadInitialLayout(true);
        break;
    case ZEP_ID_GRAPH_REPORT:
        if (dialogs.reportOptions) dialogs.reportOptions(3);
        break;
    case ZEP_ID_EXCLUDE_FROM_GRAPH: {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        // A node is sent as its key plus a symbol id, taken from the first build or, when that is
        // 0, from the second.
        auto add = [&](const CGraphNode* n) { pairs.emplace_back(n->key, n->symbolId1 ? n->symbolId1 : n->symbolId2); };
        if (node) add(node);
        others(add);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    case ZEP_ID_UNDETECTED_LINK:
        if (node && dialogs.undetectedLink) dialogs.undetectedLink(node->symbolId1 ? node->symbolId1 : node->symbolId2, symbol);
        break;
    case ZEP_ID_NODE_JUMP_FUNCTION_LIST: {
        if (!node || !symbol) break;
        // A symbol of kind 57 or 58 in either build goes to the same-address list instead of the
        // function list.
        const bool group = s1.symbolKind == 57 || s1.symbolKind == 58 || s2.symbolKind == 57 || s2.symbolKind == 58;
        // Flag 0 is for kinds 4, 5 and 17, and 1 for the others. In compare mode, kinds 4 and 5
        // are also the ones whose tip shows second-build counts alone.
        const int flag = (node->kind == 4 || node->kind == 5 || node->kind == 17) ? 0 : 1;
        if (group) PostFindList(ZEP_NOTIFY_FIND_LIST, ZEP_OBSERVER_SAME_ADDRESS_LIST, flag, symbol);
        else JumpToFunctionList(symbol, flag);
        break;
    }
    case ZEP_ID_NODE_JUMP_VARIABLE_LIST:
        if (node) JumpToVariableList(symbol, (node->kind == 4 || node->kind == 5 || node->kind == 17) ? 0 : 1);
        break;
    // Here the flag follows from the ids and not from the kind: 1 when the node has a symbol in
    // the first build, otherwise 0.
    case ZEP_ID_NODE_JUMP_CLASS_LIST:
        if (node && symbol)
            PostFindList(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST, node->symbolId1 ? 1 : 0, symbol);
        break;
    default: break;
    }
}
