/*
 * Shows call graph nodes as rows of one or two tree-list panes with a count table, keeps review
 * marks for the rows and produces the tree reports. A new selection stores the old marks, refills
 * the panes, loads the new marks and rebuilds the count table, in that order. A row holds just a
 * node pointer; its cells are worked out when a pane asks for them through Notify, which calls
 * FillItemCells. Row handles link the parts, as marks are keyed by handle minus one. Reports copy
 * the rows on the view's own thread and are then written on the caller's.
 */
#include "views/call_stack/tagcloud_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/kits/lists/common_view.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/kits/panes/graph_links.h"
#include "core/zep_state_machine.h"
#include "platform/paths.h"
#include "views/call_stack/member_rows.h"
#include "views/kits/reports/path_names.h"
#include "views/kits/lists/list_rows.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "core/view_ids/call_stack_ids.h"
#include "core/zep_payload.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdlib>

using namespace treelist;

namespace {

struct ColumnEntry {
    int filter;  // 0 always, 1 one build only, 2 two builds only
    unsigned header;
    int width;   // at 96 dpi; -1 automatic
};
// The order here fixes the column numbers used elsewhere. A comparison keeps all six entries, with
// the memo at 5; an analysis drops the three marked 2, which leaves the name at 0, the source at 1
// and the memo at 2.
constexpr ColumnEntry kColumns[] = {{0, 61372, 210}, {2, 61374, 90}, {2, 112, 90},
                                    {0, 61375, -1},  {2, 61376, -1}, {0, 61379, -1}};
constexpr ColumnEntry kCountColumns[] = {{0, 237, 210}, {0, 240, -1}};
// Replaces a width of -1 when the columns are created.
constexpr int kAutoWidth = 160;
constexpr int kCheckNotification = -433;  // the tree-list's check-box change

CZpProgram& Build(int b) {
    return b == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
}

// Gives 0 for a zero id, a build without analysis and any failed query, so that drawing and
// sorting never have to deal with an exception.
unsigned KindOf(int build, std::uint64_t id) {
    // A build that was not analysed knows no kinds; asking it would throw
    // for every row (build 2 in analysis).
    if (!id || !Build(build).IsAnalysed()) return 0;
    Zp_Kind kind{};
    try {
        Build(build).GetNKind(id, kind);
    } catch (...) {
        return 0;
    }
    return static_cast<unsigned>(kind);
}

// The parent row of an item and the node it stands for (null when none).
std::pair<std::uint32_t, const CGraphNode*> ParentRowNode(const CTreeListCtrl& tree, std::uint32_t item) {
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = HTREEITEM(tree.Send(TVM_GETNEXTITEM, 3, LPARAM(item)));
    // A root row has no parent and gives handle 0 with a null node. If only the node can't be
    // read, the handle is still returned.
    if (!tv.hItem || !tree.Send(TVM_GETITEMW, 0, &tv)) return {std::uint32_t(tv.hItem), nullptr};
    return {std::uint32_t(tv.hItem), reinterpret_cast<const CGraphNode*>(tv.lParam)};
}

// The edge is directed from caller to callee, so swapping the two ids asks about a different edge.
bool ImpactEdge(const CGraphAttribute* graph, std::uint64_t from, std::uint64_t to) {
    const CEdge* e = graph ? graph->FindEdge(from, to) : nullptr;
    return e && (e->flags & CEdge::kImpact);
}

// The kind image of a row: an element shows its parent's aggregate kind as an
// element kind, a TBR row the TBR image; -1 leaves the image as it is.
int RowImage(const CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, bool two) {
    // In a comparison the second build's symbol is preferred and the first is the fallback for a
    // node that is missing there. With no usable id the result is -1, which leaves the image
    // alone.
    auto symbolKind = [two](const CGraphNode& n) -> int {
        if (two && n.symbolId2) return int(KindOf(1, n.symbolId2));
        return n.symbolId1 ? int(KindOf(0, n.symbolId1)) : -1;
    };
    if (node.kind >= 12 && node.kind <= 15) {
        const CGraphNode* parent = ParentRowNode(tree, item).second;
        if (!parent) return -1;
        // The parent's kind is mapped to an element kind: a parent of kind 34 gives 46. A kind
        // outside the list is shown as it is.
        const int k = symbolKind(*parent);
        switch (k) {
            case 33: case 36: return 45;
            case 34: case 37: return 46;
            case 35: case 38: return 47;
            case 49: case 50: return 53;
            default: return k;
        }
    }
    if (node.kind >= 20 && node.kind <= 22) return 60;
    return symbolKind(node);
}

// The store's recount of a graph, with the totals' formulas: the method
// total includes the static and undetected methods. Relations and kinds are
// the store's per build (a relation of one build only counts there).
void CountGraph(CCallGraphTable& table, CGraphAttribute& g, CountPair (&out)[22], int base) {
    // The recount has to run first, since everything below reads the counters it leaves in the
    // graph.
    table.UpdateGraphCounts(&g);
    using C = GraphCounters;
    for (int b = 0; b < 2; ++b) {
        const std::uint64_t* k = g.counters.classes[b];
        const auto v = [&](std::initializer_list<int> classes) {
            std::int64_t sum = 0;
            for (int c : classes) sum += std::int64_t(k[c]);
            return sum;
        };
        // The base moves a whole set of records. Base 0 puts the method count of a pane's graph in
        // record 3, base 10 puts the main graph's in record 13, and the highest index used, 10 +
        // 11 = 21, is the last of the 22 records.
        auto set = [&](int record, std::int64_t value) { (b ? out[base + record].build2 : out[base + record].build1) = value; };
        set(3, v({C::kMethods, C::kUndetectedMethods, C::kStaticMethods, C::kUndetectedStaticMethods}));
        set(4, v({C::kStaticMethods, C::kUndetectedStaticMethods}));
        set(5, v({C::kUndetectedFields, C::kFields, C::kUndetectedStaticFields, C::kStaticFields}));
        set(6, v({C::kUndetectedStaticFields, C::kStaticFields}));
        set(8, v({C::kUndetectedMethods, C::kUndetectedStaticMethods}));
        set(7, std::int64_t(g.counters.relations[b]));
        set(11, std::int64_t(g.counters.deletedFunctions));
    }
}

// The plain view's order.
void SortPlainRows(CTreeListCtrl& tree) {
    TreeListData* d = tree.Core() ? tree.Core()->Data() : nullptr;
    if (!d) return;
    // Kind groups first, then names. A node stands for the row of its builds:
    // one of build 1 only goes by its build-1 kind, any other by its build-2
    // kind. Each row's group and name are read once, by item handle, and not
    // twice per comparison.
    struct SortKey {
        bool row = false;
        int group = 0;
        QString name;
    };
    // Handles start at 1 and are used directly as indexes, so slot 0 stays empty and the vector
    // needs one place more than the last handle.
    std::vector<SortKey> keys(std::size_t(d->lastItem) + 1);
    for (std::uint32_t item = 1; item <= d->lastItem; ++item) {
        const BaseItem* it = Item(d, item);
        const auto* node = it ? reinterpret_cast<const CGraphNode*>(it->lParam) : nullptr;
        // A handle without a record or node keeps row at false, which the comparison uses to place
        // it.
        if (!node) continue;
        const bool build1Only = node->kind == 2 || node->kind == 3;
        SortKey& k = keys[item];
        k.row = true;
        k.group = KindGroupOrder(build1Only ? KindOf(0, node->symbolId1) : KindOf(1, node->symbolId2));
        // An id without text leaves the name empty, and the row then sorts first within its group.
        if (const char16_t* t = CZpProgram::IdToStrW(node->nameId, true)) k.name = QString::fromUtf16(t);
    }
    TVSORTFN sort;
    sort.hParent = TVI_ROOT;
    // The keys are a local variable, so this pointer is good only while the sort below runs.
    sort.context = &keys;
    // The callback captures nothing and gets the keys through the context pointer. The handles are
    // checked against the vector's size before they are used as indexes.
    sort.fn = [](void* context, TreeListCore*, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, std::int64_t) -> int {
        const auto& all = *static_cast<const std::vector<SortKey>*>(context);
        const SortKey* ka = std::size_t(a) < all.size() ? &all[std::size_t(a)] : nullptr;
        const SortKey* kb = std::size_t(b) < all.size() ? &all[std::size_t(b)] : nullptr;
        const bool ra = ka && ka->row, rb = kb && kb->row;
        // Items without a row go first.
        if (!ra || !rb) return ra ? 1 : rb ? -1 : 0;
        // The group decides first and names are compared only within a group, so a row of group 2
        // comes before one of group 3 whatever the two are called.
        if (ka->group != kb->group) return ka->group - kb->group;
        const int c = ka->name.compare(kb->name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    tree.Core()->Send(ZEP_WM_TREELIST_SORT, 1, &sort);
}

// The call graph view's whole-graph report writes its rows through a hidden
// pane of this view, made for the one report.
class TagCloudReportPane : public GraphReportPane {
public:
    // The panes must exist before the pane can be used, so InitialUpdate comes straight after
    // construction. The totals are read last, into the count records that the full report's
    // summary is made from.
    TagCloudReportPane(QWidget* parent, const QString& folder) : pane_(std::make_unique<tagcloud_view>(parent)) {
        pane_->hide();
        pane_->InitialUpdate();
        pane_->SetReportTitle(folder);
        pane_->SetTotalsFromMainFrame();
    }
    bool WriteFullReport(const ZEPNotify_TagCloudSelectParam& request, const std::function<bool()>& cancelled) override {
        return pane_->WriteFullReport(request, cancelled);
    }
    void PrepareFullReport(const ZEPNotify_TagCloudSelectParam& request) override { pane_->PrepareFullReport(request); }

private:
    std::unique_ptr<tagcloud_view> pane_;
};

}  // namespace

std::unique_ptr<GraphReportPane> MakeTagCloudReportPane(QWidget* parent, const QString& folder) {
    return std::make_unique<TagCloudReportPane>(parent, folder);
}

// Takes over the frame's callbacks.
void tagcloud_view::LinkPartialFrame(const StackListLinks& links) {
    partialFrame.applyNodeLists = links.applyNodeLists;
    partialFrame.selectNode = links.selectNode;
    // The frame hands out views of a general type. The cast turns any that is no tagcloud_view
    // into null, as does a missing callback, so users of the result have to test it.
    partialFrame.listView = [listView = links.listView](int which) -> tagcloud_view* {
        return listView ? dynamic_cast<tagcloud_view*>(listView(which)) : nullptr;
    };
    partialFrame.selectedTab = links.selectedTab;
    countTableShown = links.countTableShown;
}

// The untyped pointers must really point to maps from row to ReviewMark, because the cast can't
// check this. The maps are not copied and have to live as long as the report uses them; null stays
// null.
void tagcloud_view::SetReportMarks(const void* tab0, const void* tab1, const void* tab2) {
    using Marks = std::map<int, ReviewMark>;
    // The report only reads the maps.
    auto marks = [](const void* p) { return const_cast<Marks*>(static_cast<const Marks*>(p)); };
    SetReportMarkMap(marks(tab0), marks(tab1), marks(tab2));
}

unsigned tagcloud_view::SymbolKind(int build, std::uint64_t id) { return KindOf(build, id); }

tagcloud_view::tagcloud_view(QWidget* parent)
    : tagcloud_view(call_stack_ids::kTagCloudTemplate, call_stack_ids::kTagCloudObserver,
                    call_stack_ids::kTagCloudIcon, parent) {}

tagcloud_view::tagcloud_view(unsigned templateId, int observerId, unsigned iconId, QWidget* parent)
    : ZEPCView(templateId, observerId, iconId, ZepDockSettings{}, parent), commonView_(std::make_unique<CCommonView>()) {
    resize(180, 120);
}

tagcloud_view::~tagcloud_view() {
    // Shown as a window of its own, the view would be closed by ~QWidget, and
    // the focus leaving a tree would notify what is left of it.
    if (isWindow()) hide();
}

bool tagcloud_view::Comparison() const { return ProjectMode == ZEP_MODE_COMPARE; }

// Creates the panes once; later calls return at the first line. The member settings and colours
// are read before there is a pane that could ask for a cell.
void tagcloud_view::InitialUpdate() {
    if (initialised_) return;
    // Diff options, list item colours and graph node colours.
    for (const ZepOptionKey& key : {ZepOptionKey(opt::kCompareDisassembly), ZepOptionKey(opt::kCompareIgnoreNumbers), ZepOptionKey(opt::kListColours),
                                    ZepOptionKey(opt::kGraphFocusColour)})
        AddOptionKey(key);
    LoadColours();
    ApplyMemberSettings();
    CreatePanes();
    // This has to be set before the next call, because ShowCountTable does nothing while the view
    // isn't initialised.
    initialised_ = true;
    ShowCountTable();
}

// A failure is logged and does not stop the view: colours that were not read keep their earlier
// values.
void tagcloud_view::LoadColours() {
    std::uint32_t fifth = 0;
    try {
        commonView_->GetCompareColors(colours.normal, colours.changed, colours.added, colours.deleted, fifth);
        commonView_->GetGraphColorOption(colours.focus);
    } catch (const std::exception& e) {
        WriteLog("tagcloud_view::LoadColours %s", e.what());
    }
    colours.outsideFilter = 0x3CB371;
}

void tagcloud_view::ApplyMemberSettings() {
    // The depth comes from the start of string 635's text, which holds no digits.
    memberDepthLimit = static_cast<std::uint8_t>(std::clamp(LoadMemberLevelLimit(), 0, 255));
    treeForm = true;
}

// Sets up one pane with its style, images and columns. The count table shares the code but gets
// other style bits, no check-box images and its own two columns.
void tagcloud_view::CreateTree(CTreeListCtrl& tree, bool countTable, std::uint64_t id) {
    std::uint32_t style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | 0x8 | 0x20 | 0x100;
    if (countTable) style = (style & ~0x108u) | 0x2000;
    tree.Create(0, style, 0, 0, width(), height(), this, this, id);
    const bool net = Build(0).GetProgramKind() == 8;
    std::vector<QPixmap> kinds = LoadMaskedImageList(net ? 334 : 498, 0x00FFFF, net ? 16 : 32, 15);
    if (!kinds.empty()) tree.Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(tree.Widget()->AddImageList(std::move(kinds))));
    // The review check boxes are drawn from the state strip.
    if (!countTable)
        if (std::vector<QPixmap> states = LoadMaskedImageList(335, 0x00FFFF, 16, 15); !states.empty())
            tree.Send(TVM_SETIMAGELIST, TVSIL_STATE, LPARAM(tree.Widget()->AddImageList(std::move(states))));
    const bool two = Comparison();
    // Counts only the columns really created, so the numbers stay without gaps when an entry is
    // left out.
    int column = 0;
    for (const ColumnEntry& e : countTable ? std::vector<ColumnEntry>(std::begin(kCountColumns), std::end(kCountColumns))
                                           : std::vector<ColumnEntry>(std::begin(kColumns), std::end(kColumns))) {
        if ((e.filter == 1 && two) || (e.filter == 2 && !two)) continue;
        const std::u16string text = LoadTermString(e.header).toStdU16String();
        tree.SetColumnInfo(column++, text.c_str(), 0, e.width < 0 ? kAutoWidth : e.width);
    }
    tree.Widget()->show();
}

// Creates both panes and the count table whatever the mode, then hides what isn't needed, so that
// other methods can use all three without checking for a missing control.
void tagcloud_view::CreatePanes() {
    sourceColumn1 = 3, sourceColumn2 = 4, memoColumn = 5;
    // An analysis has three columns fewer, which moves the memo from 5 to 2.
    if (!Comparison()) sourceColumn1 -= 3, sourceColumn2 -= 3, memoColumn -= 3;
    CreateTree(firstTree, false, 123);
    CreateTree(secondTree, false, 123);
    CreateTree(firstCountTable, true, 125);
    for (CTreeListCtrl* t : {&firstTree, &secondTree}) {
        // Only the memo column takes an edit box.
        t->Send(TLM_SETCOLUMNEDIT, WPARAM(memoColumn) << 11 | WPARAM(1) << 8, LPARAM(0));
        t->Widget()->viewport()->installEventFilter(this);
        // Both the control and its viewport are watched: mouse events arrive at the viewport,
        // while focus can arrive at either.
        t->Widget()->installEventFilter(this);
    }
    firstCountTable.Widget()->hide();
    if (!callStackMode) secondTree.Widget()->hide();
}

// Null means that the control isn't one of this view's, and Notify ignores it then.
CTreeListCtrl* tagcloud_view::TreeOf(const TreeListCore& core) {
    for (CTreeListCtrl* t : {&firstTree, &secondTree, &firstCountTable})
        if (t->Core() == &core) return t;
    return nullptr;
}

// Handles one notification at a time under the shared handler lock. The lock is recursive, so a
// handler that leads to another notification on the same thread doesn't block itself.
void tagcloud_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (id == ZEP_NOTIFY_OPTION_UPDATE && !IsOptionKeyRelevant(id, payload)) return;
    ZepNotifyTrace trace(id, "void __cdecl tagcloud_view::OnZEPNotify2(enum ZEPNotifyID,class boost::any &)");
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    switch (static_cast<int>(id)) {
        case ZEP_NOTIFY_FIND:
            FindNextMatch(ZepPayload<ZEP_NOTIFY_FIND>(payload), ActiveTree());
            break;
        case ZEP_NOTIFY_OPTION_UPDATE:
            // The rows are rebuilt after the colours are read, since the cell colours are set
            // while cells are filled and old rows would keep theirs.
            LoadColours();
            ResetView();
            BuildCountTable();
            ShowCountTable();
            break;
        case ZEP_NOTIFY_VIEW_REBUILD:
            firstTree.RefreshAllItems();
            secondTree.RefreshAllItems();
            break;
        case ZEP_NOTIFY_PROJECT_SAVED:
            ProjectSave();
            break;
        case ZEP_NOTIFY_TAGCLOUD_SELECT: {
            selection = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
            // This must happen while the old rows are still there: marks of member rows are
            // converted to offsets from their variable row, which reads the tree. They are filed
            // under marksTitle_, which still names the old graph.
            StoreMarks();
            graph = selection.impactGraph;
            ApplyMemberSettings();
            if (partialFrame.listView) {
                firstListView = partialFrame.listView(0);
                secondListView = partialFrame.listView(1);
            }
            // The order matters: ResetView sets the title and makes the rows, and ProjectLoad then
            // uses the title to find the marks and the rows to place them.
            ResetView();
            ProjectLoad();
            BuildCountTable();
            ShowCountTable();
            break;
        }
        default: break;
    }
}

