// The C# event handler list: events, their instances and the handlers
// attached to them, with the methods that raise each event; and the table of
// (source, handler) links whose associations the relation dialog edits.
#pragma once

#include "views/class_lists/class_display_commands.h"
#include "views/kits/lists/list_rows.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

struct MenuEntry;

// One possible association: a method that raises the event and a handler.
struct EventHandlerLink {
    QString source;
    QString handler;
    bool associated = false;
};

// The links the association dialog was opened with (process-wide).
std::vector<EventHandlerLink*>& EventLinkSelection();

class CEventHandlerView : public ZEPCListView {
    Q_OBJECT
public:
    explicit CEventHandlerView(QWidget* parent = nullptr);
    ~CEventHandlerView() override;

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
    void CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) override;
    std::int64_t AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow) override;
    void CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) override;

    void OnInitialUpdate() override;
    void RebuildEventLinks();
    void OpenAssociationDialog(bool all);
    // Fills EventLinkSelection() as the dialog would get it.
    void CollectLinkSelection(bool all);
    int GetSelectedMethodIds(std::vector<std::uint64_t>& ids);

    std::vector<MenuEntry> PrepareContextMenu();
    void RunMenuCommand(unsigned id);

    const std::map<std::uint64_t, std::vector<EventHandlerLink>>& EventLinks() const { return m_eventLinks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRow(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row, bool build1,
                 QString& text, bool textMode, bool tab);
    void CollectEventLinks(std::int64_t eventRow, int build);
    const ZpSymNode* EventOfRow(const tag_TreeDataCommon& row) const;
    bool LeftActive() const;

    std::map<std::uint64_t, std::vector<EventHandlerLink>> m_eventLinks;
    bool m_initialised = false;

    // The state the menu was prepared for.
    MenuSelection m_menu;
    std::uint64_t m_instanceField = 0;
    bool m_instanceHasField = false;
};
