// The tree report view: the nodes of one graph as rows of a tree-list pane,
// with their change, impact, sources and review mark, and a count table
// above the pane. The call chain views derive from it; the plain view lists
// the nodes of the graph of its selection.
#pragma once

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "shell/zep_notify_param.h"
#include "shell/zep_view.h"
#include "views/call_stack/report_cells.h"
#include "views/call_stack/review_file.h"
#include "views/call_stack/tree_report_html.h"

#include <functional>
#include <map>
#include <memory>

class CCommonView;
class CGraphAttribute;
class CGraphNode;

class tagcloud_view : public ZEPCView, public treelist::TreeListParent {
public:
    explicit tagcloud_view(QWidget* parent = nullptr);
    ~tagcloud_view() override;

    // Colours, member settings, panes and the first selection of rows; once.
    void InitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    void ResetView();
    void FillTree(treelist::CTreeListCtrl& tree);
    void BuildCountTable();
    void ShowCountTable();
    bool IsShownNode(const CGraphNode& node) const;
    void LoadColours();
    void ApplyMemberSettings();

    // Review marks: the check and memo of rows, kept per view title.
    void ProjectLoad();
    void ProjectSave();
    // Starts the memo edit of the pane's first selected row.
    void BeginMemoEdit(treelist::CTreeListCtrl& tree);
    // Text of the cells 0..4 in analysis, 0..5 otherwise, each quoted, tab separated.
    QString RowCopyText(treelist::CTreeListCtrl& tree, std::uint32_t item);
    ReviewBook& reviewBook() { return book_; }
    bool reviewEnabled = false;

    // Report entries of the report runs (any thread): false when cancelled
    // or when the file could not be written (then lastReportFailed()).
    bool WritePartReport(std::any& request, const std::function<bool()>& cancelled, bool searchTitle, bool noPictures);
    bool WriteFullReport(std::any& request, const std::function<bool()>& cancelled);
    QString MakeReportPath(const QString& folder);
    void SetReportTitle(const QString& folder) { reportTitle = folder; }
    void SetReportScope(int scope) { reportScope = scope; }
    bool lastReportFailed() const { return reportFailed_; }
    QString reportPath, reportTitle;
    int reportScope = 0;

    // Whether the frame's "メトリクス表示" box is ticked; no frame: unticked.
    std::function<bool()> countTableShown;

    treelist::CTreeListCtrl firstTree, secondTree, firstCountTable;
    ZEPNotify_TagCloudSelectParamFromCallGraph selection;
    CGraphAttribute* graph = nullptr;  // the selection's graph (value2), not owned
    std::map<int, ReviewMark> firstMarks, secondMarks;
    CountPair countRecords[22] = {};
    TreeColours colours;
    QString viewTitle;
    std::int64_t selectionId = 0;
    bool callStackMode = false;
    bool callersDirection = true;
    std::uint8_t memberDepthLimit = 0;
    bool treeForm = true;
    int sourceColumn1 = 3, sourceColumn2 = 4, memoColumn = 5;
    int activePane = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanes();
    void CreateTree(treelist::CTreeListCtrl& tree, bool countTable, std::uint64_t id);
    void FillItemCells(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                       std::uint32_t column, treelist::WCHAR* text, int room);
    treelist::CTreeListCtrl* TreeOf(const treelist::TreeListCore& core);
    bool Comparison() const;

    void StoreMarks();
    TreeReportPage PartReportPage(bool searchTitle, bool noPictures, int rows, int columns);
    TreeReportPage FullReportPage(const std::vector<FullReportRow>& rows, int imageRows, int imageColumns);
    bool WriteReport(const QString& folder, const std::function<TreeReportPage()>& snapshot,
                     const std::function<bool()>& cancelled);
    QString SourcesOf(int build, std::uint64_t symbol) const;
    bool reportFailed_ = false;
    std::map<int, ReviewMark>& MarksOf(const treelist::CTreeListCtrl& tree);

    std::unique_ptr<CCommonView> commonView_;
    ReviewBook book_;
    std::vector<PendingMark> firstPending_;  // relative marks whose rows are not there
    QString marksTitle_;                     // the title firstMarks belong to
    bool marksTouched_ = false;
    bool initialised_ = false;
};