// Empties the panes and fills them again from the current graph and selection. Call stack mode
// fills both panes and keeps the insertion order; the plain view fills the first pane only and
// sorts it.
void tagcloud_view::ResetView() {
    firstTree.DeleteAllItems();
    secondTree.DeleteAllItems();
    selectionId = static_cast<std::int64_t>(selection.impactKey);
    viewTitle = QString::fromStdU16String(GetFileTitleFromPath(selection.graphFile.toStdU16String()));
    firstCountTable.DeleteAllItems();
    // FillTree leaves early when there is no graph, so the pane's records are zeroed here;
    // otherwise the previous graph's counts would stay visible.
    for (int r : {3, 4, 5, 6, 7, 8, 11}) countRecords[r] = {};
    for (int r : {0, 1, 2}) countRecords[r] = {};
    FillTree(firstTree);
    if (callStackMode) {
        FillTree(secondTree);
        return;
    }
    SortPlainRows(firstTree);
}

void tagcloud_view::DropRows() {
    firstTree.DeleteAllItems();
    secondTree.DeleteAllItems();
}

// Adds one root row per graph node, in the order of the node map, then refreshes the counts.
// Without a graph or control nothing is changed.
void tagcloud_view::FillTree(CTreeListCtrl& tree) {
    if (!graph || !tree.Core()) return;
    // Storage for all rows is reserved up front, and a refusal is raised as an allocation failure
    // before the first row is added.
    if (!tree.ResetItemStorage(static_cast<std::uint32_t>(graph->nodes.size()))) throw std::bad_alloc();
    {
        // The scroll range and the repaint follow once, after the last row.
        const TreeListFill fill(tree.Core());
        for (const auto& [key, node] : graph->nodes)
            if (!InsertNodeRow(tree, TVI_ROOT, node.get())) break;
    }
    if (CCallGraphTable* table = CCallGraphTable::Instance()) {
        CountGraph(*table, *graph, countRecords, 0);
        SetTotalsFromMainFrame();
    }
}

