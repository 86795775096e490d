// The source tab of the metrics window: a project item, the sources, and
// below each source the namespaces, classes and methods the class list
// declares there. Only names are shown; the detail list shows the numbers
// of the caret item. The class tree derives from it. Rows, records and
// maps are plain data (BuildSourceTreeRows and the maps below); the view
// drives its tree-list by messages and works on a headless control too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "core/zep_view.h"
#include "views/kits/lists/list_rows.h"
#include "views/metrics/metrics_detail_list_view.h"
#include "views/metrics/metrics_records.h"
#include "views/metrics/text_filter.h"

class CCommonView;
class CZpProgram;
struct ZpSymNode;
struct MetricsMenuInput;
struct MetricsMenuRow;
class QPoint;

// A value per row of the list a tree is filled from, the rows numbered from
// 0: one array instead of a hashed node per row of a 170,000-row list.
template <class T>
class MetricsRowTable {
public:
    void clear() { m_values.clear(); }
    void reserve(std::size_t n) { m_values.reserve(n); }
    bool count(std::int64_t row) const { return find(row) != nullptr; }
    const T* find(std::int64_t row) const {
        return row >= 0 && std::size_t(row) < m_values.size() && m_values[std::size_t(row)].has_value()
                   ? &*m_values[std::size_t(row)]
                   : nullptr;
    }
    void set(std::int64_t row, T value) {
        if (row >= 0) Slot(row) = value;
    }
    // Keeps a value already there.
    void add(std::int64_t row, T value) {
        if (row < 0) return;
        std::optional<T>& slot = Slot(row);
        if (!slot) slot = value;
    }

private:
    std::optional<T>& Slot(std::int64_t row) {
        if (std::size_t(row) >= m_values.size()) m_values.resize(std::size_t(row) + 1);
        return m_values[std::size_t(row)];
    }
    std::vector<std::optional<T>> m_values;
};

// Where a selected symbol is defined (the trees' menu).
struct MetricsSourcePosition {
    std::u16string file;
    int line = 0;
    std::uint64_t nodeId = 0;
    unsigned kind = 0;
    std::uint64_t nameId = 0;
};

// The source tree's rows made from the class list's rows.
struct SourceTreeRows {
    std::vector<tag_TreeDataCommon> rows;
    ListRowLinks links;
    std::map<std::int64_t, std::int64_t> rowSource;  // row -> its source row
};
SourceTreeRows BuildSourceTreeRows(const std::vector<tag_TreeDataCommon>& input,
                                   const ListRowLinks& inputLinks, bool compare);

// Kinds that get a tree item.
bool IsMetricsTreeKind(unsigned kind);
// The detail kind of a record's (folded) kind; 0 for anything else.
int MetricsDetailKindOf(unsigned kind);

// What the report thread hands the tree writers: the stop request.
class ZepEvent;
struct MetricsReportContext {
    std::function<bool()> stopped;  // null: never stopped
    bool Stopped() const { return stopped && stopped(); }
    std::string error;  // the path of a page that could not be written
};
// A stop test over a progress dialog's stop event that leaves it signalled.
std::function<bool()> MetricsStopTest(ZepEvent* stopEvent);

class metrics_file_tree_view : public ZEPCView, public treelist::TreeListParent {
public:
    explicit metrics_file_tree_view(QWidget* parent = nullptr);
    ~metrics_file_tree_view() override;

    virtual void OnInitialUpdate();
    virtual void OnZEPNotify2(ZEPNotifyID id, std::any& payload);
    // 1 on success, 0 when stopped or a page could not be written.
    virtual int MakeTreeHTML(const std::u16string& pagesFolder, MetricsReportContext& context);
    virtual void MakeItemHeaderText(treelist::HTREEITEM item, std::u16string& out);
    virtual std::u16string MakeTreeItemHTML(treelist::HTREEITEM item, const tag_TreeDataMetricsFile& record,
                                            const std::u16string& id, const std::u16string& pageName) const;
    virtual std::u16string GetTreePageName() const { return u"_file_tree.html"; }
    virtual void SelectItemByNameId(const ZEPNotify_FindListParam& param);
    virtual void RebuildTree(const std::vector<tag_TreeDataCommon>* rows, const ListRowLinks* links);
    virtual void CountMetricsForCSharpSourceTreeProjAll();

