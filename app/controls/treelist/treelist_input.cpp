#include "controls/treelist/treelist_input.h"

#include <Qt>
#include <algorithm>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

namespace {

constexpr uint32_t kNoIncSearch = 0x00400000;
constexpr uint32_t kCtrlHomeEnd = 0x10000000;
constexpr uint32_t kClickEdit = 0x40000000;
constexpr int32_t kCheckNotify = -433;

// Incremental search is shared by every control of the process.
struct TypeAheadState {
    char16_t word[16] = {};
    int count = 0;
    uint32_t tick = 0;
};
TypeAheadState& Search() {
    static TypeAheadState s;
    return s;
}

// The key-down answer that suppresses the next character. It lives in the
// control's record: a table keyed by record address would hand a stale flag
// to a later control that gets the same address.
bool& Suppress(TreeListData* d) { return d->suppressNextChar; }

char16_t UpperChar(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 224 && c <= 254)) return char16_t(c - 32);
    return c;
}

int32_t RowOf(TreeListData* d, uint32_t item) {
    BaseItem* it = Item(d, item);
    return it && it->row ? int32_t(it->row) - 1 : -1;
}

uint32_t PageSize(TreeListData* d) { return std::max<uint32_t>(d->wholeRows > 1 ? d->wholeRows - 1 : 1, 1); }

bool HiddenChildren(TreeListData* d, uint32_t item) {
    BaseItem* it = Item(d, item);
    BaseItem* child = it ? Item(d, it->firstChild) : nullptr;
    return child && !child->row;
}

// Descendants of an item whose children are hidden follow its selected state.
void FollowDescendants(TreeListData* d, uint32_t item, uint32_t action) {
    BaseItem* it = Item(d, item);
    if (!it || !HiddenChildren(d, item)) return;
    bool selected = it->state & TVIS_SELECTED;
    for (uint32_t n = item;;) {
        n = selected ? TreeListNextUnselectedBelow(d, n, item) : TreeListNextSelectedBelow(d, n, item);
        if (!n) break;
        if (!TreeListToggleSelect(d, n, action)) break;
    }
}

// Rows crossed between the old and the new caret row toggle, except the new
// caret row and the anchor row; moving away from the anchor skips the row
// next to the old caret, so the range grows, and moving back shrinks it.
void ToggleCrossedRows(TreeListData* d, int64_t from, int64_t to, uint32_t anchor, uint32_t action) {
    if (from < 0 || from == to) return;
    int32_t anchorRow = RowOf(d, anchor);
    int step = to > from ? 1 : -1;
    bool away = anchorRow < 0 || (step > 0 ? from >= anchorRow : from <= anchorRow);
    for (int64_t r = from + (away ? step : 0); r != to; r += step) {
        if (r == anchorRow || r < 0 || r >= int64_t(d->rowCount)) continue;
        uint32_t n = d->rowTable[r];
        if (TreeListToggleSelect(d, n, action)) FollowDescendants(d, n, action);
    }
}

// Every row from the anchor to the item is selected, both ends included.
void SelectRowRange(TreeListData* d, uint32_t anchor, uint32_t item, uint32_t action) {
    int32_t a = RowOf(d, anchor), b = RowOf(d, item);
    if (a < 0 || b < 0) return;
    if (a > b) std::swap(a, b);
    for (int32_t r = a; r <= b && uint32_t(r) < d->rowCount; ++r) {
        uint32_t n = d->rowTable[r];
        BaseItem* it = Item(d, n);
        if (it && !(it->state & TVIS_SELECTED)) TreeListToggleSelect(d, n, action);
    }
}

void SendKeyDown(TreeListData* d, uint32_t key) {
    struct NMTVKEYDOWN {
        NMHDR hdr;
        uint16_t wVKey;
        uint32_t flags;
    } nm{};
    nm.wVKey = uint16_t(key);
    Suppress(d) = SendNotify(d, &nm.hdr, TVN_KEYDOWN) != 0;
}

}  // namespace

