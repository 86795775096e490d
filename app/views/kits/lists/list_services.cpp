// A list's part in the notification traffic and the services on its
// selection: finds, showing a row found elsewhere, ids for the call graph,
// the file relation view and the other lists.
#include "views/kits/lists/list_rows.h"
#include "core/zep_payload.h"

#include <QApplication>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/ctreelistctrl.h"
#include "views/kits/dialogs/level_select.h"
#include "controls/treelist/treelist_pair.h"
#include "framework/zep_messages.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"

using namespace treelist;

namespace {

template <ZEPNotifyID Id, class T>
void Send(const T& payload, int target) {
    ZEPSubject::Instance().Notify<Id>(payload, target, false, 0);
}

bool IsDetectedData(unsigned kind) { return IsDataSymbolKind(kind) && !IsUndetectedDataSymbolKind(kind); }
}  // namespace

// A one-pane list has no m_right, so its left pane always counts as active; with two panes the
// right one is asked. A false answer therefore proves that m_right exists, which is why ActivePane
// and ShowSelectionInFileRelationView can dereference it without a test.
bool ZEPCListView::LeftPaneActive() { return !m_right || !m_right->Send(TLM_ISACTIVEPANE); }

CTreeListCtrl& ZEPCListView::ActivePane() { return LeftPaneActive() ? *m_left : *m_right; }

// Hands the held notifications back to OnZEPNotify in the order they came. m_exportRunning must be
// cleared before the call: while it is set, OnZEPNotify puts each entry back at the end of m_held
// and this loop would not end.
void ZEPCListView::RunHeldNotifications() {
    while (!m_held.empty()) {
        // The entry is moved out and popped before it is handled, so no reference into the queue
        // is alive if the handling adds to m_held.
        auto [id, payload] = std::move(m_held.front());
        m_held.pop_front();
        OnZEPNotify(id, payload);
    }
}

// During an export a notification is only queued, as a copy, because payload is just a reference
// to the sender's object. Otherwise OnListNotify has the first chance, and the switch sees only
// what it leaves.
void ZEPCListView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (m_exportRunning) {
        // The export worker reads the rows and items: whatever could change
        // them waits until it has ended.
        m_held.emplace_back(id, payload);
        return;
    }
    ZepNotifyTrace trace(id, "ZEPCListView::OnZEPNotify");
    if (OnListNotify(id, payload)) return;
    // The mutex is recursive, so a handler that leads back here on the same thread does not block
    // itself.
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    switch (id) {
        case ZEP_NOTIFY_OPTION_UPDATE: {
            int result = 0;
            // The answers of all changed keys are combined as bits, so one batch costs at most one
            // rebuild. For example, answers 1 and 3 give 1 | 3 = 3: the items are collected anew
            // and the list is rebuilt once, while 1 alone rebuilds from what is already collected.
            for (const ZepOptionKey& key : ChangedOptionKeyList(payload)) result |= OnOptionUpdate(key);
            if (result == 1) {
                RebuildList();
            } else if (result == 3) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                // The copy has to be taken before CollectItems runs, and only the first time:
                // m_savedCopyExists keeps a later option change from replacing it with newer rows.
                if (!m_savedCopyExists && m_copyRequested) {
                    ClearPaneItems();
                    m_savedRows = m_rows;
                    m_savedLinks = m_links;
                    m_savedCopyExists = true;
                }
                CollectItems();
                RebuildList();
                QApplication::restoreOverrideCursor();
            }
            break;
        }
        case ZEP_NOTIFY_FIND:
            FindNext(ZepPayload<ZEP_NOTIFY_FIND>(payload));
            break;
        case ZEP_NOTIFY_COMMAND_PROCESS: {
            const auto& p = ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS>(payload);
            const int result = MakeBatchCsvPath(p.listReportFolder);
            // A file that could not be written still counts as an answer, marked as failed.
            PostBatchListAnswer(p.mainFrame, std::uintptr_t(m_listKind), BatchCsvPath(p.listReportFolder), result >= 0);
            break;
        }
        case ZEP_NOTIFY_LIST_48: RefreshSummary(); break;
        case ZEP_NOTIFY_FIND_LIST:
            ShowFoundItem(ZepPayload<ZEP_NOTIFY_FIND_LIST>(payload));
            break;
        default: break;
    }
}

