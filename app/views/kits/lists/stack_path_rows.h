// The cell texts that both stack path lists show: the row number right-aligned
// in four places and the whole chain, every function with the bytes it adds.
#pragma once

#include "framework/zep_commands.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CGraphAttribute;
class QMouseEvent;
class QPoint;
class QWidget;

namespace treelist {
class CTreeListCtrl;
struct NMTVDISPINFOW;
}  // namespace treelist

using NodeNameLookup = std::function<QString(std::uint64_t)>;

// The analysed build's name text of a node id; empty without one.
QString LibraryNodeName(std::uint64_t id);

// "%4d"
QString RowNumberText(std::int64_t number);

// "name(bytes)→…" of a whole chain, each function with what it adds to the
// chain's total as the search counts it over `graph` (0 for a function its
// caller holds inlined); a name alone where the graph has no such node, and
// names alone without a graph.
QString ChainText(const CGraphAttribute* graph, const std::vector<std::uint64_t>& ids, const NodeNameLookup& nameOf);

// Inserts `count` root rows whose cells ask for their text, the row index as
// item data; false when the control refused one. `item(i, handle)`
// hears of each row.
bool InsertPathRows(treelist::CTreeListCtrl& tree, std::size_t count,
                    const std::function<void(std::size_t, std::uint32_t)>& inserted = {});
// Hands a cell's text to the control's display request.
void AnswerCellText(treelist::NMTVDISPINFOW& info, const QString& text);
// The same for rows of InsertPathRows: the first request for a row's name
// makes its other cells.
void AnswerCellText(treelist::CTreeListCtrl& tree, treelist::NMTVDISPINFOW& info, const QString& text);
// The cells of a row, made when its name is first asked for (it is about to be drawn).
void EnsureRowCells(treelist::CTreeListCtrl& tree, std::uint32_t item);
// The column a display request asks for.
int RequestedColumn(const treelist::NMTVDISPINFOW& info);

// Menu 452 of both lists.
enum : int {
    kStackMenuCopyCell = ZEP_ID_COPY_ITEM,
    kStackMenuCopyRow = ZEP_ID_COPY_ROWS,
    kStackMenuReportAll = ZEP_ID_REPORT_ALL_PATHS,
    kStackMenuReportSelected = ZEP_ID_REPORT_SELECTED_PATHS,
    kStackMenuReportEach = ZEP_ID_REPORT_ALL_PATTERNS,
};
// Menu 452 at a screen point; the command chosen, 0 for none.
int TrackStackPathMenu(const QPoint& at, QWidget* owner);
// A right button's release on the list's viewport, given to the list as its own message.
void SendRightButtonUp(treelist::CTreeListCtrl& tree, const QMouseEvent& release);
// The stack path report dialog, modal over `parent`'s window, for the report kind
// (0 all paths, 1 the selected one, 2 each in its own folder).
void OpenStackPathReportDialog(QWidget* parent, bool wholeCallGraph, int kind);
// A copy or report command of menu 452: `copy` with whole row or not, `report` with the kind.
void RunStackPathMenuCommand(int command, const std::function<void(bool)>& copy, const std::function<void(int)>& report);
