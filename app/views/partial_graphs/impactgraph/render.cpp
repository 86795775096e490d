// Drawing of the impact graph: the cached picture round the client area,
// its placing on the window, and the node, edge and path painters that the
// report pictures use too.
#include "views/partial_graphs/impactgraph/impact_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/kits/graph/render.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// Node and bend positions are graph units; the canvas is shifted by this margin so that marks
// beside the outermost nodes have room. PaintClient writes the same shift as a plain 100, so the
// two must change together.
constexpr int kMargin = 100;
// Angle between the edge and each arm of the arrow head, in radians: 20 degrees with pi taken as
// 3.1415.
constexpr double kArrowAngle = 0.34905556;
const QColor kOutside = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 1);
// The colour of kOutside at 70 per cent, so the graph still shows faintly beneath a path overlay.
const QColor kWash = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 0.7f);
const QColor kRed = QColor::fromRgbF(1, 0, 0, 1);
const QColor kPurple = QColor::fromRgbF(0.5019608f, 0, 0.5019608f, 1);
const QColor kDarkGreen = QColor::fromRgbF(0.1f, 0.3f, 0.1f, 1);
const QColor kYellow = QColor::fromRgbF(1, 1, 0, 1);
const QColor kOrange = QColor::fromRgbF(1, 0.64705884f, 0, 1);
const QColor kGrey = QColor::fromRgbF(0.5019608f, 0.5019608f, 0.5019608f, 1);

bool Comparing() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

// n.x and n.y are the centre. A node of 80 by 40 at (200, 150) gets the box from (260, 230) to
// (340, 270).
QRectF NodeBox(const CGraphNode& n) {
    return QRectF(QPointF(n.x - n.width / 2 + kMargin, n.y - n.height / 2 + kMargin),
                  QPointF(n.x + n.width / 2 + kMargin, n.y + n.height / 2 + kMargin));
}

QColor WithOpacity(QColor c, double opacity) {
    // Multiplies the alpha the colour already has rather than replacing it.
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

// Whether anything of an edge can land in the area (canvas units): its
// nodes' boxes and bends, grown by the reach of the arrow head, the star
// and the widest line.
bool EdgeReaches(const QRect& area, const CGraphNode& a, const CGraphNode& b, const CEdge& e) {
    int left = std::min(a.x - a.width / 2, b.x - b.width / 2), right = std::max(a.x + a.width / 2, b.x + b.width / 2);
    int top = std::min(a.y - a.height / 2, b.y - b.height / 2), bottom = std::max(a.y + a.height / 2, b.y + b.height / 2);
    for (const GraphPoint& q : e.bends) {
        left = std::min(left, q.x), right = std::max(right, q.x);
        top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    }
    // The star of DrawEdge is the farthest mark: its centre is 20 units from the tip and its
    // radius 8. A bigger mark must stay within this reach, or it would vanish when its edge lies
    // just outside the area.
    constexpr int kReach = 50;
    return QRect(QPoint(left + kMargin - kReach, top + kMargin - kReach), QPoint(right + kMargin + kReach, bottom + kMargin + kReach))
        .intersects(area);
}

void DrawStarOutline(QPainter& p, double cx, double cy, double r, const QColor& colour) {
    p.setPen(MakeGraphPen(colour, 2.0, GraphDash::Solid));
    p.setBrush(Qt::NoBrush);
    p.drawPath(StarPath(cx, cy, r));
}

}  // namespace

int function_call_view2::CreateDeviceResources() {
    // Nothing is allocated; the flag alone records that drawing may start.
    m_resources = true;
    return 0;
}

void function_call_view2::DiscardDeviceResources() {
    // Without a valid picture PaintClient fills the window with a plain colour until the next
    // successful render.
    m_cache = QImage();
    m_cacheValid = false;
    m_resources = false;
}

