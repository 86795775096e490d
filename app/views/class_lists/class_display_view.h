// The class list: the types of the build (or of both builds) with their
// base classes, nested types and members, member counts per class, and the
// rows handed to the metrics window after every collection.
#pragma once

#include "views/class_lists/class_display_commands.h"
#include "views/kits/lists/list_rows.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct MenuEntry;

// One class row's counts per category caption: build 1, build 2.
using ClassCategoryCounts = std::unordered_map<unsigned, std::pair<std::int64_t, std::int64_t>>;

// The category caption of a member kind (311, 9035-9040), 0 for other kinds.
unsigned ClassMemberCategory(unsigned kind);
// "/", "-" or "*" of a comparison state (0 off, 1 equal, 2 different).
QString ClassDiffStateText(unsigned state);

// Appends a pair as a row of type 3 (the pair differs), 4, 1 (build 1 only)
// or 2 (build 2 only); -1 for an empty pair. `differs` sees the new row.
std::int64_t AppendComparedPair(ZEPCListView& view, const SymbolPair& pair, int level, std::int64_t parentRow,
                                const std::function<bool(tag_TreeDataCommon& row)>& differs);

// Difference bits of two symbols: name 1, attribute 2, size 4, type 8.
std::uint8_t SymbolFieldDiffs(const ZpSymNode& a, const ZpSymNode& b);
// A method pair: parameter texts (bit 16), disassembly and source states
// into the row's comparison state, "different" as bit 1. The added bits.
std::uint8_t CompareMethodPair(const CCommonView& common, const ZpSymNode& a, const ZpSymNode& b,
                               tag_TreeDataCommon& row);

class CClassDisplayView : public ZEPCListView {
    Q_OBJECT
public:
    explicit CClassDisplayView(QWidget* parent = nullptr);
    ~CClassDisplayView() override;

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
    void MarkExcludedRows() override;
    void CollectItems() override;
    void CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) override;
    std::int64_t AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow) override;
    void CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) override;
    treelist::HTREEITEM InsertItem(const treelist::HTREEITEM* parentItem, std::int64_t row) override;
    void ShowFoundItem(const ZEPNotify_FindListParam& param) override;
    void FindNext(const findParam& param) override;
    virtual int GetSelectedGraphKeys(std::vector<std::uint64_t>& keys, bool anyKind);

    void OnInitialUpdate() override;
    void SelectFoundRows(const ZEPNotify_FindListParam& param,
                         const std::unordered_map<std::uint64_t, treelist::HTREEITEM>& items);
    void CollectMemberCategoryCounts();
    QString FormatClassMetricsText(const tag_TreeDataCommon& row, bool build1) const;
    void FillClassRow(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                      bool build1, QString& text, bool compareColumns, bool textMode, bool tab);

    // ---- commands (class_display_commands.cpp) ----
    bool GetGraphKeyOfItem(treelist::HTREEITEM item, bool build1, bool anyKind, std::uint64_t& key);
    struct MenuSwitches {
        bool hide = false, exclude = false, associate = false;
    };
    MenuSwitches GetSingleSelectionMenuState(const ZpSymNode* symbol, bool build1);
    std::vector<MenuEntry> PrepareContextMenu();
    void RunMenuCommand(unsigned id);

    const ClassCategoryCounts* CountsOf(std::int64_t row) const;
    const std::unordered_map<std::uint64_t, treelist::HTREEITEM>& ClassItems(bool build1) const {
        return m_classItems[build1 ? 0 : 1];
    }
    const std::unordered_map<std::uint64_t, treelist::HTREEITEM>& RowItemMap(bool build1) const {
        return m_rowItemMap[build1 ? 0 : 1];
    }
    bool NestingOn() const { return m_nesting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::uint8_t RowLevelOf(const ZpSymNode& symbol, CZpProgram& program, int level, bool& skip);
    bool OnPath(const ZpSymNode& symbol, std::int64_t row) const;
    void Recurse(const ZpSymNode* s1, const SymbolPair* pair, int rowLevel, std::int64_t row);
    void SendMetricsRows();
    void ReloadAndSend(bool collect);
    bool LeftActive() const;

    std::unordered_map<std::int64_t, ClassCategoryCounts> m_counts;
    std::unordered_map<std::uint64_t, treelist::HTREEITEM> m_classItems[2];
    std::unordered_map<std::uint64_t, treelist::HTREEITEM> m_rowItemMap[2];
    bool m_nesting = true;
    bool m_initialised = false;
    mutable bool m_badRowLogged = false;

    // The state the menu was prepared for.
    MenuSelection m_menu;
};
