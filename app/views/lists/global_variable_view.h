// The global variable list: one row per variable of the build, or per
// variable pair of two builds, with type and source, member rows down to the
// member level limit, the "$TBR" sections of SH programs with the symbols
// filed under them, and an undetected-only filter.
#pragma once

#include "views/lists/symbol_list_view.h"

#include <vector>

struct MenuEntry;
class QCheckBox;

class CGlobalVariableView : public CSymbolListView {
    Q_OBJECT
public:
    explicit CGlobalVariableView(QWidget* parent = nullptr);
    ~CGlobalVariableView() override;

    int OnOptionUpdate(const ZepOptionKey& key) override;
    bool OnListNotify(ZEPNotifyID id, std::any& payload) override;
    const ZpArray<ZpSymNode>* GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) override;
    bool IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) override;
    void CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) override;
    void GetRowText(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                    CZpProgram& program, QString& text, bool rightPane, bool textMode, bool noTreePrefix) override;
    void GetNameText(treelist::HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program, QString& text,
                     bool textMode, bool noTreePrefix) override;
    bool AcceptRow(const treelist::HTREEITEM* parentItem, const tag_TreeDataCommon& row) override;
    bool IsBuild1Only(const tag_TreeDataCommon& row) const override;
    bool IsBuild2Only(const tag_TreeDataCommon& row) const override;
    void CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) override;
    void CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) override;

    // The records of one level: the symbol list, a section's filed symbols,
    // and at the top of an SH program its "$TBR" sections.
    std::vector<const ZpSymNode*> GetLevelSymbols(CZpProgram& program, int level, const ZpSymNode* parent);
    bool IsHiddenMemberName(treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                            treelist::CTreeListCtrl& pane) const;
    void ShowFirstSelectionInRelationView(bool toClassView);

    void OnInitialUpdate() override;
    void OnUndetectedOnly(bool on);
    bool TreeForm() const { return m_treeForm != 0; }

    std::vector<MenuEntry> PrepareContextMenu();
    void RunMenuCommand(unsigned id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool QualifyName(QString& name, treelist::CTreeListCtrl& pane, treelist::HTREEITEM item,
                     const tag_TreeDataCommon& row) const;
    std::uint8_t m_treeForm = 0;
};
