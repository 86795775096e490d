/*
 * Regroups a flat list of symbols into a tree of source files, with their containers and members
 * below, and feeds the selected item to the metrics detail pane. A notification rebuilds
 * everything in a fixed order: rows and links, then two parallel record vectors (one per build),
 * then the control's items, then the project totals, and last the search order, which walks the
 * finished items. An item leads back to its data through a record index, so display, search,
 * exclusion marking and counting all share one lookup. Namespace totals are counted when asked
 * for, project totals once per rebuild.
 */
#include "views/metrics/metrics_file_tree_view.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <set>
#include <tuple>

#include "controls/progress_ctrl_x.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "views/kits/lists/common_view.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/kits/graph/delete_node_list.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "zp_utf.h"
#include "core/view_ids/metrics_ids.h"
#include "core/zep_payload.h"

using namespace treelist;

namespace {

// The values are those of the Win32 TVGN_ relations, for the wParam of TVM_GETNEXTITEM.
constexpr int kParent = 3;
constexpr int kChild = 4;
constexpr int kNextSibling = 1;
constexpr int kNextSelected = 11;
constexpr int kLastVisible = 10;
// The three channels are equal, so the number is the same colour in RGB and in BGR order.
constexpr std::uint32_t kExcludedBackground = 0xC0C0C0;  // RGB(192, 192, 192)

// Build indices are zero-based: 0 is build 1, 1 is build 2. The record vectors and the value[]
// columns use the same numbering.
CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }
// Reads the mode afresh at each call; the counting methods take it once so that one pass cannot
// mix two answers.
bool Compare() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

bool In(unsigned k, std::initializer_list<unsigned> set) {
    return std::find(set.begin(), set.end(), k) != set.end();
}
bool InRange(unsigned k, unsigned lo, unsigned hi) { return k >= lo && k <= hi; }

// Expects a folded kind, while IsUsedRowKind below expects the raw one. BuildSourceTreeRows keeps
// a row when either accepts it.
bool IsRowFunctionKind(unsigned folded) {
    return In(folded, {14, 15, 16, 18, 24, 25, 27, 66, 67, 73, 74}) || InRange(folded, 79, 83);
}
bool IsUsedRowKind(unsigned kind) {
    return InRange(kind, 6, 9) || In(kind, {24, 25, 27, 48, 56, 58, 63, 64, 65, 73, 74, 77, 78, 82, 83});
}
// A row of these kinds becomes a level of the tree that others can hang below; other accepted rows
// are placed as members at the end of a chain.
bool IsContainerKind(unsigned kind) { return InRange(kind, 5, 9) || In(kind, {48, 62, 63, 64, 65, 77, 78}); }

// A null node or a missing text gives "", so nameless symbols share one key.
std::string NameKey(const ZpSymNode* s) {
    const char* t = s ? CZpProgram::IdToStr(s->nameId) : nullptr;
    return t ? t : "";
}
// Sources are matched without their folder: "src\a.cs" and "lib/a.cs" both give "a.cs" and so meet
// in one source row.
std::string FileNameKey(const ZpSymNode* source) {
    std::string name = NameKey(source);
    const std::size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// An id that does not resolve to a node is dropped, so the result may be shorter than the id list;
// a null symbol gives an empty list.
std::vector<const ZpSymNode*> SourcesOf(int build, const ZpSymNode* s) {
    std::vector<const ZpSymNode*> out;
    if (!s) return out;
    std::vector<std::uint64_t> ids;
    Build(build).GetNAssociatedIds(s->m_Id, ids, false);
    for (std::uint64_t id : ids) {
        const ZpSymNode* node = nullptr;
        if (Build(build).GetSymNodePtrById(id, node) && node) out.push_back(node);
    }
    return out;
}

}  // namespace

// Tests the raw kind. A row refused here gets no record, and InsertOneRow then makes no item for
// it.
bool IsMetricsTreeKind(unsigned kind) {
    return InRange(kind, 3, 8) || kind == 10 || InRange(kind, 14, 16) || kind == 24 || kind == 25 ||
           InRange(kind, 62, 67) || InRange(kind, 72, 74) || InRange(kind, 77, 83);
}

// Folds the kind first, so the numbers below are folded ones: 62 gives the namespace content, 25
// the function label content. A kind that no test names, such as 9, falls through to the project
// content.
int MetricsDetailKindOf(unsigned kind) {
    const unsigned k = FoldSymbolKind(kind);
    if (k == 2) return kDetailSection;
    if (k == 3 || k == 4) return kDetailSource;
    if (k == 5 || k == 62) return kDetailNamespace;
    if (In(k, {6, 7, 8, 10, 48, 63, 64, 65, 72, 77, 78})) return kDetailClass;
    if (In(k, {14, 15, 24, 57, 58, 66, 67, 73, 74}) || InRange(k, 79, 83)) return kDetailFunction;
    if (k == 16 || k == 25) return kDetailFunctionLabel;
    return kDetailProject;
}

