// Insertion and deletion of items and the row table that follows them.
#include <cstring>
#include <new>

#include "controls/treelist/treelist_internal.h"

namespace treelist {

WCHAR* CopyText(const WCHAR* text, uint32_t* length) {
    size_t n = 0;
    while (text[n] && n < kMaxTextLength) ++n;
    WCHAR* copy = new (std::nothrow) WCHAR[n + 1];
    if (!copy) return nullptr;
    memcpy(copy, text, n * sizeof(WCHAR));
    copy[n] = 0;
    *length = static_cast<uint32_t>(n);
    return copy;
}

uint32_t NextVisible(TreeListData* d, uint32_t n) {
    BaseItem* it = Item(d, n);
    if (!it) return 0;
    if (it->firstChild && (it->state & TVIS_EXPANDED)) return it->firstChild;
    while (it) {
        if (it->nextSibling) return it->nextSibling;
        it = Item(d, it->parent);
    }
    return 0;
}

uint32_t NextPreorder(TreeListData* d, uint32_t n) {
    BaseItem* it = Item(d, n);
    if (!it) return 0;
    if (it->firstChild) return it->firstChild;
    while (it) {
        if (it->nextSibling) return it->nextSibling;
        it = Item(d, it->parent);
    }
    return 0;
}

void ClampFirstRow(TreeListData* d) {
    int64_t limit = int64_t(d->rowCount) - int64_t(d->wholeRows) + 1;
    if (limit < 0) limit = 0;
    if (d->firstRow > limit) SetFirstRow(d, static_cast<uint32_t>(limit));
}

void TreeListRebuildRows(TreeListData* d, uint32_t item) {
    if (!d->rowTable) return;
    uint32_t oldCount = d->rowCount;
    BaseItem* start = Item(d, item);
    uint32_t row;
    uint32_t n;
    if (start && start->row) {
        row = start->row - 1;
        for (uint32_t r = row + 1; r < oldCount; ++r) {
            if (BaseItem* it = Item(d, d->rowTable[r]); it && it->row == r + 1) it->row = 0;
            d->rowTable[r] = 0;
        }
        n = item;
    } else {
        for (uint32_t r = 0; r < oldCount; ++r) {
            if (BaseItem* it = Item(d, d->rowTable[r]); it && it->row == r + 1) it->row = 0;
            d->rowTable[r] = 0;
        }
        row = 0;
        n = d->firstRoot;
        if (!n) {
            d->rowCount = 0;
            d->host->Invalidate(RECT{0, 0, int32_t(d->clientWidth), int32_t(d->clientHeight)}, true);
            if (oldCount) TreeListUpdateVScroll(d);
            return;
        }
    }
    uint32_t startRow = row;
    while (n) {
        BaseItem* it = Item(d, n);
        it->row = row + 1;
        d->rowTable[row++] = n;
        n = NextVisible(d, n);
    }
    d->rowCount = row;
    if (d->fillDepth) {
        d->fillRepaintPending = true;
    } else if (startRow >= d->firstRow) {
        int32_t top = int32_t(d->headerHeight + (startRow - d->firstRow) * d->rowHeight);
        d->host->Invalidate(RECT{0, top, int32_t(d->clientWidth), int32_t(d->clientHeight)}, false);
    }
    if (oldCount != d->rowCount) TreeListUpdateVScroll(d);
}

namespace {

// Links item n into the sibling chain of `parent` directly after `after`
// (0 = first).
void LinkAfter(TreeListData* d, uint32_t n, uint32_t parent, uint32_t after) {
    BaseItem* it = Item(d, n);
    BaseItem* p = Item(d, parent);
    uint32_t next;
    if (after) {
        BaseItem* a = Item(d, after);
        next = a->nextSibling;
        a->nextSibling = n;
    } else {
        next = p ? p->firstChild : d->firstRoot;
        if (p) p->firstChild = n;
        else d->firstRoot = n;
    }
    it->prevSibling = after;
    it->nextSibling = next;
    if (next) Item(d, next)->prevSibling = n;
    else if (p) p->lastChild = n;
    else d->lastRoot = n;
}

uint32_t FirstChildOf(TreeListData* d, uint32_t parent) {
    BaseItem* p = Item(d, parent);
    return p ? p->firstChild : d->firstRoot;
}

uint32_t LastChildOf(TreeListData* d, uint32_t parent) {
    BaseItem* p = Item(d, parent);
    return p ? p->lastChild : d->lastRoot;
}

// Halving search over the siblings for a sorted insertion: the position
// before the first sibling that compares greater or equal. `compare` returns
// new-against-sibling.
template <class Compare>
uint32_t SortedAfter(TreeListData* d, uint32_t parent, Compare compare) {
    uint32_t count = 0;
    for (uint32_t s = FirstChildOf(d, parent); s; s = Item(d, s)->nextSibling) ++count;
    uint32_t lo = 0, hi = count;
    uint32_t loItem = FirstChildOf(d, parent);  // sibling at index lo
    uint32_t afterItem = 0;                     // sibling at index lo - 1
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t s = loItem;
        uint32_t before = afterItem;
        for (uint32_t i = lo; i < mid; ++i) {
            before = s;
            s = Item(d, s)->nextSibling;
        }
        int c = compare(s);
        if (c <= 0) {
            hi = mid;
        } else {
            lo = mid + 1;
            afterItem = s;
            loItem = Item(d, s)->nextSibling;
        }
        (void)before;
    }
    return afterItem;
}

}  // namespace

