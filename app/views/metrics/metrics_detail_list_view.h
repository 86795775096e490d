// The right pane of the metrics window: the metrics of the item selected in
// a metrics tree, one row per metric under a root naming the item, one value
// column or one per build. The row content is made without the control
// (MakeDetailContent and friends), so the report pages and the CSV export
// share it with the list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "core/zep_view.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/metrics/metrics_records.h"

class CCommonView;

enum MetricsValueFormat : int {
    kValueType = 0,
    kValueAttribute = 1,
    kValueAddress = 2,
    kValueNumber = 3,
    kValueName = 4,
    kValueMetric = 5,
};

struct tag_TreeDataMetricsDetail {
    std::int32_t caption = 0;  // string id, 0 none
    std::int32_t format = kValueMetric;
    std::int64_t value1 = 0;  // -1 not available
    std::int64_t value2 = 0;
    std::uint8_t max1 = 0;
    std::uint8_t max2 = 0;
    std::int32_t parent = -1;  // row index above this row; -1 the root
};

// The source tree's own project totals: sources, namespaces, structs, enums,
// classes, then a source's first ten, then methods and fields without a
// definition source.
using TreeProjectTotals = MetricsRecord<17>;

// One fill of the list (or one page): the root's name and image and the
// rows below it, parents before children.
struct MetricsDetailContent {
    int kind = kDetailProject;
    std::u16string name;       // item name as titles and file names use it
    int image = -1;            // -1: no image
    std::uint64_t nodeId = 0;  // of the build-1 record, else the build-2 one
    std::vector<tag_TreeDataMetricsDetail> rows;
};

// Caption of a string id through the term swap; for a build-1 program of
// kind 7 "クラス" reads "クラス or 構造体 ".
std::u16string MetricsCaption(unsigned id);
// The part after the last "\" or, without one, after the last "/".
std::u16string MetricsFileNamePart(std::u16string_view name);

// Drops the records the item does not use: a build-1 record that only
// repeats build 2, else the build-2 record of an item of one build.
void DropUnusedRecords(const tag_TreeDataMetricsFile*& r1, const tag_TreeDataMetricsFile*& r2);

// The content of kinds 0-5 (the project from MetricsManager's array).
MetricsDetailContent MakeDetailContent(int kind, const tag_TreeDataMetricsFile* r1,
                                       const tag_TreeDataMetricsFile* r2, bool fileNameOnly);
MetricsDetailContent MakeNamespaceContent(const tag_TreeDataMetricsFile* r1,
                                          const tag_TreeDataMetricsFile* r2, const ClassMetricsValues& values,
                                          bool fileNameOnly);
MetricsDetailContent MakeTreeProjectContent(const TreeProjectTotals& totals);

struct MetricsDetailRowText {
    std::u16string caption, value1, value2;
};
// The texts of one row (value 2 only in comparison mode).
MetricsDetailRowText FormatDetailRow(const tag_TreeDataMetricsDetail& row, bool compare);
// The text-mode line: quoted caption, separator, values (no line end).
std::u16string DetailRowLine(const MetricsDetailRowText& text, bool compare, bool tab);
// Every row's text-mode line, each followed by "\n".
std::u16string DetailContentText(const MetricsDetailContent& content, bool compare, bool tab);

class metrics_detail_list_view : public ZEPCView, public treelist::TreeListParent {
public:
    explicit metrics_detail_list_view(QWidget* parent = nullptr);
    ~metrics_detail_list_view() override;

    void OnInitialUpdate();
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload);
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    void ShowItemMetrics(int kind, const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2);
    void MakeNamespaceList(const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2,
                           std::unique_ptr<ClassMetricsValues> values);
    void MakeTreeProjectList(const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2,
                             const TreeProjectTotals& totals);
    void ExportRowsText(std::u16string& out, bool tab) const;

    // Page writers (report thread: they read records only). On entry `text`
    // is the pages folder ending in "/"; on return the page file name (the
    // project writers: folder + "MetricsAll.html"). False when the page
    // could not be written; `error` then names the path.
    bool MakeHTML(int kind, const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2,
                  std::u16string& text, std::string* error = nullptr) const;
    bool MakeNamespaceHTML(const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2,
                           std::u16string& text, std::unique_ptr<ClassMetricsValues> values,
                           std::string* error = nullptr) const;
    bool MakeTreeProjectHTML(std::u16string& text, const TreeProjectTotals& totals,
                             std::string* error = nullptr) const;

    // With true the rows are set aside (the list empties until the next
    // fill); with false the copy taken at the column set-up comes back.
    void ClearList(bool keep);
    // The selected rows as copied to the clipboard (tab, CR LF); the count.
    int CopySelectedRows(std::u16string& out) const;
    // 32931 and 32967; false when nothing went to the clipboard.
    bool RunCopyCommand(unsigned command);

    treelist::CTreeListCtrl& Control() { return m_tree; }
    const MetricsDetailContent& Content() const { return m_content; }
    bool FileNameOnly() const { return m_fileNameOnly; }
    bool ColumnsBuilt() const { return m_columnsBuilt; }
    int Kind() const { return m_content.kind; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupColumns();
    void Fill(MetricsDetailContent content);
    void ReadColours();
    QString CellText(std::int64_t row, int column) const;

    treelist::CTreeListCtrl m_tree;
    std::unique_ptr<CCommonView> m_common;
    MetricsDetailContent m_content, m_saved;
    std::map<std::uint64_t, std::int64_t> m_itemRows, m_setAsideRows;
    std::uint64_t m_root = 0;
    bool m_fileNameOnly = true;
    bool m_columnsBuilt = false;
    bool m_initialised = false;
    bool m_badRowLogged = false;
    std::uint32_t m_colours[4] = {0, 0, 0, 0};
};
