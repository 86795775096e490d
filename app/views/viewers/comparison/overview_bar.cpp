/*
 * Paints a comparison as two vertical bars with a gradient band per difference and a tinted window
 * over the visible rows. Draw lays out the bars, rebuilds the marks when they are stale, paints
 * the bands and keeps that picture as the strip before tinting the window. UpdateViewRect starts
 * again from the strip, so scrolling repaints no bands. In the widget, full redraws happen in
 * paintEvent, which the dirty flag or a size mismatch triggers, and presses travel the other way,
 * from a pixel to a display row given to onScroll.
 */
#include "views/viewers/comparison/overview_bar.h"

#include "views/viewers/comparison/diff_rows.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// Means no colour so far; its set top byte keeps it apart from 0x00BBGGRR values.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kWindow = 0x00FFFFFFu;  // the window colour: white

QColor FromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Half intensity as the gradient's end vertex gives it (c * 128 + 255 in 16 bits).
int HalfChannel(int c) { return (c * 128 + 255) >> 8; }

bool InHunk(const DiffRows& rows, const DiffLines& hunk, int row) {
    int first = 0, last = 0;
    rows.HunkRows(hunk, first, last);
    return row >= first && row <= last;
}

}  // namespace

void DiffOverviewPainter::Resize(int width, int height) {
    // Marks store pixel rows, which depend on the height alone; the bars' horizontal layout is
    // redone on each Draw.
    if (height != m_height) m_stale = true;
    m_width = width;
    m_height = height;
}

int DiffOverviewPainter::Rows() const {
    if (!m_src.left || !m_src.right) return 0;
    // The smaller count, so a row below it exists in both panes.
    return std::min(m_src.left->DisplayLineCount(), m_src.right->DisplayLineCount());
}

void DiffOverviewPainter::Layout() {
    // Three 5-pixel gaps leave the rest for two bars: width 65 gives half = 25, the left bar at 5
    // to 29 and the right one at 35 to 59.
    const int half = (m_width - 15) / 2;
    const int rows = Rows();
    // Needs a height above 10, which Draw checks first. With height 410 and 200 rows a row takes 2
    // pixels and a pixel stands for 0.5 rows.
    m_pixelsPerLine = rows > 0 ? double(m_height - 10) / rows : 8.0;
    m_linesPerPixel = rows > 0 ? double(rows) / (m_height - 10) : 0.125;
    // Short texts stop at 8 pixels a row, so the bars end early: 20 rows give a bottom of 166.
    if (m_pixelsPerLine > 8.0) {
        m_pixelsPerLine = 8.0;
        m_linesPerPixel = 0.125;
    }
    const int bottom = int(m_pixelsPerLine * rows + 5.0 + 1.0);
    const int rightLeft = int(half + 10.0);
    m_leftBar = QRect(QPoint(5, 4), QPoint(int(half + 5.0) - 1, bottom - 1));
    m_rightBar = QRect(QPoint(rightLeft, 4), QPoint(int(rightLeft + half) - 1, bottom - 1));
}

// Must run after Layout, because the pixel rows come from the current scale. At 2 pixels a row,
// rows 3 to 4 span pixels 11 to 15, the bottom being exclusive.
void DiffOverviewPainter::BuildMarkList() {
    m_marks.clear();
    if (!m_src.hunks) return;
    m_marks.reserve(m_src.hunks->size());
    auto add = [&](int first, int last, int hunk) {
        BirdsEyeMark m;
        m.firstLine = first;
        m.lastLine = last;
        m.top = int(first * m_pixelsPerLine + 5.0);
        m.bottom = int((last + 1) * m_pixelsPerLine + 5.0);
        m.hunk = hunk;
        m_marks.push_back(m);
    };
    for (std::size_t i = 0; i < m_src.hunks->size(); ++i) {
        const DiffLines& h = (*m_src.hunks)[i];
        const int n1 = h.last1 - h.first1 + 1, n2 = h.last2 - h.first2 + 1;
        // An addition has lines only in the right pane and a deletion only in the left, so the
        // rows come from that pane.
        if (h.kind == DiffLines::Added) {
            add(m_src.right->TextLineToDisplayLine(h.first2), m_src.right->TextLineToDisplayLine(h.last2), int(i));
        } else if (h.kind == DiffLines::Deleted) {
            add(m_src.left->TextLineToDisplayLine(h.first1), m_src.left->TextLineToDisplayLine(h.last1), int(i));
        } else if (h.kind == DiffLines::Changed) {
            // The shorter side gives the rows both panes fill, and the surplus becomes a second
            // mark of the same hunk, since Draw takes a mark's colour from its first row alone.
            // With 5 lines against 2 at rows 10 and 11, the marks are 10 to 11 and 12 to 14.
            if (n1 > n2) {
                add(m_src.right->TextLineToDisplayLine(h.first2), m_src.right->TextLineToDisplayLine(h.last2), int(i));
                const int last = m_marks.back().lastLine;
                add(last + 1, last + (n1 - n2), int(i));
            } else {
                add(m_src.left->TextLineToDisplayLine(h.first1), m_src.left->TextLineToDisplayLine(h.last1), int(i));
                if (n2 > n1) {
                    const int last = m_marks.back().lastLine;
                    add(last + 1, last + (n2 - n1), int(i));
                }
            }
        }
    }
    m_stale = false;
}