// For each source of a symbol the containers above it are placed below the source row, outermost
// first, and then the symbol itself. Rows are copied, so a class with two sources appears under
// both. Links and rowSource hold indices into the output rows, not into the input, and source rows
// themselves have no rowSource entry.
SourceTreeRows BuildSourceTreeRows(const std::vector<tag_TreeDataCommon>& input,
                                   const ListRowLinks& inputLinks, bool compare) {
    SourceTreeRows out;
    std::map<std::string, std::int64_t> sourceRows;
    // Within one source a container is known by its name alone: a second row with the same name
    // reuses the row placed first.
    std::map<std::string, std::map<std::string, std::int64_t>> namesBySource;
    struct Entry {
        const ZpSymNode* s1 = nullptr;
        const ZpSymNode* s2 = nullptr;
        std::uint8_t type = kListRowOneBuild;
    };
    // Members are told apart by parent row, both nodes and row type rather than by name, so
    // overloads that share a name are all kept.
    std::set<std::tuple<std::int64_t, const ZpSymNode*, const ZpSymNode*, std::uint8_t>> placedMembers;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const tag_TreeDataCommon& row = input[i];
        const ZpSymNode* symbol = row.GetSymbol();
        // This filter covers only the row that starts a chain. A row skipped here can still be
        // placed as the ancestor of another one.
        if (!symbol) continue;
        if (!IsRowFunctionKind(FoldSymbolKind(symbol->kind)) && !IsUsedRowKind(symbol->kind)) continue;
        std::vector<const ZpSymNode*> src1 =
            row.node1 ? SourcesOf(0, row.node1) : std::vector<const ZpSymNode*>{};
        std::vector<const ZpSymNode*> src2 =
            compare && row.node2 ? SourcesOf(1, row.node2) : std::vector<const ZpSymNode*>{};
        std::vector<Entry> entries;
        if (compare) {
            // Marks build-2 sources already paired, so two build-1 sources of the same name cannot
            // both claim one; what stays unmarked is added afterwards.
            std::vector<bool> used(src2.size(), false);
            for (const ZpSymNode* a : src1) {
                Entry e{a, nullptr, kListRowDeleted};
                for (std::size_t j = 0; j < src2.size(); ++j)
                    if (!used[j] && FileNameKey(src2[j]) == FileNameKey(a)) {
                        used[j] = true;
                        e = {a, src2[j], kListRowEqualPair};
                        break;
                    }
                entries.push_back(e);
            }
            for (std::size_t j = 0; j < src2.size(); ++j)
                if (!used[j]) entries.push_back({nullptr, src2[j], kListRowAdded});
        } else {
            for (const ZpSymNode* a : src1) entries.push_back({a, nullptr, kListRowOneBuild});
        }
        // The ancestor chain, innermost first.
        std::vector<std::int64_t> chain;
        // A container heads its own chain and is placed by the ancestor loop; that is why the
        // member step further down leaves containers out.
        if (IsContainerKind(symbol->kind)) chain.push_back(std::int64_t(i));
        for (std::int64_t r = std::int64_t(i); inputLinks.HasParent(r);) {
            r = inputLinks.ParentOf(r);
            chain.push_back(r);
            // A chain without repeats has at most input.size() rows, so a longer one proves the
            // cycle; without the break the walk would not end.
            if (chain.size() > input.size()) break;  // a cycle in the links
        }
        for (const Entry& e : entries) {
            // An entry has at least one of its two nodes set, so the key comes from a real source.
            const std::string key = FileNameKey(e.s1 ? e.s1 : e.s2);
            auto found = sourceRows.find(key);
            std::int64_t sourceRow;
            if (found == sourceRows.end()) {
                tag_TreeDataCommon s;
                s.node1 = e.s1;
                s.node2 = e.s2;
                s.rowType = e.type;
                s.depth = 0;
                sourceRow = std::int64_t(out.rows.size());
                out.rows.push_back(s);
                sourceRows[key] = sourceRow;
            } else {
                sourceRow = found->second;
                tag_TreeDataCommon& s = out.rows[std::size_t(sourceRow)];
                // The symbol met first decides the type of the source row, and a later one can
                // correct it. If the first exists only in build 1, the row starts as deleted; when
                // another symbol brings the build-2 source, it becomes a changed pair and receives
                // the missing node.
                if ((s.rowType == kListRowDeleted && e.s2) || (s.rowType == kListRowAdded && e.s1)) {
                    s.rowType = kListRowChangedPair;
                    if (!s.node1) s.node1 = e.s1;
                    if (!s.node2) s.node2 = e.s2;
                }
            }
            auto& names = namesBySource[key];
            // The row under which the next one goes: it starts at the source and moves down one
            // level with each ancestor.
            std::int64_t above = sourceRow;
            // Levels follow the rows placed above: an ancestor met again
            // through a shorter chain (a .NET class the class list also
            // shows at the top) keeps its place.
            auto below = [&](std::int64_t r) { return std::uint8_t(out.rows[std::size_t(r)].depth + 1); };
            // The chain is stored innermost first and is read backwards here. For a method in a
            // class in a namespace, the namespace gets depth 1, the class depth 2 and the method
            // depth 3.
            for (auto a = chain.rbegin(); a != chain.rend(); ++a) {
                const tag_TreeDataCommon& ancestor = input[std::size_t(*a)];
                const std::string name = NameKey(ancestor.GetSymbol());
                auto known = names.find(name);
                std::int64_t placed;
                if (known == names.end()) {
                    tag_TreeDataCommon copy = ancestor;
                    copy.depth = below(above);
                    placed = std::int64_t(out.rows.size());
                    out.rows.push_back(copy);
                    names[name] = placed;
                    out.rowSource[placed] = sourceRow;
                } else {
                    placed = known->second;
                }
                // Only a row placed just now lacks a parent. A row met again keeps its first link,
                // so it does not end up below two parents.
                if (!out.links.HasParent(placed)) out.links.Link(placed, above);
                above = placed;
            }
            // A member met again below the same row (its class listed twice)
            // is shown once.
            if (!IsContainerKind(symbol->kind) &&
                placedMembers.insert({above, row.node1, row.node2, row.rowType}).second) {
                tag_TreeDataCommon copy = row;
                copy.depth = below(above);
                const auto placed = std::int64_t(out.rows.size());
                out.rows.push_back(copy);
                out.links.Link(placed, above);
                out.rowSource[placed] = sourceRow;
            }
        }
    }
    return out;
}

