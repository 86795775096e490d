/*
 * Decides what the context menu of a search result row offers and carries out the chosen command.
 * ResultMenu gathers facts from the selected row, the two builds and the main call graph, and
 * PrepareSearchResultMenu greys, removes or adds entries by them. OnResultCommand then finds the
 * row and its node afresh and sends a notification, opens source or a graph, or starts the export.
 * A row names a symbol by one id per build, where 0 means that the build has none. Queries on a
 * build are wrapped in catches, so a failed one counts as a missing symbol.
 */
#include "views/call_relation_search/result_commands.h"

#include <QCursor>
#include <QMouseEvent>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "project/editor_commands.h"
#include "core/zep_state_machine.h"
#include "views/call_relation_search/result_view.h"
#include "project/project_manager.h"
#include "views/kits/lists/find_symbol_notify.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/kits/dialogs/level_select.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

// Greys what this row cannot do and removes what does not fit its kind or the number of builds.
// The editor entries must be inserted before the rest, since the later steps find them by their
// ids.
void PrepareSearchResultMenu(std::vector<MenuEntry>& e, const SearchResultMenuFacts& f) {
    if (f.editor) {
        // After the two source items.
        std::size_t at = std::min<std::size_t>(2, e.size());
        MenuEntry one, two;
        one.id = ZEP_ID_EXTERNAL_EDITOR, one.text = LoadTermString(95);
        two.id = ZEP_ID_EXTERNAL_EDITOR_2, two.text = LoadTermString(96);
        e.insert(e.begin() + std::ptrdiff_t(at), {one, two});
    }
    // The comma puts both calls under the one if: an entry for source needs a row with a
    // declaration in that build.
    if (!f.hasRow || !f.decl1) GreyListMenuEntry(e, ZEP_ID_PROGRAM_VIEW), GreyListMenuEntry(e, ZEP_ID_EXTERNAL_EDITOR);
    if (f.oneBuild) RemoveMenuEntry(e, ZEP_ID_PROGRAM_VIEW_2), RemoveMenuEntry(e, ZEP_ID_EXTERNAL_EDITOR_2);
    else if (!f.hasRow || !f.decl2) GreyListMenuEntry(e, ZEP_ID_PROGRAM_VIEW_2), GreyListMenuEntry(e, ZEP_ID_EXTERNAL_EDITOR_2);
    // Kind 0 means unknown and satisfies no test, so a failed lookup in KindOf removes nothing.
    auto either = [&](auto pred) { return (f.kind1 && pred(f.kind1)) || (f.kind2 && pred(f.kind2)); };
    const bool sameAddress = either([](unsigned k) { return k == 57 || k == 58; });
    if (sameAddress || either(IsFunctionSymbolKind)) RemoveMenuEntry(e, ZEP_ID_JUMP_VARIABLE_LIST), RemoveMenuEntry(e, ZEP_ID_JUMP_VARIABLE_LIST_2);
    // The tests look at both builds: a row that is a function in one and data in the other loses
    // both pairs of jumps.
    if (either(IsDataSymbolKind)) RemoveMenuEntry(e, ZEP_ID_JUMP_FUNCTION_LIST), RemoveMenuEntry(e, ZEP_ID_JUMP_FUNCTION_LIST_2);
    if (f.oneBuild)
        for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2}) RemoveMenuEntry(e, id);
    // A missing row leaves both ids at 0, so it is covered here too.
    if (!f.id1)
        for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST}) GreyListMenuEntry(e, id);
    if (!f.id2)
        for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2}) GreyListMenuEntry(e, id);
    if (either([](unsigned k) { return k == 70; })) RemoveMenuEntry(e, ZEP_ID_JUMP_VARIABLE_LIST), RemoveMenuEntry(e, ZEP_ID_JUMP_VARIABLE_LIST_2);
    UpdateExcludeMenuEntry(e);
    if (!f.hasNode) {
        GreyListMenuEntry(e, ZEP_ID_IMPACT_OF_SEARCH_RESULT);
        DisableShowInOneViewMenu(e);
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) GreyListMenuEntry(e, id);
    } else {
        if (f.nodeHidden) GreyListMenuEntry(e, ZEP_ID_HIDE_ON_GRAPH);
        if (!f.nodeFunction) GreyListMenuEntry(e, ZEP_ID_LINK_UNDETECTED);
    }
}

