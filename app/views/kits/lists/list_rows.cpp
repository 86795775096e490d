// Rows of a symbol list: collection from the symbol library, the fill of the
// panes with the name filter, counting, sorting, greyed exclusions and the
// item states kept across a rebuild.
#include "views/kits/lists/list_rows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "controls/prompt_edit.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_pair.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "zp_str_id_map.h"

using namespace treelist;

// build1 matters only for the pairs shown in one row (types 3 and 4). The other known types have
// one side to give, whichever build is asked for; an unknown type gives null.
const ZpSymNode* tag_TreeDataCommon::GetSymbol(bool build1) const {
    switch (rowType) {
        case kListRowAdded: case kListRowChangedNew: return node2;
        case kListRowChangedPair: case kListRowEqualPair: return build1 ? node1 : node2;
        case kListRowOneBuild: case kListRowDeleted: case kListRowChangedOld: return node1;
        default: return nullptr;
    }
}

// ---- pairs ----

bool ListCodeDiffers(const ZpSymNode& a, const ZpSymNode& b, CZpProgram& p2) {
    const std::shared_ptr<CCommonView> common = SharedListCommonView();
    // The code comparison needs build 2's reader and settles the answer when it finds a
    // difference. Otherwise the sources decide, and a pair that was not compared counts as not
    // different.
    if (p2.reader() && common->GetAsmDiffState(a, b, p2) == kDiffDifferent) return true;
    return common->GetSourceDiffState(a, b, p2) == kSourceDifferent;
}

// ---- links ----

void ListRowLinks::Link(std::int64_t child, std::int64_t parent) {
    // Both directions are stored, so a row is to be linked once: a second link would replace its
    // parent but leave it among the first parent's children as well.
    m_parent[child] = parent;
    m_children[parent].push_back(child);
}

void ListRowLinks::Clear() {
    m_parent.clear();
    m_children.clear();
}

std::int64_t ListRowLinks::ParentOf(std::int64_t child) const {
    auto it = m_parent.find(child);
    // Top-level rows have no entry, so callers ask HasParent first unless they want the exception.
    if (it == m_parent.end()) throw std::out_of_range("bimap<>: invalid key");
    return it->second;
}

const std::vector<std::int64_t>& ListRowLinks::ChildrenOf(std::int64_t parent) const {
    // A row without members gives this shared empty list, so callers can loop over the result
    // without a test.
    static const std::vector<std::int64_t> none;
    auto it = m_children.find(parent);
    return it == m_children.end() ? none : it->second;
}

treelist::HTREEITEM ListRowItems::at(std::int64_t row) const {
    // A row inside the slot range may still hold 0, which means it has no item. That throws just
    // as a row past the end does.
    if (!count(row)) throw std::out_of_range("row without item");
    return m_slots[size_t(row)];
}

void ListRowItems::Set(std::int64_t row, treelist::HTREEITEM item) {
    if (row < 0) throw std::invalid_argument("row index out of range");
    if (size_t(row) >= m_slots.size()) m_slots.resize(size_t(row) + 1, 0);
    HTREEITEM& slot = m_slots[size_t(row)];
    // m_count follows the slots that hold an item: filling an empty slot adds one, writing 0 over
    // an item takes one away, and replacing one item by another leaves the count alone.
    if (!slot && item) ++m_count;
    if (slot && !item) --m_count;
    slot = item;
}

// ---- process-wide services ----

ListExclusionServices& ListExclusions() {
    // One set of functions serves the whole process. The caller gets a reference and may replace a
    // function. isNodeExcluded looks isIdExcluded up anew at each call, so a replacement takes
    // effect there too.
    static ListExclusionServices services = [] {
        ListExclusionServices s;
        s.isIdExcluded = [](std::uint64_t id) {
            const DeleteNodeList& list = TheDeleteNodeList();
            // Entries count only while the list is applied, and then only those with a non-zero
            // flag.
            if (!list.applied) return false;
            auto it = list.entries.find(id);
            return it != list.entries.end() && it->second.flag != 0;
        };
        // Entries are keyed by name id, which one symbol has in both builds.
        s.isNodeExcluded = [](const ZpSymNode& node, bool) { return ListExclusions().isIdExcluded(node.nameId); };
        s.isExclusionDialogVisible = [] { return ProjectManager::Instance().IsDeleteNodeListVisible(); };
        s.fileFilterApplied = [] { return false; };
        return s;
    }();
    return services;
}

std::function<int()>& MemberLevelLimitReader() {
    static std::function<int()> reader = [] {
        // The caption text is not a number; the value is what a leading number gives.
        const QString text = LoadTermString(635).trimmed();
        // "12 levels" gives 12. A text that starts with anything but a digit gives 0, and so does
        // a number too large for an int, because toInt fails.
        int end = 0;
        while (end < text.size() && text[end].isDigit()) ++end;
        return end ? text.left(end).toInt() : 0;
    };
    return reader;
}

int LoadMemberLevelLimit() { return MemberLevelLimitReader()(); }

std::shared_ptr<CCommonView> SharedListCommonView() {
    // The weak pointer does not keep the object alive. Callers share one view while somebody holds
    // it; after the last release the next call makes a new one with default settings.
    static std::weak_ptr<CCommonView> shared;
    std::shared_ptr<CCommonView> view = shared.lock();
    if (!view) {
        view = std::make_shared<CCommonView>();
        shared = view;
    }
    return view;
}

