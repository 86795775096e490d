// Columns, the header model, width sharing, fonts, row height, image lists.
#include <algorithm>
#include <vector>

#include "controls/treelist/treelist_internal.h"

namespace treelist {

namespace {

// columnOrder maps a position to a column; this rebuilds the reverse mapping and the neighbours,
// and must run after each change of the order or the count. The last column gets columnCount as
// its neighbour: order 0, 2, 1 gives column 0 neighbour 2, column 2 neighbour 1 and column 1
// neighbour 3.
void RecomputeOrder(TreeListData* d) {
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        TreeListColumn& col = d->columns[d->columnOrder[pos]];
        col.position = static_cast<uint8_t>(pos);
        col.rightNeighbour = static_cast<uint8_t>(pos + 1 < d->columnCount ? d->columnOrder[pos + 1] : d->columnCount);
    }
}

// rowsOnScreen counts a partly visible row and wholeRows does not: an area of 185 with rows of 18
// gives 11 and 10. A header taller than the client leaves an area of 0, and a row height of 0 is
// taken as 1 to avoid dividing by zero.
void RecomputeRowsOnScreen(TreeListData* d) {
    int32_t area = int32_t(d->clientHeight) - int32_t(d->headerHeight);
    if (area < 0) area = 0;
    uint32_t rh = std::max<uint32_t>(d->rowHeight, 1);
    d->rowsOnScreen = (uint32_t(area) + rh - 1) / rh;
    d->wholeRows = uint32_t(area) / rh;
}

void NotifyWidth(TreeListData* d, uint32_t c) {
    if (!(d->exStyle & TLS_EX_NOTIFYCOLUMNWIDTH)) return;
    NMTLCOLUMN nm;
    nm.column = int32_t(c);
    nm.position = d->columns[c].position;
    nm.left = d->columnEdges[c];
    nm.width = d->columns[c].width;
    SendNotify(d, &nm.hdr, TLN_COLUMNWIDTHCHANGED);
}

// Adds up the shares, not the shown widths, so a column held wider by its minimum does not distort
// the totals. A weight other than 0 is what makes a column proportional.
void SumTotals(TreeListData* d) {
    d->proportionalTotal = 0;
    d->fixedTotal = 0;
    for (uint32_t c = 0; c < d->columnCount; ++c) {
        if (d->columns[c].weight) d->proportionalTotal += d->columns[c].share;
        else d->fixedTotal += d->columns[c].share;
    }
}

int32_t MeasuredWidth(TreeListData* d, const WCHAR* text, uint32_t length, bool bold) {
    return text && length ? d->host->TextWidth(text, int(length), bold) : 0;
}

}  // namespace

// The height grows with the column text that has the most line breaks: none gives 17 and two give
// 47 before scaling. The rows are recounted because they get what the header leaves of the client
// height.
void UpdateHeaderHeight(TreeListData* d) {
    if (!d->hasHeader || (d->exStyle & TLS_EX_NOHEADER)) d->headerHeight = 0;
    else d->headerHeight = uint32_t(d->host->ScaleY(17 + 15 * int(d->maxHeaderLineBreaks)));
    RecomputeRowsOnScreen(d);
    d->host->HeaderChanged();
}

// Lays the columns out in display order and stores each left edge under the column's number. The
// entry at columnCount is the right end of the last column, and the one after it lies just beyond
// the client area. Returns where the first moved edge begins to matter, or 0x10000 when nothing
// moved.
int32_t TreeListUpdateColumnEdges(TreeListData* d) {
    int32_t moved = 0x10000;
    int32_t x = 0;
    auto store = [&](uint32_t index, int32_t value) {
        // Edges are stored from left to right, so the first difference is the leftmost one and
        // later ones are not recorded. The smaller of the old and new position is kept, since
        // drawing is stale from there on.
        if (d->columnEdges[index] != value && moved == 0x10000) {
            moved = std::min(d->columnEdges[index], value);
            if (value > d->columnEdges[index]) {
                if (d->caretItem) TreeListInvalidateRow(d, d->caretItem);
                if (d->trackItem) TreeListInvalidateRow(d, d->trackItem);
            }
        }
        d->columnEdges[index] = value;
    };
    store(0, 0);
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        uint32_t c = d->columnOrder[pos];
        store(c, x);
        // The first column ends one pixel early, and a last column that would end one short of the
        // client width is stretched by it. Widths 100 and 50 in a client of 150 give edges 0, 99
        // and 150. A first column of width 0 would end at -1, hence the clamp that follows.
        int32_t right = x + d->columns[c].width - (pos == 0 ? 1 : 0);
        if (right < x) right = x;
        if (pos + 1 == d->columnCount && right == int32_t(d->clientWidth) - 1) right += 1;
        x = right;
    }
    if (d->columnCount) store(d->columnCount, x);
    // The entry beyond the right end exists just while the array has room for it.
    if (d->columnCount + 1 <= kMaxColumns) d->columnEdges[d->columnCount + 1] = int32_t(d->clientWidth) + 1;
    return moved;
}