// ---- the view ----

metrics_file_tree_view::metrics_file_tree_view(QWidget* parent)
    : metrics_file_tree_view(metrics_ids::kFileTreeObserver, metrics_ids::kFileTreeIcon, parent) {}

metrics_file_tree_view::metrics_file_tree_view(int observerId, unsigned iconId, QWidget* parent)
    : ZEPCView(0, observerId, iconId, ZepDockSettings{}, parent) {
    // Running out of memory here is reported and the view lives on without m_common, which is why
    // ReadColours tests the pointer.
    try {
        m_common = std::make_unique<CCommonView>();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_file_tree_view::metrics_file_tree_view", 0);
    }
}

// The body runs before the members are destroyed, so the view is unregistered while its tree and
// records still exist.
metrics_file_tree_view::~metrics_file_tree_view() { Unregister(); }

// Fills the four colours in the order ColourOf indexes them. They are read when the control is
// made and again for each new list, so a changed option shows at the next of these.
void metrics_file_tree_view::ReadColours() {
    if (m_common) m_common->GetCompareColorOptions(m_colours[0], m_colours[1], m_colours[2], m_colours[3]);
}

void metrics_file_tree_view::CreateControl(int linkCode, bool insertProjectItem) {
    ReadColours();
    const bool compare = CCommonView::IsTwoBuildsLoaded();
    m_tree.Create(0x200, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, width(), height(), this, this,
                  compare ? 124 : 123);
    m_tree.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0002));
    m_tree.Send(TLM_SETUSERDATASIZE, 0, 0);
    // The link code goes into the high word and the two-build flag into bit 0: code 9 with two
    // builds loaded gives 0x90001.
    m_tree.Send(TLM_LINKPANE, 0, LPARAM((linkCode << 16) | (compare ? 1 : 0)));
    if (m_tree.Widget()) {
        // Qt delivers the mouse events of a scroll area to its viewport, so the filter for the
        // right button has to sit there and not on the widget.
        m_tree.Widget()->viewport()->installEventFilter(this);
        m_tree.Widget()->show();
    }
    if (insertProjectItem && m_tree.Core())
        m_projectItem = CCommonView::InsertFileItem(LoadTermString(236), *m_tree.Core());
    m_controlMade = true;
}

void metrics_file_tree_view::OnInitialUpdate() {
    // A second call would create the control and add the option keys again.
    if (m_controlMade) return;
    CreateControl(9, true);
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
    AddOptionKey(opt::kListColours);
}

void metrics_file_tree_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    // A resize can arrive before OnInitialUpdate has made the control; the widget is null until
    // then.
    if (m_tree.Widget()) m_tree.Widget()->setGeometry(0, 0, width(), height());
}

// Records, maps and search order refer to one another by index and handle, so they are emptied
// together. The items go last: a selection change raised by the deletion then finds no record
// instead of an outdated one.
void metrics_file_tree_view::ClearAll() {
    m_records[0].clear();
    m_records[1].clear();
    m_treeMap[0].clear();
    m_treeMap[1].clear();
    m_rowItem.clear();
    m_rowRecord.clear();
    m_order.clear();
    m_orderPos.clear();
    m_projectItem = 0;
    m_lastInserted = 0;
    if (m_tree.Core()) m_tree.DeleteAllItems();
}