int function_call_view2::RenderGraph() {
    int hr = 0;
    // Cleared first, so a render that fails leaves no outdated picture to be painted.
    m_cacheValid = false;
    if (layoutReady && graphShown) {
        if (!m_resources) CreateDeviceResources();
        hr = RenderToBitmapBrush();
        // The resources are made anew, but the picture is not drawn again in this call; the code
        // goes back to the caller and the cache stays invalid.
        if (hr == kRecreateTarget) {
            SendOutputMessageList(LoadTermString(61317), 1);
            DiscardDeviceResources();
            CreateDeviceResources();
        }
    } else {
        // A zero canvas makes the scroll ranges reported below zero as well, and the bend list
        // must not keep edges that are no longer drawn.
        canvasWidth = canvasHeight = 0;
        bendEdges.clear();
    }
    panAccumulation = {};
    const QSize c = m_clientSize;
    if (onScrollRanges)
        onScrollRanges(static_cast<int>(canvasWidth * zoom), c.width(), -scrollX, static_cast<int>(canvasHeight * zoom),
                       c.height(), -scrollY);
    return hr;
}

int function_call_view2::RenderToBitmapBrush() {
    // A non-zero result from the hook ends the render before the picture is touched, and
    // RenderGraph handles it like a real failure.
    if (renderFault)
        if (const int hr = renderFault(); hr != 0) return hr;
    const QSize c = m_clientSize;
    const QPoint m = CacheMarginFor(c);
    if (c.isEmpty()) return -1;
    QPainter p;
    if (!BeginCachePicture(m_cache, p, c, m, QPoint(scrollX, scrollY), zoom, QSizeF(canvasWidth, canvasHeight)))
        return kRecreateTarget;
    ++m_renderCount;
    const QSize size = m_cache.size();
    // Finds the part of the canvas that the picture covers, including the margin round the window.
    // With scrollX -150, a margin of 100 and zoom 0.5, the left edge is (150 - 100) / 0.5 = 100.
    // floor() matters for negative values, which a plain cast would round towards zero, losing a
    // strip; the 1 added to the far side covers a partly visible unit.
    const int left = static_cast<int>(std::floor((-scrollX - m.x()) / zoom));
    const int top = static_cast<int>(std::floor((-scrollY - m.y()) / zoom));
    const QRect visible(QPoint(left, top),
                        QPoint(left + static_cast<int>(size.width() / zoom) + 1, top + static_cast<int>(size.height() / zoom) + 1));
    DrawTarget t{&p, 0, visible, true};
    // DrawEdge appends to this list while drawing, so without the clearing it would grow with each
    // render.
    bendEdges.clear();
    DrawGraph(t, QRectF(visible));
    // Comes after the whole graph, because the overlay washes the canvas and then draws the path
    // again on top.
    if ((pathOverlay || highlightPathCopy) && !overlaySuppressed)
        DrawPathOverlay(t, currentPath, QRectF(0, 0, canvasWidth, canvasHeight));
    // Back to picture pixels, so the white border follows the edge of the picture whatever the
    // zoom.
    p.resetTransform();
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
    p.end();
    m_cacheValid = true;
    // PaintClient compares these with the current zoom and scroll to move or scale the finished
    // picture without drawing the graph again.
    renderedZoom = zoom;
    renderedScrollX = scrollX;
    renderedScrollY = scrollY;
    return 0;
}

int function_call_view2::EdgeColourIndex(const CGraphNode& a, const CGraphNode& b, const CEdge& e) const {
    if (edgeColourMode >= 2) return 7;
    // Flag 0x02 is tested before 0x04, so an edge with both starts from colour 6. EdgePen makes
    // the final choice from that start.
    return EdgePen(a, b, e, (e.flags & 0x02) ? 6 : (e.flags & 0x04) ? 5 : 0);
}

// Edges come first so that the node boxes cover the lines. DrawEdge drops edges by t.visible,
// while nodes are chosen by nodeArea, so a caller has to set both.
void function_call_view2::DrawGraph(DrawTarget& t, const QRectF& nodeArea) {
    CGraphAttribute* g = Graph();
    if (!g) return;
    // Two map lookups per edge were the larger part of drawing a large graph:
    // the source is looked up once per run of its edges, the target first
    // among the source's callee links.
    CGraphNode* a = nullptr;
    std::uint64_t aKey = 0;
    for (auto& [source, list] : g->edges) {
        if (!list) continue;
        for (auto& e : list->edges) {
            if (!a || aKey != e->source) {
                a = g->FindNode(e->source);
                aKey = e->source;
            }
            CGraphNode* b = nullptr;
            if (a)
                for (const NodeLink& l : a->callees)
                    if (l.node && l.node->key == e->target) {
                        b = l.node;
                        break;
                    }
            // Falls back to the map when the target is not among the callee links; an edge with an
            // end that cannot be found is skipped.
            if (a && !b) b = g->FindNode(e->target);
            if (!a || !b) continue;
            // One hidden or folded-away end is enough to drop the edge.
            if ((a->flags | b->flags) & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) continue;
            // Only the source is tested, so a folded node loses its outgoing edges but keeps the
            // incoming ones.
            if (a->flags & CGraphNode::kFolded) continue;
            DrawEdge(t, EdgeColourIndex(*a, *b, *e), a, b, e);
        }
    }
    for (auto& [k, n] : g->nodes)
        if (NodeBox(*n).intersects(nodeArea)) DrawNode(t, n.get());
}