// Spreads a gain (positive) or loss (negative) of pixels over the proportional columns by weight,
// so that the shares change by exactly that amount in total. Inserting a column passes its negated
// share and deleting one passes the freed share. Without proportional columns nothing happens.
void TreeListShareWidth(TreeListData* d, int32_t change) {
    std::vector<uint32_t> props;
    for (uint32_t c = 0; c < d->columnCount; ++c) {
        if (d->columns[c].weight) props.push_back(c);
    }
    if (props.empty()) return;
    std::vector<int16_t> before;
    for (uint32_t c : props) before.push_back(d->columns[c].width);
    if (props.size() == 1) {
        d->columns[props[0]].share = static_cast<int16_t>(d->columns[props[0]].share + change);
    } else {
        int32_t W = 0;
        for (uint32_t c : props) W += d->columns[c].weight;
        // Each unit of weight gets q pixels, and the remainder f is spread separately. For weights
        // 1, 2, 1, a change of 10 and a client width of 101, W is 4, q is 2 and f is 2.
        int32_t q = change / W, f = change % W;
        // Picks the point in the row of weights where the spreading starts. It moves with the
        // client width, so the odd pixels do not land on the same columns at each size. In the
        // example e is 1, which falls in the second column and leaves p at 2.
        int32_t e = (int32_t(d->clientWidth) + (change <= 0 ? -change : 0)) % W;
        size_t si = 0;
        int32_t cum = 0;
        for (; si < props.size(); ++si) {
            cum += d->columns[props[si]].weight;
            if (cum > e) break;
        }
        if (si == props.size()) si = props.size() - 1;
        int32_t ws = d->columns[props[si]].weight;
        int32_t p = cum - e;
        struct Piece {
            uint32_t column;
            int32_t weight;
        };
        // The walk begins with the part of the start column after that point, goes round the other
        // columns, and ends with the part before it, if there is one. The weights of the pieces
        // therefore add up to W again.
        std::vector<Piece> pieces{{props[si], p}};
        for (size_t k = 1; k < props.size(); ++k) {
            uint32_t c = props[(si + k) % props.size()];
            pieces.push_back({c, d->columns[c].weight});
        }
        if (p < ws) pieces.push_back({props[si], ws - p});
        int32_t carry = (f * p) % W;
        int32_t rest = f - (f * p) / W;
        // Continuing the example, the start column gets 2 * 2 + 1 = 5, leaving a carry of 0 and a
        // rest of 1.
        d->columns[pieces[0].column].share = static_cast<int16_t>(d->columns[pieces[0].column].share + q * p + (f * p) / W);
        for (size_t k = 1; k < pieces.size(); ++k) {
            int32_t w = pieces[k].weight;
            int32_t add;
            // The last piece takes whatever is left of the remainder, so rounding can neither lose
            // nor add a pixel. In the example the third column gets 2 and the first gets 2 + 1 =
            // 3, which makes 10 with the 5 above.
            if (k + 1 == pieces.size()) {
                add = q * w + rest;
            } else {
                // The carry holds the fraction of a pixel not yet given out; a column gets an
                // extra pixel when the fractions reach W.
                int32_t part = (carry + f * w) / W;
                add = q * w + part;
                rest -= part;
                carry = (carry + f * w) % W;
            }
            TreeListColumn& col = d->columns[pieces[k].column];
            col.share = static_cast<int16_t>(col.share + add);
        }
    }
    for (size_t k = 0; k < props.size(); ++k) {
        TreeListColumn& col = d->columns[props[k]];
        // The share keeps the exact arithmetic result even below the minimum, and just the shown
        // width is raised. A share of 10 with a minimum of 16 shows 16, and after a gain of 4 it
        // still shows 16 with a share of 14.
        col.width = std::max(col.share, col.minWidth);
        if (col.width != before[k]) {
            d->header[props[k]].width = col.width;
            NotifyWidth(d, props[k]);
        }
    }
    SumTotals(d);
    if (change > 0 && d->hasHeader) d->host->HeaderChanged();
}

