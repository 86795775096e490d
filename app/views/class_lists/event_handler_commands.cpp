// The event handler list's context menu as a function of the selection, and
// its commands.
#include "views/class_lists/event_handler_view.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/ctreelistctrl.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/class_lists/class_display_commands.h"
#include "views/kits/lists/class_list_helpers.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

#include <functional>
#include <unordered_set>

using namespace treelist;

namespace {

// What one row allows of the three menu commands; everything starts off, so a row without a usable
// symbol enables nothing.
struct Switches {
    bool hide = false, exclude = false, associate = false;
};

// Works out the switches of one row. The symbol is first replaced by its same-address group where
// there is one, so the kind and name id tested below are those of the group. A null result leaves
// all three switches off.
Switches RowSwitches(const ZpSymNode* s, CZpProgram& program) {
    Switches out;
    s = SameAddressGroupOrSelf(s, program);
    if (!s) return out;
    // Event instances get hide and exclude without a call graph lookup, and never associate.
    // PrepareContextMenu takes hide and exclude back when the instance turns out to have a field.
    if (s->kind == ZK_EVTINS) {
        out.hide = out.exclude = true;
        return out;
    }
    const bool method = IsFunctionSymbolKind(s->kind);
    if (method || IsDataSymbolKind(s->kind) || s->kind == ZK_AFN || s->kind == ZK_UAFN) {
        // Hide and exclude need a node in the whole call graph. Hide is on while the node is not
        // yet hidden, exclude while the name id is not yet in the exclusion list, so an already
        // hidden but not excluded function gives hide off, exclude on.
        if (CGraphNode* node = WholeCallGraphNode(s->nameId)) {
            out.hide = !(node->flags & CGraphNode::kHidden);
            out.exclude = !ListExclusions().isIdExcluded(s->nameId);
        }
        // Set outside the node test: a function without a graph node can still be associated,
        // while data symbols cannot.
        out.associate = method;
    }
    return out;
}

}  // namespace