// ---- the view's row operations ----

bool ZEPCListView::IsComparison() const { return ProjectMode.load() == ZEP_MODE_COMPARE; }

void ZEPCListView::WatchPaneViewports(QObject* filter) {
    // Qt delivers a scroll area's mouse and wheel events to its viewport, so the filter is
    // installed there and not on the widget itself.
    if (m_left) m_left->Widget()->viewport()->installEventFilter(filter);
    if (m_right) m_right->Widget()->viewport()->installEventFilter(filter);
}

CZpProgram& ZEPCListView::Build(int index) const { return ZPManager::Instance().Program(index); }

// Null for no item, for a refused request and for the file-name row, whose data is 0. Callers have
// to test the result.
const tag_TreeDataCommon* ZEPCListView::RowOf(CTreeListCtrl& pane, HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!pane.Send(TVM_GETITEMW, 0, &tv)) return nullptr;
    return RowOfItemData(tv.lParam);
}

const tag_TreeDataCommon* ZEPCListView::RowOfItemData(LPARAM data) const {
    std::size_t row = 0;
    // Item data count from 1: data 1 is row 0, and data 0 is no row.
    return ListItemData::Row(data, row) ? RowAt(row) : nullptr;
}

// The pointer leads into m_rows, so it holds only until the rows are appended to, shrunk or
// replaced.
const tag_TreeDataCommon* ZEPCListView::RowAt(size_t row) const { return row < m_rows.size() ? &m_rows[row] : nullptr; }

std::int64_t ZEPCListView::AppendItem(const ZpSymNode* symbol, std::uint8_t level, std::int64_t parentRow) {
    tag_TreeDataCommon row;
    row.node1 = symbol;
    row.depth = level;
    row.rowType = kListRowOneBuild;
    m_rows.push_back(row);
    // The index is what the caller passes as parentRow for the symbol's members; -1 there marks a
    // top-level row, which gets no link.
    const std::int64_t index = std::int64_t(m_rows.size()) - 1;
    if (parentRow != -1) m_links.Link(index, parentRow);
    return index;
}

void ZEPCListView::ClearPaneItems() {
    // Items point at row records: they go before the records change.
    m_rowItems.clear();
    m_excluded[0].clear();
    m_excluded[1].clear();
    if (m_left) m_left->DeleteAllItems();
    if (m_right) m_right->DeleteAllItems();
}

// Builds the rows and links from the programs but leaves the panes empty; RebuildList has to
// follow to show them. Both panes are cleared first because their items refer to rows by index.
void ZEPCListView::CollectItems() {
    QElapsedTimer clock;
    clock.start();
    ClearPaneItems();
    // Swapping with an empty vector gives the old storage back before the new rows are collected,
    // which clear() would not do.
    std::vector<tag_TreeDataCommon>().swap(m_rows);
    m_links.Clear();
    m_common->LoadDiffOptions();
    if (ProjectMode.load() == ZEP_MODE_ANALYZE) {
        CollectBuildItems(nullptr, 0, -1);
    } else {
        CollectPairItems({}, 0, -1);
        // Members stand after their parents, so going from the last row to the first carries a
        // change up through every level in one pass. With row 0 equal, its member 1 equal and row
        // 2 added under row 1, row 1 becomes a changed pair first, and row 0 then sees that.
        for (std::int64_t i = std::int64_t(m_rows.size()) - 1; i >= 0; --i) {
            if (m_rows[size_t(i)].rowType != kListRowEqualPair) continue;
            for (std::int64_t c : m_links.ChildrenOf(i)) {
                if (m_rows[size_t(c)].rowType != kListRowEqualPair) {
                    m_rows[size_t(i)].rowType = kListRowChangedPair;
                    m_rows[size_t(i)].flags |= 1;
                    break;
                }
            }
        }
    }
    AddGroupRows();
    // The rows live as long as the list: no room kept from the doublings.
    m_rows.shrink_to_fit();
    WriteLog("[%s]Prep: %d ms", m_title.toUtf8().constData(), int(clock.elapsed()));
}

// Depth first: a symbol's row is appended before its members' rows, which gives the
// parent-before-child order that other steps rely on. The rows point at the program's own symbols,
// so they have to be collected again when those go away.
void ZEPCListView::CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) {
    const ZpArray<ZpSymNode>* list = GetSymbolList(Build(0), level, parent);
    if (!list) return;
    for (const ZpSymNode& symbol : *list) {
        const std::int64_t row = AppendItem(&symbol, std::uint8_t(level), parentRow);
        if (level + 1 < m_depthLimit) CollectBuildItems(&symbol, level + 1, row);
    }
}

void ZEPCListView::CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) {
    static const ZpArray<ZpSymNode> empty;
    // Below the top level a side without a symbol has no list. It must not be asked with a null
    // parent, as that is how the top level is requested. The members of a one-sided symbol then
    // all come out as deleted or added.
    const ZpArray<ZpSymNode>* l1 = (level == 0 || pair.s1) ? GetSymbolList(Build(0), level, pair.s1) : nullptr;
    const ZpArray<ZpSymNode>* l2 = (level == 0 || pair.s2) ? GetSymbolList(Build(1), level, pair.s2) : nullptr;
    ZpDiffList merged;
    ZpDiffList::MergeNodes(l1 ? *l1 : empty, l2 ? *l2 : empty, merged);
    for (const ZpDiffList::Pair& p : merged.pairs) {
        const SymbolPair child{static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right)};
        const std::int64_t row = AppendPairItem(child, level, parentRow);
        // For a changed pair the returned row is the build-2 one, so the members of both sides are
        // linked under it.
        if (row >= 0 && level + 1 < m_depthLimit) CollectPairItems(child, level + 1, row);
    }
}