// Inserts a column and returns its index, or -1 when there is no data, no room or no memory. The
// order of steps matters: the other columns give up width first, then the cell table is made,
// which can fail, and after that the arrays and the count change.
LRESULT TreeListInsertColumn(TreeListData* d, uint32_t position, const LVCOLUMNW* lv) {
    if (!lv) return -1;
    uint32_t breaks = 0;
    if ((lv->mask & LVCF_TEXT) && lv->pszText) {
        for (const WCHAR* p = lv->pszText; *p; ++p) breaks += *p == 10;
    }
    // The first column brings the header into being, which takes height away from the rows.
    if (!d->hasHeader) {
        d->hasHeader = true;
        UpdateHeaderHeight(d);
        TreeListUpdateRowHeight(d);
    }
    if (d->columnCount >= kMaxColumns) return -1;
    // This maximum grows with new columns and goes back to 0 when the last column is deleted.
    if (breaks > d->maxHeaderLineBreaks) {
        d->maxHeaderLineBreaks = breaks;
        UpdateHeaderHeight(d);
    }
    TreeListColumn col;
    HeaderItem header;
    if (lv->mask & LVCF_FMT) {
        header.fmt = lv->fmt;
        col.alignment = (lv->fmt & 3) == LVCFMT_RIGHT ? 2 : ((lv->fmt & 3) == LVCFMT_CENTER ? 1 : 0);
    }
    if (lv->mask & LVCF_IMAGE) header.image = lv->iImage;
    if ((lv->mask & LVCF_TEXT) && lv->pszText) header.text = lv->pszText;
    // iOrder carries the minimum width here, not a position. 40 sets a minimum that also limits
    // later resizing; -40 sets the same 40 for the starting width and for width sharing, but
    // leaves hasMinimum false, so TreeListColumnWidthChange may go below it.
    if (lv->mask & LVCF_ORDER) {
        col.hasMinimum = lv->iOrder >= 0;
        col.minWidth = static_cast<int16_t>(lv->iOrder < 0 ? -lv->iOrder : lv->iOrder);
    } else {
        col.minWidth = 16;
    }
    int32_t share;
    // A column given a width is fixed, with weight 0. Otherwise it is proportional, and under
    // LVCF_SUBITEM cx is its weight, clamped to 1..255 to fit the 8-bit member and never be 0.
    if (lv->mask & LVCF_WIDTH) {
        col.weight = 0;
        share = lv->cx;
    } else {
        int32_t weight = (lv->mask & LVCF_SUBITEM) ? lv->cx : 1;
        col.weight = static_cast<uint8_t>(std::clamp(weight, 1, 255));
        if (d->proportionalColumns) {
            // The new column gets its part by weight of what the proportional columns hold now:
            // with a total of 300, a weight sum of 2 and a weight of 1 it gets 300 * 1 / 3 = 100.
            // The first proportional column takes what the fixed ones leave of the client width.
            share = d->proportionalTotal * col.weight / (d->weightSum + col.weight);
        } else {
            share = int32_t(d->clientWidth) - d->fixedTotal - d->proportionalTotal;
        }
    }
    // Must run before the new column enters the array, or it would take part in paying for its own
    // width. Fixed columns take their width from the proportional ones as well.
    if (d->proportionalColumns) TreeListShareWidth(d, -share);
    col.share = static_cast<int16_t>(share);
    col.width = std::max(col.share, col.minWidth);
    header.width = col.width;

    uint32_t index = std::min(position, d->columnCount);
    if (index >= 1) {
        // Cell tables of the columns at and after the index move one up.
        std::rotate(d->cellStores.begin() + (index - 1), d->cellStores.begin() + 30, d->cellStores.end());
        std::rotate(d->cellTables.begin() + (index - 1), d->cellTables.begin() + 30, d->cellTables.end());
        try {
            // The rotation has brought the store from the last slot to this place. It is recreated
            // empty for the present item capacity, so that the new column starts without cells.
            d->cellStores[index - 1]->DeleteMemMappedFile();
            d->cellStores[index - 1]->CreateMemMappedFile(d->itemCapacity, false);
            d->cellTables[index - 1] = d->cellStores[index - 1]->At(0);
        } catch (const std::bad_alloc&) {
            // Undoes the rotation so that each table belongs to its old column again, and gives
            // the width back. The column arrays and the count have not been touched yet.
            std::rotate(d->cellStores.begin() + (index - 1), d->cellStores.begin() + index, d->cellStores.end());
            std::rotate(d->cellTables.begin() + (index - 1), d->cellTables.begin() + index, d->cellTables.end());
            d->cellTables[30] = nullptr;
            LogMemoryException("TreeListInsertColumn", __LINE__);
            if (d->proportionalColumns) TreeListShareWidth(d, share);
            return -1;
        }
    }
    // Goes from the top down, because copying upwards from the index would overwrite entries
    // before they had moved.
    for (uint32_t c = d->columnCount; c > index; --c) {
        d->columns[c] = d->columns[c - 1];
        d->header[c] = d->header[c - 1];
    }
    // First the column numbers in the order are renamed, then a place is opened at the index.
    // Inserting at 1 into order 0, 2, 1 gives 0, 3, 2 and then 0, 1, 3, 2.
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        if (d->columnOrder[pos] >= index) ++d->columnOrder[pos];
    }
    for (uint32_t pos = d->columnCount; pos > index; --pos) d->columnOrder[pos] = d->columnOrder[pos - 1];
    d->columnOrder[index] = static_cast<uint8_t>(index);
    // A rememberedWidth other than 0 marks the column as collapsible, so a column that starts with
    // width 0 remembers 100.
    if ((lv->mask & LVCF_COLLAPSIBLE) && (lv->fmt & LVCFMT_COLLAPSIBLE)) {
        col.rememberedWidth = col.width > 0 ? col.width : 100;
    }
    if ((lv->mask & LVCF_FIXED) && (lv->fmt & LVCFMT_FIXED)) {
        col.fixed = 1;
        ++d->fixedColumns;
    }
    col.position = static_cast<uint8_t>(index);
    d->columns[index] = col;
    d->header[index] = header;
    if (col.weight) {
        d->proportionalTotal = d->proportionalColumns ? d->proportionalTotal + share : share;
        d->weightSum += col.weight;
        ++d->proportionalColumns;
    } else {
        d->fixedTotal += share;
    }
    ++d->columnCount;
    RecomputeOrder(d);
    // Stored column numbers at or after the index move up with their columns, while 0 stays as it
    // is.
    auto bump = [index](uint32_t& c) {
        if (c >= index && c != 0) ++c;
    };
    if (index > 0) {
        bump(d->caretColumn);
        bump(d->trackColumn);
        bump(d->hotColumn);
        bump(d->editColumn);
    }
    TreeListUpdateColumnEdges(d);
    TreeListInvalidateRows(d);
    TreeListUpdateHScroll(d);
    if (d->insertMarkItem && index >= 1) {
        // The item in insertMarkItem has its background set per cell, so the new column needs its
        // own coloured cell. Without memory the cell is left out and the insertion still succeeds.
        if (ExtraItem* cell = CreateCell(d, d->insertMarkItem, index)) {
            cell->bkColor = d->colors[10];
            cell->mark |= kMarkBkColor;
        }
    }
    NotifyWidth(d, index);
    return index;
}

