/*
 * Prepares the context menu of the metrics trees and carries out its commands. MakeMenuInput first
 * boils the selection down to plain values; PrepareMetricsTreeMenu then shapes the menu from those
 * values without touching the tree, and RunMenuCommand collects them again before it acts. Tree
 * items lead to records through RecordOf, where index 0 is build 1 and index 1 is build 2.
 * Selected records are passed around as pointers into m_records, so no record may be appended
 * while such a list is in use.
 */
#include "views/metrics/metrics_tree_commands.h"

#include <QMenu>
#include <QString>
#include <set>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "project/analyze_file_select_dlg.h"
#include "project/project_manager.h"
#include "views/kits/lists/common_view.h"
#include "core/find_list_param.h"
#include "project/editor_commands.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/class_list_helpers.h"
#include "views/kits/graph/node_source.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "views/kits/dialogs/level_select.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

namespace {

bool IsGroupKind(unsigned k) { return k == 57 || k == 58; }
// Expects a folded kind, unlike IsGroupKind, which is given the raw one.
bool IsUndetectedData(unsigned folded) {
    return folded == 26 || folded == 28 || folded == 29 || folded == 30 || folded == 75 || folded == 76;
}

void Grey(std::vector<MenuEntry>& m, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids) GreyListMenuEntry(m, id);
}

// Submenus are covered by the recursion into children.
void SwapTerms(std::vector<MenuEntry>& m) {
    for (MenuEntry& e : m) {
        ApplyTermSwap(e.text);
        SwapTerms(e.children);
    }
}

// A position past the end is brought back to the end, so a short menu gets the entry last.
void InsertAt(std::vector<MenuEntry>& m, std::size_t at, unsigned id, unsigned text) {
    m.insert(m.begin() + std::ptrdiff_t(std::min(at, m.size())), MenuEntry{id, LoadTermString(text)});
}

}  // namespace

// A group kind in one build is enough. The menu and RunMenuCommand both ask this function, so the
// label shown and the target of the jump agree.
bool MetricsMenuJumpsToGroup(const MetricsMenuInput& in) {
    return !in.classTree && (IsGroupKind(in.kind1) || IsGroupKind(in.kind2));
}

