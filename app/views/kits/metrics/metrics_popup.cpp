/*
 * Draws the popup that lies over a graph view, handles its hover, drag and close, and holds the
 * MetricsManager call that makes, fills and places it. That call sets the font, then the text
 * rectangle, then the text, because SetText measures with both and resizes the window to the
 * result. The resize reaches resizeEvent, which derives the close box from the new width; painting
 * and the mouse handlers read that box. m_ptDrag links press, move and release: while it is null,
 * no drag is running.
 */
#include "views/kits/metrics/metrics_popup.h"

#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <new>

namespace {

const QColor kBackground(255, 255, 225);
const QColor kBorder(80, 80, 80);
const QColor kCloseFrame(199, 190, 166);
const QColor kCloseFill(255, 255, 245);
const QColor kCloseFillHot(255, 189, 90);
const QColor kCross(170, 156, 135);
const QColor kCrossHot(245, 245, 245);

// Measuring in SetText and drawing in paintEvent share these flags, so the text wraps alike in
// both and fits the measured height.
constexpr int kTextFlags = Qt::AlignLeft | Qt::TextWordWrap;

}  // namespace

CGraphMetricsWnd::CGraphMetricsWnd(QWidget* parent) : QWidget(parent), m_font(PopupFont(parent)) {
    // Hover needs moves with no button held, which Qt delivers only to widgets that track the
    // mouse.
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphMetricsWnd::~CGraphMetricsWnd() = default;

QFont CGraphMetricsWnd::PopupFont(const QWidget* on) {
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    // The lines are aligned with spaces, so a substitute face has to be monospaced too.
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    const int dpi = on ? on->logicalDpiY() : 96;
    // Integer division rounds down: 120 DPI gives 14 * 120 / 96 = 17. The floor of 1 is there
    // because setPixelSize accepts only positive sizes.
    font.setPixelSize(std::max(1, 14 * dpi / 96));
    return font;
}

// Does not measure again; the window keeps its size until the next SetText.
void CGraphMetricsWnd::SetTextFont(const QFont& font) {
    m_font = font;
    update();
}

void CGraphMetricsWnd::SetText(const QString& text) {
    m_text = text;
    const QFontMetrics fm(m_font);
    int widest = 0;
    for (const QString& line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    // With left 5 and a widest line of 200, right is 205 and the window 225 wide, so the close box
    // starts at x 205, just past the text.
    m_rcText.right = widest + m_rcText.left;
    const QRect measured = fm.boundingRect(
        QRect(m_rcText.left, m_rcText.top, std::max(1, m_rcText.right - m_rcText.left), 100000), kTextFlags, text);
    m_rcText.bottom = m_rcText.top + measured.height();
    resize(m_rcText.right + 20, m_rcText.bottom + 6);
    update();
}

void CGraphMetricsWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_rcClose = QRect(width() - 20, 6, 16, 16);
}

void CGraphMetricsWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setPen(kBorder);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(m_rcText.left, m_rcText.top, m_rcText.right - m_rcText.left,
                           m_rcText.bottom - m_rcText.top),
                     kTextFlags, m_text);
    painter.setPen(kCloseFrame);
    painter.setBrush(m_bCloseHot ? kCloseFillHot : kCloseFill);
    painter.drawRoundedRect(QRectF(m_rcClose).adjusted(0.5, 0.5, -0.5, -0.5), 1, 1);
    // The two diagonals of the box shrunk by five pixels a side.
    const int l = m_rcClose.left() + 5, t = m_rcClose.top() + 5;
    // Left plus width, since QRect::right() is one less; in the box of 16 the strokes run from
    // offset 4 to offset 11.
    const int r = m_rcClose.left() + m_rcClose.width() - 5, b = m_rcClose.top() + m_rcClose.height() - 5;
    painter.setPen(QPen(m_bCloseHot ? kCrossHot : kCross, 2));
    painter.drawLine(l - 1, t - 1, r, b);
    painter.drawLine(r, t - 1, l - 1, b);
    painter.end();
    // A view that has shrunk is noticed here, at the next paint. The painter is ended first, as
    // this may move the widget.
    if (m_bMovable) KeepInsideParent();
}

