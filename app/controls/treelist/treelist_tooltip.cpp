// Tooltip of cut-off cell texts.
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <new>
#include <cstddef>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"
#include "controls/treelist/treelist_tooltip.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

// These offsets hold for a 64-bit layout: the header fills 24 bytes, reserved1 runs from 36 to 88,
// and the 56-byte item ends where x starts at 144. A changed member type stops the build instead
// of moving fields under the parent.
static_assert(offsetof(NMTLTIPTEXT, first) == 24);
static_assert(offsetof(NMTLTIPTEXT, second) == 32);
static_assert(offsetof(NMTLTIPTEXT, item) == 88);
static_assert(offsetof(NMTLTIPTEXT, x) == 144);

namespace {

// A function-local static, built on first use; an empty function tests false, so nothing is hooked
// until a test sets it.
std::function<bool(const char*)>& AllocationFailure() {
    static std::function<bool(const char*)> hook;
    return hook;
}

std::function<QPoint()>& Cursor() {
    static std::function<QPoint()> cursor;
    return cursor;
}

// Message 2034 to the pair's owner: its text replaces the cell's.
void OwnerText(TreeListCore* window, uint32_t item, LPARAM which, std::u16string& text) {
    TreeListCore* stored = TreeListGetTipOwner(window);
    if (!stored) return;
    // The window is stored as a TreeListCore pointer but called as a TreeListTipOwner, so the
    // value registered has to be the address of that interface itself, not of an object that
    // merely contains it.
    auto* owner = reinterpret_cast<TreeListTipOwner*>(reinterpret_cast<void*>(stored));
    if (const WCHAR* t = owner->OwnerTipText(item, which)) text = t;
}

}  // namespace

void TreeListWidget::SetCursorForTest(std::function<QPoint()> cursor) { Cursor() = std::move(cursor); }

void TreeListWidget::SetAllocationFailureForTest(std::function<bool(const char*)> hook) {
    AllocationFailure() = std::move(hook);
}

// Lets a test make the named step fail as if memory had run out. It throws, so a call belongs
// inside a try block, as in ShowTip and CreateDragImage.
void TreeListWidget::CheckAllocation(const char* function) {
    if (AllocationFailure() && AllocationFailure()(function)) throw std::bad_alloc();
}

// Sends a copy of the event on and returns true when it did, so that the caller can drop the
// original. Positions go from tip to global to viewport coordinates, because the tip is a window
// of its own.
bool TreeListWidget::ForwardTipMouse(QEvent* event) {
    // A tip over a cell never takes clicks, moves or wheel turns from the control.
    QWidget* target = viewport();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        QPointF global = tip_->mapToGlobal(m->position());
        QMouseEvent copy(m->type(), target->mapFromGlobal(global), global, m->button(), m->buttons(),
                         m->modifiers());
        QApplication::sendEvent(target, &copy);
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        QPointF global = tip_->mapToGlobal(w->position());
        QWheelEvent copy(target->mapFromGlobal(global), global, w->pixelDelta(), w->angleDelta(), w->buttons(),
                         w->modifiers(), w->phase(), w->inverted());
        // The wheel goes to the widget itself, whose wheelEvent reads only the modifiers and the
        // delta.
        QApplication::sendEvent(this, &copy);
        return true;
    }
    default: return false;
    }
}

void TreeListWidget::HideTip() {
    if (tip_) tip_->hide();
    tipShown_ = false;
    // Item 0 means that no cell is shown or pending; ToolTipTick and UpdateToolTipDetail rely on
    // this. The window itself is kept for the next tip.
    tipItem_ = tipColumn_ = tipCountdown_ = 0;
    KillTimer(kTimerToolTip);
}

