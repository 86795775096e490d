/*
 * Hosts the tree-list core in a QAbstractScrollArea. Qt events become window messages for Send or
 * direct calls to the input functions, and the widget in turn offers timers, scroll bars, font
 * metrics, colours and images. Mouse events go to HeaderMouse first and reach the rows only if it
 * returns false. In synchronised mode keys, presses and vertical scrolling are repeated on the
 * partner pane. Painting reads TreeListData under TreeListLock and may ask the parent for texts
 * and images, so item pointers are looked up again after each such call.
 */
#include "controls/treelist/treelist_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_input.h"
#include "controls/treelist/treelist_internal.h"

namespace treelist {

namespace {

std::function<uint32_t()>& Clock() {
    static std::function<uint32_t()> clock;
    return clock;
}

QString ToQString(const WCHAR* text, int length) {
    return text ? QString::fromUtf16(text, length) : QString();
}

constexpr uint32_t kAltRowColors = 0x00020000;
constexpr uint32_t kDisabledColors = 0x02000000;
constexpr uint32_t kRowColorIndent = 0x04000000;
constexpr uint32_t kExpandedImage = 0x00200000;

}  // namespace

TreeListWidget::TreeListWidget(TreeListParent* parent, uint32_t style, uint64_t id, QWidget* parentWidget)
    : QAbstractScrollArea(parentWidget) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Hover effects and tips need moves without a pressed button, which Qt delivers only with
    // tracking on.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    core_ = std::make_unique<TreeListCore>(parent, this, style, id);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Code 4 is the thumb position with the value in the high word: 25 sends 0x00190004.
        // settingScroll_ keeps out the changes SetScrollInfo makes itself, which would otherwise
        // come back as user scrolling.
        if (!settingScroll_) Send(WM_VSCROLL, 4 | (WPARAM(uint16_t(value)) << 16));
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!settingScroll_) Send(WM_HSCROLL, 4 | (WPARAM(uint16_t(value)) << 16));
    });
}

TreeListWidget::~TreeListWidget() {
    // A late tick must not find the core gone, so the timers stop before it is released.
    for (auto& [id, timer] : timers_) timer->stop();
    core_.reset();
}

HIMAGELIST TreeListWidget::AddImageList(std::vector<QPixmap> images) {
    // Handle 1 names the built-in check images.
    HIMAGELIST handle = 0x100 + nextImageList_++;
    images_[handle] = std::move(images);
    return handle;
}

// Overlay numbers run from 1 to 15, because DrawImage reads them from four state bits where 0
// means none. Naming an overlay again replaces its image.
bool TreeListWidget::SetOverlayImage(HIMAGELIST list, int image, int overlay) {
    const auto* images = ImageList(list);
    if (!images || image < 0 || image >= int(images->size()) || overlay < 1 || overlay > 15) return false;
    overlays_[{list, overlay}] = image;
    return true;
}

const std::vector<QPixmap>* TreeListWidget::ImageList(HIMAGELIST list) const {
    auto it = images_.find(list);
    return it == images_.end() ? nullptr : &it->second;
}

void TreeListWidget::SetClockForTest(std::function<uint32_t()> clock) { Clock() = std::move(clock); }

// Milliseconds in 32 bits, which wrap after about 49.7 days; only differences are meaningful, and
// unsigned subtraction keeps them right across the wrap.
uint32_t TreeListWidget::TickCount() {
    if (Clock()) return Clock()();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TreeListWidget::Invalidate(const RECT& r, bool) {
    // RECT excludes its right and bottom edge while a QRect built from two points includes both
    // corners: 0 to 10 becomes 0 to 9, ten pixels wide.
    viewport()->update(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
}

// Null unless the pair is synchronised and the partner is hosted by a TreeListWidget, so callers
// test the result instead of the mode.
TreeListWidget* TreeListWidget::Partner() {
    if (!TreeListIsSynchronised(core_.get())) return nullptr;
    TreeListCore* other = TreeListGetPartner(core_.get());
    return other ? dynamic_cast<TreeListWidget*>(other->Data()->host) : nullptr;
}

void TreeListWidget::SetScrollInfo(int bar, int max, int page, int pos) {
    QScrollBar* sb = bar == 1 ? verticalScrollBar() : horizontalScrollBar();
    // Held across setRange as well as setValue, because a shorter range can move the value and
    // emit valueChanged too.
    settingScroll_ = true;
    // The bar stops when the last page is in view: 100 rows with a page of 20 give 0 to 80, and
    // content smaller than a page gives 0 to 0.
    sb->setRange(0, std::max(0, max - page));
    sb->setPageStep(std::max(1, page));
    sb->setValue(pos);
    settingScroll_ = false;
    // Vertical scrolling reaches the partner pane.
    static bool mirroring = false;
    // The flag is shared by all widgets: while one pane scrolls its partner, a SetScrollInfo call
    // that results on the partner must not scroll the first one back.
    if (bar == 1 && !mirroring) {
        if (TreeListWidget* partner = Partner()) {
            TreeListData* pd = partner->core_->Data();
            mirroring = true;
            {
                TreeListLock lock(pd);
                if (pd->firstRow != uint32_t(pos)) TreeListOnVScroll(pd, 4, pos);
            }
            mirroring = false;
        }
    }
}

int TreeListWidget::GetScrollTrackPos(int bar) {
    return (bar == 1 ? verticalScrollBar() : horizontalScrollBar())->sliderPosition();
}

void TreeListWidget::SetTimer(uint32_t id, uint32_t ms) {
    // A worker that inserts under the lock may grow the store: the timer is the GUI thread's.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id, ms] { SetTimer(id, ms); }, Qt::QueuedConnection);
        return;
    }
    QTimer*& timer = timers_[id];
    // One timer for each id, made and connected on first use; a later start only restarts it with
    // the new interval. It repeats until KillTimer.
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (id == kTimerToolTip) ToolTipTick();
            else Send(WM_TIMER, id);
        });
    }
    timer->start(int(ms));
}

