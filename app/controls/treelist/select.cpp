// Caret, selection, expansion and the marks the painting shows.
#include <vector>

#include "controls/treelist/treelist_internal.h"

namespace treelist {

namespace {

// Column 0 answers with the item's own state. For other columns the bits in 0xE2 come from the
// item, the rest from the cell; without a cell, only the item's 0x11 bits fill in. Item 0x33 with
// cell 0x0F gives 0x22 | 0x0D = 0x2F; with no cell it gives 0x33.
uint32_t NotifyState(TreeListData* d, uint32_t n, uint32_t c) {
    BaseItem* it = Item(d, n);
    if (!it) return 0;
    if (c == 0) return it->state;
    ExtraItem* cell = Cell(d, n, c);
    return (it->state & 0xE2) | ((cell ? cell->state : (it->state & 0x11)) & ~0xE2u);
}

// The column travels in cChildren. For an item that does not exist (0, or deleted meanwhile) state
// and lParam keep what tv held before.
void FillItem(TreeListData* d, TVITEMW& tv, uint32_t n, uint32_t c, uint32_t mask) {
    tv.mask = mask;
    tv.hItem = n;
    tv.stateMask = 0xFFFFFFFF;
    if (BaseItem* it = Item(d, n)) {
        tv.state = NotifyState(d, n, c);
        tv.lParam = it->lParam;
    }
    tv.cChildren = static_cast<int32_t>(c);
}

void RepaintSelection(TreeListData* d, uint32_t n, uint32_t c) {
    if (d->exStyle & (TLS_EX_CELLSELECT | TLS_EX_FULLROWSELECT)) TreeListInvalidateRow(d, n);
    else TreeListInvalidateCell(d, n, c);
}

}  // namespace

// Moves the caret to a cell; item 0 leaves no caret. Returns 0 when refused or failed, 1 when
// done, and 2 when the single-expand step ran too. In multi-select, flag 0x8000 drops the other
// selected items and 0x4000 takes the item out of the selection while still making it the caret.
int TreeListSelectItem(TreeListData* d, uint32_t item, uint32_t column, uint32_t flags) {
    if ((column && column >= d->columnCount) || item > d->itemCapacity) return 0;
    if (item && !Item(d, item)) return 0;
    bool multi = d->exStyle & TLS_EX_MULTISELECT;
    // The same caret cell again sends no notification, unless multi-select has more than one item
    // selected: then the click may still have to reduce the selection.
    if (item == d->caretItem && column == d->caretColumn && (d->selectedCount <= 1 || !multi)) return 1;
    uint32_t oldCaret = d->caretItem, oldColumn = d->caretColumn;
    bool replaceOld = true;
    if (multi) {
        // Without 0x8000 the old caret item stays selected and is only repainted, since the caret
        // leaves it.
        if (!(flags & 0x8000)) {
            if (oldCaret) RepaintSelection(d, oldCaret, oldColumn);
            replaceOld = false;
        } else if (d->selectedCount > 1) {
            // Walk every item: with no caret (after a Ctrl+click took it out)
            // stopping at one selected item would keep a stray selection.
            for (uint32_t n = d->itemCapacity; n >= 1 && d->selectedCount > 0; --n) {
                BaseItem* it = Item(d, n);
                // The old caret is left for the deselection further down, as TreeListToggleSelect
                // refuses the caret item. The new item is skipped because it is to end up selected
                // anyway.
                if (it && (it->state & TVIS_SELECTED) && n != oldCaret && n != item) {
                    TreeListToggleSelect(d, n, 0);
                }
            }
        }
    }
    NMTREEVIEWW nm;
    // The two selection flags steer this function only and are stripped from what the parent sees.
    nm.action = flags & ~0xC000u;
    FillItem(d, nm.itemOld, oldCaret, oldColumn, 0x801C);
    FillItem(d, nm.itemNew, item, column, 0x801C);
    if (SendNotify(d, &nm.hdr, TVN_SELCHANGINGW)) return 0;
    // The handler may have deleted the item, so it is looked up again before its state is touched.
    if (item && !Item(d, item)) return 0;

    // Reads the caret afresh instead of using oldCaret, because the handler may have moved or
    // cleared it.
    if (replaceOld && d->caretItem) {
        uint32_t old = d->caretItem;
        if ((d->exStyle & TLS_EX_FULLROWSELECT) || d->caretColumn) TreeListInvalidateRow(d, old);
        else TreeListInvalidateCell(d, old, 0);
        if (BaseItem* it = Item(d, old); it && (it->state & TVIS_SELECTED)) {
            it->state &= ~TVIS_SELECTED;
            if (d->selectedCount) --d->selectedCount;
        }
        d->caretItem = d->caretColumn = 0;
    } else if (!replaceOld) {
        d->caretItem = d->caretColumn = 0;
    }
    if (item) {
        BaseItem* it = Item(d, item);
        if (flags & 0x4000) {
            if (it->state & TVIS_SELECTED) {
                it->state &= ~TVIS_SELECTED;
                if (d->selectedCount) --d->selectedCount;
            }
        } else if (!(it->state & TVIS_SELECTED)) {
            // The count changes only when the bit does, so that selectedCount stays the number of
            // items carrying TVIS_SELECTED.
            it->state |= TVIS_SELECTED;
            ++d->selectedCount;
        }
        // Columns from 1 on need a cell record of their own; column 0 lives in the item.
        if (column >= 1 && !CreateCell(d, item, column)) {
            LogMemoryException("TreeListSelectItem", __LINE__);
            return 0;
        }
        RepaintSelection(d, item, column);
        d->caretItem = item;
        d->caretColumn = column;
    }
    // Filled again so that TVN_SELCHANGEDW carries the states after the change, where
    // TVN_SELCHANGINGW carried those before it.
    FillItem(d, nm.itemOld, oldCaret, oldColumn, 0x801C);
    FillItem(d, nm.itemNew, item, column, 0x801C);
    SendNotify(d, &nm.hdr, TVN_SELCHANGEDW);

    if (!(d->style & TVS_SINGLEEXPAND)) {
        if ((d->style & TVS_SHOWSELALWAYS) && d->caretItem) TreeListEnsureVisible(d, d->caretItem, int32_t(d->caretColumn));
        return 1;
    }
    NMTREEVIEWW se;
    FillItem(d, se.itemNew, item, 0, 0x1C);
    FillItem(d, se.itemOld, oldCaret, 0, 0x1C);
    LRESULT answer = SendNotify(d, &se.hdr, TVN_SINGLEEXPAND);
    // Chains up to the common ancestor, the deeper one stepping up first.
    std::vector<uint32_t> expandChain, collapseChain;
    // A missing item counts as 0 with level -1, so chains without a common ancestor both end at 0.
    // Say new item 7 (level 2) lies under 5 (level 1) under 1 (level 0), and old caret 4 (level 1)
    // also under 1: the expand chain becomes 7, 5, the collapse chain 4, and both stop at 1, which
    // is in neither.
    uint32_t a = Item(d, item) ? item : 0, b = Item(d, oldCaret) ? oldCaret : 0;
    auto level = [d](uint32_t n) { return n ? int(Item(d, n)->level) : -1; };
    while (a != b) {
        if (level(a) >= level(b)) {
            expandChain.push_back(a);
            a = Item(d, a)->parent;
        } else {
            collapseChain.push_back(b);
            b = Item(d, b)->parent;
        }
    }
    // Bit 2 of the answer suppresses the expansion, bit 1 the collapse. Expansion runs from the
    // outermost item inwards, so that an item can have its row before its own turn comes.
    if (!(answer & 2)) {
        for (auto it = expandChain.rbegin(); it != expandChain.rend(); ++it) {
            BaseItem* x = Item(d, *it);
            if (x && !(x->state & TVIS_EXPANDED)) TreeListExpandItem(d, *it, 2);
        }
    }
    if (!(answer & 1)) {
        for (uint32_t n : collapseChain) {
            BaseItem* x = Item(d, n);
            if (x && (x->state & TVIS_EXPANDED)) TreeListExpandItem(d, n, 1);
        }
    }
    if ((d->style & TVS_SHOWSELALWAYS) && d->caretItem) TreeListEnsureVisible(d, d->caretItem, int32_t(d->caretColumn));
    return 2;
}

// Flips the selection of one item without moving the caret. The caret item is refused with 0; its
// selection changes through TreeListSelectItem.
int TreeListToggleSelect(TreeListData* d, uint32_t item, uint32_t flags) {
    BaseItem* it = Item(d, item);
    if (!it || item == d->caretItem) return 0;
    NMTREEVIEWW nm;
    nm.action = flags;
    FillItem(d, nm.itemNew, item, 0, 0x801C);
    if (SendNotify(d, &nm.hdr, TVN_SELCHANGINGW)) return 0;
    // The pointer from before the notification is not reused: the handler may have deleted the
    // item.
    it = Item(d, item);
    if (!it) return 0;
    it->state ^= TVIS_SELECTED;
    if (it->state & TVIS_SELECTED) ++d->selectedCount;
    else if (d->selectedCount) --d->selectedCount;
    FillItem(d, nm.itemNew, item, 0, 0x801C);
    SendNotify(d, &nm.hdr, TVN_SELCHANGEDW);
    // An item with row 0 is not shown and needs no repaint.
    if (Item(d, item) && Item(d, item)->row) {
        if (d->exStyle & TLS_EX_FULLROWSELECT) TreeListInvalidateRow(d, item);
        else TreeListInvalidateCell(d, item, 0);
    }
    return 1;
}

// Returns 0 when done, 1 when the parent vetoed, and -1 when the item does not exist, so callers
// test for 0 as success. The low four bits of the action are the code: 1 collapses, 2 expands, 0
// toggles.
int TreeListExpandItem(TreeListData* d, uint32_t item, uint32_t action) {
    BaseItem* it = Item(d, item);
    if (!it) return -1;
    uint32_t code = action & 0xF;
    if (code == 0) {
        // A partially expanded item toggles to expand, not to collapse.
        code = ((it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL)) ? 1 : 2;
    }
    NMTREEVIEWW nm;
    nm.action = code;
    nm.itemNew.mask = 0x1C;
    nm.itemNew.hItem = item;
    nm.itemNew.state = it->state;
    nm.itemNew.lParam = it->lParam;
    if (SendNotify(d, &nm.hdr, TVN_ITEMEXPANDINGW)) return 1;
    it = Item(d, item);
    if (!it) return -1;
    uint16_t old = it->state;
    if (code == 1) {
        it->state &= ~TVIS_EXPANDED;
    } else if (!(it->state & TVIS_EXPANDED)) {
        it->state |= TVIS_EXPANDED;
    }
    // Collapsing or freshly expanding takes the partial bit from the action: 0x82 on a collapsed
    // item sets both bits, 1 clears both. Expanding an item that is already expanded leaves the
    // partial bit as it was.
    if (!(code == 2 && (old & TVIS_EXPANDED))) {
        it->state = static_cast<uint16_t>((it->state & ~TVIS_EXPANDPARTIAL) | (action & 0x80));
    }
    it->state |= static_cast<uint16_t>(action & 0xFF70 & ~0x80u);
    // Compares the whole state, so a bit added from the action also counts as a change. Action 2
    // on an expanded item changes nothing and ends in a mere repaint.
    bool changed = it->state != old;
    if (changed && it->row) {
        if (code == 2) {
            // Descendants get their rows from the rebuild.
            for (uint32_t n = it->firstChild; n;) {
                BaseItem* x = Item(d, n);
                x->row = 0;
                if (x->firstChild) {
                    n = x->firstChild;
                    continue;
                }
                while (n && n != item && !Item(d, n)->nextSibling) n = Item(d, n)->parent;
                if (!n || n == item) break;
                n = Item(d, n)->nextSibling;
            }
        }
        TreeListRebuildRows(d, item);
    }
    nm.itemNew.state = it->state;
    SendNotify(d, &nm.hdr, TVN_ITEMEXPANDEDW);
    it = Item(d, item);
    if (!it) return 0;
    // Set only after the notification, so on a first expansion the handler is given a state
    // without this bit.
    if (code == 2) it->state |= TVIS_EXPANDEDONCE;
    // A caret left without a row by the collapse moves to its nearest ancestor that still has one.
    // Flags 0 mean that in multi-select the hidden item stays selected.
    if (code == 1 && changed && d->caretItem) {
        BaseItem* caret = Item(d, d->caretItem);
        if (caret && !caret->row) {
            uint32_t n = caret->parent;
            while (n && !Item(d, n)->row) n = Item(d, n)->parent;
            if (n) TreeListSelectItem(d, n, d->caretColumn, 0);
        }
    }
    if (!changed) TreeListInvalidateCell(d, item, 0);
    return 0;
}

// Bit 0x20000000 starts at the parent, 0x80000000 repeats a collapse or expand on each ancestor,
// and 0x10000000 passes the message on to the children of the last item handled.
// TreeListExpandItem's 0 for success becomes 1 here.
LRESULT TreeListExpandMessage(TreeListData* d, uint32_t wParam, uint32_t item) {
    LRESULT result = 0;
    uint32_t n = item;
    if (wParam & 0x20000000) {
        BaseItem* it = Item(d, n);
        if (!it || !it->parent) return 1;
        n = it->parent;
    }
    uint32_t code = wParam & 0xF;
    uint32_t last = n;
    for (uint32_t cur = n; cur;) {
        BaseItem* it = Item(d, cur);
        if (!it) return 0;
        last = cur;
        if (code == 2) {
            if ((it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL)) {
                result = 1;
            } else if (it->state & TVIS_EXPANDED) {
                // Partially expanded.
                if (!(wParam & TVE_EXPANDPARTIAL)) result = TreeListExpandItem(d, cur, 2) == 0 ? 1 : 0;
                else result = 1;
            } else {
                // The action is 0x82 for a partial expansion, but plain 2 when 0x40000000 is set
                // as well.
                uint32_t action = 2 | ((wParam & TVE_EXPANDPARTIAL) && !(wParam & 0x40000000) ? 0x80 : 0);
                result = TreeListExpandItem(d, cur, action) == 0 ? 1 : 0;
            }
        } else if (code == 1) {
            if (it->state & TVIS_EXPANDED) {
                result = TreeListExpandItem(d, cur, 1) == 0 ? 1 : 0;
            } else {
                it->state &= ~TVIS_EXPANDPARTIAL;
                result = 1;
            }
            if (wParam & TVE_COLLAPSERESET) {
                // Looked up again because the collapse notifies the parent, whose handler may
                // delete the item.
                if (BaseItem* x = Item(d, cur)) x->state &= ~TVIS_EXPANDEDONCE;
                TreeListDeleteItem(d, cur, 2);
            }
        } else if (code == 3) {
            result = TreeListExpandItem(d, cur, 0) == 0 ? 1 : 0;
        } else {
            return 0;
        }
        if (!(wParam & 0x80000000) || (code != 1 && code != 2)) break;
        BaseItem* again = Item(d, cur);
        cur = again ? again->parent : 0;
    }
    if (wParam & 0x10000000) {
        // The upward bits are removed, or every child would lead back to its ancestors. 0x10000000
        // stays, so each child passes the message on to its own children.
        uint32_t childMessage = wParam & ~(0x80000000u | 0x20000000u | 0x8u);
        BaseItem* it = Item(d, last);
        for (uint32_t c = it ? it->firstChild : 0; c;) {
            // The lock is held lockDepth times. Every level is released for the Send, because a
            // thread that needs the lock to answer would otherwise wait for this one; the same
            // number is taken again afterwards.
            int depth = d->lockDepth;
            for (int i = 0; i < depth; ++i) d->lock.unlock();
            d->lockDepth = 0;
            d->window->Send(TVM_EXPAND, childMessage, LPARAM(c));
            for (int i = 0; i < depth; ++i) d->lock.lock();
            d->lockDepth = depth;
            // The child may be gone after the Send; the walk then ends.
            BaseItem* x = Item(d, c);
            c = x ? x->nextSibling : 0;
        }
    }
    return result;
}

// The mark is a real item inserted beside the target and coloured as the mark. Item 0 only removes
// the old mark; otherwise the new item is returned, or 0 on failure.
LRESULT TreeListSetInsertMark(TreeListData* d, uint32_t item, bool before) {
    LRESULT result = 0;
    if (d->insertMarkItem) {
        uint32_t old = d->insertMarkItem;
        // Cleared before the deletion, so that nothing running during it finds a mark that is
        // about to vanish.
        d->insertMarkItem = 0;
        result = TreeListDeleteItem(d, old, 1);
    }
    BaseItem* it = Item(d, item);
    if (!item) return result;
    if (!it) return 0;
    TVINSERTSTRUCTW ins;
    ins.hParent = it->parent ? it->parent : TVI_ROOT;
    // "Before" is expressed as "after the previous sibling": with siblings 3 and 8, before 8 means
    // after 3, and before 3 means TVI_FIRST.
    if (before) ins.hInsertAfter = it->prevSibling ? HTREEITEM(it->prevSibling) : TVI_FIRST;
    else ins.hInsertAfter = item;
    ins.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.iImage = ins.item.iSelectedImage = -2;
    LRESULT n = TreeListInsertItem(d, &ins);
    if (n <= 0) return 0;
    uint32_t mark = static_cast<uint32_t>(n);
    COLORREF color = d->colors[10];
    for (uint32_t c = 1; c < d->columnCount; ++c) {
        if (ExtraItem* cell = CreateCell(d, mark, c)) {
            cell->bkColor = color;
            cell->mark |= kMarkBkColor;
        }
    }
    BaseItem* m = Item(d, mark);
    m->bkColor = color;
    m->mark |= kMarkBkColor;
    d->insertMarkItem = mark;
    return n;
}

// Covers the start item and the siblings after it, with bit 1 of the flags also everything below
// them. Bit 2 deselects instead of selecting. The caret item keeps its state, since
// TreeListToggleSelect refuses it.
LRESULT TreeListSelectBranch(TreeListData* d, uint64_t item, uint32_t flags) {
    if (!(d->exStyle & TLS_EX_MULTISELECT)) return 0;
    uint32_t start = item == TVI_ROOT ? d->firstRoot : static_cast<uint32_t>(item);
    if (!Item(d, start)) return 0;
    bool deselect = flags & 2;
    uint32_t stopParent = Item(d, start)->parent;
    for (uint32_t n = start; n;) {
        BaseItem* it = Item(d, n);
        if (!it) break;
        if (((it->state & TVIS_SELECTED) != 0) == deselect) TreeListToggleSelect(d, n, 0);
        it = Item(d, n);
        if (!it) break;
        if ((flags & 1) && it->firstChild) {
            n = it->firstChild;
            continue;
        }
        // Climbing ends at the parent of the start item. With 4 and 6 under 2 and 9 under 6, the
        // walk from 4 goes 4, 6, 9, climbs to 6, reaches 2 and stops.
        while (n && !Item(d, n)->nextSibling) {
            n = Item(d, n)->parent;
            if (n == stopParent) n = 0;
        }
        if (n) n = Item(d, n)->nextSibling;
    }
    return 1;
}

void TreeListClearHotCell(TreeListData* d) {
    if (BaseItem* it = Item(d, d->hotItem)) {
        it->mark &= ~kMarkHot;
        if (ExtraItem* cell = Cell(d, d->hotItem, d->hotColumn)) cell->mark &= ~kMarkHot;
        TreeListInvalidateCell(d, d->hotItem, d->hotColumn);
    }
    d->hotItem = d->hotColumn = 0;
}

int TreeListSetHotCell(TreeListData* d, int64_t item, int64_t column) {
    // -1 stands for the hot item, or the caret when none is hot. The column tests hotItem too,
    // because a hot column of 0 is a valid value.
    uint32_t n = item == -1 ? (d->hotItem ? d->hotItem : d->caretItem) : static_cast<uint32_t>(item);
    uint32_t c = column == -1 ? (d->hotItem ? d->hotColumn : d->caretColumn) : static_cast<uint32_t>(column);
    if (n == 0) {
        TreeListClearHotCell(d);
        return 1;
    }
    if (!(d->exStyle & TLS_EX_CELLSELECT)) c = 0;
    // With single selection there is no separate hot cell: the caret itself moves, and its result
    // 2 is reported as 1.
    if (!(d->exStyle & TLS_EX_MULTISELECT)) return TreeListSelectItem(d, n, c, 0) ? 1 : 0;
    BaseItem* it = Item(d, n);
    if (!it || (c && c >= d->columnCount)) return 0;
    // Must come before the new fields are stored, since the old mark is found through them.
    TreeListClearHotCell(d);
    if (c == 0) {
        it->mark |= kMarkHot;
    } else if (ExtraItem* cell = CreateCell(d, n, c)) {
        cell->mark |= kMarkHot;
    } else {
        return 0;
    }
    d->hotItem = n;
    d->hotColumn = c;
    // On a selected item the caret follows the hot cell directly, without selection notifications.
    if (it->state & TVIS_SELECTED) {
        TreeListInvalidateRow(d, d->caretItem);
        d->caretItem = n;
        d->caretColumn = c;
        TreeListInvalidateRow(d, n);
    }
    TreeListInvalidateCell(d, n, c);
    return 1;
}

int TreeListSetTrackCell(TreeListData* d, uint32_t item, uint32_t column) {
    if (!(d->exStyle & TLS_EX_CELLSELECT)) column = 0;
    auto clear = [d]() {
        if (BaseItem* old = Item(d, d->trackItem)) {
            old->mark &= ~kMarkTracking;
            if (ExtraItem* cell = Cell(d, d->trackItem, d->trackColumn)) cell->mark &= ~kMarkTracking;
            TreeListInvalidateCell(d, d->trackItem, d->trackColumn);
        }
        d->trackItem = d->trackColumn = 0;
    };
    // A position out of range also clears the current tracking mark, while a missing item within
    // range leaves it in place.
    if ((column && column >= d->columnCount) || item > d->itemCapacity) {
        clear();
        return 0;
    }
    if (item && !Item(d, item)) return 0;
    clear();
    if (!item) return 1;
    if (column == 0) {
        Item(d, item)->mark |= kMarkTracking;
    } else if (ExtraItem* cell = CreateCell(d, item, column)) {
        cell->mark |= kMarkTracking;
    }
    d->trackItem = item;
    d->trackColumn = column;
    TreeListInvalidateCell(d, item, column);
    return 1;
}

}  // namespace treelist
