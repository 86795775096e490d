/*
 * Builds a tree of events, event instances and handlers from one build or from two merged builds,
 * and derives from its rows a table of (source, handler) links keyed by the event's name id.
 * Project and rebuild notifications reload the rows first and the links second, since the links
 * are read back out of the rows. The association dialog works on a process-wide selection of
 * pointers into that table, so whatever refills or destroys the table has to empty the selection
 * too. Depth decides how a row is handled: 0 is an event, 1 an instance, 2 a handler.
 */
#include "views/class_lists/event_handler_view.h"

#include <QCheckBox>
#include <QMouseEvent>

#include <algorithm>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_ctrl_x.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/node_relation.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/class_lists/class_display_commands.h"
#include "views/class_lists/class_display_view.h"
#include "views/class_lists/event_handler_relation_dlg.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "core/view_ids/class_lists_ids.h"
#include "core/zep_payload.h"

using namespace treelist;

namespace {

// Events and instances put their names in column 0, handlers in column 1, and the raising methods
// go to column 2. The table is static because the view keeps its address.
const ListColumnTable& EventColumns() {
    static const ListColumnTable table{3, {{0, 9101, 0, 220}, {0, 9097, 0, 220}, {0, 9099, 0, 150}}};
    return table;
}

QString U16(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }

// Names of the methods that raise the event, in the library's order.
QStringList EventSources(CZpProgram& program, const ZpSymNode& event) {
    QStringList out;
    if (!program.reader()) return out;
    if (const ZpNodeList* callers = program.GetNCallerForEvent(event.m_Id))
        for (const ZpSymNode& c : *callers) out << U16(CZpProgram::IdToStrW(c.nameId));
    return out;
}

}  // namespace

std::vector<EventHandlerLink*>& EventLinkSelection() {
    static std::vector<EventHandlerLink*> selection;
    return selection;
}

CEventHandlerView::CEventHandlerView(QWidget* parent)
    : ZEPCListView(class_lists_ids::kEventHandlerListObserver, class_lists_ids::kEventHandlerListIcon,
                   QStringLiteral("EventHandler"), 20, parent) {
    m_columnTable = &EventColumns();
    m_countLevel = 2;
    for (const ZepOptionKey& key : {ZepOptionKey(opt::kOtherAssemblies), ZepOptionKey(opt::kPropertyAccessors), ZepOptionKey(opt::kEventAccessors)})
        AddOptionKey(key);
}

CEventHandlerView::~CEventHandlerView() {
    // The selection points into m_eventLinks, which is destroyed right after this body, so it is
    // emptied here.
    Unregister();
    EventLinkSelection().clear();
}

int CEventHandlerView::OnOptionUpdate(const ZepOptionKey& key) {
    for (const ZepOptionKey& k : {ZepOptionKey(opt::kOtherAssemblies), ZepOptionKey(opt::kPropertyAccessors), ZepOptionKey(opt::kEventAccessors)})
        if (OptionKeyMatches(key, k)) return 3;
    if (OptionKeyMatches(key, opt::kListColours)) {
        ReadListColours();
        return 1;
    }
    return 0;
}

bool CEventHandlerView::OnListNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            OnListProjectOpened(*this, true);
            RebuildEventLinks();
            return true;
        }
        case ZEP_NOTIFY_LIST_48: return true;
        case ZEP_NOTIFY_VIEW_REBUILD:
        case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        case ZEP_NOTIFY_SEARCH_STALE: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            // VIEW_REBUILD is the one case of these three whose payload is read, as the collect
            // flag; the other two pass true.
            const bool collect =
                id == ZEP_NOTIFY_VIEW_REBUILD ? ZepPayload<ZEP_NOTIFY_VIEW_REBUILD>(payload) : true;
            ScopedRedrawLock redraw(this, true);
            ReloadWithWaitCursor(collect);
            RebuildEventLinks();
            return true;
        }
        case ZEP_NOTIFY_EVENT_HANDLERS_LINKED:
            OpenAssociationDialog(ZepPayload<ZEP_NOTIFY_EVENT_HANDLERS_LINKED>(payload));
            return true;
        default: return false;
    }
}

// ---- rows ----

const ZpArray<ZpSymNode>* CEventHandlerView::GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) {
    static const ZpArray<ZpSymNode> none;
    if (!program.reader()) return &none;
    const ZpArray<ZpSymNode>* list = nullptr;
    // Level 2 accepts an event or an instance as parent, because handlers can hang on either.
    // Levels 1 and 2 without a parent fall through to the empty list, so the result is never null.
    if (level == 0) list = program.GetNEvents();
    else if (level == 1 && parent) list = program.GetNEventInstances(parent->m_Id);
    else if (level == 2 && parent) list = program.GetNEventHandlers(parent->m_Id);
    return list ? list : &none;
}

