// Operations behind the messages; all take the control data and expect the
// caller to hold the lock unless noted.
#pragma once

#include <string>

#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_data.h"

namespace treelist {

// Sends WM_NOTIFY with the lock fully released; returns the answer.
LRESULT SendNotify(TreeListData* d, NMHDR* header, int32_t code);
// TVN_GETDISPINFOW to the parent's ItemInfo.
LRESULT SendItemInfo(TreeListData* d, NMTVDISPINFOW& info);
// "CMemoryException at func[%s] line[%d]".
void LogMemoryException(const char* function, int line);

// Store handling.
bool MapItemStores(TreeListData* d);  // record 0 of items, item table, row table
void DropTables(TreeListData* d);
void FlushItemStores(TreeListData* d);
void StoreMaintenance(TreeListData* d);  // stop 14611, flush, restart
void GrowTables(TreeListData* d);        // throws MemoryException
void RefreshCellTable(TreeListData* d, uint32_t column);
// Discards every store and maps the first records anew: no items, rows or
// cells remain. The items' heap texts and cells must be freed before; when
// even that small mapping fails the tables are dropped (logged as `function`).
void RemakeEmptyStores(TreeListData* d, const char* function);
// After the whole tree went: no rows, numbering from 1 again, repainted.
void ForgetAllRows(TreeListData* d);

// Items.
LRESULT TreeListInsertItem(TreeListData* d, const TVINSERTSTRUCTW* insert);
int TreeListDeleteItem(TreeListData* d, uint64_t item, int mode);
void TreeListRebuildRows(TreeListData* d, uint32_t item);
void FreeItemCells(TreeListData* d, uint32_t item);
WCHAR* CopyText(const WCHAR* text, uint32_t* length);  // null when memory runs out
uint32_t NextVisible(TreeListData* d, uint32_t item);
uint32_t NextPreorder(TreeListData* d, uint32_t item);
void ClampFirstRow(TreeListData* d);

// Items and cells.
int TreeListGetItem(TreeListData* d, TVITEMW* item);
int TreeListSetItem(TreeListData* d, const TVITEMW* item);
COLORREF TreeListSetCellColor(TreeListData* d, uint32_t item, uint32_t column, COLORREF color, bool background);
COLORREF TreeListGetCellColor(TreeListData* d, uint32_t item, uint32_t column, bool background);
void TreeListTrimTextCache(TreeListData* d, bool all);
ExtraItem* CreateCell(TreeListData* d, uint32_t item, uint32_t column);  // null on memory failure
void DeleteCell(TreeListData* d, uint32_t item, uint32_t column);
// Fetches a callback text with TVN_GETDISPINFOW into text buffer `buffer`.
const WCHAR* FetchText(TreeListData* d, uint32_t item, uint32_t column, int buffer, uint32_t* length);
int CompareNoCase(const WCHAR* a, const WCHAR* b);  // _wcsicmp

// Selection and expansion.
int TreeListSelectItem(TreeListData* d, uint32_t item, uint32_t column, uint32_t flags);
int TreeListToggleSelect(TreeListData* d, uint32_t item, uint32_t flags);
int TreeListExpandItem(TreeListData* d, uint32_t item, uint32_t action);
LRESULT TreeListExpandMessage(TreeListData* d, uint32_t code, uint32_t item);
LRESULT TreeListSetInsertMark(TreeListData* d, uint32_t item, bool before);
LRESULT TreeListSelectBranch(TreeListData* d, uint64_t item, uint32_t flags);
int TreeListSetHotCell(TreeListData* d, int64_t item, int64_t column);
void TreeListClearHotCell(TreeListData* d);
int TreeListSetTrackCell(TreeListData* d, uint32_t item, uint32_t column);

// Sorting and search.
int TreeListSortItems(TreeListData* d, uint64_t parent, bool recurse);
int TreeListSortItemsCb(TreeListData* d, const TVSORTCB* sort, bool recurse);
int TreeListSortItemsEx(TreeListData* d, const TVSORTFN* sort, bool recurse);
uint32_t TreeListFindItem(TreeListData* d, uint64_t start, const TVFIND* find);

// Geometry.
LRESULT TreeListGetNextItem(TreeListData* d, uint32_t code, uint64_t item);
int TreeListGetItemRect(TreeListData* d, uint32_t item, WPARAM flags, RECT* rect);
uint32_t TreeListHitTest(TreeListData* d, TVHITTESTINFO* info);
int TreeListEnsureVisible(TreeListData* d, uint32_t item, int32_t column);
void TreeListOnSize(TreeListData* d, uint32_t width, uint32_t height);
void TreeListOnVScroll(TreeListData* d, uint32_t code, int32_t thumb);
void TreeListOnHScroll(TreeListData* d, uint32_t code, int32_t thumb);
LRESULT TreeListOnWheel(TreeListData* d, uint32_t keys, int32_t delta);
void SetFirstRow(TreeListData* d, uint32_t row);
void TreeListUpdateVScroll(TreeListData* d);
void TreeListUpdateHScroll(TreeListData* d);
void TreeListInvalidateCell(TreeListData* d, uint32_t item, uint32_t column);
void TreeListInvalidateRow(TreeListData* d, uint32_t item);
void TreeListInvalidateRows(TreeListData* d);
int32_t TreeListGetCellVisibility(TreeListData* d, uint32_t item, uint32_t column);

// Columns, header and metrics.
LRESULT TreeListInsertColumn(TreeListData* d, uint32_t position, const LVCOLUMNW* column);
int TreeListDeleteColumn(TreeListData* d, uint32_t column);
LRESULT TreeListSetColumn(TreeListData* d, uint32_t column, const LVCOLUMNW* col);
LRESULT TreeListGetColumn(TreeListData* d, uint32_t column, LVCOLUMNW* col);
int TreeListSetColumnOrder(TreeListData* d, uint32_t count, const uint32_t* order);
int32_t TreeListUpdateColumnEdges(TreeListData* d);
void TreeListShareWidth(TreeListData* d, int32_t change);
int32_t TreeListGetOptimalWidth(TreeListData* d, uint32_t column);
bool TreeListUpdateFontMetrics(TreeListData* d);
bool TreeListUpdateRowHeight(TreeListData* d);
LRESULT TreeListSetItemHeight(TreeListData* d, int32_t height);
LRESULT TreeListSetImageList(TreeListData* d, uint32_t type, HIMAGELIST list);
LRESULT TreeListHeaderNotify(TreeListData* d, NMHEADERW* n);
void TreeListColumnWidthChange(TreeListData* d, uint32_t column, int32_t width);
void UpdateHeaderHeight(TreeListData* d);

// Colours.
void TreeListUpdateColors(TreeListData* d);

}  // namespace treelist
