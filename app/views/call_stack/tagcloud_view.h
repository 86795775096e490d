// The tree report view: the nodes of one graph as rows of a tree-list pane,
// with their change, impact, sources and review mark, and a count table
// above the pane. The call chain views derive from it; the plain view lists
// the nodes of the graph of its selection.
#pragma once

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/call_stack/report_cells.h"
#include "views/call_stack/review_file.h"
#include "views/call_stack/tree_report_html.h"
#include "views/kits/panes/stack_panes.h"
#include "core/view_ids/call_stack_ids.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <future>
#include <optional>
#include <tuple>

class CCommonView;
struct findParam;
class CGraphAttribute;
class CGraphNode;
class tagcloud_view;

// What the view asks of the partial graph frame that holds it; empty
// functions while no frame holds the view.
struct TreeReportFrameLink {
    // The frame's graph view takes the nodes whose rows are all checked
    // (`all`) and those partly checked (`some`) as its node lists.
    std::function<void(const std::vector<std::uint64_t>& all, const std::vector<std::uint64_t>& some)> applyNodeLists;
    std::function<void(std::uint64_t graphId)> selectNode;
    // The frame's call chain list of callers (0) or of callees (1); null without one.
    std::function<tagcloud_view*(int which)> listView;
    // The frame's selected tab: 0 the impact list, 1 the callers, 2 the callees.
    std::function<int()> selectedTab;
    explicit operator bool() const { return bool(applyNodeLists); }
};

// Graph ids whose rows are all checked, and those with some but not all.
void SplitCheckStates(const std::map<std::uint64_t, std::vector<bool>>& states, std::vector<std::uint64_t>& all,
                      std::vector<std::uint64_t>& some);

class tagcloud_view : public ZEPCView, public treelist::TreeListParent, public StackListPane {
public:
    explicit tagcloud_view(QWidget* parent = nullptr);
    ~tagcloud_view() override;

    // Colours, member settings, panes and the first selection of rows; once.
    void InitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    void ResetView();
    // The rows point into the graph: they go before it is cleared.
    void DropRows() override;
    void FillTree(treelist::CTreeListCtrl& tree);
    // A row of `node` at the end of `parent`'s children (0 or TVI_ROOT: a last
    // root), its cells' texts on demand; 0 when the store is full. Safe on a
    // worker (locked insertion).
    static treelist::HTREEITEM InsertNodeRow(treelist::CTreeListCtrl& tree, treelist::HTREEITEM parent,
                                             const CGraphNode* node);
    // The cells of a row, made when its name is first asked for (it is about to be drawn).
    static void EnsureRowCells(treelist::CTreeListCtrl& tree, std::uint32_t item);
    void BuildCountTable();
    // The main call graph's counts per build into the total records.
    void SetTotalsFromMainFrame();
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
    // Relative marks to the rows they name, once their ancestors are expanded.
    void ApplyPendingMarks();
    // Marks of projects of 3.10 and before, written before reference-only
    // links (callers) or followed rows (callees) had rows of their own.
    void ShiftMarksForOldProject();
    bool IsOldReviewProject() const;
    // The marks of a pane as file lines: member and element rows relative to their variable row.
    ReviewLines LinesOfPane(const treelist::CTreeListCtrl& tree, const std::map<int, ReviewMark>& marks,
                            const std::vector<PendingMark>& pending) const;
    // The marks of pane 0 or 1 as file lines, those still waiting for their rows included.
    ReviewLines PaneLines(int pane) const;
    // Marks of both panes in the line form: with `fromFiles` an older
    // project's rows are shifted first; relative marks go to their rows once
    // these are there.
    void TakeReviewLines(const ReviewLines& first, const ReviewLines& second, bool fromFiles);
    int secondPaneInUse = 0;
    bool reviewEnabled = false;

    // Report entries of the report runs (any thread): false when cancelled
    // or when the file could not be written (then lastReportFailed()).
    bool WritePartReport(const ZEPNotify_TagCloudSelectParam& r, const std::function<bool()>& cancelled, bool searchTitle,
                         bool noPictures) override;
    bool WriteFullReport(const ZEPNotify_TagCloudSelectParam& r, const std::function<bool()>& cancelled);
    void PrepareFullReport(const ZEPNotify_TagCloudSelectParam& r);
    QString MakeReportPath(const QString& folder);
    void SetReportTitle(const QString& folder) { reportTitle = folder; }
    void SetReportScope(int scope) override { reportScope = scope; }
    bool lastReportFailed() const { return reportFailed_; }
    // The map of marks the part report's list table shows: the view's own
    // until the report run hands over another. The run also passes the
    // frame's lists' maps; these are not kept, as each path table reads the
    // marks of its own list.
    std::map<int, ReviewMark>* GetReviewMarkMap() { return &firstMarks; }
    void SetReportMarkMap(std::map<int, ReviewMark>* marks, std::map<int, ReviewMark>* = nullptr,
                          std::map<int, ReviewMark>* = nullptr) {
        reportMarks = marks;
    }
    QString reportPath, reportTitle;
    int reportScope = 0;