std::int64_t ZEPCListView::AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow) {
    tag_TreeDataCommon row;
    row.node1 = pair.s1;
    row.node2 = pair.s2;
    row.depth = std::uint8_t(level);
    auto append = [&](std::uint8_t type) {
        row.rowType = type;
        m_rows.push_back(row);
        const std::int64_t index = std::int64_t(m_rows.size()) - 1;
        if (parentRow != -1) m_links.Link(index, parentRow);
        return index;
    };
    if (pair.s1 && pair.s2) {
        if (IsPairChanged(pair, row)) {
            // Build 1's side goes in directly before build 2's. The fill finds a twin as index
            // minus one, so nothing may come between these two rows.
            append(kListRowChangedOld);
            return append(kListRowChangedNew);
        }
        return append(kListRowEqualPair);
    }
    if (pair.s1) return append(kListRowDeleted);
    if (pair.s2) return append(kListRowAdded);
    // With neither side present no row is added, and the caller skips the members.
    return -1;
}

void ZEPCListView::CountRowKind(const tag_TreeDataCommon& row) {
    // Rows deeper than the count level are shown but leave the totals alone. In a total, first is
    // build 1 and second is build 2.
    if (row.depth > m_countLevel) return;
    auto add1 = [&] {
        if (row.node1) ++m_kindCounters[row.node1->kind].first;
    };
    auto add2 = [&] {
        if (row.node2) ++m_kindCounters[row.node2->kind].second;
    };
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: case kListRowChangedOld: add1(); break;
        case kListRowAdded: case kListRowChangedNew: add2(); break;
        case kListRowChangedPair: case kListRowEqualPair:
            // A pair that shows one side only counts for that side. An ordinary pair adds one to
            // both numbers, so a class present in both builds moves its kind from (0, 0) to (1,
            // 1).
            if (IsBuild1Only(row)) {
                add1();
            } else {
                if (!IsBuild2Only(row)) add1();
                add2();
            }
            break;
        default: break;
    }
}

void ZEPCListView::RebuildList() {
    QElapsedTimer clock;
    clock.start();
    // InsertItem counts the rows as they go in, so the totals start from zero before the fill.
    m_kindCounters.clear();
    const int mode = ProjectMode.load();
    // This writes each row's name place into m_rows, so it has to come after the last change to
    // the rows and before the sort.
    const CommonListSortParam sort = MakeSortParam();
    try {
        if (mode == ZEP_MODE_ANALYZE) {
            FillPanes();
            SortLeftPane(sort);
        } else if (mode == ZEP_MODE_COMPARE) {
            m_left->Widget()->setUpdatesEnabled(false);
            m_right->Widget()->setUpdatesEnabled(false);
            // The destructor turns painting on again on every way out, also when the fill throws;
            // otherwise the panes would stay frozen.
            struct Redraw {
                ZEPCListView* view;
                ~Redraw() {
                    view->m_left->Widget()->setUpdatesEnabled(true);
                    view->m_right->Widget()->setUpdatesEnabled(true);
                    view->m_left->Widget()->viewport()->update();
                    view->m_right->Widget()->viewport()->update();
                }
            } redraw{this};
            FillPanes();
            SortLeftPane(sort);
            // Must follow the left pane's sort, because it takes over the places that sort
            // produced.
            SortRightPaneLikeLeft(sort);
        }
    } catch (const std::bad_alloc&) {
        ReportMemoryException("ZEPCListView::RebuildList", __LINE__);
        // Panes filled in part are marked as such, which keeps MakeBatchCsvPath from writing them
        // out as a report. Marking and summary are skipped too.
        m_rowsIncomplete = true;
        return;
    }
    m_rowsIncomplete = false;
    m_shown = 1;
    // The sets hold item handles, and those of the former fill mean nothing now. MarkExcludedRows
    // fills them again for the new items.
    m_excluded[0].clear();
    m_excluded[1].clear();
    MarkExcludedRows();
    RefreshSummary();
    WriteLog("[%s]Draw: %d ms", m_title.toUtf8().constData(), int(clock.elapsed()));
}

namespace {
// The object file's name: the path after its last separator, of either kind.
QString ObjectFileName(const CZpProgram& program) {
    const QString path = QString::fromStdU16String(program.GetObjectPathText(true, false));
    // "C:\out/app.o" gives "app.o". Without a separator both searches give -1, and the whole text
    // is taken from place 0.
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}
}  // namespace