// Removes a column and returns 1, or 0 if there is no such column. Selection, editing, hot and
// track cells are moved off it first, while the column is still counted and its cells still exist.
int TreeListDeleteColumn(TreeListData* d, uint32_t c) {
    if (c >= d->columnCount) return 0;
    if (c >= 1) {
        if (d->caretColumn == c && d->caretItem) TreeListSelectItem(d, d->caretItem, 0, 0);
        if (d->editColumn == c) d->editItem = d->editColumn = 0;
        if (d->hotColumn == c) TreeListClearHotCell(d);
    }
    if (d->trackColumn == c) TreeListSetTrackCell(d, 0, 0);
    TreeListColumn removed = d->columns[c];
    --d->columnCount;
    if (d->columnCount && c >= 1) {
        // The cells and their texts are allocated one by one and the store holds just pointers to
        // them, so they must be freed before the store is closed.
        for (uint32_t n = 1; n <= d->lastItem; ++n) DeleteCell(d, n, c);
        d->cellStores[c - 1]->DeleteMemMappedFile();
        d->cellTables[c - 1] = nullptr;
        // Sends the emptied store to the last slot, from which TreeListInsertColumn takes one, and
        // moves the later tables down to match their new column numbers.
        std::rotate(d->cellStores.begin() + (c - 1), d->cellStores.begin() + c, d->cellStores.end());
        std::rotate(d->cellTables.begin() + (c - 1), d->cellTables.begin() + c, d->cellTables.end());
    }
    for (uint32_t i = c; i < d->columnCount; ++i) {
        d->columns[i] = d->columns[i + 1];
        d->header[i] = d->header[i + 1];
    }
    uint32_t w = 0;
    // Squeezes the removed column out of the order and lowers the higher numbers: deleting 1 from
    // 0, 3, 1, 2 leaves 0, 2, 1. The loop includes columnCount because the count is already
    // lowered and the old order had one more entry.
    for (uint32_t pos = 0; pos <= d->columnCount; ++pos) {
        uint8_t v = d->columnOrder[pos];
        if (v == c) continue;
        d->columnOrder[w++] = static_cast<uint8_t>(v > c ? v - 1 : v);
    }
    RecomputeOrder(d);
    if (removed.weight) {
        --d->proportionalColumns;
        d->weightSum -= removed.weight;
    }
    if (removed.fixed && d->fixedColumns) --d->fixedColumns;
    // The totals are summed afresh without the removed column before its share is handed to the
    // remaining proportional columns.
    SumTotals(d);
    if (d->proportionalColumns && removed.share) TreeListShareWidth(d, removed.share);
    else if (removed.weight && !d->proportionalColumns) d->proportionalTotal = 0;
    // Numbers above the removed column follow their columns down. For a column from 1 up,
    // references to the column itself were cleared or moved above.
    auto drop = [c](uint32_t& v) {
        if (v > c) --v;
    };
    drop(d->caretColumn);
    drop(d->editColumn);
    drop(d->hotColumn);
    drop(d->trackColumn);
    if (!d->columnCount) {
        d->hasHeader = false;
        d->maxHeaderLineBreaks = 0;
        UpdateHeaderHeight(d);
        TreeListUpdateRowHeight(d);
    }
    TreeListUpdateColumnEdges(d);
    TreeListInvalidateRows(d);
    TreeListUpdateHScroll(d);
    return 1;
}