// Searches the active pane from the caret item, or from the first top-level item when there is no
// caret. An empty pane ends the search without any effect.
void ZEPCListView::FindNext(const findParam& param) {
    CTreeListCtrl& pane = ActivePane();
    HTREEITEM start = HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!start) start = pane.GetChildItem(TVI_ROOT);
    if (!start) return;
    // The find record points into this string, so it must outlive each call of the lambda below.
    const std::u16string text = param.text.toStdU16String();
    auto find = [&](HTREEITEM from, bool forward) {
        CommonFindRecord record;
        record.matchCase = param.matchCase;
        record.backwards = forward;  // the control's direction bit means "forward"
        record.wildcard = param.useWildcards;
        record.wholeTree = param.searchIntoChildren;
        TVFIND f;
        f.uFlags = FindTreeFlags(record);
        f.uColumn = 0;
        f.pText = text.c_str();
        return HTREEITEM(pane.Send(TLM_FINDITEM, from, &f));
    };
    if (const HTREEITEM found = find(start, param.searchDown)) {
        // The old selection is dropped before the hit is selected, except while the exclusion
        // dialog is visible; then the start row stays selected too.
        if (!ListExclusions().isExclusionDialogVisible()) pane.SetItemState(start, 0, 0, TVIS_SELECTED);
        pane.Send(TLM_SELECTCELL, 0, LPARAM(found));
        m_pair->SyncScroll(&pane);
        return;
    }
    // Nothing else matched, but the start row may itself be the only hit. To test that, the search
    // is repeated forward from the item before it: if it lands on start again, the row is right
    // already and only the other pane has to follow.
    const HTREEITEM before = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 2, LPARAM(start)));
    if (before && find(before, true) == start) m_pair->SyncScroll(&pane);
}

// Walks down the tree along nodeIds, which run from the innermost symbol to the outermost, so they
// are used up from the back. With {member, class}, the class row is looked for first, then the
// member among its children. Returns 0 for an empty path or as soon as one level has no match.
HTREEITEM ZEPCListView::FindItemByIdPath(const ZEPNotify_FindListParam& param) {
    const bool left = param.secondBuild == 0 || !m_right;
    CTreeListCtrl& pane = left ? *m_left : *m_right;
    std::vector<std::uint64_t> ids = param.nodeIds;
    if (ids.empty()) return 0;
    HTREEITEM current = pane.GetNextSiblingItem(pane.GetChildItem(TVI_ROOT));
    std::uint64_t target = ids.back();
    bool inGroup = false;
    auto symbolOf = [&](HTREEITEM item) -> const ZpSymNode* {
        const tag_TreeDataCommon* row = RowOf(pane, item);
        return row ? row->GetSymbol(left) : nullptr;
    };
    while (current) {
        const ZpSymNode* s = symbolOf(current);
        // A group row is not part of the id path, so the search steps into its children without
        // using up an id. inGroup remembers this, so that the end of the group is not taken for
        // the end of the level.
        if (s && s->kind == ZK_GRP) {
            const HTREEITEM child = pane.GetChildItem(current);
            current = child ? child : pane.GetNextSiblingItem(current);
            inGroup = true;
            if (!current) return 0;
            s = symbolOf(current);
        }
        if (s && s->nameId == target) {
            ids.pop_back();
            if (ids.empty()) return current;
            HTREEITEM child = pane.GetChildItem(current);
            // The children of a changed pair may hang under only one of its two rows. If the
            // matching row has none, the next row is tried, provided it carries the same name id.
            // If neither has children, current becomes 0 and the search ends without a result.
            if (child) {
                m_pair->ExpandItem(current);
            } else if (const HTREEITEM twin = pane.GetNextSiblingItem(current)) {
                const ZpSymNode* t = symbolOf(twin);
                if (t && t->nameId == s->nameId) {
                    m_pair->ExpandItem(twin);
                    child = pane.GetChildItem(twin);
                }
            }
            current = child;
            target = ids.back();
            inGroup = false;
            continue;
        }
        const HTREEITEM next = pane.GetNextSiblingItem(current);
        if (next) {
            current = next;
        } else if (inGroup) {
            // The group's children are used up: the search goes back to the parent row and on with
            // the sibling after it.
            const HTREEITEM parent = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(current)));
            current = parent ? pane.GetNextSiblingItem(parent) : 0;
            inGroup = false;
        } else {
            return 0;
        }
    }
    return 0;
}

// The view is brought to the front even when the item was not found; only the scrolling and the
// selection depend on a hit.
void ZEPCListView::ShowFoundItem(const ZEPNotify_FindListParam& param) {
    const bool first = param.secondBuild == 0 || !m_right;
    if (const HTREEITEM item = FindItemByIdPath(param)) {
        m_pair->EnsureVisible(item);
        m_pair->DeselectItems(0, first);
        m_pair->SelectItem(item, first);
    }
    Send<ZEP_NOTIFY_SHOW_VIEW_COMMAND>((unsigned(m_viewId)), ZEP_OBSERVER_MAINFRAME);
}

