#include "controls/tip_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

int ScaleY(const QWidget* w, int px) { return int(px * w->logicalDpiY() / 96.0); }

}  // namespace

CXTPTipWindow2::CXTPTipWindow2(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A Gothic face with the Japanese glyphs; the CJK family stands in for it.
    m_normal = QFont(QStringLiteral("Noto Sans CJK JP"));
    m_normal.setPixelSize(ScaleY(this, 14));
    m_bold = m_normal;
    m_bold.setBold(true);
}

void CXTPTipWindow2::SetTipText(const QString& title, const QString& text) {
    m_title = title;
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
    if (r.left() < work.left()) r.moveLeft(work.left());
    else if (r.left() + r.width() > work.left() + work.width()) r.moveLeft(work.left() + work.width() - r.width());
    if (r.top() + r.height() > work.top() + work.height()) r.moveTop(work.top() + work.height() - r.height());
    return r;
}

QRect CXTPTipWindow2::TipRect(const QPoint& p, bool centre, const QRect& workArea) const {
    QRect r(p, TipSize());
    if (centre) r.moveLeft(r.left() - r.width() / 2);
    return FitIntoWorkArea(r, workArea);
}

void CXTPTipWindow2::ShowTipWindow(const QPoint& p, bool centre) {
    QScreen* screen = QGuiApplication::screenAt(p);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(p, TipSize());
    setGeometry(TipRect(p, centre, work));
    show();
}

void CXTPTipWindow2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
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
    // Mouse input over the tip belongs to the window beneath it.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (QWidget* owner = parentWidget()) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPointF local = owner->mapFromGlobal(e->globalPosition());
            QMouseEvent copy(e->type(), local, e->globalPosition(), e->button(), e->buttons(), e->modifiers());
            QApplication::sendEvent(owner, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