// Makes the items for the rows that pass the filter, in row order; sorting comes later. A match
// brings in its ancestors, so that it has a place in the tree, and then its members.
void ZEPCListView::FillPanes() {
    const std::int64_t n = std::int64_t(m_rows.size());
    // The items go now, so do their handles, even when the fill ends early.
    m_rowItems.Reset(size_t(n));
    m_prepCount = 0;
    // The scroll ranges follow once, when the fill ends.
    const TreeListFill leftFill(m_left->Core());
    const TreeListFill rightFill(IsComparison() ? m_right->Core() : nullptr);
    m_left->DeleteAllItems();
    // The storage holds the file-name row as well: sized below the items it holds it would lose them.
    CCommonView::InsertFileItem(ObjectFileName(Build(0)), *m_left->Core());
    if (!m_left->ResetItemStorage(std::uint32_t(n + 1))) throw std::bad_alloc();
    if (IsComparison()) {
        m_right->DeleteAllItems();
        CCommonView::InsertFileItem(ObjectFileName(Build(1)), *m_right->Core());
        if (!m_right->ResetItemStorage(std::uint32_t(n + 1))) throw std::bad_alloc();
    }
    HTREEITEM current = HTREEITEM(m_left->Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    // Without a caret item the first root item is selected, which at this point is the file-name
    // row.
    m_left->SelectItem(current ? current : m_left->GetChildItem(TVI_ROOT));
    // While the box shows its prompt, its text is no filter, and the text last used stays in
    // force.
    if (m_filterBox && !m_filterBox->IsPromptShown()) m_filterText = m_filterBox->text();
    m_filterText = m_filterText.toLower();
    for (std::int64_t i = 0; i < n; ++i) {
        const tag_TreeDataCommon& row = m_rows[size_t(i)];
        if (!m_filterText.isEmpty()) {
            // Rows below the filter level cannot match by themselves. They appear only as members
            // of a row that does.
            if (row.depth > m_filterLevel) continue;
            const ZpSymNode* symbol = row.GetSymbol();
            const char* name = symbol ? CZpProgram::IdToStr(symbol->nameId, false) : nullptr;
            if (!name || !QString::fromUtf8(name).toLower().contains(m_filterText)) continue;
        }
        // An earlier match may have brought this row in already, as one of its members or
        // ancestors. Inserting it again would show it twice.
        if (m_rowItems.count(i)) continue;
        const HTREEITEM parent = InsertWithParents(i);
        // Three cases are told apart: the root, a real parent item, and a refused ancestor, which
        // is passed on as a null pointer.
        const HTREEITEM* parentPtr = parent == HTREEITEM(-1) ? nullptr : &parent;
        HTREEITEM root = TVI_ROOT;
        const HTREEITEM item = InsertItem(parent == TVI_ROOT ? &root : parentPtr, i);
        InsertDescendants(item ? &item : nullptr, i);
    }
}

// The parent item of a row, its ancestors inserted first; TVI_ROOT at the top
// level, HTREEITEM(-1) when an ancestor was refused.
HTREEITEM ZEPCListView::InsertWithParents(std::int64_t i) {
    if (i < 0 || size_t(i) >= m_rows.size()) throw std::invalid_argument("row index out of range");
    if (!m_links.HasParent(i)) {
        if (m_rows[size_t(i)].depth == 0) return TVI_ROOT;
        m_links.ParentOf(i);  // a member row without its parent: the link table is broken
    }
    std::int64_t p = m_links.ParentOf(i);
    if (p < 0 || size_t(p) >= m_rows.size()) throw std::invalid_argument("row index out of range");
    // When the build-2 row of a twin shows only build 1's side, its members belong under the row
    // before it. InsertDescendants makes the same choice, and the two have to agree.
    if (m_rows[size_t(p)].rowType == kListRowChangedNew && IsBuild1Only(m_rows[size_t(p)])) p -= 1;
    // The ancestors above come first, up to the top level, so that the parent has something to
    // hang on. The recursion ends at a row without a parent.
    const HTREEITEM grand = InsertWithParents(p);
    // A parent that is already shown is used again, so members that match one by one gather under
    // a single item.
    if (auto it = m_rowItems.find(p); it != m_rowItems.end()) return it->second;
    if (grand == HTREEITEM(-1)) return HTREEITEM(-1);
    HTREEITEM root = TVI_ROOT;
    const HTREEITEM* grandPtr = grand == TVI_ROOT ? &root : &grand;
    // Items are appended last, so build 1's row of a changed pair has to go in before build 2's.
    // With the parent at row 5 as the build-2 side, row 4 is inserted first.
    if (m_rows[size_t(p)].rowType == kListRowChangedNew && p > 0 && !m_rowItems.count(p - 1)) InsertItem(grandPtr, p - 1);
    const HTREEITEM item = InsertItem(grandPtr, p);
    return item ? item : HTREEITEM(-1);
}

HTREEITEM ZEPCListView::InsertItem(const HTREEITEM* parentItem, std::int64_t i) {
    const tag_TreeDataCommon& row = m_rows[size_t(i)];
    // AcceptRow has to refuse a null parent, since the pointer is read right after. A refusal
    // gives 0, while a failed insertion throws and ends the fill.
    if (!AcceptRow(parentItem, row)) return 0;
    TVINSERTSTRUCTW insert;
    insert.hParent = *parentItem;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // No text is stored with the item; the control asks for it when it needs it, and the row index
    // below is enough to answer.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.cchTextMax = 261;
    insert.item.lParam = ListItemData::OfRow(size_t(i));
    const HTREEITEM item = m_left->InsertItemLocked(insert);
    if (!item) throw std::bad_alloc();
    // m_rowItems keeps one handle per row for both panes. That works only while the two receive
    // the same deletions and insertions in the same order.
    if (IsComparison()) m_right->InsertItemLocked(insert);
    // Counting here, after acceptance, makes the totals describe the rows shown and not all rows
    // collected.
    CountRowKind(row);
    m_rowItems.Set(i, item);
    ++m_prepCount;
    return item;
}

void ZEPCListView::InsertDescendants(const HTREEITEM* item, std::int64_t i) {
    // The members of a twin that shows only the build-1 side go under the type-5 row.
    HTREEITEM twin = 0;
    const tag_TreeDataCommon& row = m_rows[size_t(i)];
    if (item && row.rowType == kListRowChangedNew && i > 0 && IsBuild1Only(row)) {
        if (auto it = m_rowItems.find(i - 1); it != m_rowItems.end()) {
            twin = it->second;
            item = &twin;
        }
    }
    // The filter text is not tested again: the members of a match come in whatever their names
    // are, if AcceptRow takes them. Below a refused row a null parent is handed down.
    for (std::int64_t c : m_links.ChildrenOf(i)) {
        if (m_rowItems.count(c)) continue;
        const HTREEITEM ci = InsertItem(item, c);
        InsertDescendants(ci ? &ci : nullptr, c);
    }
}

namespace {
// A name of the rows being sorted. Plain ASCII texts order by their bytes as
// their UTF-16 forms do; the others are compared as UTF-16 texts.
struct SortName {
    std::uint64_t key = 0;   // the name id's class bits and pool index: one per text
    const char* text = "";
    std::uint64_t head = 0;  // the first eight bytes, big-endian, zero-padded
    bool longHead = false;   // the text has eight bytes or more
    std::int32_t wide = -1;  // index of the UTF-16 text of a non-ASCII name
    std::int32_t rank = 0;
};

int CompareSortNames(const SortName& a, const SortName& b, const std::vector<QString>& wide) {
    if (a.wide < 0 && b.wide < 0) {
        // With the first byte in the highest place, comparing two heads as numbers gives the same
        // order as comparing their bytes.
        if (a.head != b.head) return a.head < b.head ? -1 : 1;
        // Equal heads with a terminator inside: equal texts.
        if (!a.longHead || !b.longHead) return 0;
        const int c = std::strcmp(a.text + 8, b.text + 8);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int c;
    // A non-ASCII text is compared with an ASCII one through a Latin-1 view, which needs no
    // conversion. In the last case b stands on the left, so the sign is turned round.
    if (a.wide >= 0 && b.wide >= 0) c = wide[size_t(a.wide)].compare(wide[size_t(b.wide)]);
    else if (a.wide >= 0) c = wide[size_t(a.wide)].compare(QLatin1StringView(b.text));
    else c = -wide[size_t(b.wide)].compare(QLatin1StringView(a.text));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Reads the text once to find its head, its length class and whether it is ASCII. The text pointer
// is kept and not copied, so the name pool must outlive the sort preparation. An id without text
// sorts as an empty one.
SortName MakeSortName(std::uint64_t key, std::vector<QString>& wide) {
    SortName n;
    n.key = key;
    if (const char* text = CZpProgram::IdToStr(key, false)) n.text = text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(n.text);
    size_t i = 0;
    bool ascii = true;
    for (; bytes[i]; ++i) {
        // Byte 0 is shifted by 56 and byte 7 by 0, so "abc" gives 0x6162630000000000. Later bytes
        // do not enter the head.
        if (i < 8) n.head |= std::uint64_t(bytes[i]) << (56 - 8 * i);
        if (bytes[i] >= 0x80) ascii = false;
    }
    n.longHead = i >= 8;
    if (!ascii) {
        n.wide = std::int32_t(wide.size());
        wide.push_back(QString::fromUtf8(n.text, qsizetype(i)));
    }
    return n;
}
}  // namespace

// Prepares what both sorts share: the current key and direction, and a name place in each row. The
// places belong to the rows as they are now, and the row reader refers to this view, so the result
// is for immediate use.
CommonListSortParam ZEPCListView::MakeSortParam() {
    CommonListSortParam p;
    p.key = int(m_sort.key);
    p.ascending = m_sort.ascending != 0;
    p.listKind = m_sort.extra;
    p.name = [](const ZpSymNode& node, bool) {
        const char* text = CZpProgram::IdToStr(node.nameId, false);
        return text ? QString::fromUtf8(text) : QString();
    };
    // Names are ordered once and each row carries its name's place: the
    // sort then compares places, not texts.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;  // name key, row
    keyed.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        bool build1 = true;
        // Old places are wiped first; a row without a sort node keeps -1, meaning unknown.
        m_rows[i].nameRank = -1;
        if (const ZpSymNode* node = CommonListSortNode(m_rows[i], build1))
            keyed.emplace_back(node->nameId & kZpPlainIdMask, std::uint32_t(i));
    }
    // Sorting by key brings the rows of one name together, so the loop below reads the text once
    // per name and not once per row.
    SortByKeys(keyed);
    std::vector<SortName> names;
    std::vector<QString> wide;
    std::vector<std::uint32_t> nameOfKeyed(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (names.empty() || names.back().key != keyed[i].first) names.push_back(MakeSortName(keyed[i].first, wide));
        nameOfKeyed[i] = std::uint32_t(names.size() - 1);
    }
    std::vector<std::uint32_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return CompareSortNames(names[a], names[b], wide) < 0; };
    // The head order is used only when all names are ASCII. UTF-8 bytes and UTF-16 units can order
    // other texts differently, so one such name sends the whole set through the full comparison.
    if (wide.empty()) {
        // ASCII names order by their heads, and names of one head of eight
        // bytes or more by the bytes after it.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> heads(names.size());
        for (size_t i = 0; i < names.size(); ++i) heads[i] = {names[i].head, std::uint32_t(i)};
        SortByKeys(heads);
        for (size_t i = 0; i < heads.size(); ++i) order[i] = heads[i].second;
        for (size_t lo = 0, hi; lo < heads.size(); lo = hi) {
            for (hi = lo + 1; hi < heads.size() && heads[hi].first == heads[lo].first;) ++hi;
            // lo to hi is a run of names with one head. A run of short heads holds equal texts and
            // needs no order; in a long run the bytes after the eighth decide. Equal heads agree
            // on being long, so testing the first is enough.
            if (hi - lo > 1 && names[order[lo]].longHead) std::sort(order.begin() + lo, order.begin() + hi, before);
        }
    } else {
        std::sort(order.begin(), order.end(), before);
    }
    // Places rise only where the text changes: "a", "b", "b" under three keys get 0, 1, 1. Equal
    // places therefore mean equal texts, which the count of shared names in SortLeftPane depends
    // on.
    std::int32_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i && CompareSortNames(names[order[i - 1]], names[order[i]], wide) != 0) ++rank;
        names[order[i]].rank = rank;
    }
    for (size_t i = 0; i < keyed.size(); ++i) m_rows[keyed[i].second].nameRank = names[nameOfKeyed[i]].rank;
    p.rowRanks = true;
    p.row = [this](size_t row) -> const CommonListRow* { return RowAt(row); };
    return p;
}

