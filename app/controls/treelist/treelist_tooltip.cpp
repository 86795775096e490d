// Tooltip of cut-off cell texts.
#include <QCursor>
#include <QLabel>
#include <cstddef>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"
#include "controls/treelist/treelist_tooltip.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

static_assert(offsetof(NMTLTIPTEXT, first) == 24);
static_assert(offsetof(NMTLTIPTEXT, second) == 32);
static_assert(offsetof(NMTLTIPTEXT, item) == 88);
static_assert(offsetof(NMTLTIPTEXT, x) == 144);

namespace {

std::function<QPoint()>& Cursor() {
    static std::function<QPoint()> cursor;
    return cursor;
}

// Message 2034 to the pair's owner: its text replaces the cell's.
void OwnerText(TreeListCore* window, uint32_t item, LPARAM which, std::u16string& text) {
    TreeListCore* stored = TreeListGetTipOwner(window);
    if (!stored) return;
    auto* owner = reinterpret_cast<TreeListTipOwner*>(reinterpret_cast<void*>(stored));
    if (const WCHAR* t = owner->OwnerTipText(item, which)) text = t;
}

}  // namespace

void TreeListWidget::SetCursorForTest(std::function<QPoint()> cursor) { Cursor() = std::move(cursor); }

void TreeListWidget::HideTip() {
    if (tip_) tip_->hide();
    tipShown_ = false;
    tipItem_ = tipColumn_ = tipCountdown_ = 0;
    KillTimer(kTimerToolTip);
}

void TreeListWidget::ShowTip(const std::u16string& text, QPoint position, bool bold, uint32_t item,
                             uint32_t column) {
    if (!tip_) {
        tip_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        tip_->setAutoFillBackground(true);
        tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
        tip_->setAttribute(Qt::WA_ShowWithoutActivating);
        tip_->setObjectName(QStringLiteral("treelist-tip"));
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
    SetTimer(kTimerToolTip, 1500);
}

void TreeListWidget::UpdateToolTipDetail(uint32_t item, uint32_t flags, const QPoint* point, bool forced) {
    TreeListData* d = core_->Data();
    if (!d->hasTooltip || (d->style & TVS_NOTOOLTIPS)) return;
    uint32_t column = (flags & 0x00F00000) ? (flags >> 24) : 0;
    BaseItem* it = Item(d, item);
    if (!it || (d->editItem == item && d->editColumn == column)) {
        if (tipShown_ || tipItem_) HideTip();
        return;
    }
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
            tipCountdown_ = (delay + 499) / 500;
            SetTimer(kTimerToolTip, 500);
            return;
        }
        ShowTip(text, pos, bold, item, c);
    };
    if (column == 0 && (flags & 0x46)) {
        if (tipItem_ == item && tipColumn_ == 0 && (tipShown_ || tipCountdown_)) return;
        RECT label;
        TreeListGetItemRect(d, item, 1 | 0x80, &label);
        QPoint pos = point ? *point : QPoint(label.left, label.top);
        pos = QPoint(label.left, label.top) + QPoint(5, 2);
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
        it = Item(d, item);
        if (!it) return;
        if (!forced && it->textWidth + 4 < visible) {
            if (tipShown_) HideTip();
            return;
        }
        uint32_t length = 0;
        const WCHAR* t = FetchText(d, item, 0, 0, &length);
        std::u16string text = t ? std::u16string(t, length) : std::u16string();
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
        if (forced || cell->textWidth + 4 >= visible) {
            uint32_t length = 0;
            const WCHAR* t = FetchText(d, item, column, 0, &length);
            std::u16string text = t ? std::u16string(t, length) : std::u16string();
            if (TreeListGetPaneRole(core_.get()) == 3 && column + 1 == d->columnCount)
                OwnerText(core_.get(), item, LPARAM(column), text);
            present(text, pos, bold, column, 0);
        }
        return;
    }
    if (tipShown_ || tipItem_) HideTip();
}

void TreeListWidget::ToolTipTick() {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    if (!tipItem_) {
        KillTimer(kTimerToolTip);
        return;
    }
    QPoint cursor = Cursor() ? Cursor()() : viewport()->mapFromGlobal(QCursor::pos());
    TVHITTESTINFO info;
    info.pt = POINT{cursor.x(), cursor.y()};
    uint32_t item = TreeListHitTest(d, &info);
    uint32_t column = (info.flags & 0x00F00000) ? (info.flags >> 24) : 0;
    if (tipCountdown_) {
        if (--tipCountdown_ > 0) return;
        if (item == tipItem_ && column == tipColumn_) {
            ShowTip(tipText_, tipPosition_, tipBold_, tipItem_, tipColumn_);
            return;
        }
    }
    UpdateToolTipDetail(item, info.flags, &cursor, false);
}

}  // namespace treelist