// Starts from the full menu and greys or removes what the selection does not support. It also
// stores m_menu and the instance field members, which RunMenuCommand reads later, so it has to run
// before a command of that menu does.
std::vector<MenuEntry> CEventHandlerView::PrepareContextMenu() {
    const bool compare = IsComparison();
    std::vector<MenuEntry> m = LoadMenuEntries(compare ? 398 : 399);
    ResolveMenuSelection(*this, m_menu);
    const MenuSelection& sel = m_menu;
    PrepareListMenuHead(*this, m, sel);
    InsertListMenuEntryBefore(m, ZEP_ID_LINK_UNDETECTED, MenuEntry{ZEP_ID_LINK_EVENT_HANDLERS, LoadTermString(9114)});
    UpdateExcludeMenuEntry(m);
    // Cleared for every menu, so that a field found for an earlier selection is not used by this
    // one. m_instanceField keeps its old value and counts only while this flag is set.
    m_instanceHasField = false;
    const unsigned kind = sel.record.kind;
    if (sel.has) {
        if (IsFunctionSymbolKind(kind) || sel.group) {
            // A name id of 0 gives the function list nothing to look up.
            if (!sel.record.nameId) GreyListMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
            if (sel.group) MarkGroupJump(m);
            GreyListMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
        } else if (IsDataSymbolKind(kind) || kind == ZK_EVTINS) {
            GreyListMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST);
        } else {
            // Kinds that are neither function, data nor event instance lose the jumps entirely
            // instead of having them greyed.
            for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST}) RemoveMenuEntry(m, id);
        }
    }
    std::vector<std::uint64_t> methods;
    const bool anyMethod = GetSelectedMethodIds(methods) != 0;
    if (!anyMethod) {
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        DisableShowInOneViewMenu(m);
    }
    const bool left = LeftActive();
    CZpProgram& program = Build(left ? 0 : 1);
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, left);
    if (rows.empty()) {
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_LINK_EVENT_HANDLERS}) GreyListMenuEntry(m, id);
        RemoveMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
    } else if (rows.size() == 1) {
        const ZpSymNode* s = rows.front()->GetSymbol(left);
        // A single selected method that is missing from the whole call graph cannot be drawn, so
        // the graph commands go too, whatever RowSwitches says about the row.
        if (anyMethod && !(s && WholeCallGraphNode(s->nameId))) {
            DisableShowInOneViewMenu(m);
            for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) GreyListMenuEntry(m, id);
        }
        const Switches sw = RowSwitches(s, program);
        if (!sw.hide) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!sw.exclude) GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
        if (!sw.associate) GreyListMenuEntry(m, ZEP_ID_LINK_UNDETECTED);
        if (s && s->kind == ZK_EVTINS && program.reader()) {
            std::uint64_t field = 0;
            // An instance held by a field passes its jumps on to that field. Hide and exclude,
            // which RowSwitches had switched on for the instance, are greyed again; without a
            // field they stay and the variable jump is greyed instead.
            if (program.GetFieldForEventInstances(s->m_Id, field)) {
                ZpSymNode node;
                m_instanceHasField = true;
                // If the field's node cannot be read the id becomes 0 while m_instanceHasField
                // stays true.
                m_instanceField = program.GetSymNodeById(field, node) ? node.nameId : 0;
                for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) GreyListMenuEntry(m, id);
            } else {
                GreyListMenuEntry(m, ZEP_ID_JUMP_VARIABLE_LIST);
            }
        }
    } else {
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        GreyListMenuEntry(m, ZEP_ID_LINK_UNDETECTED);
        for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST}) RemoveMenuEntry(m, id);
        // With several rows, one that allows a command is enough to keep it: of three rows with
        // hide off, off, on, hide stays enabled.
        bool anyHide = false, anyExclude = false;
        for (const tag_TreeDataCommon* r : rows) {
            const Switches sw = RowSwitches(r->GetSymbol(left), program);
            anyHide = anyHide || sw.hide;
            anyExclude = anyExclude || sw.exclude;
        }
        if (!anyHide) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!anyExclude) {
            GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
            GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        }
    }
    // The association needs an event of the selection that something raises.
    bool raised = false;
    std::vector<CTreeListCtrl*> panes{left ? &LeftPane() : &RightPane()};
    // A comparison looks at the selection of both panes, each against its own build.
    if (compare) panes.push_back(left ? &RightPane() : &LeftPane());
    for (CTreeListCtrl* pane : panes) {
        const bool paneBuild1 = pane == &LeftPane();
        for (const tag_TreeDataCommon* r : SelectedListRows(*this, paneBuild1)) {
            const tag_TreeDataCommon* top = r;
            // Climbs to the depth 0 row above the selected one. The start index comes from pointer
            // arithmetic, so r must point into Rows(). For row 7 below row 5 below row 2 at depth
            // 0, i goes 7, 5, 2 and top ends at row 2.
            for (std::int64_t i = r - Rows().data(); top->depth != 0 && ZEPCListView::Links().HasParent(i);) {
                i = ZEPCListView::Links().ParentOf(i);
                top = &Rows()[size_t(i)];
            }
            const ZpSymNode* event = r->GetSymbol(paneBuild1);
            // The row's own symbol is preferred if it is an event; otherwise the top row's is
            // tried, so selecting a handler under an event counts for that event.
            if (!event || (event->kind != ZK_EVT && event->kind != ZK_EVTREF)) event = top->GetSymbol(paneBuild1);
            if (!event || (event->kind != ZK_EVT && event->kind != ZK_EVTREF)) continue;
            CZpProgram& p = Build(paneBuild1 ? 0 : 1);
            const ZpNodeList* callers = p.reader() ? p.GetNCallerForEvent(event->m_Id) : nullptr;
            raised = raised || (callers && callers->GetSize() > 0);
        }
    }
    if (!raised) GreyListMenuEntry(m, ZEP_ID_LINK_EVENT_HANDLERS);
    return m;
}

// Commands common to the lists are tried first, and the switch sees just those that
// RunSharedListCommand did not take.
void CEventHandlerView::RunMenuCommand(unsigned id) {
    if (RunSharedListCommand(*this, id, m_menu)) return;
    const bool left = LeftActive();
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, left);
    const tag_TreeDataCommon* first = rows.empty() ? nullptr : rows.front();
    const bool instance = first && first->GetSymbol(left) && first->GetSymbol(left)->kind == ZK_EVTINS;
    // The build index is 0 for build 1 and 1 otherwise. The id is meaningful only when
    // m_instanceHasField is set, which the cases below check before sending.
    const ZEPNotify_FindListParam field{m_menu.build1 ? 0 : 1, {m_instanceField}};
    switch (id) {
        case ZEP_ID_JUMP_VARIABLE_LIST:
            // Ordinary rows search for the selection itself, an event instance for its field. An
            // instance without a field sends nothing.
            if (!instance) PostFindForSelection(ZEP_NOTIFY_FIND_LIST, ZEP_OBSERVER_VARIABLE_LIST);
            else if (m_instanceHasField)
                SendListNotify<ZEP_NOTIFY_FIND_LIST>((field), ZEP_OBSERVER_VARIABLE_LIST);
            break;
        case ZEP_ID_JUMP_CLASS_LIST:
            if (!instance) PostFindForSelection(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST);
            else if (m_instanceHasField)
                SendListNotify<ZEP_NOTIFY_FIND_CLASS_LIST>((field), ZEP_OBSERVER_CLASS_LIST);
            break;
        case ZEP_ID_LINK_UNDETECTED:
            if (const ZpSymNode* s = first ? first->GetSymbol(left) : nullptr)
                if (ListAssociationDialog()) ListAssociationDialog()(s->m_Id, s->nameId);
            break;
        case ZEP_ID_LINK_EVENT_HANDLERS: OpenAssociationDialog(false); break;
        default: break;
    }
}