    // Source-tree building steps (metrics_source_steps.cpp): sources and
    // their functions straight from the symbol library, functions under the
    // class their name gives (looked up in ClassMap, which a view that uses
    // the steps fills). The rebuild from the class list does not use them.
    // One record per source of the program, appended to records.
    virtual void AddSourceRows(CZpProgram& program, std::vector<tag_TreeDataMetricsFile>& records, bool all);
    // The source of record index `record` under parent, its functions of
    // that build below it (class items made on first use); how many placed.
    virtual int InsertSourceFunctions(treelist::HTREEITEM parent, std::size_t record, int build);
    // A source of both builds: its item, then its aligned functions; whether
    // anything differs.
    virtual bool InsertSourcePair(treelist::HTREEITEM parent, std::size_t record);
    virtual int InsertChangedSourceFunctions(treelist::HTREEITEM sourceItem, std::size_t record, bool& changed);
    // The first (build 1 outer, build 2 inner) pair of records in the two
    // windows whose nodes have the same address field (a source's path id);
    // without one the window ends and false.
    virtual bool FindSourcePairMatch(const std::vector<tag_TreeDataMetricsFile>& records1, std::size_t first1,
                                     std::size_t end1, const std::vector<tag_TreeDataMetricsFile>& records2,
                                     std::size_t first2, std::size_t end2, std::size_t& at1,
                                     std::size_t& at2) const;
    std::map<std::uint64_t, std::uint64_t>& ClassMap(int build) { return m_classMap[build ? 1 : 0]; }
    std::unique_ptr<ClassMetricsValues> CountMetricsForNamespace(treelist::HTREEITEM item) const;

    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    // Fills the detail list with the item, or, with writePage, writes its
    // page (text: pages folder in, page name out). False when a page could
    // not be written.
    bool ShowItemDetail(treelist::HTREEITEM item, bool writePage, std::u16string* text = nullptr,
                        std::string* error = nullptr);
    void ShowCaretDetail();
    void Find(const TextFilter& filter);

    void SetDetailList(metrics_detail_list_view* list) { m_detail = list; }
    // Set by the frame: what a select-by-name (73) does after selecting.
    std::function<void()> showInWindow;
    // The context menu at a screen point (metrics_tree_commands.cpp).
    virtual void RunContextMenu(const QPoint& at);
    metrics_detail_list_view* DetailList() const { return m_detail; }

    // Data access for the commands, the lists and the tests.
    treelist::CTreeListCtrl& Control() { return m_tree; }
    const treelist::CTreeListCtrl& Control() const { return m_tree; }
    treelist::HTREEITEM ProjectItem() const { return m_projectItem; }
    // The item's record of a build (0 or 1); null for the project item.
    const tag_TreeDataMetricsFile* RecordOf(treelist::HTREEITEM item, int build) const;
    const std::vector<treelist::HTREEITEM>& SearchOrder() const { return m_order; }
    const std::vector<tag_TreeDataMetricsFile>& Records(int build) const { return m_records[build ? 1 : 0]; }
    const TreeProjectTotals* ProjectTotals() const { return m_totals.get(); }
    const std::vector<tag_TreeDataCommon>& RowList() const { return *m_rowList; }
    std::uint32_t Colour(int which) const { return m_colours[which]; }
    // Caption as the tree shows it (prefix skipped, file name part).
    std::u16string CaptionOf(const tag_TreeDataMetricsFile& record) const;
    std::uint32_t ColourOf(const tag_TreeDataMetricsFile& record) const;
    // Grey background: level 1 and deeper, a side in the exclusion list.
    bool IsExcludedItem(treelist::HTREEITEM item) const;
    treelist::HTREEITEM ParentItem(treelist::HTREEITEM item) const;
    std::vector<treelist::HTREEITEM> SelectedItems() const;