LRESULT TreeListInsertItem(TreeListData* d, const TVINSERTSTRUCTW* ins) {
    if (d->sortRunning || !ins || d->tablesDropped) return 0;
    uint32_t parent = 0;
    if (ins->hParent != 0 && ins->hParent != TVI_ROOT) {
        if (!Item(d, ins->hParent)) return 0;
        parent = static_cast<uint32_t>(ins->hParent);
    }
    const HTREEITEM where = ins->hInsertAfter;
    const TVITEMW& src = ins->item;
    if (where == TVI_SORTEX && src.hItem == 0) return 0;
    if (where == TVI_ROOT) parent = 0;

    uint32_t n = d->lastItem + 1;
    BaseItem* rec;
    try {
        // Growing the tables leaves the item store where it is.
        rec = d->itemStore.At(n - 1);
        if (d->itemStore.Capacity() > d->itemCapacity) GrowTables(d);
    } catch (const std::bad_alloc&) {
        DropTables(d);
        LogMemoryException("TreeListInsertItem", __LINE__);
        return -1;
    }
    memset(static_cast<void*>(rec), 0, sizeof(BaseItem) + d->userDataSize);
    rec->image = -2;
    rec->selectedImage = -2;

    if (src.mask & TVIF_STATE) rec->state = static_cast<uint16_t>(src.state & src.stateMask);
    else if ((d->style & TVS_CHECKBOXES) && !(d->exStyle & TLS_EX_CHECKBIT)) rec->state = 0x1000;
    if (src.mask & TVIF_PARAM) rec->lParam = src.lParam;
    if (src.mask & TVIF_IMAGE) {
        rec->image = static_cast<int16_t>(src.iImage);
        if (src.iImage == -1) rec->callback |= kCbImage;
    }
    if (src.mask & TVIF_SELECTEDIMAGE) {
        rec->selectedImage = static_cast<int16_t>(src.iSelectedImage);
        if (src.iSelectedImage == -1) rec->callback |= kCbSelImage;
    }
    if (src.mask & TVIF_CHILDREN) {
        if (src.cChildren == -1) rec->callback |= kCbChildren;
        else if (src.cChildren == 1) rec->mark |= kMarkButton;
        else if (src.cChildren != 0) rec->mark |= kMarkChildrenFollow;
    } else {
        rec->mark |= kMarkChildrenFollow;
    }
    if (d->style & TVS_SINGLEEXPAND) rec->state &= ~TVIS_EXPANDED;
    if ((src.mask & TVIF_TEXT) && src.pszText == LPSTR_TEXTCALLBACKW) {
        rec->callback |= kCbText;
        rec->mark |= kMarkParentText;
    } else if ((src.mask & TVIF_TEXT) && src.pszText) {
        uint32_t length = 0;
        WCHAR* text = CopyText(src.pszText, &length);
        if (!text) {
            memset(static_cast<void*>(rec), 0, sizeof(BaseItem));
            LogMemoryException("TreeListInsertItem", __LINE__);
            return -1;
        }
        rec->text = text;
        rec->textLength = static_cast<uint16_t>(length);
    }
    d->lastItem = n;
    // Entered now so that the linking helpers can reach it; the parent sees
    // it only after the sorted search below (insertions are refused then).
    d->itemTable[n] = rec;

    // Resolve the position.
    uint32_t after = 0;
    if (where == TVI_FIRST) {
        after = 0;
    } else if (where == TVI_LAST || where == TVI_ROOT) {
        after = LastChildOf(d, parent);
    } else if (where == TVI_AFTER_PARENT || where == TVI_BEFORE_PARENT) {
        BaseItem* p = Item(d, parent);
        if (p) {
            uint32_t anchor = parent;
            parent = p->parent;
            after = where == TVI_AFTER_PARENT ? LastChildOf(d, parent) : Item(d, anchor)->prevSibling;
        } else {
            after = LastChildOf(d, 0);
        }
    } else if (where == TVI_SORT || where == TVI_SORTEX) {
        const WCHAR* newText = rec->text ? rec->text : u"";
        LPARAM newData = rec->lParam;
        auto routine = reinterpret_cast<PFNTLINSERTCOMPARE>(static_cast<uintptr_t>(src.hItem));
        d->sortRunning = true;
        after = SortedAfter(d, parent, [&](uint32_t sibling) {
            uint32_t length = 0;
            const WCHAR* text = FetchText(d, sibling, 0, 0, &length);
            BaseItem* s = Item(d, sibling);
            BaseItem* self = Item(d, n);
            const WCHAR* mine = self && self->text ? self->text : newText;
            if (where == TVI_SORT) return CompareNoCase(mine, text ? text : u"");
            d->sortRunning = true;
            int depth = d->lockDepth;
            for (int i = 0; i < depth; ++i) d->lock.unlock();
            d->lockDepth = 0;
            int c = routine(d->window, sibling, text ? text : u"", mine, s ? s->lParam : 0, newData);
            for (int i = 0; i < depth; ++i) d->lock.lock();
            d->lockDepth = depth;
            return c;
        });
        d->sortRunning = false;
        rec = Item(d, n);
    } else if (where >= TVI_AFTER_CHILD && where <= TVI_AFTER_CHILD + 0xFFFFF) {
        uint32_t index = static_cast<uint32_t>(where - TVI_AFTER_CHILD);
        after = 0;
        for (uint32_t s = FirstChildOf(d, parent), i = 0; s && i < index; ++i) {
            after = s;
            s = Item(d, s)->nextSibling;
        }
    } else {
        BaseItem* a = Item(d, where);
        after = (a && a->parent == parent && where != n) ? static_cast<uint32_t>(where) : LastChildOf(d, parent);
    }

    BaseItem* p = Item(d, parent);
    bool parentHadChildren = p ? p->firstChild != 0 : true;
    rec->parent = parent;
    rec->level = p ? static_cast<uint16_t>(p->level + 1) : 0;
    if (p && (p->mark & kMarkChildrenFollow)) p->mark |= kMarkButton;
    LinkAfter(d, n, parent, after);
    ++d->itemCount;

    if (!p || !parentHadChildren || (p->state & TVIS_EXPANDED)) {
        BaseItem* prev = Item(d, rec->prevSibling);
        if (prev) {
            if (prev->row) TreeListRebuildRows(d, rec->prevSibling);
        } else if (p) {
            if (p->row) TreeListRebuildRows(d, parent);
        } else {
            TreeListRebuildRows(d, 0);
        }
    }
    if (rec->state & TVIS_SELECTED) {
        // Selected through the normal path, so the count and notifications follow.
        Item(d, n)->state &= ~TVIS_SELECTED;
        TreeListSelectItem(d, n, 0, 0);
    }
    if (n % 10001 == 0) StoreMaintenance(d);
    return n;
}