void TreeListWidget::KillTimer(uint32_t id) {
    if (QThread::currentThread() != thread()) {
        // Queued calls from one thread run in the order they were posted, so a set followed by a
        // kill keeps its meaning.
        QMetaObject::invokeMethod(this, [this, id] { KillTimer(id); }, Qt::QueuedConnection);
        return;
    }
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

// Measures with the same font and advance as the painting code, so that widths taken here and
// widths drawn agree.
int TreeListWidget::TextWidth(const WCHAR* text, int length, bool bold) {
    QFont f = font();
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(ToQString(text, length));
}

void TreeListWidget::FontMetrics(int32_t& height, int32_t& ascent, bool& fixedPitch) {
    QFontMetrics fm(font());
    height = fm.height();
    ascent = fm.ascent();
    fixedPitch = QFontInfo(font()).fixedPitch();
}

COLORREF TreeListWidget::GetSysColor(SysColor color) {
    QPalette::ColorRole role = QPalette::Base;
    switch (color) {
    case kColorWindow: role = QPalette::Base; break;
    case kColorWindowText: role = QPalette::Text; break;
    case kColorBtnFace: role = QPalette::Button; break;
    case kColorBtnShadow: role = QPalette::Mid; break;
    case kColorHighlight: role = QPalette::Highlight; break;
    case kColorInfoBk: role = QPalette::ToolTipBase; break;
    case kColorScrollBar: role = QPalette::Window; break;
    }
    QColor c = palette().color(QPalette::Active, role);
    // COLORREF has red in the low byte: red 0x12, green 0x34 and blue 0x56 give 0x563412. The
    // colour comes from the active group whatever state the widget is in.
    return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16));
}

void TreeListWidget::ImageSize(HIMAGELIST list, int32_t& width, int32_t& height) {
    width = height = 0;
    if (const auto* images = ImageList(list); images && !images->empty()) {
        width = images->front().width();
        height = images->front().height();
    } else if (list == 1) {
        width = height = 16;
    }
}

void TreeListWidget::HeaderChanged() { viewport()->update(); }

void TreeListWidget::SyncFonts() {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    if (TreeListUpdateFontMetrics(d)) TreeListUpdateRowHeight(d);
}

void TreeListWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    QSize s = viewport()->size();
    Send(WM_SIZE, 0, LPARAM(uint16_t(s.width())) | (LPARAM(uint16_t(s.height())) << 16));
}

void TreeListWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) SyncFonts();
    if (event->type() == QEvent::EnabledChange) Send(WM_ENABLE, isEnabled() ? 1 : 0);
    if (event->type() == QEvent::PaletteChange) Send(WM_SYSCOLORCHANGE);
    QAbstractScrollArea::changeEvent(event);
}

// The header is painted in the same viewport as the rows, so shifting the pixels would carry it
// away with them.
void TreeListWidget::scrollContentsBy(int, int) { viewport()->update(); }

bool TreeListWidget::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

void TreeListWidget::focusInEvent(QFocusEvent* event) {
    Send(WM_SETFOCUS);
    QAbstractScrollArea::focusInEvent(event);
}

void TreeListWidget::focusOutEvent(QFocusEvent* event) {
    Send(WM_KILLFOCUS);
    QAbstractScrollArea::focusOutEvent(event);
}

void TreeListWidget::wheelEvent(QWheelEvent* event) {
    uint32_t keys = (event->modifiers() & Qt::ControlModifier) ? uint32_t(MK_CONTROL) : 0u;
    int delta = event->angleDelta().y();
    // The delta is signed: one notch towards the user, -120, becomes 0xFF88 in the high word.
    // Without the casts its sign would also fill the bits above that word.
    Send(WM_MOUSEWHEEL, keys | (WPARAM(uint16_t(int16_t(delta))) << 16));
    event->accept();
}

static uint32_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    uint32_t k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Each coordinate takes 16 bits with its sign: (-1, 5) gives 0x0005FFFF, so a point left of or
// above the viewport during a drag survives.
static LPARAM PointParam(const QPoint& p) {
    return LPARAM(uint16_t(int16_t(p.x()))) | (LPARAM(uint16_t(int16_t(p.y()))) << 16);
}

void TreeListWidget::keyPressEvent(QKeyEvent* event) {
    uint32_t vk = VirtualKey(event->key());
    if (vk) {
        bool shift = event->modifiers() & Qt::ShiftModifier, ctrl = event->modifiers() & Qt::ControlModifier;
        TreeListKeyDown(core_->Data(), vk, shift, ctrl);
        // Return acts only in this pane; other mapped keys are repeated in the partner with the
        // same modifiers.
        if (TreeListWidget* partner = Partner(); partner && vk != VK_RETURN)
            TreeListKeyDown(partner->core_->Data(), vk, shift, ctrl);
    }
    const QString text = event->text();
    for (QChar ch : text) {
        // Control characters such as 0x0D from Return or 0x1B from Escape are no search text.
        if (ch.unicode() >= 32) TreeListTypeAhead(core_->Data(), ch.unicode());
    }
    event->accept();
}

// Finds the column under x by walking the display order. columnEdges is indexed by column, so a
// right edge is the left edge of the next column shown, or the extra last entry for the final one.
// Returns the column number, or -1 outside.
int TreeListWidget::HeaderItemAt(int x, bool* onDivider) {
    TreeListData* d = core_->Data();
    *onDivider = false;
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        uint32_t c = d->columnOrder[pos];
        int left = d->columnEdges[c] - d->hOffset;
        int right = (pos + 1 < d->columnCount ? d->columnEdges[d->columnOrder[pos + 1]]
                                              : d->columnEdges[d->columnCount]) - d->hOffset;
        if (x >= right - 3 && x <= right + 3) *onDivider = true;
        // Within 3 pixels of a right edge the hit counts for the column to its left: with an edge
        // at 100, x = 102 is still that column with onDivider set, and x = 104 is the next column.
        if (x >= left && x < right + (*onDivider ? 4 : 0)) return int(c);
    }
    return -1;
}

