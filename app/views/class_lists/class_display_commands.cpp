/*
 * Builds the class list's context menu, runs the chosen command, and holds the selection and menu
 * helpers that work on any ZEPCListView. A right-button release reaches eventFilter, and
 * HandleListContextMenu then calls PrepareContextMenu, shows the menu and passes the chosen id to
 * RunMenuCommand. PrepareContextMenu resolves the selection into m_menu, and RunMenuCommand reads
 * that same record, so preparing must come first. Commands go to RunSharedListCommand before the
 * class list's own switch. Graph entries depend on the keys that GetGraphKeyOfItem finds for the
 * selected rows.
 */
#include "views/class_lists/class_display_commands.h"
#include "views/kits/lists/class_list_helpers.h"
#include "core/zep_payload.h"

#include <QMouseEvent>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/class_lists/class_display_view.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "framework/zep_commands.h"

using namespace treelist;

namespace {

bool IsUndetectedFolded(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 26: case 28: case 29: case 30: case 75: case 76: return true;
        default: return false;
    }
}

// In the strict mode of GetGraphKeyOfItem only data of these kinds gives a key, either for its own
// row or for a row below it.
bool IsDetectedData(unsigned kind) { return IsDataSymbolKind(kind) && !IsUndetectedFolded(kind); }


}  // namespace

// A function that is not inline stands for its same-address group.
const ZpSymNode* SameAddressGroupOrSelf(const ZpSymNode* s, CZpProgram& program) {
    // A null symbol, an inline function or a program without a reader comes back unchanged.
    // Otherwise the result may point into the program's group node, so it must not be used after
    // that node is gone.
    if (!s || s->kind == ZK_IFN || !program.reader()) return s;
    if (const ZpParentNode* group = program.GetSameAdrGroupNode(*s)) return &group->group;
    return s;
}

bool IsClassKindForHiding(unsigned kind) {
    switch (kind) {
        case 6: case 7: case 48: case 64: case 65: case 77: case 78: return true;
        default: return false;
    }
}

// Collects the symbols of each selected row and of everything below it, then hides them on the
// graphs or adds them to the project's delete list.
void HideOrExcludeSelectedTrees(ZEPCListView& view, bool left, bool hide) {
    CTreeListCtrl& pane = left ? view.LeftPane() : view.RightPane();
    std::vector<const ZpSymNode*> symbols;
    std::unordered_set<const ZpSymNode*> seen;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM n) {
        const tag_TreeDataCommon* row = view.RowOf(pane, n);
        const ZpSymNode* s = row ? row->GetSymbol(left) : nullptr;
        // A selected row below another selected row is walked twice, and one symbol can stand on
        // several rows; the set keeps the first occurrence and the order of the walk.
        if (s && seen.insert(s).second) symbols.push_back(s);
        for (HTREEITEM c = pane.GetChildItem(n); c; c = pane.GetNextSiblingItem(c)) walk(c);
    };
    for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
        walk(n);
    // Hiding sends two lists: the name ids of all symbols, and those of the class kinds alone for
    // the relation selection. Both go out even when empty, while the exclude branch skips an empty
    // list.
    if (hide) {
        std::vector<std::uint64_t> all, classes;
        for (const ZpSymNode* s : symbols) {
            all.push_back(s->nameId);
            if (IsClassKindForHiding(s->kind)) classes.push_back(s->nameId);
        }
        SendListNotify<ZEP_NOTIFY_SELECT_NODES>((all), ZEP_OBSERVER_ALL);
        SendListNotify<ZEP_NOTIFY_LIST_SELECT_RELATION>((classes), ZEP_OBSERVER_ALL);
    } else {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        // The order inside a pair matters: name id first, then symbol id.
        for (const ZpSymNode* s : symbols) pairs.emplace_back(s->nameId, s->m_Id);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
    }
}

void JumpToClassRelationGraph(const ListSelectedSymbol& record, bool build1) {
    SendListNotify<ZEP_NOTIFY_FIND_RELATION_NODES>((ZEPNotify_FindListParam{build1 ? 0 : 1, {record.nameId}}),
                                                   ZEP_OBSERVER_CLASS_RELATION_GRAPH);
}