void FreeItemCells(TreeListData* d, uint32_t n) {
    for (uint32_t c = 1; c < d->columnCount; ++c) DeleteCell(d, n, c);
}

namespace {

int DeleteOne(TreeListData* d, uint32_t n, int mode) {
    if (!Item(d, n)) return 0;
    // Children first, last child first.
    for (uint32_t guard = 0; guard < 0x7FFFFFFF; ++guard) {
        BaseItem* it = Item(d, n);
        if (!it || !it->lastChild) break;
        if (!DeleteOne(d, it->lastChild, 0)) break;
    }
    if (!Item(d, n)) return 1;
    if (n == d->caretItem) {
        BaseItem* it = Item(d, n);
        NMTREEVIEWW nm;
        nm.action = 0;
        nm.itemOld.mask = 0x801C;
        nm.itemOld.hItem = n;
        nm.itemOld.state = it->state & ~TVIS_SELECTED;
        nm.itemOld.stateMask = 0xFFFFFFFF;
        nm.itemOld.lParam = it->lParam;
        nm.itemOld.cChildren = 0;
        nm.itemNew.mask = 0x801C;
        d->caretItem = 0;
        d->caretColumn = 0;
        SendNotify(d, &nm.hdr, TVN_SELCHANGEDW);
        if (!Item(d, n)) return 1;
    }
    {
        BaseItem* it = Item(d, n);
        NMTREEVIEWW nm;
        nm.itemOld.mask = 0x1C;
        nm.itemOld.hItem = n;
        nm.itemOld.state = it->state;
        nm.itemOld.lParam = it->lParam;
        SendNotify(d, &nm.hdr, TVN_DELETEITEMW);
    }
    BaseItem* it = Item(d, n);
    if (!it) return 1;
    if (d->trackItem == n) d->trackItem = d->trackColumn = 0;
    if (d->insertMarkItem == n) d->insertMarkItem = 0;
    if (d->checkedItem == n) d->checkedItem = 0;
    if (d->hotItem == n) d->hotItem = d->hotColumn = 0;

    uint32_t prev = it->prevSibling, next = it->nextSibling, parent = it->parent;
    BaseItem* p = Item(d, parent);
    if (BaseItem* ps = Item(d, prev)) ps->nextSibling = next;
    else if (p) p->firstChild = next;
    else d->firstRoot = next;
    if (BaseItem* ns = Item(d, next)) ns->prevSibling = prev;
    else if (p) p->lastChild = prev;
    else d->lastRoot = prev;
    if (p && !p->firstChild) p->mark &= ~kMarkButton;

    bool hadRow = it->row != 0;
    bool selected = it->state & TVIS_SELECTED;
    FreeItemCells(d, n);
    d->itemTable[n] = nullptr;
    delete[] it->text;
    it->text = nullptr;

    if (mode == 1) {
        if (prev) {
            if (hadRow) TreeListRebuildRows(d, prev);
        } else if (p) {
            if (p->row) TreeListRebuildRows(d, parent);
        } else {
            TreeListRebuildRows(d, 0);
        }
    }
    if (selected && d->selectedCount) --d->selectedCount;
    memset(static_cast<void*>(it), 0, sizeof(BaseItem) + d->userDataSize);
    --d->itemCount;
    if (mode == 1) ClampFirstRow(d);
    return 1;
}

void ClearAll(TreeListData* d) {
    for (uint32_t n = 1; n <= d->lastItem && n <= d->itemCapacity; ++n) {
        BaseItem* it = d->itemTable ? d->itemTable[n] : nullptr;
        if (!it) continue;
        FreeItemCells(d, n);
        delete[] it->text;
    }
    RemakeEmptyStores(d, "TreeListDeleteItem");
}

}  // namespace