void function_call_view2::DrawNode(DrawTarget& t, CGraphNode* node) {
    if (!node || !t.painter) return;
    CGraphNode& n = *node;
    // A folded-away node is still drawn while it has the focus, at hiddenOpacity.
    if ((n.flags & CGraphNode::kFoldedAway) && &n != focusNode) return;
    QPainter& p = *t.painter;
    const QRectF box = NodeBox(n);
    const bool function = !n.IsVariableKind();
    const double radius = function ? 0.3 * n.height : 0;
    // From here on later tests override earlier ones, so their order is the priority. A selected
    // function starts with fill 4 but shows 21 once it carries kPathMarkA. For the frame width,
    // kFramed (5) beats kFolded (10), which beats kPathWalk (3).
    int frame = NodeColorIndex(n.kind, 1);
    int fill = frame;
    if (n.flags & CGraphNode::kSelected) fill = function ? 4 : 10;
    double width = 1;
    if (n.flags & CGraphNode::kPathWalk) {
        frame = function ? 4 : 10;
        width = 3;
    }
    if (n.flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) fill = 25;
    if (n.flags & CGraphNode::kPathMarkA) fill = 21;
    if (n.flags & CGraphNode::kPathMarkB) fill = 22;
    QColor label = (n.flags & CGraphNode::kSelected) ? kYellow : kDarkGreen;
    if (n.flags & CGraphNode::kFolded) width = 10;
    if (n.flags & CGraphNode::kFramed) {
        width = 5;
        frame = 26;
    }
    double fillOpacity = 1, labelOpacity = 1;
    if (n.flags & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) fillOpacity = labelOpacity = hiddenOpacity;
    const bool cmp = Comparing();
    if (cmp) {
        bool faded = n.IsDeletedKind() ||
                     (n.flags & (CGraphNode::kDetectedOnlyIn1 | CGraphNode::kImpact2 | CGraphNode::kImpactLost));
        // In a comparison, a node also fades when one of its callers is a selected node of kind 2.
        // Fading replaces the opacity chosen above, even for a hidden node.
        for (const NodeLink& l : n.callers)
            if (l.node && l.node->kind == 2 && (l.node->flags & CGraphNode::kSelected)) faded = true;
        if (faded) {
            fillOpacity = 0.3;
            labelOpacity = 0.5;
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(g_nodeFillColors[fill], static_cast<float>(fillOpacity)));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(MakeGraphPen(ToQColor(g_nodeFrameColors[frame], static_cast<float>(fillOpacity)), width, GraphDash::Solid));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);

    if (n.flags & (CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2)) {
        // In a comparison, a self call without kSelfCall2 gets a dashed loop, and one without
        // kSelfCall1 a solid loop with a star. With both flags, or outside a comparison, the loop
        // is solid and has no star.
        const bool dashed = cmp && !(n.flags & CGraphNode::kSelfCall2);
        const QPainterPath loop = SelfLoopPath(box);
        if (!loop.isEmpty()) {
            p.setPen(MakeGraphPen(ToQColor(g_lineColors[dashed ? 7 : 12]), 2.0,
                                  dashed ? GraphDash::ShortDash : GraphDash::Solid));
            p.drawPath(loop);
        }
        if (cmp && !(n.flags & CGraphNode::kSelfCall1))
            DrawStarOutline(p, box.right() + 10, box.top() + box.height() / 2 - 4, 8, kPurple);
    }
    if (cmp && n.kind != 4 && n.kind != 5) {
        // One star at most: kDetectedOnlyIn2 wins over kImpact1.
        if (n.flags & CGraphNode::kDetectedOnlyIn2) DrawStarOutline(p, box.left(), box.top(), 15, kRed);
        else if (n.flags & CGraphNode::kImpact1) DrawStarOutline(p, box.left(), box.top(), 15, kPurple);
    }
    p.setFont(GraphNameFont((n.flags & CGraphNode::kSelected) != 0, 16));
    p.setPen(WithOpacity(label, labelOpacity));
    const double cy = n.y + kMargin;
    p.drawText(QRectF(QPointF(box.left(), cy - 40), QPointF(box.right(), cy + 10)),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, n.GetName());
    if (m_table && n.IsFunctionKind()) {
        QString marker;
        const int mark = m_table->GetTBRLabel(n, marker, true);
        if ((mark == 1 || mark == 2) && !marker.isEmpty()) {
            QColor c = mark == 2 ? kOrange : kDarkGreen;
            // The kind overrides the colour picked from the mark, so a node of kind 4 is red
            // whether the mark is 1 or 2.
            if (n.kind == 4 || n.kind == 5 || n.kind == 17) c = kRed;
            if (n.kind == 2 || n.kind == 3 || n.kind == 18) c = kGrey;
            p.setFont(GraphNameFont(false, 14));
            p.setPen(WithOpacity(c, labelOpacity));
            p.drawText(QRectF(QPointF(box.right() - 15, box.top() - 40), QPointF(box.right() + 100, box.top())),
                       Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, marker);
        }
    }
}