void CGraphMetricsWnd::KeepInsideParent() {
    const QWidget* parent = parentWidget();
    if (!parent) return;
    const int pw = parent->width(), ph = parent->height();
    const int x = pw < this->x() + width() ? pw - width() : std::max(this->x(), 0);
    const int y = ph < this->y() + height() ? ph - height() : std::max(this->y(), 0);
    if (x != this->x() || y != this->y()) move(x, y);
}

void CGraphMetricsWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grabMouse();
    const QPoint p = event->position().toPoint();
    // A press on the cross leaves the origin null, so moving away from it drags nothing.
    if (!m_rcClose.contains(p)) m_ptDrag = p;
}

void CGraphMetricsWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    releaseMouse();
    m_ptDrag = QPoint();
    if (m_rcClose.contains(event->position().toPoint())) {
        // Once hidden, the window gets no move that would cool the box, and the next show would
        // paint it hot.
        m_bCloseHot = false;
        hide();
    }
}

void CGraphMetricsWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const bool hot = m_rcClose.contains(p);
    if (hot != m_bCloseHot) {
        m_bCloseHot = hot;
        update(m_rcClose);
        // The grab lets the popup see the pointer leave the box even when it jumps straight out of
        // the window.
        if (hot)
            grabMouse();
        else
            releaseMouse();
    }
    QWidget* parent = parentWidget();
    if (m_bMovable && (event->buttons() & Qt::LeftButton) && !m_ptDrag.isNull() && parent) {
        QPoint to = parent->mapFromGlobal(event->globalPosition().toPoint()) - m_ptDrag;
        // A corner wanted at x 450 for a popup of 240 in a view of 500 is held at 260.
        to.setX(std::max(0, std::min(to.x(), parent->width() - width())));
        to.setY(std::max(0, std::min(to.y(), parent->height() - height())));
        move(to);
        raise();
        return;
    }
    if (!parent) return;
    // The view under the popup keeps its hover feedback.
    const QPointF at = mapToParent(event->position());
    QMouseEvent moved(QEvent::MouseMove, at, parent->mapToGlobal(at), Qt::NoButton, event->buttons(),
                      event->modifiers());
    QApplication::sendEvent(parent, &moved);
}

CGraphMetricsWnd* MetricsManager::ShowMetricsPopup(CGraphMetricsWnd*& slot, QWidget* view,
                                                    const std::vector<MetricsItem>* first,
                                                    const std::vector<MetricsItem>* second, int mode) {
    bool made = false;
    if (!slot) {
        try {
            // If this throws, slot stays null and a later call tries again. The view, as parent,
            // owns the popup.
            slot = new CGraphMetricsWnd(view);
        } catch (const std::bad_alloc&) {
            ReportMemoryException("MetricsManager::ShowMetricsPopup", 1742);
            return nullptr;
        }
        slot->setGeometry(0, 0, 100, 100);
        made = true;
    }
    if (!first && !second) return slot;
    const std::u16string text = BuildMetricsPopupText(first, second, mode, [](std::int32_t id) {
        return LoadTermString(unsigned(id)).toStdU16String();
    });
    CGraphMetricsWnd* w = slot;
    w->SetTextFont(CGraphMetricsWnd::PopupFont(view));
    // Only left and top matter here; SetText replaces right and bottom.
    w->SetTextRect({5, 16, 210, 210});
    w->SetText(QString::fromStdU16String(text));
    const int cw = view ? view->width() : w->width(), ch = view ? view->height() : w->height();
    int x = w->x(), y = w->y();
    if (made) {
        x = cw - w->width();
        y = 0;
    } else {
        const int right = x + w->width(), bottom = y + w->height();
        // At x 300 with width 240 in a view of 500, right is 540 and x becomes 300 + (500 - 540) =
        // 260.
        if (right > cw || x < 0) x += cw - right;
        if (bottom > ch || y < 0) y += ch - bottom;
    }
    w->move(x, y);
    w->raise();
    w->show();
    return w;
}