// Fills the records from 13 up, beside the pane's own from 3 up. Without a main graph the earlier
// totals stay.
void tagcloud_view::SetTotalsFromMainFrame() {
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (table && table->MainGraph()) CountGraph(*table, *table->MainGraph(), countRecords, 10);
}

// Returns the new row's handle, or 0 when the insertion failed, which the callers take as the sign
// to stop. The row keeps the node's raw pointer, so the rows must be deleted before the node is
// freed.
HTREEITEM tagcloud_view::InsertNodeRow(CTreeListCtrl& tree, HTREEITEM parent, const CGraphNode* node) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The text is not stored; the control asks for it through Notify when it is needed.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.cchTextMax = 261;
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    // Only the row: its cells come with the first request for its name
    // (EnsureRowCells), so that lists of millions of rows hold no cells for
    // rows never drawn.
    return tree.InsertItemLocked(insert);
}

// The leading colons are needed: without them the method would call itself instead of the free
// function.
void tagcloud_view::EnsureRowCells(CTreeListCtrl& tree, std::uint32_t item) { ::EnsureRowCells(tree, item); }

// Turns the count records into rows, with the label in column 0 and the value in column 1, so it
// has to run after the panes are filled. It doesn't place the table; ShowCountTable does that
// afterwards, from the number of rows.
void tagcloud_view::BuildCountTable() {
    if (!firstCountTable.Core()) return;
    firstCountTable.DeleteAllItems();
    if (!CCallGraphTable::Instance()) return;
    const bool two = Comparison();
    for (const CountRow& r : CountTableRows(two)) {
        const std::u16string label = LoadTermString(r.label).toStdU16String();
        const HTREEITEM item = firstCountTable.InsertItem(label.c_str());
        if (!item) break;
        const std::u16string value =
            CountTableCell(two, r.label, countRecords[r.count], countRecords[r.total]).toStdU16String();
        firstCountTable.SetItemText(item, value.c_str(), 1);
    }
}