// Adds one record to each build's vector at the same index. When the row has no build-1 symbol,
// the build-1 slot takes the build-2 one, marked onlyInBuild2, so captions and search can read
// slot 0 alone. An added row therefore stores the same symbol twice, and DropUnusedRecords sorts
// that out before counting.
void metrics_file_tree_view::AppendRecords(std::int64_t row, const tag_TreeDataCommon& r,
                                           std::uint64_t source1, std::uint64_t source2, bool classTree) {
    const ZpSymNode* s1 = r.node1;
    const ZpSymNode* s2 = r.node2;
    // The row type decides which nodes count; a pointer that belongs to the other side of the
    // comparison is ignored.
    if (r.rowType == kListRowAdded || r.rowType == kListRowChangedNew) s1 = nullptr;
    if (r.rowType == kListRowOneBuild || r.rowType == kListRowDeleted || r.rowType == kListRowChangedOld) s2 = nullptr;
    const std::uint8_t state = CompareStateOfRowType(r.rowType);
    auto make = [&](const ZpSymNode* s, std::uint8_t flag, std::uint64_t source) {
        tag_TreeDataMetricsFile f;
        // Without a symbol the record stays as constructed; RecordOf treats a build-2 record with
        // node id 0 as absent.
        if (!s) return f;
        f.nodeId = s->m_Id;
        f.nameId = s->nameId;
        f.kind = s->kind;
        f.compareState = state;
        f.level = r.depth;
        f.onlyInBuild2 = flag;
        f.sourceNodeId = classTree ? 0 : source;
        return f;
    };
    tag_TreeDataMetricsFile f1 = s1 ? make(s1, 0, source1) : make(s2, 1, source2);
    tag_TreeDataMetricsFile f2 = make(s2, 1, source2);
    // The size before the push is the index of the new record. Both vectors must grow together,
    // because this one index serves both.
    m_rowRecord.set(row, m_records[0].size());
    m_records[0].push_back(f1);
    m_records[1].push_back(f2);
}

// With null rows or links the tree ends up holding just the project item. The row list and links
// used by the filling point into m_own, so they stay valid until the next rebuild replaces it.
void metrics_file_tree_view::RebuildTree(const std::vector<tag_TreeDataCommon>* rows,
                                         const ListRowLinks* links) {
    ClearAll();
    m_own = rows && links ? BuildSourceTreeRows(*rows, *links, Compare()) : SourceTreeRows{};
    m_rowList = &m_own.rows;
    m_rowLinks = &m_own.links;
    for (std::size_t i = 0; i < m_own.rows.size(); ++i) {
        const tag_TreeDataCommon& r = m_own.rows[i];
        const ZpSymNode* s = r.GetSymbol();
        if (!s || !IsMetricsTreeKind(s->kind)) continue;
        std::uint64_t src1 = 0, src2 = 0;
        const auto src = m_own.rowSource.find(std::int64_t(i));
        // Source rows are not in rowSource, so their own records carry source ids of 0.
        if (src != m_own.rowSource.end()) {
            const tag_TreeDataCommon& sr = m_own.rows[std::size_t(src->second)];
            src1 = sr.node1 ? sr.node1->m_Id : 0;
            src2 = sr.node2 ? sr.node2->m_Id : 0;
        }
        AppendRecords(std::int64_t(i), r, src1, src2, false);
    }
    FillTree();
}

// Expects the records and the row list to be ready. Old handles mean nothing once the items are
// deleted, hence both tree maps are emptied before new items go in.
void metrics_file_tree_view::FillTree() {
    if (!m_tree.Core()) return;
    TreeListFill fill(m_tree.Core());
    m_tree.DeleteAllItems();
    m_treeMap[0].clear();
    m_treeMap[1].clear();
    m_projectItem = CCommonView::InsertFileItem(LoadTermString(236), *m_tree.Core());
    // One more than the records, for the project item, which has no record.
    if (!m_tree.ResetItemStorage(std::uint32_t(m_records[0].size() + 1))) throw std::bad_alloc();
    m_rowItem.clear();
    m_rowItem.reserve(m_rowList->size());
    // Inserting a row also brings in its ancestors and children, so many rows are already present
    // when the loop reaches them; m_rowItem tells which.
    for (std::size_t i = 0; i < m_rowList->size(); ++i)
        if (!m_rowItem.count(std::int64_t(i))) InsertRowWithAncestors(std::int64_t(i));
    const HTREEITEM first = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, 0, 0));
    if (first) m_tree.ExpandAll(first);
    m_initialised = true;
}

