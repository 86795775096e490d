// The base of every symbol list: rows of one build or of two compared builds
// in one or two tree-list panes, with filter, sort, greyed exclusions, a
// summary pane, CSV export, clipboard, finds and jumps.
#pragma once

#include "views/kits/lists/common_view.h"
#include "core/zep_view.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <thread>
#include <vector>

#include "controls/treelist/treelist_core.h"
#include "callgraph/symbol_pair.h"

struct ZpSymNode;
class CZpProgram;
class CPromptEdit;
class CxSplitterWndEx;
class QCheckBox;
class QPixmap;
template <class T> class ZpArray;
struct findParam;
struct ZEPNotify_FindListParam;
namespace treelist {
class CTreeListCtrl;
class TreeListPair;
class TreeListWidget;
}  // namespace treelist

// One row. The base part is what the shared list comparator reads; item data
// of the panes are addresses of these records.
struct tag_TreeDataCommon : CommonListRow {
    std::uint8_t flags = 0;   // bit 0: an equal pair with a different descendant
    std::uint8_t flags2 = 0;
    // The row's symbol for a side; types 3 and 4 give the side asked for.
    const ZpSymNode* GetSymbol(bool build1 = false) const;
};

// Child row index -> parent row index, parent -> children in insertion order.
class ListRowLinks {
public:
    void Link(std::int64_t child, std::int64_t parent);
    void Clear();
    bool HasParent(std::int64_t child) const { return m_parent.count(child) != 0; }
    // Throws std::out_of_range "bimap<>: invalid key" for a row without link.
    std::int64_t ParentOf(std::int64_t child) const;
    const std::vector<std::int64_t>& ChildrenOf(std::int64_t parent) const;

private:
    std::unordered_map<std::int64_t, std::int64_t> m_parent;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> m_children;
};

// The rows of a ListRowItems that have an item, in row order.
class ListRowItemIterator {
public:
    using value_type = std::pair<std::int64_t, treelist::HTREEITEM>;
    ListRowItemIterator(const std::vector<treelist::HTREEITEM>* items, std::size_t at) : m_slots(items), m_at(at) {
        Settle();
    }
    const value_type& operator*() const { return m_value; }
    const value_type* operator->() const { return &m_value; }
    ListRowItemIterator& operator++() {
        ++m_at;
        Settle();
        return *this;
    }
    bool operator==(const ListRowItemIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const ListRowItemIterator& other) const { return m_at != other.m_at; }

private:
    void Settle() {
        while (m_at < m_slots->size() && !(*m_slots)[m_at]) ++m_at;
        if (m_at < m_slots->size()) m_value = {std::int64_t(m_at), (*m_slots)[m_at]};
    }
    const std::vector<treelist::HTREEITEM>* m_slots;
    std::size_t m_at;
    value_type m_value{};
};

// Row index -> its pane item, one slot per row: a fill looks up every row.
// Read as a map of the rows that have an item.
class ListRowItems {
public:
    using const_iterator = ListRowItemIterator;
    const_iterator begin() const { return {&m_slots, 0}; }
    const_iterator end() const { return {&m_slots, m_slots.size()}; }
    const_iterator find(std::int64_t row) const { return count(row) ? const_iterator(&m_slots, std::size_t(row)) : end(); }
    std::size_t count(std::int64_t row) const {
        return row >= 0 && std::size_t(row) < m_slots.size() && m_slots[std::size_t(row)] ? 1 : 0;
    }
    // Throws std::out_of_range for a row without item.
    treelist::HTREEITEM at(std::int64_t row) const;
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear() {
        m_slots.clear();
        m_count = 0;
    }
    // No items, room for the rows of a fill.
    void Reset(std::size_t rows) {
        m_slots.assign(rows, 0);
        m_count = 0;
    }
    void Set(std::int64_t row, treelist::HTREEITEM item);

private:
    std::vector<treelist::HTREEITEM> m_slots;
    std::size_t m_count = 0;
};

// One column of a list's column table.
struct ListColumn {
    int mode = 0;  // 0 both modes, 1 analysis only, 2 comparison only
    unsigned caption = 0;
    int format = 0;
    int width = 0;  // at 96 dpi; negative: the control's other width mode, unscaled
    int image = 0x8000;
};
struct ListColumnTable {
    int namePaneColumns = 1;
    std::vector<ListColumn> columns;
};

struct ListSortState {
    std::uint32_t key = 0;
    std::uint8_t ascending = 1;
    std::uint8_t pane = 0;
    std::int32_t extra = 0;
};

