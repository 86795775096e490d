/*
 * Draws a tip with a bold title over lines of text, places it on the screen and hands mouse input
 * on to other widgets. TipSize is the base of all the geometry, so paintEvent has to step through
 * fonts, margins and line space just as TipSize adds them up. Texts, margins and style belong
 * before ShowTipWindow, which fixes the window's size; SetTipText on its own only asks for a
 * repaint. In event(), moves are posted to the parent, while left button events are sent to the
 * widget MouseTarget picks.
 */
#include "controls/tip_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Scales from 96 dpi and drops the fraction: 5 pixels at 120 dpi are 6.25 and become 6.
int ScaleTipX(const QWidget* w, int px) { return int(px * w->logicalDpiX() / 96.0); }
int ScaleY(const QWidget* w, int px) { return int(px * w->logicalDpiY() / 96.0); }

// True when `outer` is `inner` or one of its owners, across window boundaries.
bool Holds(const QWidget* outer, const QWidget* inner) {
    // parentWidget() also leads from a window to its owner, where isAncestorOf() would stop at the
    // window.
    for (const QWidget* w = inner; w; w = w->parentWidget())
        if (w == outer) return true;
    return false;
}

}  // namespace

CXTPTipWindow2::CXTPTipWindow2(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    // The tip takes the mouse itself and hands it on (see event()); the
    // shadow's corners stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Moves without a button must reach event() to be handed to the parent.
    setMouseTracking(true);
    // A Gothic face with the Japanese glyphs; the CJK family stands in for it.
    m_normal = QFont(QStringLiteral("Noto Sans CJK JP"));
    // 14 pixels at 96 dpi, 21 at 144. Set before the copy below, so that the bold font has the
    // same size.
    m_normal.setPixelSize(ScaleY(this, 14));
    m_bold = m_normal;
    m_bold.setBold(true);
}

void CXTPTipWindow2::SetTipText(const QString& title, const QString& text) {
    m_title = title;
    // An empty text still yields one empty line, which keeps its height in TipSize.
    m_lines = text.split(u'\n');
    update();
}

void CXTPTipWindow2::SetMargins(int horizontal, int vertical) {
    m_marginX = horizontal;
    m_marginY = vertical;
}

QSize CXTPTipWindow2::TipSize() const {
    const QFontMetrics bold(m_bold), normal(m_normal);
    const int titleWidth = m_title.isEmpty() ? 0 : bold.horizontalAdvance(m_title);
    int textWidth = 0, textHeight = 0;
    for (const QString& line : m_lines) {
        textWidth = std::max(textWidth, normal.horizontalAdvance(line));
        textHeight += normal.height();
    }
    const int w = std::max(titleWidth, textWidth) + 2 * m_marginX + 2;
    int h = textHeight + 2 * m_marginY;
    if (!m_title.isEmpty()) h += bold.height() + m_lineSpace;
    return QSize(w, h);
}

QRect CXTPTipWindow2::FitIntoWorkArea(QRect r, const QRect& work) {
    // The end is taken as left + width because QRect::right() is one less. A tip that ends exactly
    // on the edge stays where it is.
    if (r.left() < work.left()) r.moveLeft(work.left());
    else if (r.left() + r.width() > work.left() + work.width()) r.moveLeft(work.left() + work.width() - r.width());
    if (r.top() + r.height() > work.top() + work.height()) r.moveTop(work.top() + work.height() - r.height());
    return r;
}

QRect CXTPTipWindow2::TipRect(const QPoint& p, bool centre, const QRect& workArea) const {
    QRect r(p, TipSize());
    // Centring is horizontal only and comes before the fit, which may move the tip off centre
    // again.
    if (centre) r.moveLeft(r.left() - r.width() / 2);
    return FitIntoWorkArea(r, workArea);
}

void CXTPTipWindow2::ShowTipWindow(const QPoint& p, bool centre) {
    QScreen* screen = QGuiApplication::screenAt(p);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen the tip's own rectangle is the work area, so it lands at p even when centring
    // is asked for.
    const QRect work = screen ? screen->availableGeometry() : QRect(p, TipSize());
    QRect r = TipRect(p, centre, work);
    const QRect shadow = ShadowRect();
    // The window grows only after the tip was placed: the tip keeps its position and the shadow
    // may reach past the work area.
    if (!shadow.isEmpty()) r.setSize(ClientRect().united(shadow).size());
    setGeometry(r);
    show();
}

QRect CXTPTipWindow2::ShadowRect() const {
    if (!(m_style & Shadow)) return QRect();
    return ClientRect().translated(ScaleTipX(this, 5), ScaleY(this, 5));
}

QWidget* CXTPTipWindow2::MouseTarget(const QPoint& global) const {
    QWidget* owner = parentWidget();
    QWidget* under = QApplication::widgetAt(global);
    // Sending to the tip itself would bring the event straight back to event(), so the owner gets
    // it. The result is null when there is no owner.
    if (!under || Holds(under, this) || Holds(this, under)) return owner;
    return under;
}

void CXTPTipWindow2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = ClientRect();
    const QRect shadow = ShadowRect();
    // Painted first, so that the tip's fill covers the overlap and only the strips at the right
    // and bottom remain.
    if (!shadow.isEmpty()) p.fillRect(shadow, QColor(0, 0, 0, 80));
    p.fillRect(r, palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (m_style & InnerFrame) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    p.setPen(palette().color(QPalette::ToolTipText));
    int y = m_marginY;
    const int x = 1 + m_marginX;
    if (!m_title.isEmpty()) {
        p.setFont(m_bold);
        const QFontMetrics fm(m_bold);
        // drawText takes the baseline, hence the ascent added to the top of the line.
        p.drawText(QPoint(x, y + fm.ascent()), m_title);
        y += fm.height() + m_lineSpace;
    }
    p.setFont(m_normal);
    const QFontMetrics fm(m_normal);
    for (const QString& line : m_lines) {
        p.drawText(QPoint(x, y + fm.ascent()), line);
        y += fm.height();
    }
}

bool CXTPTipWindow2::event(QEvent* event) {
    // Mouse input over the tip belongs to the windows beneath it.
    switch (event->type()) {
    case QEvent::MouseMove:
        if (QWidget* owner = parentWidget()) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The event queue takes ownership of a posted event, so it needs a new one on the
            // heap.
            QCoreApplication::postEvent(owner, new QMouseEvent(e->type(), owner->mapFromGlobal(e->globalPosition()),
                                                               e->globalPosition(), e->button(), e->buttons(),
                                                               e->modifiers()));
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        QWidget* target = MouseTarget(e->globalPosition().toPoint());
        if (!target) break;
        // A window other than the owner is activated first, as a click on it would.
        if (target != parentWidget() && event->type() == QEvent::MouseButtonPress && !target->window()->isActiveWindow())
            target->window()->activateWindow();
        // sendEvent returns after the target has handled the event, so a copy on the stack is
        // enough; its position is in the target's coordinates.
        QMouseEvent copy(e->type(), target->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(),
                         e->buttons(), e->modifiers());
        QApplication::sendEvent(target, &copy);
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}