// Works in both directions: it makes sure the parent is there, inserts the row and then goes down
// to its children. The row's entry in m_rowItem is what keeps these two recursions from repeating
// work.
HTREEITEM metrics_file_tree_view::InsertRowWithAncestors(std::int64_t row) {
    if (const HTREEITEM* known = m_rowItem.find(row)) return *known;
    HTREEITEM parent = TVI_ROOT;
    if (m_rowLinks->HasParent(row)) {
        const std::int64_t p = m_rowLinks->ParentOf(row);
        if (p != row) {
            const HTREEITEM pi = InsertRowWithAncestors(p);
            // Inserting the parent has also inserted its children, usually this row among them.
            // Without the second look-up the row would appear twice.
            if (const HTREEITEM* known = m_rowItem.find(row)) return *known;
            // A parent without an item answers 0, and the row then goes to the top level.
            if (pi) parent = pi;
        }
    }
    const tag_TreeDataCommon& r = (*m_rowList)[std::size_t(row)];
    // The row before a kListRowChangedNew one is inserted first and under the same parent, so the
    // two stand in list order.
    if (r.rowType == kListRowChangedNew && row > 0 && !m_rowItem.count(row - 1)) InsertOneRow(row - 1, parent);
    const HTREEITEM item = InsertOneRow(row, parent);
    // Must come before the children: each of them first asks for its parent, and without this
    // entry parent and child would call each other endlessly.
    m_rowItem.add(row, item);
    // A std::out_of_range from the walk ends it, and the item made above is still returned.
    try {
        for (std::int64_t child : m_rowLinks->ChildrenOf(row))
            if (!m_rowItem.count(child)) InsertRowWithAncestors(child);
    } catch (const std::out_of_range&) {
    }
    return item;
}

// A row that is not shown is entered with handle 0. That differs from having no entry: the row
// counts as handled, and the loops do not try it again.
HTREEITEM metrics_file_tree_view::InsertOneRow(std::int64_t row, HTREEITEM parent) {
    const std::size_t* rec = m_rowRecord.find(row);
    const tag_TreeDataCommon& r = (*m_rowList)[std::size_t(row)];
    const ZpSymNode* s = r.GetSymbol();
    if (!rec || !s || !IsMetricsTreeKind(s->kind)) {
        m_rowItem.add(row, 0);
        return 0;
    }
    // The item carries only its record index; text, image and colours are supplied in Notify when
    // the control asks for them.
    const HTREEITEM item = InsertCallbackItem(m_tree, parent, LPARAM(*rec));
    if (!item) return 0;
    m_rowItem.set(row, item);
    // Handles grow with each insertion: appended at the maps' ends.
    m_treeMap[0].emplace_hint(m_treeMap[0].end(), item, *rec);
    m_treeMap[1].emplace_hint(m_treeMap[1].end(), item, *rec);
    m_lastInserted = item;
    // Expanded while it is the last row: the rows after it need no rebuild,
    // which expanding the whole tree afterwards would cost per item.
    m_tree.Send(TVM_EXPAND, TVE_EXPAND | 0x80000000u, LPARAM(item));
    return item;
}

// Lists the items in pre-order, with m_orderPos as the inverse. For a project item P followed by
// S1 with child C1 and then S2, the positions are 0, 1, 2 and 3. Handles change with every fill,
// so this has to run again after each one.
void metrics_file_tree_view::RebuildSearchOrder() {
    m_order.clear();
    m_orderPos.clear();
    if (!m_tree.Core()) return;
    // Pre-order from the first root item, the project item.
    for (HTREEITEM item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, 0, 0)); item;) {
        m_orderPos[item] = m_order.size();
        m_order.push_back(item);
        if (HTREEITEM child = m_tree.GetChildItem(item)) {
            item = child;
            continue;
        }
        // With no child to enter, climb until an item has a next sibling. Climbing past a
        // top-level item gives 0, which ends both loops.
        while (item) {
            if (HTREEITEM next = m_tree.GetNextSiblingItem(item)) {
                item = next;
                break;
            }
            item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kParent, LPARAM(item)));
        }
    }
}

// The totals come first: if selecting the project item raises a selection change, ShowCaretDetail
// reads m_totals at once and would otherwise show the previous ones.
void metrics_file_tree_view::FinishRebuild(bool makeTotals) {
    if (makeTotals) CountMetricsForCSharpSourceTreeProjAll();
    SelectCaretOrItem(m_tree, m_projectItem);
    RebuildSearchOrder();
}

void metrics_file_tree_view::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    // Tested before the lock is taken, so other notifications do not wait for a running rebuild.
    if (id != ZEP_NOTIFY_FIND && id != ZEP_NOTIFY_MAKE_METRICS_LIST && id != ZEP_NOTIFY_METRICS_SELECTED)
        return;
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    if (id == ZEP_NOTIFY_MAKE_METRICS_LIST) {
        const auto& param = ZepPayload<ZEP_NOTIFY_MAKE_METRICS_LIST>(payload);
        ScopedRedrawLock redraw(this, true);
        ReadColours();
        RebuildTree(param.rows, param.links);
        FinishRebuild(true);
    } else if (id == ZEP_NOTIFY_FIND) {
        const auto& param = ZepPayload<ZEP_NOTIFY_FIND>(payload);
        Find(TextFilter{param.text.toStdU16String(), param.matchCase, param.searchDown, param.useWildcards});
    } else {
        SelectItemByNameId(ZepPayload<ZEP_NOTIFY_METRICS_SELECTED>(payload));
    }
}