// Changes the members named in the mask and returns 1, or 0 without a header, a valid column or
// data. An alignment or fixed flag that stays the same causes no repaint of the rows.
LRESULT TreeListSetColumn(TreeListData* d, uint32_t c, const LVCOLUMNW* lv) {
    if (!d->hasHeader || c >= d->columnCount || !lv) return 0;
    TreeListColumn& col = d->columns[c];
    HeaderItem& header = d->header[c];
    if (lv->mask & LVCF_COLLAPSIBLE) {
        if (lv->fmt & LVCFMT_COLLAPSIBLE) col.rememberedWidth = col.width ? col.width : 100;
        else col.rememberedWidth = 0;
    }
    if (lv->mask & LVCF_FMT) {
        header.fmt = lv->fmt;
        uint8_t alignment = (lv->fmt & 3) == LVCFMT_RIGHT ? 2 : ((lv->fmt & 3) == LVCFMT_CENTER ? 1 : 0);
        if (alignment != col.alignment) {
            col.alignment = alignment;
            TreeListInvalidateRows(d);
        }
    }
    if (lv->mask & LVCF_IMAGE) header.image = lv->iImage;
    if ((lv->mask & LVCF_TEXT) && lv->pszText) header.text = lv->pszText;
    if (lv->mask & LVCF_WIDTH) {
        int32_t width = lv->cx;
        // kRestoreWidth brings back the remembered width of a collapsed column; a column that
        // remembers none keeps its present width.
        if (width == kRestoreWidth) width = col.rememberedWidth > 0 ? col.rememberedWidth : col.width;
        header.width = width;
        TreeListLock lock(d);
        TreeListColumnWidthChange(d, c, width);
        col.share = static_cast<int16_t>(width);
    }
    if (lv->mask & LVCF_FIXED) {
        bool fixed = lv->fmt & LVCFMT_FIXED;
        // The count of fixed columns changes just when the flag does, so setting the same value
        // twice does not count the column twice.
        if (fixed != bool(col.fixed)) {
            col.fixed = fixed;
            if (fixed) ++d->fixedColumns;
            else --d->fixedColumns;
            TreeListInvalidateRows(d);
        }
    }
    d->host->HeaderChanged();
    return 1;
}

LRESULT TreeListGetColumn(TreeListData* d, uint32_t c, LVCOLUMNW* lv) {
    if (!d->hasHeader || c >= d->columnCount || !lv) return 0;
    const TreeListColumn& col = d->columns[c];
    const HeaderItem& header = d->header[c];
    if (lv->mask & LVCF_FMT) {
        // fmt is read before it is written: the fixed flag is reported just to a caller that set
        // it on entry. The collapsible flag comes back when the column is collapsed now, with
        // width 0 and a remembered width.
        bool askedFixed = lv->fmt & LVCFMT_FIXED;
        lv->fmt = header.fmt & ~(LVCFMT_FIXED | LVCFMT_COLLAPSIBLE);
        if (askedFixed && col.fixed) lv->fmt |= LVCFMT_FIXED;
        if (col.width == 0 && col.rememberedWidth) lv->fmt |= LVCFMT_COLLAPSIBLE;
    }
    if (lv->mask & LVCF_IMAGE) lv->iImage = header.image;
    if (lv->mask & LVCF_WIDTH) lv->cx = header.width;
    if ((lv->mask & LVCF_TEXT) && lv->pszText && lv->cchTextMax > 0) {
        // Leaves room for the terminator: a cchTextMax of 4 copies at most 3 units.
        size_t n = std::min<size_t>(header.text.size(), size_t(lv->cchTextMax) - 1);
        std::copy(header.text.begin(), header.text.begin() + n, lv->pszText);
        lv->pszText[n] = 0;
    }
    return 1;
}

// Sets the display order from a list, from the header, or, with a null list and another count,
// back to 0, 1, 2 and so on. The new order is built and checked in full first, so a refused list
// changes nothing.
int TreeListSetColumnOrder(TreeListData* d, uint32_t count, const uint32_t* order) {
    std::array<uint8_t, kMaxColumns> next{};
    if (order) {
        if (count != d->columnCount || count == 0 || order[0] != 0) return 0;
        std::array<bool, kMaxColumns> seen{};
        for (uint32_t i = 0; i < count; ++i) {
            // Each column must occur exactly once, so 0, 2, 2 is refused at the second 2. Column 0
            // has to be first, which is tested above.
            if (order[i] >= count || seen[order[i]]) return 0;
            seen[order[i]] = true;
            next[i] = static_cast<uint8_t>(order[i]);
        }
    } else if (count == kColumnOrderFromHeader) {
        // The headless header holds the order the control gave it.
        if (!d->hasHeader || d->columnOrder[0] != 0) return 0;
        // This is the order already in force, so the comparison below finds no difference and the
        // call succeeds without a repaint.
        next = d->columnOrder;
    } else {
        for (uint32_t i = 0; i < kMaxColumns; ++i) next[i] = static_cast<uint8_t>(i);
    }
    bool same = true;
    for (uint32_t i = 0; i < d->columnCount; ++i) same &= next[i] == d->columnOrder[i];
    if (same) return 1;
    for (uint32_t i = 0; i < d->columnCount; ++i) d->columnOrder[i] = next[i];
    RecomputeOrder(d);
    TreeListUpdateColumnEdges(d);
    TreeListInvalidateRows(d);
    d->host->HeaderChanged();
    // Sent after the edges are recomputed, because the message carries the position and left edge,
    // which can change although the widths do not.
    for (uint32_t c = 0; c < d->columnCount; ++c) NotifyWidth(d, c);
    return 1;
}