void TreeListWidget::ShowTip(const std::u16string& text, QPoint position, bool bold, uint32_t item,
                             uint32_t column) {
    try {
        // The tip buffer grows in steps of 256 characters.
        if (tipBuffer_.size() < text.size() + 1) {
            CheckAllocation("UpdateToolTipDetail");
            // One place more than the text is needed for the terminator: 255 characters give 511 /
            // 256 * 256 = 256 places, 256 characters give 512.
            tipBuffer_.resize((text.size() + 256) / 256 * 256);
        }
    } catch (const std::bad_alloc&) {
        LogMemoryException("UpdateToolTipDetail", __LINE__);
        // The tip state is still untouched here, so a tip already on screen stays as it was.
        return;
    }
    std::copy(text.begin(), text.end(), tipBuffer_.begin());
    tipBuffer_[text.size()] = 0;
    if (!tip_) {
        try {
            CheckAllocation("TreeListCreateToolTip");
        } catch (const std::bad_alloc&) {
            // Without a tip window the control simply has no tips.
            core_->Data()->hasTooltip = false;
            return;
        }
        tip_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        tip_->setAutoFillBackground(true);
        tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
        tip_->setAttribute(Qt::WA_ShowWithoutActivating);
        tip_->setObjectName(QStringLiteral("treelist-tip"));
        tip_->installEventFilter(this);
    }
    tipText_ = text;
    QFont f = font();
    f.setBold(bold);
    tip_->setFont(f);
    static_cast<QLabel*>(tip_)->setText(QString::fromStdU16String(text));
    tip_->adjustSize();
    tip_->move(viewport()->mapToGlobal(position));
    tip_->show();
    tipShown_ = true;
    tipItem_ = item;
    tipColumn_ = column;
    tipCountdown_ = 0;
    tipPosition_ = position;
    // From here the timer no longer counts down; each tick checks whether the mouse is still over
    // the cell.
    SetTimer(kTimerToolTip, 1500);
}