// Adds one level and recurses depth first, so a parent's row index exists before its children need
// it. With a depth limit of 3, an event appended at level 0 leads to a call for level 1, which
// appends each instance followed by its handlers at level 2, and then the event's own handlers.
void CEventHandlerView::CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) {
    auto append = [&](const ZpArray<ZpSymNode>* list, int at) {
        if (!list) return;
        for (const ZpSymNode& symbol : *list) {
            const std::int64_t row = AppendItem(&symbol, std::uint8_t(at), parentRow);
            if (at + 1 < m_depthLimit) CollectBuildItems(&symbol, at + 1, row);
        }
    };
    append(GetSymbolList(Build(0), level, parent), level);
    // Handlers added to the event itself hang under it at level 2, beside
    // its instances (an event without instances has only these).
    if (level == 1) append(GetSymbolList(Build(0), 2, parent), 2);
}

void CEventHandlerView::CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) {
    static const ZpArray<ZpSymNode> empty;
    auto append = [&](int at) {
        // At level 0 both builds are asked, since no parent is needed. Deeper down a side without
        // a parent gives null, merged as an empty list, so the children of an event found in one
        // build come out one-sided.
        const ZpArray<ZpSymNode>* l1 = (at == 0 || pair.s1) ? GetSymbolList(Build(0), at, pair.s1) : nullptr;
        const ZpArray<ZpSymNode>* l2 = (at == 0 || pair.s2) ? GetSymbolList(Build(1), at, pair.s2) : nullptr;
        ZpDiffList merged;
        ZpDiffList::MergeNodes(l1 ? *l1 : empty, l2 ? *l2 : empty, merged);
        for (const ZpDiffList::Pair& p : merged.pairs) {
            const SymbolPair child{static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right)};
            const std::int64_t row = AppendPairItem(child, at, parentRow);
            if (row >= 0 && at + 1 < m_depthLimit) CollectPairItems(child, at + 1, row);
        }
    };
    append(level);
    if (level == 1) append(2);
}

std::int64_t CEventHandlerView::AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow) {
    return AppendComparedPair(*this, pair, level, parentRow,
                              [&](tag_TreeDataCommon& row) { return IsPairChanged(pair, row); });
}

// Handlers need both sides of the pair, since both are dereferenced. The flags are cleared before
// the depth test, so an event or instance leaves with zero flags and counts as unchanged even if
// handlers below it differ.
bool CEventHandlerView::IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) {
    row.flags = 0;
    row.flags2 = 0;
    // Events and instances are never compared themselves.
    if (row.depth < 2) return false;
    row.flags = SymbolFieldDiffs(*pair.s1, *pair.s2);
    // The method comparison adds its bits to the field differences, so a handler counts as changed
    // if either finds something.
    if (IsFunctionSymbolKind(pair.s2->kind)) row.flags |= CompareMethodPair(*m_common, *pair.s1, *pair.s2, row);
    return row.flags != 0;
}

void CEventHandlerView::CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    SumRowsByKind(*this, {{9034, {71, 85}}, {9110, {84}}, {9111, {66, 67, 73, 74, 79, 80, 81, 82, 83}}}, counts);
}

// ---- cells and text ----

void CEventHandlerView::FillRow(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, bool build1,
                                QString& text, bool textMode, bool tab) {
    const ZpSymNode* s = row.GetSymbol(build1);
    if (!s) return;
    const QString name = U16(CZpProgram::IdToStrW(s->nameId));
    const QString sources =
        row.depth == 0 ? EventSources(Build(build1 ? 0 : 1), *s).join(QStringLiteral(" / ")) : QString();
    if (!textMode) {
        const int nameColumn = row.depth < 2 ? 0 : 1;
        // Named copies, because the c_str() buffers have to live until the calls that take them
        // return.
        const std::u16string n = name.toStdU16String(), src = sources.toStdU16String();
        pane.SetItem(item, nameColumn, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, n.c_str(), int(s->kind),
                     int(s->kind), 0, 0, 0);
        pane.SetItemText(item, src.c_str(), 2);
        const std::uint32_t c = GetRowTypeColour(row.rowType);
        const bool excluded = HasIdInSide(item, &pane == &LeftPane());
        for (int column = 0; column < 2; ++column)
            if (!(excluded && column == nameColumn)) pane.SetItemTextColor(item, column, c);
        pane.SetItemTextColor(item, 2, ListColours()[0]);
        return;
    }
    const QChar separator = tab ? u'\t' : u',';
    // One separator per level goes before the name, so text output shows depth by indentation: a
    // handler at depth 2 starts with two commas, or two tabs when tab is set.
    text = QString(row.depth, separator) + JoinListFields({{name, true}, {sources}}, separator);
}

