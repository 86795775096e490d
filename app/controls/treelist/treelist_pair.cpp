/*
 * Drives one or two tree-list controls as a unit by sending them tree-view messages. Attach comes
 * first, because the work here goes through first_ without a null test, whereas second_ may be
 * null and is tested before use. In synchronised mode expanding, selecting and deselecting reach
 * both panes; otherwise they go to the active pane or the one the caller names, except ExpandAll,
 * which ignores the mode. The same HTREEITEM is sent to both panes, so their handles have to
 * match. The selection calls end in SyncScroll, which brings a row back into view.
 */
#include "controls/treelist/treelist_pair.h"

#include <set>

namespace treelist {

void TreeListPair::Attach(CTreeListCtrl* first, CTreeListCtrl* second, int slot, bool synchronised) {
    first_ = first;
    second_ = second;
    slot_ = slot;
    SetSyncMode(synchronised);
}

CTreeListCtrl* TreeListPair::ActivePane() const {
    if (second_ && second_->Send(TLM_ISACTIVEPANE)) return second_;
    return first_;
}

void TreeListPair::SetSyncMode(bool on) {
    synchronised_ = on;
    // The mode travels in the high word and the pane number in the low word: slot 3 switched on
    // sends 0x10000 and 0x30000 to the first pane, 0x10001 and 0x30001 to the second. Switching
    // off must be sent too, so the early return comes after.
    WPARAM flag = WPARAM(on ? 1 : 0) << 16;
    LPARAM slot = LPARAM(slot_) << 16;
    first_->Send(TLM_LINKPANE, flag, slot);
    if (second_) second_->Send(TLM_LINKPANE, flag + 1, slot + 1);
    if (!on) return;
    first_->CollapseAll(TVI_ROOT);
    if (second_) second_->CollapseAll(TVI_ROOT);
    SyncScroll(ActivePane());
}

void TreeListPair::ExpandItem(HTREEITEM item) {
    if (synchronised_) {
        first_->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(item));
        if (second_) second_->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(item));
    } else {
        ActivePane()->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(item));
    }
}

void TreeListPair::ExpandAll() {
    first_->ExpandAll(TVI_ROOT);
    if (second_) second_->ExpandAll(TVI_ROOT);
}

void TreeListPair::EnsureVisible(HTREEITEM item) {
    CTreeListCtrl* active = ActivePane();
    // Only opens the ancestors, from the parent up to the root; the item itself stays as it is and
    // nothing is scrolled.
    for (HTREEITEM p = HTREEITEM(active->Send(TVM_GETNEXTITEM, 3, LPARAM(item))); p;
         p = HTREEITEM(active->Send(TVM_GETNEXTITEM, 3, LPARAM(p)))) {
        if (synchronised_) {
            first_->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(p));
            if (second_) second_->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(p));
        } else {
            active->Send(TVM_EXPAND, TVE_EXPAND, LPARAM(p));
        }
    }
}

HTREEITEM TreeListPair::GetSelectedItem() const {
    return HTREEITEM(ActivePane()->Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
}

LPARAM TreeListPair::GetSelectedData() const {
    HTREEITEM item = GetSelectedItem();
    // Zero also stands for no selection and for a failed read, so a caller can't tell these from a
    // stored zero.
    if (!item) return 0;
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return ActivePane()->Send(TVM_GETITEMW, 0, &tv) ? tv.lParam : 0;
}

void TreeListPair::SelectItem(HTREEITEM item, bool inFirst) {
    CTreeListCtrl* named = (inFirst || !second_) ? first_ : second_;
    if (synchronised_) {
        first_->Send(TLM_SELECTCELL, 0, LPARAM(item));
        if (second_) second_->Send(TLM_SELECTCELL, 0, LPARAM(item));
    } else {
        named->Send(TLM_SELECTCELL, 0, LPARAM(item));
    }
    SyncScroll(named);
}

void TreeListPair::SyncSelection() {
    CTreeListCtrl* active = ActivePane();
    CTreeListCtrl* other = active == first_ ? second_ : first_;
    if (other) {
        // The panes hold the same items under the same handles.
        auto selected = [](CTreeListCtrl* pane) {
            std::set<HTREEITEM> items;
            for (HTREEITEM n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
                 n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
                items.insert(n);
            return items;
        };
        // Both selections are copied into sets before any state changes, since clearing bits
        // during a next-selected walk would alter the walk.
        const std::set<HTREEITEM> wanted = selected(active);
        for (HTREEITEM n : selected(other))
            if (!wanted.count(n)) other->SetItemState(n, 0, 0, TVIS_SELECTED);
        for (HTREEITEM n : wanted) other->SetItemState(n, 0, TVIS_SELECTED, TVIS_SELECTED);
    }
    SyncScroll(active);
}

void TreeListPair::SyncScroll(CTreeListCtrl* pane) {
    HTREEITEM item = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 15, 0));
    if (!item) return;
    int64_t row = pane->Send(TLM_GETITEMROW, 0, LPARAM(item));
    HTREEITEM firstVisible = HTREEITEM(pane->Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    int64_t firstRow = firstVisible ? pane->Send(TLM_GETITEMROW, 0, LPARAM(firstVisible)) : 0;
    int64_t visible = pane->Send(TVM_GETVISIBLECOUNT);
    int64_t target = -1;
    // With rows 10 to 14 in view, row 4 gives target 3, one row of context above, and row 20 gives
    // 16, which puts it last. Inside the view target stays -1 and the first visible row is kept.
    if (row < firstRow) target = std::max<int64_t>(row - 1, 0);
    else if (row > firstRow + visible - 1) target = std::max<int64_t>(row - visible + 1, 0);
    if (target >= 0) {
        HTREEITEM top = HTREEITEM(pane->Send(TLM_GETROWITEM, 0, LPARAM(target)));
        pane->Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(top));
    }
    if (synchronised_) pane->Send(WM_VSCROLL, 8);
}

void TreeListPair::DeselectItems(HTREEITEM item, bool inFirst) {
    CTreeListCtrl* named = (inFirst || !second_) ? first_ : second_;
    CTreeListCtrl* other = named == first_ ? second_ : first_;
    std::set<HTREEITEM> items;
    auto collect = [&](CTreeListCtrl* pane) {
        for (HTREEITEM n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
             n = HTREEITEM(pane->Send(TVM_GETNEXTITEM, 11, LPARAM(n))))
            items.insert(n);
    };
    // A null item means every selected item; in synchronised mode that is the union of both panes'
    // selections.
    if (item) {
        items.insert(item);
    } else {
        collect(named);
        if (synchronised_ && other) collect(other);
    }
    for (HTREEITEM n : items) {
        named->SetItemState(n, 0, 0, TVIS_SELECTED);
        if (synchronised_ && other) other->SetItemState(n, 0, 0, TVIS_SELECTED);
    }
}

void TreeListPair::ForEachItem(HTREEITEM item, const std::function<void(HTREEITEM)>& fn) {
    // Pre-order walk of the first pane only. The next sibling is read from c after its subtree was
    // visited, so fn must not delete the item it gets.
    fn(item);
    for (HTREEITEM c = first_->GetChildItem(item); c; c = first_->GetNextSiblingItem(c)) ForEachItem(c, fn);
}

}  // namespace treelist