namespace {
// Null when there is no table, no main graph or no such node. Callers keep the key and ask anew
// each time, because a rebuild of the graph can take the node away.
CGraphNode* MainNode(std::uint64_t key) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table && table->MainGraph() ? table->MainGraph()->FindNode(key) : nullptr;
}
// 0 stands for no symbol as well as for a failed query; build 0 is the analysed program, any other
// value the comparison.
unsigned KindOf(int build, std::uint64_t id) {
    if (!id) return 0;
    Zp_Kind kind{};
    try {
        (build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison()).GetNKind(id, kind);
    } catch (...) {
        return 0;
    }
    return unsigned(kind);
}
CZpProgram& Build(int build) { return build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison(); }
std::uint64_t NameIdOf(int build, std::uint64_t id) {
    std::uint64_t nameId = 0;
    try {
        if (id) Build(build).GetNNameId(id, nameId);
    } catch (...) {
        return 0;
    }
    return nameId;
}
// The declaration of a symbol in one build; false when it has none.
bool DeclOf(int build, std::uint64_t id, QString& path, int& line) {
    if (!id) return false;
    const char* file = nullptr;
    int at = 0;
    try {
        if (!Build(build).GetDeclFileAndLine(id, file, at) || !file) return false;
    } catch (...) {
        return false;
    }
    // Reached only after a successful query, so path and line keep the caller's values whenever
    // false is returned.
    path = QString::fromUtf8(file);
    line = at;
    return true;
}
// The listed values are folded kinds, so the kind has to go through FoldSymbolKind first. A true
// result ends the walk in PostFindDataOfSelection.
bool IsDataFold(unsigned kind) {
    switch (FoldSymbolKind(Zp_Kind(kind))) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 75: return true;
        default: return false;
    }
}
}  // namespace

// Maps the caret item through m_itemRow, giving -1 when nothing is selected; the callers test for
// that before they use GetRow.
int CSearchCallRelView::SelectedRow() {
    return RowOfItem(treelist::HTREEITEM(m_tree.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0)));
}

std::vector<MenuEntry> CSearchCallRelView::ResultMenu() {
    SearchResultMenuFacts f;
    f.oneBuild = ProjectMode.load() != ZEP_MODE_COMPARE;
    QString program, arguments;
    f.editor = GetExternalEditorOption(program, arguments) && !program.isEmpty();
    const int row = SelectedRow();
    if (row >= 0) {
        const SearchResultRow& r = GetRow(row);
        f.hasRow = true;
        // With one build id2 is forced to 0, and KindOf and DeclOf then return before they ask the
        // comparison program.
        f.id1 = r.symbolId1, f.id2 = f.oneBuild ? 0 : r.symbolId2;
        f.kind1 = KindOf(0, f.id1), f.kind2 = KindOf(1, f.id2);
        QString path;
        int line = 0;
        // Only the returned flags matter here; path and line are scratch.
        f.decl1 = DeclOf(0, f.id1, path, line);
        f.decl2 = DeclOf(1, f.id2, path, line);
        if (const CGraphNode* node = MainNode(r.nodeKey)) {
            f.hasNode = true;
            f.nodeHidden = node->flags & CGraphNode::kHidden;
            f.nodeFunction = node->IsFunctionKind();
        }
    }
    std::vector<MenuEntry> entries = LoadMenuEntries(443);
    PrepareSearchResultMenu(entries, f);
    return entries;
}

void CSearchCallRelView::OnResultContextMenu(const QPoint& global) {
    const unsigned command = ExecListMenu(this, ResultMenu(), global);
    if (command) OnResultCommand(command);
}