// Finds the name id under which a row is looked up on a graph; false means that the row has none
// and key is left as it was. Functions are tried first in both modes. With anyKind any symbol will
// do; without it only detected data, certain members below such data and a few further kinds
// qualify.
bool CClassDisplayView::GetGraphKeyOfItem(HTREEITEM item, bool build1, bool anyKind, std::uint64_t& key) {
    CTreeListCtrl& pane = LeftPane();
    const tag_TreeDataCommon* row = RowOf(pane, item);
    if (!row) return false;
    const ZpSymNode* s = row->GetSymbol(build1);
    if (s && IsFunctionSymbolKind(s->kind)) {
        key = s->nameId;
        // A function that is not inline may share its address with others; the table's node for
        // that pair then supplies the key instead of the function itself.
        if (FoldSymbolKind(s->kind) != ZK_IFN)
            if (CCallGraphTable* table = CCallGraphTable::Instance())
                if (CGraphNode* side = table->GetSameAddressPairSide(s->nameId, build1)) key = side->nameId;
        return true;
    }
    if (anyKind) {
        if (!s) return false;
        key = s->nameId;
        return true;
    }
    // The strict part looks at the node of the requested build directly, so a row without a node
    // on that side has no key, whatever GetSymbol returned.
    s = build1 ? row->node1 : row->node2;
    if (!s) return false;
    if (IsDetectedData(s->kind)) {
        key = s->nameId;
        return true;
    }
    const unsigned folded = FoldSymbolKind(s->kind);
    // These kinds have no key of their own. The loop climbs the parents and takes the nearest one
    // whose id resolves, through GetSymNodeByRefId, to detected data; the key is the name id of
    // that resolved symbol, not of the parent row. If no parent qualifies, the row falls through
    // to false.
    if (folded >= 10 && folded <= 12) {
        CZpProgram& program = Build(build1 ? 0 : 1);
        for (HTREEITEM p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(item))); p;
             p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(p)))) {
            const tag_TreeDataCommon* up = RowOf(pane, p);
            const ZpSymNode* v = up ? up->GetSymbol(build1) : nullptr;
            ZpSymNode found;
            if (v && program.reader() && program.GetSymNodeByRefId(v->m_Id, found) && IsDetectedData(found.kind)) {
                key = found.nameId;
                return true;
            }
        }
    }
    if (folded == 13 || folded == 70 || folded == 71) {
        key = s->nameId;
        return true;
    }
    return false;
}

// Appends to keys without clearing it and returns its full size, so pass an empty vector to get
// the count for the selection. Rows that lead to the same key, such as two members of one
// variable, count once.
int CClassDisplayView::GetSelectedGraphKeys(std::vector<std::uint64_t>& keys, bool anyKind) {
    const bool left = LeftActive();
    ForEachSelectedRow(left ? LeftPane() : RightPane(), left, [&](HTREEITEM n, bool build1) {
        std::uint64_t key = 0;
        if (GetGraphKeyOfItem(n, build1, anyKind, key) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    });
    return int(keys.size());
}

// Decides which graph entries make sense for one symbol. A null symbol returns the defaults, and a
// function is first replaced by its same-address group.
CClassDisplayView::MenuSwitches CClassDisplayView::GetSingleSelectionMenuState(const ZpSymNode* symbol, bool build1) {
    MenuSwitches out;
    if (!symbol) return out;
    symbol = SameAddressGroupOrSelf(symbol, Build(build1 ? 0 : 1));
    // Scopes are not looked up in the call graph here; PrepareContextMenu tests them against the
    // class graph itself.
    if (IsScopeSymbolKind(symbol->kind)) {
        out.hide = out.exclude = true;
        return out;
    }
    const bool function = IsFunctionSymbolKind(symbol->kind);
    if (function || IsDataSymbolKind(symbol->kind) || symbol->kind == ZK_PRP || symbol->kind == ZK_EVT) {
        if (CGraphNode* node = WholeCallGraphNode(symbol->nameId)) {
            // A node that is already hidden cannot be hidden again, but it can still be excluded.
            out.hide = !(node->flags & CGraphNode::kHidden);
            out.exclude = true;
        }
        // Must follow the node lookup, because a symbol on the exclusion list loses the switch
        // even when its node still exists.
        if (ListExclusions().isIdExcluded(symbol->nameId)) out.exclude = false;
        out.associate = function;
    }
    return out;
}

// Fills out with the symbol the menu acts on and the build it belongs to. Returns false, with has
// unset, when neither the selected symbol nor a single selected row supplies one.
bool ResolveMenuSelection(ZEPCListView& view, MenuSelection& out) {
    out = {};
    out.build1 = !view.IsComparison() || !view.RightPane().Send(TLM_ISACTIVEPANE);
    const bool left = out.build1;
    out.has = view.GetSelectedSymbol(out.record, out.build1);
    if (!out.has) {
        // A row without a source position still has a symbol for the menu.
        const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(view, left);
        // The fallback needs exactly one row; with none or several there is no single symbol to
        // name.
        if (rows.size() != 1) return false;
        const tag_TreeDataCommon& row = *rows.front();
        const ZpSymNode* s = nullptr;
        // Starts again from the pane choice made before GetSelectedSymbol was called. An added row
        // has no symbol on the left, while a deleted row on the right borrows the first build's
        // node and switches build1 to match, so that later lookups use the right program.
        out.build1 = left;
        if (left) {
            s = row.rowType == kListRowAdded ? nullptr : row.node1;
        } else if (row.rowType == kListRowDeleted) {
            s = row.node1;
            out.build1 = true;
        } else {
            s = row.node2;
        }
        if (!s) return false;
        // Only the ids and the kind are filled in here; this path sets no source position or line.
        out.record.nodeId = s->m_Id;
        out.record.kind = s->kind;
        out.record.nameId = s->nameId;
        out.has = true;
    }
    const ZpSymNode* node = nullptr;
    CZpProgram& program = ZPManager::Instance().Program(out.build1 ? 0 : 1);
    if (program.reader() && program.GetSymNodePtrById(out.record.nodeId, node) && node && node->kind != ZK_IFN)
        if (const ZpParentNode* group = program.GetSameAdrGroupNode(*node)) {
            // Keeps both name ids, the function's in 0 and the group's in 1, because the record is
            // about to be overwritten with the group. The jump to the same-address list needs the
            // two together.
            out.pairIds[0] = node->nameId;
            out.pairIds[1] = group->group.nameId;
            out.record.nodeId = group->group.m_Id;
            out.record.kind = group->group.kind;
            out.record.nameId = group->group.nameId;
        }
    // Tested after the replacement above, so a function that was swapped for its group is judged
    // by the group's kind.
    out.group = out.record.kind == ZK_AFN || out.record.kind == ZK_UAFN;
    return true;
}

// Changes only the text. The id stays the same, and RunSharedListCommand chooses the target list
// from sel.group.
void MarkGroupJump(std::vector<MenuEntry>& m) {
    if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST))
        e->text = QStringLiteral("ジャンプ（関数リスト）").replace(QStringLiteral("関数"), QStringLiteral("同アドレス関数グループ"));
}