// Sends the caret row's symbol as a path of a single id, so the receiver can match it only at the
// outermost level of its search. Rows without a symbol or with name id 0 send nothing.
void ZEPCListView::PostFindForSelection(ZEPNotifyID id, int target) {
    const bool left = LeftPaneActive();
    CTreeListCtrl& pane = ActivePane();
    const tag_TreeDataCommon* row = RowOf(pane, HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)));
    const ZpSymNode* s = row ? row->GetSymbol(left) : nullptr;
    if (!s || !s->nameId) return;
    ZEPNotify_FindListParam param;
    param.secondBuild = left ? 0 : 1;
    param.nodeIds = {s->nameId};
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST>(id, param, target,
                                                                                         false, 0);
}

// Calls visit for each selected row that has something to show in this pane, with the build its
// symbol belongs to. The next row is looked up from the current one after visit returns, so visit
// must not delete that item or change the selection.
void ZEPCListView::ForEachSelectedRow(CTreeListCtrl& pane, bool left,
                                      const std::function<void(HTREEITEM item, bool build1)>& visit) {
    for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n)))) {
        const tag_TreeDataCommon* row = RowOf(pane, n);
        if (!row) continue;
        // The pane normally decides the build. A row lacking this pane's build is skipped, unless
        // it exists in the other build alone: an added row in the left pane is visited as build 2,
        // a deleted row in the right pane as build 1.
        bool build1 = left;
        if (left && (!row->node1 || IsBuild2Only(*row))) {
            if (row->rowType != kListRowAdded) continue;
            build1 = false;
        } else if (!left && (!row->node2 || IsBuild1Only(*row))) {
            if (row->rowType != kListRowDeleted) continue;
            build1 = true;
        }
        visit(n, build1);
    }
}

// Appends to ids without clearing it, keeping the selection order and dropping ids already there.
// The return value is the size of the whole vector, not the number added.
int ZEPCListView::GetSelectedIds(std::vector<std::uint64_t>& ids) {
    const bool left = LeftPaneActive();
    ForEachSelectedRow(ActivePane(), left, [&](HTREEITEM n, bool build1) {
        std::uint64_t id = 0;
        if (ResolveGraphId(n, build1, id, left) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    });
    return int(ids.size());
}

// Finds the id under which the row's symbol stands in the call graph. On false, id is left
// untouched, so callers must test the result.
bool ZEPCListView::ResolveGraphId(HTREEITEM item, bool build1, std::uint64_t& id, bool leftPane) {
    CTreeListCtrl& pane = leftPane ? *m_left : *m_right;
    const tag_TreeDataCommon* row = RowOf(pane, item);
    if (!row) return false;
    const ZpSymNode* s = row->GetSymbol(build1);
    // The old row of a changed pair still has to yield the new build's symbol when build 2 is
    // asked for.
    if (row->rowType == kListRowChangedOld && !build1) s = row->node2;
    if (!s) return false;
    if (IsFunctionSymbolKind(s->kind)) {
        id = s->nameId;
        // A clone paired with its function of the other build (f.part.0 and
        // f) is one node of the graph, under build 1's name.
        if (s == row->node2 && row->node1 && IsFunctionSymbolKind(row->node1->kind)) id = row->node1->nameId;
        if (s->kind != ZK_IFN) {
            // Functions sharing one address are reduced to the id of one side. This runs after the
            // clone rule above, so it starts from build 1's name where that applies. Without a
            // table or a pair the id stays as it is.
            if (CCallGraphTable* table = CCallGraphTable::Instance())
                if (CGraphNode* side = table->GetSameAddressPairSide(id, build1)) id = side->nameId;
        }
        return true;
    }
    if (IsDetectedData(s->kind) || s->kind == ZK_PRP || s->kind == ZK_EVT || s->kind == ZK_AFN ||
        s->kind == ZK_UAFN) {
        id = s->nameId;
        return true;
    }
    const unsigned folded = FoldSymbolKind(s->kind);
    // These kinds have no id of their own here and are represented by the nearest ancestor row
    // that is detected data. Without such an ancestor the row resolves to nothing.
    if (folded >= 10 && folded <= 12) {
        for (HTREEITEM p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(item))); p;
             p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(p)))) {
            const tag_TreeDataCommon* up = RowOf(pane, p);
            const ZpSymNode* v = up ? up->GetSymbol(leftPane) : nullptr;
            if (v && IsDetectedData(v->kind)) {
                id = v->nameId;
                return true;
            }
        }
    }
    return false;
}