void ZEPCListView::SortPanes() {
    // The places are worked out again on each sort, since the rows may have changed since the last
    // one.
    const CommonListSortParam sort = MakeSortParam();
    SortLeftPane(sort);
    if (IsComparison()) SortRightPaneLikeLeft(sort);
}

// By name, two rows whose names differ and whose nodes are neither members,
// sources nor (in the function list) functions order by their names' places
// alone: the full comparison would give the same. The rest take it.
// Such rows are also the pane's sort keys, as long as no more than two rows
// share a name: the full comparison orders two rows of one name either way
// round, but three might meet in a circle. A level where a row has no key is
// sorted by the comparisons alone.
void ZEPCListView::SortLeftPane(const CommonListSortParam& sort) {
    // Other sort keys do not order by name places, so they take the full comparison for every
    // pair.
    if (sort.key != 0 || !sort.rowRanks) {
        SortTreeDiffItems(*m_left->Core(), sort);
        return;
    }
    struct ByName {
        const CommonListSortParam* sort;
        const std::vector<tag_TreeDataCommon>* rows;
        std::vector<std::int32_t> rank;     // by row, -1 where the full comparison decides
        std::vector<std::uint32_t> shared;  // by rank: the rows that hold it
        HTREEITEM fileItem = 0;             // the file-name row, which goes first
        // The row of an item's data and its place in the rows; null for none.
        const tag_TreeDataCommon* RowOf(LPARAM data, size_t& row) const {
            return ListItemData::Row(data, row) && row < rows->size() ? &(*rows)[row] : nullptr;
        }
    } context{&sort, &m_rows, std::vector<std::int32_t>(m_rows.size(), -1), {}, 0};
    for (size_t i = 0; i < m_rows.size(); ++i) {
        bool build1 = true;
        const ZpSymNode* node = CommonListSortNode(m_rows[i], build1);
        // A row passed over here keeps rank -1, which sends it to the full comparison and denies
        // it a sort key.
        if (!node || m_rows[i].nameRank < 0) continue;
        const unsigned folded = FoldSymbolKind(node->kind);
        if (folded >= ZK_MBN && folded <= ZK_MBE) continue;
        if (node->kind == ZK_SRC || node->kind == ZK_INC) continue;
        if (sort.listKind == 1 && IsFunctionSymbolKind(node->kind)) continue;
        const std::int32_t rank = m_rows[i].nameRank;
        context.rank[i] = rank;
        if (context.shared.size() <= size_t(rank)) context.shared.resize(size_t(rank) + 1, 0);
        // Counts how many rows hold this place; the key function refuses a place held by more than
        // two.
        ++context.shared[size_t(rank)];
    }
    // The first root item counts as the file-name row only when its data stands for no row.
    if (const HTREEITEM first = m_left->GetChildItem(TVI_ROOT); first && !RowOf(*m_left, first))
        context.fileItem = first;
    TVSORTFN byName;
    byName.hParent = TVI_ROOT;
    byName.context = &context;
    byName.fn = [](void* c, TreeListCore*, HTREEITEM a, HTREEITEM b, LPARAM dataA, LPARAM dataB, std::int64_t) {
        const auto& ctx = *static_cast<const ByName*>(c);
        size_t ia = 0, ib = 0;
        const tag_TreeDataCommon* rowA = ctx.RowOf(dataA, ia);
        const tag_TreeDataCommon* rowB = ctx.RowOf(dataB, ib);
        if (!rowA || !rowB) return CompareListItemPairs(rowA, rowB, *ctx.sort);
        const std::int32_t ra = ctx.rank[ia], rb = ctx.rank[ib];
        // Places 2 and 5 give -1 when ascending and 1 when descending. Equal places fall through
        // to the full comparison.
        if (ra >= 0 && rb >= 0 && ra != rb) return (ra < rb) == ctx.sort->ascending ? -1 : 1;
        // Handle order means the items being sorted.
        CommonListRow ca = *rowA, cb = *rowB;
        ca.handle = a;
        cb.handle = b;
        return CompareListItemPairs(&ca, &cb, *ctx.sort);
    };
    byName.key = [](void* c, HTREEITEM item, LPARAM data, std::uint64_t* key) {
        const auto& ctx = *static_cast<const ByName*>(c);
        size_t i = 0;
        // The file-name row takes key 0 and the others start at 1, so it stays first in either
        // direction. Another item without a row gets no key.
        if (!ctx.RowOf(data, i)) {
            *key = 0;
            return item == ctx.fileItem;
        }
        const std::int32_t rank = ctx.rank[i];
        // Ascending, place 3 gives key 4; descending, it gives INT32_MAX - 3 + 1 = 2147483645, so
        // larger places come earlier.
        if (rank < 0 || ctx.shared[size_t(rank)] > 2) return false;
        *key = 1 + std::uint64_t(ctx.sort->ascending ? rank : INT32_MAX - rank);
        return true;
    };
    // byName and its context are locals, so the control has to finish the sort before Send returns
    // and must not keep the pointers.
    m_left->Send(ZEP_WM_TREELIST_SORT, 1, &byName);
}

