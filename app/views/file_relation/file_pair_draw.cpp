/*
 * Draws the two columns of a pair graph with their rows and relation lines, and works out which
 * pixels a change of marks touches. The drawing functions talk to a PairCanvas: PainterPairCanvas
 * paints, while FootprintCanvas records the same shapes in a PixelSpans, so both follow one
 * geometry. A PixelSpans is filled first and then closed with Finish, after which its sorted spans
 * and tiles can limit BlendLine. Lines are queued per pen and come out at a Flush, which boxes,
 * text and icons trigger before they paint.
 */
#include "views/file_relation/file_pair_draw.h"

#include "callgraph/graph_model.h"
#include "views/file_relation/file_pair_model.h"
#include "views/file_relation/file_relation_view.h"
#include "views/kits/graph/render.h"
#include "views/kits/lists/list_rows.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <tuple>

// The icons may be null, in which case Icon paints nothing.
PainterPairCanvas::PainterPairCanvas(QPainter& painter, const std::vector<QPixmap>* icons)
    : m_painter(painter), m_icons(icons) {}

// Lines still queued are painted here, so the painter and any target image must outlive the
// canvas.
PainterPairCanvas::~PainterPairCanvas() { Flush(); }

void PainterPairCanvas::DrawLinesInto(QImage* image, QPoint offset, QRect clip) {
    // BlendLine reads pixels as premultiplied 32-bit values, so an image of another format is
    // refused and the lines go through the painter.
    m_image = image && image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
    m_offset = offset;
    m_clip = clip & QRect(QPoint(0, 0), image ? image->size() : QSize());
}