// Gives a display position rather than a column number; beyond the last edge it is the last
// position, left of the first column it is 0.
int TreeListWidget::HeaderDropPosition(int x) {
    TreeListData* d = core_->Data();
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        uint32_t c = d->columnOrder[pos];
        int right = (pos + 1 < d->columnCount ? d->columnEdges[d->columnOrder[pos + 1]]
                                              : d->columnEdges[d->columnCount]) - d->hOffset;
        if (x < right || pos + 1 == d->columnCount) return int(pos);
        (void)c;
    }
    return 0;
}

// Runs the header gestures and returns true when the event is used up. trackColumn_,
// pressedHeader_ and dragHeader_ hold the column being resized, pressed or moved, with -1 for
// none. A press starts a resize or a possible click, moving far enough turns the click into a
// drag, and the release ends whichever is under way.
bool TreeListWidget::HeaderMouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    TreeListData* d = core_->Data();
    bool inHeader = d->headerHeight && p.y() >= 0 && p.y() < int(d->headerHeight);
    // A gesture begun in the header goes on receiving events after the mouse has left it.
    if (!inHeader && trackColumn_ < 0 && pressedHeader_ < 0 && dragHeader_ < 0) {
        if (hotHeader_ >= 0) {
            hotHeader_ = -1;
            viewport()->update(0, 0, int(d->clientWidth), int(d->headerHeight));
        }
        return false;
    }
    bool divider = false;
    int item = HeaderItemAt(p.x(), &divider);
    // Passes on the result of HeaderNotify; for the two begin codes a nonzero result refuses the
    // gesture.
    auto notify = [&](int32_t code, int column, int width) {
        NMHEADERW n;
        n.hdr.code = code;
        n.iItem = column;
        n.width = width;
        TreeListLock lock(d);
        return core_->HeaderNotify(&n);
    };
    switch (type) {
    case QEvent::MouseMove:
        if (trackColumn_ >= 0 && (buttons & Qt::LeftButton)) {
            int left = d->columnEdges[size_t(trackColumn_)] - d->hOffset;
            notify(HDN_TRACKW, trackColumn_, std::max(0, p.x() - left));
            return true;
        }
        // A press turns into a drag only after the platform's drag distance, so a slightly shaky
        // click stays a click.
        if (pressedHeader_ >= 0 && dragHeader_ < 0 && (buttons & Qt::LeftButton) &&
            std::abs(p.x() - headerPressX_) >= QApplication::startDragDistance()) {
            // The control says whether this column may move (never column 0).
            if (!notify(HDN_BEGINDRAG, pressedHeader_, -1)) dragHeader_ = pressedHeader_;
            // Cleared even if the drag was refused, so that the release that follows is not taken
            // for a click.
            pressedHeader_ = -1;
        }
        if (dragHeader_ >= 0) {
            viewport()->update(0, 0, int(d->clientWidth), int(d->headerHeight));
            return true;
        }
        if (item != hotHeader_) {
            hotHeader_ = item;
            viewport()->update(0, 0, int(d->clientWidth), int(d->headerHeight));
        }
        return true;
    case QEvent::MouseButtonPress:
        if (item < 0) return true;
        if (divider) {
            if (!notify(HDN_BEGINTRACKW, item, -1)) trackColumn_ = item;
        } else {
            pressedHeader_ = item;
            headerPressX_ = p.x();
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (trackColumn_ >= 0) {
            int left = d->columnEdges[size_t(trackColumn_)] - d->hOffset;
            notify(HDN_ENDTRACKW, trackColumn_, std::max(0, p.x() - left));
            trackColumn_ = -1;
        } else if (dragHeader_ >= 0) {
            NMHEADERW n;
            n.hdr.code = HDN_ENDDRAG;
            n.iItem = dragHeader_;
            n.newOrder = HeaderDropPosition(p.x());
            // Cleared before the notification, so the drag is already over if the handler leads
            // back into this widget.
            dragHeader_ = -1;
            {
                TreeListLock lock(d);
                core_->HeaderNotify(&n);
            }
            viewport()->update();
        } else if (pressedHeader_ >= 0) {
            if (item == pressedHeader_) notify(HDN_ITEMCLICKW, item, -1);
            pressedHeader_ = -1;
        }
        return true;
    case QEvent::MouseButtonDblClick:
        if (item >= 0) notify(divider ? HDN_DIVIDERDBLCLICKW : HDN_ITEMDBLCLICKW, item, -1);
        return true;
    default: return true;
    }
}