void PrepareListMenuHead(ZEPCListView& view, std::vector<MenuEntry>& m, const MenuSelection& sel) {
    // The menu resources contain entries that the lists handled here do not offer.
    for (unsigned id : {ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_SOURCE_RELATION_GRAPH}) RemoveMenuEntry(m, id);
    // The batch popups are disabled in the resource.
    for (MenuEntry& e : m)
        if (e.popup && e.children.empty()) e.enabled = false;
    QString editor, arguments;
    // The editor entry goes in second place, or first in an empty menu. It has to be inserted
    // before the greying below, which looks it up by id.
    if (GetExternalEditorOption(editor, arguments))
        m.insert(m.begin() + std::min<std::size_t>(1, m.size()), MenuEntry{ZEP_ID_EXTERNAL_EDITOR, LoadTermString(94)});
    const bool compare = view.IsComparison();
    if (!sel.has) {
        GreyListMenuEntry(m, ZEP_ID_PROGRAM_VIEW);
        GreyListMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR);
        if (compare) GreyListMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW);
    } else if (compare) {
        // In comparison mode a selected symbol is not enough for the diff: the row must also yield
        // a pair of positions.
        ListPairPosition pair;
        if (!GetSelectedPairTexts(view, pair)) GreyListMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW);
    }
}