void PainterPairCanvas::Flush() {
    if (m_pens.empty()) return;
    // The faint pens first; then an order of the pens themselves, not of
    // the lines that came first, so that a line changing colour moves no
    // other line over or under another.
    std::stable_sort(m_pens.begin(), m_pens.end(), [](const Pen& a, const Pen& b) {
        const QRgb ca = a.colour.rgba(), cb = b.colour.rgba();
        return std::tuple(qAlpha(ca), ca, a.width) < std::tuple(qAlpha(cb), cb, b.width);
    });
    for (const Pen& pen : m_pens) {
        if (m_image) {
            // Writing into the image bypasses the painter, so the offset is added by hand here.
            for (const QLineF& l : pen.lines)
                BlendLine(*m_image, l.p1() + m_offset, l.p2() + m_offset, pen.colour, pen.width, m_clip, m_spans);
            continue;
        }
        m_painter.setPen(QPen(pen.colour, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_painter.drawLines(pen.lines.data(), static_cast<int>(pen.lines.size()));
    }
    m_pens.clear();
}

namespace {

// std::floor and std::ceil are calls on the base x86-64 instruction set;
// these run once per row of every line.
int FloorInt(float v) {
    // The cast cuts towards zero, so negative fractions need the correction: -1.5 becomes -1,
    // which is above v, and the result is -2.
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i) ? 1 : 0);
}
int CeilInt(float v) {
    const int i = static_cast<int>(v);
    return i + (v > static_cast<float>(i) ? 1 : 0);
}

// Each channel of a premultiplied pixel times a / 255, rounded.
quint32 ByteMul(quint32 x, quint32 a) {
    // Handles two channels at once, each in a 16-bit lane of its own. For a channel of 200 and a =
    // 128 the product is 25600; adding its own high byte, 100, and 128 gives 25828, and the shift
    // leaves 100.
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    // The other two channels end up in the high bytes where they belong, so they are masked
    // without shifting back.
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Calls row(y, x0, x1) for each row of `area` that a line of this width may
// ink, the span holding every pixel whose centre lies within width / 2 + 1/2
// of the segment (the pixels with any coverage): a point that near has a
// point of the segment within that reach on both axes. With `within`, rows of its tiles that hold none of
// the line's pixels are left out a tile at a time.
template <class Row>
void ForEachLineRow(QPointF from, QPointF to, float width, const QRect& area, Row&& row,
                    const PixelSpans* within = nullptr) {
    if (area.isEmpty()) return;
    // The extra thousandth absorbs float rounding. A span that is slightly too wide does no harm
    // in BlendLine, which skips pixels without coverage.
    const float reach = width / 2.0f + 0.5f + 1e-3f;
    const float ax = static_cast<float>(from.x()), ay = static_cast<float>(from.y());
    const float bx = static_cast<float>(to.x()), by = static_cast<float>(to.y());
    const float top = std::min(ay, by), bottom = std::max(ay, by);
    const float left = std::min(ax, bx), right = std::max(ax, bx);
    const float dy = by - ay;
    // A horizontal line has no usable slope; span then takes the full range from left to right.
    const float slope = dy != 0 ? (bx - ax) / dy : 0.0f;
    // The pixels of rows from ya to yb the line may ink.
    const auto span = [&](int ya, int yb, int& x0, int& x1) {
        float lo = left, hi = right;
        if (dy != 0) {
            // Cuts the segment to the heights these rows can reach. For a line from (0, 0) to (10,
            // 10) of width 2 the reach is 1.501, so row 5 keeps the part from 3.999 to 7.001, and
            // widening that by the reach gives pixels 2 to 9.
            const float q0 = std::max(top, static_cast<float>(ya) + 0.5f - reach);
            const float q1 = std::min(bottom, static_cast<float>(yb) + 0.5f + reach);
            // The rows lie beyond the ends of the segment.
            if (q0 > q1) return false;
            const float xa = ax + (q0 - ay) * slope, xb = ax + (q1 - ay) * slope;
            lo = std::min(xa, xb);
            hi = std::max(xa, xb);
        }
        x0 = std::max(area.left(), FloorInt(lo - reach));
        x1 = std::min(area.right(), CeilInt(hi + reach));
        return x0 <= x1;
    };
    const int y0 = std::max(area.top(), FloorInt(top - reach));
    const int y1 = std::min(area.bottom(), CeilInt(bottom + reach));
    // The body advances y itself, either past a skipped block or row by row, so the loop has no
    // step.
    for (int y = y0; y <= y1;) {
        int x0 = 0, x1 = 0;
        // With tiles, a block runs to the last row of the tile row that holds y. The callers'
        // areas start at 0 or above, so the division rounds down.
        const int end = within ? std::min(y1, (y / PixelSpans::kTile + 1) * PixelSpans::kTile - 1) : y;
        // The span of the whole block is tested first; if it meets no marked tile, none of its
        // rows needs a look.
        if (within && (!span(y, end, x0, x1) || !within->MayTouch(y / PixelSpans::kTile, x0, x1))) {
            y = end + 1;
            continue;
        }
        for (; y <= end; ++y)
            if (span(y, y, x0, x1)) row(y, x0, x1);
    }
}

}  // namespace

// A negative height counts as zero rows.
PixelSpans::PixelSpans(QSize size) : m_size(size), m_rows(static_cast<std::size_t>(std::max(0, size.height()))) {}

// Cutting to the picture first keeps the row index in range. Spans are appended unsorted and may
// overlap until Finish puts them in order.
void PixelSpans::AddRect(const QRect& r) {
    const QRect kept = r & Area();
    if (kept.isEmpty()) return;
    for (int y = kept.top(); y <= kept.bottom(); ++y) m_rows[static_cast<std::size_t>(y)].emplace_back(kept.left(), kept.right());
    m_bounds |= kept;
}

// Uses the row walk that BlendLine uses, so the recorded spans hold the pixels such a line can
// ink.
void PixelSpans::AddLine(QPointF from, QPointF to, float width) {
    ForEachLineRow(from, to, width, Area(), [&](int y, int x0, int x1) {
        m_rows[static_cast<std::size_t>(y)].emplace_back(x0, x1);
        m_bounds |= QRect(QPoint(x0, y), QPoint(x1, y));
    });
}

// Answers per tile: false is certain, while true may come from a neighbouring pixel of the same
// tile. Columns are clamped, but tileRow must lie in the picture, and Finish must have built the
// tiles.
bool PixelSpans::MayTouch(int tileRow, int x0, int x1) const {
    const std::size_t base = static_cast<std::size_t>(tileRow) * static_cast<std::size_t>(m_tileColumns);
    for (int t = std::max(0, x0 / kTile); t <= std::min(m_tileColumns - 1, x1 / kTile); ++t)
        if (m_tiles[base + static_cast<std::size_t>(t)]) return true;
    return false;
}

void PixelSpans::Finish() {
    // Rounded up, so that a partial tile at the right edge gets a column too.
    m_tileColumns = (m_size.width() + kTile - 1) / kTile;
    m_tiles.assign(static_cast<std::size_t>(m_tileColumns) * static_cast<std::size_t>((m_size.height() + kTile - 1) / kTile), 0);
    for (auto& row : m_rows) {
        if (row.size() < 2) continue;
        std::sort(row.begin(), row.end());
        // Merges in place, with n the number of spans kept so far. Sorted spans (2, 5), (6, 9),
        // (12, 14) become (2, 9), (12, 14), since 6 directly follows 5.
        std::size_t n = 0;
        for (const auto& s : row) {
            // Spans that touch merge too: a region may hold no two abutting rectangles.
            if (n && s.first <= row[n - 1].second + 1) row[n - 1].second = std::max(row[n - 1].second, s.second);
            else row[n++] = s;
        }
        row.resize(n);
    }
    for (int y = 0; y < m_size.height(); ++y)
        for (const auto& [x0, x1] : Row(y))
            for (int t = x0 / kTile; t <= x1 / kTile; ++t)
                m_tiles[static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(m_tileColumns) + static_cast<std::size_t>(t)] = 1;
}

// Both ends of a span are inclusive, so sharing a single pixel counts. The bounds limit the rows
// visited and settle the empty case.
bool PixelSpans::Intersects(const QRect& r) const {
    const QRect k = r & m_bounds;
    if (k.isEmpty()) return false;
    for (int y = k.top(); y <= k.bottom(); ++y)
        for (const auto& [x0, x1] : Row(y))
            if (x0 <= k.right() && x1 >= k.left()) return true;
    return false;
}

// Needs Finish first: QRegion::setRects expects rectangles sorted by row and column, without
// overlap, and with equal heights within a band.
QRegion PixelSpans::Region() const {
    // Rows with the same spans make one band of rectangles.
    std::vector<QRect> rects;
    std::size_t band = 0;
    for (int y = m_bounds.top(); y <= m_bounds.bottom() && !m_bounds.isEmpty(); ++y) {
        const auto& row = Row(y);
        if (row.empty()) continue;
        // The same spans as in the row above stretch the current band downwards. The span (2, 9)
        // on rows 4 to 6 thus becomes one rectangle instead of three.
        if (y > m_bounds.top() && !Row(y - 1).empty() && Row(y - 1) == row) {
            for (std::size_t i = band; i < rects.size(); ++i) rects[i].setBottom(y);
            continue;
        }
        // Index of the first rectangle of the newest band, from which later equal rows extend the
        // bottoms.
        band = rects.size();
        for (const auto& [x0, x1] : row) rects.emplace_back(QPoint(x0, y), QPoint(x1, y));
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// The image must hold premultiplied 32-bit pixels, and spans, if given, must have been through
// Finish.
void BlendLine(QImage& image, QPointF from, QPointF to, const QColor& colour, float width, const QRect& clip,
               const PixelSpans* spans) {
    QRect area = clip & image.rect();
    if (spans) area &= spans->Bounds();
    if (area.isEmpty()) return;
    const float r = width / 2.0f;
    const float ax = static_cast<float>(from.x()), ay = static_cast<float>(from.y());
    const float dx = static_cast<float>(to.x()) - ax, dy = static_cast<float>(to.y()) - ay;
    const float length2 = dx * dx + dy * dy;
    // A segment of no length keeps 0 here and is drawn as a dot by the distance to its end.
    const float inverseLength = length2 > 0 ? 1.0f / std::sqrt(length2) : 0.0f;
    // Blended as the painter blends a solid colour over premultiplied pixels:
    // the source times the coverage, over the pixel.
    const quint32 source = qPremultiply(colour.rgba());
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Coverage of a pixel: how far its centre lies inside r of the segment
    // (perpendicular along the segment, to the nearer end beyond it). Along
    // a row both products grow by a constant step.
    const auto blendRow = [&](int y, int x0, int x1) {
        // Pixel centres lie at half coordinates, hence the 0.5 here and in px.
        const float py = static_cast<float>(y) + 0.5f - ay;
        float px = static_cast<float>(x0) + 0.5f - ax;
        float along = px * dx + py * dy, cross = px * dy - py * dx;
        auto* d = reinterpret_cast<quint32*>(bits + y * stride) + x0;
        for (int x = x0; x <= x1; ++x, ++d, px += 1.0f, along += dx, cross += dy) {
            float distance;
            // Between 0 and length2 the nearest point lies within the segment, and the cross
            // product divided by the length is the perpendicular distance.
            if (length2 > 0 && along > 0 && along < length2) {
                distance = std::abs(cross) * inverseLength;
            } else {
                const bool nearStart = along <= 0 || length2 <= 0;
                // Measuring to the nearer end rounds the line's ends, matching the round caps of
                // the painter's pen.
                const float ex = nearStart ? px : px - dx, ey = nearStart ? py : py - dy;
                distance = std::sqrt(ex * ex + ey * ey);
            }
            // Coverage falls from 1 to 0 across one pixel at the edge. With width 2, r is 1, so a
            // centre 1.25 away gets 0.25, which scales the source by 64 of 255.
            const float cover = r + 0.5f - distance;
            if (cover <= 0) continue;
            const quint32 s = cover >= 1.0f ? source : ByteMul(source, static_cast<quint32>(cover * 255.0f + 0.5f));
            *d = s + ByteMul(*d, 255u - qAlpha(s));
        }
    };
    ForEachLineRow(
        from, to, width, area,
        [&](int y, int x0, int x1) {
            if (!spans) return blendRow(y, x0, x1);
            // Relies on Finish: sorted spans allow the early break, and separate ones ensure that
            // a translucent line is blended once per pixel.
            for (const auto& [s0, s1] : spans->Row(y)) {
                if (s0 > x1) break;
                if (s1 >= x0) blendRow(y, std::max(x0, s0), std::min(x1, s1));
            }
        },
        spans);
}

bool PainterPairCanvas::Shows(const QRectF& box) const {
    if (!m_spans) return true;
    // Row outlines are up to 5 wide, centred on the border, and antialiased.
    return m_spans->Intersects(box.translated(m_offset).toAlignedRect().adjusted(-4, -4, 4, 4));
}

void PainterPairCanvas::FillBox(const QRectF& box, float radius, const QColor& colour) {
    // Lines queued earlier must lie under this box, so they are painted before it.
    Flush();
    if (radius <= 0) {
        m_painter.fillRect(box, colour);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    m_painter.fillPath(path, colour);
}

void PainterPairCanvas::StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) {
    Flush();
    // A pen of one pixel or less takes the raster engine's cosmetic stroker,
    // which draws antialiased corners several times slower than the
    // general one; a hair wider looks the same and takes the general one.
    QPen pen(colour, std::max(width, 1.01f), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (dashed) pen.setDashPattern({1.5, 1.0});
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRoundedRect(box, radius, radius);
}

void PainterPairCanvas::Line(QPointF from, QPointF to, const QColor& colour, float width) {
    // Queues the line and paints nothing. Between two flushes the pens decide what lies on top,
    // not the order of the calls.
    auto pen = std::find_if(m_pens.begin(), m_pens.end(),
                            [&](const Pen& p) { return p.colour == colour && p.width == width; });
    if (pen == m_pens.end()) pen = m_pens.insert(m_pens.end(), Pen{colour, width, {}});
    pen->lines.emplace_back(from, to);
}

void PainterPairCanvas::Text(const QRectF& box, const QString& text, const QColor& colour) {
    Flush();
    // A font made anew resolves its families again for every row; one a
    // thread, as report tiles are painted on a worker.
    thread_local const QFont font = [] {
        QFont f;
        f.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Noto Sans CJK JP"),
                       QStringLiteral("Noto Sans CJK")});
        f.setPixelSize(12);
        return f;
    }();
    m_painter.setFont(font);
    m_painter.setPen(colour);
    QTextOption option(Qt::AlignJustify | Qt::AlignVCenter);
    // Long names without spaces must still break inside the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_painter.drawText(box, text, option);
}

void PainterPairCanvas::Icon(const QRectF& box, int cell) {
    Flush();
    if (!m_icons || cell < 0 || cell >= static_cast<int>(m_icons->size())) return;
    const QPixmap& icon = (*m_icons)[cell];
    // The icon is cropped at the bottom, not scaled: one 18 high in a box of 16 shows its top 16
    // rows.
    const QRectF source(0, 0, icon.width(), std::min<qreal>(box.height(), icon.height()));
    m_painter.drawPixmap(QRectF(box.topLeft(), source.size()), icon, source);
}

PairColours PairColours::FromOptions() {
    // The options are loaded before they are read; the colours below are the arguments passed
    // along with each option.
    LoadGraphColorOptions();
    return {FileBoxFillOption(opt::kFileBoxFill, QColor::fromRgbF(0.85f, 0.92f, 1.0f, 0.25f)),
            FileBoxFillOption(opt::kFileBoxFocus, QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.25f))};
}

// Gives the index used in both the fill and the frame colour tables. Kinds k and k + 4 are
// neighbours, as 2 gives 15 and 6 gives 16; an unknown kind gives 0.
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

// Odd kinds from 1 to 7 get square corners, and anything else is rounded.
float PairRowRadius(int kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 7 ? 0.0f : 5.0f; }

namespace {

QRectF Box(const CGraphNode& n) { return QRectF(n.x, n.y, n.width, n.height); }

// Boxes that merely touch the clip's edge count as meeting it.
bool Meets(const QRect& clip, const CGraphNode& n) {
    return n.x <= clip.right() && n.x + n.width >= clip.left() && n.y <= clip.bottom() && n.y + n.height >= clip.top();
}

// The part of the segment inside the rectangle (Liang-Barsky); false when none.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    // The kept part runs from t0 to t1 as fractions of the segment. From (0, 0) to (10, 0) with a
    // rectangle spanning x 2 to 5 around it, the left edge raises t0 to 0.2 and the right edge
    // lowers t1 to 0.5, leaving (2, 0) to (5, 0).
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside it or not limited
        // by it.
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
    // An end that was not cut keeps its exact coordinates.
    if (t1 < 1) b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    if (t0 > 0) a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    return true;
}

// Draws what a change of marks touches: the rows' boxes and lines, as
// pixels of the picture.
class FootprintCanvas : public PairCanvas {
public:
    FootprintCanvas(PixelSpans& spans, QPointF offset) : m_spans(spans), m_offset(offset) {}
    void FillBox(const QRectF& box, float, const QColor&) override { Add(box, 1); }
    void StrokeBox(const QRectF& box, float, const QColor&, float width, bool) override {
        // Half the pen plus 2 pixels. An unmarked row's border of 1 grows the box by 3, which also
        // covers the 2.5 that a marked border of 5 reaches, so the footprint holds for both
        // states.
        Add(box, static_cast<int>(std::ceil(width / 2)) + 2);
    }
    void Line(QPointF from, QPointF to, const QColor&, float width) override {
        // Recorded row by row along its slope, as the bounding box of a long diagonal would cover
        // far too much.
        m_spans.AddLine(from + m_offset, to + m_offset, width);
    }
    // Glyphs may overhang their box a little.
    void Text(const QRectF& box, const QString&, const QColor&) override { Add(box, 2); }
    void Icon(const QRectF& box, int) override { Add(box, 1); }

private:
    void Add(const QRectF& box, int grow) {
        // toAlignedRect rounds outwards, so partly covered pixels are included before the box
        // grows.
        m_spans.AddRect(box.translated(m_offset).toAlignedRect().adjusted(-grow, -grow, grow, grow));
    }
    PixelSpans& m_spans;
    QPointF m_offset;
};

}  // namespace