// Lays out the panes and runs after each resize as well as after the table changes. Before the
// view is initialised it returns without touching anything.
void tagcloud_view::ShowCountTable() {
    if (!initialised_ || !firstTree.Widget()) return;
    const int w = width(), h = height();
    const int paneWidth = callStackMode ? w / 2 : w;
    if (countTableShown && countTableShown()) {
        const int rows = static_cast<int>(firstCountTable.Send(TVM_GETCOUNT));
        const int itemHeight = static_cast<int>(firstCountTable.Send(TVM_GETITEMHEIGHT));
        const int header = static_cast<int>(firstCountTable.Core()->Data()->headerHeight);
        // The table is as high as its content: a header of 20 and 5 rows of 16 give 20 + 80 + 4 =
        // 104, and the first pane begins 2 pixels below, at 106.
        const int tableHeight = header + rows * itemHeight + 4;
        firstCountTable.Widget()->setGeometry(0, 0, paneWidth, tableHeight);
        firstCountTable.Widget()->show();
        // In a view lower than the table the remaining height would be negative, so it is held at
        // 0.
        firstTree.Widget()->setGeometry(0, tableHeight + 2, paneWidth, std::max(0, h - tableHeight - 2));
    } else {
        firstCountTable.Widget()->hide();
        firstTree.Widget()->setGeometry(0, 0, paneWidth, h);
    }
    // The second pane takes what the halving left over: a width of 501 gives 250 and 251, with no
    // uncovered pixel.
    if (callStackMode) secondTree.Widget()->setGeometry(paneWidth, 0, w - paneWidth, h);
    firstTree.Widget()->viewport()->update();
}

void tagcloud_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    ShowCountTable();
}

// Tells whether a row belongs to the current selection. An impact key, when there is one, decides
// alone; otherwise the node must be in the list of selected ids. Elements never count as selected.
bool tagcloud_view::IsShownNode(const CGraphNode& node) const {
    if (node.IsKind12To15()) return false;
    // Bit 60 is cleared before the comparison because the node keys are compared without it.
    if (selection.impactKey) return node.key == (selection.impactKey & ~(std::uint64_t(1) << 60));
    return std::find(selection.nodeIds.begin(), selection.nodeIds.end(), node.key) != selection.nodeIds.end();
}