// Returns the width the widest row needs in column c, or 0 without rows. It measures stored texts
// and does not ask the parent for others. Measured widths are kept in the records, with 0 meaning
// unmeasured, so a second call is cheaper.
int32_t TreeListGetOptimalWidth(TreeListData* d, uint32_t c) {
    int32_t best = 0;
    for (uint32_t r = 0; r < d->rowCount; ++r) {
        // Flushes the stores after each 100000 rows, before the record is looked up, so no record
        // pointer is held across the flush.
        if ((r + 1) % 100000 == 0) FlushItemStores(d);
        uint32_t n = d->rowTable[r];
        BaseItem* it = Item(d, n);
        if (!it) continue;
        int32_t w;
        if (c == 0) {
            if (!it->textWidth) it->textWidth = uint16_t(MeasuredWidth(d, it->text, it->textLength, it->state & TVIS_BOLD));
            // Adds up what stands before the text: level 2 with an indent of 19 and a text of 50
            // needs 38 + 50 + 8 = 96. Lines at the root add one more indent, and grid lines one
            // pixel.
            w = ((it->mark & kMarkImage) ? d->normalImageWidth : 0) + int32_t(it->level * d->indent) + it->textWidth + 8;
            if (d->exStyle & TLS_EX_GRIDLINES) w += 1;
            if (d->linesAtRoot) w += int32_t(d->indent);
            if (d->stateImages) w += d->stateImageWidth;
        } else {
            ExtraItem* cell = Cell(d, n, c);
            if (!cell) {
                w = 8;
            } else {
                if (!cell->textWidth) cell->textWidth = int16_t(MeasuredWidth(d, cell->text, cell->textLength, cell->state & TVIS_BOLD));
                w = ((d->cellImages && (cell->mark & kMarkImage)) ? d->cellImageWidth : 0) + cell->textWidth + 8;
            }
        }
        best = std::max(best, w);
    }
    return best;
}

// Gives a column an explicit width, with the minimum and the neighbour taken into account. The new
// width also becomes its share, so a later sharing starts from it. Columns out of range are
// ignored.
void TreeListColumnWidthChange(TreeListData* d, uint32_t c, int32_t width) {
    if (c >= d->columnCount) return;
    TreeListColumn& col = d->columns[c];
    if (col.hasMinimum && width < col.minWidth) {
        if (col.share == col.minWidth) return;
        width = col.minWidth;
    }
    if (d->exStyle & TLS_EX_AUTOFILL) {
        if (c == 0 && width < 1) width = 1;
        // With autofill the neighbour to the right pays for the change, so that the sum of the
        // widths stays the same. Collapsible columns are passed over; if no other column follows,
        // the width changes alone.
        uint32_t pos = col.position + 1;
        while (pos < d->columnCount && d->columns[d->columnOrder[pos]].rememberedWidth) ++pos;
        if (pos < d->columnCount) {
            uint32_t nb = d->columnOrder[pos];
            TreeListColumn& next = d->columns[nb];
            int32_t diff = width - col.width;
            int32_t floor = next.hasMinimum ? next.minWidth : 0;
            // Growth stops where the neighbour reaches its minimum. Going from 100 to 150 beside a
            // neighbour of 60 with minimum 40 yields 20, so the widths become 120 and 40. With
            // nothing to give, the call ends without a change.
            if (diff > 0) diff = std::min(diff, std::max(0, next.width - floor));
            if (diff == 0 && width != col.width) return;
            width = col.width + diff;
            next.share = static_cast<int16_t>(next.width - diff);
            next.width = next.share;
            d->header[nb].width = next.width;
            NotifyWidth(d, nb);
        }
    }
    col.share = static_cast<int16_t>(width);
    col.width = static_cast<int16_t>(width);
    d->header[c].width = width;
    SumTotals(d);
    // The edges come before the scroll range and the message, since NotifyWidth reports the left
    // edge from columnEdges.
    TreeListUpdateColumnEdges(d);
    TreeListInvalidateRows(d);
    TreeListUpdateHScroll(d);
    NotifyWidth(d, c);
}