void DiffOverviewPainter::DrawMark(QPainter& p, const QRect& bar, const BirdsEyeMark& mark, std::uint32_t colour,
                                   bool current) {
    if (colour == kNone || colour == kWindow) return;
    const int left = bar.left() + 1, right = bar.right() + 1 - 1;  // exclusive right, one pixel in
    int top = mark.top, bottom = mark.bottom;
    // With many rows a band can shrink to nothing; one pixel keeps it visible.
    if (bottom - top < 1) bottom = top + 1;
    const QColor start = FromColorRef(colour);
    // A channel of 255 fades to 128, and 0 stays 0.
    const QColor end(HalfChannel(start.red()), HalfChannel(start.green()), HalfChannel(start.blue()));
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    p.fillRect(QRect(left, top, right - left, bottom - top), gradient);
    if (!current) return;
    p.setPen(Qt::black);
    p.setBrush(QColor(128, 128, 255));
    // The arrows use both bars' outer edges whichever bar was passed, so one coloured side is
    // enough to show the pair.
    const int l = m_leftBar.left(), r = m_rightBar.right() + 1, t = mark.top;
    p.drawPolygon(QPolygon({QPoint(l + 1, t - 4), QPoint(l + 5, t), QPoint(l + 1, t + 3)}), Qt::WindingFill);
    p.drawPolygon(QPolygon({QPoint(r - 1, t - 4), QPoint(r - 5, t), QPoint(r - 1, t + 3)}), Qt::WindingFill);
}

void DiffOverviewPainter::Draw() {
    if (m_width <= 0 || m_height <= 0) return;
    m_image = QImage(m_width, m_height, QImage::Format_RGB32);
    m_image.fill(QColor(232, 232, 244));
    if (!m_src.left || !m_src.right || m_height <= 10) {
        // No room for the bars: the background alone.
        m_strip = m_image;
        m_viewTop = m_viewBottom = -1;
        m_stripDrawn = true;
        return;
    }
    Layout();
    {
        // The block ends this painter before DrawViewRect opens its own on the same image.
        QPainter p(&m_image);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        // drawRect's outline reaches one pixel past the rectangle's width and height, hence the
        // shrink.
        for (const QRect& bar : {m_leftBar, m_rightBar}) p.drawRect(bar.adjusted(0, 0, -1, -1));
        if (m_stale) BuildMarkList();
        std::uint32_t leftColour = kNone, rightColour = kNone;
        int previousBottom = -1;
        for (const BirdsEyeMark& m : m_marks) {
            const bool current = m.hunk == m_src.current;
            // Marks ending on the same pixel row as the one before are left out, except those of
            // the current hunk, which need their arrows.
            const bool skip = m.bottom == previousBottom && !current;
            previousBottom = m.bottom;
            if (skip) continue;
            const DiffLines* cur = m_src.current >= 0 && m_src.current < int(m_src.hunks->size())
                                       ? &(*m_src.hunks)[std::size_t(m_src.current)]
                                       : nullptr;
            // The last colour is passed in and comes back for an equal row, so it carries over
            // from mark to mark.
            leftColour = m_src.left->OverviewColor(m.firstLine, cur && InHunk(*m_src.left, *cur, m.firstLine), leftColour);
            rightColour =
                m_src.right->OverviewColor(m.firstLine, cur && InHunk(*m_src.right, *cur, m.firstLine), rightColour);
            DrawMark(p, m_leftBar, m, leftColour, current);
            DrawMark(p, m_rightBar, m, rightColour, current);
        }
    }
    // Saved before the tint, which multiplies pixel values and would darken further if applied
    // over itself.
    m_strip = m_image.copy();
    m_viewTop = m_viewBottom = -1;
    DrawViewRect(-1, -1);
    m_stripDrawn = true;
}

