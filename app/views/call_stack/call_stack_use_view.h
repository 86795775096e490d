// The stack usage pane of a partial call graph frame: the largest call paths
// through the selected function (the root) with the stack they use, counted
// as the whole-program chains count it, largest first, and a five-row
// summary above. It does not wait for the frame's path lists. It starts with a calculate button; the search
// runs behind a progress dialog. Rows are virtual: a row reads its path from
// the work files only when drawn.
#pragma once

#include "views/call_stack/root_stack_paths.h"
#include "views/call_stack/tagcloud_view.h"

#include <memory>

class QPushButton;
class call_stack_path_html;
struct ProgressThreadContext;

// The smaller partial graph asked of the call graph view after a failure.
struct SmallerGraphRequest {
    std::int32_t callerLimit = -1, calleeLimit = -1;
    bool singleRoot = false;
    std::int32_t rootCount = 0;
    std::uint64_t rootId = 0;
};

class call_stack_use_view : public tagcloud_view {
public:
    explicit call_stack_use_view(QWidget* parent = nullptr);
    ~call_stack_use_view() override;

    void OnInitialUpdate() override;
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    void OnCalculate();
    int UpdateList();
    void FillSummary();
    // The texts of list row r: number, stack, function count, the whole chain.
    QStringList RowTexts(std::size_t row) const;
    // Every function of the chain with the bytes it adds, as the whole-program list shows it.
    QString FormatPathText(const CallStackPath& path) const;
    // Whole row: four quoted cells, tab separated.
    QString CopySelection(bool wholeRow);
    void ShowGraphPath(int mode);
    // A left press at a point of the list: a selected row not highlighted is shown again.
    void OnCellClick(int x, int y);
    // A command of menu 452.
    void OnMenuCommand(int command);
    bool WriteStackUseReport(const ZEPNotify_TagCloudSelectParam& options, const CancelCheck& cancelled, bool part, const QString& folder, int row);
    void ProjectLoad();
    void ProjectSave();
    std::filesystem::path PathFolder() const;

    // The list as the frame and its graph pane see it.
    void OnMetricsBox() override { LayOut(); }
    void ShowInGraph() override { ShowGraphPath(0); }
    int PathCount() override { return static_cast<int>(search.list.size()); }
    int HighlightedPath() override { return lastHighlighted; }
    bool PathListShown() override { return listShown; }
    const QObject* PaneWindow() override { return this; }
    std::vector<std::uint64_t> PathNodes(int index) override;
    bool WritePathReport(const ZEPNotify_TagCloudSelectParam& options, const std::function<bool()>& cancelled, bool part, const QString& folder,
                         int row) override {
        return WriteStackUseReport(options, cancelled, part, folder, row);
    }

    StackUseHostFrame* hostFrame = nullptr;
    // The stack path report dialog of the report commands: parent, from the
    // whole graph's list (false here), report kind.
    std::function<void(QWidget*, bool, int)> reportDialog;
    QPushButton* button = nullptr;
    StackPathSearch search;
    std::unique_ptr<call_stack_path_html> writer;
    bool panesCreated = false, listShown = false, projectDataLoaded = false;
    bool projectDataDamaged = false;  // the restored copy did not read: searched anew
    std::uint64_t rootId = 0;
    int lastResult = 3;
    std::int32_t nodeCountAdjustment = 0;
    int lastHighlighted = -1;
    std::int64_t summary[5] = {};
    int callerLimit = -1, calleeLimit = -1;  // of the selection's graph
    bool rightButtonDown = false;
    SmallerGraphRequest smallerGraph;  // the last one asked for
    // Places the summary (while the host's metrics box is checked) and the list.
    void LayOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanesOnce();
    void WidenPathColumn();
    std::uint64_t SelectedRoot() const;
    std::uint32_t highlightedItem_ = 0;
    mutable std::size_t cachedRow_ = SIZE_MAX;
    mutable CallStackPath cachedPath_;
};