// Handles what the header reports. For the start of a drag or of a width change a result of 1
// refuses it and 0 lets it go on; a refused event returns at once and is not passed to the parent.
LRESULT TreeListHeaderNotify(TreeListData* d, NMHEADERW* n) {
    if (!n) return 0;
    const int32_t code = n->hdr.code;
    const uint32_t c = n->iItem >= 0 ? uint32_t(n->iItem) : 0;
    LRESULT result = 0;
    switch (code) {
    case HDN_GETDISPINFOW:
    case HDN_GETDISPINFOA: return 0;
    case HDN_BEGINDRAG:
        if (!(d->exStyle & TLS_EX_DRAGCOLUMNS)) return 1;
        // Column 0 cannot be dragged, and the end of a drag refuses position 0 as well, which
        // keeps column 0 first as TreeListSetColumnOrder demands.
        return n->iItem == 0 ? 1 : 0;
    case HDN_ENDDRAG: {
        if (!(d->exStyle & TLS_EX_DRAGCOLUMNS) || n->iItem <= 0 || n->newOrder <= 0 ||
            uint32_t(n->iItem) >= d->columnCount) {
            return 1;
        }
        // The header applies the drop; the control then reads the order back.
        TreeListLock lock(d);
        std::vector<uint32_t> order(d->columnOrder.begin(), d->columnOrder.begin() + d->columnCount);
        // Takes the column out and puts it back at the drop position, counted without it: moving
        // column 1 to position 3 in 0, 1, 2, 3 gives 0, 2, 3 and then 0, 2, 3, 1. A position past
        // the end means the end.
        order.erase(std::find(order.begin(), order.end(), c));
        order.insert(order.begin() + std::min<size_t>(size_t(n->newOrder), order.size()), c);
        TreeListSetColumnOrder(d, uint32_t(order.size()), order.data());
        return 0;
    }
    case HDN_BEGINTRACKW: {
        if (d->exStyle & TLS_EX_FIXEDCOLUMNS) return 1;
        if (c < d->columnCount && d->columns[c].fixed) return 1;
        if (d->exStyle & TLS_EX_AUTOFILL) {
            // With autofill a column needs one to its right that can pay for the change; if those
            // that follow are all collapsible, or none follows, the drag is refused.
            bool follows = false;
            for (uint32_t pos = d->columns[c].position + 1; pos < d->columnCount; ++pos) {
                follows |= d->columns[d->columnOrder[pos]].rememberedWidth == 0;
            }
            if (!follows) return 1;
        }
        if (c < d->columnCount && d->columns[c].rememberedWidth) return 1;
        break;
    }
    case HDN_DIVIDERDBLCLICKW: {
        if ((d->exStyle & TLS_EX_FIXEDCOLUMNS) || c >= d->columnCount || d->columns[c].rememberedWidth) break;
        TreeListLock lock(d);
        int32_t width = TreeListGetOptimalWidth(d, c);
        if (d->columns[c].hasMinimum) width = std::max<int32_t>(width, d->columns[c].minWidth);
        TreeListColumnWidthChange(d, c, width);
        break;
    }
    case HDN_ITEMCHANGEDW:
    case HDN_TRACKW:
    case HDN_ENDTRACKW:
        // HDN_ITEMCHANGEDW with the width the column already has is skipped, while the tracking
        // codes are applied even then.
        if (c < d->columnCount && n->width >= 0 && (code != HDN_ITEMCHANGEDW || n->width != d->columns[c].width)) {
            TreeListLock lock(d);
            TreeListColumnWidthChange(d, c, n->width);
        }
        break;
    default: break;
    }
    if ((code >= -328 && code <= -322) || code == HDN_ITEMCHANGEDW) {
        // The parent gets a copy, so what it writes there does not reach the caller's structure,
        // and its answer is not used.
        NMHEADERW forward = *n;
        SendNotify(d, &forward.hdr, code);
    }
    return result;
}

// Reads the font's measures from the host and tells whether height or ascent changed. The stored
// ascent is one more than the host's, so the comparison adds 1 too.
bool TreeListUpdateFontMetrics(TreeListData* d) {
    int32_t height = 0, ascent = 0;
    bool fixedPitch = false;
    d->host->FontMetrics(height, ascent, fixedPitch);
    bool changed = height != d->fontHeight || ascent + 1 != d->fontAscent;
    d->fontHeight = height;
    d->fontAscent = ascent + 1;
    d->fontPitch = fixedPitch ? -1 : 0;
    if (changed) {
        // Cached text widths belong to the old font. Setting them to 0 makes the next use measure
        // again. Item numbers start at 1, and numbers without an item are skipped.
        for (uint32_t n = 1; n <= d->lastItem; ++n) {
            if (BaseItem* it = Item(d, n)) it->textWidth = 0;
            for (uint32_t c = 1; c < d->columnCount; ++c) {
                if (ExtraItem* cell = Cell(d, n, c)) cell->textWidth = 0;
            }
        }
    }
    return changed;
}