void TreeListWidget::UpdateToolTipDetail(uint32_t item, uint32_t flags, const QPoint* point, bool forced) {
    TreeListData* d = core_->Data();
    if (!d->hasTooltip || (d->style & TVS_NOTOOLTIPS)) return;
    // The column sits in the top byte when one of the four bits below it is set: 0x03200000 gives
    // column 3, a plain tree hit gives 0.
    uint32_t column = (flags & 0x00F00000) ? (flags >> 24) : 0;
    BaseItem* it = Item(d, item);
    // A cell being edited gets no tip, and an old tip goes away just as it does when there is no
    // item.
    if (!it || (d->editItem == item && d->editColumn == column)) {
        if (tipShown_ || tipItem_) HideTip();
        return;
    }
    // Offers the parent the cell's text and label position through TLN_GETTIPTEXT. False means it
    // did not answer and the caller uses the cell's own text; true with an empty text means no
    // tip.
    auto askParent = [&](uint32_t c, const RECT& label, std::u16string& text, uint32_t& delay) {
        NMTLTIPTEXT nm;
        std::u16string current;
        uint32_t length = 0;
        if (const WCHAR* t = FetchText(d, item, c, 0, &length)) current.assign(t, length);
        nm.item.mask = 0x801C;
        nm.item.hItem = item;
        nm.item.stateMask = 0xFFFFFFFF;
        nm.item.pszText = current.data();
        nm.item.cchTextMax = int32_t(current.size());
        nm.item.cChildren = int32_t(c);
        if (BaseItem* i = Item(d, item)) {
            nm.item.state = i->state;
            nm.item.lParam = i->lParam;
        }
        nm.x = label.left;
        nm.y = label.top;
        if (!SendNotify(d, &nm.hdr, TLN_GETTIPTEXT)) return false;
        text = nm.item.pszText ? std::u16string(nm.item.pszText) : std::u16string();
        // lParam goes out holding the item's own value, so it is read as a delay only if the mask
        // comes back with bit 0x40000000 set.
        delay = ((nm.item.mask & 0x40000000) && nm.item.lParam > 0) ? uint32_t(nm.item.lParam) : 0;
        return true;
    };
    auto present = [&](const std::u16string& text, QPoint pos, bool bold, uint32_t c, uint32_t delay) {
        if (text.empty()) return;
        if (delay) {
            // The parent's delay counts in 500 ms ticks.
            tipText_ = text;
            tipBold_ = bold;
            tipPosition_ = pos;
            if (tip_) tip_->hide();
            tipShown_ = false;
            tipItem_ = item;
            tipColumn_ = c;
            // Rounded up: 1 ms waits one tick and 1200 ms waits (1200 + 499) / 500 = 3 ticks.
            tipCountdown_ = (delay + 499) / 500;
            SetTimer(kTimerToolTip, 500);
            return;
        }
        ShowTip(text, pos, bold, item, c);
    };
    if (column == 0 && (flags & 0x46)) {
        // Mouse moves within the cell must not restart a running countdown or rebuild a tip that
        // is already up.
        if (tipItem_ == item && tipColumn_ == 0 && (tipShown_ || tipCountdown_)) return;
        RECT label;
        TreeListGetItemRect(d, item, 1 | 0x80, &label);
        QPoint pos = point ? *point : QPoint(label.left, label.top);
        pos = QPoint(label.left, label.top) + QPoint(5, 2);
        // Only the part of the label inside the client area counts: from 20 to 300 in a client 200
        // wide, 180 pixels are visible, so a text width of 175 fits (179 < 180) and 176 gets a
        // tip.
        int visible = std::min<int>(int(d->clientWidth), label.right) - label.left;
        bool bold = it->state & TVIS_BOLD;
        if (d->exStyle & TLS_EX_TIPFROMPARENT) {
            std::u16string text;
            uint32_t delay = 0;
            if (askParent(0, label, text, delay)) {
                present(text, pos, bold, 0, delay);
                return;
            }
        }
        // The notification above may have removed the item, so the pointer is looked up again.
        it = Item(d, item);
        if (!it) return;
        if (!forced && !(d->style & TVS_INFOTIP) && it->textWidth + 4 < visible) {
            if (tipShown_) HideTip();
            if (TreeListGetPaneRole(core_.get())) Prepare(item, 0, pos, bold);
            return;
        }
        if (d->style & TVS_INFOTIP) {
            // The parent may change the item's text in place; what the
            // buffer then holds is shown whatever it answers.
            std::u16string buffer(1024, u'\0');
            uint32_t length = 0;
            const WCHAR* t = FetchText(d, item, 0, 0, &length);
            // Leaves the last of the 1024 places for the terminator.
            length = std::min<uint32_t>(length, 1023);
            if (t) std::copy(t, t + length, buffer.begin());
            NMTLTIPTEXT nm;
            nm.item.mask = 0x801C;
            nm.item.hItem = item;
            nm.item.stateMask = 0xFFFFFFFF;
            nm.item.pszText = buffer.data();
            nm.item.cchTextMax = 1024;
            if (BaseItem* i = Item(d, item)) {
                nm.item.state = i->state;
                nm.item.lParam = i->lParam;
            }
            nm.x = label.left;
            nm.y = label.top;
            SendNotify(d, &nm.hdr, TVN_GETINFOTIPW);
            // The parent may have filled the whole buffer; the length search needs a terminator to
            // stop at.
            buffer[1023] = 0;
            buffer.resize(std::char_traits<char16_t>::length(buffer.data()));
            if (!Item(d, item)) return;
            present(buffer, pos, bold, 0, 0);
            return;
        }
        uint32_t length = 0;
        const WCHAR* t = FetchText(d, item, 0, 0, &length);
        std::u16string text = t ? std::u16string(t, length) : std::u16string();
        // Roles 1 and 3 ask for text 0, role 2 for text 1; an empty text is not offered to the
        // owner.
        if (int role = TreeListGetPaneRole(core_.get()); role && !text.empty())
            OwnerText(core_.get(), item, role == 3 ? 0 : role - 1, text);
        present(text, pos, bold, 0, 0);
        return;
    }
    if (column >= 1 && (flags & 0x600000)) {
        if (tipItem_ == item && tipColumn_ == column && (tipShown_ || tipCountdown_)) return;
        RECT label;
        TreeListGetItemRect(d, item, 1 | 0x80 | (WPARAM(column) << 24), &label);
        QPoint pos = QPoint(label.left, label.top) + QPoint(5, 2);
        int visible = std::min<int>(int(d->clientWidth), label.right) - label.left;
        if (d->exStyle & TLS_EX_TIPFROMPARENT) {
            std::u16string text;
            uint32_t delay = 0;
            RECT clipped = label;
            clipped.left = std::min<int>(clipped.left, int(d->clientWidth));
            if (askParent(column, clipped, text, delay)) {
                present(text, pos, false, column, delay);
                return;
            }
        }
        ExtraItem* cell = Cell(d, item, column);
        if (!cell) return;
        bool bold = ((it->state & 0xE2) | cell->state) & TVIS_BOLD;
        // Same threshold as for the tree column; the tick that follows Prepare passes forced and
        // so gets past it.
        if (forced || cell->textWidth + 4 >= visible) {
            uint32_t length = 0;
            const WCHAR* t = FetchText(d, item, column, 0, &length);
            std::u16string text = t ? std::u16string(t, length) : std::u16string();
            if (TreeListGetPaneRole(core_.get()) == 3 && column + 1 == d->columnCount)
                OwnerText(core_.get(), item, LPARAM(column), text);
            present(text, pos, bold, column, 0);
        } else if (!tipShown_ && TreeListGetPaneRole(core_.get()) == 3 && column + 1 == d->columnCount) {
            Prepare(item, column, pos, bold);
        }
        return;
    }
    if (tipShown_ || tipItem_) HideTip();
}