void function_call_view2::DrawEdge(DrawTarget& t, int c, CGraphNode* a, CGraphNode* b, CEdge* e) {
    if (!a || !b || !e || !t.painter) return;
    // Two ends at the same point give no direction to clip or to aim the arrow. This also drops an
    // edge from a node to itself, whose loop DrawNode draws.
    if (a->x == b->x && a->y == b->y) return;
    // Recorded before the visibility test, so bendEdges also holds edges outside the picture.
    if (t.recordBends && !e->bends.empty()) bendEdges.push_back(e);
    // Most edges of a large graph lie outside the picture: no pen work for them.
    if (!EdgeReaches(t.visible, *a, *b, *e)) return;
    QPainter& p = *t.painter;
    const double width = (e->flags & CEdge::kPathMark) ? 4.5 : 2;
    QColor colour = ToQColor(g_lineColors[std::clamp(c, 0, kLineColorCount - 1)]);
    GraphDash dash = GraphDash::Solid;
    bool twin = m_table && m_table->IsRelatedInBuilds(*a, *b);
    const bool cmp = Comparing();
    if (cmp) {
        // True when the edge has kBuild1 and not kBuild2. Such an edge is dashed and loses the
        // double line; colours 0, 5 and 6 become 7, while other indexes keep their own colour.
        if ((e->flags & (CEdge::kBuild1 | CEdge::kBuild2)) == CEdge::kBuild1) {
            if (c == 0 || c == 5 || c == 6) colour = ToQColor(g_lineColors[7]);
            dash = GraphDash::Dashed;
            twin = false;
        } else if (e->flags & CEdge::kImpact) {
            colour.setAlphaF(0.15f);
        }
    }
    const QPointF ca(a->x + kMargin, a->y + kMargin), cb(b->x + kMargin, b->y + kMargin);
    std::vector<QPointF> points;
    points.reserve(e->bends.size() + 2);
    // Each end is cut at its node's box along the segment that reaches it: towards the nearest
    // bend, or towards the other centre when there are no bends. Either way, points ends up with
    // at least two entries, which the arrow code relies on.
    const QPointF first = e->bends.empty() ? cb : QPointF(e->bends.front().x + kMargin, e->bends.front().y + kMargin);
    points.push_back(ClipLineToBox(first, ca, a->width, a->height));
    for (const GraphPoint& q : e->bends) points.emplace_back(q.x + kMargin, q.y + kMargin);
    const QPointF last = points.back();
    points.push_back(ClipLineToBox(last, cb, b->width, b->height));
    auto polyline = [&](double w, const QColor& col, bool enlargeEnd) {
        p.setPen(MakeGraphPen(col, w, dash));
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            QPointF to = points[i + 1];
            // Stops the last segment at a box 5 units larger in each dimension, so it ends about
            // 2.5 units short of the node.
            if (enlargeEnd && i + 2 == points.size()) to = ClipLineToBox(points[i], cb, b->width + 5, b->height + 5);
            DrawGraphLine(p, t.visible, points[i], to);
        }
    };
    // A double line is a line of 4 with a white one of 1.5 over it, leaving 1.25 of colour on each
    // side. The white one must come second and runs right up to the box.
    if (twin) {
        polyline(4, colour, true);
        polyline(1.5, Qt::white, false);
    } else {
        polyline(width, colour, false);
    }
    const QPointF end = points.back(), prev = points[points.size() - 2];
    // Adding 3.1415 turns the direction back along the line. For an edge running to the right, the
    // arms end about 11.3 units to the left of the tip and 4.1 above and below it. They use a
    // solid pen even when the line is dashed.
    const double angle = std::atan2(end.y() - prev.y(), end.x() - prev.x()) + 3.1415;
    p.setPen(MakeGraphPen(colour, width, GraphDash::Solid));
    for (double side : {-1.0, 1.0}) {
        const QPointF q(end.x() + 12 * std::cos(angle + side * kArrowAngle), end.y() + 12 * std::sin(angle + side * kArrowAngle));
        if (q != end) DrawGraphLine(p, t.visible, end, q);
    }
    // Marks an edge that has kBuild2 and not kBuild1. It is left out when either end has
    // kDetectedOnlyIn2 or kImpact1, the flags for which DrawNode draws a star at the node.
    if (cmp && (e->flags & (CEdge::kBuild1 | CEdge::kBuild2)) == CEdge::kBuild2 &&
        !((a->flags | b->flags) & (CGraphNode::kDetectedOnlyIn2 | CGraphNode::kImpact1)) && b->kind != 4 &&
        b->kind != 5 && a->kind != 4) {
        DrawStarOutline(p, end.x() + 20 * std::cos(angle + kArrowAngle), end.y() + 20 * std::sin(angle + kArrowAngle), 8,
                        kPurple);
    }
}

