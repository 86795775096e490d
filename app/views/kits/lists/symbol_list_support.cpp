/*
 * Gives the symbol lists their common behaviour, for one build or for two compared side by side. A
 * row can hold a symbol of each build, node1 from the analysed one and node2 from the comparison
 * one, and its row type decides which symbol, colour and change word apply. Selection and current
 * row are read from the panes by tree messages and mapped to rows by the view. Context menus are
 * edited as plain entries first and become a QMenu only in ExecListMenu.
 */
#include "views/kits/lists/symbol_list_support.h"

#include <QCheckBox>
#include <QMenu>

#include <memory>

#include "controls/splitters.h"
#include "controls/treelist/ctreelistctrl.h"
#include "framework/zep_messages.h"
#include "core/zep_notify_param.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/source_popup.h"
#include "views/kits/lists/list_rows.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

using namespace treelist;

// The three changed types share one word; equal pairs and unknown types give an empty text.
QString ListChangeWord(int rowType) {
    switch (rowType) {
        case kListRowDeleted: return QStringLiteral("削除");
        case kListRowAdded: return QStringLiteral("追加");
        case kListRowChangedPair: case kListRowChangedOld: case kListRowChangedNew: return QStringLiteral("変更");
        default: return QString();
    }
}





void GreyListMenuEntry(std::vector<MenuEntry>& entries, unsigned id) {
    if (MenuEntry* e = FindMenuEntry(entries, id)) e->enabled = false;
}

void InsertListMenuEntryBefore(std::vector<MenuEntry>& entries, unsigned before, MenuEntry entry) {
    // Submenus and separators are passed over even if their id matches. The return must follow the
    // insertion at once, because inserting invalidates the iterator.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!it->popup && !it->separator && it->id == before) {
            entries.insert(it, std::move(entry));
            return;
        }
    entries.push_back(std::move(entry));
}

void UpdateExcludeMenuEntry(std::vector<MenuEntry>& entries) {
    if (ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) >= 1)
        if (MenuEntry* e = FindMenuEntry(entries, ZEP_ID_EXCLUDE_FROM_GRAPH)) e->text = LoadTermString(120);
}

std::function<void(std::uint64_t, std::uint64_t)>& ListAssociationDialog() {
    // One slot shared by all callers, returned by reference so that the owner can assign it. Until
    // then it is empty, and calling an empty std::function throws, so test it first.
    static std::function<void(std::uint64_t, std::uint64_t)> dialog;
    return dialog;
}

std::vector<const tag_TreeDataCommon*> SelectedListRows(ZEPCListView& view, bool leftPane) {
    std::vector<const tag_TreeDataCommon*> rows;
    // Without a comparison the left pane answers whatever leftPane says.
    CTreeListCtrl& pane = leftPane || !view.IsComparison() ? view.LeftPane() : view.RightPane();
    // Each item found is the starting point of the next request, and a null handle ends the walk.
    for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
        if (const tag_TreeDataCommon* row = view.RowOf(pane, n)) rows.push_back(row);
    return rows;
}

const ZpSymNode* MenuRowSymbol(const tag_TreeDataCommon& row, bool paneFlag) {
    switch (row.rowType) {
        case kListRowChangedPair: case kListRowEqualPair: return paneFlag ? row.node1 : row.node2;
        case kListRowAdded: case kListRowChangedNew: return row.node2;
        default: return row.node1;
    }
}

// The record is written only once both sides are known, so a false result leaves it untouched.
bool GetSelectedPairTexts(ZEPCListView& view, ListPairPosition& record) {
    const bool right = view.IsComparison() && view.RightPane().Send(TLM_ISACTIVEPANE);
    CTreeListCtrl& pane = right ? view.RightPane() : view.LeftPane();
    const tag_TreeDataCommon* row = view.RowOf(pane, HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)));
    // A row with a symbol on one side only, or no current row at all, ends here.
    if (!row || !row->node1 || !row->node2) return false;
    CZpProgram& p1 = ZPManager::Instance().Analysed();
    CZpProgram& p2 = ZPManager::Instance().Comparison();
    // Source and include rows are files themselves: their names serve as the paths and line1 keeps
    // the value it came with, 0 in a fresh record.
    if (row->node1->kind == ZK_SRC || row->node1->kind == ZK_INC) {
        const char16_t* t1 = CZpProgram::IdToStrW(row->node1->nameId);
        const char16_t* t2 = CZpProgram::IdToStrW(row->node2->nameId);
        record.text1 = t1 ? QString::fromUtf16(t1) : QString();
        record.text2 = t2 ? QString::fromUtf16(t2) : QString();
        p1.GetDSrcId(row->node1->m_Id, record.source1, false);
        p2.GetDSrcId(row->node2->m_Id, record.source2, false);
        return true;
    }
    const char* f1 = nullptr;
    const char* f2 = nullptr;
    int l1 = 0, l2 = 0;
    // Both lookups come before the first write to the record. The line in build 2 is fetched
    // because the call returns it, but only the line of build 1 is passed on.
    if (!p1.GetDeclFileAndLine(row->node1->m_Id, f1, l1) || !f1) return false;
    if (!p2.GetDeclFileAndLine(row->node2->m_Id, f2, l2) || !f2) return false;
    record.text1 = QString::fromUtf8(f1);
    record.text2 = QString::fromUtf8(f2);
    p1.GetDSrcId(row->node1->m_Id, record.source1, false);
    p2.GetDSrcId(row->node2->m_Id, record.source2, false);
    record.line1 = l1;
    return true;
}

