// The row menu's commands, the find and the check states that the tree
// report view hands to the partial graph.
#include "views/call_stack/tagcloud_view.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "project/analyze_file_select_dlg.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/kits/lists/find_symbol_notify.h"
#include "views/call_stack/tree_report_menu.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "framework/zep_commands.h"

#include <QMenu>

using namespace treelist;

namespace {

// The rows carry their node's address as item data. Gives null for handle 0 and for an item the
// control does not answer for, so callers test the result instead of the handle.
const CGraphNode* NodeOfItem(const CTreeListCtrl& tree, std::uint32_t item) {
    if (!item) return nullptr;
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return tree.Send(TVM_GETITEMW, 0, &tv) ? reinterpret_cast<const CGraphNode*>(tv.lParam) : nullptr;
}

// Each found handle is the starting point of the next query, until the control returns 0. Because
// the handles are collected first, callers can change the selection while they go through the
// result.
std::vector<std::uint32_t> SelectedItems(const CTreeListCtrl& tree) {
    std::vector<std::uint32_t> out;
    for (auto n = std::uint32_t(tree.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = std::uint32_t(tree.Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
        out.push_back(n);
    return out;
}

// Marks are keyed by the zero-based row, one less than the item handle: handle 1 is looked up as
// 0. A row without an entry counts as unchecked.
bool Checked(const std::map<int, ReviewMark>& marks, std::uint32_t item) {
    auto it = marks.find(int(item) - 1);
    return it != marks.end() && it->second.checked;
}

// Build 0 is the analysed program and any other value the comparison. An id of 0, a failed lookup
// or a missing name all give an empty text, so callers cannot tell these apart.
QString SymbolName(int build, std::uint64_t id) {
    if (!id) return {};
    CZpProgram& p = build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
    std::uint64_t nameId = 0;
    try {
        p.GetNNameId(id, nameId);
    } catch (...) {
        return {};
    }
    const char16_t* t = CZpProgram::IdToStrW(nameId, true);
    return t ? QString::fromUtf16(t) : QString();
}

}  // namespace

// Sorts nodes by how many of their rows are checked. With states 7: {true, true}, 8: {true, false}
// and 9: {false}, `all` becomes {7}, `some` becomes {8}, and 9 is in neither. A node with an empty
// vector is left out too, since its count is 0.
void SplitCheckStates(const std::map<std::uint64_t, std::vector<bool>>& states, std::vector<std::uint64_t>& all,
                      std::vector<std::uint64_t>& some) {
    all.clear();
    some.clear();
    for (const auto& [id, checks] : states) {
        const auto n = std::count(checks.begin(), checks.end(), true);
        if (n && std::size_t(n) == checks.size()) all.push_back(id);
        else if (n) some.push_back(id);
    }
}

// A node can stand in several rows, so the states are gathered per node key, one entry for each
// row. The loop relies on handles running from 1 to lastItem and covers rows under collapsed
// parents as well.
void tagcloud_view::CollectCheckStates(std::map<std::uint64_t, std::vector<bool>>& out) {
    CTreeListCtrl& tree = ActiveTree();
    if (!tree.Core()) return;
    const auto& marks = MarksOf(tree);
    const auto count = std::uint32_t(tree.Core()->Data()->lastItem);
    for (std::uint32_t item = 1; item <= count; ++item) {
        const CGraphNode* node = NodeOfItem(tree, item);
        if (!node || node->IsKind8To11()) continue;
        out[node->key].push_back(Checked(marks, item));
    }
}

// The checks come from the stored marks and not from the selection, so clearing the selection
// before the hand-over does not change the two lists.
void tagcloud_view::ApplyChecksToGraph() {
    std::map<std::uint64_t, std::vector<bool>> states;
    CollectCheckStates(states);
    std::vector<std::uint64_t> all, some;
    SplitCheckStates(states, all, some);
    // Without a connected partial graph there is no receiver, and the selection is left as it was.
    if (!partialFrame) return;
    if (templateId != call_stack_ids::kTagCloudTemplate) DeselectAllItems(nullptr);
    partialFrame.applyNodeLists(all, some);
}

void tagcloud_view::ClearGraphChecks() {
    if (!partialFrame) return;
    if (templateId != call_stack_ids::kTagCloudTemplate) DeselectAllItems(nullptr);
    // Two empty lists clear the graph's side; the marks of the rows in this view stay.
    partialFrame.applyNodeLists({}, {});
}

// A null tree means the active one. SelectedItems has finished its walk before the first row is
// deselected, which would otherwise disturb the search for the next selected row.
void tagcloud_view::DeselectAllItems(CTreeListCtrl* tree) {
    CTreeListCtrl& t = tree ? *tree : ActiveTree();
    for (std::uint32_t item : SelectedItems(t)) t.SetItemState(HTREEITEM(item), 0, 0, TVIS_SELECTED);
}

void tagcloud_view::SetChecksOfSelection(bool checked) {
    CTreeListCtrl& tree = ActiveTree();
    auto& marks = MarksOf(tree);
    for (std::uint32_t item : SelectedItems(tree)) {
        // Creates the mark if the row had none. The key and `row` both use handle - 1, which is
        // how Checked finds it again.
        ReviewMark& mark = marks[int(item) - 1];
        mark.row = int(item) - 1;
        mark.checked = checked;
        // The stored mark and the row's state picture are separate, so both have to change
        // together; the mask keeps the selection state untouched.
        tree.SetItemState(HTREEITEM(item), 0, checked ? 0x2000 : 0x1000, TVIS_STATEIMAGEMASK);
    }
    marksTouched_ = true;
}

// Tries the name in the analysed build and then, in a comparison, the one in the other build.
// `graphId` is written only on a match, so the caller's value survives a miss.
bool tagcloud_view::MatchItemName(const findParam& find, CTreeListCtrl& tree, std::uint32_t item,
                                  std::uint64_t& graphId) {
    const CGraphNode* node = NodeOfItem(tree, item);
    if (!node || node->IsKind8To11()) return false;
    GraphFindRequest request;
    request.text = find.text;
    request.caseSensitive = find.matchCase;
    request.wildcard = find.useWildcards;
    // The id is tested too because a node missing from this build has an empty name, which some
    // patterns could match.
    bool match = CGraphAttribute::MatchNodeName(SymbolName(0, node->symbolId1), request, false) &&
                 node->symbolId1;
    if (!match && Comparison() && node->symbolId2)
        match = CGraphAttribute::MatchNodeName(SymbolName(1, node->symbolId2), request, false);
    if (match) graphId = node->key;
    return match;
}

// Looks from the row next to the caret to the end of the tree in the chosen direction, without
// wrapping round, and tests the starting row last. With the caret on 5 of 9 rows, a downward
// search tries 6, 7, 8, 9 and then 5.
void tagcloud_view::FindNextMatch(const findParam& find, CTreeListCtrl& tree) {
    if (!tree.Core()) return;
    const auto count = std::uint32_t(tree.Core()->Data()->lastItem);
    const auto caret = std::uint32_t(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    // Without a caret the search starts at the first root row, which is then also the last one
    // tried.
    const std::uint32_t start = caret ? caret : std::uint32_t(tree.GetChildItem(TVI_ROOT));
    if (!start) return;
    std::uint64_t id = 0;
    // 0 is no valid handle and so means "none yet". It also ends the upward search: from row 1 the
    // first candidate is 0, which fails the loop's lower bound.
    std::uint32_t found = 0;
    // Item handles in steps of one, as the rows were inserted.
    for (std::uint32_t item = find.searchDown ? start + 1 : start - 1; item >= 1 && item <= count;
         item = find.searchDown ? item + 1 : item - 1)
        if (MatchItemName(find, tree, item, id)) {
            found = item;
            break;
        }
    if (!found && MatchItemName(find, tree, start, id)) found = start;
    if (!found) return;
    // The old row is deselected first, so that the match does not join an existing selection.
    if (caret) tree.SetItemState(HTREEITEM(caret), 0, 0, TVIS_SELECTED);
    tree.Send(TVM_EXPAND, TVE_EXPAND | 0x80000000u, LPARAM(found));
    tree.Send(TLM_SELECTCELL, 0, LPARAM(found));
    tree.Send(TVM_ENSUREVISIBLE, 0, LPARAM(found));
    // `id` belongs to the found row, since MatchItemName sets it only for the match that ended the
    // search.
    if (partialFrame.selectNode) partialFrame.selectNode(id);
}

// Sends a chain of name ids that starts at the first selected row. Nothing is sent if that row has
// no symbol in the chosen build.
void tagcloud_view::SendListJump(bool build1, bool classList) {
    CTreeListCtrl& tree = ActiveTree();
    const std::vector<std::uint32_t> selected = SelectedItems(tree);
    if (selected.empty()) return;
    const CGraphNode* first = NodeOfItem(tree, selected.front());
    if (!first || !(build1 ? first->symbolId1 : first->symbolId2)) return;
    ZEPNotify_FindListParam param;
    // The lists read the flag as "from the second build's pane".
    param.secondBuild = build1 ? 0 : 1;
    for (std::uint32_t item = selected.front(); item;
         item = std::uint32_t(tree.Send(TVM_GETNEXTITEM, 3, LPARAM(item)))) {
        const CGraphNode* node = NodeOfItem(tree, item);
        if (!node) break;
        param.nodeIds.push_back(node->nameId);
        // Tested after the id was added, so the row that ends the chain is still part of it.
        if (node->IsVariableKind() || node->IsKind20To22()) break;
    }
    // Notification and observer are chosen by the same flag and have to stay paired, or a list
    // would get the other one's request.
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_LIST>(
        classList ? ZEP_NOTIFY_FIND_CLASS_LIST : ZEP_NOTIFY_FIND_LIST, param,
        classList ? ZEP_OBSERVER_CLASS_LIST : ZEP_OBSERVER_VARIABLE_LIST, false, ZEP_DELIVER_HERE);
}

// Uses the first selected row and picks the target by symbol kind. For the class list a function
// is posted as a symbol to find, and anything else goes through SendListJump with its chain of
// rows.
void tagcloud_view::FindInSymbolList(bool build1, bool classList) {
    CTreeListCtrl& tree = ActiveTree();
    const std::vector<std::uint32_t> selected = SelectedItems(tree);
    const CGraphNode* node = selected.empty() ? nullptr : NodeOfItem(tree, selected.front());
    if (!node) return;
    const unsigned k1 = SymbolKind(0, node->symbolId1), k2 = SymbolKind(1, node->symbolId2);
    if (classList) {
        if (IsFunctionSymbolKind(build1 ? k1 : k2))
            PostFindSymbolNotification(node->nameId, build1 ? k1 : k2, build1, true);
        else
            SendListJump(build1, true);
        return;
    }
    // One build having either of these kinds is enough, whichever build was asked for; the request
    // then goes to the same address list with a single name id.
    if (k1 == 57 || k1 == 58 || k2 == 57 || k2 == 58) {
        ZEPNotify_FindListParam param;
        param.secondBuild = build1 ? 0 : 1;
        param.nodeIds.push_back(node->nameId);
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(param, ZEP_OBSERVER_SAME_ADDRESS_LIST, false,
                                                            ZEP_DELIVER_HERE);
        return;
    }
    PostFindSymbolNotification(node->nameId, build1 ? k1 : k2, build1, false);
}

// Works on the caret row, even when several rows are selected. A single cell is taken from the
// column the caret is in.
void tagcloud_view::CopySelection(bool wholeRow) {
    CTreeListCtrl& tree = ActiveTree();
    const auto caret = std::uint32_t(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!caret) return;
    QString text;
    if (wholeRow) {
        text = RowCopyText(tree, caret);
    } else {
        const auto column = int(tree.Core()->Data()->caretColumn);
        text = QString::fromStdU16String(tree.Core()->DisplayText(caret, column));
    }
    CopyTextToClipboard(text);
}

// Fills `out` only when everything was found, and otherwise returns false: no selected node, no
// symbol in that build, a lookup that threw, or no file name.
bool tagcloud_view::FindSourceOfColumn(int column, ZEPNotify_SourcePosition& out) {
    const std::vector<std::uint32_t> selected = SelectedItems(ActiveTree());
    const CGraphNode* node = selected.empty() ? nullptr : NodeOfItem(ActiveTree(), selected.front());
    if (!node) return false;
    const std::uint64_t id = column == sourceColumn1 ? node->symbolId1 : node->symbolId2;
    const int build = column == sourceColumn2 ? 1 : 0;
    if (!id) return false;
    CZpProgram& program = build ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed();
    Zp_Kind kind{};
    const char* file = nullptr;
    int line = 0;
    try {
        program.GetNKind(id, kind);
        // A failed lookup resets the pointer, so the test below treats it like a symbol with an
        // empty file name.
        if (!program.GetDeclFileAndLine(id, file, line)) file = nullptr;
    } catch (...) {
        return false;
    }
    if (!file || !*file) return false;
    out.path = QString::fromUtf8(file);
    out.line = line;
    out.nodeId = id;
    out.kind = std::uint8_t(kind);
    out.nameId = node->nameId;
    return true;
}

// Both builds need a source position; with a symbol in just one of them no comparison is opened.
void tagcloud_view::OpenDiffOfSelection() {
    ZEPNotify_SourcePosition one, two;
    if (!FindSourceOfColumn(sourceColumn1, one) || !FindSourceOfColumn(sourceColumn2, two)) return;
    ZEPNotify_DifferViewPopUpSourceParam record;
    record.path1 = one.path;
    record.path2 = two.path;
    record.node1 = one.nodeId;
    record.node2 = two.nodeId;
    record.line1 = one.line;
    OpenCompareSourcePopUp(one.nodeId, two.nodeId, record, true);
}

void tagcloud_view::RunMenuCommand(int command) {
    CTreeListCtrl& tree = ActiveTree();
    // The first flag picks the build and with it the source column, the second the external
    // editor. Nothing opens if the row has no source there.
    auto openSource = [&](bool build1, bool editor) {
        ZEPNotify_SourcePosition position;
        if (FindSourceOfColumn(build1 ? sourceColumn1 : sourceColumn2, position))
            OpenSourcePopUp(position.nodeId, position, build1, editor);
    };
    switch (command) {
        case ZEP_ID_PROGRAM_VIEW: openSource(true, false); break;
        case ZEP_ID_PROGRAM_VIEW_2: openSource(false, false); break;
        case ZEP_ID_EXTERNAL_EDITOR: openSource(true, true); break;
        case ZEP_ID_EXTERNAL_EDITOR_2: openSource(false, true); break;
        case ZEP_ID_PROGRAM_DIFF_VIEW: OpenDiffOfSelection(); break;
        case ZEP_ID_COPY_ROWS: CopySelection(true); break;
        case ZEP_ID_COPY_ITEM: CopySelection(false); break;
        case ZEP_ID_CHECKS_TO_GRAPH: ApplyChecksToGraph(); break;
        case ZEP_ID_CLEAR_GRAPH_CHECKS: ClearGraphChecks(); break;
        case ZEP_ID_CHECK_SELECTED_ROWS: SetChecksOfSelection(true); break;
        case ZEP_ID_UNCHECK_SELECTED_ROWS: SetChecksOfSelection(false); break;
        case ZEP_ID_JUMP_VARIABLE_LIST: SendListJump(true, false); break;
        case ZEP_ID_JUMP_VARIABLE_LIST_2: SendListJump(false, false); break;
        case ZEP_ID_JUMP_CLASS_LIST: FindInSymbolList(true, true); break;
        case ZEP_ID_JUMP_CLASS_LIST_2: FindInSymbolList(false, true); break;
        case ZEP_ID_JUMP_FUNCTION_LIST: FindInSymbolList(true, false); break;
        case ZEP_ID_JUMP_FUNCTION_LIST_2: FindInSymbolList(false, false); break;
        case ZEP_ID_JUMP_MEMBER_CALLERS: JumpToMemberCallers(command); break;
        case ZEP_ID_EXPAND_TREE:
            if (const auto root = tree.GetChildItem(TVI_ROOT)) tree.ExpandAll(root);
            // Set even when the tree has no rows to expand, so the choice is remembered for an
            // empty tree too.
            expandInserted = true;
            break;
        case ZEP_ID_COLLAPSE_TREE:
            if (const auto root = tree.GetChildItem(TVI_ROOT)) tree.CollapseAll(root);
            expandInserted = false;
            break;
        default: break;
    }
}

// Describes the first selected row to the menu builder and runs the chosen command. An empty tree
// gets no menu; a tree without a selection gets one with the symbol fields left at their defaults.
void tagcloud_view::ShowContextMenu(CTreeListCtrl& tree, const QPoint& global) {
    if (!tree.Core() || !tree.Send(TVM_GETCOUNT)) return;
    const std::vector<std::uint32_t> selected = SelectedItems(tree);
    TreeReportMenuState state;
    state.comparison = Comparison();
    QString program, arguments;
    state.externalEditor = GetExternalEditorOption(program, arguments) && !program.isEmpty();
    state.callersSecondPane = callStackMode && callersDirection && activePane == 1;
    state.selectedRows = int(selected.size());
    if (const CGraphNode* node = selected.empty() ? nullptr : NodeOfItem(tree, selected.front())) {
        state.symbol1 = node->symbolId1;
        // Zero without a comparison, so the kind below is not asked for a symbol of a build that
        // is not in use.
        state.symbol2 = state.comparison ? node->symbolId2 : 0;
        state.nodeFlags = node->flags;
        state.kind1 = SymbolKind(0, state.symbol1);
        state.kind2 = SymbolKind(1, state.symbol2);
    }
    ZEPNotify_SourcePosition position;
    // Called just to learn whether a source exists; the position is dropped, and RunMenuCommand
    // looks it up again for the chosen command.
    state.source1 = FindSourceOfColumn(sourceColumn1, position);
    state.source2 = state.comparison && FindSourceOfColumn(sourceColumn2, position);
    std::unique_ptr<QMenu> menu(BuildTreeReportMenu(state, this));
    if (!menu) return;
    // The call returns null when the menu is dismissed. The action belongs to the menu, so its
    // command number is read while `menu` still holds it.
    if (QAction* chosen = menu->exec(global)) RunMenuCommand(chosen->data().toInt());
}
