// What the graph views' own drawing shares with the drawing kit: the fixed
// colours, the pens and the picture rows, and the edges and boxes drawn.
#pragma once

#include "views/kits/graph/render.h"

#include "callgraph/graph_model.h"
#include "core/zep_state_machine.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdint>

namespace graph_render {

inline const QColor kBackground = QColor::fromRgbF(1, 1, 1, 1);
inline const QColor kOutside = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 1);
inline const QColor kDim = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 0.7f);
inline const QColor kEmphasis = QColor::fromRgbF(1, 0, 0, 1);
inline const QColor kMark = QColor::fromRgbF(1, 0, 0, 1);
inline const QColor kStar = QColor::fromRgbF(0.5019608f, 0, 0.5019608f, 1);
inline const GraphColor kText = {0.1f, 0.3f, 0.1f, 1};
inline const GraphColor kAddedLabel = {1, 0, 0, 1};
inline const GraphColor kFocusText = {1, 1, 0, 1};
inline const GraphColor kLabelAlt = {1, 0.64705884f, 0, 1};
inline const GraphColor kDeletedLabel = {0.5019608f, 0.5019608f, 0.5019608f, 1};

constexpr double kArrowAngle = 0.34905555555555556;  // 20 degrees
constexpr int kMargin = 100;

// Dashes in line widths: {3, 7} for edges of build 1, {2, 3} emphasised and
// self loops, {1.5, 1} for drag feedback.
enum class Stroke { Solid, Dotted, Dashed, ShortDash };

QPen MakePen(const QColor& colour, double width, Stroke stroke);

inline bool Overlaps(const QRect& v, double l, double t, double r, double b) {
    return !(v.left() > r || v.top() > b || v.bottom() < t || v.right() < l);
}

// The canvas rectangle a segment spans, truncated, against the kept one.
inline bool SegmentVisible(const QRect& v, QPointF a, QPointF b) {
    const int l = static_cast<int>(std::min(a.x(), b.x())), r = static_cast<int>(std::max(a.x(), b.x()));
    const int t = static_cast<int>(std::min(a.y(), b.y())), bt = static_cast<int>(std::max(a.y(), b.y()));
    return Overlaps(v, l, t, r, bt);
}

// Whether a shape within bounds (canvas units) can touch a pixel of the
// picture the painter draws into. The kept rectangles reach well past a
// band of rows, and Qt shapes and lays out what it then clips away: shapes
// that miss the band are better left out. Other devices take everything.
bool MeetsPicture(const QPainter& p, const QRectF& bounds);
// The rows a line of text placed by its bottom (canvas units) may ink,
// whatever its width.
QRectF TextRowsAbove(double bottom, int pixelSize);

// Draws the part of a-b inside the kept rectangle, grown by the pen: a long
// edge costs what it shows at any zoom, and dashes keep their phase.
void DrawClippedLine(QPainter& p, const QRect& v, QPointF a, QPointF b);

// A solid line of width w with flat ends, a to b in pixels, blended into
// rows of premultiplied ARGB pixels (src premultiplied) by the part of each
// pixel it covers.
void BlendFlatLine(uchar* bits, qsizetype stride, int width, int height, QPointF a, QPointF b, double w,
                   std::uint32_t src);

// The box an edge may draw in, in canvas units: both nodes' boxes and the
// bends, grown by the reach of heads, stars and pens.
struct EdgeBox {
    int left, top, right, bottom;
};
inline EdgeBox EdgeBoxOf(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, int reach) {
    int l = std::min(source.x - source.width / 2, target.x - target.width / 2);
    int r = std::max(source.x + source.width / 2, target.x + target.width / 2);
    int tp = std::min(source.y - source.height / 2, target.y - target.height / 2);
    int b = std::max(source.y + source.height / 2, target.y + target.height / 2);
    for (const GraphPoint& q : edge.bends) l = std::min(l, q.x), r = std::max(r, q.x), tp = std::min(tp, q.y), b = std::max(b, q.y);
    constexpr int kCanvasMargin = 100;
    return {l + kCanvasMargin - reach, tp + kCanvasMargin - reach, r + kCanvasMargin + reach, b + kCanvasMargin + reach};
}

// The edges of the graph that are drawn, in the graph's order: both ends
// there and neither folded away nor hidden, no variable end while
// variables are hidden, no folded source. `find` gives the node of a key.
template <class Find, class Use>
void ForEachDrawnEdge(CGraphAttribute& g, bool hideVariables, Find find, Use use) {
    for (auto& [source, list] : g.edges) {
        for (auto& e : list->edges) {
            CGraphNode* s = find(e->source);
            CGraphNode* d = find(e->target);
            if (!s || !d) continue;
            if (hideVariables && (s->IsVariableKind() || d->IsVariableKind())) continue;
            if ((s->flags | d->flags) & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) continue;
            if (s->flags & CGraphNode::kFolded) continue;
            use(s, d, e);
        }
    }
}

// QRect keeps right = left + width - 1; the drawing compares with the
// rectangle's own right and bottom.
inline QRect VisibleRect(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

inline QRectF NodeBox(const CGraphNode& n) {
    const int l = n.x - n.width / 2 + kMargin, t = n.y - n.height / 2 + kMargin;
    const int r = n.x + n.width / 2 + kMargin, b = n.y + n.height / 2 + kMargin;
    return QRectF(QPointF(l, t), QPointF(r, b));
}

inline bool IsComparisonMode() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

// Notification 36 {kind, value} to the main frame.
void Progress(int kind, int value);

bool SizePicture(QImage& cache, QSize size);
// The painter over rows of the picture in canvas units, the canvas's
// origin at `origin` of the rows.
void BeginPainter(QPainter& p, QImage& rows, QPoint origin, float zoom);
// Rows in the outside colour, the white canvas over them, and the painter.
void BeginPictureRows(QImage& rows, QPainter& p, QPoint origin, float zoom, QSizeF canvas);

}  // namespace graph_render