    // Member and element rows below variable rows, and the access kinds of rows.
    void ExpandMemberItems(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, int depth,
                           bool withStatic);
    void InsertMemberNodes(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, bool withStatic);
    bool InsertElementNodes(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                            bool withStatic);
    int GetMemberAccessKind(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& element);
    // In comparison `change` gets 114 (build 1 only) or 115 (build 2 only).
    int GetMemberAccessKindPerBuild(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                                    unsigned* change);
    // The view keeps no functions reached through pointers: always none.
    int GetVarAccessKind(const CGraphNode&, const CGraphNode&, const CGraphNode*) const { return 0; }
    bool IsReachedByPointer(const CGraphNode&) const { return false; }
    int GetEdgeAccessKind(std::uint64_t source, std::uint64_t target, const tagcloud_view* other = nullptr) const;
    void DeleteStaticMember(std::uint32_t item, int depth, treelist::CTreeListCtrl& tree);
    void DeleteStaticMemberInVariable(std::uint32_t item, int depth, treelist::CTreeListCtrl& tree);
    bool expandInserted = false;

    // The list as the partial call graph frame and its graph pane see it.
    QWidget* PaneWidget() override { return this; }
    void OnInitialUpdate() override { InitialUpdate(); }
    void LinkPartialFrame(const StackListLinks& links) override;
    void OnPartialNotify(ZEPNotifyID id, std::any& payload) override { OnZEPNotify(id, payload); }
    void OnMetricsBox() override { ShowCountTable(); }
    void ShowInGraph() override { ApplyChecksToGraph(); }
    bool ResetFirstTreeStorage(std::uint32_t count) override { return firstTree.ResetItemStorage(count); }
    void ClearFirstTree() override { firstTree.DeleteAllItems(); }
    void DeselectAllRows() override { DeselectAllItems(&ActiveTree()); }
    void SetReportFolder(const QString& folder) override { MakeReportPath(folder); }
    const void* ReviewMarks() override { return GetReviewMarkMap(); }
    void SetReportMarks(const void* tab0, const void* tab1, const void* tab2) override;

    // Commands of the row menu and the find of the active pane.
    treelist::CTreeListCtrl& ActiveTree() { return activePane == 1 ? secondTree : firstTree; }
    void RunMenuCommand(int command);
    bool MatchItemName(const findParam& find, treelist::CTreeListCtrl& tree, std::uint32_t item,
                       std::uint64_t& graphId);
    void FindNextMatch(const findParam& find, treelist::CTreeListCtrl& tree);
    void CollectCheckStates(std::map<std::uint64_t, std::vector<bool>>& out);
    void ApplyChecksToGraph() override;
    void ClearGraphChecks();
    void SetChecksOfSelection(bool checked);
    void DeselectAllItems(treelist::CTreeListCtrl* tree);
    // Ids of the first selected row and the rows above it, to the variable list or the class list.
    void SendListJump(bool build1, bool classList);
    // The caret row's symbol in the function list (a same-address group in its own list)
    // or, with `classList`, a function in the class list.
    void FindInSymbolList(bool build1, bool classList);
    // The member tree's functions in the first pane; the callers view has one.
    virtual void JumpToMemberCallers(int /*command*/) {}
    static unsigned SymbolKind(int build, std::uint64_t id);
    void CopySelection(bool wholeRow);
    // The definition of the first selected row's symbol of a source column; false without one.
    bool FindSourceOfColumn(int column, ZEPNotify_SourcePosition& out);
    void OpenDiffOfSelection();
    TreeReportFrameLink partialFrame;
    // The frame's call chain lists of callers and callees, taken at each
    // selection: the part report's path tables list their trees, and member
    // and element rows inserted into their first trees are narrowed.
    QPointer<tagcloud_view> firstListView, secondListView;
    bool IsListTree(const treelist::CTreeListCtrl& tree) const;
    // The rows of one path table: the path view's first tree, or its second
    // (the member callers), the item `highlight` on the selection colour.
    std::vector<ReportRow> PathTableRows(tagcloud_view& pathView, bool second, std::uint32_t highlight);
    // The caller and callee tables of the part report, from the frame's lists.
    std::vector<ReportPathTable> PathTables();
    unsigned templateId = call_stack_ids::kTagCloudTemplate;  // the derived views set their own