uint32_t VirtualKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default:
        if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return uint32_t(qtKey);
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint32_t(qtKey);
        return 0;
    }
}

void TreeListKeyDown(TreeListData* d, uint32_t key, bool shift, bool ctrl) {
    TreeListLock lock(d);
    if (!d->enabled) return;
    if (key == VK_RETURN) {
        NMHDR nm;
        SendNotify(d, &nm, NM_RETURN);
        if (auto* w = dynamic_cast<TreeListWidget*>(d->host)) {
            if (d->columns[d->caretColumn].editMode) w->StartCellEdit(d->caretColumn, ctrl ? 0x10001 : 13, 0);
            else w->RequestEdit(d->caretItem, d->caretColumn, 13, 0);
        }
        return;
    }
    bool ctrlHomeEnd = (d->exStyle & kCtrlHomeEnd) && (key == VK_HOME || key == VK_END);
    if (ctrl && !shift && !ctrlHomeEnd) {
        // Ctrl keys only scroll; the caret stays.
        int64_t first = d->firstRow;
        int64_t whole = d->wholeRows;
        switch (key) {
        case VK_SPACE:
            if (BaseItem* it = Item(d, d->caretItem); it && it->firstChild) TreeListExpandItem(d, d->caretItem, 0);
            break;
        case VK_PRIOR: first -= PageSize(d); break;
        case VK_NEXT: first += PageSize(d); break;
        case VK_END: first = int64_t(d->itemCount) - whole; break;
        case VK_HOME: first = 0; break;
        case VK_UP: first -= 1; break;
        case VK_DOWN: first += 1; break;
        case VK_LEFT: TreeListOnHScroll(d, 0, 0); break;
        case VK_RIGHT: TreeListOnHScroll(d, 1, 0); break;
        default: break;
        }
        first = std::clamp<int64_t>(first, 0, std::max<int64_t>(int64_t(d->rowCount) - whole + 1, 0));
        if (uint32_t(first) != d->firstRow && !(d->style & TVS_NOSCROLL)) {
            TreeListTrimTextCache(d, false);
            SetFirstRow(d, uint32_t(first));
        }
        SendKeyDown(d, key);
        return;
    }
    int32_t current = RowOf(d, d->caretItem);
    uint32_t position = d->columnCount ? d->columns[d->caretColumn].position : 0;
    if (!d->caretItem) {
        // Without a caret the hot item (or its nearest shown ancestor) stands in.
        uint32_t n = d->hotItem;
        while (n && RowOf(d, n) < 0) n = Item(d, n) ? Item(d, n)->parent : 0;
        current = n ? RowOf(d, n) : -1;
        position = d->hotItem && d->columnCount ? d->columns[d->hotColumn].position : 0;
        if (d->selectedCount <= 1) TreeListClearHotCell(d);
    }
    const bool cellMoves = (d->exStyle & TLS_EX_CELLSELECT) && d->columnCount > 1;
    auto columnAt = [d](uint32_t pos) { return d->columnCount ? uint32_t(d->columnOrder[pos]) : 0u; };
    int64_t target = current;
    int64_t targetPos = position;
    bool move = true;
    BaseItem* caret = Item(d, d->caretItem);
    switch (key) {
    case VK_BACK: {
        int32_t parentRow = caret ? RowOf(d, caret->parent) : -1;
        target = parentRow >= 0 ? parentRow : 0;
        break;
    }
    case VK_HOME: target = 0; break;
    case VK_END: target = int64_t(d->rowCount) - 1; break;
    case VK_UP: target = current - 1; break;
    case VK_DOWN: target = current + 1; break;
    case VK_PRIOR: target = current - PageSize(d); break;
    case VK_NEXT: target = current + PageSize(d); break;
    case VK_SPACE:
        if ((d->style & TVS_CHECKBOXES) && d->caretItem && position == 0) TreeListToggleCheck(d, d->caretItem, 0, 0);
        move = false;
        break;
    case VK_LEFT:
        if (cellMoves) {
            int64_t p = targetPos - 1;
            while (p > 0 && d->columns[columnAt(uint32_t(p))].width <= 0) --p;
            targetPos = std::max<int64_t>(p, 0);
        } else if (caret && caret->firstChild && (caret->state & TVIS_EXPANDED)) {
            TreeListExpandItem(d, d->caretItem, 0);
            move = false;
        } else if (caret) {
            int32_t parentRow = RowOf(d, caret->parent);
            if (parentRow >= 0) target = parentRow;
        }
        break;
    case VK_RIGHT:
        if (cellMoves) {
            int64_t last = int64_t(d->columnCount) - 1;
            int64_t p = targetPos + 1;
            while (p < last && d->columns[columnAt(uint32_t(p))].width <= 0) ++p;
            targetPos = std::min(p, last);
        } else if (caret && caret->firstChild && !(caret->state & TVIS_EXPANDED)) {
            TreeListExpandItem(d, d->caretItem, 0);
            move = false;
        } else if (caret && caret->firstChild) {
            target = current + 1;
        }
        break;
    default: move = false; break;
    }
    if (move && d->rowCount) {
        target = std::clamp<int64_t>(target, 0, int64_t(d->rowCount) - 1);
        if (!(d->exStyle & TLS_EX_CELLSELECT)) targetPos = 0;
        targetPos = std::clamp<int64_t>(targetPos, 0, std::max<int64_t>(int64_t(d->columnCount) - 1, 0));
        if (target != current || targetPos != int64_t(position)) {
            uint32_t& anchor = d->selectionAnchor;
            if (d->selectedCount < 2) anchor = d->caretItem;
            else TreeListClearHotCell(d);
            const bool fromAnchor = shift && d->anchorPending;
            uint32_t item = d->rowTable[target];
            uint32_t column = columnAt(uint32_t(targetPos));
            BaseItem* ti = Item(d, item);
            uint32_t flags = ((shift || d->anchorPending) ? 0 : 0x8000u) | 2u |
                             ((ti && (ti->state & TVIS_SELECTED)) ? 0x800000u : 0u);
            TreeListSelectItem(d, item, column, flags);
            if (!(d->style & TVS_NOSCROLL)) TreeListEnsureVisible(d, item, int32_t(column));
            if (fromAnchor) {
                // After a Ctrl+click the range runs from the anchor to the caret.
                if (BaseItem* a = Item(d, anchor); a && !(a->state & TVIS_SELECTED) && anchor != d->caretItem)
                    TreeListToggleSelect(d, anchor, 2);
                SelectRowRange(d, anchor, item, 2);
                d->anchorPending = false;
            } else if ((d->exStyle & TLS_EX_MULTISELECT) && shift) {
                ToggleCrossedRows(d, current, target, anchor, 2);
            }
        }
    }
    SendKeyDown(d, key);
}