// The order of the steps matters: entries are dropped by position first, then removed by id, then
// inserted, and greyed only once they are in place. An empty result means that no menu was loaded,
// and RunContextMenu then shows nothing.
std::vector<MenuEntry> PrepareMetricsTreeMenu(const MetricsMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(in.compare ? 398 : 399);
    if (m.empty()) return m;
    SwapTerms(m);
    // Drops the entries at index 3 and 4 of the menu as loaded; after other removals or insertions
    // those positions could hold other entries.
    if (in.compare)
        for (int i = 0; i < 2 && m.size() > 3; ++i) m.erase(m.begin() + 3);
    for (unsigned id : {ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST}) RemoveMenuEntry(m, id);
    if (in.editor) {
        if (in.compare) {
            // Both go to position 1, so the one inserted later ends up first. With the second
            // program view added below, the menu begins: first entry, program view 2, editor,
            // editor 2.
            InsertAt(m, 1, ZEP_ID_EXTERNAL_EDITOR_2, 96);
            InsertAt(m, 1, ZEP_ID_EXTERNAL_EDITOR, 95);
        } else {
            InsertAt(m, 1, ZEP_ID_EXTERNAL_EDITOR, 94);
        }
    }
    if (in.compare) {
        // Goes by position: whatever entry stands first gets this text, so nothing may be inserted
        // before it.
        m.front().text = LoadTermString(837);
        InsertAt(m, 1, ZEP_ID_PROGRAM_VIEW_2, 838);
    }
    RemoveMenuEntry(m, ZEP_ID_SOURCE_RELATION_GRAPH);

    if (!in.position1) Grey(m, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR});
    if (in.compare) {
        if (!in.position2) Grey(m, {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2});
        if (!in.diffPair) Grey(m, {ZEP_ID_PROGRAM_DIFF_VIEW});
    }
    if (MetricsMenuJumpsToGroup(in)) {
        if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)) {
            // The resource text is used if there is one, else the built-in label. "ジャンプ（関数リスト）"
            // becomes "ジャンプ（同アドレス関数グループリスト）".
            QString label = LoadResString(ZEP_ID_JUMP_FUNCTION_LIST);
            if (label.isEmpty()) label = QStringLiteral("ジャンプ（関数リスト）");
            e->text = label.replace(QStringLiteral("関数"), QStringLiteral("同アドレス関数グループ"));
        }
    } else if (!((in.node1 && IsFunctionSymbolKind(in.kind1)) ||
                 (in.node2 && IsFunctionSymbolKind(in.kind2)))) {
        // A function with a node in either build is enough to keep the jump.
        Grey(m, {ZEP_ID_JUMP_FUNCTION_LIST});
    }
    UpdateExcludeMenuEntry(m);

    // Containers: the class tree has no source rows and counts kind 48 out.
    auto container = [&](unsigned k) { return (k >= 3 && k <= 8) || (!in.classTree && k == 48); };
    auto functionOrData = [](unsigned k) { return IsFunctionSymbolKind(k) || IsDataSymbolKind(k); };
    const std::vector<MetricsMenuRow>& rows = in.rows;
    // These three commands work on a single item. For hiding and excluding, one fitting row is
    // enough to keep the entry, because RowsForHiding later passes over rows of other kinds.
    if (rows.size() >= 2) {
        Grey(m, {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED});
        bool hide = false, exclude = false;
        for (const MetricsMenuRow& r : rows) {
            // A container counts without a look at the graph; a function or data row must be
            // visible in the call graph for hiding to make sense.
            if (container(r.kind) || (functionOrData(r.kind) && r.shownInCallGraph)) hide = true;
            if (container(r.kind) || functionOrData(r.kind)) exclude = true;
        }
        if (!hide) Grey(m, {ZEP_ID_HIDE_ON_GRAPH});
        if (!exclude) Grey(m, {ZEP_ID_EXCLUDE_FROM_GRAPH});
    } else if (rows.empty()) {
        // No usable row, as when just the project item is selected.
        Grey(m, {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST});
        DisableShowInOneViewMenu(m);
    } else {
        const MetricsMenuRow& r = rows.front();
        const unsigned folded = FoldSymbolKind(r.kind);
        // Rows that pass are judged by the call graph and scope kinds by the class graph below.
        // Kinds 3 and 4 are judged by neither.
        const bool graphable = r.hasNode && !IsUndetectedData(folded) && r.kind != 3 && r.kind != 4 &&
                               !IsScopeSymbolKind(r.kind);
        if (graphable) {
            // The call graph is searched by name id, so a row without one is not greyed for being
            // absent from it.
            if (r.hasNameId && !r.inCallGraph) {
                DisableShowInOneViewMenu(m);
                Grey(m, {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH});
            }
        } else {
            DisableShowInOneViewMenu(m);
            // Without a class graph there is nothing to check the row against, so these entries
            // are left alone here.
            if (IsScopeSymbolKind(r.kind) && r.classGraphExists && !r.inClassGraph)
                Grey(m, {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_CLASS_RELATION_GRAPH});
        }
        // From here on entries are only greyed further and none is turned back on, so the tests
        // may overlap with those above.
        if (in.classTree) {
            if (container(r.kind)) {
                Grey(m, {ZEP_ID_LINK_UNDETECTED});
            } else if (functionOrData(r.kind)) {
                if (!r.shownInCallGraph) Grey(m, {ZEP_ID_HIDE_ON_GRAPH});
                if (!IsFunctionSymbolKind(r.kind)) Grey(m, {ZEP_ID_LINK_UNDETECTED});
            } else {
                Grey(m, {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED});
            }
        } else {
            // Kinds 5 and 3 pass the container test below, so their own limits have to be set
            // apart from it.
            if (r.kind == 5) Grey(m, {ZEP_ID_CLASS_RELATION_GRAPH});
            if (r.kind == 3) Grey(m, {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST});
            if (!container(r.kind)) {
                if (functionOrData(r.kind)) {
                    if (!r.shownInCallGraph) Grey(m, {ZEP_ID_HIDE_ON_GRAPH});
                } else {
                    Grey(m, {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH});
                }
            }
            if (!IsFunctionSymbolKind(r.kind)) Grey(m, {ZEP_ID_LINK_UNDETECTED});
        }
    }
    return m;
}

