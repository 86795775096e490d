#include "views/file_relation/file_pair_draw.h"

#include "callgraph/graph_model.h"
#include "views/file_relation/file_pair_model.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/render.h"
#include "views/lists/list_rows.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

PainterPairCanvas::PainterPairCanvas(QPainter& painter, const std::vector<QPixmap>* icons)
    : m_painter(painter), m_icons(icons) {}

PainterPairCanvas::~PainterPairCanvas() { Flush(); }

void PainterPairCanvas::DrawLinesInto(QImage* image, QPoint offset, QRect clip) {
    m_image = image && image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
    m_offset = offset;
    m_clip = clip & QRect(QPoint(0, 0), image ? image->size() : QSize());
}

void PainterPairCanvas::Flush() {
    if (m_pens.empty()) return;
    std::stable_sort(m_pens.begin(), m_pens.end(),
                     [](const Pen& a, const Pen& b) { return a.colour.alphaF() < b.colour.alphaF(); });
    for (const Pen& pen : m_pens) {
        if (m_image) {
            for (const QLineF& l : pen.lines) BlendLine(*m_image, l.p1() + m_offset, l.p2() + m_offset, pen.colour, pen.width, m_clip);
            continue;
        }
        m_painter.setPen(QPen(pen.colour, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_painter.drawLines(pen.lines.data(), static_cast<int>(pen.lines.size()));
    }
    m_pens.clear();
}

void BlendLine(QImage& image, QPointF from, QPointF to, const QColor& colour, float width, const QRect& clip) {
    const QRect area = clip & image.rect();
    if (area.isEmpty()) return;
    const float r = width / 2.0f;
    const float ax = static_cast<float>(from.x()), ay = static_cast<float>(from.y());
    const float dx = static_cast<float>(to.x()) - ax, dy = static_cast<float>(to.y()) - ay;
    const float length2 = dx * dx + dy * dy;
    const float length = std::sqrt(length2);
    const float reach = r + 1.0f;
    const float alpha = static_cast<float>(colour.alphaF());
    // Premultiplied source, 0..255 per channel, in the bytes' order in memory.
    const float b = static_cast<float>(colour.blueF()) * alpha * 255.0f, g = static_cast<float>(colour.greenF()) * alpha * 255.0f,
                red = static_cast<float>(colour.redF()) * alpha * 255.0f, a = alpha * 255.0f;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const float src[4] = {b, g, red, a};
#else
    const float src[4] = {a, red, g, b};
#endif
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Coverage of a pixel: how far its centre lies inside r of the segment
    // (perpendicular along the segment, to the nearer end beyond it).
    auto blend = [&](int x, int y) {
        const float px = x + 0.5f - ax, py = y + 0.5f - ay;
        const float along = px * dx + py * dy;
        float distance;
        if (length2 > 0 && along > 0 && along < length2) {
            distance = std::abs(px * dy - py * dx) / length;
        } else {
            const float ex = along <= 0 || length2 <= 0 ? px : px - dx, ey = along <= 0 || length2 <= 0 ? py : py - dy;
            distance = std::sqrt(ex * ex + ey * ey);
        }
        const float cover = r + 0.5f - distance;
        if (cover <= 0) return;
        const float c = std::min(cover, 1.0f), keep = 1.0f - alpha * c;
        uchar* d = bits + y * stride + x * 4;
        for (int k = 0; k < 4; ++k) d[k] = static_cast<uchar>(src[k] * c + d[k] * keep + 0.5f);
    };
    const bool steep = std::abs(dy) >= std::abs(dx);
    // Walk the long axis; on each row (or column) only the band across the line.
    if (steep) {
        const float top = std::min(ay, ay + dy), bottom = std::max(ay, ay + dy);
        const int y0 = std::max(area.top(), static_cast<int>(std::floor(top - reach)));
        const int y1 = std::min(area.bottom(), static_cast<int>(std::ceil(bottom + reach)));
        const float slope = dy != 0 ? dx / dy : 0.0f;
        const float half = reach * (dy != 0 ? length / std::abs(dy) : 1.0f);
        for (int y = y0; y <= y1; ++y) {
            const float cy = std::clamp(y + 0.5f, top, bottom);
            const float cx = ax + (cy - ay) * slope;
            const int x0 = std::max(area.left(), static_cast<int>(std::floor(cx - half)));
            const int x1 = std::min(area.right(), static_cast<int>(std::ceil(cx + half)));
            for (int x = x0; x <= x1; ++x) blend(x, y);
        }
    } else {
        const float left = std::min(ax, ax + dx), right = std::max(ax, ax + dx);
        const int x0 = std::max(area.left(), static_cast<int>(std::floor(left - reach)));
        const int x1 = std::min(area.right(), static_cast<int>(std::ceil(right + reach)));
        const float slope = dy / dx;
        const float half = reach * length / std::abs(dx);
        for (int x = x0; x <= x1; ++x) {
            const float cx = std::clamp(x + 0.5f, left, right);
            const float cy = ay + (cx - ax) * slope;
            const int y0 = std::max(area.top(), static_cast<int>(std::floor(cy - half)));
            const int y1 = std::min(area.bottom(), static_cast<int>(std::ceil(cy + half)));
            for (int y = y0; y <= y1; ++y) blend(x, y);
        }
    }
}

void PainterPairCanvas::FillBox(const QRectF& box, float radius, const QColor& colour) {
    Flush();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    m_painter.fillPath(path, colour);
}

void PainterPairCanvas::StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) {
    Flush();
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (dashed) pen.setDashPattern({1.5, 1.0});
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRoundedRect(box, radius, radius);
}

void PainterPairCanvas::Line(QPointF from, QPointF to, const QColor& colour, float width) {
    auto pen = std::find_if(m_pens.begin(), m_pens.end(),
                            [&](const Pen& p) { return p.colour == colour && p.width == width; });
    if (pen == m_pens.end()) pen = m_pens.insert(m_pens.end(), Pen{colour, width, {}});
    pen->lines.emplace_back(from, to);
}

void PainterPairCanvas::Text(const QRectF& box, const QString& text, const QColor& colour) {
    Flush();
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(12);
    m_painter.setFont(font);
    m_painter.setPen(colour);
    QTextOption option(Qt::AlignJustify | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_painter.drawText(box, text, option);
}

void PainterPairCanvas::Icon(const QRectF& box, int cell) {
    Flush();
    if (!m_icons || cell < 0 || cell >= static_cast<int>(m_icons->size())) return;
    const QPixmap& icon = (*m_icons)[cell];
    const QRectF source(0, 0, icon.width(), std::min<qreal>(box.height(), icon.height()));
    m_painter.drawPixmap(QRectF(box.topLeft(), source.size()), icon, source);
}

PairColours PairColours::FromOptions() {
    LoadGraphColorOptions();
    return {FileBoxFillOption(215, 190, QColor::fromRgbF(0.85f, 0.92f, 1.0f, 0.25f)),
            FileBoxFillOption(215, 216, QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.25f))};
}

int PairRowColourEntry(int kind) {
    switch (kind) {
    case 0: return 13;
    case 4: return 14;
    case 2: return 15;
    case 6: return 16;
    case 1: return 17;
    case 5: return 18;
    case 3: return 19;
    case 7: return 20;
    default: return 0;
    }
}

float PairRowRadius(int kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 7 ? 0.0f : 5.0f; }

namespace {

QRectF Box(const CGraphNode& n) { return QRectF(n.x, n.y, n.width, n.height); }

bool Meets(const QRect& clip, const CGraphNode& n) {
    return n.x <= clip.right() && n.x + n.width >= clip.left() && n.y <= clip.bottom() && n.y + n.height >= clip.top();
}

// The part of the segment inside the rectangle (Liang-Barsky); false when none.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF from = a;
    if (t1 < 1) b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    if (t0 > 0) a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    return true;
}

void DrawColumnEdges(PairCanvas& canvas, const FilePairModel& m, int c, const QRectF* clip) {
    const int currentColumn = m.CurrentColumn();
    for (const FilePairModel::Relation& r : m.relations[c]) {
        if (m.incoming ? r.sourceColumn == currentColumn : r.targetColumn == currentColumn) continue;
        const CGraphNode& source = *r.source;
        const CGraphNode& target = *r.target;
        const int y1 = source.y + source.height / 2, y2 = target.y + target.height / 2;
        int x1, x2;
        if (r.sourceColumn == 0) {
            x1 = source.x + source.width;
            x2 = target.x;
        } else {
            x1 = source.x;
            x2 = target.x + target.width;
        }
        const bool sourceMarked = source.flags & FilePairModel::kMarked;
        const bool targetMarked = target.flags & FilePairModel::kMarked;
        DrawPairEdge(canvas, FileRelationPen(source, target, true, r.kinds), x1, y1, x2, y2,
                     m.incoming ? targetMarked : sourceMarked, sourceMarked && targetMarked, clip);
    }
}

}  // namespace

