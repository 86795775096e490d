// The function list: one row per function of the build, or per function pair
// of two builds, with address, size, attribute, type, source and the two
// comparison marks; an undetected-only filter and the ".cocofun" group row.
#pragma once

#include "views/lists/symbol_list_view.h"

#include <vector>

#include "mpu_reader.h"

struct MenuEntry;
class QCheckBox;

class CFunctionView : public CSymbolListView {
    Q_OBJECT
public:
    explicit CFunctionView(QWidget* parent = nullptr);
    ~CFunctionView() override;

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
    void AddGroupRows() override;

    void OnInitialUpdate() override;
    void OnUndetectedOnly(bool on);
    QCheckBox* UndetectedOnlyCheck() const { return m_undetectedCheck; }

    // The context menu for the current selection, and its commands.
    std::vector<MenuEntry> PrepareContextMenu();
    void RunMenuCommand(unsigned id);
    // The ids 33029 and 33030 act on: {name id, node id} per selected row.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> GraphCommandIds();

protected:
    CFunctionView(int viewId, unsigned iconId, const QString& title, int listKind, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Same-address replacement of inline functions by 33029 and 33030.
    virtual bool ReplacesInlineFunctions() const { return false; }
    // The summary entries of functions and inline functions (.NET: methods
    // and static methods).
    void CountFunctionKinds(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts, unsigned functions,
                            unsigned inlines, unsigned methods, unsigned statics);
    void ReloadUnderLock(bool wanted);

    ZpSymNode m_groupNode{};

private:
    void Init();
    void ShowContextMenu(const QPoint& global);
    bool WideAddresses(CZpProgram& program);
    const void* m_wideReader[2] = {nullptr, nullptr};
    bool m_wide[2] = {false, false};
    const ZpSymNode* m_menuGroupSymbol = nullptr;
    std::uint64_t m_menuGroupName = 0;
};