// ---- the tree's menu and commands ----

using namespace treelist;

namespace {

CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }
bool Compare() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

// Takes a folded kind. Rows of these kinds are what RowsForHiding gathers below a container.
bool IsHideWalkKind(unsigned folded) {
    return (folded >= 14 && folded <= 21) || (folded >= 24 && folded <= 30) ||
           (folded >= 66 && folded <= 69) || (folded >= 73 && folded <= 76) || (folded >= 79 && folded <= 83);
}
// Raw kinds that the walk goes down into. Kinds 3 and 4 are not among them, though RowsForHiding
// accepts them as a selected starting point.
bool IsWalkContainer(unsigned k) { return (k >= 5 && k <= 8) || k == 48; }

}  // namespace

// Needs a selection of exactly one item other than the project. kind and nameId are set as soon as
// there is a record, even if the result is then false, and the list jumps rely on them. pairFlag
// turns off the shortcut for level 0 rows; MakeMenuInput sets it for the class tree.
bool metrics_file_tree_view::GetSelectedSourceInfo(MetricsSourcePosition& out, bool build1,
                                                   bool pairFlag) const {
    const std::vector<HTREEITEM> selected = SelectedItems();
    if (selected.size() != 1 || selected.front() == m_projectItem) return false;
    const tag_TreeDataMetricsFile* r = RecordOf(selected.front(), build1 ? 0 : 1);
    if (!r) return false;
    out.kind = r->kind;
    out.nameId = r->nameId;
    // A source row names the file itself, so the path is its name and the line is 0. nodeId is not
    // set here, and a diff pair asks for the node ids of both sides.
    if (r->level == 0 && !pairFlag) {
        const char16_t* t = CZpProgram::IdToStrW(r->nameId);
        out.file = t ? t : u"";
        out.line = 0;
        return true;
    }
    // This build-1 record only repeats a build-2 symbol. Its node id belongs to build 2, so build
    // 1 must not be asked for the declaration.
    if (build1 && r->onlyInBuild2) return false;
    out.nodeId = r->nodeId;
    const char* file = nullptr;
    int line = 0;
    // nodeId is already stored at this point, so node1 or node2 can be true in the menu input
    // while the matching position is false.
    if (!Build(build1 ? 0 : 1).GetDeclFileAndLine(r->nodeId, file, line) || !file || !*file) return false;
    out.file = platform::Utf8ToUtf16(file);
    out.line = line;
    return true;
}

// Gives one row for each selected item that has a usable record, leaving out the project item. If
// records is given, the two results run in step: entry i there is the record behind row i.
std::vector<MetricsMenuRow> metrics_file_tree_view::CollectMenuRows(
    std::vector<const tag_TreeDataMetricsFile*>* records) const {
    std::vector<MetricsMenuRow> rows;
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* classGraph = table ? table->ClassGraph() : nullptr;
    for (HTREEITEM item : SelectedItems()) {
        if (item == m_projectItem) continue;
        const tag_TreeDataMetricsFile* r = RecordOf(item, 0);
        if (!r) continue;
        auto named = [](const tag_TreeDataMetricsFile* x) {
            const char* t = x ? CZpProgram::IdToStr(x->nameId) : nullptr;
            return t && *t;
        };
        // Below level 0 a nameless build-1 record gives way to the build-2 one, and the item is
        // dropped when that has no name either. Level 0 rows are taken as they are.
        if (r->level >= 1 && !named(r)) {
            r = RecordOf(item, 1);
            if (!named(r)) continue;
        }
        MetricsMenuRow row;
        row.kind = r->kind;
        row.hasNode = r->nodeId != 0;
        row.hasNameId = r->nameId != 0;
        if (CGraphNode* node = WholeCallGraphNode(r->nameId)) {
            row.inCallGraph = true;
            // Being in the graph and being shown are two things: a hidden function can still be
            // excluded but not hidden again.
            row.shownInCallGraph = !(node->flags & CGraphNode::kHidden);
        }
        row.classGraphExists = classGraph != nullptr;
        row.inClassGraph = classGraph && classGraph->FindNode(r->nameId);
        rows.push_back(row);
        if (records) records->push_back(r);
    }
    return rows;
}