QImage DiffOverviewPainter::Darkened(const QImage& source) {
    QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    if (w <= 0 || h <= 0) return img;
    // Row j counts from the bottom.
    for (int j = 1; j <= h - 2; ++j) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - j));
        // sin(acos(x)) is 0 at the edges and 1 in the middle, so green keeps about half its value
        // at the rim and all of it in the centre, while red and blue stay at 0.95.
        const double gy = std::sin(std::acos(2.0 * j / h - 1.0));
        for (int i = 0; i < w; ++i) {
            const double gx = std::sin(std::acos(2.0 * i / w - 1.0));
            const QRgb c = line[i];
            line[i] = qRgb(int(qRed(c) * 0.95), int(qGreen(c) * (gy * (gx * 0.2 + 0.3) + 0.5)), int(qBlue(c) * 0.95));
        }
    }
    auto frame = [](QRgb& c) { c = qRgb(int(qRed(c) * 0.95), int(qGreen(c) * 0.3), int(qBlue(c) * 0.2)); };
    for (int j = 0; j < h; ++j) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - j));
        if (j == 0 || j == h - 1) {
            for (int i = 0; i < w; ++i) frame(line[i]);
        } else {
            frame(line[0]);
            // The test keeps a one-pixel-wide image from being framed twice.
            if (w > 1) frame(line[w - 1]);
        }
    }
    return img;
}

void DiffOverviewPainter::DrawViewRect(int topLine, int bottomLine) {
    // -1 stands for the position held in the source.
    if (topLine == -1) topLine = m_src.topLine;
    if (bottomLine == -1) bottomLine = topLine + m_src.visibleLines;
    const int rows = Rows();
    int top = int(topLine * m_pixelsPerLine + 5.0);
    // The window ends at the lowest visible row, the end of the rows or 5 pixels above the image's
    // bottom, whichever comes first.
    int bottom = std::min({int(bottomLine * m_pixelsPerLine + 5.0),
                           int((m_linesPerPixel > 0 ? rows / m_linesPerPixel : 0) + 5.0), m_height - 5});
    if (bottom - top < 5) bottom = top + 5;
    m_viewTop = top;
    m_viewBottom = bottom;
    const QRect area(2, top, m_width - 4, bottom - top);
    const QRect clipped = area.intersected(m_image.rect());
    if (clipped.isEmpty()) return;
    // The whole area is tinted, even a part outside the image, so the shading keeps its shape when
    // clipped.
    const QImage tinted = Darkened(m_image.copy(area));
    QPainter p(&m_image);
    p.drawImage(area.topLeft(), tinted);
}

bool DiffOverviewPainter::UpdateViewRect(int topLine, int bottomLine) {
    if (!m_stripDrawn || m_strip.isNull()) return false;
    if (int(topLine * m_pixelsPerLine + 5.0) == m_viewTop && int(bottomLine * m_pixelsPerLine + 5.0) == m_viewBottom)
        return false;
    m_image = m_strip.copy();
    DrawViewRect(topLine, bottomLine);
    return true;
}

int DiffOverviewPainter::TopLineForPress(int y) const {
    if (!m_src.left) return -1;
    const int line = int((std::max(y, 5) - 5) * m_linesPerPixel);
    // Centres the panes on the pressed row: y = 105 at 0.5 rows a pixel is row 50, and with 20
    // visible rows the top is 40. Only the lower end is limited here.
    const int top = std::max(0, line - m_src.visibleLines / 2);
    if (m_src.visibleLines > m_src.left->DisplayLineCount()) return -1;
    return top;
}

CDiffBirdsEyeView::CDiffBirdsEyeView(QWidget* parent) : QWidget(parent) {
    // Qt then skips erasing the background, which works because the image covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(30);
}

void CDiffBirdsEyeView::Redraw() {
    m_painter.MarkStale();
    m_dirty = true;
    update();
}

void CDiffBirdsEyeView::UpdateViewRect(int topLine, int bottomLine) {
    // Moves the window only. A full redraw takes the position from the source, so that has to be
    // kept current as well.
    if (m_painter.UpdateViewRect(topLine, bottomLine)) update();
}

void CDiffBirdsEyeView::paintEvent(QPaintEvent*) {
    if (m_dirty || m_painter.Image().size() != size()) {
        m_painter.Resize(width(), height());
        m_painter.Draw();
        m_dirty = false;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_painter.Image());
}

void CDiffBirdsEyeView::resizeEvent(QResizeEvent*) {
    m_painter.Resize(width(), height());
    // No update() is needed, since Qt sends a paint event after a resize.
    m_dirty = true;
}

void CDiffBirdsEyeView::Follow(int y) {
    const int top = m_painter.TopLineForPress(y);
    // The tinted window is not moved here; that takes a call to UpdateViewRect.
    if (top >= 0 && onScroll) onScroll(top);
}

void CDiffBirdsEyeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    Follow(int(event->position().y()));
}

void CDiffBirdsEyeView::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) Follow(int(event->position().y()));
}

void CDiffBirdsEyeView::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