void function_call_view2::DrawPathOverlay(DrawTarget& t, const std::vector<std::uint64_t>& path, const QRectF& rect) {
    if (!t.painter) return;
    // The wash hides what is already there, so the path's edges are drawn after it and its nodes
    // last, covering the line ends. Ids without a node are passed over.
    t.painter->fillRect(rect, kWash);
    PairSet drawn;
    DrawPathEdges(t, 5, path, drawn, false);
    if (CGraphAttribute* g = Graph())
        for (std::uint64_t id : path)
            if (CGraphNode* n = g->FindNode(id)) DrawNode(t, n);
}

// Takes the path as consecutive pairs of ids and draws the edges from the first to the second.
// With fixedColour the index is used as given; otherwise EdgePen starts from it.
void function_call_view2::DrawPathEdges(DrawTarget& t, int colour, const std::vector<std::uint64_t>& path,
                                        PairSet& drawn, bool fixedColour) {
    CGraphAttribute* g = Graph();
    if (!g) return;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        CGraphNode* r = g->FindNode(path[i]);
        CGraphNode* s = g->FindNode(path[i + 1]);
        if (!r || !s) continue;
        auto it = g->edges.find(r->key);
        if (it == g->edges.end() || !it->second) continue;
        for (auto& e : it->second->edges) {
            if (e->source != r->key || e->target != s->key) continue;
            // The set belongs to the caller, so an edge shared by several paths is drawn once if
            // they are given the same set. In the path 1, 2, 1, 2 the third pair repeats the first
            // and is skipped, while 2 to 1 counts separately.
            if (drawn.count({e->source, e->target})) continue;
            if (!((r->flags | s->flags) & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) &&
                !(r->flags & CGraphNode::kFolded))
                DrawEdge(t, fixedColour ? colour : EdgePen(*r, *s, *e, colour), r, s, e);
            // Also entered for an edge left undrawn because of hidden or folded nodes.
            drawn.insert({e->source, e->target});
        }
    }
}