// p1 and p2 are results too, and RunMenuCommand acts on the positions found here. Outside compare
// mode p2 is not filled, and position2 and diffPair are not set.
MetricsMenuInput metrics_file_tree_view::MakeMenuInput(MetricsSourcePosition& p1,
                                                       MetricsSourcePosition& p2) const {
    MetricsMenuInput in;
    in.compare = Compare();
    QString program, arguments;
    // Just the answer whether an editor is available is used; the two strings are only there for
    // the call.
    in.editor = GetExternalEditorOption(program, arguments);
    in.classTree = IsClassTree();
    in.position1 = GetSelectedSourceInfo(p1, true, in.classTree);
    if (in.compare) {
        in.position2 = GetSelectedSourceInfo(p2, false, in.classTree);
        in.diffPair = in.position1 && in.position2 && p1.nodeId && p2.nodeId;
    }
    in.kind1 = p1.kind;
    in.kind2 = p2.kind;
    in.node1 = p1.nodeId != 0;
    in.node2 = p2.nodeId != 0;
    in.rows = CollectMenuRows(nullptr);
    return in;
}

void metrics_file_tree_view::RunContextMenu(const QPoint& at) {
    MetricsSourcePosition p1, p2;
    const MetricsMenuInput in = MakeMenuInput(p1, p2);
    const std::vector<MenuEntry> entries = PrepareMetricsTreeMenu(in);
    if (entries.empty()) return;
    QMenu menu(this);
    BuildQMenu(entries, &menu);
    // The action's data holds the command id. Closing the menu without a choice gives null and
    // runs nothing.
    if (QAction* chosen = menu.exec(at)) RunMenuCommand(chosen->data().toUInt());
}

// Takes the names from the build-1 records and does not drop repeats.
std::vector<std::uint64_t> metrics_file_tree_view::CollectSelectedNameIds() const {
    std::vector<std::uint64_t> ids;
    for (HTREEITEM item : SelectedItems())
        if (const tag_TreeDataMetricsFile* r = RecordOf(item, 0)) ids.push_back(r->nameId);
    return ids;
}

// False when no selected item has a record or when the level dialog is cancelled. If levels are
// not asked for, both depths go out as -2.
bool metrics_file_tree_view::ShowImpactGraph(bool separate, bool askLevels, bool withoutGraph) {
    const std::vector<std::uint64_t> ids = CollectSelectedNameIds();
    if (ids.empty()) return false;
    int caller = -2, callee = -2;
    if (askLevels && !AskCallGraphLevels(caller, callee)) return false;
    ZEPNotify_ViewPopUpCallGraphAllParam param;
    param.nodeIds = ids;
    param.callerDepth = caller;
    param.calleeDepth = callee;
    param.pane = withoutGraph ? 1 : 0;
    RequestImpactGraphs(param, separate);
    return true;
}

// Turns the selection into the rows to hide or exclude. A selected container stands for the rows
// below it and is not taken itself. Rows that share a name id are returned once, as the first one
// found.
std::vector<const tag_TreeDataMetricsFile*> metrics_file_tree_view::RowsForHiding() const {
    std::vector<const tag_TreeDataMetricsFile*> collected, out;
    CollectMenuRows(&collected);
    std::set<std::uint64_t> seen;
    auto take = [&](const tag_TreeDataMetricsFile* r) {
        if (r && seen.insert(r->nameId).second) out.push_back(r);
    };
    // A std::function, because the walk calls itself for nested containers. It visits the given
    // item and its following siblings, so it is started with a first child.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM first) {
        for (HTREEITEM c = first; c; c = m_tree.GetNextSiblingItem(c)) {
            const tag_TreeDataMetricsFile* r = RecordOf(c, 0);
            if (!r) continue;
            const unsigned folded = FoldSymbolKind(r->kind);
            if (IsHideWalkKind(folded))
                take(r);
            else if (IsWalkContainer(r->kind))
                walk(m_tree.GetChildItem(c));
        }
    };
    for (const tag_TreeDataMetricsFile* r : collected) {
        if ((r->kind >= 3 && r->kind <= 8) || r->kind == 48) {
            // A collected record does not know its tree item, so the item is found by comparing
            // record addresses. Each selected container costs a pass over the whole map.
            for (const auto& [item, index] : m_treeMap[0])
                if (&m_records[0][index] == r) walk(m_tree.GetChildItem(item));
        } else if (IsFunctionSymbolKind(r->kind) || IsDataSymbolKind(r->kind)) {
            take(r);
        }
    }
    return out;
}