// Null for the project item, which is in neither map, and for build 2 when the item has no symbol
// there. The build-1 answer may still describe a build-2 symbol; check onlyInBuild2. The pointer
// goes into a vector, so it must not be kept across a rebuild.
const tag_TreeDataMetricsFile* metrics_file_tree_view::RecordOf(HTREEITEM item, int build) const {
    const auto& map = m_treeMap[build ? 1 : 0];
    const auto it = map.find(item);
    if (it == map.end()) return nullptr;
    const auto& records = m_records[build ? 1 : 0];
    if (it->second >= records.size()) {
        // Logged once only, since painting asks for the same record again and again.
        if (!m_badRecordLogged) WriteLog("metrics tree: record index %zu out of range", it->second);
        m_badRecordLogged = true;
        return nullptr;
    }
    const tag_TreeDataMetricsFile& r = records[it->second];
    if (build && !r.nodeId) return nullptr;
    return &r;
}

std::u16string metrics_file_tree_view::CaptionOf(const tag_TreeDataMetricsFile& record) const {
    // The one name converted: the pool's wide texts all at once cost the
    // first paint of a large tree more than the rest of it.
    const char* t = CZpProgram::IdToStr(record.nameId, true);
    std::u16string caption = MetricsFileNamePart(t ? ZpUtf8ToUtf16(t) : std::u16string());
    return caption.empty() ? u"<<<UNCLEAR>>>" : caption;
}

// State 2 marks a symbol found in one build only, and onlyInBuild2 then picks between the two
// colours for it.
std::uint32_t metrics_file_tree_view::ColourOf(const tag_TreeDataMetricsFile& r) const {
    if (r.compareState == 1) return m_colours[1];
    if (r.compareState == 2) return r.onlyInBuild2 ? m_colours[2] : m_colours[3];
    return m_colours[0];
}

// Level 0 holds the source rows, which are not marked as excluded.
bool metrics_file_tree_view::IsExcludedItem(HTREEITEM item) const {
    const tag_TreeDataMetricsFile* r1 = RecordOf(item, 0);
    if (!r1 || r1->level < 1) return false;
    const tag_TreeDataMetricsFile* r2 = RecordOf(item, 1);
    auto excluded = [](int build, std::uint64_t id) {
        const ZpSymNode* node = nullptr;
        return id && Build(build).GetSymNodePtrById(id, node) && node &&
               IsNodeInDeleteNodeList(*node, build == 0);
    };
    if (!Compare()) return excluded(0, r1->nodeId);
    // The record in slot 0 may hold a build-2 id here, and an id must be looked up in the program
    // it came from. For a pair, exclusion in either build is enough.
    if (r1->compareState == 2) return r1->onlyInBuild2 ? excluded(1, r1->nodeId) : excluded(0, r1->nodeId);
    return excluded(0, r1->nodeId) || (r2 && excluded(1, r2->nodeId));
}

LRESULT metrics_file_tree_view::Notify(TreeListCore& control, NMHDR* header) {
    if (&control != m_tree.Core()) return 0;
    const int code = int(header->code);
    if (code == int(TVN_SELCHANGEDW)) {
        ShowCaretDetail();
    } else if (code == int(TVN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (!(info->item.mask & TVIF_TEXT)) return 0;
        const HTREEITEM item = info->item.hItem;
        const tag_TreeDataMetricsFile* r = RecordOf(item, 0);
        if (!r) {
            AnswerCellText(*info, QString());
            return 0;
        }
        AnswerCellText(*info, QString::fromStdU16String(CaptionOf(*r)));
        // The raw symbol kind doubles as the image index.
        m_tree.SetItem(item, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, r->kind, r->kind, 0, 0, 0);
        m_tree.SetItemTextColor(item, 0, ColourOf(*r));
        if (IsExcludedItem(item)) m_tree.SetItemBkColor(item, 0, kExcludedBackground);
    }
    return 0;
}

HTREEITEM metrics_file_tree_view::ParentItem(HTREEITEM item) const {
    return HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kParent, LPARAM(item)));
}

std::vector<HTREEITEM> metrics_file_tree_view::SelectedItems() const {
    std::vector<HTREEITEM> out;
    // Starting from TVI_ROOT gives the first selected item; after that, each answer is the
    // starting point for the next.
    for (auto item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kNextSelected, LPARAM(TVI_ROOT))); item;
         item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kNextSelected, LPARAM(item))))
        out.push_back(item);
    return out;
}