void DrawPairGraph(PairCanvas& canvas, const FilePairModel& m, const PairColours& colours, const QRect& clip,
                   bool clipRows) {
    if (!m.pairGraph) return;
    // A box belongs to the column whose key equals its own key plus the pair key; a box that
    // matches neither is skipped.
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
        const QRectF header(r.left() + 3, r.top(), r.width() - 3, FilePairModel::kHeaderBand);
        if (canvas.Shows(header)) canvas.Text(header, m.HeaderText(*box), kPairText);
        canvas.EndLines();
    }
    // A second pass, so that no file box is painted over rows or relation lines.
    for (const auto& [key, box] : m.pairGraph->nodes)
        for (int c = 0; c < 2; ++c) {
            if (!m.columns[c] || key + m.selection.pairKey != m.columnKey[c]) continue;
            for (const auto& [k, row] : m.columns[c]->nodes)
                if ((!clipRows || Meets(clip, *row)) && canvas.Shows(Box(*row))) DrawPairRow(canvas, m, *row);
            // Relation pens are 2 wide, so a line just outside the clip can still ink pixels
            // within it.
            const QRectF lineClip = QRectF(clip).adjusted(-2, -2, 2, 2);
            for (const FilePairModel::Relation& r : m.relations[c])
                DrawPairRelation(canvas, m, r, clipRows ? &lineClip : nullptr);
            canvas.EndLines();
        }
}