void TreeListTypeAhead(TreeListData* d, uint32_t character) {
    TreeListLock lock(d);
    if (character < 32) return;
    if (Suppress(d)) {
        Suppress(d) = false;
        return;
    }
    if (auto* w = dynamic_cast<TreeListWidget*>(d->host); w && d->caretItem) {
        const TreeListColumn& col = d->columns[d->caretColumn];
        bool takesChars = col.editMode == 1 || col.editMode == 2 || col.editMode == 5 || col.editMode == 7;
        if (takesChars && !(col.editFlags & 0x10)) {
            w->StartCellEdit(d->caretColumn, character, 0);
            return;
        }
        if (w->RequestEdit(d->caretItem, d->caretColumn, character | 0x1000000u, 0)) return;
    }
    if (!d->rowCount || (d->exStyle & kNoIncSearch)) return;
    TypeAheadState& s = Search();
    char16_t ch = UpperChar(char16_t(character));
    uint32_t now = TreeListWidget::TickCount();
    uint32_t limit = s.count == 0 ? 500 : (s.count < 3 ? 750 : 1000);
    bool restart = now - s.tick > limit || s.count >= 16 || (s.count == 1 && s.word[0] == ch);
    if (restart) s.count = 0;
    bool continued = s.count > 0;
    s.word[s.count++] = ch;
    s.tick = now;
    int32_t caretRow = std::max(RowOf(d, d->caretItem), 0);
    auto matches = [&](uint32_t row) {
        uint32_t length = 0;
        const WCHAR* text = FetchText(d, d->rowTable[row], d->caretColumn, 0, &length);
        if (int(length) < s.count || !text) return false;
        for (int i = 0; i < s.count; ++i) {
            if (UpperChar(text[i]) != s.word[i]) return false;
        }
        return true;
    };
    auto search = [&](uint32_t start, uint32_t stop) {
        for (uint32_t row = start;; row = (row + 1) % d->rowCount) {
            if (row >= d->rowCount) break;
            if (matches(row)) {
                uint32_t item = d->rowTable[row];
                if (TreeListSelectItem(d, item, d->caretColumn, 0x8000) > 0) TreeListEnsureVisible(d, item, -1);
                return true;
            }
            if ((row + 1) % d->rowCount == stop) break;
        }
        return false;
    };
    uint32_t next = (uint32_t(caretRow) + 1) % d->rowCount;
    if (continued) {
        uint32_t above = (uint32_t(caretRow) + d->rowCount - 1) % d->rowCount;
        if (search(uint32_t(caretRow), above)) return;
        s.count = 0;
        s.word[s.count++] = ch;
    }
    search(next, uint32_t(caretRow));
}