void TreeListWidget::Prepare(uint32_t item, uint32_t column, QPoint position, bool bold) {
    // A pane of a pair shows even a fitting text after a short rest.
    tipItem_ = item;
    tipColumn_ = column;
    // Two ticks of 200 ms: the first only counts down, the second acts. No text is stored, because
    // ToolTipTick has UpdateToolTipDetail fetch it with forced set.
    tipCountdown_ = 2;
    tipPosition_ = position;
    tipBold_ = bold;
    SetTimer(kTimerToolTip, 200);
}

// One timer does two jobs: it runs the countdown to a pending tip and, once a tip is up, checks
// that the mouse is still on its cell. The lock is held throughout.
void TreeListWidget::ToolTipTick() {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    if (!tipItem_) {
        KillTimer(kTimerToolTip);
        return;
    }
    auto hit = [&](uint32_t& column, uint32_t& flags, QPoint& cursor) -> uint32_t {
        cursor = Cursor() ? Cursor()() : viewport()->mapFromGlobal(QCursor::pos());
        flags = 0;
        column = 0;
        if (!viewport()->rect().contains(cursor)) return 0;  // another window is under it
        TVHITTESTINFO info;
        info.pt = POINT{cursor.x(), cursor.y()};
        uint32_t item = TreeListHitTest(d, &info);
        flags = info.flags;
        column = (info.flags & 0x00F00000) ? (info.flags >> 24) : 0;
        return item;
    };
    uint32_t column = 0, flags = 0;
    QPoint cursor;
    if (tipCountdown_) {
        if (--tipCountdown_ > 0) return;
        uint32_t item = hit(column, flags, cursor);
        bool inside = cursor.x() >= 0 && viewport()->rect().contains(cursor);
        if (inside) {
            bool same = item == tipItem_ && column == tipColumn_ && (column ? (flags & 0x600000) : (flags & 0x46));
            int role = TreeListGetPaneRole(core_.get());
            if (same) {
                if (column ? role == 3 : role != 0) {
                    uint32_t tipItem = tipItem_;
                    // Cleared first, so that if the forced update shows nothing the check below
                    // finds neither item nor tip and stops the timer.
                    tipItem_ = 0;
                    UpdateToolTipDetail(tipItem, flags, &cursor, true);
                } else {
                    // Here the countdown came from a parent's delay, and the text it gave has been
                    // waiting in tipText_.
                    ShowTip(tipText_, tipPosition_, tipBold_, tipItem_, tipColumn_);
                }
            } else {
                // The mouse rests on another cell, which is judged afresh.
                UpdateToolTipDetail(item, flags, &cursor, false);
            }
        }
    }
    // Every tick re-checks, so that the tip goes once the mouse left its cell.
    if (!tipItem_ && !tipShown_) {
        KillTimer(kTimerToolTip);
        return;
    }
    // Hit again, because the calls above can show a tip or notify the parent.
    uint32_t item = hit(column, flags, cursor);
    if (tipCountdown_ && item == tipItem_ && column == tipColumn_) return;
    if (tipShown_ && item == tipItem_ && column == tipColumn_) return;
    UpdateToolTipDetail(item, flags, &cursor, false);
}

}  // namespace treelist