// Serves both the pane and the page writer, so the two show the same content. Filling the pane
// returns true, as does a call with no item or no detail view; false can come only from a page
// writer. An item without a record counts as the project.
bool metrics_file_tree_view::ShowItemDetail(HTREEITEM item, bool writePage, std::u16string* text,
                                            std::string* error) {
    if (!item || !m_detail) return true;
    const tag_TreeDataMetricsFile* r1 = RecordOf(item, 0);
    const tag_TreeDataMetricsFile* r2 = RecordOf(item, 1);
    const int kind = r1 ? MetricsDetailKindOf(r1->kind) : kDetailProject;
    std::u16string scratch;
    std::u16string& page = text ? *text : scratch;
    if (kind == kDetailNamespace) {
        auto values = CountMetricsForNamespace(item);
        if (!writePage) {
            m_detail->MakeNamespaceList(r1, r2, std::move(values));
            return true;
        }
        return m_detail->MakeNamespaceHTML(r1, r2, page, std::move(values), error);
    }
    // Until totals have been made, a project item goes on to the general calls below.
    if (kind == kDetailProject && m_totals) {
        if (!writePage) {
            m_detail->MakeTreeProjectList(r1, r2, *m_totals);
            return true;
        }
        return m_detail->MakeTreeProjectHTML(page, *m_totals, error);
    }
    if (!writePage) {
        m_detail->ShowItemMetrics(kind, r1, r2);
        return true;
    }
    return m_detail->MakeHTML(kind, r1, r2, page, error);
}

void metrics_file_tree_view::ShowCaretDetail() {
    ShowItemDetail(HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)), false);
}

void metrics_file_tree_view::SelectFound(HTREEITEM item) {
    const auto old = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (old) m_tree.SetItemState(old, 0, 0, TVIS_SELECTED);
    // A match may lie in a collapsed branch, so its ancestors are opened before it is selected.
    for (HTREEITEM p = ParentItem(item); p; p = ParentItem(p)) m_tree.Expand(p, TVE_EXPAND);
    m_tree.Send(TLM_SELECTCELL, 0, LPARAM(item));
    // Read after expanding and selecting, as both can move the visible range.
    const auto firstVisible = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    const auto lastVisible = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kLastVisible, 0));
    const auto pos = [this](HTREEITEM i) {
        const auto it = m_orderPos.find(i);
        return it == m_orderPos.end() ? std::size_t(0) : it->second;
    };
    // Above the window, the item before the match is put at the top, leaving one row of context:
    // for position 7 that is m_order[6]. Below the window the control scrolls as far as needed,
    // and a match already in view does not move the list.
    if (firstVisible && pos(item) < pos(firstVisible)) {
        const std::size_t p = pos(item);
        m_tree.Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(p > 0 ? m_order[p - 1] : item));
    } else if (lastVisible && pos(item) > pos(lastVisible)) {
        m_tree.Send(TVM_ENSUREVISIBLE, 0, LPARAM(item));
    }
}

// Searches from the caret to the end of the list without wrapping and tries the caret item last.
// With ten items and the caret at 3, a downward search tests 4 to 9 and then 3, an upward one 2 to
// 0 and then 3.
void metrics_file_tree_view::Find(const TextFilter& filter) {
    if (m_order.empty()) return;
    const auto caret = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const auto it = m_orderPos.find(caret);
    const std::size_t start = it == m_orderPos.end() ? 0 : it->second;
    auto matches = [&](std::size_t p) {
        const tag_TreeDataMetricsFile* r = RecordOf(m_order[p], 0);
        if (!r || m_order[p] == m_projectItem) return false;
        const char16_t* t = CZpProgram::IdToStrW(r->nameId);
        return filter.Match(MetricsFileNamePart(t ? std::u16string_view(t) : std::u16string_view()));
    };
    if (filter.searchDown) {
        for (std::size_t p = start + 1; p < m_order.size(); ++p)
            if (matches(p)) return SelectFound(m_order[p]);
    } else {
        // The index is compared before it is decremented, so the body sees start - 1 down to 0 and
        // the unsigned value is not used after it wraps.
        for (std::size_t p = start; p-- > 0;)
            if (matches(p)) return SelectFound(m_order[p]);
    }
    if (matches(start)) SelectFound(m_order[start]);
}

// Compares the first entry of nodeIds with the name ids of the records; further entries are
// ignored. The first match in tree order wins, and position 0, the project item, is passed over.
void metrics_file_tree_view::SelectItemByNameId(const ZEPNotify_FindListParam& param) {
    if (m_order.size() <= 1 || param.nodeIds.empty()) return;
    for (std::size_t p = 1; p < m_order.size(); ++p) {
        const tag_TreeDataMetricsFile* r = RecordOf(m_order[p], 0);
        if (!r || r->nameId != param.nodeIds.front()) continue;
        SelectFound(m_order[p]);
        if (showInWindow) showInWindow();  // the frame: tab 0, then window 32983
        return;
    }
}

