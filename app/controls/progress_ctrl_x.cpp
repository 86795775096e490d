#include "controls/progress_ctrl_x.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

CProgressCtrlX::CProgressCtrlX(QWidget* parent) : QWidget(parent) {
    const QPalette pal = palette();
    m_colours = {pal.color(QPalette::Highlight), pal.color(QPalette::Highlight)};
    m_background = pal.color(QPalette::Button);
    m_textOverBar = pal.color(QPalette::HighlightedText);
    m_textOverBackground = pal.color(QPalette::ButtonText);
    m_frame = pal.color(QPalette::Highlight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CProgressCtrlX::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
    update();
}

int CProgressCtrlX::ClampedSet(int pos) {
    const int old = m_pos;
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    update();
    return old;
}

int CProgressCtrlX::SetPos(int pos) { return (m_style & PBS_SNAKE) ? MoveSnake(pos, false) : ClampedSet(pos); }

int CProgressCtrlX::DeltaPos(int delta) {
    return (m_style & PBS_SNAKE) ? MoveSnake(delta, true) : ClampedSet(m_pos + delta);
}

int CProgressCtrlX::StepIt() {
    if (m_style & PBS_SNAKE) return MoveSnake(m_snakeStep, true);
    int next = m_pos + m_step;
    // The common control wraps to the lower bound past the end.
    if (next > m_upper) next = m_lower + (next - m_upper);
    return ClampedSet(next);
}

int CProgressCtrlX::SetStep(int step) {
    m_snakeStep = step;
    const int old = m_step;
    m_step = step;
    return old;
}

int CProgressCtrlX::MoveSnake(int value, bool relative) {
    int next;
    if (relative) {
        int current = m_pos;
        if (current == m_upper && current - m_tail < m_snakeLength) current = m_tail + m_snakeLength;
        next = current + std::abs(value);
    } else {
        next = value;
    }
    if (next > m_upper + m_snakeLength) {
        m_style ^= PBS_REVERSE;
        next = std::min(m_upper + m_snakeLength, next + m_lower - (m_upper + m_snakeLength));
    } else if (next >= m_upper) {
        update();
    }
    m_tail = std::max(next - m_snakeLength, m_lower);
    return ClampedSet(next);
}

void CProgressCtrlX::SetGradientColors(QColor start, QColor end) {
    m_colours = {start, end};
    update();
}

void CProgressCtrlX::SetBarColor(QColor colour, QColor second) {
    m_colours = {colour, second.isValid() ? second : colour};
    update();
}

void CProgressCtrlX::SetTextColors(QColor overBar, QColor overBackground) {
    m_textOverBar = overBar;
    m_textOverBackground = overBackground;
    update();
}

void CProgressCtrlX::SetBorders(int left, int top, int right, int bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
    update();
}

QString FormatBarText(const QString& text, int value) {
    QString out;
    bool substituted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size()) {
            if (text[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (text[i + 1] == u'd' && !substituted) {
                out += QString::number(value);
                substituted = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString CProgressCtrlX::BarText() const {
    const unsigned mode = m_style & PBS_TEXT_MASK;
    if (!mode) return {};
    QString text = m_text;
    int value = 0;
    // An empty range is an empty bar at 0 %, never 0/0.
    const int span = m_upper - m_lower;
    if (mode == PBS_TEXT_PERCENT) {
        if (text.isEmpty()) text = QStringLiteral("%d%%");
        value = span == 0 ? 0 : int(float(m_pos - m_lower) * 100.0f / float(span));
    } else if (mode == PBS_TEXT_POSITION) {
        if (text.isEmpty()) text = QStringLiteral("%d");
        value = m_pos;
    }
    return FormatBarText(text, value);
}

std::pair<int, int> CProgressCtrlX::BarInterval(int length) const {
    const int span = m_upper - m_lower;
    if (span == 0) return {0, 0};
    const int end = int(float(m_pos - m_lower) * float(length) / float(span));
    const int start = (m_style & PBS_SNAKE) ? int(float(m_tail - m_lower) * float(length) / float(span)) : 0;
    return {start, end};
}

QRect CProgressCtrlX::IntervalToRect(const QRect& r, int start, int end) const {
    const bool vertical = m_style & PBS_VERTICAL_X;
    const bool reverse = m_style & PBS_REVERSE;
    // QRect's right/bottom are inclusive; work with exclusive edges.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    if (vertical && reverse) return QRect(QPoint(left, top + start), QPoint(right - 1, top + end - 1));
    if (vertical) return QRect(QPoint(left, bottom - end), QPoint(right - 1, bottom - start - 1));
    if (reverse) return QRect(QPoint(right - end, top), QPoint(right - start - 1, bottom - 1));
    return QRect(QPoint(left + start, top), QPoint(left + end - 1, bottom - 1));
}

void CProgressCtrlX::PaintGradientRange(QPainter& p, const QRect& inset, int sStart, int sEnd, int cStart, int cEnd,
                                        QColor a, QColor b) {
    const int len = sEnd - sStart;
    const int dr = b.red() - a.red(), dg = b.green() - a.green(), db = b.blue() - a.blue();
    int steps = std::min(len, std::max({std::abs(dr), std::abs(dg), std::abs(db)}));
    if (steps < 1) steps = 1;
    const float s = float(len) / float(steps);
    for (int i = 0; i < steps; ++i) {
        const int from = sStart + int(i * s);
        const int to = i == steps - 1 ? sEnd : sStart + int((i + 1) * s);
        if (to < cStart) continue;
        const int f = std::max(from, cStart), t = std::min(to, cEnd);
        if (t > f) {
            const QColor c(a.red() + int(i * (float(dr) / steps)), a.green() + int(i * (float(dg) / steps)),
                           a.blue() + int(i * (float(db) / steps)));
            p.fillRect(IntervalToRect(inset, f, t), c);
        }
        if (to >= cEnd) break;
    }
}

void CProgressCtrlX::PaintGradientSections(QPainter& p, const QRect& inset, int gStart, int gEnd, int cStart,
                                           int cEnd) {
    const int n = int(m_colours.size());
    if (n < 2) {
        if (n == 1) p.fillRect(IntervalToRect(inset, cStart, cEnd), m_colours[0]);
        return;
    }
    const float w = float(gEnd - gStart) / float(n - 1);
    for (int i = 0; i < n - 1; ++i) {
        const int from = gStart + int(i * w);
        const int to = i == n - 2 ? gEnd : gStart + int((i + 1) * w);
        if (to < cStart) continue;
        PaintGradientRange(p, inset, from, to, std::max(from, cStart), std::min(to, cEnd), m_colours[i],
                           m_colours[i + 1]);
        if (to >= cEnd) break;
    }
}

void CProgressCtrlX::PaintBarText(QPainter& p, const QRect& inset, int length, int barStart, int barEnd) {
    const QString text = BarText();
    if (text.isEmpty()) return;
    const QFontMetrics fm(font());
    const bool vertical = m_style & PBS_VERTICAL_X;
    const int extent = vertical ? fm.height() : fm.horizontalAdvance(text);
    auto draw = [&](int from, int to, QColor colour, const QRect& centreOn) {
        if (to <= from) return;
        p.save();
        p.setClipRect(IntervalToRect(inset, from, to));
        p.setPen(colour);
        p.drawText(centreOn, Qt::AlignCenter, text);
        p.restore();
    };
    if (m_style & PBS_TIED_TEXT) {
        if (barEnd - barStart < extent) return;
        draw(barStart, barEnd, m_textOverBar, IntervalToRect(inset, barStart, barEnd));
        return;
    }
    if (m_textOverBar == m_textOverBackground) {
        draw(0, length, m_textOverBar, inset);
        return;
    }
    draw(barStart, barEnd, m_textOverBar, inset);
    if (barEnd < length) draw(barEnd, length, m_textOverBackground, inset);
    if (barStart > 0) draw(0, barStart, m_textOverBackground, inset);
}

void CProgressCtrlX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    const QRect inset = rect().adjusted(m_borders[0], m_borders[1], -m_borders[2], -m_borders[3]);
    if (m_pos < m_lower || m_pos > m_upper) return;
    const bool vertical = m_style & PBS_VERTICAL_X;
    const int length = vertical ? inset.height() : inset.width();
    const auto [barStart, barEnd] = BarInterval(length);
    if (m_style & PBS_RUBBER_BAR) PaintGradientSections(p, inset, barStart, barEnd, barStart, barEnd);
    else PaintGradientSections(p, inset, 0, length, barStart, barEnd);
    p.setPen(m_frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(inset.adjusted(0, 0, -1, -1));
    PaintBarText(p, inset, length, barStart, barEnd);
}

void SetProgressText(CProgressCtrlX* bar, const QString& text, unsigned mode) {
    if (!bar) return;
    QString t = text;
    if (t.isEmpty() || mode == 0) {
        t.clear();
        mode = 0;
    }
    bar->SetStyle((bar->Style() & ~unsigned(PBS_TEXT_MASK)) | (mode & PBS_TEXT_MASK));
    bar->SetWindowText(t);
}

ScopedRedrawLock::ScopedRedrawLock(QWidget* window, bool repaint) : m_repaint(repaint), m_window(window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_window) m_window->setUpdatesEnabled(false);
}

ScopedRedrawLock::~ScopedRedrawLock() {
    // The window may have gone during the update; then only the cursor is restored.
    if (m_window) {
        m_window->setUpdatesEnabled(true);
        if (m_repaint) {
            m_window->update();
            m_window->repaint();
            m_window->raise();
            m_window->activateWindow();
        }
    }
    QApplication::restoreOverrideCursor();
}
