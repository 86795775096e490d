#include "controls/treelist/treelist_input.h"

#include <Qt>
#include <algorithm>
#include <map>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

namespace {

constexpr uint32_t kNoIncSearch = 0x00400000;
constexpr uint32_t kCtrlHomeEnd = 0x10000000;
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

// The key-down answer that suppresses the next character, per control.
bool& Suppress(TreeListData* d) {
    static std::map<TreeListData*, bool> flags;
    return flags[d];
}

char16_t Upper(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 224 && c <= 254)) return char16_t(c - 32);
    return c;
}

int32_t RowOf(TreeListData* d, uint32_t item) {
    BaseItem* it = Item(d, item);
    return it && it->row ? int32_t(it->row) - 1 : -1;
}

uint32_t PageSize(TreeListData* d) { return std::max<uint32_t>(d->wholeRows > 1 ? d->wholeRows - 1 : 1, 1); }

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
    if (current < 0 && d->rowCount == 0) {
        SendKeyDown(d, key);
        return;
    }
    int64_t target = current;
    bool move = true;
    switch (key) {
    case VK_BACK: {
        BaseItem* it = Item(d, d->caretItem);
        int32_t parentRow = it ? RowOf(d, it->parent) : -1;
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
        if ((d->style & TVS_CHECKBOXES) && d->caretItem && d->caretColumn == 0)
            TreeListToggleCheck(d, d->caretItem, 0, 0);
        move = false;
        break;
    case VK_LEFT: {
        BaseItem* it = Item(d, d->caretItem);
        if (it && it->firstChild && (it->state & TVIS_EXPANDED)) {
            TreeListExpandItem(d, d->caretItem, 0);
            move = false;
        } else if (it) {
            int32_t parentRow = RowOf(d, it->parent);
            if (parentRow >= 0) target = parentRow;
        }
        break;
    }
    case VK_RIGHT: {
        BaseItem* it = Item(d, d->caretItem);
        if (it && it->firstChild && !(it->state & TVIS_EXPANDED)) {
            TreeListExpandItem(d, d->caretItem, 0);
            move = false;
        } else if (it && it->firstChild) {
            target = current + 1;
        }
        break;
    }
    default: move = false; break;
    }
    if (move && d->rowCount) {
        target = std::clamp<int64_t>(target, 0, int64_t(d->rowCount) - 1);
        if (target != current) {
            static std::map<TreeListData*, uint32_t> anchors;
            uint32_t& anchor = anchors[d];
            uint32_t oldCaret = d->caretItem;
            if (d->selectedCount < 2) anchor = oldCaret;
            uint32_t item = d->rowTable[target];
            BaseItem* ti = Item(d, item);
            uint32_t flags = (shift ? 0 : 0x8000u) | 2u | ((ti && (ti->state & TVIS_SELECTED)) ? 0x800000u : 0u);
            TreeListSelectItem(d, item, 0, flags);
            if (!(d->style & TVS_NOSCROLL)) TreeListEnsureVisible(d, item, -1);
            if ((d->exStyle & TLS_EX_MULTISELECT) && shift && current >= 0) {
                // Rows crossed between the old and the new caret toggle; moving
                // away from the anchor extends the range, moving back shrinks it.
                int32_t anchorRow = RowOf(d, anchor);
                int step = target > current ? 1 : -1;
                bool away = anchorRow < 0 || (step > 0 ? current >= anchorRow : current <= anchorRow);
                int64_t r = current + (away ? step : 0);
                for (; r != target; r += step) {
                    if (r == anchorRow) continue;
                    TreeListToggleSelect(d, d->rowTable[r], 2);
                }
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
    char16_t ch = Upper(char16_t(character));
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
            if (Upper(text[i]) != s.word[i]) return false;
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

void TreeListMouseButton(TreeListData* d, uint32_t message, uint32_t keys, int x, int y) {
    TreeListLock lock(d);
    if (!d->enabled) return;
    const bool left = message == WM_LBUTTONDOWN || message == 0x0203;
    const bool dbl = message == 0x0203 || message == 0x0206;
    TVHITTESTINFO info;
    info.pt = POINT{x, y};
    uint32_t item = TreeListHitTest(d, &info);
    uint32_t column = (info.flags & 0x00F00000) ? (info.flags >> 24) : 0;
    bool togglePending = false;
    BaseItem* it = Item(d, item);
    if (it && (info.flags & TVHT_ONITEMBUTTON) && left) {
        if ((it->state & TVIS_EXPANDED) && (it->state & TVIS_EXPANDPARTIAL)) TreeListExpandItem(d, item, 0);
        else togglePending = true;
    } else if (it && (info.flags & TVHT_ONITEMSTATEICON) && left && (d->style & TVS_CHECKBOXES)) {
        TreeListToggleCheck(d, item, x, y);
    } else if (it) {
        bool multiSelected = (keys & MK_RBUTTON) && (it->state & TVIS_SELECTED) && d->selectedCount > 1;
        if (!multiSelected) {
            uint32_t col = (d->exStyle & TLS_EX_CELLSELECT) ? column : 0;
            uint32_t flags = 1u | ((keys & MK_CONTROL) ? 0u : 0x8000u);
            if ((keys & MK_CONTROL) && (d->exStyle & TLS_EX_MULTISELECT) && (it->state & TVIS_SELECTED)) {
                TreeListToggleSelect(d, item, 1);
            } else {
                TreeListClearHotCell(d);
                TreeListSelectItem(d, item, col, flags);
                TreeListEnsureVisible(d, item, -1);
            }
            if (dbl && Item(d, item) && Item(d, item)->firstChild) togglePending = true;
        }
    }
    int32_t code = message == WM_LBUTTONDOWN ? NM_CLICK
                   : message == 0x0203       ? NM_DBLCLK
                   : message == WM_RBUTTONDOWN ? NM_RCLICK
                                               : NM_RDBLCLK;
    NMTREEVIEWW nm;
    nm.itemNew.mask = 0x401C;
    nm.itemNew.hItem = item;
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