// What the lists read of the exclusion list and the file filter; the graph
// dialogs own them.
struct ListExclusionServices {
    std::function<bool(std::uint64_t nameId)> isIdExcluded;
    std::function<bool(const ZpSymNode& node, bool build1)> isNodeExcluded;
    std::function<bool()> isExclusionDialogVisible;
    std::function<bool()> fileFilterApplied;
};
ListExclusionServices& ListExclusions();

// The deepest member level the lists and call stack views show (string 635
// read as a number, which gives 0). Tests put another reader in place.
int LoadMemberLevelLimit();
std::function<int()>& MemberLevelLimitReader();

// The images of a bitmap strip resource, `width` x `height` each; the mask
// colour (0xRRGGBB) becomes transparent. Empty when the resource is missing.
std::vector<QPixmap> LoadMaskedImageList(unsigned bitmapId, unsigned mask, int width, int height);
// The whole strip as its resource draws it on the mask colour.
QImage DrawIconStrip(unsigned bitmapId, unsigned mask);
// Draws strips on a thread of its own while the window is made, so that the
// first list pane finds them drawn (LoadMaskedImageList waits for one still
// being drawn). Waits for the drawing when it goes: it must go before the
// application object.
class IconStripsAhead {
public:
    // The two strips of the list panes' symbol kinds.
    IconStripsAhead() : IconStripsAhead({498, 334}, 0x00FFFF) {}
    IconStripsAhead(std::vector<unsigned> bitmapIds, unsigned mask);
    ~IconStripsAhead();
    IconStripsAhead(const IconStripsAhead&) = delete;
    IconStripsAhead& operator=(const IconStripsAhead&) = delete;

private:
    std::thread m_thread;
};

// The comparison options and colours all lists share; alive while a list is.
std::shared_ptr<CCommonView> SharedListCommonView();
// The pair comparison of the build comparison asks the lists' disassembly
// and source states (the registration hands this to the comparison).
bool ListCodeDiffers(const ZpSymNode& s1, const ZpSymNode& s2, CZpProgram& build2);

struct ListSelectedSymbol {
    QString position;
    int line = 0;
    std::uint64_t nodeId = 0;
    unsigned kind = 0;
    std::uint64_t nameId = 0;
};

class ZEPCListView : public ZEPCView, public treelist::TreeListParent {
    Q_OBJECT
public:
    enum { kSummaryPaneId = 125, kMainPaneId = 123, kNamePaneId = 124, kSplitterId = 1054, kFilterId = 1045 };
    ZEPCListView(int viewId, unsigned iconId, const QString& title, int listKind, QWidget* parent = nullptr);
    ~ZEPCListView() override;

    // ---- window ----
    virtual void OnInitialUpdate();
    void RefreshSummary();
    void LayoutSummaryPane();
    QRect GetBelowToolbarRect() const;
    static QString LoadViewString(unsigned id);
    void OnSummaryCheck(bool on);
    void OnSyncCheck(bool on);
    void OnChangedOnlyCheck(bool on);
    void OnSortByKindCheck(bool on);

    // ---- rows and tree ----
    std::int64_t AppendItem(const ZpSymNode* symbol, std::uint8_t level, std::int64_t parentRow);
    void RebuildList();
    void ReloadWithWaitCursor(bool collect);
    void Refresh();
    void SortPanes();
    void SaveItemStates(std::uint32_t mask);
    void RestoreItemStates(std::uint32_t mask);
    bool HasIdInSide(treelist::HTREEITEM item, bool left) const;

