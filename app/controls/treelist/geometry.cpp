// Relations between items, rectangles, hit testing, scrolling and repaints.
#include <algorithm>

#include "controls/treelist/treelist_internal.h"

namespace treelist {

namespace {

int32_t RowTop(TreeListData* d, uint32_t row) {
    return int32_t(d->headerHeight) + (int32_t(row) - int32_t(d->firstRow)) * int32_t(d->rowHeight);
}

bool RowOnScreen(TreeListData* d, uint32_t row) {
    return row >= d->firstRow && row < d->firstRow + d->rowsOnScreen;
}

uint32_t RightNeighbourEdge(TreeListData* d, uint32_t c) {
    return d->columnEdges[d->columns[c].rightNeighbour];
}

uint32_t NextSelected(TreeListData* d, uint32_t n, bool includeSelf, uint32_t within) {
    uint32_t steps = 0;
    if (!includeSelf) n = NextPreorder(d, n);
    while (n) {
        if (++steps % 100000 == 0) FlushItemStores(d);
        BaseItem* it = Item(d, n);
        if (within) {
            // Stop once the walk leaves the subtree.
            uint32_t a = it->parent;
            bool inside = false;
            for (; a; a = Item(d, a)->parent) {
                if (a == within) {
                    inside = true;
                    break;
                }
            }
            if (!inside) return 0;
        }
        if (it->state & TVIS_SELECTED) return n;
        n = NextPreorder(d, n);
    }
    return 0;
}

}  // namespace

void TreeListInvalidateCell(TreeListData* d, uint32_t item, uint32_t column) {
    BaseItem* it = Item(d, item);
    if (!it || !it->row || !RowOnScreen(d, it->row - 1)) return;
    int32_t top = RowTop(d, it->row - 1);
    RECT r{0, top, int32_t(d->clientWidth), top + int32_t(d->rowHeight)};
    if (column < d->columnCount && d->columnCount) {
        r.left = d->columnEdges[column] - d->hOffset;
        r.right = int32_t(RightNeighbourEdge(d, column)) - d->hOffset;
    }
    d->host->Invalidate(r, false);
}

void TreeListInvalidateRow(TreeListData* d, uint32_t item) {
    BaseItem* it = Item(d, item);
    if (!it || !it->row || !RowOnScreen(d, it->row - 1)) return;
    int32_t top = RowTop(d, it->row - 1);
    d->host->Invalidate(RECT{0, top, int32_t(d->clientWidth), top + int32_t(d->rowHeight)}, false);
}

void TreeListInvalidateRows(TreeListData* d) {
    d->host->Invalidate(RECT{0, int32_t(d->headerHeight), int32_t(d->clientWidth), int32_t(d->clientHeight)}, false);
    if (!(d->exStyle & TLS_EX_NOHEADER) && d->hasHeader) d->host->HeaderChanged();
}

void SetFirstRow(TreeListData* d, uint32_t row) {
    if (row == d->firstRow) return;
    d->firstRow = row;
    TreeListTrimTextCache(d, false);
    d->host->SetScrollInfo(1, int(d->rowCount), int(d->wholeRows), int(row));
    TreeListInvalidateRows(d);
}

LRESULT TreeListGetNextItem(TreeListData* d, uint32_t code, uint64_t item) {
    bool root = item == TVI_ROOT;
    BaseItem* it = root ? nullptr : Item(d, item);
    uint32_t n = static_cast<uint32_t>(item);
    auto rowItem = [d](int64_t row) -> uint32_t {
        return row >= 0 && uint64_t(row) < d->rowCount && d->rowTable ? d->rowTable[row] : 0;
    };
    switch (code) {
    case 0: return d->firstRoot;
    case 1: return it ? it->nextSibling : 0;
    case 2: return it ? it->prevSibling : 0;
    case 3: return it ? it->parent : 0;
    case 4: return root ? d->firstRoot : (it ? it->firstChild : 0);
    case 5: return rowItem(d->firstRow);
    case 6: {
        if (root) {
            BaseItem* f = Item(d, d->firstRoot);
            return f && f->row && f->row - 1 >= d->firstRow ? d->firstRoot : 0;
        }
        if (!it || !it->row) return 0;
        uint32_t r = it->row - 1;
        if (r < d->firstRow || r >= d->firstRow + d->wholeRows) return 0;
        return rowItem(int64_t(r) + 1);
    }
    case 7: {
        if (!it || !it->row || it->row < 2) return 0;
        uint32_t r = it->row - 2;
        if (r < d->firstRow || r >= d->firstRow + d->wholeRows) return 0;
        return rowItem(r);
    }
    case 8: return d->trackItem;
    case 9: return d->caretItem;
    case 10: return d->rowCount ? rowItem(int64_t(d->rowCount) - 1) : 0;
    case 11:
        if (!d->selectedCount) return 0;
        if (root) return NextSelected(d, d->firstRoot, true, 0);
        return it ? NextSelected(d, n, false, 0) : 0;
    case 12: return d->trackColumn;
    case 13: return d->caretColumn;
    case 15: return d->hotItem ? d->hotItem : d->caretItem;
    case 16: return d->hotItem ? d->hotColumn : d->caretColumn;
    case 17:
        if (!d->selectedCount) return 0;
        if (root) return NextSelected(d, d->firstRoot, true, 0);
        return it ? NextSelected(d, n, false, n) : 0;
    case 18: return root ? d->lastRoot : (it ? it->lastChild : 0);
    case 19: return root ? d->firstRoot : (it ? NextPreorder(d, n) : 0);
    default: return 0;
    }
}

int TreeListGetItemRect(TreeListData* d, uint32_t item, WPARAM flags, RECT* rect) {
    BaseItem* it = Item(d, item);
    if (!it || !it->row || !RowOnScreen(d, it->row - 1)) {
        *rect = RECT{};
        return 0;
    }
    int32_t top = RowTop(d, it->row - 1);
    rect->top = top;
    rect->bottom = top + int32_t(d->rowHeight);
    uint32_t column = 0;
    bool cell = ((flags >> 2) & 0x3F) == (0x80 >> 2);
    if (cell) {
        column = static_cast<uint32_t>((flags >> 24) & 0xFF);
        if (column >= d->columnCount) column = 0;
    }
    if (cell && d->columnCount) {
        rect->left = d->columnEdges[column] - d->hOffset;
        rect->right = int32_t(RightNeighbourEdge(d, column)) - d->hOffset;
    } else {
        rect->left = -d->hOffset;
        rect->right = int32_t(d->clientWidth);
    }
    if (flags & 1) {
        if (column == 0) {
            int32_t x = rect->left;
            if (d->linesAtRoot) x += int32_t(d->indent);
            x += int32_t(it->level * d->indent);
            if (d->stateImages) x += d->stateImageWidth;
            if (!(d->style & TVS_HASLINES)) x -= 1;
            bool image = it->mark & kMarkImage;
            if (d->exStyle & TLS_EX_GRIDLINES) x += image ? 2 + d->normalImageWidth : 1;
            else if (image) x += d->normalImageWidth;
            rect->left = std::min(x, rect->right);
        } else {
            ExtraItem* c = Cell(d, item, column);
            if (d->columns[column].editMode == 6) rect->left += d->checkImageWidth;
            else if (c && (c->mark & kMarkImage)) rect->left += d->normalImageWidth;
            rect->left = std::min(rect->left, rect->right);
        }
    }
    return 1;
}

uint32_t TreeListHitTest(TreeListData* d, TVHITTESTINFO* info) {
    int32_t x = info->pt.x, y = info->pt.y;
    info->hItem = 0;
    if (y < int32_t(d->headerHeight)) {
        info->flags = TVHT_ABOVE;
        return 0;
    }
    if (y >= int32_t(d->clientHeight)) {
        info->flags = TVHT_BELOW;
        return 0;
    }
    uint32_t row = uint32_t(y - int32_t(d->headerHeight)) / std::max<uint32_t>(d->rowHeight, 1) + d->firstRow;
    if (row >= d->rowCount) {
        info->flags = TVHT_NOWHERE;
        return 0;
    }
    uint32_t n = d->rowTable[row];
    BaseItem* it = Item(d, n);
    info->hItem = n;
    int32_t xc = x + d->hOffset;
    int32_t secondEdge = d->columnCount > 1 ? d->columnEdges[d->columnOrder[1]] : (d->columnCount ? d->columnEdges[1] : 0x7FFFFFFF);
    if (d->columnCount && xc >= d->columnEdges[d->columnCount]) {
        info->flags = 0x800000;
        return n;
    }
    if (xc < secondEdge) {
        int32_t xr = xc;
        if (!d->linesAtRoot) xr += int32_t(d->indent);
        xr -= int32_t(it->level * d->indent);
        int32_t mid = RowTop(d, row) + int32_t(d->rowHeight) / 2;
        if (xr < int32_t(d->indent)) {
            info->flags = TVHT_ONITEMINDENT;
            if ((d->style & TVS_HASBUTTONS) && (it->mark & kMarkButton) && xr >= int32_t(d->buttonOffset) - 6 &&
                xr <= int32_t(d->buttonOffset) + 7 && y >= mid - 6 && y <= mid + 7) {
                info->flags = TVHT_ONITEMBUTTON;
            }
            return n;
        }
        xr -= int32_t(d->indent) - ((d->exStyle & TLS_EX_GRIDLINES) ? 1 : 0);
        if (d->stateImages && xr < d->stateImageWidth) {
            info->flags = TVHT_ONITEMSTATEICON;
            return n;
        }
        if (d->stateImages) xr -= d->stateImageWidth;
        if (it->mark & kMarkImage) {
            int32_t w = d->normalImageWidth + ((d->exStyle & TLS_EX_GRIDLINES) ? 1 : 0);
            if (xr < w) {
                info->flags = TVHT_ONITEMICON;
                return n;
            }
            xr -= w;
        }
        info->flags = (it->textLength && xr >= it->textWidth + 5) ? TVHT_ONITEMRIGHT : TVHT_ONITEMLABEL;
        return n;
    }
    for (uint32_t pos = 1; pos < d->columnCount; ++pos) {
        uint32_t c = d->columnOrder[pos];
        int32_t left = d->columnEdges[c], right = int32_t(RightNeighbourEdge(d, c));
        if (xc < left || xc >= right) continue;
        ExtraItem* cell = Cell(d, n, c);
        int32_t imageWidth = d->columns[c].editMode >= 6 ? d->checkImageWidth
                             : (cell && (cell->mark & kMarkImage)) ? d->normalImageWidth : 0;
        uint32_t flags = (c << 24);
        if (xc - left < imageWidth) {
            flags |= 0x200000;
        } else {
            flags |= 0x400000;
            if (cell && cell->textLength) {
                int32_t tw = cell->textWidth;
                int32_t l = left + imageWidth, r = right;
                bool beside = false;
                if (d->columns[c].alignment == 1) {
                    int32_t cl = l + (r - l - tw) / 2;
                    beside = xc < cl - 3 || xc > cl + tw + 3;
                } else if (d->columns[c].alignment == 2) {
                    beside = xc < r - tw - 5;
                } else {
                    beside = xc >= l + tw + 5;
                }
                if (beside) flags = (flags & ~0x400000u) | 0x100000;
            }
        }
        info->flags = flags;
        return n;
    }
    info->flags = 0x800000;
    return n;
}

int TreeListEnsureVisible(TreeListData* d, uint32_t item, int32_t column) {
    BaseItem* it = Item(d, item);
    if (!it) return -1;
    int result = 1;
    if (!it->row) {
        result = 0;
        for (uint32_t a = it->parent; a;) {
            BaseItem* x = Item(d, a);
            if (!x) return 0;
            uint32_t up = x->parent;
            if (!(x->state & TVIS_EXPANDED)) {
                if (TreeListExpandItem(d, a, 2) != 0) return 0;
            }
            a = up;
        }
        it = Item(d, item);
        if (!it || !it->row) return 0;
    }
    uint32_t row = it->row - 1;
    if (column == -2) {
        SetFirstRow(d, std::min<uint32_t>(row, d->rowCount));
        return result;
    }
    if (row < d->firstRow) SetFirstRow(d, row);
    else if (row >= d->firstRow + d->wholeRows && d->wholeRows) SetFirstRow(d, row - d->wholeRows + 1);
    if (column >= 0 && uint32_t(column) < d->columnCount) {
        int32_t left = d->columnEdges[column], right = int32_t(RightNeighbourEdge(d, uint32_t(column)));
        int32_t width = int32_t(d->clientWidth), offset = d->hOffset;
        if (left > offset + width) offset = left;
        else if (right > offset + width) offset = right - width;
        offset = std::min(offset, left);
        offset = std::min(offset, d->columnEdges[d->columnCount] - width / 2);
        offset = std::max(offset, 0);
        if (offset != d->hOffset) {
            d->hOffset = offset;
            d->host->SetScrollInfo(0, d->columnEdges[d->columnCount] - 2, width, offset);
            TreeListInvalidateRows(d);
        }
    }
    return result;
}

void TreeListUpdateVScroll(TreeListData* d) {
    if (d->fillDepth) {
        d->fillRangePending = true;
        return;
    }
    if (d->lastVRange[0] == d->rowCount && d->lastVRange[1] == d->wholeRows) return;
    d->lastVRange[0] = d->rowCount;
    d->lastVRange[1] = d->wholeRows;
    int max = (d->style & TVS_NOSCROLL) ? 0 : int(d->rowCount);
    d->host->SetScrollInfo(1, max, int(d->wholeRows), int(d->firstRow));
    if (d->wholeRows >= uint32_t(max) && d->firstRow) {
        d->firstRow = 0;
        TreeListTrimTextCache(d, false);
        TreeListInvalidateRows(d);
    }
}

void TreeListUpdateHScroll(TreeListData* d) {
    int32_t total = d->columnCount ? d->columnEdges[d->columnCount] : d->contentWidth;
    if (d->lastHRange[0] == uint32_t(total - 1) && d->lastHRange[1] == d->clientWidth) return;
    d->lastHRange[0] = uint32_t(total - 1);
    d->lastHRange[1] = d->clientWidth;
    int max = (d->style & TVS_NOSCROLL) || (d->exStyle & TLS_EX_NOHSCROLL) ? 0 : total - 2;
    d->host->SetScrollInfo(0, max, int(d->clientWidth), d->hOffset);
    if (int(d->clientWidth) >= max && d->hOffset) {
        d->hOffset = 0;
        TreeListInvalidateRows(d);
    }
}

void TreeListOnSize(TreeListData* d, uint32_t width, uint32_t height) {
    if (width != d->clientWidth) {
        int32_t change = int32_t(width) - int32_t(d->clientWidth);
        d->clientWidth = width;
        if (d->proportionalColumns) {
            TreeListShareWidth(d, change);
            TreeListUpdateColumnEdges(d);
        }
        d->columnEdges[std::min<uint32_t>(d->columnCount + 1, kMaxColumns)] = int32_t(width) + 1;
        if (d->hasHeader) d->host->HeaderChanged();
        TreeListUpdateHScroll(d);
    }
    if (height != d->clientHeight) {
        bool taller = height > d->clientHeight;
        d->clientHeight = height;
        int32_t area = int32_t(height) - int32_t(d->headerHeight);
        if (area < 0) area = 0;
        uint32_t rh = std::max<uint32_t>(d->rowHeight, 1);
        d->rowsOnScreen = (uint32_t(area) + rh - 1) / rh;
        d->wholeRows = uint32_t(area) / rh;
        if (taller && d->wholeRows > 2 && d->firstRow) {
            if (d->rowCount < d->wholeRows + d->firstRow + 1) {
                uint32_t first = d->rowCount > d->wholeRows - 2 ? d->rowCount - d->wholeRows + 1 : 0;
                if (int64_t(d->rowCount) - int64_t(d->wholeRows) + 1 < 0) first = 0;
                if (first != d->firstRow) {
                    d->firstRow = first;
                    TreeListTrimTextCache(d, false);
                    TreeListInvalidateRows(d);
                }
            }
        }
        TreeListUpdateVScroll(d);
        TreeListTrimTextCache(d, false);
    }
}

namespace {

uint32_t MaxFirstRow(TreeListData* d) {
    int64_t limit = int64_t(d->rowCount) - int64_t(d->wholeRows) + 1;
    return limit < 0 ? 0 : uint32_t(limit);
}

void ApplyFirstRow(TreeListData* d, int64_t row) {
    row = std::clamp<int64_t>(row, 0, MaxFirstRow(d));
    SetFirstRow(d, uint32_t(row));
}

}  // namespace

void TreeListOnVScroll(TreeListData* d, uint32_t code, int32_t thumb) {
    int64_t row = d->firstRow;
    int64_t page = std::max<int64_t>(int64_t(d->wholeRows) - 1, 1);
    switch (code) {
    case 0: row -= 1; break;
    case 1: row += 1; break;
    case 2: row -= page; break;
    case 3: row += page; break;
    case 4:
    case 5: row = d->rowCount > 32511 ? d->host->GetScrollTrackPos(1) : thumb; break;
    default: return;
    }
    ApplyFirstRow(d, row);
}

void TreeListOnHScroll(TreeListData* d, uint32_t code, int32_t thumb) {
    int32_t width = int32_t(d->clientWidth);
    int32_t pos = d->hOffset;
    switch (code) {
    case 0: pos -= 16; break;
    case 1: pos += 16; break;
    case 2: pos -= width; break;
    case 3: pos += width; break;
    case 4:
    case 5: pos = thumb; break;
    case 6: pos = 0; break;
    default: return;
    }
    int32_t limit = d->columnCount ? d->columnEdges[d->columnCount] - width / 2 - width / 2 : d->contentWidth - width / 2;
    pos = std::min(pos, limit);
    pos = std::max(pos, 0);
    if (pos != d->hOffset) {
        d->hOffset = pos;
        d->host->SetScrollInfo(0, (d->columnCount ? d->columnEdges[d->columnCount] : d->contentWidth) - 2, width, pos);
        TreeListInvalidateRows(d);
    }
}

LRESULT TreeListOnWheel(TreeListData* d, uint32_t keys, int32_t delta) {
    if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) || d->editItem) return 0;
    int64_t rows = delta / 60;
    if (keys & MK_CONTROL) rows *= 9;
    else if (keys & MK_SHIFT) rows *= 3;
    if (d->style & TVS_NOSCROLL) return 1;
    ApplyFirstRow(d, int64_t(d->firstRow) - rows);
    return 1;
}

int32_t TreeListGetCellVisibility(TreeListData* d, uint32_t item, uint32_t column) {
    BaseItem* it = Item(d, item);
    if (!it) return 255;
    if (!it->row) return 0;
    uint32_t row = it->row - 1;
    if (row < d->firstRow || row >= d->firstRow + d->rowsOnScreen) return 1;
    bool partialRow = row >= d->firstRow + d->wholeRows;
    if (column >= d->columnCount) return partialRow ? 2 : 4;
    int32_t left = d->columnEdges[column] - d->hOffset;
    int32_t right = int32_t(RightNeighbourEdge(d, column)) - d->hOffset;
    if (right <= 0 || left >= int32_t(d->clientWidth)) return 1;
    if (partialRow) return 2;
    return (left >= 0 && right <= int32_t(d->clientWidth)) ? 4 : 3;
}

}  // namespace treelist