void CEventHandlerView::GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram&,
                                   QString& text, bool, bool textMode, bool noTreePrefix) {
    // In a comparison this text is the build 2 side, which a deleted row does not have. With a
    // single build the same text comes from build 1, hence the negated flag passed on.
    if (row.rowType == kListRowDeleted && IsComparison()) return;
    FillRow(pane, item, row, !IsComparison(), text, textMode, noTreePrefix);
}

void CEventHandlerView::GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram&, QString& text,
                                    bool textMode, bool noTreePrefix) {
    if (row.rowType == kListRowAdded) {
        if (textMode) text = QString(2, noTreePrefix ? u'\t' : u',');
        return;
    }
    FillRow(LeftPane(), item, row, true, text, textMode, noTreePrefix);
}

bool CEventHandlerView::AcceptRow(const HTREEITEM* parentItem, const tag_TreeDataCommon& row) {
    if (!parentItem) return false;
    return !(row.rowType == kListRowEqualPair && m_changedOnly);
}

// ---- links ----

void CEventHandlerView::CollectEventLinks(std::int64_t eventRow, int build) {
    const tag_TreeDataCommon& event = Rows().at(size_t(eventRow));
    const ZpSymNode* e = build == 0 ? event.node1 : event.node2;
    if (!e) return;
    CZpProgram& program = Build(build);
    // Keyed by name id, so the two builds' rows of one event share a vector, and the second pass
    // adds just the pairs the first did not have.
    std::vector<EventHandlerLink>& links = m_eventLinks[e->nameId];
    // The handler as this build has it: a row of the other build only adds
    // no link with this build's sources.
    auto handlerOf = [build](const tag_TreeDataCommon& r) { return build == 0 ? r.node1 : r.node2; };
    std::vector<const ZpSymNode*> handlers;
    // Handlers sit in two places: directly under the event at depth 2, or below one of its
    // instances at depth 1. Both are gathered before pairing.
    for (std::int64_t c : ZEPCListView::Links().ChildrenOf(eventRow)) {
        const tag_TreeDataCommon& child = Rows().at(size_t(c));
        if (child.depth == 2) {
            handlers.push_back(handlerOf(child));
        } else if (child.depth == 1) {
            for (std::int64_t h : ZEPCListView::Links().ChildrenOf(c)) handlers.push_back(handlerOf(Rows().at(size_t(h))));
        }
    }
    for (const ZpSymNode* h : handlers) {
        if (!h) continue;
        const QString handler = U16(CZpProgram::IdToStrW(h->nameId));
        // Pairs each handler with each raising method, so 2 sources and 3 handlers give up to 6
        // links. A handler attached to several instances has the same name each time and is added
        // once.
        for (const QString& source : EventSources(program, *e)) {
            const bool known = std::any_of(links.begin(), links.end(), [&](const EventHandlerLink& l) {
                return l.source == source && l.handler == handler;
            });
            if (!known) links.push_back({source, handler, false});
        }
    }
}

void CEventHandlerView::RebuildEventLinks() {
    // Cleared before the table, so the selection never holds pointers to links that are gone.
    EventLinkSelection().clear();
    m_eventLinks.clear();
    for (size_t i = 0; i < Rows().size(); ++i) {
        if (Rows()[i].depth != 0) continue;
        try {
            if (Rows()[i].node2) CollectEventLinks(std::int64_t(i), 1);
            if (Rows()[i].node1) CollectEventLinks(std::int64_t(i), 0);
        } catch (const std::exception& e) {
            // One event's failure leaves the others.
            WriteLog("[%s]event links skipped: %s", Title().toUtf8().constData(), e.what());
        }
    }
    const ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    std::vector<std::string> fields;
    for (auto& [id, links] : m_eventLinks)
        for (EventHandlerLink& link : links) {
            // Worked out afresh from the project's rules; one matching rule is enough, so the
            // search stops there.
            link.associated = false;
            const std::string source = link.source.toStdString(), handler = link.handler.toStdString();
            for (const std::string& rule : rules.m_rules)
                if (RuleRelates(rule, source, handler)) {
                    link.associated = true;
                    break;
                }
        }
}

// Picks the side a row stands for: build 1 for a single build, a deleted row or the old half of a
// changed pair, otherwise build 2.
const ZpSymNode* CEventHandlerView::EventOfRow(const tag_TreeDataCommon& row) const {
    return row.rowType == kListRowOneBuild || row.rowType == kListRowDeleted || row.rowType == kListRowChangedOld ? row.node1 : row.node2;
}

