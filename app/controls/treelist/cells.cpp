// Reading and writing item and cell members, own colours and the cache of
// texts the parent supplies.
#include <QChar>
#include <cstring>
#include <new>

#include "controls/treelist/treelist_internal.h"

namespace treelist {

// Folds and compares one UTF-16 unit at a time and stops at the first difference, so the order
// follows code units, not a locale. A string that is a prefix of the other sorts first, because
// its closing 0 is the smallest unit: "ab" against "ABC" compares 0 with 'c' and gives -1.
int CompareNoCase(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        char16_t x = QChar(*a).toLower().unicode();
        char16_t y = QChar(*b).toLower().unicode();
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// Returns the cell of item n in column c and makes it if the slot is empty. Column 0 lives in the
// item itself, so the table for column c is cellTables[c - 1]. Null means column 0, a column out
// of range, no table, or no memory; callers must test for it.
ExtraItem* CreateCell(TreeListData* d, uint32_t n, uint32_t c) {
    if (c == 0 || c >= d->columnCount || !d->cellTables[c - 1]) return nullptr;
    ExtraItem*& slot = d->cellTables[c - 1][n];
    if (slot) return slot;
    auto* cell = new (std::nothrow) ExtraItem;
    if (!cell) return nullptr;
    // Zeroes are meaningful defaults here: no text, no own colours, no callback bits, and a text
    // width of 0, which means not measured yet.
    memset(static_cast<void*>(cell), 0, sizeof(ExtraItem));
    BaseItem* it = Item(d, n);
    cell->state = it ? static_cast<uint16_t>(it->state & 0x11) : 0;
    cell->image = -2;
    // Made by a selection or a colour before any text was stored: the cell
    // still asks the parent, as it did while it was missing.
    if (it && (it->mark & kMarkParentText)) cell->callback |= kCbText;
    slot = cell;
    return cell;
}

// The column is checked against the fixed table limit and not against columnCount, because
// TreeListDeleteColumn has already lowered the count when it calls this for the last column. A
// missing cell is simply ignored.
void DeleteCell(TreeListData* d, uint32_t n, uint32_t c) {
    if (c == 0 || c >= 32 || !d->cellTables[c - 1] || n > d->itemCapacity) return;
    ExtraItem*& slot = d->cellTables[c - 1][n];
    if (!slot) return;
    delete[] slot->text;
    delete slot;
    // CreateCell takes a non-null slot for a live cell, so the slot must be cleared together with
    // the delete.
    slot = nullptr;
}

// Finds the text to show for a cell, asking the parent when the callback bit says so. The caller
// does not own the result: it can point into the item or cell, into one of two shared buffers, or
// to memory the parent named. Passing buffer 0 and 1 lets a caller hold two fetched texts at once.
// Null means the item is gone or the column is out of range; a text that is merely missing comes
// back as an empty string.
const WCHAR* FetchText(TreeListData* d, uint32_t n, uint32_t c, int buffer, uint32_t* length) {
    *length = 0;
    BaseItem* it = Item(d, n);
    if (!it) return nullptr;
    bool callback;
    if (c == 0) {
        callback = it->callback & kCbText;
        if (!callback) {
            *length = it->textLength;
            return it->text ? it->text : u"";
        }
    } else {
        if (c >= d->columnCount) return nullptr;
        // A missing cell of an item whose texts come from the parent is asked
        // for too: trimming the cache deletes those cells.
        ExtraItem* cell = Cell(d, n, c);
        callback = cell ? (cell->callback & kCbText) != 0 : (it->mark & kMarkParentText) != 0;
        if (!callback) {
            if (!cell) return u"";
            *length = cell->textLength;
            return cell->text ? cell->text : u"";
        }
    }
    NMTVDISPINFOW nm;
    WCHAR* buf = d->textBuffers[buffer & 1];
    // If the parent leaves the buffer alone, the result is an empty text and not the one of the
    // previous request.
    buf[0] = 0;
    nm.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE | (c ? uint32_t(TVIF_SUBITEM) : 0u);
    nm.item.hItem = n;
    nm.item.state = it->state;
    nm.item.lParam = it->lParam;
    nm.item.pszText = buf;
    nm.item.cchTextMax = 259;
    // For columns from 1 up, TVIF_SUBITEM is set in the mask and cChildren carries the column
    // number, the same convention TreeListGetItem and TreeListSetItem read.
    nm.item.cChildren = static_cast<int32_t>(c);
    SendItemInfo(d, nm);
    // The parent may have stored the text meanwhile; prefer what the item holds.
    it = Item(d, n);
    // The parent's handler runs inside SendItemInfo and may delete the item, so the earlier
    // pointer is not used again before this new lookup.
    if (!it) return nullptr;
    if (c == 0 && !(it->callback & kCbText)) {
        *length = it->textLength;
        return it->text ? it->text : u"";
    }
    if (c && Cell(d, n, c) && !(Cell(d, n, c)->callback & kCbText) && Cell(d, n, c)->text) {
        *length = Cell(d, n, c)->textLength;
        return Cell(d, n, c)->text;
    }
    // The parent may fill the buffer or point pszText at its own string. The last unit is forced
    // to 0 just for our buffer, which covers a parent that filled it to the end; a foreign string
    // must bring its own terminator.
    const WCHAR* text = nm.item.pszText ? nm.item.pszText : buf;
    if (text == buf) buf[259] = 0;
    uint32_t len = 0;
    while (text[len]) ++len;
    *length = len;
    return text;
}

// Copies the members named in the mask and returns 1, or 0 for a bad item or column. It reports
// stored text without asking the parent, so an item whose text is a callback yields an empty
// string here; FetchText is the routine that asks.
int TreeListGetItem(TreeListData* d, TVITEMW* tv) {
    if (!tv) return 0;
    uint32_t n = static_cast<uint32_t>(tv->hItem);
    BaseItem* it = Item(d, tv->hItem);
    if (!it) return 0;
    uint32_t c = (tv->mask & TVIF_SUBITEM) ? static_cast<uint32_t>(tv->cChildren) : 0;
    if ((tv->mask & TVIF_SUBITEM) && c >= d->columnCount && c != 0) return 0;
    if ((tv->mask & TVIF_SUBITEM) && static_cast<int32_t>(c) < 0) return 0;
    const WCHAR* text = nullptr;
    uint32_t length = 0;
    if (c >= 1) {
        // Reading a column from 1 up creates its cell when it is missing, so even a read can
        // allocate and can fail for lack of memory.
        ExtraItem* cell = CreateCell(d, n, c);
        if (!cell) {
            LogMemoryException("TreeListGetItem", __LINE__);
            return 0;
        }
        if (tv->mask & TVIF_PARAM) tv->lParam = it->lParam;
        if (tv->mask & TVIF_IMAGE) tv->iImage = cell->image;
        if (tv->mask & TVIF_STATE) tv->state = cell->state & tv->stateMask & 0xFF1D;
        text = cell->text;
        length = cell->textLength;
    } else {
        if (tv->mask & TVIF_PARAM) tv->lParam = it->lParam;
        if (tv->mask & TVIF_IMAGE) tv->iImage = it->image;
        if (tv->mask & TVIF_SELECTEDIMAGE) tv->iSelectedImage = it->selectedImage;
        // With TVIF_SUBITEM and column 0, cChildren came in as the column number and goes out as
        // the child state: -1 when the parent decides, 1 with children, 0 without.
        if ((tv->mask & TVIF_CHILDREN) || (tv->mask & TVIF_SUBITEM)) {
            tv->cChildren = (it->callback & kCbChildren) ? -1 : (it->firstChild ? 1 : 0);
        }
        if (tv->mask & TVIF_STATE) tv->state = it->state & tv->stateMask;
        text = it->text;
        length = it->textLength;
    }
    if (tv->mask & TVIF_TEXT) {
        if (tv->mask & TVIF_TEXTPTR) {
            // Hands out the stored string itself, not a copy, so it goes stale as soon as the text
            // is replaced or dropped. cchTextMax then counts the terminator: "abc" gives 4, and a
            // missing text gives 0.
            tv->pszText = const_cast<WCHAR*>(text ? text : u"");
            tv->cchTextMax = text ? int32_t(length) + 1 : 0;
        } else if (tv->pszText && tv->cchTextMax > 0) {
            if (!text) {
                tv->pszText[0] = 0;
            } else {
                // Cuts the text so that the terminator still fits. With length 5, a cchTextMax of
                // 6 copies all 5 units, while a cchTextMax of 4 copies 3 and writes the 0 at index
                // 3.
                uint32_t copy = uint32_t(tv->cchTextMax) >= length + 1 ? length : uint32_t(tv->cchTextMax) - 1;
                memcpy(tv->pszText, text, copy * sizeof(WCHAR));
                tv->pszText[copy] = 0;
            }
        }
    }
    return 1;
}

namespace {

// Stores a text in an item or a cell; false when memory runs out (the old
// text stays). The length is capped as insertion caps it, so it never wraps
// its 16-bit member. Records are packed, so the members travel by value.
template <class Record>
bool StoreText(Record* record, const WCHAR* source) {
    WCHAR* text = record->text;
    uint16_t textLength = record->textLength;
    size_t n = 0;
    while (source[n] && n < kMaxTextLength) ++n;
    // textLength doubles as the known size of the buffer, so a text that is no longer is written
    // in place. After "abcdef" becomes "ab", a later "abcd" allocates again, because just 2 units
    // are known to fit.
    if (!text || textLength < n) {
        WCHAR* fresh = new (std::nothrow) WCHAR[n + 1];
        if (!fresh) return false;
        delete[] text;
        record->text = text = fresh;
    }
    memcpy(text, source, n * sizeof(WCHAR));
    text[n] = 0;
    record->text = text;
    record->textLength = static_cast<uint16_t>(n);
    return true;
}

}  // namespace

// Applies the members named in the mask and returns 1, or 0 on failure. State comes last because
// selecting and expanding run other routines after which the item may be gone; that is why it is
// looked up again each time. A 0 does not undo members set earlier in the same call.
int TreeListSetItem(TreeListData* d, const TVITEMW* tv) {
    if (!tv) return 0;
    uint32_t n = static_cast<uint32_t>(tv->hItem);
    BaseItem* it = Item(d, tv->hItem);
    if (!it) return 0;
    uint32_t c = (tv->mask & TVIF_SUBITEM) ? static_cast<uint32_t>(tv->cChildren) : 0;
    if ((tv->mask & TVIF_SUBITEM) && (static_cast<int32_t>(c) < 0 || (c && c >= d->columnCount))) return 0;
    bool repaint = false;
    if (c >= 1) {
        ExtraItem* cell = CreateCell(d, n, c);
        if (!cell) {
            LogMemoryException("TreeListSetItem", __LINE__);
            return 0;
        }
        // A row has one lParam, so setting it through a cell changes it for the item and all its
        // columns.
        if (tv->mask & TVIF_PARAM) it->lParam = tv->lParam;
        if (tv->mask & TVIF_IMAGE) {
            if (cell->image != tv->iImage) repaint |= d->normalImages != 0;
            cell->image = static_cast<int16_t>(tv->iImage);
            if (tv->iImage == -1) cell->callback |= kCbImage;
            else cell->callback &= ~kCbImage;
        }
        if (tv->mask & TVIF_TEXT) {
            if (tv->pszText == LPSTR_TEXTCALLBACKW) {
                delete[] cell->text;
                cell->text = nullptr;
                cell->textLength = 0;
                cell->callback |= kCbText;
                // The mark sits on the item, so from now on its missing cells ask the parent too,
                // and cells created later start with the callback bit.
                it->mark |= kMarkParentText;
            } else if (tv->pszText) {
                if (!StoreText(cell, tv->pszText)) {
                    LogMemoryException("TreeListSetItem", __LINE__);
                    return 0;
                }
                // A text stored for an item marked as parent-supplied counts as cached. Listing
                // the item here lets TreeListTrimTextCache drop the text later and have it asked
                // for again.
                if (it->mark & kMarkParentText) d->textCache.insert(n);
                cell->callback &= ~kCbText;
                cell->textWidth = 0;
            }
            repaint = true;
        }
        if (tv->mask & TVIF_STATE) {
            uint32_t own = (cell->state & ~tv->stateMask) | (tv->state & tv->stateMask);
            uint32_t changed = (cell->state ^ own);
            cell->state = static_cast<uint16_t>(own & ~0xE2u);
            if (changed & (TVIS_DROPHILITED | TVIS_BOLD)) {
                cell->textWidth = 0;
                repaint = true;
            }
            // Selection and expansion are compared with the item's state, not the cell's, since
            // they are carried out on the item.
            uint32_t itemChanged = (it->state ^ tv->state) & tv->stateMask;
            if ((itemChanged & TVIS_EXPANDED) && it->firstChild) {
                if (TreeListExpandItem(d, n, 0) != 0) return 0;
                if (!Item(d, n)) return 0;
            }
            it = Item(d, n);
            if (itemChanged & TVIS_SELECTED) {
                if (tv->state & TVIS_SELECTED) {
                    // Without TLS_EX_CELLSELECT a selection made through any cell lands on column
                    // 0.
                    uint32_t col = (d->exStyle & TLS_EX_CELLSELECT) ? c : 0;
                    if (!TreeListSelectItem(d, n, col, 0) || !Item(d, n)) return 0;
                } else if (d->exStyle & TLS_EX_MULTISELECT) {
                    if (d->caretItem == n) d->caretItem = d->caretColumn = 0;
                    TreeListToggleSelect(d, n, 0);
                } else if (d->caretItem == n) {
                    d->caretItem = d->caretColumn = 0;
                    Item(d, n)->state &= ~TVIS_SELECTED;
                    if (d->selectedCount) --d->selectedCount;
                }
            }
        }
        if (repaint) TreeListInvalidateCell(d, n, c);
        return Item(d, n) ? 1 : 0;
    }

    if (tv->mask & TVIF_PARAM) it->lParam = tv->lParam;
    if (tv->mask & TVIF_IMAGE) {
        // A new normal image does not repaint a selected item; the selected image, handled next,
        // repaints in just that case.
        if (it->image != tv->iImage && !(it->state & TVIS_SELECTED)) repaint |= d->normalImages != 0;
        it->image = static_cast<int16_t>(tv->iImage);
        if (tv->iImage == -1) it->callback |= kCbImage;
        else it->callback &= ~kCbImage;
    }
    if (tv->mask & TVIF_SELECTEDIMAGE) {
        it->selectedImage = static_cast<int16_t>(tv->iSelectedImage);
        if (tv->iSelectedImage == -1) it->callback |= kCbSelImage;
        else it->callback &= ~kCbSelImage;
        repaint |= (it->state & TVIS_SELECTED) != 0;
    }
    if (tv->mask & TVIF_CHILDREN) {
        int v = tv->cChildren;
        // -1 leaves the button to the parent, and 1 shows it whether or not children exist. 0
        // hides it and sets kMarkChildrenFollow. Other values set that mark too, with the button
        // on if the item has a child now and off if not.
        if (v == -1) {
            it->callback |= kCbChildren;
            it->mark &= ~kMarkChildrenFollow;
        } else if (v == 1) {
            it->callback &= ~kCbChildren;
            it->mark |= kMarkButton;
        } else if (v != 0 && it->firstChild) {
            it->callback &= ~kCbChildren;
            it->mark |= kMarkChildrenFollow | kMarkButton;
        } else {
            it->callback &= ~kCbChildren;
            it->mark = static_cast<uint8_t>((it->mark | kMarkChildrenFollow) & ~kMarkButton);
        }
        repaint = true;
    }
    if (tv->mask & TVIF_TEXT) {
        if (tv->pszText == LPSTR_TEXTCALLBACKW) {
            delete[] it->text;
            it->text = nullptr;
            it->textLength = 0;
            it->callback |= kCbText;
            it->mark |= kMarkParentText;
        } else if (tv->pszText) {
            if (!StoreText(it, tv->pszText)) {
                LogMemoryException("TreeListSetItem", __LINE__);
                return 0;
            }
            if (it->mark & kMarkParentText) d->textCache.insert(n);
            it->callback &= ~kCbText;
            it->textWidth = 0;
        }
        repaint = true;
    }
    if (tv->mask & TVIF_STATE) {
        uint32_t mask = tv->stateMask;
        // Under TVS_SINGLEEXPAND the expanded bit is taken out of the mask, so a state change
        // cannot expand or collapse the item.
        if (d->style & TVS_SINGLEEXPAND) mask &= ~TVIS_EXPANDED;
        uint32_t old = it->state;
        uint32_t next = (old & ~mask) | (tv->state & mask);
        uint32_t changed = old ^ next;
        // Selection and expansion go through their own routines below.
        next = (next & ~(TVIS_SELECTED | TVIS_EXPANDED)) | (old & (TVIS_SELECTED | TVIS_EXPANDED));
        // Without children there is nothing for TreeListExpandItem to do, so the bit is flipped
        // directly to the requested value.
        if ((changed & TVIS_EXPANDED) && !it->firstChild) next ^= TVIS_EXPANDED;
        it->state = static_cast<uint16_t>(next);
        if (changed & TVIS_STATEIMAGEMASK) {
            // With TLS_EX_CHECKBIT bit 0x1000 alone decides. Otherwise the state image number in
            // bits 12 to 15 must be 2: state 0x2000 counts as checked and 0x1000 does not.
            bool checked = (d->exStyle & TLS_EX_CHECKBIT) ? (next & 0x1000) != 0 : ((next >> 12) & 0xF) == 2;
            if (checked) d->checkedItem = n;
            else if (d->checkedItem == n) d->checkedItem = 0;
            repaint = true;
        }
        if (changed & (TVIS_DROPHILITED | TVIS_BOLD)) {
            it->textWidth = 0;
            repaint = true;
        }
        if (changed & TVIS_SELECTED) {
            if (tv->state & TVIS_SELECTED) {
                if (!TreeListSelectItem(d, n, 0, 0) || !Item(d, n)) return 0;
            } else if (d->exStyle & TLS_EX_MULTISELECT) {
                if (d->caretItem == n) d->caretItem = d->caretColumn = 0;
                TreeListToggleSelect(d, n, 0);
            } else if (d->caretItem == n) {
                d->caretItem = d->caretColumn = 0;
                Item(d, n)->state &= ~TVIS_SELECTED;
                if (d->selectedCount) --d->selectedCount;
            }
        }
        it = Item(d, n);
        if (!it) return 0;
        if ((changed & TVIS_EXPANDED) && it->firstChild) {
            // Action 2 expands and 1 collapses; 0x80 is added when both the mask and the state ask
            // for a partial expansion.
            uint32_t action = (tv->state & TVIS_EXPANDED) ? 2 : 1;
            if ((mask & TVIS_EXPANDPARTIAL) && (tv->state & TVIS_EXPANDPARTIAL)) action |= 0x80;
            if (TreeListExpandItem(d, n, action) != 0) return 0;
        }
        repaint = true;
    }
    if (!Item(d, n)) return 0;
    if (repaint) TreeListInvalidateCell(d, n, 0);
    return 1;
}

// Reports just a colour set on this very cell; TL_NOCOLOR means there is none. Unlike
// TreeListGetItem it does not create a missing cell.
COLORREF TreeListGetCellColor(TreeListData* d, uint32_t n, uint32_t c, bool background) {
    BaseItem* it = Item(d, n);
    if (!it) return TL_NOCOLOR;
    uint8_t flag = background ? kMarkBkColor : kMarkTextColor;
    if (c == 0) return (it->mark & flag) ? COLORREF(background ? COLORREF(it->bkColor) : COLORREF(it->textColor)) : TL_NOCOLOR;
    ExtraItem* cell = Cell(d, n, c);
    if (!cell || !(cell->mark & flag)) return TL_NOCOLOR;
    return background ? COLORREF(cell->bkColor) : COLORREF(cell->textColor);
}

// Sets an own colour, or removes it when color is TL_NOCOLOR, and returns the previous one.
// TL_NOCOLOR is also the result for a bad item or column or for lack of memory, so it does not
// prove that the call worked.
COLORREF TreeListSetCellColor(TreeListData* d, uint32_t n, uint32_t c, COLORREF color, bool background) {
    BaseItem* it = Item(d, n);
    if (!it) return TL_NOCOLOR;
    uint8_t flag = background ? kMarkBkColor : kMarkTextColor;
    // Works on local copies that the callers write back, because members of packed records cannot
    // be bound to references. The flag in mark decides whether the colour counts; on removal the
    // slot keeps its old value.
    auto apply = [&](uint8_t& mark, uint32_t& slot) {
        COLORREF previous = (mark & flag) ? slot : TL_NOCOLOR;
        if (color == TL_NOCOLOR) {
            mark &= ~flag;
        } else {
            slot = color;
            mark |= flag;
        }
        return previous;
    };
    // Column 255 colours the whole row: first each cell from column 1 up, then column 0, whose
    // previous colour is returned. If a cell cannot be made, the columns before it keep the new
    // colour.
    if (c == 255) {
        for (uint32_t col = 1; col < d->columnCount; ++col) {
            ExtraItem* cell = CreateCell(d, n, col);
            if (!cell) return TL_NOCOLOR;
            uint32_t slot = background ? cell->bkColor : cell->textColor;
            uint8_t mark = cell->mark;
            apply(mark, slot);
            cell->mark = mark;
            if (background) cell->bkColor = slot;
            else cell->textColor = slot;
        }
        c = 0;
    }
    if (c == 0) {
        uint32_t slot = background ? it->bkColor : it->textColor;
        uint8_t mark = it->mark;
        COLORREF previous = apply(mark, slot);
        it->mark = mark;
        if (background) it->bkColor = slot;
        else it->textColor = slot;
        if (previous != color) TreeListInvalidateRow(d, n);
        return previous;
    }
    if (c >= d->columnCount) return TL_NOCOLOR;
    ExtraItem* cell = CreateCell(d, n, c);
    if (!cell) return TL_NOCOLOR;
    uint32_t slot = background ? cell->bkColor : cell->textColor;
    uint8_t mark = cell->mark;
    COLORREF previous = apply(mark, slot);
    cell->mark = mark;
    if (background) cell->bkColor = slot;
    else cell->textColor = slot;
    if (previous != color) TreeListInvalidateCell(d, n, c);
    return previous;
}

// Forgets cached parent texts of items that are out of view, or of all items when asked. Row
// numbers count from 1 and 0 means not shown. With firstRow 10 and wholeRows 5, rows 11 to 16
// stay, the sixth being the one that may be partly visible.
void TreeListTrimTextCache(TreeListData* d, bool all) {
    for (auto iter = d->textCache.begin(); iter != d->textCache.end();) {
        uint32_t n = *iter;
        BaseItem* it = Item(d, n);
        bool drop = all || !it || it->row == 0 || it->row - 1 < d->firstRow ||
                    it->row - 1 - d->firstRow > d->wholeRows;
        if (!drop) {
            ++iter;
            continue;
        }
        if (it) {
            delete[] it->text;
            it->text = nullptr;
            it->textLength = 0;
            it->textWidth = 0;
            // Restores the callback bit so that FetchText asks again. The cells need no such bit,
            // since for this item a missing cell already means asking the parent.
            it->callback |= kCbText;
            for (uint32_t c = 1; c < 32; ++c) DeleteCell(d, n, c);
        }
        iter = d->textCache.erase(iter);
    }
}

}  // namespace treelist