// Sums the class metrics of everything below the item, at any depth, into entries 0 to 9, and
// counts the items themselves in 10 (kind 7), 11 (kind 9) and 12 (the rest). Returns null when the
// result cannot be allocated.
std::unique_ptr<ClassMetricsValues> metrics_file_tree_view::CountMetricsForNamespace(HTREEITEM item) const {
    std::unique_ptr<ClassMetricsValues> result;
    try {
        result = std::make_unique<ClassMetricsValues>();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_file_tree_view::CountMetricsForNamespace", 0);
        return nullptr;
    }
    for (auto& e : result->entry) e = {};
    const bool compare = Compare();
    std::vector<HTREEITEM> below;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM c = m_tree.GetChildItem(item); c; c = m_tree.GetNextSiblingItem(c)) stack.push_back(c);
    // The stack gives back its last entry first, so children go in reversed to come out in tree
    // order.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const HTREEITEM i = stack.back();
        stack.pop_back();
        below.push_back(i);
        std::vector<HTREEITEM> kids;
        for (HTREEITEM c = m_tree.GetChildItem(i); c; c = m_tree.GetNextSiblingItem(c)) kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    MetricsManager& m = MetricsManager::get_instance();
    for (HTREEITEM i : below) {
        const tag_TreeDataMetricsFile* r = RecordOf(i, 0);
        const tag_TreeDataMetricsFile* s = RecordOf(i, 1);
        if (!r) continue;
        const unsigned k = FoldSymbolKind(r->kind);
        if (!In(k, {6, 7, 9, 10, 48, 62, 63, 64, 65, 72, 77, 78})) continue;
        // A class present only in build 2 fills both records; dropping the repeated one keeps it
        // from being counted in both columns.
        DropUnusedRecords(r, s);
        if (!compare) s = nullptr;
        const int entry = k == 9 ? 11 : k == 7 ? 10 : 12;
        if (r) (*result)[std::size_t(entry)].value[0] += 1;
        if (s) (*result)[std::size_t(entry)].value[1] += 1;
        // Kind 9 is only counted; it adds nothing to the ten summed entries.
        if (k == 9) continue;
        // Made anew for each item: a class of one build fills one column, and the other would
        // otherwise still hold the previous class's values.
        ClassMetricsValues t;
        if (r) m.CalcClassMetrics(r->nodeId, t, 0, r->sourceNodeId);
        if (s) m.CalcClassMetrics(s->nodeId, t, 1, s->sourceNodeId);
        for (std::size_t e = 0; e < 10; ++e)
            for (int b = 0; b < 2; ++b) (*result)[e].value[b] += t[e].value[b];
    }
    return result;
}

void metrics_file_tree_view::CountMetricsForCSharpSourceTreeProjAll() {
    // Dropped first, so if the count fails the project item falls back to its general content
    // instead of outdated totals.
    m_totals.reset();
    auto totals = std::make_unique<TreeProjectTotals>();
    const bool compare = Compare();
    std::vector<HTREEITEM> sources;
    std::set<HTREEITEM> seen;
    // Many rows share one source, so the set keeps each source item once; sources without an item
    // are left out.
    for (const auto& [row, sourceRow] : m_own.rowSource) {
        const HTREEITEM* item = m_rowItem.find(sourceRow);
        if (!item || !*item || !seen.insert(*item).second) continue;
        sources.push_back(*item);
    }
    MetricsManager& m = MetricsManager::get_instance();
    for (HTREEITEM item : sources) {
        const tag_TreeDataMetricsFile* r = RecordOf(item, 0);
        const tag_TreeDataMetricsFile* s = RecordOf(item, 1);
        DropUnusedRecords(r, s);
        if (!compare) s = nullptr;
        FileMetricsValues f;
        if (r) m.CalcFileMetrics(r->nodeId, r->nameId, f, 0);
        if (s) m.CalcFileMetrics(s->nodeId, s->nameId, f, 1);
        for (int b = 0; b < 2; ++b) {
            if (b == 0 ? !r : !s) continue;
            (*totals)[0].value[b] += 1;
            // A source's values are reordered on the way in: its first ten go to entries 5 to 14,
            // its entries 10 to 13 to entries 1 to 4. So f[3] ends in totals[8] and f[10] in
            // totals[1].
            for (std::size_t e = 0; e < 10; ++e) (*totals)[5 + e].value[b] += f[e].value[b];
            for (std::size_t e = 0; e < 4; ++e) (*totals)[1 + e].value[b] += f[10 + e].value[b];
        }
    }
    // The last two entries are what remains of the project's figures after the sources' share, so
    // this has to follow the loop. With 100 in the project and 60 and 30 in entries 5 and 6, entry
    // 15 becomes 10.
    if (const ProjectMetrics* p = m.GetAllDataP(2)) {
        for (int b = 0; b < 2; ++b) {
            (*totals)[15].value[b] = (*p)[6].value[b] - (*totals)[5].value[b] - (*totals)[6].value[b];
            (*totals)[16].value[b] = (*p)[11].value[b] - (*totals)[7].value[b] - (*totals)[8].value[b];
        }
    }
    m_totals = std::move(totals);
}

// The release of the right button opens the menu and is consumed here, so the tree does not handle
// it as well; everything else goes on to the base class.
bool metrics_file_tree_view::eventFilter(QObject* watched, QEvent* event) {
    if (m_tree.Widget() && watched == m_tree.Widget()->viewport() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        RunContextMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return ZEPCView::eventFilter(watched, event);
}