void DrawPairRelation(PairCanvas& canvas, const FilePairModel& m, const FilePairModel::Relation& r, const QRectF* clip) {
    const int currentColumn = m.CurrentColumn();
    // Keeps relations according to the direction shown: with incoming set, those that start in the
    // current column are dropped, otherwise those that end there.
    if (m.incoming ? r.sourceColumn == currentColumn : r.targetColumn == currentColumn) return;
    const CGraphNode& source = *r.source;
    const CGraphNode& target = *r.target;
    const int y1 = source.y + source.height / 2, y2 = target.y + target.height / 2;
    int x1, x2;
    // Lines join the facing sides of the columns: from the right edge of a row in column 0 to the
    // left edge of its target, and the reverse from column 1.
    if (r.sourceColumn == 0) {
        x1 = source.x + source.width;
        x2 = target.x;
    } else {
        x1 = source.x;
        x2 = target.x + target.width;
    }
    const bool sourceMarked = source.flags & FilePairModel::kMarked;
    const bool targetMarked = target.flags & FilePairModel::kMarked;
    // The mark that makes a line strong is the target's for incoming relations and the source's
    // otherwise; marks on both ends turn it red.
    DrawPairEdge(canvas, FileRelationPen(source, target, true, r.kinds), x1, y1, x2, y2,
                 m.incoming ? targetMarked : sourceMarked, sourceMarked && targetMarked, clip);
}