void DrawPairGraph(PairCanvas& canvas, const FilePairModel& m, const PairColours& colours, const QRect& clip,
                   bool clipRows) {
    if (!m.pairGraph) return;
    for (const auto& [key, box] : m.pairGraph->nodes) {
        int c = -1;
        for (int i = 0; i < 2; ++i)
            if (m.columns[i] && key + m.selection.pairKey == m.columnKey[i]) c = i;
        if (c < 0) continue;
        const QRectF r = Box(*box);
        canvas.FillBox(r, 0, key == m.currentFileKey ? colours.sourceFocus : colours.sourceNormal);
        canvas.StrokeBox(r, 0, kPairGrey, 3, false);
        canvas.Line({r.left(), r.top() + FilePairModel::kHeaderBand}, {r.right(), r.top() + FilePairModel::kHeaderBand},
                    kPairGrey, 3);
        canvas.Text(QRectF(r.left() + 3, r.top(), r.width() - 3, FilePairModel::kHeaderBand), m.HeaderText(*box),
                    kPairText);
    }
    for (const auto& [key, box] : m.pairGraph->nodes)
        for (int c = 0; c < 2; ++c) {
            if (!m.columns[c] || key + m.selection.pairKey != m.columnKey[c]) continue;
            for (const auto& [k, row] : m.columns[c]->nodes)
                if (!clipRows || Meets(clip, *row)) DrawPairRow(canvas, m, *row);
            const QRectF lineClip = QRectF(clip).adjusted(-2, -2, 2, 2);
            DrawColumnEdges(canvas, m, c, clipRows ? &lineClip : nullptr);
        }
}