// Receives the panes' check-box changes, finished memo edits and requests for cell text. The count
// table holds its own texts and needs none of this.
LRESULT tagcloud_view::Notify(TreeListCore& control, NMHDR* header) {
    CTreeListCtrl* tree = TreeOf(control);
    if (!tree || tree == &firstCountTable) return 0;
    const int code = static_cast<int>(header->code);
    if (code == kCheckNotification) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
        if (!(nm->itemNew.mask & TVIF_STATE)) return 0;
        const int row = static_cast<int>(nm->itemNew.hItem) - 1;
        // The subscript creates a mark for a row that had none. Working on the reference keeps a
        // memo that is already there, as only the row and the check state are written.
        ReviewMark& mark = MarksOf(*tree)[row];
        mark.row = row;
        mark.checked = (nm->itemNew.state & TVIS_STATEIMAGEMASK) == 0x2000;
        // StoreMarks does nothing unless this is set, so each change a user makes to a mark has to
        // set it.
        marksTouched_ = true;
        return 0;
    }
    if (code == static_cast<int>(TVN_ENDLABELEDITW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        // A null text means that the edit was cancelled, and the old memo stays. An empty text is
        // an edit like any other and clears it.
        if (!(info->item.mask & TVIF_TEXT) || !info->item.pszText) return 0;
        const int row = static_cast<int>(info->item.hItem) - 1;
        // The whole mark is replaced below, so the check state is read back from the control
        // first; otherwise editing a memo would clear the check.
        const bool checked = (tree->GetItemState(info->item.hItem, TVIS_STATEIMAGEMASK, 0) & 0xF000) == 0x2000;
        MarksOf(*tree)[row] = {row, checked, QString::fromStdU16String(info->item.pszText)};
        marksTouched_ = true;
        return 0;
    }
    if (code == static_cast<int>(TVN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (!(info->item.mask & TVIF_TEXT) || !info->item.lParam) return 0;
        const auto* node = reinterpret_cast<const CGraphNode*>(info->item.lParam);
        // The column number arrives in cChildren, but only when the subitem bit is set. Without
        // the bit the request is for the name.
        const std::uint32_t column = (info->item.mask & TVIF_SUBITEM) ? static_cast<std::uint32_t>(info->item.cChildren) : 0;
        FillItemCells(*tree, static_cast<std::uint32_t>(info->item.hItem), *node, column, info->item.pszText,
                      info->item.cchTextMax);
        if (column == 0) EnsureRowCells(*tree, static_cast<std::uint32_t>(info->item.hItem));
    }
    return 0;
}

// Gathers what is known about one cell into RowFacts, lets ComputeRowCells decide text, colour and
// check state, and writes the result into the caller's buffer and the control. Asking for column 0
// also sets the image and check box and can add member rows, so a paint may change the tree.
void tagcloud_view::FillItemCells(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                                  std::uint32_t column, WCHAR* text, int room) {
    const bool two = Comparison();
    RowFacts facts;
    // The name carries the access, the impact cell a member's change.
    if (column == 0 || column == 2) AccessFactsOf(tree, item, node, column == 0, facts);
    facts.comparison = two;
    facts.callStackMode = callStackMode;
    facts.callersDirection = callersDirection;
    facts.kind = node.kind;
    facts.nodeFlags = node.flags;
    facts.symbolId = node.nameId;
    facts.itemHandle = item;
    facts.shown = IsShownNode(node);
    // Views that keep a mark word per row (the call chain lists) show its access.
    if (const auto* word = static_cast<const std::uint16_t*>(tree.GetItemUserData(item))) facts.flagWord = *word;
    // Each request is for one cell: only its own texts are made (a row's
    // cells are asked for one by one at every paint).
    if (column == 0) facts.name = QString::fromStdU16String(CZpProgram::ZpDemangledNameText(node.nameId));
    if (column == 2 && two && callStackMode) CallStackImpact(tree, item, node, facts);
    // The first source sits in column 3 of a comparison and in column 1 of an analysis, as the
    // column table is filtered.
    if (node.symbolId1 && column == (two ? 3u : 1u)) facts.source1 = SourceCellOf(0, node.symbolId1);
    if (two && node.symbolId2 && column == 4) facts.source2 = SourceCellOf(1, node.symbolId2);
    QString tbr;
    if (two && column == 2 && node.IsFunctionKind() && node.GetTBRLabel(tbr, true)) facts.tbrLabel = tbr;
    const auto& marks = &tree == &secondTree ? secondMarks : firstMarks;
    // The lookup uses find so that drawing a row doesn't create an empty mark for it. The pointer
    // stored in the facts refers into the map, which must not change before the cells are
    // computed.
    const auto mark = marks.find(static_cast<int>(item) - 1);
    if (mark != marks.end()) facts.mark = &mark->second;

    const RowCells cells = ComputeRowCells(facts, colours);
    QString value;
    if (column < cells.texts.size()) value = cells.texts[column];
    else if (column == cells.texts.size() && cells.memo) value = *cells.memo;
    const std::u16string u = value.toStdU16String();
    // One place is kept for the terminating zero: a room of 261 takes at most 260 characters, and
    // longer text is cut.
    const size_t n = std::min<size_t>(u.size(), static_cast<size_t>(std::max(room - 1, 0)));
    std::copy_n(u.data(), n, text);
    text[n] = 0;
    if (column == 0)
        if (const int image = RowImage(tree, item, node, two); image >= 0)
            tree.SetItem(HTREEITEM(item), 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, image, 0, 0, 0);
    if (column == 0 && cells.checked) {
        const std::uint32_t state = *cells.checked ? 0x2000 : 0x1000;
        // The state is written only when it differs, which saves needless changes to the item
        // while it is being painted.
        if ((tree.GetItemState(item, TVIS_STATEIMAGEMASK, 0) & 0xF000) != state)
            tree.SetItemState(item, 0, state, TVIS_STATEIMAGEMASK);
    }
    if (column < cells.colours.size()) {
        tree.Core()->SetCellColor(item, column, cells.colours[column], false);
        if (column == 0 && cells.cell0Background) tree.Core()->SetCellColor(item, 0, *cells.cell0Background, true);
    }
}

// Finds the impact of a call stack row from its link to the parent row, not from the node alone,
// because the same function can stand below several parents with different results. Root rows have
// no such link and are left alone.
void tagcloud_view::CallStackImpact(const CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                                    RowFacts& facts) const {
    const auto [parentItem, parent] = ParentRowNode(tree, item);
    if (!parent) return;
    // The link towards the parent row tells in which build the call is.
    const NodeLinks& links = callersDirection ? node.callees : node.callers;
    const auto link = std::find_if(links.begin(), links.end(),
                                   [&](const NodeLink& l) { return l.node && l.node->key == parent->key; });
    // A link found in both builds matches neither case below, and a missing link gives 0; both
    // leave linkImpact as it was, apart from the edge test in the callers direction.
    const std::uint8_t builds = link == links.end() ? 0 : link->flags & (NodeLink::kBuild1 | NodeLink::kBuild2);
    if (builds == NodeLink::kBuild1) facts.linkImpact = 114;
    else if (builds == NodeLink::kBuild2) facts.linkImpact = 115;
    else if (callersDirection && ImpactEdge(graph, node.key, parent->key)) facts.linkImpact = 114;
    if (callersDirection) return;
    // Down the callees, a lost impact anywhere above reaches this row.
    const CGraphNode* below = &node;
    // Each step tests the upper node's flags and the edge from it to the node below. For A calling
    // B calling C with the impact on A to B, the row of C first tests B to C, then finds the
    // impact at A to B.
    for (auto up = std::pair{parentItem, parent}; up.second; up = ParentRowNode(tree, up.first)) {
        if ((up.second->flags & 0x32000u) || ImpactEdge(graph, up.second->key, below->key)) {
            facts.ancestorLost = true;
            return;
        }
        below = up.second;
    }
}

std::map<int, ReviewMark>& tagcloud_view::MarksOf(const CTreeListCtrl& tree) {
    return &tree == &secondTree ? secondMarks : firstMarks;
}

// Files the first pane's marks under the title they were loaded for. An untouched set is skipped,
// and clearing the flag keeps the same marks from being stored again.
void tagcloud_view::StoreMarks() {
    if (!marksTouched_ || marksTitle_.isEmpty()) return;
    book_.Store(marksTitle_, LinesOfPane(firstTree, firstMarks, firstPending_));
    marksTouched_ = false;
}

// Loads the marks for the graph now shown, so the rows and viewTitle must be set before. Old marks
// are cleared first; StoreMarks has to have run by then if they are to be kept.
void tagcloud_view::ProjectLoad() {
    firstMarks.clear();
    secondMarks.clear();
    firstPending_.clear();
    marksTouched_ = false;
    marksTitle_ = viewTitle;
    // The folder is set before Open, which looks for the project's marks there.
    book_.SetProjectFolder(ProjectManager::Instance().GetOption(opt::kProjectFolder));
    const ReviewLines& lines = book_.Open(viewTitle, reviewEnabled);
    firstMarks = lines.plain;
    // Member and element rows come only with their expansion: relative marks
    // wait in the line form until their rows are there.
    firstPending_ = lines.relative;
    ApplyPendingMarks();
}

// Moves the current marks into the book first, so that edits made since the last selection are
// saved too. Each error becomes a message of its own.
void tagcloud_view::ProjectSave() {
    StoreMarks();
    std::vector<std::string> errors;
    if (book_.SaveTouched(errors)) return;
    for (const std::string& e : errors) SendOutputMessageList(QString::fromStdString(e), 1);
}

// Opens the editor on the caret row; with no such row nothing happens.
void tagcloud_view::BeginMemoEdit(CTreeListCtrl& tree) {
    const auto item = static_cast<std::uint32_t>(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return;
    tree.Send(TVM_EDITLABELW, WPARAM(memoColumn) | WPARAM(0x80000000u), LPARAM(item));
}

// Climbs four parents and gives the focus to the widget found there. With fewer parents the focus
// stays where it is.
void tagcloud_view::FocusHoldingFrame() {
    QWidget* holder = this;
    for (int i = 0; i < 4 && holder; ++i) holder = holder->parentWidget();
    if (holder) holder->setFocus(Qt::MouseFocusReason);
}

// The x position is relative to the visible part, so the scroll offset is added: a click at 200 in
// a pane scrolled by 50 is tested at 250. The left edge belongs to the column and the right edge
// to the next one.
bool tagcloud_view::InMemoColumn(const CTreeListCtrl& tree, int x) const {
    const TreeListData* d = tree.Core()->Data();
    x += d->hOffset;
    return memoColumn < int(d->columnCount) && x >= d->columnEdges[memoColumn] && x < d->columnEdges[memoColumn + 1];
}

// Watches both panes for focus, mouse presses, the context menu and memo editing. Only a handled
// right release and a double click in the memo column are consumed; other events go on to the base
// class.
bool tagcloud_view::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        // The active pane is updated before ActiveTree is used below, so a press already works
        // with the pane it landed in.
        for (int pane : {0, 1})
            if (CTreeListCtrl& t = pane ? secondTree : firstTree; t.Widget() && (watched == t.Widget()->viewport() ||
                                                                                watched == t.Widget()))
                activePane = pane;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        CTreeListCtrl& tree = ActiveTree();
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A left click in the memo column keeps the focus in the tree, where the editor is going
        // to open. Other clicks with these buttons hand it to the holding frame.
        if (tree.Widget() && watched == tree.Widget()->viewport() &&
            (mouse->button() == Qt::RightButton ||
             (mouse->button() == Qt::LeftButton && !InMemoColumn(tree, mouse->position().toPoint().x()))))
            FocusHoldingFrame();
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        CTreeListCtrl& tree = ActiveTree();
        if (tree.Widget() && watched == tree.Widget()->viewport()) {
            ShowContextMenu(tree, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    if (event->type() != QEvent::MouseButtonDblClick) return ZEPCView::eventFilter(watched, event);
    for (CTreeListCtrl* tree : {&firstTree, &secondTree}) {
        if (!tree->Widget() || watched != tree->Widget()->viewport()) continue;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (InMemoColumn(*tree, mouse->position().toPoint().x())) {
            // The press selected the row; the editor opens once the click is over.
            QMetaObject::invokeMethod(this, [this, tree] { BeginMemoEdit(*tree); }, Qt::QueuedConnection);
            return true;
        }
    }
    return ZEPCView::eventFilter(watched, event);
}

QString tagcloud_view::RowCopyText(CTreeListCtrl& tree, std::uint32_t item) {
    const int cells = Comparison() ? 5 : 4;
    QStringList parts;
    for (int c = 0; c < cells; ++c)
        parts << QStringLiteral("\"%1\"").arg(QString::fromStdU16String(tree.Core()->DisplayText(item, c)));
    return parts.join(u'\t');
}

// Also remembers the path, which WritePartReport takes as its target, so this has to be called
// first.
QString tagcloud_view::MakeReportPath(const QString& folder) {
    reportPath = QString::fromStdString(
        (std::filesystem::path(folder.toStdString()) / platform::SafeFileName(viewTitle.toStdString())).string());
    return reportPath;
}

// The impact text comes first and a TBR label follows after a comma, which is left out when there
// is no impact. Only impact 114 marks the row as lost.
void tagcloud_view::SetReportImpact(ReportRow& row, const CGraphNode& node, unsigned impact) {
    if (impact) row.impactText = LoadTermString(impact);
    row.impactLost = impact == 114;
    QString tbr;
    if (node.IsFunctionKind() && node.GetTBRLabel(tbr, true))
        row.impactText += (row.impactText.isEmpty() ? QString() : QStringLiteral(",")) + tbr;
}

void tagcloud_view::SetReportSources(ReportRow& row, const CGraphNode& node, bool comparison) const {
    row.source1 = node.symbolId1 ? SourcesOf(0, node.symbolId1) : QString();
    if (comparison) row.source2 = node.symbolId2 ? SourcesOf(1, node.symbolId2) : QString();
}

// Collects line and path pairs for a symbol. No source root, no declaration and a failed query all
// give an empty list, which the callers replace by the missing-source text.
std::vector<std::pair<int, QString>> tagcloud_view::DeclarationsOf(int build, std::uint64_t symbol) const {
    std::vector<std::pair<int, QString>> parts;
    if (ProjectManager::Instance().GetOption(build == 0 ? opt::kSourceRoot1 : opt::kSourceRoot2).isEmpty()) return parts;
    std::vector<Zp_Decl> decls;
    try {
        Build(build).GetDDECLs(symbol, decls);
        // The ELF reader keeps one declaration per symbol, not a list.
        if (decls.empty()) {
            Zp_Decl one;
            Build(build).GetDDECL(symbol, one);
            if (one.fileId) decls.push_back(one);
        }
    } catch (...) {
        decls.clear();
    }
    for (const Zp_Decl& d : decls) {
        const char16_t* path = CZpProgram::IdToStrW(d.fileId);
        // A declaration whose path is unknown is kept with an empty path, so its line isn't lost;
        // SourceCellOf skips such entries.
        parts.emplace_back(d.line, path ? QString::fromUtf16(path) : QString());
    }
    return parts;
}

QString tagcloud_view::SourcesOf(int build, std::uint64_t symbol) const {
    if (!symbol) return {};
    const QString text = JoinDeclarations(DeclarationsOf(build, symbol));
    return text.isEmpty() ? commonView_->GetMissingSourceText(build) : text;
}

// Makes the short text for a cell, names only, while SourcesOf gives a report the declarations
// with their lines. Associated sources come first and declaring files are the fallback.
QString tagcloud_view::SourceCellOf(int build, std::uint64_t symbol) const {
    QStringList names;
    try {
        CZpProgram& program = Build(build);
        std::vector<std::uint64_t> ids;
        // The query may throw after some names were collected; the handler then drops those as
        // well, so that the fallback starts from an empty list.
        program.GetNAssociatedIds(symbol, ids, false);
        for (std::uint64_t id : ids) {
            const char* t = nullptr;
            program.GetNNameStr(id, t, true);
            if (t && *t) names << QString::fromUtf8(t);
        }
    } catch (...) {
        names.clear();
    }
    // The ELF reader associates no sources: the file that declares the
    // symbol, once its sources are analysed, as the report names it.
    if (names.isEmpty())
        for (const auto& [line, path] : DeclarationsOf(build, symbol))
            if (!path.isEmpty() && !names.contains(path)) names << path;
    return names.isEmpty() ? commonView_->GetMissingSourceText(build) : names.join(QStringLiteral(" / "));
}

// Fills the part that both kinds of report share. The second object path stays empty outside a
// comparison.
TreeReportPage tagcloud_view::ReportPageHead(bool searchTitle, bool noPictures, int rows, int columns) const {
    TreeReportPage page;
    page.comparison = Comparison();
    page.searchTitle = searchTitle;
    page.noPictures = noPictures;
    page.imageRows = rows;
    page.imageColumns = columns;
    page.colours = colours;
    page.objectPath1 = QString::fromStdU16String(Build(0).GetObjectPathText(true, false));
    if (page.comparison) page.objectPath2 = QString::fromStdU16String(Build(1).GetObjectPathText(true, false));
    return page;
}

// Walks the first pane row by row and copies what the page needs, so that the writing no longer
// depends on the tree. It inserts member rows during the walk and has to run on the view's thread.
TreeReportPage tagcloud_view::PartReportPage(bool searchTitle, bool noPictures, int rows, int columns) {
    TreeReportPage page = ReportPageHead(searchTitle, noPictures, rows, columns);
    page.summary = PartSummary(page.comparison, countRecords);
    // Pre-order over the first pane.
    std::vector<std::uint32_t> stack;
    // The stack holds the ancestors of the current item, from the root down, and is empty at a
    // root row.
    for (std::uint32_t item = firstTree.Core() ? firstTree.Core()->Data()->firstRoot : 0; item;) {
        TVITEMW tv;
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        const auto* node = firstTree.Send(TVM_GETITEMW, 0, &tv) ? reinterpret_cast<const CGraphNode*>(tv.lParam) : nullptr;
        if (node) {
            // Members and elements come with the expansion, so that the walk meets them.
            if (node->IsVariableKind()) ExpandMemberItems(firstTree, item, *node, 0, false);
            ReportRow row;
            const bool useBuild2 = page.comparison && node->symbolId2;
            row.name = QString::fromStdU16String(CZpProgram::ZpDemangledNameText(node->nameId));
            if (treeForm && !stack.empty()) {
                std::vector<bool> ancestorsContinue;
                // The list begins with the second ancestor, so a row below root, member and
                // element gets two flags, for the member and the element. Each tells whether that
                // ancestor has a further sibling.
                for (std::size_t a = 1; a < stack.size(); ++a)
                    ancestorsContinue.push_back(firstTree.GetNextSiblingItem(stack[a]) != 0);
                row.name = TreeFormPrefix(ancestorsContinue, firstTree.GetNextSiblingItem(item) != 0) + row.name;
            }
            row.kindLabel = ReportKindLabel(KindOf(useBuild2 ? 1 : 0, useBuild2 ? node->symbolId2 : node->symbolId1), false);
            row.shown = IsShownNode(*node) && !node->IsKind8To11();
            if (node->flags & (page.comparison ? 0x1000u : 0x1800u)) row.recursive = QStringLiteral("Rc");
            // The list table knows no element changes.
            RowChange change = node->IsKind12To15() ? RowChange::None : TreeRowChange(node->kind, node->flags);
            if (change != RowChange::None) {
                row.changeText = ReportChangeText(change);
                row.colour = ChangeColour(change, colours);
            }
            if (page.comparison) SetReportImpact(row, *node, ImpactOfNodeFlags(node->flags));
            SetReportSources(row, *node, page.comparison);
            if (reportMarks)
                if (auto m = reportMarks->find(int(item) - 1); m != reportMarks->end()) row.mark = m->second;
            // Scope 0: only rows that have a line, every ancestor expanded.
            const bool visible = reportScope != 0 || std::all_of(stack.begin(), stack.end(), [&](std::uint32_t a) {
                return (firstTree.GetItemState(a, TVIS_EXPANDED, 0) & TVIS_EXPANDED) != 0;
            });
            // A hidden row is left out of the list, but the walk still goes through its children,
            // which are tested in the same way.
            if (visible) page.list.push_back(std::move(row));
        }
        if (auto child = static_cast<std::uint32_t>(firstTree.GetChildItem(item))) {
            stack.push_back(item);
            item = child;
            continue;
        }
        auto next = static_cast<std::uint32_t>(firstTree.GetNextSiblingItem(item));
        // After the last sibling the walk climbs until an ancestor has a next one. Each ancestor
        // is popped as it is tried, so the stack is right again for the row found; if it runs
        // empty without one, item becomes 0 and the walk ends.
        while (!next && !stack.empty()) {
            next = static_cast<std::uint32_t>(firstTree.GetNextSiblingItem(stack.back()));
            stack.pop_back();
        }
        item = next;
    }
    page.pathTables = PathTables();
    return page;
}

// Builds the page from the request's rows instead of the panes, so it needs no filled tree. The
// main graph only adds the name, recursion and impact of rows whose key it knows.
TreeReportPage tagcloud_view::FullReportPage(const std::vector<FullReportRow>& rows, int imageRows, int imageColumns) {
    TreeReportPage page = ReportPageHead(false, false, imageRows, imageColumns);
    page.full = true;
    page.summary = FullSummary(page.comparison, countRecords);
    CCallGraphTable* table = CCallGraphTable::Instance();
    for (const FullReportRow& r : rows) {
        ReportRow row;
        const bool useBuild2 = page.comparison && r.symbolId2;
        const std::uint64_t symbol = useBuild2 ? r.symbolId2 : r.symbolId1;
        const char16_t* name = symbol ? CZpProgram::IdToStrW(symbol, true) : nullptr;
        const CGraphNode* node = table && table->MainGraph() ? table->MainGraph()->FindNode(r.graphKey) : nullptr;
        // The node's own name is preferred. A row without a node falls back to the symbol's text,
        // and without that to an empty name.
        row.name = node ? QString::fromStdU16String(CZpProgram::ZpDemangledNameText(node->nameId))
                        : (name ? QString::fromUtf16(name) : QString());
        row.kindLabel = ReportKindLabel(KindOf(useBuild2 ? 1 : 0, symbol), false);
        const std::uint32_t flags = r.flags1 | (page.comparison ? r.flags2 : 0);
        row.shown = flags & 0x10000;
        // The order of the tests sets the priority when several bits are present: flags of 0x05
        // hold both 0x04 and 0x01 and give Changed, not Added.
        const RowChange change = (flags & 0x10)   ? RowChange::OutsideFilter
                                 : (flags & 0x04) ? RowChange::Changed
                                 : (flags & 0x01) ? RowChange::Added
                                 : (flags & 0x02) ? RowChange::Deleted
                                                  : RowChange::None;
        if (change != RowChange::None) {
            row.changeText = ReportChangeText(change);
            row.colour = ChangeColour(change, colours);
        }
        if (node) {
            if (node->flags & (page.comparison ? 0x1000u : 0x1800u)) row.recursive = QStringLiteral("Rc");
            if (page.comparison) {
                // The 0x2000 flag wins over 0x4000, and only the former marks the impact as lost.
                if (node->flags & 0x2000) row.impactText = LoadTermString(114), row.impactLost = true;
                else if (node->flags & 0x4000) row.impactText = LoadTermString(116);
            }
        }
        row.source1 = r.symbolId1 ? SourcesOf(0, r.symbolId1) : QString();
        if (page.comparison) row.source2 = r.symbolId2 ? SourcesOf(1, r.symbolId2) : QString();
        page.list.push_back(std::move(row));
    }
    return page;
}

// Takes the page through the snapshot function on the view's thread and writes it on the caller's,
// where cancelled is also asked. The snapshot may use the caller's locals by reference because the
// call waits for it.
bool tagcloud_view::WriteReport(const QString& folder, const std::function<TreeReportPage()>& snapshot,
                                const std::function<bool()>& cancelled) {
    // The trees are read on the GUI thread; the page is written where the run is.
    TreeReportPage page;
    // The thread has to be checked first: a blocking queued call to the thread it is made from
    // would wait for itself forever.
    if (QThread::currentThread() == thread())
        page = snapshot();
    else
        QMetaObject::invokeMethod(this, [&] { page = snapshot(); }, Qt::BlockingQueuedConnection);
    std::string error;
    const ReportResult result = WriteTreeReportFile(folder.toStdString(), page, cancelled, error);
    // A cancelled report also returns false but is no failure, so callers who need to tell the two
    // apart have to look at reportFailed_.
    reportFailed_ = result == ReportResult::Failed;
    if (reportFailed_) SendOutputMessageList(QString::fromStdString(error), 1);
    return result == ReportResult::Done;
}

// Writes a page that is already formed and reports errors as WriteReport does, without a snapshot
// or a cancel test of its own.
bool tagcloud_view::WriteReportBytes(const QString& folder, const std::string& bytes) {
    std::string error;
    const bool written = WriteTreeReportBytes(folder.toStdString(), true, bytes, error);
    reportFailed_ = !written;
    if (reportFailed_) SendOutputMessageList(QString::fromStdString(error), 1);
    return written;
}

bool tagcloud_view::WritePartReport(const ZEPNotify_TagCloudSelectParam& r, const std::function<bool()>& cancelled, bool searchTitle,
                                    bool noPictures) {
    const int rows = r.imageRows, columns = r.imageColumns;
    return WriteReport(reportPath, [&] { return PartReportPage(searchTitle, noPictures, rows, columns); }, cancelled);
}

// Uses the page made by PrepareFullReport when it belongs to this request, in the quickest form at
// hand: finished bytes, then the prepared page, then a page made anew from the rows.
bool tagcloud_view::WriteFullReport(const ZEPNotify_TagCloudSelectParam& r, const std::function<bool()>& cancelled) {
    std::string bytes;
    // Waiting for the bytes must come before the prepared page is moved out below, since the
    // running task reads that page through a pointer. After get the future is no longer valid, so
    // the bytes are used at most once.
    if (preparedBytes_.valid()) {
        try {
            bytes = preparedBytes_.get();
        } catch (const std::exception&) {
            // Not made: the page is written from its rows, as without the read-ahead.
        }
    }
    std::optional<TreeReportPage> prepared = std::exchange(preparedFull_, std::nullopt);
    // The preparation counts only for the same request object with the same number of rows and the
    // same picture counts. If anything differs, the prepared page and its bytes are dropped.
    if (prepared && preparedFor_ == PreparedKey{&r, r.rows.size(), r.imageRows, r.imageColumns}) {
        // A cancel by now is met as the page's own writing meets it.
        if (!bytes.empty() && !cancelled()) return WriteReportBytes(reportTitle, bytes);
        return WriteReport(reportTitle, [&] { return std::move(*prepared); }, cancelled);
    }
    return WriteReport(reportTitle, [&] { return FullReportPage(r.rows, r.imageRows, r.imageColumns); }, cancelled);
}

void tagcloud_view::PrepareFullReport(const ZEPNotify_TagCloudSelectParam& r) {
    // The trees are read on the GUI thread, while the pictures are drawn.
    if (preparedBytes_.valid()) preparedBytes_.wait();
    // The wait above must come first: an earlier task may still be reading preparedFull_, which
    // this replaces.
    auto take = [&] {
        preparedFull_ = FullReportPage(r.rows, r.imageRows, r.imageColumns);
        // The key is stored together with the page, so that WriteFullReport can tell whether the
        // page fits its request.
        preparedFor_ = PreparedKey{&r, r.rows.size(), r.imageRows, r.imageColumns};
    };
    if (QThread::currentThread() == thread())
        take();
    else
        QMetaObject::invokeMethod(this, take, Qt::BlockingQueuedConnection);
    if (!preparedFull_) return;
    // The thread that prepared the page waits for the pictures: the page is
    // made beside them, so that only its file is left when they are done.
    try {
        // The task holds a pointer into preparedFull_, not a copy. The page must therefore stay
        // unchanged until the future is ready, which both methods that replace it ensure by
        // waiting first.
        preparedBytes_ = std::async(std::launch::async, [page = &*preparedFull_] { return TreeReportDocumentBytes(*page); });
    } catch (const std::system_error&) {
        // No thread: the page is written from its rows after the pictures.
    }
}
