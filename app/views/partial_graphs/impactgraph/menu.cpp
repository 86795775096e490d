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

#include <QAction>
#include <QMenu>

namespace {

void Enable(std::vector<MenuEntry>& m, unsigned id, bool on) {
    if (MenuEntry* e = FindMenuEntry(m, id)) e->enabled = on;
}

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
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_POPUP_CALLGRAPH_39>(p, ZEP_OBSERVER_ALL, false, 0);
}

void PostFindList(ZEPNotifyID id, int observer, int flag, std::uint64_t symbol) {
    ZEPSubject::Instance()
        .NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(
            id, FindListParamOfBuild(flag, {symbol}), observer, false, 0);
}

}  // namespace

std::vector<MenuEntry> PrepareImpactGraphMenu(const ImpactMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(402);
    for (unsigned id : {32869u, 32870u, 32877u, 32876u, 32881u, 32927u, 32964u}) RemoveMenuEntry(m, id);
    if (!m.empty() && m.front().popup) m.erase(m.begin());
    CGraphNode* s = in.node;
    if (s) {
        if (in.editor) {
            auto at = m.begin() + std::min<std::ptrdiff_t>(4, static_cast<std::ptrdiff_t>(m.size()));
            MenuEntry e1, e2;
            e1.id = 32986, e1.text = LoadTermString(95);
            e2.id = 32987, e2.text = LoadTermString(96);
            at = m.insert(at, e1);
            m.insert(at + 1, e2);
        }
        if (s->flags & CGraphNode::kFolded) {
            if (MenuEntry* e = FindMenuEntry(m, 32962)) e->text = LoadTermString(219);
            RemoveMenuEntry(m, 32963);
        } else if (MenuEntry* e = FindMenuEntry(m, 32962)) {
            e->text = LoadTermString(217);
        }
        if (s->callees.empty() || in.multiSelection) Enable(m, 32962, false), Enable(m, 32963, false);
        if ((s->flags & CGraphNode::kMarkSource) || (in.hit && (in.hit->flags & CGraphNode::kMarkTarget)))
            Enable(m, 33037, false), Enable(m, 33038, false);
        if (in.multiSelection) {
            for (unsigned id : {32847u, 32920u, 32986u, 32987u, 33033u, 33037u, 33038u, 33130u}) Enable(m, id, false);
            Enable(m, 33133, true);
        }
    } else {
        for (unsigned id : {32936u, 33027u, 32946u}) RemoveMenuEntry(m, id);
        ErasePopup(m, QStringLiteral("影響個所を抽出"));
        RemoveMenuEntry(m, 32962);
        RemoveMenuEntry(m, 32963);
        if (!in.multiSelection) RemoveMenuEntry(m, 32961);
        for (unsigned id : {33037u, 33038u, 33130u, 33133u}) RemoveMenuEntry(m, id);
    }
    if (!in.position1) RemoveMenuEntry(m, 32847), RemoveMenuEntry(m, 32986);
    if (!in.position2) RemoveMenuEntry(m, 32920), RemoveMenuEntry(m, 32987);
    const bool resetHidden = in.anyHidden, resetFolded = in.anyFolded, resetMoved = in.nodesMoved;
    if (!resetHidden) Enable(m, 33011, false), Enable(m, 33008, false);
    if (!resetFolded) Enable(m, 33010, false);
    if (!resetMoved) Enable(m, 33012, false);
    if (!resetHidden && !resetFolded && !resetMoved) Enable(m, 33013, false);
    if (!s) {
        if (!in.multiSelection) Enable(m, 33029, false);
        Enable(m, 33033, false);
        Enable(m, 33037, false);
    } else if (s->IsVariableKind()) {
        Enable(m, 33033, false);
        Enable(m, 33037, false);
    }
    if (!in.hit || in.hit->IsFunctionKind() || in.symbolKind == 70) Enable(m, 33038, false);
    if (!in.graphShown) {
        ErasePopup(m, QStringLiteral("初期状態に戻す"));
        for (unsigned id : {33008u, 33029u, 33033u, 33037u, 33038u}) RemoveMenuEntry(m, id);
    }
    RemoveMenuEntry(m, 32985);
    return m;
}

bool function_call_view2::HitTestSource(QPoint p, NodeSourcePosition& s1, NodeSourcePosition& s2, CGraphNode*& node) {
    node = nullptr;
    CGraphAttribute* g = Graph();
    if (!m_table || !g) return false;
    const QPoint gp = ClientToGraph(p);
    node = g->HitTestNode(gp.x(), gp.y(), false);
    if (!node) return false;
    return NodeSourcePositions(m_table, *node, s1, s2);
}

int function_call_view2::OnRButtonUp(QPoint p, QWidget* parent) {
    NodeSourcePosition s1, s2;
    CGraphNode* hit = nullptr;
    if (graphShown) HitTestSource(p, s1, s2, hit);
    ImpactMenuInput in;
    in.hit = hit;
    in.node = hit && !(hit->flags & CGraphNode::kFoldedAway) ? hit : nullptr;
    in.position1 = !s1.path.isEmpty();
    in.position2 = !s2.path.isEmpty();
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
    QAction* chosen = menu.exec(parent ? parent->mapToGlobal(p) : p);
    if (!chosen) return 0;
    const unsigned id = chosen->data().toUInt();
    RunMenuCommand(id, in.node, s1, s2);
    return static_cast<int>(id);
}

void function_call_view2::ReloadInitialLayout(bool dropMarks) {
    CGraphAttribute* g = Graph();
    if (!g) return;
    std::map<std::uint64_t, std::uint32_t> flags;
    const std::uint32_t keep =
        dropMarks ? ~(CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kHidden) : ~0u;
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
    nodesMoved = false;
}