    virtual int OnOptionUpdate(const ZepOptionKey& key) = 0;
    virtual bool OnListNotify(ZEPNotifyID id, std::any& payload) = 0;
    virtual const ZpArray<ZpSymNode>* GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) = 0;
    virtual bool IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) = 0;
    virtual void CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) = 0;
    // Display mode writes into the pane; text mode returns the row's CSV
    // line, or "xox" to leave it out.
    virtual void GetRowText(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                            CZpProgram& program, QString& text, bool rightPane, bool textMode,
                            bool noTreePrefix) = 0;
    virtual void GetNameText(treelist::HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program,
                             QString& text, bool textMode, bool noTreePrefix) = 0;
    virtual bool AcceptRow(const treelist::HTREEITEM* parentItem, const tag_TreeDataCommon& row) = 0;
    virtual bool IsBuild1Only(const tag_TreeDataCommon& row) const { return row.rowType == kListRowDeleted; }
    virtual bool IsBuild2Only(const tag_TreeDataCommon& row) const { return row.rowType == kListRowAdded; }
    virtual void MarkExcludedRows();
    virtual bool MarkExcludedItems(treelist::HTREEITEM first, int column);
    virtual void CollectItems();
    virtual void AddGroupRows() {}
    virtual void CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow);
    virtual std::int64_t AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow);
    virtual void CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow);
    virtual void CountRowKind(const tag_TreeDataCommon& row);
    virtual treelist::HTREEITEM InsertItem(const treelist::HTREEITEM* parentItem, std::int64_t row);
    virtual int GetSelectedIds(std::vector<std::uint64_t>& ids);
    virtual void ShowFoundItem(const ZEPNotify_FindListParam& param);
    virtual void SortByColumn(int /*column*/, int /*pane*/) {}
    virtual void FindNext(const findParam& param);

    // ---- export and clipboard ----
    void FileOutAllItem(bool showTreeOptions);
    int WriteSingleCsv(const QString& path);
    int WriteCompareCsv(const QString& path);
    // The batch export ("<name>List.CSV", the title without a name); 0, or
    // -1 when the file could not be written.
    int MakeBatchCsvPath(const QString& folder, const QString& name = {});
    QString BatchCsvPath(const QString& folder, const QString& name = {}) const;
    void AppendTreePrefix(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int stopLevel, QString& text);
    void CopySelectionToClipboard(bool rows);
    int GetCompareSelectionText(QString& text);

    // ---- notifications and selection services ----
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::HTREEITEM FindItemByIdPath(const ZEPNotify_FindListParam& param);
    void PostFindForSelection(ZEPNotifyID id, int target);
    void PopUpCallGraphOfSelection(bool onePerSymbol, bool askLevels, bool withoutGraph);
    // The six impact graph commands of a list's menu; false for any other id.
    bool RunImpactCommand(unsigned id);
    bool ResolveGraphId(treelist::HTREEITEM item, bool build1, std::uint64_t& id, bool leftPane);
    // Visits the selected rows of a pane with the build each stands for
    // there: a row the pane's build lacks counts for the other build when it
    // is that build's own row, and is skipped otherwise.
    void ForEachSelectedRow(treelist::CTreeListCtrl& pane, bool leftPane,
                            const std::function<void(treelist::HTREEITEM item, bool build1)>& visit);
    void ShowSelectionInFileRelationView(const ListSelectedSymbol& record, bool toClassView);
    bool GetSelectedSymbol(ListSelectedSymbol& record, bool& isBuild1);
    void CollectItemSymbolIds(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item,
                              std::unordered_set<const ZpSymNode*>& set, int depth);
    // Notifications that rebuild, held while an export worker reads the rows.
    bool ExportRunning() const { return m_exportRunning; }

    // The mouse events of the panes' viewports go to the filter first:
    // build 2's pane too wherever it was made (a comparison's views are
    // made before the project's mode says it compares).
    void WatchPaneViewports(QObject* filter);
    // The panes' kind images as build 1's program wants them, once the
    // project is ready.
    void FollowProgramKind();

    // ---- state the derived views and tests read ----
    treelist::CTreeListCtrl& LeftPane() { return *m_left; }
    treelist::CTreeListCtrl& RightPane() { return *m_right; }
    treelist::CTreeListCtrl& SummaryPane() { return *m_summary; }
    treelist::TreeListPair& PanePair() { return *m_pair; }
    CPromptEdit* FilterBox() const { return m_filterBox; }
    QCheckBox* SummaryCheck() const { return m_summaryCheck; }
    QCheckBox* ChangedOnlyCheck() const { return m_changedOnlyCheck; }
    QCheckBox* SortByKindCheck() const { return m_sortByKindCheck; }
    QCheckBox* SyncCheck() const { return m_syncCheck; }
    CxSplitterWndEx* Splitter() const { return m_splitter.get(); }
    QWidget* SplitterBar() const { return m_splitterBar; }
    const std::vector<tag_TreeDataCommon>& Rows() const { return m_rows; }
    const ListRowLinks& Links() const { return m_links; }
    const ListRowItems& RowItems() const { return m_rowItems; }
    const std::unordered_map<std::uint8_t, std::pair<std::uint64_t, std::uint64_t>>& KindCounters() const {
        return m_kindCounters;
    }
    const tag_TreeDataCommon* RowOf(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item) const;
    // The row an item's data stands for (ListItemData, as InsertItem gives it);
    // null for an item of no row.
    const tag_TreeDataCommon* RowOfItemData(treelist::LPARAM data) const;
    const tag_TreeDataCommon* RowAt(std::size_t row) const;  // null past the rows' end
    ListSortState& SortState() { return m_sort; }
    bool IsComparison() const;
    int ListKind() const { return m_listKind; }
    const QString& Title() const { return m_title; }
    int ViewId() const { return m_viewId; }
    bool Shown() const { return m_shown != 0; }
    int CsvTreeMode() const { return m_csvTreeMode; }
    void SetCsvTreeMode(int mode) { m_csvTreeMode = mode; }
    const QString& CsvPath() const { return m_csvPath; }
    // Image lists of the panes: the small (16 x 15) or the large (32 x 15) one.
    int PaneImageWidth() const { return m_imageWidth; }
    const std::uint32_t* ListColours() const { return m_listColours; }
    // The list colour of a row type: deleted, added, changed or normal.
    std::uint32_t GetRowTypeColour(int rowType) const;
    // Reads the four list colours of the options again.
    void ReadListColours();
    // Counts of the last fill (for tests and the log).
    int PrepCount() const { return m_prepCount; }

    // Saved-copy flags of ReloadWithWaitCursor.
    bool m_savedCopyExists = false;
    bool m_keepCopyMode = false;
    bool m_copyRequested = false;
    std::uint32_t m_changedOnly = 0;
    std::uint32_t m_sortByKind = 0;
    std::uint8_t m_countLevel = 0;
    std::uint8_t m_filterLevel = 0;
    std::uint8_t m_depthLimit = 255;
    std::uint8_t m_memberLevelLimit = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    treelist::LRESULT Notify(treelist::TreeListCore&, treelist::NMHDR*) override { return 0; }
    // A cell's text for the pane that asks: the row's text of its build.
    treelist::LRESULT ItemInfo(treelist::TreeListCore& control, treelist::NMTVDISPINFOW& info) override;
    // The column table of the derived view.
    const ListColumnTable* m_columnTable = nullptr;
    CZpProgram& Build(int index) const;
    // Links of rows that a derived list gathers below a row of its own.
    ListRowLinks& MutableLinks() { return m_links; }
    std::shared_ptr<CCommonView> m_common;

