// The relation list of source files ("2ソース間関連リスト"): one row a pair of
// files with relations, counted per direction and build; the base of the
// class relation list.
#pragma once

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_tooltip.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/kits/panes/file_pair_relation_list.h"
#include "views/relation_lists/relation_pair_model.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCommonView;
class CGraphAttribute;
class CPromptEdit;
class QCheckBox;
class QComboBox;
class ZepEvent;
struct MenuEntry;
struct PairRelationRecord;
struct ZpSymNode;
template <class T> class ZpArray;
using ZpNodeList = ZpArray<ZpSymNode>;

class CFileRelListView : public ZEPCView,
                         public treelist::TreeListParent,
                         public treelist::TreeListTipOwner,
                         public FilePairRelationList {
    Q_OBJECT
public:
    explicit CFileRelListView(QWidget* parent = nullptr);
    ~CFileRelListView() override;

    void OnInitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;
    // 2034: the full name of node 1 (which 0) or node 2 of the item.
    const treelist::WCHAR* OwnerTipText(treelist::WPARAM item, treelist::LPARAM which) override;

    // ---- the twelve operations the class list overrides ----
    virtual CGraphAttribute* GetPairImpactGraph(std::uint64_t pairKey);
    virtual QString GetExportBaseName() const;
    virtual QString GetPairLayoutExtension() const;
    virtual QString GetInfoFileExtension() const;
    virtual void CreateListControl(treelist::CTreeListCtrl& control, const QRect& rect, bool detailed, int id);
    virtual void LoadRelationRecords();
    virtual bool IsNodeInGraph(std::uint64_t nodeId);
    virtual void NotifyPairSelected();
    virtual void OpenPairGraph();
    virtual void NotifyPairClicked();
    // Display mode sets the cell texts and colours of the item; text mode
    // builds the row's line (tab or comma separated) into `text`.
    virtual void FillRowCells(treelist::CTreeListCtrl& list, treelist::HTREEITEM item, const RelationPairRecord& record,
                              std::u16string* text, bool textMode, bool tab);
    virtual void UpdateSummary();

    // ---- for the pair views ----
    ZEPNotify_FileRelationSelectParam GetRelationPairInfo(std::uint64_t nameId1, std::uint64_t nameId2);
    bool IsIncomingCountMode() const override;
    // The pair views' reading of the totals.
    std::pair<int, int> PairTotals(std::uint64_t nameId1, std::uint64_t nameId2) override;

    // ---- exports (relation_list_view_files.cpp) ----
    // The progress dialog's result (1 written, 2 stopped, 3 not written); 0
    // when the file dialog was cancelled.
    int FileOutAllItem();
    unsigned ThreadEntry_FileOutAllItem(void* context);
    // 0 complete, 2 stopped, -1 not created.
    int WriteAllItemsCsv(const QString& path);
    void CopySelectionToClipboard(bool wholeRows);
    bool SavePairGraphInfo();
    bool RestorePairGraphs();
    QString InfoFilePath() const;

    // ---- state, for the frame and the tests ----
    const std::vector<RelationPairRecord>& Records() const { return m_records; }
    const RelationPairRecord* RecordOfItem(const treelist::CTreeListCtrl& list, treelist::HTREEITEM item) const;
    treelist::CTreeListCtrl& DetailedList() { return *m_detailed; }
    treelist::CTreeListCtrl& SimpleList() { return *m_simple; }
    treelist::CTreeListCtrl& SummaryTable() { return m_summary; }
    treelist::CTreeListCtrl& ShowingList() { return *m_showing; }
    QCheckBox* SummaryBox() const { return m_summaryBox; }
    QCheckBox* DetailBox() const { return m_detailBox; }
    QCheckBox* ChangedBox() const { return m_changedBox; }
    QComboBox* ModeCombo() const { return m_modeCombo; }
    CPromptEdit* FilterEdit() const { return m_filter; }
    const std::map<std::uint64_t, ZEPNotify_FileRelationSelectParam>& OpenedPairs() const { return m_opened; }
    ZEPNotifyID SelectionNotifyId() const { return m_selectionId; }
    void SetExportPath(const QString& path) { m_exportPath = path; }
    std::uint32_t NormalColour() const { return m_normal; }
    std::uint32_t ChangedColour() const { return m_changed; }

    // Commands of the view.
    void OnDetailChoice();       // 1072
    void OnChangedOnly();        // 1042
    void OnLayout();             // 1043 and resizes
    void OnCountModeChange();    // combo 1019
    void OnHeaderClick(int column);
    void FindRow(const findParam& find);
    void RefillLists();
    // The context menu for the focused row, adapted; empty without one.
    std::vector<MenuEntry> PrepareContextMenu();
    void RunMenuCommand(unsigned id);

protected:
    CFileRelListView(int observerId, unsigned documentString, ZEPNotifyID selectionId, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // What the class list says differently.
    virtual QString PairFilePrefix() const;
    virtual unsigned SummaryCaption() const;
    virtual QString ShownCaption(unsigned stringId) const;
    virtual QString PairFileShortName(const QString& fullName) const;
    // Whether the name identifier is among build `build`'s sources (classes).
    virtual bool IsKnownNode(int build, std::uint64_t nameId) const;
    // Whether a node of the list has the name identifier; false when the list throws.
    static bool ListHoldsName(const std::function<ZpNodeList*()>& nodes, std::uint64_t nameId);
    virtual int NodeListObserver() const;
    virtual void AdaptMenu(std::vector<MenuEntry>& menu);
    // The call graph model's records of this list; null without a model.
    virtual const std::vector<PairRelationRecord>* ModelRecords() const;

    void JumpToNodeList(bool node2);
    ZEPNotify_FileRelationSelectParam BuildPayload(const RelationPairRecord& record) const;
    const RelationPairRecord* FirstSelectedRecord() const;
    std::u16string NameOf(std::uint64_t nameId) const;
    bool Comparison() const;
    std::vector<RelationColumn> ShowingLayout(const treelist::CTreeListCtrl& list) const;
    void ReloadRecords();
    void SortRecords();
    void FillList(treelist::CTreeListCtrl& list);
    bool ReorderLists();
    void LoadColours();
    void LoadChangedOnlyOption();
    void CreateLists();
    void OnLoad();
    std::vector<int>& RowsOf(const treelist::CTreeListCtrl& list);
    const std::vector<int>& RowsOf(const treelist::CTreeListCtrl& list) const;

    std::vector<RelationPairRecord> m_records;
    std::unique_ptr<treelist::CTreeListCtrl> m_detailed, m_simple;
    treelist::CTreeListCtrl m_summary;
    treelist::CTreeListCtrl* m_showing = nullptr;
    // Record index of each item handle, per list.
    std::vector<int> m_detailedRows, m_simpleRows;
    QCheckBox* m_summaryBox = nullptr;
    QCheckBox* m_detailBox = nullptr;
    QCheckBox* m_changedBox = nullptr;
    QComboBox* m_modeCombo = nullptr;
    CPromptEdit* m_filter = nullptr;
    bool m_incoming = true;
    bool m_changedOnly = false;
    bool m_fileNameOnly = false;
    bool m_refresh1 = false, m_refresh2 = false;
    bool m_restorePending = false;
    bool m_initialised = false;
    int m_sortColumn = 0;
    RelationSortDirection m_direction;
    std::uint32_t m_normal = 0, m_changed = 0;
    std::map<std::uint64_t, ZEPNotify_FileRelationSelectParam> m_opened;
    ZEPNotifyID m_selectionId;
    unsigned m_documentString;
    std::unique_ptr<CCommonView> m_common;
    QString m_exportPath;
    ZepEvent* m_stop = nullptr;
    bool m_seen1 = false, m_seen2 = false;  // the menu row's nodes among build 1's
};
