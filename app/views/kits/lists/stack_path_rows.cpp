/*
 * Lists stack paths in a tree control that builds its cells lazily, and serves the context menu of
 * those lists. InsertPathRows adds bare root rows that carry only their path index, and the
 * control asks for a text when it needs one. AnswerCellText replies, and a request for column 0
 * also makes the row's other cells, which then ask for their own texts. The menu functions reduce
 * a choice to a command id and pass it to the caller's copy or report callback.
 */
#include "views/kits/lists/stack_path_rows.h"

#include "callgraph/graph_model.h"
#include "callgraph/whole_program_stack_paths.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_data.h"
#include "framework/command_actions.h"
#include "views/kits/reports/report_dialogs.h"
#include "zp_program.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <map>

QString LibraryNodeName(std::uint64_t id) {
    const char16_t* t = CZpProgram::IdToStrW(id, false);
    return t ? QString::fromUtf16(t) : QString();
}

// Pads with spaces on the left: 7 becomes three spaces and a 7, while 12345 keeps all its digits.
QString RowNumberText(std::int64_t number) { return QStringLiteral("%1").arg(number, 4); }

QString ChainText(const CGraphAttribute* graph, const std::vector<std::uint64_t>& ids, const NodeNameLookup& nameOf) {
    // Stays empty without a graph, so the size test in the loop also keeps a null graph from being
    // dereferenced.
    const std::vector<std::int32_t> bytes = graph ? ChainStepBytes(*graph, ids) : std::vector<std::int32_t>();
    QString text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) text += QStringLiteral("→");
        if (nameOf) text += nameOf(ids[i]);
        // Nodes named a and b that add 16 and 32 bytes give "a(16)→b(32)".
        if (i < bytes.size() && graph->FindNode(ids[i])) text += QStringLiteral("(%1)").arg(bytes[i]);
    }
    return text;
}

bool InsertPathRows(treelist::CTreeListCtrl& tree, std::size_t count,
                    const std::function<void(std::size_t, std::uint32_t)>& inserted) {
    using namespace treelist;
    if (!tree.ResetItemStorage(static_cast<std::uint32_t>(count))) return false;
    for (std::size_t i = 0; i < count; ++i) {
        TVINSERTSTRUCTW insert;
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = LPSTR_TEXTCALLBACKW;
        insert.item.cchTextMax = 261;
        insert.item.lParam = static_cast<LPARAM>(i);
        // The row alone: its cells come when it is first drawn (AnswerCellText).
        const HTREEITEM item = tree.InsertItemLocked(insert);
        // The rows added before a refusal stay in the tree, and the callback has already heard of
        // them.
        if (!item) return false;
        if (inserted) inserted(i, static_cast<std::uint32_t>(item));
    }
    return true;
}

void AnswerCellText(treelist::NMTVDISPINFOW& info, const QString& text) {
    const std::u16string u = text.toStdU16String();
    if (!info.item.pszText) return;
    // The strict comparison leaves room for the closing zero: a buffer of 261 takes at most 260
    // UTF-16 units. A negative size counts as 0.
    if (u.size() < std::size_t(std::max(info.item.cchTextMax, 0))) {
        std::copy_n(u.data(), u.size(), info.item.pszText);
        info.item.pszText[u.size()] = 0;
        return;
    }
    // Longer than the control's buffer (a whole chain is): the control reads
    // it from here instead, one copy per buffer of its, kept until the next
    // answer into that buffer, as long as the buffer's own text would be.
    static thread_local std::map<const void*, std::u16string> held;
    // A std::map never moves its elements, so a pointer handed out for one buffer stays good while
    // texts for other buffers are added.
    std::u16string& kept = held[info.item.pszText];
    kept = u;
    info.item.pszText = kept.data();
}

void AnswerCellText(treelist::CTreeListCtrl& tree, treelist::NMTVDISPINFOW& info, const QString& text) {
    AnswerCellText(info, text);
    if (RequestedColumn(info) == 0) EnsureRowCells(tree, static_cast<std::uint32_t>(info.item.hItem));
}

void EnsureRowCells(treelist::CTreeListCtrl& tree, std::uint32_t item) {
    using namespace treelist;
    TreeListData* d = tree.Core() ? tree.Core()->Data() : nullptr;
    // The cells of a row are made together, so an existing cell in column 1 stands for all of them
    // and repeated requests cost nothing.
    if (!d || d->columnCount < 2 || !Item(d, item) || Cell(d, item, 1)) return;
    // Every cell asks for its text, so that it is drawn at all.
    for (std::uint32_t c = 1; c < d->columnCount; ++c)
        tree.SetItem(HTREEITEM(item), int(c), TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0);
}

int RequestedColumn(const treelist::NMTVDISPINFOW& info) {
    // The column number travels in cChildren when the subitem flag is set; without the flag the
    // request is for the row's name, column 0.
    return (info.item.mask & treelist::TVIF_SUBITEM) ? info.item.cChildren : 0;
}

int TrackStackPathMenu(const QPoint& at, QWidget* owner) {
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(452, owner));
    // The menu shown is the submenu under the first entry of the loaded one, so a first entry
    // without a submenu counts as no choice.
    if (!root || root->actions().isEmpty() || !root->actions().front()->menu()) return 0;
    QAction* chosen = root->actions().front()->menu()->exec(at);
    // By its command id: an item captioned differently elsewhere is a copy of the shared action.
    const int id = chosen ? chosen->data().toInt() : 0;
    for (int known : {kStackMenuCopyCell, kStackMenuCopyRow, kStackMenuReportAll, kStackMenuReportSelected,
                      kStackMenuReportEach})
        if (id == known) return id;
    return 0;
}

void SendRightButtonUp(treelist::CTreeListCtrl& tree, const QMouseEvent& release) {
    using namespace treelist;
    const QPoint local = release.position().toPoint();
    // Going through 16 bits keeps the sign of a negative x out of the upper half: x = -1, y = 5
    // packs to 0x0005FFFF.
    tree.Send(WM_RBUTTONUP, 0, LPARAM(std::uint16_t(std::int16_t(local.x()))) |
                                   (LPARAM(std::uint16_t(std::int16_t(local.y()))) << 16));
}

void OpenStackPathReportDialog(QWidget* parent, bool wholeCallGraph, int kind) {
    // The requester of the report is the list's window.
    CReportStackPathDlg dlg(parent, wholeCallGraph, kind);
    // The window flags are passed along because setParent without them would turn the dialog into
    // an embedded child widget.
    if (parent) dlg.setParent(parent->window(), dlg.windowFlags() | Qt::Dialog);
    dlg.DoModal();
}

void RunStackPathMenuCommand(int command, const std::function<void(bool)>& copy, const std::function<void(int)>& report) {
    switch (command) {
        case kStackMenuCopyCell:
        case kStackMenuCopyRow:
            if (copy) copy(command == kStackMenuCopyRow);
            break;
        case kStackMenuReportAll:
        case kStackMenuReportSelected:
        case kStackMenuReportEach:
            // Relies on the three report ids being consecutive in this order, which yields the
            // kinds 0, 1 and 2.
            if (report) report(command - kStackMenuReportAll);
            break;
        default: break;
    }
}