// Derives the row height from the tallest part plus 2, at least 10, and returns whether it
// changed. A font and images of 16 give 18, or 19 with grid lines. A height set by the caller is
// left alone. Scrolling is not updated here; TreeListSetItemHeight and TreeListSetImageList do
// that after the call.
bool TreeListUpdateRowHeight(TreeListData* d) {
    if (d->rowHeightExplicit) return false;
    int32_t h = 10;
    if (d->columnCheckImages) h = std::max(h, d->checkImageHeight + 2);
    if (d->stateImages) h = std::max(h, d->stateImageHeight + 2);
    h = std::max({h, d->cellImageHeight + 2, d->normalImageHeight + 2, d->fontHeight + 2});
    if (d->exStyle & TLS_EX_GRIDLINES) h += 1;
    if ((d->style & TVS_NONEVENHEIGHT) && (h & 1)) h += 1;
    if (uint32_t(h) == d->rowHeight) return false;
    d->rowHeight = uint32_t(h);
    RecomputeRowsOnScreen(d);
    TreeListInvalidateRows(d);
    return true;
}

// Sets a fixed row height and returns the previous one; -1 goes back to the derived height.
LRESULT TreeListSetItemHeight(TreeListData* d, int32_t height) {
    LRESULT previous = d->rowHeight;
    if (height == -1) {
        d->rowHeightExplicit = false;
        TreeListUpdateRowHeight(d);
        TreeListUpdateVScroll(d);
        return previous;
    }
    // Odd heights are rounded down before the clamp, so 21 becomes 20, while 1 becomes 0 and is
    // then raised to 1 again. Values above 256 end at 256.
    if ((height & 1) && !(d->exStyle & TLS_EX_ODDHEIGHT)) height -= 1;
    height = std::clamp(height, 1, 256);
    if (uint32_t(height) != d->rowHeight) {
        d->rowHeight = uint32_t(height);
        d->rowHeightExplicit = true;
        RecomputeRowsOnScreen(d);
        TreeListInvalidateRows(d);
    }
    return previous;
}

// Stores an image list and its image size for one use and returns the previous list. Setting the
// list already in place ends early for types 0, 2, 3 and 4. For the state and column check lists,
// the value 1 is not measured through the host but taken as 16 by 16.
LRESULT TreeListSetImageList(TreeListData* d, uint32_t type, HIMAGELIST list) {
    HIMAGELIST previous = 0;
    switch (type) {
    case 0:
        previous = d->normalImages;
        if (list == previous) return LRESULT(previous);
        d->normalImages = list;
        d->host->ImageSize(list, d->normalImageWidth, d->normalImageHeight);
        // When the separate cell list becomes the normal list, the cells follow the normal list
        // again, and later changes of type 0 reach them too.
        if (d->cellImagesSeparate && d->cellImages == list) d->cellImagesSeparate = false;
        if (!d->cellImagesSeparate) {
            d->cellImages = list;
            d->cellImageWidth = d->normalImageWidth;
            d->cellImageHeight = d->normalImageHeight;
        }
        break;
    case 2:
        previous = d->stateImages;
        if (list == previous) return LRESULT(previous);
        d->stateImagesBuilt = list == 1;
        d->stateImages = list;
        if (list == 1) d->stateImageWidth = d->stateImageHeight = 16;
        else d->host->ImageSize(list, d->stateImageWidth, d->stateImageHeight);
        // With TVS_CHECKBOXES the state images cannot be taken away: clearing the list falls back
        // to list 1.
        if (!list && (d->style & TVS_CHECKBOXES)) {
            d->stateImages = 1;
            d->stateImagesBuilt = true;
            d->stateImageWidth = d->stateImageHeight = 16;
        }
        break;
    case 3:
        previous = d->columnCheckImages;
        if (list == previous) return LRESULT(previous);
        d->columnCheckImagesBuilt = list == 1;
        d->columnCheckImages = list;
        if (list == 1) d->checkImageWidth = d->checkImageHeight = 16;
        else d->host->ImageSize(list, d->checkImageWidth, d->checkImageHeight);
        break;
    case 4:
        previous = d->cellImages;
        if (list == previous) return LRESULT(previous);
        if (!list || list == d->normalImages) {
            d->cellImagesSeparate = false;
            d->cellImages = d->normalImages;
            d->cellImageWidth = d->normalImageWidth;
            d->cellImageHeight = d->normalImageHeight;
        } else {
            d->cellImagesSeparate = true;
            d->cellImages = list;
            d->host->ImageSize(list, d->cellImageWidth, d->cellImageHeight);
        }
        break;
    case 5:
        // Header images do not affect the height of a row, so this case returns without the common
        // steps at the end.
        if (!(d->exStyle & TLS_EX_HEADERIMAGES)) return 0;
        previous = d->headerImages;
        d->headerImages = list;
        d->host->HeaderChanged();
        return LRESULT(previous);
    default: return 0;
    }
    // New image sizes can change a derived row height and with it the scroll range; with a height
    // set by the caller a repaint is enough.
    if (!d->rowHeightExplicit) {
        TreeListUpdateRowHeight(d);
        TreeListUpdateVScroll(d);
    } else {
        TreeListInvalidateRows(d);
    }
    return LRESULT(previous);
}

}  // namespace treelist