bool OpenDiffOfSelectedPair(ZEPCListView& view, bool build1First) {
    ListPairPosition pair;
    if (!GetSelectedPairTexts(view, pair)) return false;
    const bool right = view.IsComparison() && view.RightPane().Send(TLM_ISACTIVEPANE);
    CTreeListCtrl& pane = right ? view.RightPane() : view.LeftPane();
    // The row is looked up again because the pair record lacks the symbols' own ids. It must be
    // found by the same steps as in GetSelectedPairTexts, whose success is what guarantees a row
    // with both nodes here.
    const tag_TreeDataCommon* row = view.RowOf(pane, HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)));
    ZEPNotify_DifferViewPopUpSourceParam record;
    record.path1 = pair.text1;
    record.path2 = pair.text2;
    record.node1 = pair.source1;
    record.node2 = pair.source2;
    record.line1 = pair.line1;
    OpenCompareSourcePopUp(row->node1->m_Id, row->node2->m_Id, record, build1First);
    return true;
}

// The indexes follow the argument order in ReadListColours, which has to run first: 0 for
// unchanged rows, 1 changed, 2 added, 3 deleted. Change both together.
std::uint32_t ZEPCListView::GetRowTypeColour(int rowType) const {
    switch (rowType) {
        case kListRowDeleted: return m_listColours[3];
        case kListRowAdded: return m_listColours[2];
        case kListRowChangedPair: case kListRowChangedOld: case kListRowChangedNew: return m_listColours[1];
        default: return m_listColours[0];
    }
}

void ZEPCListView::ReadListColours() {
    m_common->GetCompareColorOptions(m_listColours[0], m_listColours[1], m_listColours[2], m_listColours[3]);
}

QCheckBox* AddUndetectedOnlyCheck(ZEPCListView& view, unsigned caption, bool checked) {
    // The view is the Qt parent and deletes the box; the returned pointer does not own it.
    auto* box = new QCheckBox(LoadTermString(caption), &view);
    if (view.SortByKindCheck()) box->setFont(view.SortByKindCheck()->font());
    box->setFocusPolicy(Qt::TabFocus);
    const double scale = view.logicalDpiY() / 96.0;
    // Positions are given for 96 dpi and rounded to the nearest pixel. At 144 dpi the scale is
    // 1.5, so a left edge of 405 becomes 608 and a width of 95 becomes 143.
    auto scaled = [scale](int v) { return int(v * scale + 0.5); };
    // Right of the comparison boxes when both builds are loaded.
    const bool two = CCommonView::IsTwoBuildsLoaded();
    const int left = two ? 580 : 405, right = two ? 710 : 500;
    box->setGeometry(scaled(left), scaled(4), scaled(right - left), scaled(17 - 4));
    box->setChecked(checked);
    box->show();
    return box;
}

void OnListProjectOpened(ZEPCListView& view, bool collect) {
    view.FollowProgramKind();
    if (collect) {
        view.CollectItems();
        view.RebuildList();
    }
    if (view.IsComparison() && view.Splitter()) view.Splitter()->RecalcLayout();
    const bool filtered = ListExclusions().fileFilterApplied();
    // The two flags are set as opposites: an applied file filter turns the keep mode on and
    // withdraws the copy request.
    view.m_keepCopyMode = filtered;
    view.m_copyRequested = !filtered;
    // Set last, when the rows, the pane layout and the copy flags are in place; without collect it
    // is left as it was.
    if (collect) view.DispCompleted = true;
}

void WriteUndetectedBatchPair(ZEPCListView& view, const ZEPNotify_CommandProcessParam& p,
                              const std::function<void(bool)>& filter) {
    // The first pass writes the list as it stands. The second switches the filter on and rebuilds
    // before writing, so that the file gets the filtered rows, then switches it off and rebuilds
    // again to bring back the full list.
    for (const QString& prefix : {QString(), QStringLiteral("UnDetected_")}) {
        if (!prefix.isEmpty()) {
            filter(true);
            view.RebuildList();
        }
        // Kept until the filter is off again, so the frame gets its answer after the list is
        // restored; a negative value means failure.
        const int result = view.MakeBatchCsvPath(p.listReportFolder, prefix + view.Title());
        if (!prefix.isEmpty()) {
            filter(false);
            view.RebuildList();
        }
        // A file that could not be written still answers the frame, marked as failed.
        PostBatchListAnswer(p.mainFrame, std::uintptr_t(view.ListKind()),
                            view.BatchCsvPath(p.listReportFolder, prefix + view.Title()), result >= 0);
    }
}

unsigned ExecListMenu(QWidget* parent, const std::vector<MenuEntry>& entries, const QPoint& global) {
    QMenu menu(parent);
    BuildQMenu(entries, &menu);
    QAction* chosen = menu.exec(global);
    // A menu closed without a choice gives a null action, and an action without a numeric id also
    // ends up as 0.
    return chosen ? chosen->data().toUInt() : 0;
}