void TreeListToggleCheck(TreeListData* d, uint32_t item, int x, int y) {
    if (!(d->style & TVS_CHECKBOXES)) return;
    BaseItem* it = Item(d, item);
    if (!it) return;
    const bool checkBit = d->exStyle & TLS_EX_CHECKBIT;
    auto checked = [&](uint16_t state) { return checkBit ? (state & 0x1000) != 0 : (state & 0xF000) == 0x2000; };
    NMTREEVIEWW nm;
    if (d->exStyle & TLS_EX_SINGLECHECK) {
        if (d->checkedItem == item && checked(it->state)) return;
        uint32_t oldItem = d->checkedItem;
        if (BaseItem* old = Item(d, oldItem); old && oldItem != item) {
            TVITEMW tv;
            tv.mask = TVIF_STATE;
            tv.hItem = oldItem;
            tv.stateMask = 0xF000;
            tv.state = checkBit ? (old->state & 0xF000 & ~0x1000u) : 0x1000u;
            TreeListSetItem(d, &tv);
            nm.itemOld.mask = 0x1D;
            nm.itemOld.hItem = oldItem;
            nm.itemOld.state = tv.state;
        }
        it = Item(d, item);
        if (!it) return;
    }
    uint32_t state = checkBit ? ((it->state ^ 0x1000) & 0xF000) : ((it->state & 0xF000) == 0x1000 ? 0x2000 : 0x1000);
    TVITEMW tv;
    tv.mask = TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = 0xF000;
    tv.state = state;
    TreeListSetItem(d, &tv);
    d->checkedItem = item;
    it = Item(d, item);
    nm.action = 0x10000;
    nm.itemNew.mask = 0x1D;
    nm.itemNew.hItem = item;
    nm.itemNew.state = it ? it->state : state;
    nm.itemNew.lParam = it ? it->lParam : 0;
    nm.ptDrag = POINT{x, y};
    SendNotify(d, &nm.hdr, kCheckNotify);
}