void TreeListWidget::leaveEvent(QEvent* event) {
    if (hotHeader_ >= 0) {
        hotHeader_ = -1;
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void TreeListWidget::mousePressEvent(QMouseEvent* event) {
    // The header is tried first; a press it takes changes neither the focus nor the active pane.
    if (HeaderMouse(event->type(), event->position().toPoint(), event->buttons())) return;
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    uint32_t message = event->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    QPoint p = event->position().toPoint();
    TreeListActivatePane(core_.get());
    // The maintenance timer rests while the press is handled and then starts afresh with 1500 ms,
    // so quick clicking keeps putting it off.
    KillTimer(kTimerStoreMaintenance);
    if (message == WM_LBUTTONDOWN) {
        uint32_t now = TickCount();
        if (pressPending_ && tipShown_) {
            // The tip window swallowed the system's double click.
            pressPending_ = false;
            QPoint delta = p - pressPoint_;
            // A second press counts as a double click within 700 ms and 6 pixels of combined
            // horizontal and vertical movement: (4, 2) passes, (4, 3) does not. 0x0203 is then
            // handled in place of another press.
            if (now - pressTime_ < 700 && std::abs(delta.x()) + std::abs(delta.y()) <= 6) {
                TreeListMouseButton(core_->Data(), 0x0203, KeyFlags(event->buttons(), event->modifiers()), p.x(),
                                    p.y());
                SetTimer(kTimerStoreMaintenance, 1500);
                return;
            }
        }
        // Remembers this left press as the possible first half of a double click; a right press
        // clears the mark.
        pressPending_ = true;
        pressTime_ = now;
        pressPoint_ = p;
    } else {
        pressPending_ = false;
    }
    SetTimer(kTimerStoreMaintenance, 1500);
    Send(message, KeyFlags(event->buttons(), event->modifiers()), PointParam(p));
    TreeListMouseButton(core_->Data(), message, KeyFlags(event->buttons(), event->modifiers()), p.x(), p.y());
    if (TreeListWidget* partner = Partner()) {
        // The partner acts at the same point from its left edge.
        partner->Send(WM_HSCROLL, 4);
        TreeListMouseButton(partner->core_->Data(), message, KeyFlags(event->buttons(), event->modifiers()), p.x(),
                            p.y());
    }
}

void TreeListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (HeaderMouse(event->type(), event->position().toPoint(), event->buttons())) return;
    pressPending_ = false;
    uint32_t message = event->button() == Qt::RightButton ? 0x0206 : 0x0203;
    QPoint p = event->position().toPoint();
    TreeListMouseButton(core_->Data(), message, KeyFlags(event->buttons(), event->modifiers()), p.x(), p.y());
}

void TreeListWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (HeaderMouse(event->type(), event->position().toPoint(), event->buttons())) return;
    uint32_t message = event->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
    QPoint p = event->position().toPoint();
    TreeListData* d = core_->Data();
    bool completes;
    {
        // The flags are read under the lock, whose scope ends before the input is passed on. The
        // completing path does not send the button-up message, so bit 0 of buttonsDown is cleared
        // here.
        TreeListLock lock(d);
        completes = message == WM_LBUTTONUP && (d->pendingPress || d->editOnRelease);
        if (completes) d->buttonsDown &= ~1u;
    }
    // A release that completes a pending press goes through the press handling.
    if (completes) TreeListMouseButton(d, message, KeyFlags(event->buttons(), event->modifiers()), p.x(), p.y());
    else Send(message, KeyFlags(event->buttons(), event->modifiers()), PointParam(p));
}

void TreeListWidget::mouseMoveEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    if (HeaderMouse(event->type(), p, event->buttons())) return;
    // The core sees the move first, then the tip follows from a hit test at the same point; the
    // column comes back inside info.flags.
    Send(WM_MOUSEMOVE, KeyFlags(event->buttons(), event->modifiers()), PointParam(p));
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    TVHITTESTINFO info;
    info.pt = POINT{p.x(), p.y()};
    uint32_t item = TreeListHitTest(d, &info);
    UpdateToolTipDetail(item, info.flags, &p, false);
}

HIMAGELIST TreeListWidget::CreateDragImage(uint32_t item, uint32_t column) {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    // Column 0 is accepted even without columns, since the tree cell exists then too.
    if (item > d->itemCapacity || !Item(d, item) || column >= std::max<uint32_t>(d->columnCount, 1)) return 0;
    try {
        // BuildDragImage also throws bad_alloc when its canvas cannot be made; both cases are
        // logged and give 0.
        CheckAllocation("CreateDragImage");
        return BuildDragImage(item, column);
    } catch (const std::bad_alloc&) {
        LogMemoryException("CreateDragImage", 1314);
        return 0;
    }
}