private:
    friend struct ListExportWorker;
    void FillPanes();
    treelist::HTREEITEM InsertWithParents(std::int64_t row);
    void InsertDescendants(const treelist::HTREEITEM* item, std::int64_t row);
    void ClearPaneItems();
    void GreyItem(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int column, bool left);
    void GreySubtree(treelist::HTREEITEM item, int column, bool both);
    void SetKindImages(treelist::CTreeListCtrl& pane, bool net);
    bool CreateTreeListPane(std::unique_ptr<treelist::CTreeListCtrl>& pane, const QRect& rect, int columnCount,
                            const std::vector<ListColumn>& columns, int id, bool summary);
    void OnSplitterMoved(int distance, int barId);
    CommonListSortParam MakeSortParam();
    void SortLeftPane(const CommonListSortParam& sort);
    void SortRightPaneLikeLeft(const CommonListSortParam& sort);
    void WriteSingleCsvRows(treelist::HTREEITEM item, std::string& out);
    void WriteCompareCsvRows(treelist::HTREEITEM item, std::string& out);
    std::string SummaryBlock() const;
    int WriteCsv(const QString& path, bool compare);
    void RunHeldNotifications();
    treelist::CTreeListCtrl& ActivePane();
    bool LeftPaneActive();

    int m_viewId;
    QString m_title;
    int m_listKind;
    std::vector<tag_TreeDataCommon> m_rows, m_savedRows;
    ListRowLinks m_links, m_savedLinks;
    ListRowItems m_rowItems;
    std::unordered_map<std::uint8_t, std::pair<std::uint64_t, std::uint64_t>> m_kindCounters;
    std::unique_ptr<treelist::TreeListPair> m_pair;
    struct SavedState {
        std::int64_t row;
        std::uint8_t left, right;
    };
    std::vector<SavedState> m_savedStates;
    std::unordered_set<treelist::HTREEITEM> m_excluded[2];
    std::uint32_t m_listColours[4] = {0, 0, 0, 0};
    ListSortState m_sort;
    QString m_filterText;
    std::uint32_t m_shown = 0;
    // The last RebuildList ran out of memory (its rows live in mapped scratch
    // files, which a full disk also fails): the panes hold part of the list
    // at most, and no report is written from them.
    bool m_rowsIncomplete = false;
    QString m_csvPath;
    int m_csvTreeMode = 1;
    int m_imageWidth = 32;
    int m_imagesOfNet = -1;  // which kind's images the panes hold
    int m_prepCount = 0;

    std::unique_ptr<treelist::CTreeListCtrl> m_left, m_right, m_summary;
    std::unique_ptr<CxSplitterWndEx> m_splitter;
    QWidget* m_splitterBar = nullptr;
    CPromptEdit* m_filterBox = nullptr;
    QCheckBox* m_summaryCheck = nullptr;
    QCheckBox* m_syncCheck = nullptr;
    QCheckBox* m_changedOnlyCheck = nullptr;
    QCheckBox* m_sortByKindCheck = nullptr;
    bool m_exportRunning = false;
    std::deque<std::pair<ZEPNotifyID, std::any>> m_held;
};
