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

#include <cmath>

PainterPairCanvas::PainterPairCanvas(QPainter& painter, const std::vector<QPixmap>* icons)
    : m_painter(painter), m_icons(icons) {}

void PainterPairCanvas::FillBox(const QRectF& box, float radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    m_painter.fillPath(path, colour);
}

void PainterPairCanvas::StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (dashed) pen.setDashPattern({1.5, 1.0});
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRoundedRect(box, radius, radius);
}

void PainterPairCanvas::Line(QPointF from, QPointF to, const QColor& colour, float width) {
    m_painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_painter.drawLine(from, to);
}

void PainterPairCanvas::Text(const QRectF& box, const QString& text, const QColor& colour) {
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

int ColumnOfKey(const FilePairModel& m, std::uint64_t symbol) {
    for (int c = 0; c < 2; ++c)
        if (m.columns[c] && m.columns[c]->FindNode(symbol)) return c;
    return -1;
}

void DrawColumnEdges(PairCanvas& canvas, const FilePairModel& m, int c) {
    const int currentColumn = m.CurrentColumn();
    for (const auto& [sourceId, list] : m.columns[c]->edges) {
        if (!list) continue;
        const CGraphNode* source = m.columns[c]->FindNode(sourceId);
        const int sourceColumn = ColumnOfKey(m, sourceId);
        if (!source || sourceColumn < 0) continue;
        if (m.incoming && sourceColumn == currentColumn) continue;
        for (const auto& e : list->edges) {
            const int targetColumn = ColumnOfKey(m, e->target);
            if (targetColumn < 0 || targetColumn == sourceColumn) continue;
            if (!m.incoming && targetColumn == currentColumn) continue;
            const CGraphNode* target = m.columns[targetColumn]->FindNode(e->target);
            if (!target) continue;
            const int y1 = source->y + source->height / 2, y2 = target->y + target->height / 2;
            int x1, x2;
            if (sourceColumn == 0) {
                x1 = source->x + source->width;
                x2 = target->x;
            } else {
                x1 = source->x;
                x2 = target->x + target->width;
            }
            const bool sourceMarked = source->flags & FilePairModel::kMarked;
            const bool targetMarked = target->flags & FilePairModel::kMarked;
            DrawPairEdge(canvas, FileRelationPen(*source, *target, true, e->kinds), x1, y1, x2, y2,
                         m.incoming ? targetMarked : sourceMarked, sourceMarked && targetMarked);
        }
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
            DrawColumnEdges(canvas, m, c);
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

void DrawPairEdge(PairCanvas& canvas, int colourIndex, int x1, int y1, int x2, int y2, bool anchor, bool both) {
    if (x1 == x2 && y1 == y2) return;
    QColor colour = both ? QColor::fromRgbF(1, 0, 0, 1) : ToQColor(g_lineColors[colourIndex], anchor ? 1.0f : 0.15f);
    canvas.Line(QPointF(x1, y1), QPointF(x2, y2), colour, 2.0f);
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
