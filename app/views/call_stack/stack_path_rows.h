// The cell texts that both stack path lists show: the row number right-aligned
// in four places and the path as function names joined by arrows, cut with
// "→…" after a number of names.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace treelist {
class CTreeListCtrl;
struct NMTVDISPINFOW;
}  // namespace treelist

using NodeNameLookup = std::function<QString(std::uint64_t)>;

// The analysed build's name text of a node id; empty without one.
QString LibraryNodeName(std::uint64_t id);

// "%4d"
QString RowNumberText(std::int64_t number);

// The names of `ids` joined by "→"; with shownNames >= 0 only that many
// (at least the first), then "→…" when more follow.
QString PathNamesText(const std::vector<std::uint64_t>& ids, const NodeNameLookup& nameOf, int shownNames);

// Inserts `count` root rows whose four cells ask for their text, the row
// index as item data; false when the control refused one. `item(i, handle)`
// hears of each row.
bool InsertPathRows(treelist::CTreeListCtrl& tree, std::size_t count,
                    const std::function<void(std::size_t, std::uint32_t)>& inserted = {});
// Hands a cell's text to the control's display request.
void AnswerCellText(treelist::NMTVDISPINFOW& info, const QString& text);
// The column a display request asks for.
int RequestedColumn(const treelist::NMTVDISPINFOW& info);