void DrawPairRow(PairCanvas& canvas, const FilePairModel& m, const CGraphNode& row) {
    const int entry = PairRowColourEntry(row.kind);
    const float radius = PairRowRadius(row.kind);
    int fill = entry;
    if (row.flags & CGraphNode::kPathMarkA) fill = 21;
    if (row.flags & CGraphNode::kPathMarkB) fill = 22;
    const bool marked = row.flags & FilePairModel::kMarked;
    const QRectF r = Box(row);
    canvas.FillBox(r, radius, ToQColor(g_nodeFillColors[fill]));
    auto icon = m.iconIndex.find(&row);
    const int cell = FilePairModel::kIconCellWidth;
    canvas.Icon(QRectF(r.left() + 2, r.top() + 2, cell, r.height() - 2), icon == m.iconIndex.end() ? 0 : icon->second);
    canvas.StrokeBox(r, radius, ToQColor(g_nodeFrameColors[marked ? 26 : entry]), marked ? 5 : 1, false);
    canvas.Text(QRectF(r.left() + cell + 4, r.top(), r.width() - cell - 4, r.height()), m.NameOf(row), kPairText);
}

void DrawPairEdge(PairCanvas& canvas, int colourIndex, int x1, int y1, int x2, int y2, bool anchor, bool both,
                  const QRectF* clip) {
    if (x1 == x2 && y1 == y2) return;
    QColor colour = both ? QColor::fromRgbF(1, 0, 0, 1) : ToQColor(g_lineColors[colourIndex], anchor ? 1.0f : 0.15f);
    QPointF from(x1, y1), to(x2, y2);
    if (!clip || ClipSegment(from, to, *clip)) canvas.Line(from, to, colour, 2.0f);
    if (clip && !clip->adjusted(-12, -12, 12, 12).contains(QPointF(x2, y2))) return;
    const double a = std::atan2(y2 - y1, x2 - x1);
    for (int k : {-1, 1}) {
        const double b = a + 3.1415 + k * 0.34905555555555556;
        const QPointF p(x2 + 12 * std::cos(b), y2 + 12 * std::sin(b));
        if (p != QPointF(x2, y2)) canvas.Line(p, QPointF(x2, y2), colour, 2.0f);
    }
}

void DrawDragOutline(PairCanvas& canvas, const CGraphNode& row, QPointF offset) {
    canvas.StrokeBox(Box(row).translated(offset), PairRowRadius(row.kind), ToQColor(g_nodeFrameColors[12]), 1.5f,
                     true);
}

std::vector<QPixmap> LoadPairIcons() {
    return LoadMaskedImageList(498, 0x00FFFF, FilePairModel::kIconCellWidth, 15);
}