// True means that the command was one of these, even if an empty selection or a cancelled dialog
// kept it from opening anything.
bool ZEPCListView::RunImpactCommand(unsigned id) {
    switch (id) {
        case ZEP_ID_IMPACT_ONE_VIEW_GRAPH: PopUpCallGraphOfSelection(false, false, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_GRAPH: PopUpCallGraphOfSelection(true, false, false); return true;
        case ZEP_ID_IMPACT_ONE_VIEW_LEVEL: PopUpCallGraphOfSelection(false, true, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_LEVEL: PopUpCallGraphOfSelection(true, true, false); return true;
        case ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH: PopUpCallGraphOfSelection(true, false, true); return true;
        case ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH: PopUpCallGraphOfSelection(false, false, true); return true;
        default: return false;
    }
}

void ZEPCListView::PopUpCallGraphOfSelection(bool onePerSymbol, bool askLevels, bool withoutGraph) {
    std::vector<std::uint64_t> ids;
    if (!GetSelectedIds(ids)) return;
    int caller = -2, callee = -2;
    // Cancelling the dialog drops the whole request; without the dialog both depths stay at -2.
    if (askLevels) {
        if (!AskCallGraphLevels(caller, callee)) return;
    }
    ZEPNotify_ViewPopUpCallGraphAllParam param;
    param.nodeIds = ids;
    param.callerDepth = caller;
    param.calleeDepth = callee;
    param.pane = withoutGraph ? 1 : 0;
    param.listKind = m_listKind;
    RequestImpactGraphs(param, onePerSymbol);
}

// Succeeds only for exactly one selected row whose symbol can be placed in a file. record may
// already be partly filled when false is returned, so it may be used only after true.
bool ZEPCListView::GetSelectedSymbol(ListSelectedSymbol& record, bool& isBuild1) {
    const bool right = m_right && !LeftPaneActive();
    CTreeListCtrl& pane = right ? *m_right : *m_left;
    const HTREEITEM first = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT)));
    const tag_TreeDataCommon* row = RowOf(pane, first);
    if (!row) return false;
    const ZpSymNode* s = nullptr;
    bool build1 = true;
    switch (row->rowType) {
        case kListRowOneBuild: case kListRowDeleted: s = row->node1; break;
        case kListRowAdded:
            if (!right) return false;
            s = row->node2;
            build1 = false;
            break;
        case kListRowChangedPair: case kListRowEqualPair: case kListRowChangedOld: case kListRowChangedNew:
            if (!right) {
                if (IsBuild2Only(*row)) return false;
                s = row->node1;
            } else if (IsBuild1Only(*row)) {
                s = row->node1;
            } else {
                s = row->node2;
                build1 = false;
            }
            break;
        default: return false;
    }
    if (!s) return false;
    if (pane.Send(TVM_GETNEXTITEM, 11, LPARAM(first))) return false;
    record.nodeId = s->m_Id;
    record.kind = s->kind;
    record.nameId = s->nameId;
    isBuild1 = build1;
    // For a file the name itself is the path, so no declaration is looked up and record.line is
    // not set.
    if (s->kind == ZK_SRC || s->kind == ZK_INC) {
        const char16_t* t = CZpProgram::IdToStrW(s->nameId);
        record.position = t ? QString::fromUtf16(t) : QString();
        return true;
    }
    if (s->kind == ZK_AFN || s->kind == ZK_UAFN || s->kind == ZK_GRP) return false;
    const char* file = nullptr;
    int line = 0;
    if (!Build(build1 ? 0 : 1).GetDeclFileAndLine(s->m_Id, file, line) || !file) return false;
    record.position = QString::fromUtf8(file);
    record.line = line;
    return true;
}