void CSearchCallRelView::OnResultCommand(unsigned command) {
    const int row = SelectedRow();
    // Row and node are looked up again after the menu closes. Either can be missing, so each case
    // tests what it uses.
    CGraphNode* node = row >= 0 ? MainNode(GetRow(row).nodeKey) : nullptr;
    switch (command) {
    case ZEP_ID_CSV_EXPORT:
        FileOutAllItem();
        break;
    case ZEP_ID_IMPACT_OF_SEARCH_RESULT: {
        // The row's node as the main graph holds it now; a node a rebuild
        // took away sends nothing.
        if (!node) return;
        ZEPNotify_ScopeCallRelationParam p;
        p.nodeKeys = {node->key};
        p.scope = m_answer.conditionNodes;
        p.calleeDirection = m_answer.mode == 2 || m_answer.mode == 4;
        // Stays -1 when no dialog is set; a dialog that returns false cancels the command before
        // anything is sent.
        int level = -1;
        if (impactLevelDialog && !impactLevelDialog(p.calleeDirection, level)) return;
        p.level = level;
        SendListNotify<ZEP_NOTIFY_SCOPE_CALL_RELATION>(p, ZEP_OBSERVER_ALL);
        break;
    }
    case ZEP_ID_JUMP_FUNCTION_LIST:
    case ZEP_ID_JUMP_FUNCTION_LIST_2: {
        // The function jump of a row's build; same-address kinds go to their own list.
        const bool first = command == ZEP_ID_JUMP_FUNCTION_LIST;
        const std::uint64_t id = row < 0 ? 0 : (first ? GetRow(row).symbolId1 : GetRow(row).symbolId2);
        if (!id) return;
        const int build = first ? 0 : 1;
        // Both builds' kinds are read, since a same-address kind in either one sends the jump to
        // that list, whichever build was clicked. Otherwise the chosen build's own kind must be a
        // function, or nothing is sent.
        const unsigned k1 = KindOf(0, GetRow(row).symbolId1), k2 = KindOf(1, GetRow(row).symbolId2);
        const unsigned kind = KindOf(build, id);
        std::uint64_t nameId = 0;
        try {
            (build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison()).GetNNameId(id, nameId);
        } catch (...) {
            return;
        }
        ZEPNotify_FindListParam p;
        p.secondBuild = first ? 0 : 1;
        p.nodeIds = {nameId};
        if (k1 == 57 || k1 == 58 || k2 == 57 || k2 == 58)
            SendListNotify<ZEP_NOTIFY_FIND_LIST>(p, ZEP_OBSERVER_SAME_ADDRESS_LIST);
        else if (nameId && IsFunctionSymbolKind(kind))
            SendListNotify<ZEP_NOTIFY_FIND_LIST>(p, ZEP_OBSERVER_FUNCTION_LIST);
        break;
    }
    case ZEP_ID_CLASS_RELATION_GRAPH: {
        if (row < 0) return;
        const bool one = ProjectMode.load() != ZEP_MODE_COMPARE;
        // With two builds the symbol and its name id come from the comparison program.
        const std::uint64_t id = one ? GetRow(row).symbolId1 : GetRow(row).symbolId2;
        std::uint64_t nameId = 0;
        try {
            if (id) (one ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison()).GetNNameId(id, nameId);
        } catch (...) {
            return;
        }
        ZEPNotify_FindListParam p;
        p.secondBuild = one ? 0 : 1;
        p.nodeIds = {nameId};
        SendListNotify<ZEP_NOTIFY_FIND_RELATION_NODES>(p, ZEP_OBSERVER_CLASS_RELATION_GRAPH);
        break;
    }
    case ZEP_ID_HIDE_ON_GRAPH:
        if (node)
            SendListNotify<ZEP_NOTIFY_SELECT_NODES>(std::vector<std::uint64_t>{node->nameId},
                                                    ZEP_OBSERVER_ALL);
        break;
    case ZEP_ID_PROGRAM_VIEW:
    case ZEP_ID_PROGRAM_VIEW_2:
    case ZEP_ID_EXTERNAL_EDITOR:
    case ZEP_ID_EXTERNAL_EDITOR_2: {
        // Source of the row's symbol in either build, here or in the external editor.
        if (row < 0) return;
        // The command carries two choices: first tells the build, and the last argument of
        // OpenSourcePopUp tells the external editor from the own view.
        const bool first = command == ZEP_ID_PROGRAM_VIEW || command == ZEP_ID_EXTERNAL_EDITOR;
        const int build = first ? 0 : 1;
        const std::uint64_t id = first ? GetRow(row).symbolId1 : GetRow(row).symbolId2;
        ZEPNotify_SourcePosition position;
        if (!DeclOf(build, id, position.path, position.line)) return;
        position.nodeId = id;
        position.kind = std::uint8_t(KindOf(build, id));
        position.nameId = NameIdOf(build, id);
        OpenSourcePopUp(id, position, first, command == ZEP_ID_EXTERNAL_EDITOR || command == ZEP_ID_EXTERNAL_EDITOR_2);
        break;
    }
    // The flags are ownView, askLevel and withoutGraph, in this order; the two level commands ask
    // for the depths first.
    case ZEP_ID_IMPACT_ONE_VIEW_GRAPH: OpenPartialGraphOfRow(false, false, false); break;
    case ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH: OpenPartialGraphOfRow(false, false, true); break;
    case ZEP_ID_IMPACT_OWN_VIEW_GRAPH: OpenPartialGraphOfRow(true, false, false); break;
    case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH: OpenPartialGraphOfRow(true, false, true); break;
    case ZEP_ID_IMPACT_ONE_VIEW_LEVEL: OpenPartialGraphOfRow(false, true, false); break;
    case ZEP_ID_IMPACT_OWN_VIEW_LEVEL: OpenPartialGraphOfRow(true, true, false); break;
    case ZEP_ID_JUMP_VARIABLE_LIST:
    case ZEP_ID_JUMP_VARIABLE_LIST_2:
        if (row >= 0) PostFindDataOfSelection(command == ZEP_ID_JUMP_VARIABLE_LIST, false);
        break;
    case ZEP_ID_JUMP_CLASS_LIST:
    case ZEP_ID_JUMP_CLASS_LIST_2: {
        // The class list: a function by its name, anything else as data.
        if (row < 0) return;
        const bool first = command == ZEP_ID_JUMP_CLASS_LIST;
        const int build = first ? 0 : 1;
        const std::uint64_t id = first ? GetRow(row).symbolId1 : GetRow(row).symbolId2;
        if (!id) return;
        const unsigned kind = KindOf(build, id);
        if (IsFunctionSymbolKind(Zp_Kind(kind))) PostFindSymbolNotification(NameIdOf(build, id), kind, first, true);
        else PostFindDataOfSelection(first, true);
        break;
    }
    case ZEP_ID_EXCLUDE_FROM_GRAPH:
        // The symbol id is that of the first build, or of the second for a node that exists only
        // there.
        if (node)
            ProjectManager::Instance().AddDeleteNodeList(
                {{node->nameId, node->symbolId1 ? node->symbolId1 : node->symbolId2}});
        break;
    case ZEP_ID_LINK_UNDETECTED:
        if (node && ListAssociationDialog())
            ListAssociationDialog()(node->symbolId1 ? node->symbolId1 : node->symbolId2, node->nameId);
        break;
    default:
        break;
    }
}