// The right pane holds the left pane's items under the same parents, and the
// same comparisons would give it the same order: it takes the left pane's
// places as its keys instead. An item the left pane lacks sorts it the long way.
void ZEPCListView::SortRightPaneLikeLeft(const CommonListSortParam& sort) {
    const std::vector<std::uint32_t> left = m_left->Core()->TreePlaces();
    const std::vector<std::uint32_t> right = m_right->Core()->TreePlaces();
    for (size_t item = 0; item < right.size(); ++item) {
        // Places are indexed by item handle, and 0 means there is no such item. One item present
        // on the right but not on the left is enough to give up the shortcut.
        if (right[item] && (item >= left.size() || !left[item])) {
            SortTreeDiffItems(*m_right->Core(), sort);
            return;
        }
    }
    TVSORTFN byPlace;
    byPlace.hParent = TVI_ROOT;
    // The cast only satisfies the context's type; both functions below read the places as const.
    byPlace.context = const_cast<std::vector<std::uint32_t>*>(&left);
    // Places differ: the comparison is asked of no two items.
    byPlace.fn = [](void* context, TreeListCore*, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, std::int64_t) {
        const auto& places = *static_cast<const std::vector<std::uint32_t>*>(context);
        return places[a] < places[b] ? -1 : 1;
    };
    // Each item has a key, and the index is in range, because the loop above found every
    // right-hand item among the left-hand places.
    byPlace.key = [](void* context, HTREEITEM item, LPARAM, std::uint64_t* key) {
        *key = (*static_cast<const std::vector<std::uint32_t>*>(context))[item];
        return true;
    };
    m_right->Send(ZEP_WM_TREELIST_SORT, 1, &byPlace);
}