HIMAGELIST TreeListWidget::BuildDragImage(uint32_t item, uint32_t column) {
    TreeListData* d = core_->Data();
    QString text;
    int image = -1;
    int width;
    uint32_t length = 0;
    const WCHAR* t = FetchText(d, item, column, 0, &length);
    // Looked up after FetchText, which may ask the parent and so may remove the item.
    BaseItem* it = Item(d, item);
    if (!it) return 0;
    bool bold = it->state & TVIS_BOLD;
    QFont f = font();
    f.setBold(bold);
    if (column && !Cell(d, item, column)) {
        text = QStringLiteral("????");
        width = 4 * d->fontHeight;
    } else {
        text = ToQString(t, int(length));
        width = QFontMetrics(f).horizontalAdvance(text);
        image = column ? Cell(d, item, column)->image : it->image;
    }
    int start = 0, height = d->fontHeight;
    const auto* list = ImageList(d->normalImages);
    bool withImage = list && image >= 0 && image < int(list->size());
    if (withImage) {
        start = d->normalImageWidth + 2;
        width += start;
        height = std::max<int>(height, d->normalImageHeight);
    }
    // Capped at 240 by 32 pixels: a 16-pixel image and 300 pixels of text make 18 + 300 = 318, cut
    // to 240.
    height = std::min(height, 32);
    width = std::min(width, 240);
    // The 0x5B4D7B background is the mask colour: it becomes transparent.
    QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    if (canvas.isNull()) throw std::bad_alloc();
    canvas.fill(TreeListWidget::Color(0x5B4D7B));
    {
        // The painter lives in its own block, because it has to be finished before the pixels are
        // read.
        QPainter p(&canvas);
        p.setFont(f);
        p.setPen(Color(d->colors[4]));
        p.setClipRect(QRect(0, 0, width, height));
        p.drawText(QRect(start, (height - d->fontHeight) / 2, width - start, d->fontHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (withImage) {
            // The image area gets the base colour first, so that transparent parts of the image
            // show it and are not turned into holes by the mask.
            p.fillRect(QRect(0, 0, d->normalImageWidth, height), palette().color(QPalette::Base));
            p.drawPixmap(0, 0, (*list)[size_t(image)]);
        }
    }
    const QRgb key = TreeListWidget::Color(0x5B4D7B).rgb();
    for (int y = 0; y < canvas.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    return AddImageList({QPixmap::fromImage(canvas)});
}

// ---- painting ----

void TreeListWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // Rows first, header last, since PaintRows fills the whole client area when the tables do not
    // exist yet.
    PaintRows(p, event->rect());
    PaintHeader(p);
}

void TreeListWidget::PaintHeader(QPainter& p) {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    if (!d->headerHeight || !d->columnCount) return;
    QFontMetrics fm(font());
    int h = int(d->headerHeight);
    p.fillRect(QRect(0, 0, int(d->clientWidth), h), palette().color(QPalette::Button));
    for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
        uint32_t c = d->columnOrder[pos];
        int left = d->columnEdges[c] - d->hOffset;
        int right = int(d->columnEdges[d->columns[c].rightNeighbour]) - d->hOffset;
        if (pos + 1 == d->columnCount) right = d->columnEdges[d->columnCount] - d->hOffset;
        QRect cell(left, 0, std::max(0, right - left), h);
        if (int(c) == hotHeader_) p.fillRect(cell, palette().color(QPalette::Light));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(cell.right(), 2, cell.right(), h - 3);
        p.drawLine(cell.left(), h - 1, cell.right(), h - 1);
        // Multi-line captions: lines are bottom-aligned so that the last lines
        // of all captions stand on one line.
        // Each caption line takes 15 px; the last lines of all captions share
        // one baseline so that "A" stands level with the "C" of "B\nC".
        QStringList lines = QString::fromStdU16String(d->header[c].text).split(u'\n');
        // With a height of 40 one line has its baseline at 36; two lines start at 40 - 4 - 15 = 21
        // and also end at 36.
        int baseline = h - 4 - 15 * int(lines.size() - 1);
        p.setPen(palette().color(QPalette::ButtonText));
        p.save();
        p.setClipRect(cell.adjusted(0, 0, -1, 0));
        for (const QString& line : lines) {
            QString shown = fm.elidedText(line, Qt::ElideRight, std::max(0, cell.width() - 8));
            int w = fm.horizontalAdvance(shown);
            int x = cell.left() + 4;
            if ((d->header[c].fmt & 3) == LVCFMT_RIGHT) x = cell.right() - 4 - w;
            else if ((d->header[c].fmt & 3) == LVCFMT_CENTER) x = cell.left() + (cell.width() - w) / 2;
            p.drawText(x, baseline, shown);
            baseline += 15;
        }
        p.restore();
    }
}

// Draws one image centred in the row's height. flags carries item state: cut items are drawn half
// transparent and bits 8 to 11 choose an overlay. Callers pass 0 for state and check images, which
// use neither.
void TreeListWidget::DrawImage(QPainter& p, HIMAGELIST list, int index, int x, int top, int height,
                               uint32_t flags) {
    if (index < 0) return;
    if (list == 1) {
        // The built-in check images: 0 empty, 1 unchecked, 2 checked.
        if (index == 0 || index > 2) return;
        QStyleOptionButton option;
        option.rect = QRect(x, top + (height - 13) / 2, 13, 13);
        option.state = QStyle::State_Enabled | (index == 2 ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, this);
        return;
    }
    const auto* images = ImageList(list);
    if (!images || index >= int(images->size())) return;
    const QPixmap& pm = (*images)[size_t(index)];
    p.save();
    if (flags & TVIS_CUT) p.setOpacity(0.5);
    int y = top + (height - pm.height()) / 2;
    p.drawPixmap(x, y, pm);
    // The overlay index of the state bits names an image set as that overlay.
    if (uint32_t overlay = (flags >> 8) & 0xF) {
        auto o = overlays_.find({list, int(overlay)});
        if (o != overlays_.end() && o->second >= 0 && o->second < int(images->size()))
            p.drawPixmap(x, y, (*images)[size_t(o->second)]);
    }
    p.restore();
}

// Draws one cell's text with its highlight, focus frame and underline. The low 16 bits of flags
// are the item state, the bits above are the mark bits shifted up by 16; tree cells ignore align.
// Placement and box use the width of the text as shown, so a shortened text is boxed by its
// shortened form.
void TreeListWidget::DrawCellText(QPainter& p, const QString& text, int x, int right, int top, int align,
                                  uint32_t flags, bool caretCell, bool tree, COLORREF ownText) {
    TreeListData* d = core_->Data();
    QFontMetrics fm(p.font());
    int rowH = int(d->rowHeight);
    int grid = (d->exStyle & TLS_EX_GRIDLINES) ? 1 : 0;
    int lineY = top + (rowH - grid - d->fontHeight) / 2;
    const QString dots = QStringLiteral("...");
    int start = x + 2;
    QString shown = text;
    int width = fm.horizontalAdvance(text);
    if (start + width > right) {
        // If fewer than 3 pixels remain beside the dots, the dots stand alone. Otherwise the
        // longest prefix that fits is taken, measured whole each time because the spacing of a
        // letter can depend on its neighbours.
        int room = right - start - fm.horizontalAdvance(dots);
        QString fit;
        if (room >= 3) {
            for (int i = 1; i <= text.size(); ++i) {
                if (fm.horizontalAdvance(text.left(i)) > room) break;
                fit = text.left(i);
            }
        }
        shown = fit + dots;
        width = fm.horizontalAdvance(shown);
    }
    bool selected = flags & TVIS_SELECTED;
    bool decorated = flags & (0x1 | 0x2 | 0x8 | 0x80000 | 0x100000 | 0x400000);
    QColor textColor = Color(d->colors[4]);
    if (flags & 0x100000) textColor = Color(ownText);
    // colors[7] wins over the cell's own colour, and the highlight colours below win over both.
    if (flags & 0x80000) textColor = Color(d->colors[7]);
    int textLeft = start;
    // Between 10 and 110 a text 40 wide starts at 10 + (100 - 40) / 2 = 40 when centred and at 110
    // - 2 - 40 = 68 when right-aligned.
    if (!tree && align == 1) textLeft = x + (right - x - width) / 2;
    if (!tree && align == 2) textLeft = right - 2 - width;
    QRect box(textLeft - 2, lineY - 1, width + 4, d->fontHeight + 2);
    if (decorated) {
        bool fullRow = d->exStyle & TLS_EX_FULLROWSELECT;
        // The order decides: the selected caret cell with focus comes first, then a drop target,
        // then other selected cells. Without focus a selected cell gets the button colour, but not
        // with full-row selection, where PaintRows has already coloured the whole row.
        if (selected && d->hasFocus && caretCell) {
            p.fillRect(box, palette().color(QPalette::Highlight));
            textColor = palette().color(QPalette::HighlightedText);
            QPen pen(textColor, 0, Qt::DotLine);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawRect(box.adjusted(0, 0, -1, -1));
        } else if (flags & TVIS_DROPHILITED) {
            p.fillRect(box, palette().color(QPalette::Highlight));
            textColor = palette().color(QPalette::HighlightedText);
        } else if (selected) {
            if (d->hasFocus) {
                p.fillRect(box, palette().color(QPalette::Highlight));
                textColor = palette().color(QPalette::HighlightedText);
            } else if (!fullRow) {
                p.fillRect(box, Color(d->colors.size() > 0 ? GetSysColor(kColorBtnFace) : 0));
            }
        }
        if (flags & 0x400000) {
            QPen pen(textColor, 0, Qt::DotLine);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
    p.setPen(textColor);
    p.drawText(QRect(textLeft, lineY, std::max(0, right - textLeft), d->fontHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if ((flags & (0x1 | 0x80000)) && !text.isEmpty()) {
        int uy = lineY + d->fontAscent + 1;
        p.drawLine(textLeft, uy, textLeft + width - 1, uy);
    }
}

// Paints the visible rows column by column while holding the lock. Clip, font and pen changes made
// for a cell are undone by save and restore, so an early exit from a cell has to call restore
// first. Parent callbacks may delete the item being drawn; ended then stops the row loop, as the
// row table may have changed as well.
void TreeListWidget::PaintRows(QPainter& p, const QRect& update) {
    TreeListData* d = core_->Data();
    TreeListLock lock(d);
    int clientW = int(d->clientWidth), clientH = int(d->clientHeight);
    QRect client(0, 0, clientW, clientH);
    const bool alt = d->exStyle & kAltRowColors;
    const bool disabledColors = !d->enabled && (d->exStyle & kDisabledColors);
    COLORREF background = disabledColors ? d->colors[15] : d->colors[0];
    COLORREF odd = alt ? d->colors[1] : d->colors[0], even = alt ? d->colors[2] : d->colors[0];
    COLORREF fixedOdd = alt ? d->colors[13] : d->colors[12], fixedEven = alt ? d->colors[14] : d->colors[12];
    // A disabled control with this style uses the fixed-column colours for its rows and colors[15]
    // for the empty area.
    if (disabledColors) {
        odd = fixedOdd;
        even = fixedEven;
    }
    if (!d->rowTable || !d->itemTable) {
        p.fillRect(client.intersected(update), Color(background));
        return;
    }
    p.setClipRect(update);
    QPen dotted(Color(d->colors[5]), 0, Qt::DotLine);
    dotted.setCosmetic(true);
    const int rowH = int(d->rowHeight);
    const int shift = -d->hOffset;
    const bool grid = d->exStyle & TLS_EX_GRIDLINES;

    // Display positions and their left/right edges.
    struct Col {
        uint32_t c;
        int left, right;
    };
    std::vector<Col> cols;
    if (d->columnCount == 0) {
        // Without columns the tree takes the whole client width as column 0.
        cols.push_back({0, 0, clientW});
    } else {
        for (uint32_t pos = 0; pos < d->columnCount; ++pos) {
            uint32_t c = d->columnOrder[pos];
            int left = d->columnEdges[c] + shift;
            int right = (pos + 1 < d->columnCount ? d->columnEdges[d->columnOrder[pos + 1]]
                                                  : d->columnEdges[d->columnCount]) + shift;
            cols.push_back({c, left, right});
        }
    }
    const int lastRight = cols.back().right;
    int contentWidth = 0;
    uint32_t row = d->firstRow;
    int top = int(d->headerHeight);
    bool ended = false;
    for (; row < d->rowCount && row < d->firstRow + d->rowsOnScreen && !ended; ++row, top += rowH) {
        uint32_t n = d->rowTable[row];
        BaseItem* it = Item(d, n);
        if (!it) break;
        // Parity follows the row number, not the screen position, so a row keeps its stripe colour
        // on scrolling.
        const bool evenRow = (row & 1) == 0;
        const bool fullRowSel = (it->state & TVIS_SELECTED) && (d->exStyle & TLS_EX_FULLROWSELECT);
        // Full-row selection outranks the fixed-column colour, which outranks the stripes.
        auto rowColor = [&](bool fixedColumn) -> COLORREF {
            if (fullRowSel) return (alt && evenRow) ? d->colors[9] : d->colors[8];
            if (fixedColumn) return evenRow ? fixedEven : fixedOdd;
            return evenRow ? even : odd;
        };
        const int bottom = top + rowH;
        for (size_t pos = 0; pos < cols.size() && !ended; ++pos) {
            const Col& col = cols[pos];
            QRect region(col.left, top, col.right - col.left, rowH);
            if (region.intersected(update).isEmpty() || col.right <= col.left) continue;
            p.save();
            p.setClipRect(region.intersected(update));
            const bool fixedColumn = d->columnCount && d->columns[col.c].fixed;
            COLORREF rc = rowColor(fixedColumn);
            if (col.c == 0) {
                // Tree column: callback members first; the parent may delete.
                uint32_t flags = it->state | (uint32_t(it->mark) << 16);
                if (fullRowSel) flags &= ~0x200000u;
                // With the caret in another column the tree cell is not drawn selected, unless
                // more than one is selected under TLS_EX_CELLSELECT.
                if (d->caretItem == n && d->caretColumn != 0 &&
                    (d->selectedCount <= 1 || !(d->exStyle & TLS_EX_CELLSELECT)))
                    flags &= ~uint32_t(TVIS_SELECTED);
                // Images from the parent are 32-bit: only they can carry the
                // 0x20000000 and 0x40000000 bits, which the stored 16-bit image cannot.
                int32_t askedImage = 0;
                bool imageAsked = false;
                if (const uint8_t cb = it->callback & (kCbImage | kCbSelImage)) {
                    NMTVDISPINFOW nm;
                    nm.item.mask = uint32_t(cb) + 0x1C;
                    nm.item.hItem = n;
                    nm.item.state = it->state;
                    nm.item.stateMask = 0xFFFFFFFF;
                    nm.item.lParam = it->lParam;
                    nm.item.iImage = nm.item.iSelectedImage = -1;
                    nm.item.cChildren = -1;
                    // Noted before the call, so that the reply is read for the state the parent
                    // was told, even if it changes the item while answering.
                    const bool sel = it->state & TVIS_SELECTED;
                    SendItemInfo(d, nm);
                    it = Item(d, n);
                    if (!it) {
                        p.restore();
                        ended = true;
                        break;
                    }
                    if (sel && (cb & kCbSelImage)) {
                        askedImage = nm.item.iSelectedImage;
                        imageAsked = true;
                    } else if (!sel && (cb & kCbImage)) {
                        askedImage = nm.item.iImage;
                        imageAsked = true;
                    }
                }
                int x = col.left;
                // Level 2 with lines at the root gives 3 cells; at an indent of 19 the contents
                // begin 57 pixels in.
                int indentCells = it->level + (d->linesAtRoot ? 1 : 0);
                const bool ownCell = d->style & (TVS_HASBUTTONS | TVS_HASLINES);
                COLORREF indentColor = (d->exStyle & kRowColorIndent) ? rc
                                       : fixedColumn                 ? d->colors[12]
                                                                     : d->colors[0];
                int indentW = int(d->indent) * indentCells;
                p.fillRect(QRect(x, top, std::max(0, indentW), rowH), Color(indentColor));
                int mid = top + rowH / 2;
                if (d->style & TVS_HASLINES) {
                    // Ancestors: a line where an ancestor has a next sibling.
                    int cell = indentCells - (ownCell ? 1 : 0) - 1;
                    // The item's own line stands in cell indentCells - 1 and each ancestor's one
                    // cell further left: with 3 cells the item is in cell 2, its parent in 1, its
                    // grandparent in 0.
                    for (uint32_t a = it->parent; a && cell >= 0; a = Item(d, a) ? Item(d, a)->parent : 0, --cell) {
                        BaseItem* ai = Item(d, a);
                        if (ai && ai->nextSibling) {
                            int lx = x + cell * int(d->indent) + int(d->buttonOffset);
                            p.setPen(dotted);
                            // Starting on an odd pixel in every row keeps the dots in step from
                            // row to row.
                            p.drawLine(lx, top | 1, lx, bottom);
                        }
                    }
                }
                if (ownCell && indentCells > 0) {
                    int cx = x + (indentCells - 1) * int(d->indent) + int(d->buttonOffset);
                    if (d->style & TVS_HASLINES) {
                        p.setPen(dotted);
                        // The last child's line stops at the middle of the row, as no sibling
                        // follows below.
                        p.drawLine(cx, top | 1, cx, it->nextSibling ? bottom : mid + 1);
                        int hx = cx + 1 + ((mid & 1) ? 1 : 0);
                        p.drawLine(hx, mid, x + indentCells * int(d->indent), mid);
                    }
                    bool hasChildren = it->mark & kMarkButton;
                    if ((d->style & TVS_HASBUTTONS) && hasChildren) {
                        // Nested squares: a 9 by 9 border, a 7 by 7 face, then a minus of 5
                        // pixels. The upright stroke that makes it a plus is added while the item
                        // is closed or only partly expanded.
                        p.fillRect(QRect(QPoint(cx - 4, mid - 4), QPoint(cx + 4, mid + 4)), Color(d->colors[6]));
                        p.fillRect(QRect(QPoint(cx - 3, mid - 3), QPoint(cx + 3, mid + 3)), Color(d->colors[11]));
                        p.fillRect(QRect(QPoint(cx - 2, mid), QPoint(cx + 2, mid)), Color(d->colors[5]));
                        bool open = (it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL);
                        if (!open) p.fillRect(QRect(QPoint(cx, mid - 2), QPoint(cx, mid + 2)), Color(d->colors[5]));
                    }
                }
                x += indentW;
                if (grid && !(d->exStyle & kRowColorIndent)) {
                    p.fillRect(QRect(x, top, 1, rowH), Color(d->colors[3]));
                    x += 1;
                }
                COLORREF bk = (flags & 0x200000) ? it->bkColor : rc;
                p.fillRect(QRect(x, top, col.right - x, rowH), Color(bk));
                QFont f = font();
                f.setBold(it->state & TVIS_BOLD);
                p.setFont(f);
                if (d->stateImages) {
                    // Bits 12 to 15 of the state hold the state image number; passing 0 as flags
                    // keeps overlay and fading off.
                    DrawImage(p, d->stateImages, (it->state >> 12) & 0xF, x, top, rowH, 0);
                    x += d->stateImageWidth;
                }
                int32_t image = imageAsked ? askedImage : (it->state & TVIS_SELECTED) ? it->selectedImage : it->image;
                // -2 reserves no room at all, whereas -1 draws nothing but still takes the width,
                // so texts stay aligned.
                if (d->normalImages && image != -2) {
                    // An expanded parent may show the image after its own.
                    const bool opened = (d->exStyle & kExpandedImage) && (it->state & TVIS_EXPANDED) && it->firstChild;
                    HIMAGELIST list = d->normalImages;
                    // An answer of 0x40000003 means image 3 of cellImages, or 4 for an expanded
                    // parent; images of the normal list move on by expandedImageOffset instead.
                    if (image >= 0x40000000) {
                        list = d->cellImages;
                        image = image - 0x40000000 + (opened ? 1 : 0);
                    } else if (image & 0x20000000) {
                        image &= ~0x20000000;
                    } else if (opened && image >= 0) {
                        image += d->expandedImageOffset;
                    }
                    DrawImage(p, list, image, x, top, rowH, flags);
                    x += d->normalImageWidth;
                    it->mark |= kMarkImage;
                } else {
                    it->mark &= ~kMarkImage;
                }
                // The callback marker is not a readable pointer, so it counts as no text here and
                // the text is fetched below.
                QString text = ToQString(it->text == LPSTR_TEXTCALLBACKW ? nullptr : it->text, it->textLength);
                if (it->callback & kCbText) {
                    uint32_t length = 0;
                    const WCHAR* t = FetchText(d, n, 0, 0, &length);
                    it = Item(d, n);
                    if (!it) {
                        p.restore();
                        ended = true;
                        break;
                    }
                    text = ToQString(t, int(length));
                }
                // 0 means not measured yet. The tip code compares this cached width with the
                // visible one, so whoever changes the text has to reset it.
                if (!it->textWidth) it->textWidth = uint16_t(QFontMetrics(f).horizontalAdvance(text));
                DrawCellText(p, text, x, col.right, top, 0, flags, d->caretItem == n && d->caretColumn == 0, true,
                             it->textColor);
                // The right end is kept independent of scrolling: subtracting shift adds hOffset
                // back, so x = 40 scrolled by 100 with 200 pixels of text gives 40 + 2 + 200 + 5 +
                // 100 = 347.
                contentWidth = std::max(contentWidth, x + 2 + QFontMetrics(f).horizontalAdvance(text) + 5 - shift);
                p.setFont(font());
                if (grid) p.fillRect(QRect(x, bottom - 1, col.right - x, 1), Color(d->colors[3]));
            } else {
                int x = col.left;
                if (x >= clientW) {
                    p.restore();
                    ended = true;
                    break;
                }
                if (grid) {
                    p.fillRect(QRect(x, top, 1, rowH), Color(d->colors[3]));
                    p.fillRect(QRect(x, bottom - 1, col.right - x, 1), Color(d->colors[3]));
                    x += 1;
                }
                ExtraItem* cell = Cell(d, n, col.c);
                if (!cell && (it->mark & kMarkParentText)) {
                    uint32_t length = 0;
                    // Called for its effect: the parent may fill in the row's cells while
                    // answering for column 0. The text itself is dropped and the cell looked up
                    // again.
                    FetchText(d, n, 0, 0, &length);
                    it = Item(d, n);
                    if (!it) {
                        p.restore();
                        ended = true;
                        break;
                    }
                    cell = Cell(d, n, col.c);
                }
                if (!cell) {
                    p.fillRect(QRect(x, top, col.right - x, rowH - (grid ? 1 : 0)), Color(rc));
                } else {
                    uint32_t flags = (it->state & 0xE2) | cell->state | (uint32_t(cell->mark) << 16);
                    if (!(d->caretItem == n && d->caretColumn == col.c)) flags &= ~uint32_t(TVIS_SELECTED);
                    if (fullRowSel) flags &= ~0x200000u;
                    QString text = ToQString(cell->text == LPSTR_TEXTCALLBACKW ? nullptr : cell->text,
                                             cell->textLength);
                    if (cell->callback & kCbText) {
                        uint32_t length = 0;
                        const WCHAR* t = FetchText(d, n, col.c, 0, &length);
                        // Both pointers are renewed, since the answer may have removed the item or
                        // just this cell.
                        it = Item(d, n);
                        cell = it ? Cell(d, n, col.c) : nullptr;
                        if (!cell) {
                            p.restore();
                            ended = true;
                            break;
                        }
                        text = ToQString(t, int(length));
                    }
                    COLORREF bk = (flags & 0x200000) ? cell->bkColor : rc;
                    p.fillRect(QRect(x, top, col.right - x, rowH - (grid ? 1 : 0)), Color(bk));
                    const TreeListColumn& column = d->columns[col.c];
                    // In these two edit modes the cell shows a check image chosen by state bits 12
                    // to 15 instead of its own image.
                    if (column.editMode == 6 || column.editMode == 7) {
                        int index = cell->state >> 12;
                        // Bit 15 is no part of the number in this case: state 0xA000 gives 10,
                        // masked to 2.
                        if ((cell->state & 0x8000) && (column.editFlags & 0x20)) index &= 7;
                        if (d->columnCheckImages) {
                            DrawImage(p, d->columnCheckImages, index, x + 1, top, rowH, 0);
                            x += d->checkImageWidth + 2;
                        }
                    } else if (d->cellImages && cell->image >= 0) {
                        DrawImage(p, d->cellImages, cell->image, x + 1, top, rowH, flags);
                        x += d->cellImageWidth + 2;
                        cell->mark |= kMarkImage;
                    }
                    if (!cell->textWidth) cell->textWidth = int16_t(QFontMetrics(font()).horizontalAdvance(text));
                    DrawCellText(p, text, x, col.right, top, column.alignment, flags,
                                 d->caretItem == n && d->caretColumn == col.c, false, cell->textColor);
                }
            }
            p.restore();
        }
        // The strip right of the last column takes the row's colour, so stripes and selection
        // reach the edge.
        if (!ended && lastRight < clientW) {
            p.fillRect(QRect(lastRight, top, clientW - lastRight, rowH), Color(rowColor(false)));
        }
    }
    // Blank area below the last row.
    if (top < clientH) {
        QRect blank(0, top, clientW, clientH - top);
        p.fillRect(blank, Color(background));
        // Fixed columns keep their colour down to the bottom, except in disabled colours.
        if (d->fixedColumns && !disabledColors) {
            for (const Col& col : cols) {
                if (d->columns[col.c].fixed && col.right > col.left)
                    p.fillRect(QRect(col.left, top, col.right - col.left + 1, clientH - top), Color(d->colors[12]));
            }
        }
    }
    if (contentWidth != d->contentWidth && d->columnCount == 0) {
        d->contentWidth = contentWidth;
        TreeListUpdateHScroll(d);
    }
}

}  // namespace treelist