    // Whether the frame's "メトリクス表示" box is ticked; no frame: unticked.
    std::function<bool()> countTableShown;

    treelist::CTreeListCtrl firstTree, secondTree, firstCountTable;
    ZEPNotify_TagCloudSelectParamFromCallGraph selection;
    CGraphAttribute* graph = nullptr;  // the selection's impact graph, not owned
    std::map<int, ReviewMark> firstMarks, secondMarks;
    std::map<int, ReviewMark>* reportMarks = &firstMarks;  // not owned; null: the list shows no marks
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
    // Views that derive name their own template, observer and icon.
    tagcloud_view(unsigned templateId, int observerId, unsigned iconId, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowContextMenu(treelist::CTreeListCtrl& tree, const QPoint& global);
    // A press hands the keyboard focus to the frame that holds the view (its
    // fourth ancestor: tab stack, tab widget, splitter, frame); the list
    // takes it back as it handles the press.
    void FocusHoldingFrame();
    // Whether a press at viewport point x lies in the memo column.
    bool InMemoColumn(const treelist::CTreeListCtrl& tree, int x) const;

private:
    void CreatePanes();
    void CreateTree(treelist::CTreeListCtrl& tree, bool countTable, std::uint64_t id);
    void FillItemCells(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                       std::uint32_t column, treelist::WCHAR* text, int room);
    // Expands a variable row (with `expand`) and finds the access kind its name shows.
    void AccessFactsOf(treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, bool expand,
                       RowFacts& facts);
    // The impact a call-stack row takes from its link to the parent row and from its ancestors.
    void CallStackImpact(const treelist::CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                         RowFacts& facts) const;
    treelist::CTreeListCtrl* TreeOf(const treelist::TreeListCore& core);
    bool Comparison() const;

    void StoreMarks();
    // Titles, paths and pictures, which both reports share.
    TreeReportPage ReportPageHead(bool searchTitle, bool noPictures, int rows, int columns) const;
    TreeReportPage PartReportPage(bool searchTitle, bool noPictures, int rows, int columns);
    TreeReportPage FullReportPage(const std::vector<FullReportRow>& rows, int imageRows, int imageColumns);
    bool WriteReport(const QString& folder, const std::function<TreeReportPage()>& snapshot,
                     const std::function<bool()>& cancelled);
    // The page's bytes made ahead into its file, with WriteReport's errors.
    bool WriteReportBytes(const QString& folder, const std::string& bytes);
    QString SourcesOf(int build, std::uint64_t symbol) const;
    // The text of a row's source cell.
    QString SourceCellOf(int build, std::uint64_t symbol) const;
    // The symbol's declarations (line, path); none while the build's sources are not analysed.
    std::vector<std::pair<int, QString>> DeclarationsOf(int build, std::uint64_t symbol) const;
    // A report row's impact cell (string id, 0 for none; a function adds its TBR label).
    static void SetReportImpact(ReportRow& row, const CGraphNode& node, unsigned impact);
    // A report row's source cells, the second only when two builds are compared.
    void SetReportSources(ReportRow& row, const CGraphNode& node, bool comparison) const;
    bool reportFailed_ = false;
    // The full report's page read ahead by PrepareFullReport, and its request.
    std::optional<TreeReportPage> preparedFull_;
    using PreparedKey = std::tuple<const ZEPNotify_TagCloudSelectParam*, std::size_t, int, int>;
    PreparedKey preparedFor_{};
    // That page's bytes, made on a thread of their own beside the pictures
    // instead of after them; it reads preparedFull_ until it is done.
    std::future<std::string> preparedBytes_;
    std::map<int, ReviewMark>& MarksOf(const treelist::CTreeListCtrl& tree);
    // The functions whose accesses count for a row and its storage address, per build.
    struct RowReach {
        std::vector<std::uint64_t> functions[2];
        std::uint64_t address[2] = {0, 0};
        std::vector<CGraphNode*> nodes;  // the functions' graph nodes
    };
    RowReach ReachOf(const treelist::CTreeListCtrl& tree, std::uint32_t item) const;
    std::uint32_t TestRange(const std::vector<std::uint64_t>& functions, int build, std::uint64_t start,
                            std::uint64_t size) const;

    std::unique_ptr<CCommonView> commonView_;
    ReviewBook book_;
    std::vector<PendingMark> firstPending_;  // relative marks whose rows are not there
    std::vector<PendingMark> secondPending_;
    QString marksTitle_;                     // the title firstMarks belong to
    bool marksTouched_ = false;
    bool initialised_ = false;
};

class GraphReportPane;
// The impact list a graph's batch report writes (the registration hands it to
// the graph views).
std::unique_ptr<GraphReportPane> MakeTagCloudReportPane(QWidget* parent, const QString& folder);