// ---- exclusions ----

void ZEPCListView::GreyItem(CTreeListCtrl& pane, HTREEITEM item, int column, bool left) {
    pane.SetItemTextColor(item, column, 0xC0C0C0);
    // The colour and this entry belong together: HasIdInSide answers from the set, not from the
    // colour.
    m_excluded[left ? 0 : 1].insert(item);
}

void ZEPCListView::GreySubtree(HTREEITEM item, int column, bool both) {
    GreyItem(*m_left, item, column, true);
    if (both) GreyItem(*m_right, item, column, false);
    // The left pane's tree leads for both sides, which relies on the two panes using the same
    // handles.
    for (HTREEITEM c = m_left->GetChildItem(item); c; c = m_left->GetNextSiblingItem(c)) GreySubtree(c, column, both);
}

void ZEPCListView::MarkExcludedRows() {
    static const int kinds[] = {0, 1, 4, 18, 20};
    for (int kind : kinds) {
        if (kind != m_listKind) continue;
        // Skips the file-name row, the first item at the root.
        const HTREEITEM first = m_left->GetNextSiblingItem(m_left->GetChildItem(TVI_ROOT));
        if (first) MarkExcludedItems(first, 0);
    }
}

namespace {
// Kinds whose members MarkExcludedItems goes on to test by themselves. Members of other kinds are
// left alone, except where an excluded data item greys its whole subtree.
bool IsContainerKind(unsigned kind) {
    switch (kind) {
        case ZK_NSP: case ZK_CLS: case ZK_STR: case ZK_UNI: case ZK_CST: case ZK_AFN: case ZK_UAFN: case ZK_GRP:
        case 62: case 63: case 64: case 65: case 77: case 78:
            return true;
        default: return false;
    }
}
bool IsExcludableData(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 69: case 75: case 76:
            return true;
        default: return false;
    }
}
}  // namespace