// Works on the selection as it is now, not on what the menu was built from. The source, editor and
// diff commands check their conditions again, so without a position they do nothing.
void metrics_file_tree_view::RunMenuCommand(unsigned command) {
    MetricsSourcePosition p1, p2;
    const MetricsMenuInput in = MakeMenuInput(p1, p2);
    auto openSource = [](const MetricsSourcePosition& p, bool build1, bool editor) {
        ZEPNotify_SourcePosition position;
        position.path = QString::fromStdU16String(p.file);
        position.line = p.line;
        OpenSourcePopUp(p.nodeId, position, build1, editor);
    };
    // Build 2's position when it has a name id, flag 0; else build 1's, flag 1.
    const bool useSecond = p2.nameId != 0;
    const MetricsSourcePosition& jump = useSecond ? p2 : p1;
    const int flag = useSecond ? 0 : 1;
    switch (command) {
        case ZEP_ID_PROGRAM_VIEW:
            if (in.position1) openSource(p1, true, false);
            break;
        case ZEP_ID_PROGRAM_VIEW_2:
            if (in.position2) openSource(p2, false, false);
            break;
        case ZEP_ID_EXTERNAL_EDITOR:
            if (in.position1) openSource(p1, true, true);
            break;
        case ZEP_ID_EXTERNAL_EDITOR_2:
            if (in.position2) openSource(p2, false, true);
            break;
        case ZEP_ID_PROGRAM_DIFF_VIEW:
            if (in.diffPair) {
                ZEPNotify_DifferViewPopUpSourceParam d;
                d.path1 = QString::fromStdU16String(p1.file);
                d.path2 = QString::fromStdU16String(p2.file);
                d.node1 = p1.nodeId;
                d.node2 = p2.nodeId;
                // Only build 1's line is set in the request, while paths and nodes are given for
                // both builds.
                d.line1 = p1.line;
                SendListNotify<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(
                    (std::vector<ZEPNotify_DifferViewPopUpSourceParam>{d}), ZEP_OBSERVER_MAINFRAME);
            }
            break;
        case ZEP_ID_IMPACT_ONE_VIEW_LEVEL:
            ShowImpactGraph(false, true, false);
            break;
        case ZEP_ID_IMPACT_OWN_VIEW_LEVEL:
            ShowImpactGraph(true, true, false);
            break;
        case ZEP_ID_IMPACT_ONE_VIEW_GRAPH:
            ShowImpactGraph(false, false, false);
            break;
        case ZEP_ID_IMPACT_OWN_VIEW_GRAPH:
            ShowImpactGraph(true, false, false);
            break;
        case ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH:
            ShowImpactGraph(false, false, true);
            break;
        case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH:
            ShowImpactGraph(true, false, true);
            break;
        case ZEP_ID_CLASS_RELATION_GRAPH:
            if (jump.nameId)
                SendListNotify<ZEP_NOTIFY_FIND_RELATION_NODES>(FindListParamOfBuild(flag, {jump.nameId}),
                                                               ZEP_OBSERVER_CLASS_RELATION_GRAPH);
            break;
        case ZEP_ID_COPY_ITEM:
        case ZEP_ID_COPY_ROWS:
            // The row command copies the selected rows, the item command the text of the caret
            // item.
            CopyToClipboard(command == ZEP_ID_COPY_ROWS);
            break;
        case ZEP_ID_CSV_EXPORT:
            FileOutSelectedItems();
            break;
        case ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS:
            FileOutAllFunc();
            break;
        case ZEP_ID_JUMP_FUNCTION_LIST:
            if (MetricsMenuJumpsToGroup(in)) {
                // Build 1's node comes first here, unlike jump, which prefers build 2. The list is
                // searched for the name id of the group, not of the selected symbol.
                const bool first = p1.nodeId != 0;
                const ZpSymNode* node = nullptr;
                CZpProgram& program = Build(first ? 0 : 1);
                if (program.GetSymNodePtrById(first ? p1.nodeId : p2.nodeId, node) && node)
                    if (const ZpParentNode* group = program.GetSameAdrGroupNode(*node))
                        SendListNotify<ZEP_NOTIFY_FIND_LIST>(
                            FindListParamOfBuild(first, {group->group.nameId}),
                            ZEP_OBSERVER_SAME_ADDRESS_LIST);
            } else if (jump.nameId && IsFunctionSymbolKind(jump.kind)) {
                SendListNotify<ZEP_NOTIFY_FIND_LIST>(FindListParamOfBuild(flag, {jump.nameId}),
                                                     ZEP_OBSERVER_FUNCTION_LIST);
            }
            break;
        case ZEP_ID_JUMP_CLASS_LIST:
            if (jump.nameId)
                SendListNotify<ZEP_NOTIFY_FIND_CLASS_LIST>((FindListParamOfBuild(flag, {jump.nameId})),
                                                           ZEP_OBSERVER_CLASS_LIST);
            break;
        case ZEP_ID_HIDE_ON_GRAPH: {
            std::vector<std::uint64_t> ids;
            for (const tag_TreeDataMetricsFile* r : RowsForHiding()) ids.push_back(r->nameId);
            if (!ids.empty()) SendListNotify<ZEP_NOTIFY_SELECT_NODES>((ids), ZEP_OBSERVER_ALL);
            break;
        }
        case ZEP_ID_EXCLUDE_FROM_GRAPH: {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
            // Excluding hands name id and node id to the project, while hiding above sends name
            // ids alone to the observers.
            for (const tag_TreeDataMetricsFile* r : RowsForHiding()) pairs.emplace_back(r->nameId, r->nodeId);
            if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
            break;
        }
        case ZEP_ID_LINK_UNDETECTED: {
            const std::vector<HTREEITEM> selected = SelectedItems();
            // Acts on the first selected item. The dialog is a callback that may be unset, hence
            // the test before the call.
            const tag_TreeDataMetricsFile* r = selected.empty() ? nullptr : RecordOf(selected.front(), 0);
            if (r && ListAssociationDialog()) ListAssociationDialog()(r->nodeId, r->nameId);
            break;
        }
        default:
            break;
    }
}