void function_call_view2::PaintClient(QPainter& p) {
    const QSize c = m_clientSize;
    const QRect client(QPoint(0, 0), c);
    if (!graphShown) {
        p.fillRect(client, QColor(255, 245, 245));
        // Text 631 serves as a printf format and must take exactly one int, the node threshold.
        const QString text = displayMode == 2 ? LoadTermString(632) : QString::asprintf(LoadTermString(631).toUtf8().constData(), nodeThreshold);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(4, 20), QPoint(c.width() - 4, 60)), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    if (!graphViewEnabled || !layoutReady || !m_cacheValid) {
        p.fillRect(client, QColor(255, 245, 245));
        return;
    }
    // Taken from the picture itself, which extends beyond the window by the same amount on
    // opposite sides.
    const QPoint m((m_cache.width() - c.width()) / 2, (m_cache.height() - c.height()) / 2);
    p.save();
    if (zoomPreview && renderedZoom > 0) {
        // Scales the old picture until a new one is rendered. If it was drawn at zoom 1 with
        // scroll -200 and margin 100, and the view is now at zoom 2 with scroll -500, the shift is
        // -500 - 2 * (-200 + 100) = -300. Canvas point 200, at pixel 100 of the picture, then
        // lands at -100, just where 200 * 2 - 500 puts it.
        const double s = zoom / renderedZoom;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(QTransform(s, 0, 0, s, scrollX - s * (renderedScrollX + m.x()), scrollY - s * (renderedScrollY + m.y())));
    } else {
        // Moves the picture by the scrolling done since the render: from -200 to -180 with a
        // margin of 100 gives -80, which is 20 further right than before.
        p.translate(scrollX - renderedScrollX - m.x(), scrollY - renderedScrollY - m.y());
    }
    // Nine times the window in each direction, so the ground beyond the picture is filled even
    // when it has been dragged or shrunk. It has to come before the picture.
    p.fillRect(QRect(QPoint(-c.width() * 4, -c.height() * 4), c * 9), kOutside);
    p.drawImage(0, 0, m_cache);
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen framePen = MakeGraphPen(ToQColor(g_nodeFrameColors[12]), 1.5, GraphDash::Dotted);
    // These frames are not part of the cached picture, so focus, path ends and a dragged node can
    // change with a repaint alone. Positions are worked out in window pixels because the transform
    // has been restored.
    for (CGraphNode* n : {focusNode, pathFirst, pathLast, draggedNode}) {
        if (!n) continue;
        const QRectF r((n->x + 100) * zoom + scrollX - n->width * zoom / 2,
                       (n->y + 100) * zoom + scrollY - n->height * zoom / 2, n->width * zoom, n->height * zoom);
        const double radius = n->IsVariableKind() ? 0 : 0.3 * n->height * zoom;
        p.setPen(framePen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    CGraphAttribute* g = Graph();
    auto toClient = [&](GraphPoint q) { return QPointF((q.x + 100) * zoom + scrollX, (q.y + 100) * zoom + scrollY); };
    if (bendDrag && hoveredEdge && g && hoveredBend < static_cast<int>(hoveredEdge->bends.size())) {
        auto& bends = hoveredEdge->bends;
        // Painting a drag moves the bend itself, by the inverse of toClient. Mouse x 300 with
        // scroll -200 and zoom 2 gives 500 / 2 - 100 = 150, and toClient(150) is 300 again.
        bends[hoveredBend] = {static_cast<int>((lastMouse.x() - scrollX) / zoom - 100),
                              static_cast<int>((lastMouse.y() - scrollY) / zoom - 100)};
        auto centre = [&](std::uint64_t key) {
            const CGraphNode* n = g->FindNode(key);
            return n ? GraphPoint{n->x, n->y} : GraphPoint{};
        };
        // The first and last bends have no neighbouring bend on one side, so the guide line runs
        // to the centre of the source or target node instead. The edge in the cached picture keeps
        // its old course until the next render.
        const GraphPoint prev = hoveredBend > 0 ? bends[hoveredBend - 1] : centre(hoveredEdge->source);
        const GraphPoint next =
            hoveredBend + 1 < static_cast<int>(bends.size()) ? bends[hoveredBend + 1] : centre(hoveredEdge->target);
        p.setPen(framePen);
        p.drawLine(toClient(prev), toClient(bends[hoveredBend]));
        p.drawLine(toClient(bends[hoveredBend]), toClient(next));
    }
    if (bendHover && hoveredEdge && hoveredBend < static_cast<int>(hoveredEdge->bends.size())) {
        p.setPen(framePen);
        p.setBrush(Qt::NoBrush);
        // The radius is 5 canvas units and so grows with the zoom. As this follows the drag step,
        // the circle sits on the bend's new position.
        p.drawEllipse(toClient(hoveredEdge->bends[hoveredBend]), 5 * zoom, 5 * zoom);
    }
}