// Loads the resource menu, then removes or greys entries by symbol kind, by graph keys and by the
// number of selected rows. Those three passes only take away, so an entry survives only if none of
// them objects.
std::vector<MenuEntry> CClassDisplayView::PrepareContextMenu() {
    const bool compare = IsComparison();
    std::vector<MenuEntry> m = LoadMenuEntries(compare ? 398 : 399);
    RemoveMenuEntry(m, ZEP_ID_JUMP_CLASS_LIST);
    // Must come before PrepareListMenuHead and the kind tests, which read m_menu. The result is
    // kept for RunMenuCommand.
    ResolveMenuSelection(*this, m_menu);
    PrepareListMenuHead(*this, m, m_menu);
    const unsigned kind = m_menu.record.kind;
    UpdateExcludeMenuEntry(m);

    if (m_menu.has) {
        // A function can jump only to the function list and data only to the variable list; the
        // other jump is greyed. For every remaining kind both jumps are removed.
        if (IsFunctionSymbolKind(kind) || m_menu.group) {
            if (!m_menu.record.nodeId) GreyListMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
            if (m_menu.group) MarkGroupJump(m);
            GreyListMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
        } else if (!IsDataSymbolKind(kind)) {
            if (kind == ZK_NSP || kind == ZK_ENM) GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
            RemoveMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
            RemoveMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
        } else {
            if (!m_menu.record.nodeId) GreyListMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
            GreyListMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
        }
    }

    std::vector<std::uint64_t> keys;
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* classGraph = table ? table->ClassGraph() : nullptr;
    // Without a call graph table or a class graph this stays false, so the missing graph alone
    // does not grey the entries.
    const bool classMissing =
        m_menu.has && IsScopeSymbolKind(kind) && classGraph && !classGraph->FindNode(m_menu.record.nameId);
    // The loose search accepts any symbol, so an empty result means that no selected row has a
    // symbol for its side.
    if (!GetSelectedGraphKeys(keys, true) || classMissing)
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_CLASS_RELATION_GRAPH}) GreyListMenuEntry(m, id);
    // The second search is strict: showing in one view needs a row that leads to a function,
    // detected data or another accepted kind.
    std::vector<std::uint64_t> strictKeys;
    const bool strict = GetSelectedGraphKeys(strictKeys, false) != 0;
    if (!strict) DisableShowInOneViewMenu(m);

    const bool left = LeftActive();
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, left);
    auto rowSymbol = [&](const tag_TreeDataCommon& r) { return r.GetSymbol(m_menu.build1); };
    if (rows.empty()) {
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) GreyListMenuEntry(m, id);
        RemoveMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
    } else if (rows.size() == 1) {
        const ZpSymNode* s = rowSymbol(*rows.front());
        if (!m_menu.record.nodeId || IsUndetectedFolded(kind)) GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        // Having a key does not mean being on the graph. If the whole call graph has no node for
        // this symbol, the graph entries are greyed as well.
        if (strict && !(s && WholeCallGraphNode(s->nameId))) {
            DisableShowInOneViewMenu(m);
            for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) GreyListMenuEntry(m, id);
        }
        const MenuSwitches sw = GetSingleSelectionMenuState(s, m_menu.build1);
        if (!sw.hide) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!sw.exclude) GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
        if (!sw.associate) GreyListMenuEntry(m, ZEP_ID_LINK_UNDETECTED);
    } else {
        // These commands need one definite symbol, so they are unavailable for several rows.
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        GreyListMenuEntry(m, ZEP_ID_LINK_UNDETECTED);
        RemoveMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
        RemoveMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
        bool anyHide = false, anyExclude = false;
        // One suitable row is enough: with three rows of which two are already hidden, hiding
        // stays enabled for the third.
        for (const tag_TreeDataCommon* r : rows) {
            const MenuSwitches sw = GetSingleSelectionMenuState(rowSymbol(*r), m_menu.build1);
            anyHide = anyHide || sw.hide;
            anyExclude = anyExclude || sw.exclude;
        }
        if (!anyHide) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!anyExclude) {
            GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
            GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        }
    }
    return m;
}

void CClassDisplayView::RunMenuCommand(unsigned id) {
    // A true result means the id was dealt with, even if nothing happened, and the switch below
    // must not see it again.
    if (RunSharedListCommand(*this, id, m_menu)) return;
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, LeftActive());
    const tag_TreeDataCommon* first = rows.empty() ? nullptr : rows.front();
    switch (id) {
        case ZEP_ID_JUMP_VARIABLE_LIST: PostFindForSelection(ZEP_NOTIFY_FIND_LIST, ZEP_OBSERVER_VARIABLE_LIST); break;
        // Uses the first selected row and prefers the second build's node, falling back to the
        // first build's. Nothing happens when no row is selected or no dialog callback is set.
        case ZEP_ID_LINK_UNDETECTED:
            if (first)
                if (const ZpSymNode* s = first->node2 ? first->node2 : first->node1)
                    if (ListAssociationDialog()) ListAssociationDialog()(s->m_Id, s->nameId);
            break;
        default: break;
    }
}

bool CClassDisplayView::eventFilter(QObject* watched, QEvent* event) {
    // The base class sees the event only when no context menu was handled.
    return HandleListContextMenu(
               *this, watched, event, [this] { return PrepareContextMenu(); },
               [this](unsigned id) { RunMenuCommand(id); }) ||
           ZEPCListView::eventFilter(watched, event);
}

// A single-build list counts as left; only a comparison asks the right pane whether it is active.
bool ListLeftActive(ZEPCListView& view) { return !view.IsComparison() || !view.RightPane().Send(TLM_ISACTIVEPANE); }