// Takes the rows whose marks change and collects their boxes plus the relations with either end
// among them. Those lines are recorded without a clip, in full length.
PixelSpans PairMarkFootprint(const FilePairModel& m, const std::vector<const CGraphNode*>& rows, QPoint offset,
                             QSize size) {
    PixelSpans spans(size);
    FootprintCanvas footprint(spans, offset);
    std::vector<const CGraphNode*> sorted(rows);
    // Sorted by address, which is what the binary search below compares.
    std::sort(sorted.begin(), sorted.end());
    const auto changed = [&](const CGraphNode* n) { return std::binary_search(sorted.begin(), sorted.end(), n); };
    for (const CGraphNode* row : sorted) DrawPairRow(footprint, m, *row);
    for (int c = 0; c < 2; ++c)
        for (const FilePairModel::Relation& r : m.relations[c])
            if (changed(r.source) || changed(r.target)) DrawPairRelation(footprint, m, r);
    // The caller gets spans that are ready for blending and for Region.
    spans.Finish();
    return spans;
}

void DrawPairRow(PairCanvas& canvas, const FilePairModel& m, const CGraphNode& row) {
    const int entry = PairRowColourEntry(row.kind);
    const float radius = PairRowRadius(row.kind);
    int fill = entry;
    // If both path marks are set, the second test wins and the fill is 22.
    if (row.flags & CGraphNode::kPathMarkA) fill = 21;
    if (row.flags & CGraphNode::kPathMarkB) fill = 22;
    const bool marked = row.flags & FilePairModel::kMarked;
    const QRectF r = Box(row);
    canvas.FillBox(r, radius, ToQColor(g_nodeFillColors[fill]));
    auto icon = m.iconIndex.find(&row);
    const int cell = FilePairModel::kIconCellWidth;
    // A row without an entry in iconIndex gets cell 0.
    canvas.Icon(QRectF(r.left() + 2, r.top() + 2, cell, r.height() - 2), icon == m.iconIndex.end() ? 0 : icon->second);
    // A mark changes the frame's colour and width but not the fill, so path marks stay visible
    // under it.
    canvas.StrokeBox(r, radius, ToQColor(g_nodeFrameColors[marked ? 26 : entry]), marked ? 5 : 1, false);
    canvas.Text(QRectF(r.left() + cell + 4, r.top(), r.width() - cell - 4, r.height()), m.NameOf(row), kPairText);
}