// Writes one line per selected item, ended by CRLF. A level 2 record with the caption Foo gives
// two tabs and then "Foo" with its quotes; an item without a record gives its displayed text
// without tabs or quotes. Returns the number of lines written.
int metrics_file_tree_view::CopySelectedTreeRows(std::u16string& out) const {
    int count = 0;
    for (HTREEITEM item : SelectedItems()) {
        if (const tag_TreeDataMetricsFile* r = RecordOf(item, 0))
            out += std::u16string(r->level, u'\t') + u"\"" + CaptionOf(*r) + u"\"";
        else if (const WCHAR* t = m_tree.GetItemText(item, 0))
            out += t;
        out += u"\r\n";
        ++count;
        // Stops only when both limits are passed, so a huge text of 20000 rows or fewer is still
        // collected whole.
        if (out.size() > 1073641823u && count > 20000) break;
    }
    return count;
}

// True once a text has gone to the clipboard. False when the user declines a large copy, or when
// there is no caret item or tree core to read from.
bool metrics_file_tree_view::CopyToClipboard(bool rows) {
    if (rows) {
        std::u16string text;
        // The text is built before the question is asked, because the count in the question comes
        // out of building it.
        const int count = CopySelectedTreeRows(text);
        if (CCommonView::ConfirmManyItems(count) != 1) return false;
        CopyTextToClipboard(QString::fromStdU16String(text));
        return true;
    }
    const auto caret = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!caret || !m_tree.Core()) return false;
    CopyTextToClipboard(QString::fromStdU16String(m_tree.Core()->DisplayText(std::uint32_t(caret), 0)));
    return true;
}