namespace {

// Depth-first successor inside the subtree of root.
uint32_t Successor(TreeListData* d, uint32_t n, uint32_t root) {
    BaseItem* it = Item(d, n);
    if (!it) return 0;
    if (it->firstChild) return it->firstChild;
    for (;;) {
        if (n == root) return 0;
        BaseItem* x = Item(d, n);
        if (!x) return 0;
        if (x->nextSibling) return x->nextSibling;
        n = x->parent;
        if (!n) return 0;
    }
}

// TVI_ROOT starts at the first top-level item, which counts itself.
uint32_t NextBelow(TreeListData* d, uint64_t item, uint32_t root, bool selected) {
    uint32_t n = item == TVI_ROOT ? d->firstRoot : Successor(d, uint32_t(item), root);
    if (item == TVI_ROOT) root = 0;
    for (; n; n = Successor(d, n, root)) {
        BaseItem* it = Item(d, n);
        if (!it) return 0;
        if (bool(it->state & TVIS_SELECTED) == selected) return n;
    }
    return 0;
}

}  // namespace

uint32_t TreeListNextSelectedBelow(TreeListData* d, uint64_t item, uint32_t root) {
    if (!d->selectedCount) return 0;
    return NextBelow(d, item, root, true);
}

uint32_t TreeListNextUnselectedBelow(TreeListData* d, uint64_t item, uint32_t root) {
    return NextBelow(d, item, root, false);
}