// True when every item from first on is excluded. An item without a symbol makes it false, and so
// does an item that stays, while the answer for a container's members does not enter its own
// level's answer.
bool ZEPCListView::MarkExcludedItems(HTREEITEM first, int column) {
    const ListExclusionServices& ex = ListExclusions();
    const bool compare = IsComparison();
    bool all = true;
    for (HTREEITEM item = first; item; item = m_left->GetNextSiblingItem(item)) {
        const tag_TreeDataCommon* row = RowOf(*m_left, item);
        const ZpSymNode* symbol = row ? row->GetSymbol() : nullptr;
        if (!symbol) {
            all = false;
            continue;
        }
        bool excluded = false;
        if (IsFunctionSymbolKind(symbol->kind) || symbol->kind == ZK_AFN || symbol->kind == ZK_UAFN) {
            auto test = [&](const ZpSymNode& s, bool build1) {
                return s.kind == ZK_IFN ? ex.isIdExcluded(s.nameId) : ex.isNodeExcluded(s, build1);
            };
            // Each side is tested with its own build's node, so a pair can be grey on one side
            // only. A row that shows a single build is greyed in both panes, since its one symbol
            // stands for the whole line.
            if (!IsBuild2Only(*row) && row->node1 && test(*row->node1, true)) {
                excluded = true;
                GreyItem(*m_left, item, column, true);
                if (compare && IsBuild1Only(*row)) GreyItem(*m_right, item, column, false);
            }
            if (compare && !IsBuild1Only(*row) && row->node2 && test(*row->node2, false)) {
                excluded = true;
                GreyItem(*m_right, item, column, false);
                if (IsBuild2Only(*row)) GreyItem(*m_left, item, column, true);
            }
        } else if (IsExcludableData(symbol->kind) && ex.isIdExcluded(symbol->nameId)) {
            excluded = true;
            GreySubtree(item, column, compare);
        }
        if (IsContainerKind(symbol->kind)) {
            if (HTREEITEM child = m_left->GetChildItem(item)) MarkExcludedItems(child, column);
        }
        all = all && excluded;
    }
    return all;
}

// Despite the name, the lookup is by item handle, which is what GreyItem stores.
bool ZEPCListView::HasIdInSide(HTREEITEM item, bool left) const { return m_excluded[left ? 0 : 1].count(item) != 0; }

// ---- states ----

void ZEPCListView::SaveItemStates(std::uint32_t mask) {
    // States are kept by row index because the items get new handles in a rebuild. They fit only
    // if the rows themselves stay the same until RestoreItemStates.
    m_savedStates.clear();
    const bool compare = IsComparison();
    for (const auto& [row, item] : m_rowItems) {
        // Eight bits are kept, enough for the selected and expanded states; a mask with higher
        // bits would lose them.
        const std::uint8_t l = std::uint8_t(m_left->GetItemState(item, mask, 0) & mask);
        const std::uint8_t r = compare ? std::uint8_t(m_right->GetItemState(item, mask, 0) & mask) : 0;
        m_savedStates.push_back({row, l, r});
    }
}

void ZEPCListView::RestoreItemStates(std::uint32_t mask) {
    const bool compare = IsComparison();
    auto apply = [mask](CTreeListCtrl& pane, HTREEITEM item, std::uint32_t state) {
        // Only the bits named in the mask are touched, so restoring the selection leaves the
        // expansion alone.
        if (mask & TVIS_EXPANDED) pane.Send(TVM_EXPAND, (state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE, item);
        if (mask & TVIS_SELECTED) pane.SetItemState(item, 0, state & TVIS_SELECTED, TVIS_SELECTED);
    };
    for (const SavedState& s : m_savedStates) {
        auto it = m_rowItems.find(s.row);
        // A row that the filter now leaves out has no item, and its saved state is dropped.
        if (it == m_rowItems.end()) continue;
        apply(*m_left, it->second, s.left);
        if (compare) apply(*m_right, it->second, s.right);
    }
    m_savedStates.clear();
}

void ZEPCListView::Refresh() {
    SaveItemStates(TVIS_SELECTED);
    // The rows are not collected again here, which is why the states saved by row index still
    // match afterwards.
    RebuildList();
    RestoreItemStates(TVIS_SELECTED);
    m_pair->SyncSelection();
}

void ZEPCListView::ReloadWithWaitCursor(bool collect) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor takes the wait cursor off again even when collecting or rebuilding throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // In keep-copy mode the rows are collected afresh until the first call with collect false.
    // That call sets m_copyRequested, and from then on the branches below apply.
    if (m_keepCopyMode && !m_copyRequested) {
        if (!collect) m_copyRequested = true;
        CollectItems();
        RebuildList();
    } else if (collect) {
        // The rows shown so far are saved once, before the first collection that would replace
        // them. The flag keeps later collections from overwriting that copy.
        if (!m_savedCopyExists && m_copyRequested) {
            m_savedRows = m_rows;
            m_savedLinks = m_links;
            m_savedCopyExists = true;
        }
        CollectItems();
        RebuildList();
    } else {
        // The items go before the rows they index are exchanged. The saved rows are copied and not
        // moved, so that they can be brought back again.
        ClearPaneItems();
        m_rows = m_savedRows;
        m_links = m_savedLinks;
        RebuildList();
    }
}