// Chooses the build from the caret row, not from record: the right pane means build 2, except on a
// deleted row, which exists only in build 1. record.nodeId must belong to that build, or the
// lookup fails and nothing is sent.
void ZEPCListView::ShowSelectionInFileRelationView(const ListSelectedSymbol& record, bool toClassView) {
    bool build1 = LeftPaneActive();
    if (!build1) {
        const tag_TreeDataCommon* row = RowOf(*m_right, HTREEITEM(m_right->Send(TVM_GETNEXTITEM, TVGN_CARET, 0)));
        if (row && row->rowType == kListRowDeleted) build1 = true;
    }
    CZpProgram& program = Build(build1 ? 0 : 1);
    std::uint64_t fileNumber = 0;
    const char* file = nullptr;
    int line = 0;
    if (program.GetDeclFileAndLine(record.nodeId, file, line) && file) fileNumber = program.GetValueOfNamePtr(file);
    ZpSymNode node;
    if (!program.GetSymNodeById(record.nodeId, node)) return;
    std::uint64_t value = node.nameId;
    bool wholeFile = false;
    const unsigned folded = FoldSymbolKind(node.kind);
    if (folded == 3 || folded == 4) {
        const char* name = CZpProgram::IdToStr(node.nameId);
        value = name ? program.GetValueOfNamePtr(name) : 0;
        wholeFile = true;
    } else if ((folded >= 6 && folded <= 10) || folded == 48) {
        wholeFile = true;
        value = toClassView ? node.nameId : fileNumber;
    } else if (folded >= 11 && folded <= 13) {
        // A member is looked up through its class, because the target needs the qualified name. If
        // no class holds it, value remains the plain name id.
        if (ZpNodeList* classes = program.GetDClasses(0)) {
            for (const ZpSymNode& c : *classes) {
                ZpNodeList* members = program.GetDMembers(c.m_Id);
                if (!members) continue;
                bool found = false;
                for (const ZpSymNode& m : *members) {
                    if (m.m_Id != node.m_Id) continue;
                    const char* cn = CZpProgram::IdToStr(c.nameId);
                    const char* mn = CZpProgram::IdToStr(m.nameId);
                    const std::string qualified = std::string(cn ? cn : "") + "::" + (mn ? mn : "");
                    // The file number goes into the bits from 44 up, above the name id. For member
                    // f of class A in file 3 the target is the id of "A::f" combined with 3 << 44.
                    value = CZpProgram::FindNameId(qualified.c_str()) | (fileNumber << 44);
                    found = true;
                    break;
                }
                if (found) break;
            }
        }
    }
    ZEPNotify_ListToFileRelationViewParam param;
    param.target = value;
    param.flags = (wholeFile ? param.kShowWholeFile : 0) | (toClassView ? param.kShowInClassView : 0);
    Send<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(param, ZEP_OBSERVER_MAINFRAME);
}

// Adds the symbols of item and its following siblings, going down into container rows. The set
// holds plain pointers to nodes, so it owns nothing, drops duplicates by address and is valid only
// while those nodes stay in place.
void ZEPCListView::CollectItemSymbolIds(CTreeListCtrl& pane, HTREEITEM item, std::unordered_set<const ZpSymNode*>& set,
                                        int depth) {
    const bool left = &pane == m_left.get();
    // A function that is not inline stands for its same-address group, looked
    // up in the build that holds it.
    auto addFunction = [&](const ZpSymNode* s, bool build1) {
        CZpProgram& program = Build(build1 ? 0 : 1);
        if (s->kind != ZK_IFN && program.reader())
            if (const ZpParentNode* group = program.GetSameAdrGroupNode(*s)) s = &group->group;
        set.insert(s);
    };
    for (; item; item = pane.GetNextSiblingItem(item)) {
        const tag_TreeDataCommon* row = RowOf(pane, item);
        if (!row) return;
        // A pair gives each pane its own build's symbol; a row with one symbol gives that one in
        // either pane.
        const ZpSymNode* s = (row->node1 && row->node2) ? (left ? row->node1 : row->node2) : row->GetSymbol();
        if (!s) return;
        if (!IsFunctionSymbolKind(s->kind)) {
            if (IsDetectedData(s->kind) || s->kind == ZK_PRP || s->kind == ZK_EVT) {
                set.insert(s);
                return;
            }
            const unsigned f = FoldSymbolKind(s->kind);
            // Containers are handled in two ways: kind 4 is added and its children are walked,
            // while kind 7 is only walked through. Kinds outside both ranges end this level.
            const bool add = f == 3 || f == 4 || f == 9 || (f >= 62 && f <= 65) || f == 77 || f == 78;
            const bool descend = add || (f >= 5 && f <= 8) || f == 48;
            if (!descend) return;
            if (add) set.insert(s);
            CollectItemSymbolIds(pane, pane.GetChildItem(item), set, depth + 1);
            continue;
        }
        addFunction(s, s == row->node1);
        // The other build's symbol of a pair below the top.
        if (depth > 0 && row->node1 && row->node2) addFunction(left ? row->node2 : row->node1, !left);
    }
}
