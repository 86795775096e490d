// The colours, pens and shapes of the call graph drawing, shared by every
// graph view, and the target one drawing paints into.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <map>
#include <utility>

class QPainter;
class CEdge;
class CGraphNode;

struct GraphColor {
    float r, g, b, a;
};
inline constexpr int kNodeColorCount = 27;
inline constexpr int kLineColorCount = 13;
extern GraphColor g_nodeFrameColors[kNodeColorCount];
extern GraphColor g_nodeFillColors[kNodeColorCount];
extern GraphColor g_lineColors[kLineColorCount];

// The tables as before any option was read.
void ResetGraphColorTables();
// Six hexadecimal digits RRGGBB into the colour's red, green and blue; false
// (colour untouched) for any other text.
bool ParseColorHex(const QString& text, GraphColor& colour);
// The colour options into the tables.
void LoadGraphColorOptions();

QColor ToQColor(const GraphColor& c, float opacity = 1.0f);

// Where the line from the box centre c towards p leaves the box.
QPointF ClipLineToBox(QPointF p, QPointF c, double w, double h);
// Pen index of an edge by its ends' kinds and its relations.
int EdgePen(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, int defaultPen);
// Colour index of a node kind in the normal, path or selected column.
int NodeColorIndex(int kind, int column);
// The self-call loop at the right of a box; empty when it cannot be built.
QPainterPath SelfLoopPath(const QRectF& box);
// A five-pointed star, first point up, to be filled with winding fill.
QPainterPath StarPath(double cx, double cy, double r);
// The face of names (16, bold for the selection) and labels (14).
QString GraphFontFamily();
class QFont;
QFont GraphNameFont(bool bold, int pixelSize);
// The margin of the cached picture round a client area of that size.
QPoint CacheMarginFor(QSize client);
// The cached picture round a client area, its margin given: the buffer
// (kept while its size stays) in the outside colour, and the painter in
// canvas units over the white canvas. False without a client area or memory.
class QImage;
bool BeginCachePicture(QImage& cache, QPainter& p, QSize client, QPoint margin, QPoint scroll, float zoom, QSizeF canvas);
// Round caps and joins; dashes in line widths: {1.5, 1}, {3, 7}, {2, 3}.
enum class GraphDash { Solid, Dotted, Dashed, ShortDash };
class QPen;
QPen MakeGraphPen(const QColor& colour, double width, GraphDash dash);
// The part of a-b inside the visible rectangle (canvas units), with the
// painter's pen.
void DrawGraphLine(QPainter& p, const QRect& visible, QPointF a, QPointF b);
// How far past its nodes' boxes and bends an edge, and past its box a
// node, may draw: arrow heads, stars, loops, labels and the widest pen.
int DrawingReach(float lineWidth);
// How far from its path an edge's line itself draws (the widest pen and
// the rounding); its head and star stay within DrawingReach of the
// target's box.
int LineReach(float lineWidth);
// The canvas rectangle an edge's drawing stays in, with that reach: what
// misses it is not drawn.
QRect EdgeDrawingBox(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, float lineWidth);

// One drawing: the painter in canvas coordinates, the brush set (0 screen,
// 1 pictures), the canvas rectangle kept, and whether bends are recorded
// for hit tests (only the screen does).
// Bend points drawn, by position: the edge and the bend's index.
using BendPointMap = std::map<std::pair<int, int>, std::pair<CEdge*, int>>;
struct DrawTarget {
    QPainter* painter = nullptr;
    int set = 0;
    QRect visible;
    bool recordBends = true;
    // Where recorded bends go; null: the view's own map.
    BendPointMap* bends = nullptr;
};

// What a page picture draws: an edge (its ends and the edge) or a node
// (source only), with the canvas rectangle its drawing stays in.
struct PageItem {
    CGraphNode* source = nullptr;
    CGraphNode* target = nullptr;
    CEdge* edge = nullptr;
    QRect box;
};
