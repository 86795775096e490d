// The result windows of the call-relation search: each keeps the last
// request addressed to it, hands it to the call graph view and shows the
// answer for its window as one row per found node.
#pragma once

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/kits/menus/menu.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCommonView;
class CGraphNode;
class CPromptEdit;
class QLabel;
class ZepEvent;

// One row: the ids and the key of a found node; the node itself is looked up
// in the main graph whenever it is needed, since a rebuild frees it.
struct SearchResultRow {
    std::uint64_t symbolId1 = 0;
    std::int32_t status1 = 0;  // 2 deleted, 4 changed
    std::uint64_t symbolId2 = 0;
    std::int32_t status2 = 0;  // 1 added, 4 changed
    std::uint64_t nodeKey = 0;
    std::int32_t spare = 0;
    std::int32_t rowKind = 0;
};

SearchResultRow MakeSearchResultRow(const CGraphNode& node);

// The texts of one row and its colour; false when the row has no symbol to
// name or its node is no longer in the main graph.
struct SearchResultTexts {
    QString name, kind, status, source1, source2;
    unsigned nodeKind = 0;
    std::uint32_t colour = 0;
};
struct SearchResultColours {
    std::uint32_t normal = 0, changed = 0, added = 0, deleted = 0;
};
bool BuildSearchResultTexts(const SearchResultRow& row, bool comparison, const CCommonView& common,
                            const SearchResultColours& colours, SearchResultTexts& out);
// The export line: every field quoted, inner quotes doubled.
QString SearchResultLine(const SearchResultTexts& texts, bool comparison);

// "呼び先検索" for modes 2 and 4, "呼び元検索" for 3 and 5, else empty.
QString SearchResultTitle(int mode);
QString SearchResultCaption(int mode, std::size_t found);

// The CSV of a result: title, numbered conditions, the count, then the lines.
// 0 written, 2 stopped (the lines so far stay), -1 the file did not open.
int WriteSearchResultCsv(const QString& path, const SZEPNotify_SearchCallRelationResultParm& answer,
                         const std::vector<QString>& lines, ZepEvent* stop);

class CSearchCallRelView : public ZEPCView, public treelist::TreeListParent {
    Q_OBJECT
public:
    explicit CSearchCallRelView(QWidget* parent = nullptr);
    ~CSearchCallRelView() override;

    void OnInitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    virtual void RebuildRows();
    const SearchResultRow& GetRow(int index) const { return m_rows.at(std::size_t(index)); }
    int GetRowCount() const { return int(m_rows.size()); }
    int RowOfItem(treelist::HTREEITEM item) const;
    treelist::HTREEITEM ItemOfRow(int row) const;
    void UpdateResultCaption();
    void FindNextRow(const findParam& find);
    // The export lines of the tree's items in pre-order.
    std::vector<QString> ResultLines();
    int WriteResultCsv(const QString& path);
    void FileOutAllItem();
    unsigned ThreadEntry_FileOutAllItem(void* context);

    // The context menu (result_commands.cpp).
    int SelectedRow();
    std::vector<MenuEntry> ResultMenu();
    void OnResultContextMenu(const QPoint& global);
    void OnResultCommand(unsigned command);
    // A partial call graph of the row's node (14, or 39 in a view of its own).
    void OpenPartialGraphOfRow(bool ownView, bool askLevel, bool withoutGraph);
    // 69 to the variable list (or 52 to the class list) with the names from
    // the selected item up to its variable.
    void PostFindDataOfSelection(bool build1, bool classList);
    // The level of an impact graph of a row (callee direction in); false for
    // Cancel. Without it every level.
    std::function<bool(bool calleeDirection, int& level)> impactLevelDialog;

    treelist::CTreeListCtrl& Tree() { return m_tree; }
    QLabel* Caption() const { return m_caption; }
    CPromptEdit* FilterBox() const { return m_filter; }
    const SZEPNotify_SearchCallRelationResultParm& LastAnswer() const { return m_answer; }
    const ZEPNotify_SearchCallRelationParam& LastRequest() const { return m_request; }
    int WindowIndex() const { return m_window; }
    QString ExportPath() const { return m_exportPath; }
    void SetExportPath(const QString& path) { m_exportPath = path; }

protected:
    CSearchCallRelView(int observerId, unsigned icon, int window, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadOptions();
    void MakeColumns(bool programLoaded = true);
    void FillResultTree();
    void SendRequest(const ZEPNotify_SearchCallRelationParam& request);
    bool Comparison() const;

    ZepEvent* m_stop = nullptr;
    QString m_exportPath;
    int m_window;
    treelist::CTreeListCtrl m_tree;
    bool m_initialised = false;
    int m_imagesOfNet = -1;  // which kind images the tree holds
    std::unique_ptr<CCommonView> m_common;
    std::vector<SearchResultRow> m_rows;
    ZEPNotify_SearchCallRelationParam m_request;
    SZEPNotify_SearchCallRelationResultParm m_answer;
    SearchResultColours m_colours;
    QLabel* m_caption = nullptr;
    CPromptEdit* m_filter = nullptr;
    std::uint8_t m_memberDepth = 0;
    bool m_memberTreeForm = true;
    std::map<treelist::HTREEITEM, int> m_itemRow;
    std::map<int, treelist::HTREEITEM> m_rowItem;
};

class CSearchCallRelView2 : public CSearchCallRelView {
    Q_OBJECT
public:
    explicit CSearchCallRelView2(QWidget* parent = nullptr);
};