void RemakeEmptyStores(TreeListData* d, const char* function) {
    d->itemStore.DeleteMemMappedFile();
    d->itemTableStore.DeleteMemMappedFile();
    d->rowStore.DeleteMemMappedFile();
    for (uint32_t c = 1; c < d->columnCount; ++c) {
        d->cellStores[c - 1]->DeleteMemMappedFile();
        d->cellTables[c - 1] = nullptr;
    }
    d->itemCapacity = d->itemCount = d->selectedCount = 0;
    d->caretItem = d->caretColumn = 0;
    d->firstRoot = d->lastRoot = 0;
    d->trackItem = d->trackColumn = d->insertMarkItem = d->checkedItem = 0;
    d->hotItem = d->hotColumn = 0;
    d->textCache.clear();
    d->itemTable = nullptr;
    d->rowTable = nullptr;
    if (!MapItemStores(d)) {
        LogMemoryException(function, __LINE__);
        DropTables(d);
        return;
    }
    try {
        for (uint32_t c = 1; c < d->columnCount; ++c) {
            d->cellStores[c - 1]->At(0);
            RefreshCellTable(d, c);
        }
    } catch (const std::bad_alloc&) {
        LogMemoryException(function, __LINE__);
        DropTables(d);
    }
}

int TreeListDeleteItem(TreeListData* d, uint64_t item, int mode) {
    if (d->sortRunning) return 0;
    if (item == TVI_ROOT) {
        if (!d->firstRoot) return 0;
        ClearAll(d);
    } else if (item == 0) {
        if (!d->firstRoot) return 0;
        while (d->lastRoot) {
            if (!DeleteOne(d, d->lastRoot, 0)) break;
        }
    } else if (mode == 2) {
        BaseItem* it = Item(d, item);
        if (!it || !it->firstChild) return 0;
        uint32_t n = static_cast<uint32_t>(item);
        while (Item(d, n) && Item(d, n)->lastChild) {
            if (!DeleteOne(d, Item(d, n)->lastChild, 0)) break;
        }
        if (BaseItem* again = Item(d, n); again && again->row) TreeListRebuildRows(d, n);
        ClampFirstRow(d);
        return 1;
    } else {
        return DeleteOne(d, static_cast<uint32_t>(item), mode);
    }
    ForgetAllRows(d);
    return 1;
}

void ForgetAllRows(TreeListData* d) {
    d->rowCount = 0;
    d->lastItem = 0;
    d->firstRow = 0;
    TreeListUpdateVScroll(d);
    TreeListInvalidateRows(d);
}

}  // namespace treelist