void TreeListMouseButton(TreeListData* d, uint32_t message, uint32_t keys, int x, int y) {
    TreeListLock lock(d);
    if (!d->enabled) return;
    const bool release = message == WM_LBUTTONUP || message == WM_RBUTTONUP;
    const bool left = message == WM_LBUTTONDOWN || message == 0x0203 || message == WM_LBUTTONUP;
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
    const bool dbl = message == 0x0203 || message == 0x0206;
    const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
    const bool multi = d->exStyle & TLS_EX_MULTISELECT;
    const LPARAM point = LPARAM(uint16_t(int16_t(x))) | (LPARAM(uint16_t(int16_t(y))) << 16);
    auto* widget = dynamic_cast<TreeListWidget*>(d->host);
    TVHITTESTINFO info;
    info.pt = POINT{x, y};
    uint32_t item = TreeListHitTest(d, &info);
    uint32_t column = (info.flags & 0x00F00000) ? (info.flags >> 24) : 0;
    bool togglePending = false;
    BaseItem* it = Item(d, item);
    if (release) {
        // The release completes a press on a selected item or a click-edit.
        bool pending = d->pendingPress, edit = d->editOnRelease;
        uint32_t pi = d->releaseItem, pc = d->releaseColumn;
        d->pendingPress = d->editOnRelease = false;
        if (pending && Item(d, pi)) {
            TreeListClearHotCell(d);
            TreeListSelectItem(d, pi, pc, 0x8001);
            TreeListEnsureVisible(d, pi, -1);
        } else if (edit && widget && pi == d->caretItem && pc == d->caretColumn && Item(d, pi)) {
            if (d->columns[pc].editMode) widget->StartCellEdit(pc, 0x10002, point);
            else widget->RequestEdit(pi, pc, 0x10002, point);
        }
        it = Item(d, item);
    } else if (it && (info.flags & TVHT_ONITEMBUTTON) && left) {
        if ((it->state & TVIS_EXPANDED) && (it->state & TVIS_EXPANDPARTIAL)) TreeListExpandItem(d, item, 0);
        else togglePending = true;
    } else if (it && (info.flags & TVHT_ONITEMSTATEICON) && left) {
        if (d->style & TVS_CHECKBOXES) TreeListToggleCheck(d, item, x, y);
    } else if (it) {
        const bool cellHit = column >= 1 && (info.flags & 0x00700000);
        const uint32_t col = cellHit && (d->exStyle & TLS_EX_CELLSELECT) ? column : 0;
        const bool wasCaret = item == d->caretItem && col == d->caretColumn;
        const bool selected = it->state & TVIS_SELECTED;
        bool handled = false;
        if (multi && !release) {
            if (left && press && !shift && !ctrl && selected && d->selectedCount) {
                // Acts at the release, so that a drag can take the selection along.
                d->pendingPress = true;
                d->releaseItem = item;
                d->releaseColumn = col;
                handled = true;
            } else if (!left && selected && d->selectedCount > 1) {
                handled = true;
            } else if (ctrl && left && press) {
                d->selectionAnchor = item;
                d->anchorPending = true;
                if (selected) {
                    TreeListSelectItem(d, 0, 0, 1);
                    TreeListToggleSelect(d, item, 1);
                    FollowDescendants(d, item, 1);
                    TreeListSetHotCell(d, item, col);
                    handled = true;
                }
            } else if (shift && left && press && (d->caretItem || (d->hotItem && d->anchorPending))) {
                if (d->selectedCount < 2 && d->caretItem) d->selectionAnchor = d->caretItem;
                uint32_t anchor = d->selectionAnchor;
                if (d->anchorPending) {
                    TreeListSelectItem(d, item, col, 0x8001);
                    SelectRowRange(d, anchor, item, 1);
                    d->anchorPending = false;
                } else {
                    int32_t from = RowOf(d, d->caretItem), to = RowOf(d, item);
                    TreeListSelectItem(d, item, col, 1);
                    ToggleCrossedRows(d, from, to, anchor, 1);
                    TreeListSetHotCell(d, item, col);
                }
                handled = true;
            }
        } else if (!left && selected && d->selectedCount > 1) {
            handled = true;
        }
        if (!handled) {
            TreeListClearHotCell(d);
            TreeListSelectItem(d, item, col, 1u | (ctrl ? 0u : 0x8000u));
            TreeListEnsureVisible(d, item, -1);
            const TreeListColumn& ec = d->columns[col];
            const bool onImage = info.flags & 0x200000;
            if (dbl && left && widget) {
                int opened = 0;
                if (ec.editMode && ((ec.editFlags & 0x02) || (col && (ec.editFlags & 0x40) && onImage)))
                    opened = widget->StartCellEdit(col, 0x10000 + (onImage ? 1 : 0), point);
                else
                    opened = widget->RequestEdit(item, col, 0x10000, point);
                BaseItem* now = Item(d, item);
                if (!opened && now && now->firstChild) {
                    if ((now->state & TVIS_EXPANDED) && (now->state & TVIS_EXPANDPARTIAL))
                        TreeListExpandItem(d, item, 0);
                    else togglePending = true;
                }
            } else if (left && press && widget) {
                if (col && ec.editMode && (ec.editFlags & 0x40) && onImage) {
                    widget->StartCellEdit(col, 0x10001, point);
                } else if ((d->exStyle & kClickEdit) && !shift && !ctrl && wasCaret &&
                           (cellHit ? col != 0 && (info.flags & 0x00500000) : col == 0)) {
                    d->editOnRelease = true;
                    d->releaseItem = item;
                    d->releaseColumn = col;
                }
            }
        }
    }
    int32_t code = message == WM_LBUTTONDOWN   ? NM_CLICK
                   : message == WM_LBUTTONUP   ? TLN_CLICK
                   : message == 0x0203         ? NM_DBLCLK
                   : message == WM_RBUTTONDOWN ? NM_RCLICK
                   : message == WM_RBUTTONUP   ? TLN_RCLICK
                                               : NM_RDBLCLK;
    NMTREEVIEWW nm;
    nm.itemNew.mask = 0x401C;
    nm.itemNew.hItem = item;
    nm.itemNew.stateMask = 0xFFFFFFFF;
    nm.itemNew.cChildren = int32_t(column);
    if ((it = Item(d, item))) {
        nm.itemNew.state = it->state;
        nm.itemNew.lParam = it->lParam;
    }
    nm.ptDrag = info.pt;
    LRESULT answer = SendNotify(d, &nm.hdr, code);
    if (togglePending && answer == 0 && Item(d, item)) TreeListExpandItem(d, item, 0);
}

}  // namespace treelist