void function_call_view2::FoldCommand(CGraphNode* node, bool unconditional) {
    if (!node) return;
    const bool folding = !(node->flags & CGraphNode::kFolded);
    node->flags ^= CGraphNode::kFolded;
    foldVisited.clear();
    foldVisited.insert(node->key);
    for (NodeLink& l : node->callees) FoldCallees(l, folding, unconditional, node, l.node);
    RenderGraph();
    Redraw();
}

void function_call_view2::FoldCallees(NodeLink& link, bool folding, bool unconditional, CGraphNode* root,
                                      CGraphNode* parent) {
    CGraphNode* n = link.node;
    if (!n || foldVisited.count(n->key)) return;
    if (!unconditional) {
        outsideCallerMemo.clear();
        if (IsCalledFromOutside(n, root, parent)) return;
    }
    foldVisited.insert(n->key);
    if (folding) n->flags |= CGraphNode::kFoldedAway;
    else n->flags &= ~CGraphNode::kFoldedAway;
    if (!folding && (n->flags & CGraphNode::kFolded)) return;
    for (NodeLink& l : n->callees) FoldCallees(l, folding, unconditional, root, n);
}

bool function_call_view2::IsCalledFromOutside(CGraphNode* node, CGraphNode* root, CGraphNode* parent) {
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

void function_call_view2::RunMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& s1,
                                         const NodeSourcePosition& s2) {
    CGraphAttribute* g = Graph();
    auto ask = [](unsigned text) { return ZepMessageBox(LoadTermString(text), ZEP_MB_OKCANCEL) == ZEP_IDOK; };
    auto rerender = [&] {
        RenderGraph();
        Redraw();
    };
    const std::uint64_t symbol = node ? node->nameId : 0;
    auto others = [&](auto&& each) {
        for (CGraphNode* f : multiSelection)
            if (f != node) each(f);
    };
    switch (id) {
    case 32926:
        ClearMultiSelection();
        if (g) g->focusNode = nullptr;
        focusNode = nullptr;
        if (currentTab >= 1 && currentTab <= 3) {
            if (ImpactTabView* t = TabView(currentTab)) t->DeselectAllItems();
            pathOverlay = highlightPathCopy = false;
            ClearHighlight(true);
        }
        break;
    case 32847:
    case 32986:
    case 32920:
    case 32987: {
        if (node) OpenNodeSourceCommand(id, *node, s1, s2);
        break;
    }
    case 32936:
    case 32946: {
        if (!node) break;
        auto extract = [&](CGraphNode* n) {
            int caller = -2, callee = -2;
            if (id == 32946 && (!dialogs.levels || !dialogs.levels(n->nameId, caller, callee))) return;
            PostExtract(n->nameId, caller, callee, false);
        };
        extract(node);
        others(extract);
        break;
    }
    case 33027:
        if (node) PostExtract(symbol, -2, -2, true);
        break;
    case 33130:
        if (node) PostFindList(ZEP_NOTIFY_FIND_RELATION_NODES, ZEP_OBSERVER_CLASS_RELATION_GRAPH, 1, symbol);
        break;
    case 32962:
    case 32963: FoldCommand(node, id == 32962); break;
    case 32961:
        if (!node) break;
        node->flags ^= CGraphNode::kHidden;
        others([](CGraphNode* f) { f->flags ^= CGraphNode::kHidden; });
        rerender();
        break;
    case 33008:
        if (dialogs.hiddenNodes) dialogs.hiddenNodes(graphKey);
        break;
    case 33010:
        if (!ask(84) || !g) break;
        for (auto& [k, n] : g->nodes) n->flags &= ~(CGraphNode::kFolded | CGraphNode::kFoldedAway);
        rerender();
        break;
    case 33011:
        if (!ask(83) || !g) break;
        for (auto& [k, n] : g->nodes) n->flags &= ~CGraphNode::kHidden;
        rerender();
        break;
    case 33012:
        if (ask(85)) ReloadInitialLayout(false);
        break;
    case 33013:
        if (ask(86)) ReloadInitialLayout(true);
        break;
    case 33014:
        if (dialogs.reportOptions) dialogs.reportOptions(3);
        break;
    case 33029: {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        auto add = [&](const CGraphNode* n) { pairs.emplace_back(n->key, n->symbolId1 ? n->symbolId1 : n->symbolId2); };
        if (node) add(node);
        others(add);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    case 33033:
        if (node && dialogs.undetectedLink) dialogs.undetectedLink(node->symbolId1 ? node->symbolId1 : node->symbolId2, symbol);
        break;
    case 33037: {
        if (!node || !symbol) break;
        const bool group = s1.symbolKind == 57 || s1.symbolKind == 58 || s2.symbolKind == 57 || s2.symbolKind == 58;
        const int flag = (node->kind == 4 || node->kind == 5 || node->kind == 17) ? 0 : 1;
        if (group) PostFindList(ZEP_NOTIFY_FIND_LIST, ZEP_OBSERVER_SAME_ADDRESS_LIST, flag, symbol);
        else JumpToFunctionList(symbol, flag);
        break;
    }
    case 33038:
        if (node) JumpToVariableList(symbol, (node->kind == 4 || node->kind == 5 || node->kind == 17) ? 0 : 1);
        break;
    case 33133:
        if (node && symbol)
            PostFindList(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST, node->symbolId1 ? 1 : 0, symbol);
        break;
    default: break;
    }
}