bool HandleListContextMenu(ZEPCListView& view, QObject* watched, QEvent* event,
                           const std::function<std::vector<MenuEntry>()>& prepare,
                           const std::function<void(unsigned)>& run) {
    // The type test has to precede the cast, since other events are not QMouseEvent objects. The
    // right pane is consulted only in comparison mode.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool inPane = watched == view.LeftPane().Widget()->viewport() ||
                        (view.IsComparison() && watched == view.RightPane().Widget()->viewport());
    if (mouse->button() != Qt::RightButton || !inPane) return false;
    // Id 0 means that nothing was chosen. The event is still consumed then, because the menu has
    // already been shown.
    if (const unsigned id = ExecListMenu(&view, prepare(), mouse->globalPosition().toPoint())) run(id);
    return true;
}

// Runs the commands common to the lists. Known ids return true even when the selection gives them
// nothing to do; false leaves the id to the caller's own switch.
bool RunSharedListCommand(ZEPCListView& view, unsigned id, const MenuSelection& sel) {
    const ListSelectedSymbol& r = sel.record;
    ZEPNotify_SourcePosition position{r.position, r.line, r.nodeId, std::uint8_t(r.kind), r.nameId};
    switch (id) {
        case ZEP_ID_PROGRAM_VIEW:
        case ZEP_ID_EXTERNAL_EDITOR:
            if (sel.has) OpenSourcePopUp(r.nodeId, position, sel.build1, id == ZEP_ID_EXTERNAL_EDITOR);
            return true;
        case ZEP_ID_PROGRAM_DIFF_VIEW: OpenDiffOfSelectedPair(view, sel.build1); return true;
        case ZEP_ID_COPY_ROWS: view.CopySelectionToClipboard(true); return true;
        case ZEP_ID_COPY_ITEM: view.CopySelectionToClipboard(false); return true;
        case ZEP_ID_CSV_EXPORT: view.FileOutAllItem(false); return true;
        case ZEP_ID_IMPACT_ONE_VIEW_GRAPH: view.PopUpCallGraphOfSelection(false, false, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_GRAPH: view.PopUpCallGraphOfSelection(true, false, false); return true;
        case ZEP_ID_IMPACT_ONE_VIEW_LEVEL: view.PopUpCallGraphOfSelection(false, true, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_LEVEL: view.PopUpCallGraphOfSelection(true, true, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH: view.PopUpCallGraphOfSelection(true, false, true); return true;
        case ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH: view.PopUpCallGraphOfSelection(false, false, true); return true;
        case ZEP_ID_JUMP_FUNCTION_LIST:
            // A group jump sends both ids kept by ResolveMenuSelection, the function's and the
            // group's; a plain function is searched by the view's own selection.
            if (sel.group)
                SendListNotify<ZEP_NOTIFY_FIND_LIST>(
                    (ZEPNotify_FindListParam{sel.build1 ? 0 : 1, {sel.pairIds[0], sel.pairIds[1]}}),
                    ZEP_OBSERVER_SAME_ADDRESS_LIST);
            else
                view.PostFindForSelection(ZEP_NOTIFY_FIND_LIST, ZEP_OBSERVER_FUNCTION_LIST);
            return true;
        case ZEP_ID_EXCLUDE_FROM_GRAPH:
        // Works on the rows selected now in the active pane, not on sel, so several trees can be
        // handled in one go.
        case ZEP_ID_HIDE_ON_GRAPH: HideOrExcludeSelectedTrees(view, ListLeftActive(view), id == ZEP_ID_HIDE_ON_GRAPH); return true;
        case ZEP_ID_CLASS_RELATION_GRAPH: JumpToClassRelationGraph(r, sel.build1); return true;
        default: return false;
    }
}

// Adds up the view's per-kind counters under each caption, separately for the two numbers of a
// counter. With (3, 2) for one kind and (1, 0) for another, their caption gets (4, 2).
void SumRowsByKind(const ZEPCListView& view, const KindSummary& entries,
                   std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    for (const auto& [caption, kinds] : entries) {
        auto& c = counts[caption];
        // Clears results from an earlier call, so a caption whose kinds have no counter ends at
        // zero. If a caption occurs twice in entries, the later one replaces the earlier sum.
        c = {0, 0};
        for (unsigned kind : kinds) {
            auto it = view.KindCounters().find(std::uint8_t(kind));
            if (it == view.KindCounters().end()) continue;
            c.first += std::int64_t(it->second.first);
            c.second += std::int64_t(it->second.second);
        }
    }
}