    // The menu and its commands (metrics_tree_commands.cpp).
    virtual bool IsClassTree() const { return false; }
    virtual bool GetSelectedSourceInfo(MetricsSourcePosition& out, bool build1, bool pairFlag) const;
    std::vector<MetricsMenuRow> CollectMenuRows(std::vector<const tag_TreeDataMetricsFile*>* records) const;
    MetricsMenuInput MakeMenuInput(MetricsSourcePosition& p1, MetricsSourcePosition& p2) const;
    void RunMenuCommand(unsigned command);
    std::vector<std::uint64_t> CollectSelectedNameIds() const;
    bool ShowImpactGraph(bool separate, bool askLevels, bool withoutGraph);
    // The function and data rows 33030 and 33029 act on, containers walked.
    std::vector<const tag_TreeDataMetricsFile*> RowsForHiding() const;
    int CopySelectedTreeRows(std::u16string& out) const;
    bool CopyToClipboard(bool rows);

    // The CSV lists (metrics_csv.cpp).
    void FileOutSelectedItems();
    void FileOutAllFunc();
    int ThreadEntry_MetricsFileOutAllFunc(void* context);
    static std::u16string SelectedAllMethodName();
    const std::u16string& AllMethodPath() const { return m_allMethodPath; }
    void SetAllMethodPath(std::u16string path) { m_allMethodPath = std::move(path); }

    // The comparison colours read again (tests set options first).
    void ReadColours();

protected:
    metrics_file_tree_view(int observerId, unsigned iconId, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void CreateControl(int linkCode, bool insertProjectItem);
    void ClearAll();
    void FillTree();
    void RebuildSearchOrder();
    void AppendRecords(std::int64_t row, const tag_TreeDataCommon& r, std::uint64_t source1,
                       std::uint64_t source2, bool classTree);
    void SelectFound(treelist::HTREEITEM item);
    // The steps' helpers: a record pair appended to both arrays (its index),
    // an item of a record, the class node of a function (0 for none).
    std::size_t AppendRecordPair(const tag_TreeDataMetricsFile& r1, const tag_TreeDataMetricsFile& r2);
    treelist::HTREEITEM InsertRecordItem(treelist::HTREEITEM parent, std::size_t record);
    std::uint64_t ClassOfFunction(int build, const ZpSymNode& function) const;
    std::vector<tag_TreeDataMetricsFile>& MutableRecords(int build) { return m_records[build ? 1 : 0]; }
    void FinishRebuild(bool makeTotals);

    treelist::CTreeListCtrl m_tree;
    std::unique_ptr<CCommonView> m_common;
    metrics_detail_list_view* m_detail = nullptr;

    // The rows the tree is made of: own ones (source tree) or the class list's.
    SourceTreeRows m_own;
    const std::vector<tag_TreeDataCommon>* m_rowList = &m_own.rows;
    const ListRowLinks* m_rowLinks = &m_own.links;
    MetricsRowTable<treelist::HTREEITEM> m_rowItem;
    MetricsRowTable<std::size_t> m_rowRecord;
    std::vector<tag_TreeDataMetricsFile> m_records[2];
    std::map<treelist::HTREEITEM, std::size_t> m_treeMap[2];
    std::vector<treelist::HTREEITEM> m_order;
    std::unordered_map<treelist::HTREEITEM, std::size_t> m_orderPos;
    treelist::HTREEITEM m_projectItem = 0;
    treelist::HTREEITEM m_lastInserted = 0;
    std::unique_ptr<TreeProjectTotals> m_totals;
    std::uint32_t m_colours[4] = {0, 0xFF, 0xFF0000, 0x808080};
    std::u16string m_allMethodPath;
    std::map<std::uint64_t, std::uint64_t> m_classMap[2];  // class name id -> class node, per build
    bool m_initialised = false;
    bool m_controlMade = false;
    mutable bool m_badRecordLogged = false;

private:
    treelist::HTREEITEM InsertRowWithAncestors(std::int64_t row);
    treelist::HTREEITEM InsertOneRow(std::int64_t row, treelist::HTREEITEM parent);
};