// Asks for the depths before the request goes out, so a cancelled dialog opens nothing. Without
// the question callerDepth and calleeDepth keep their defaults.
void CSearchCallRelView::OpenPartialGraphOfRow(bool ownView, bool askLevel, bool withoutGraph) {
    const int row = SelectedRow();
    CGraphNode* node = row >= 0 ? MainNode(GetRow(row).nodeKey) : nullptr;
    if (!node) return;
    ZEPNotify_ViewPopUpCallGraphAllParam p;
    p.nodeIds = {node->nameId};
    p.pane = withoutGraph ? 1 : 0;
    p.listKind = -1;
    if (askLevel && !AskCallGraphLevels(p.callerDepth, p.calleeDepth)) return;
    RequestImpactGraphs(p, ownView);
}

void CSearchCallRelView::PostFindDataOfSelection(bool build1, bool classList) {
    // From the selected item up its parents: each row's symbol adds its name,
    // and the walk ends at the first data symbol (the variable of a member row).
    ZEPNotify_FindListParam p;
    p.secondBuild = build1 ? 0 : 1;
    auto item = treelist::HTREEITEM(m_tree.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0));
    constexpr unsigned kParent = 3;  // TVM_GETNEXTITEM's parent query
    // Items made by FillResultTree stand at the root and have no parent, so for them the walk
    // takes one step.
    for (; item; item = treelist::HTREEITEM(m_tree.Send(treelist::TVM_GETNEXTITEM, kParent, treelist::LPARAM(item)))) {
        const int r = RowOfItem(item);
        if (r < 0) break;
        const SearchResultRow& row = GetRow(r);
        // The row's own symbols choose the build that is asked, the first one where it has a
        // symbol; build1 only goes into secondBuild.
        const int build = row.symbolId1 ? 0 : 1;
        const std::uint64_t id = row.symbolId1 ? row.symbolId1 : row.symbolId2;
        ZpSymNode symbol;
        try {
            // A failed lookup ends the walk but keeps the names gathered before it.
            if (!id || !Build(build).GetSymNodeById(id, symbol)) break;
        } catch (...) {
            break;
        }
        p.nodeIds.push_back(symbol.nameId);
        if (IsDataFold(unsigned(symbol.kind))) break;
    }
    if (p.nodeIds.empty()) return;
    // Both notifications take the same payload; the id is picked at run time, so both are named as
    // template arguments.
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_LIST>(
        classList ? ZEP_NOTIFY_FIND_CLASS_LIST : ZEP_NOTIFY_FIND_LIST, p,
        classList ? ZEP_OBSERVER_CLASS_LIST : ZEP_OBSERVER_VARIABLE_LIST, false, 0);
}