void DrawPairEdge(PairCanvas& canvas, int colourIndex, int x1, int y1, int x2, int y2, bool anchor, bool both,
                  const QRectF* clip) {
    // Without a length there is no direction for the arrow head.
    if (x1 == x2 && y1 == y2) return;
    QColor colour = both ? QColor::fromRgbF(1, 0, 0, 1) : ToQColor(g_lineColors[colourIndex], anchor ? 1.0f : 0.15f);
    QPointF from(x1, y1), to(x2, y2);
    if (!clip || ClipSegment(from, to, *clip)) canvas.Line(from, to, colour, 2.0f);
    // The head is judged apart from the shaft: its strokes are 12 long, so it is left out only
    // when the tip lies more than 12 outside the clip.
    if (clip && !clip->adjusted(-12, -12, 12, 12).contains(QPointF(x2, y2))) return;
    const double a = std::atan2(y2 - y1, x2 - x1);
    for (int k : {-1, 1}) {
        // Turns back along the line and about 20 degrees to each side. For a line going right that
        // ends at (100, 50), the strokes start near (88.7, 45.9) and (88.7, 54.1).
        const double b = a + 3.1415 + k * 0.34905555555555556;
        const QPointF p(x2 + 12 * std::cos(b), y2 + 12 * std::sin(b));
        if (p != QPointF(x2, y2)) canvas.Line(p, QPointF(x2, y2), colour, 2.0f);
    }
}

// Just the outline moves by the offset; the row keeps its own coordinates.
void DrawDragOutline(PairCanvas& canvas, const CGraphNode& row, QPointF offset) {
    canvas.StrokeBox(Box(row).translated(offset), PairRowRadius(row.kind), ToQColor(g_nodeFrameColors[12]), 1.5f,
                     true);
}

std::vector<QPixmap> LoadPairIcons() {
    // Passes the constant with which DrawPairRow reserves room for the icon to the left of the
    // name.
    return LoadMaskedImageList(498, 0x00FFFF, FilePairModel::kIconCellWidth, 15);
}