bool CEventHandlerView::LeftActive() const { return ListLeftActive(const_cast<CEventHandlerView&>(*this)); }

void CEventHandlerView::CollectLinkSelection(bool all) {
    std::vector<EventHandlerLink*>& selection = EventLinkSelection();
    selection.clear();
    if (all) {
        // Taken as they stand: a pair found under two events appears twice here, whereas the
        // selected-rows path below drops repeats by name.
        for (auto& [id, links] : m_eventLinks)
            for (EventHandlerLink& link : links) selection.push_back(&link);
        return;
    }
    std::vector<CTreeListCtrl*> panes;
    const bool left = LeftActive();
    panes.push_back(left ? &LeftPane() : &RightPane());
    if (IsComparison()) panes.push_back(left ? &RightPane() : &LeftPane());
    for (CTreeListCtrl* pane : panes) {
        for (HTREEITEM n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
             n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(n)))) {
            // Climbs to the event row, so selecting one handler brings in the links of its whole
            // event. A null row ends the climb and the item is skipped.
            HTREEITEM top = n;
            const tag_TreeDataCommon* row = RowOf(*pane, top);
            while (row && row->depth != 0) {
                top = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 3, LPARAM(top)));
                row = RowOf(*pane, top);
            }
            const ZpSymNode* event = row ? EventOfRow(*row) : nullptr;
            if (!event) continue;
            auto it = m_eventLinks.find(event->nameId);
            if (it == m_eventLinks.end()) continue;
            for (EventHandlerLink& link : it->second) {
                const bool known = std::any_of(selection.begin(), selection.end(), [&](const EventHandlerLink* l) {
                    return l->source == link.source && l->handler == link.handler;
                });
                if (!known) selection.push_back(&link);
            }
        }
    }
}

void CEventHandlerView::OpenAssociationDialog(bool all) {
    CollectLinkSelection(all);
    CEventHandlerRelationDlg dialog(this);
    // SetLinks just stores the address and DoModal just calls exec(), so the links go in before
    // OnInitDialog, and that runs before the dialog opens.
    dialog.SetLinks(&EventLinkSelection());
    dialog.OnInitDialog();
    dialog.DoModal();
}

// Appends to ids without clearing it and returns its total size, so ids already there are counted
// too and are not added again. Unlike the link selection, it reads the active pane alone.
int CEventHandlerView::GetSelectedMethodIds(std::vector<std::uint64_t>& ids) {
    const bool left = LeftActive();
    CTreeListCtrl& pane = left ? LeftPane() : RightPane();
    for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n)))) {
        const tag_TreeDataCommon* row = RowOf(pane, n);
        if (!row) continue;
        bool build1 = left;
        const ZpSymNode* s = row->GetSymbol(left);
        // A row with no symbol on the pane's own side borrows the other build's, and build1
        // follows it so that the lookup below asks about the right build.
        if (left && row->rowType == kListRowAdded) {
            s = row->node2;
            build1 = false;
        } else if (!left && row->rowType == kListRowDeleted) {
            s = row->node1;
            build1 = true;
        }
        if (!s || !IsFunctionSymbolKind(s->kind)) continue;
        std::uint64_t id = s->nameId;
        // A function with a same-address partner is replaced by the id of the side found; ZK_IFN
        // keeps its own. The duplicate test comes after this, so two selected functions that map
        // to one id are listed once.
        if (s->kind != ZK_IFN)
            if (CCallGraphTable* table = CCallGraphTable::Instance())
                if (CGraphNode* side = table->GetSameAddressPairSide(s->nameId, build1)) id = side->nameId;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return int(ids.size());
}

// ---- window ----

void CEventHandlerView::OnInitialUpdate() {
    if (m_initialised) return;
    m_initialised = true;
    ZEPCListView::OnInitialUpdate();
    setProperty("helpContextId", 1434);
    if (SortByKindCheck()) SortByKindCheck()->hide();
    if (ChangedOnlyCheck() && SortByKindCheck()) ChangedOnlyCheck()->move(SortByKindCheck()->pos());
    WatchPaneViewports(this);
}

bool CEventHandlerView::eventFilter(QObject* watched, QEvent* event) {
    // The menu code sees the event first, and the base filter runs only when that returns false.
    return HandleListContextMenu(
               *this, watched, event, [this] { return PrepareContextMenu(); },
               [this](unsigned id) { RunMenuCommand(id); }) ||
           ZEPCListView::eventFilter(watched, event);
}
