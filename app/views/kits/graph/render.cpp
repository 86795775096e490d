// The graph views' drawing kit: colour tables and options, pens, the line
// blender, the shapes of nodes and loops, and the cached picture's rows.
#include "views/kits/graph/render.h"
#include "views/kits/graph/render_parts.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"

#include <QFont>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <any>
#include <cmath>

namespace {

constexpr GraphColor kFrameDefaults[kNodeColorCount] = {
    {0, 1, 0.3f, 1},       {1, 0.2f, 0.2f, 1},    {0.2f, 0.3f, 0.2f, 1}, {1, 1, 0, 1},          {1, 0, 0, 1},
    {1, 0.3f, 0.3f, 1},    {0, 1, 1, 1},          {1, 0, 0, 1},          {0.2f, 0.2f, 0.3f, 1}, {0, 0, 1, 1},
    {1, 0, 0, 1},          {1, 0.3f, 0.3f, 1},    {0.2f, 0.3f, 0.2f, 1}, {0, 1, 0.3f, 1},       {1, 0.2f, 0.2f, 1},
    {0.2f, 0.3f, 0.2f, 1}, {1, 1, 0, 1},          {0, 1, 1, 1},          {1, 0, 0, 1},          {0.2f, 0.2f, 0.3f, 1},
    {0, 0, 1, 1},          {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1},
    {0.5294118f, 0.8078431f, 0.9215686f, 1},      {0.1f, 0.1f, 1, 1}};
constexpr GraphColor kFillDefaults[kNodeColorCount] = {
    {0.9f, 1, 0.9f, 1},    {1, 0.8f, 0.8f, 1},    {0.8f, 0.8f, 0.8f, 1}, {1, 1, 0.7f, 1},       {1, 0, 0, 1},
    {0.5f, 1, 0.3f, 1},    {0.8f, 1, 1, 1},       {1, 0.9f, 0.9f, 1},    {0.8f, 0.8f, 0.8f, 1}, {0.9f, 0.9f, 1, 1},
    {1, 0, 0, 1},          {0, 1, 0.3f, 1},       {0.2f, 0.3f, 0.2f, 1}, {0.7f, 1, 0.7f, 1},    {1, 0.6f, 0.6f, 1},
    {0.6f, 0.6f, 0.6f, 1}, {1, 1, 0.4f, 1},       {0.4f, 1, 1, 1},       {1, 0.6f, 0.6f, 1},    {0.6f, 0.6f, 0.6f, 1},
    {0.7f, 0.7f, 1, 1},    {0.9f, 0.9f, 0.9f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.6f, 0.6f, 0.6f, 1},
    {0.2352941f, 0.7019608f, 0.4431373f, 1},      {0.9f, 1, 0.9f, 1}};
constexpr GraphColor kLineDefaults[kLineColorCount] = {
    {0, 0.3f, 0.6f, 1},    {0.9f, 0, 0.9f, 1},     {0.9f, 0, 0.9f, 1},   {0, 1, 0.9f, 1},
    {0.9f, 0.1f, 0.1f, 1}, {0.9f, 0.1f, 0.1f, 1},  {0.1f, 0.1f, 0.9f, 1}, {0.1f, 0.1f, 0.1f, 1},
    {0.34f, 0.69f, 0, 1},  {1, 0.52f, 0.04f, 1},   {0, 0.63f, 0.84f, 1}, {0.5f, 0.25f, 0, 1},
    {0.5f, 0, 1, 1}};

}  // namespace

namespace graph_render {

QPen MakePen(const QColor& colour, double width, Stroke stroke) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(2.0);
    switch (stroke) {
    case Stroke::Solid: break;
    case Stroke::Dotted: pen.setDashPattern({1.5, 1.0}); break;
    case Stroke::Dashed: pen.setDashPattern({3.0, 7.0}); break;
    case Stroke::ShortDash: pen.setDashPattern({2.0, 3.0}); break;
    }
    return pen;
}

// x scaled by a / 255 in all four channels.
inline std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// Fixed point of 24 fraction bits for the shallow lines' rows and runs.
constexpr int kRunBits = 24;
constexpr std::int32_t kRunOne = std::int32_t{1} << kRunBits;
// Rows ahead of a steep line's step whose pixels are fetched early.
constexpr int kFetchAhead = 16;
// Half a line's thickness across, at most, for a run's sums to stay in 32
// bits (32 pixels).
constexpr std::int64_t kMaxRunHalf = std::int64_t{1} << 29;

// One pixel of a row's run: x is the line's lower edge below the row's top
// and thick the line's thickness across, both in fixed point; the pixel
// takes the part of the row between the edges. Without branches, so that
// the run's loop vectorises; zero coverage leaves the pixel as it was.
template <bool kOpaque>
inline std::uint32_t BlendCovered(std::uint32_t d, std::int32_t x, std::int32_t thick, std::uint32_t src) {
    const auto cover =
        static_cast<std::uint32_t>(std::clamp(x, 0, kRunOne) - std::clamp(x - thick, 0, kRunOne));
    const std::uint32_t c = (cover * 255 + (1u << (kRunBits - 1))) >> kRunBits;
    const std::uint32_t part = ByteMul(src, c);
    // An opaque source's part has alpha c.
    const std::uint32_t out = part + ByteMul(d, 255 - (kOpaque ? c : part >> 24));
    // Crowded rows are mostly opaque lines already: those pixels stay.
    return kOpaque && d == src ? d : out;
}

// On x86-64 the runs are also built for AVX2, taken where the processor
// has it: eight pixels a vector with whole 32-bit multiplies, against four
// with emulated ones in the baseline's SSE2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARRIN_RUN_CLONES gnu::target_clones("avx2", "default"),
#else
#define QUARRIN_RUN_CLONES
#endif

// A row's run of n pixels of a shallow line, x growing by step a pixel;
// eight pixels at a time in a fixed loop, a shape the compiler vectorises
// at -O2 (in a function of its own: inlined into the line's walk it is not).
template <bool kOpaque>
[[QUARRIN_RUN_CLONES gnu::noinline]] void BlendRowRun(std::uint32_t* at, int n, std::int32_t x,
                                                      std::int32_t step, std::int32_t thick,
                                                      std::uint32_t src) {
    std::int32_t offsets[8];
    for (int k = 0; k < 8; ++k) offsets[k] = k * step;
    int j = 0;
    for (; j + 8 <= n; j += 8, x += 8 * step)
        for (int k = 0; k < 8; ++k) at[j + k] = BlendCovered<kOpaque>(at[j + k], x + offsets[k], thick, src);
    for (; j < n; ++j, x += step) at[j] = BlendCovered<kOpaque>(at[j], x, thick, src);
}

// A solid line of width w with flat ends, a to b in pixels of premultiplied
// ARGB rows, src premultiplied. Each pixel takes the part of it the line's
// band covers, as an area rasteriser gives it, walked along the line's
// longer axis: two or three pixels a step, where the raster engine makes a
// span of each; a shallow line's steps wholly along it go as a run a row.
void BlendFlatLine(uchar* bits, qsizetype stride, int width, int height, QPointF a, QPointF b, double w,
                   std::uint32_t src) {
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    // u along the longer axis, v across it.
    double u0 = steep ? a.y() : a.x(), v0 = steep ? a.x() : a.y();
    double u1 = steep ? b.y() : b.x(), v1 = steep ? b.x() : b.y();
    if (u0 > u1) std::swap(u0, u1), std::swap(v0, v1);
    if (!(u1 > u0)) return;
    const int uSize = steep ? height : width, vSize = steep ? width : height;
    const double s = (v1 - v0) / (u1 - u0);
    const double half = w / 2 * std::sqrt(1 + s * s);
    // Only the steps whose band reaches the rows (columns) there are.
    double lo = u0, hi = u1;
    if (s != 0) {
        const double ua = u0 + (-half - 1 - v0) / s, ub = u0 + (vSize + half + 1 - v0) / s;
        lo = std::max(lo, std::min(ua, ub) - 1);
        hi = std::min(hi, std::max(ua, ub) + 1);
    } else if (v0 + half < 0 || v0 - half > vSize) {
        return;
    }
    lo = std::max(lo, -1.0), hi = std::min(hi, uSize + 1.0);
    if (!(hi >= lo)) return;
    const int first = std::max(0, static_cast<int>(std::floor(lo)));
    const int last = std::min(uSize - 1, static_cast<int>(std::ceil(hi)) - 1);
    const bool opaque = (src >> 24) == 255;
    // Across the band v steps by one pixel: a row down or a column right.
    const qsizetype uStep = steep ? stride : 4, vStep = steep ? 4 : stride;
    // v in fixed point of 24 fraction bits (a step's rounding stays far
    // below a shade over a picture's width); coverage in 0..255.
    constexpr int kBits = kRunBits;
    constexpr double kOne = double(1 << kBits);
    const std::int64_t halfF = static_cast<std::int64_t>(half * kOne);
    const std::int64_t stepF = static_cast<std::int64_t>(std::llround(s * kOne));
    auto blend = [src, opaque](uchar* at, std::int64_t cover) {
        // cover: fixed point times 255
        const int c = static_cast<int>((cover + (std::int64_t{1} << (kBits - 1))) >> kBits);
        if (c <= 0) return;
        auto* d = reinterpret_cast<std::uint32_t*>(at);
        // Crowded rows are mostly opaque lines already: nothing to blend there.
        if (opaque && *d == src) return;
        const std::uint32_t part = ByteMul(src, static_cast<std::uint32_t>(std::min(c, 255)));
        *d = part + ByteMul(*d, 255 - (part >> 24));
    };
    if (std::abs(s) > 1.0 / 16) {
        // Steeper lines: the band's sides cross pixel borders within a step,
        // so each pixel takes the exact area between them, (G(x + s) - G(x))
        // / s per side with G the integral of x clamped to 0..1.
        auto g = [](double x) { return x <= 0 ? 0 : x >= 1 ? x - 0.5 : x * x / 2; };
        const double inv = 1 / s;
        auto side = [&](double x) { return (g(x + s) - g(x)) * inv; };
        for (int u = first; u <= last; ++u) {
            // A steep line's steps are rows a stride apart, which the
            // processor does not fetch ahead by itself: its pixels a few
            // rows on are asked for here.
            if (steep && u + kFetchAhead <= last) {
                const double ahead = v0 + s * (u + kFetchAhead - u0);
                const int column = std::clamp(static_cast<int>(ahead), 0, vSize - 1);
                __builtin_prefetch(bits + (u + kFetchAhead) * uStep + column * vStep, 1);
            }
            const double along = std::min(u + 1.0, u1) - std::max(static_cast<double>(u), u0);
            if (along <= 0) continue;
            const double left = v0 + s * (u - u0), top = left - half, bottom = left + half;
            const int r0 = std::max(0, static_cast<int>(std::floor(std::min(top, top + s))));
            const int r1 = std::min(vSize - 1, static_cast<int>(std::floor(std::max(bottom, bottom + s))));
            uchar* at = bits + u * uStep;
            for (int v = r0; v <= r1; ++v)
                blend(at + v * vStep, static_cast<std::int64_t>((side(bottom - v) - side(top - v)) * along * 255 * kOne));
        }
        return;
    }
    // Shallow lines: the covered part across each pixel's middle.
    const std::int64_t midFirst = std::llround((v0 + s * (first + 0.5 - u0)) * kOne);
    const int full0 = static_cast<int>(std::ceil(std::max(u0, -2.0)));
    const int full1 = static_cast<int>(std::floor(std::min(u1, uSize + 2.0))) - 1;
    // One step across the line: its two or three pixels.
    auto across = [&](int u) {
        // Only the two end steps are partly along the line.
        int along = 255;
        if (u < full0 || u > full1) {
            const double part = std::min(u + 1.0, u1) - std::max(static_cast<double>(u), u0);
            if (part <= 0) return;
            along = static_cast<int>(part * 255 + 0.5);
        }
        const std::int64_t mid = midFirst + (u - first) * stepF;
        const std::int64_t top = mid - halfF, bottom = mid + halfF;
        const std::int64_t r0 = top >> kBits, r1 = bottom >> kBits;  // floors
        if (r1 < 0 || r0 >= vSize) return;
        uchar* at = bits + u * uStep;
        if (r0 == r1) {
            blend(at + r0 * vStep, (bottom - top) * along);
            return;
        }
        if (r0 >= 0) blend(at + r0 * vStep, (((r0 + 1) << kBits) - top) * along);
        const std::int64_t inner0 = std::max<std::int64_t>(r0 + 1, 0),
                           inner1 = std::min<std::int64_t>(r1 - 1, vSize - 1);
        for (std::int64_t v = inner0; v <= inner1; ++v) {
            if (opaque && along == 255)
                *reinterpret_cast<std::uint32_t*>(at + v * vStep) = src;
            else
                blend(at + v * vStep, std::int64_t{along} << kBits);
        }
        if (r1 < vSize) blend(at + r1 * vStep, (bottom - (r1 << kBits)) * along);
    };
    // The steps wholly along a line across the picture's rows go row by
    // row instead, each row's pixels one run; columns (a near-vertical line)
    // and lines too wide for the run's 32-bit sums go step by step.
    const int m0 = std::max(first, full0), m1 = std::min(last, full1);
    if (steep || m0 > m1 || halfF > kMaxRunHalf) {
        for (int u = first; u <= last; ++u) {
            if (steep && u + kFetchAhead <= last) {
                const std::int64_t ahead = (midFirst + (u + kFetchAhead - first) * stepF) >> kBits;
                const auto column = static_cast<int>(std::clamp<std::int64_t>(ahead, 0, vSize - 1));
                __builtin_prefetch(bits + (u + kFetchAhead) * uStep + column * vStep, 1);
            }
            across(u);
        }
        return;
    }
    for (int u = first; u < m0; ++u) across(u);
    for (int u = m1 + 1; u <= last; ++u) across(u);
    const std::int64_t midA = midFirst + (m0 - first) * stepF, midB = midA + std::int64_t{m1 - m0} * stepF;
    const std::int64_t rowTop = std::max<std::int64_t>(0, (std::min(midA, midB) - halfF) >> kBits);
    const std::int64_t rowBottom = std::min<std::int64_t>(vSize - 1, (std::max(midA, midB) + halfF) >> kBits);
    const std::int32_t thick = static_cast<std::int32_t>(2 * halfF);
    const int span = m1 - m0;
    for (std::int64_t r = rowTop; r <= rowBottom; ++r) {
        // x: the line's lower edge below the row's top at m0; the row's
        // pixels are those where it lies between 0 and 1 + thick, a pixel
        // more each side for the rounding of the division.
        const std::int64_t x0 = midA + halfF - (r << kBits);
        int lo = 0, hi = span;
        if (stepF == 0) {
            if (x0 <= 0 || x0 >= (std::int64_t{1} << kBits) + thick) continue;
        } else {
            const double ja = -static_cast<double>(x0) / static_cast<double>(stepF);
            const double jb =
                (static_cast<double>((std::int64_t{1} << kBits) + thick) - static_cast<double>(x0)) /
                static_cast<double>(stepF);
            lo = static_cast<int>(
                std::clamp(std::floor(std::min(ja, jb)) - 1, 0.0, static_cast<double>(span) + 1));
            hi = static_cast<int>(
                std::clamp(std::ceil(std::max(ja, jb)) + 1, -1.0, static_cast<double>(span)));
            if (lo > hi) continue;
        }
        auto* row = reinterpret_cast<std::uint32_t*>(bits + r * vStep) + m0 + lo;
        const auto x = static_cast<std::int32_t>(x0 + lo * stepF);
        if (opaque)
            BlendRowRun<true>(row, hi - lo + 1, x, static_cast<std::int32_t>(stepF), thick, src);
        else
            BlendRowRun<false>(row, hi - lo + 1, x, static_cast<std::int32_t>(stepF), thick, src);
    }
}

// The raster engine strokes a line of many pixels one span a pixel; a plain
// opaque or translucent solid line into a picture of ours is blended here
// instead, three pixels a step. False where that does not hold.
bool BlendLineOnPicture(QPainter& p, QPointF from, QPointF to) {
    const QPen& pen = p.pen();
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.isCosmetic()) return false;
    if (!p.testRenderHint(QPainter::Antialiasing) || p.hasClipping() || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image || !p.paintEngine() ||
        p.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    QImage& image = *static_cast<QImage*>(device);
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QTransform& m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m11() != m.m22()) return false;
    const double w = pen.widthF() * m.m11();
    if (w <= 0) return true;
    BlendFlatLine(image.bits(), image.bytesPerLine(), image.width(), image.height(), m.map(from), m.map(to), w,
                  qPremultiply(pen.color().rgba()));
    return true;
}

void DrawClippedLine(QPainter& p, const QRect& v, QPointF a, QPointF b) {
    const QPen pen = p.pen();
    const double pad = pen.widthF() + 2;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double bounds[4][2] = {{-dx, a.x() - (v.left() - pad)},
                                 {dx, (v.right() + pad) - a.x()},
                                 {-dy, a.y() - (v.top() - pad)},
                                 {dy, (v.bottom() + pad) - a.y()}};
    double t0 = 0, t1 = 1;
    for (const auto& [d, q] : bounds) {
        if (d == 0) {
            if (q < 0) return;
            continue;
        }
        const double r = q / d;
        if (d < 0) {
            if (r > t1) return;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return;
            t1 = std::min(t1, r);
        }
    }
    const QPointF from(a.x() + t0 * dx, a.y() + t0 * dy), to(a.x() + t1 * dx, a.y() + t1 * dy);
    if (pen.style() == Qt::SolidLine && pen.capStyle() == Qt::RoundCap && pen.color().alpha() == 255 &&
        pen.widthF() > 1 && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
        // On the raster engine a round cap sends the whole line through the
        // general stroker, a hundred times slower than its line rasteriser:
        // the body goes flat and only the ends that show get a short
        // round-capped stub over it. Other devices keep the plain line.
        if (!BlendLineOnPicture(p, from, to)) {
            QPen flat = pen;
            flat.setCapStyle(Qt::FlatCap);
            p.setPen(flat);
            p.drawLine(from, to);
        }
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        if (t0 == 0 || t1 == 1) {
            p.setPen(pen);
            const double s = length > 0 ? std::min(1.0, pen.widthF() / length) : 0;
            const QPointF step((to.x() - from.x()) * s, (to.y() - from.y()) * s);
            if (t0 == 0) p.drawLine(from, from + step);
            if (t1 == 1) p.drawLine(to - step, to);
        }
        p.setPen(pen);
        return;
    }
    if (t0 == 0 && t1 == 1) {
        p.drawLine(a, b);
        return;
    }
    if (pen.style() == Qt::SolidLine || pen.widthF() <= 0) {
        p.drawLine(from, to);
        return;
    }
    QPen shifted = pen;
    shifted.setDashOffset(pen.dashOffset() + t0 * std::hypot(dx, dy) / pen.widthF());
    p.setPen(shifted);
    p.drawLine(from, to);
    p.setPen(pen);
}

void Progress(int kind, int value) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{kind, value},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

bool SizePicture(QImage& cache, QSize size) {
    if (size.isEmpty()) return false;
    if (cache.size() != size) {
        cache = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (cache.isNull()) return false;
    }
    return true;
}

// The painter over rows of the picture in canvas units, the canvas's
// origin at `origin` of the rows.
void BeginPainter(QPainter& p, QImage& rows, QPoint origin, float zoom) {
    p.begin(&rows);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(origin.x(), origin.y());
    p.scale(zoom, zoom);
}

// Rows in the outside colour, the white canvas over them, and the painter.
void BeginPictureRows(QImage& rows, QPainter& p, QPoint origin, float zoom, QSizeF canvas) {
    // A canvas over all the rows leaves nothing of the outside colour: one
    // fill instead of two.
    const QRectF canvasOnRows(origin.x(), origin.y(), canvas.width() * zoom, canvas.height() * zoom);
    const bool covered = canvasOnRows.contains(QRectF(QPointF(0, 0), QSizeF(rows.size())));
    rows.fill(covered ? kBackground : kOutside);
    BeginPainter(p, rows, origin, zoom);
    if (!covered) p.fillRect(QRectF(QPointF(0, 0), canvas), kBackground);
}

}  // namespace graph_render

using namespace graph_render;

int DrawingReach(float lineWidth) { return 50 + static_cast<int>(std::max(5.0f, lineWidth)); }

int LineReach(float lineWidth) { return static_cast<int>(std::max(5.0f, lineWidth)) + 2; }

QRect EdgeDrawingBox(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, float lineWidth) {
    const EdgeBox b = EdgeBoxOf(source, target, edge, DrawingReach(lineWidth));
    return QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom));
}

QFont GraphNameFont(bool bold, int pixelSize) {
    QFont f(GraphFontFamily());
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStretch(QFont::Condensed);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

GraphColor g_nodeFrameColors[kNodeColorCount];
GraphColor g_nodeFillColors[kNodeColorCount];
GraphColor g_lineColors[kLineColorCount];

namespace {
struct TablesAtStart {
    TablesAtStart() { ResetGraphColorTables(); }
} tablesAtStart;
}  // namespace

void ResetGraphColorTables() {
    std::copy(std::begin(kFrameDefaults), std::end(kFrameDefaults), g_nodeFrameColors);
    std::copy(std::begin(kFillDefaults), std::end(kFillDefaults), g_nodeFillColors);
    std::copy(std::begin(kLineDefaults), std::end(kLineDefaults), g_lineColors);
}

bool ParseColorHex(const QString& text, GraphColor& colour) {
    const QString t = text.trimmed();
    if (t.size() != 6) return false;
    bool ok = false;
    const unsigned v = t.toUInt(&ok, 16);
    if (!ok) return false;
    colour.r = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
    colour.g = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
    colour.b = static_cast<float>(v & 0xFF) / 255.0f;
    return true;
}

void LoadGraphColorOptions() {
    const ProjectManager& o = ProjectManager::Instance();
    auto into = [&](int group, int item, std::initializer_list<GraphColor*> entries) {
        const QString text = o.GetOption(group, item, 0);
        for (GraphColor* e : entries) ParseColorHex(text, *e);
    };
    GraphColor* fr = g_nodeFrameColors;
    GraphColor* fi = g_nodeFillColors;
    into(187, 188, {&fr[4], &fr[10], &fi[4], &fi[10]});
    into(187, 227, {&fr[21], &fi[21]});
    into(187, 228, {&fr[22], &fi[22]});
    into(187, 539, {&fr[26], &fi[26]});
    into(187, 227, {&fr[23], &fi[23]});
    into(187, 228, {&fr[24], &fi[24]});
    // Items 189-196: normal, changed, added, deleted (frame, fill) at the
    // entries base + 0, 3, 1, 2.
    for (auto [group, base] : {std::pair{187, 0}, {197, 13}, {198, 6}, {199, 17}}) {
        const int offset[4] = {0, 3, 1, 2};
        for (int i = 0; i < 4; ++i) {
            into(group, 189 + 2 * i, {&fr[base + offset[i]]});
            into(group, 190 + 2 * i, {&fi[base + offset[i]]});
        }
    }
    const int items[] = {201, 202, 203, 550, 204, 205, 206, 207};
    const int pens[] = {0, 5, 6, 12, 8, 9, 11, 10};
    for (int i = 0; i < 8; ++i) into(200, items[i], {&g_lineColors[pens[i]]});
}

QColor ToQColor(const GraphColor& c, float opacity) { return QColor::fromRgbF(c.r, c.g, c.b, c.a * opacity); }

QString GraphFontFamily() { return QStringLiteral("DejaVu Sans Condensed"); }

QPointF ClipLineToBox(QPointF p, QPointF c, double w, double h) {
    const double hh = h / 2, hw = w / 2;
    if (p.x() == c.x()) return p.y() > c.y() ? QPointF(c.x(), c.y() + hh) : QPointF(c.x(), c.y() - hh);
    const double k = (c.y() - p.y()) / (c.x() - p.x());
    const double b = p.y() - k * p.x();
    if (p.y() == c.y()) return p.x() > c.x() ? QPointF(c.x() + hw, c.y()) : QPointF(c.x() - hw, c.y());
    const double y = p.y() < c.y() ? c.y() - hh : c.y() + hh;
    const double x = (y - b) / k;
    if (c.x() - hw <= x && x <= c.x() + hw) return {x, y};
    const double side = x > c.x() ? c.x() + hw : c.x() - hw;
    return {side, k * side + b};
}

int EdgePen(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, int defaultPen) {
    const std::uint32_t k = edge.kinds;
    if (source.IsFunctionKind() && target.IsVariableKind()) {
        const bool read = k & (0x80 | 0x40000), write = k & (0x100 | 0x80000);
        if (read && write) return 11;
        if (read) return 8;
        if (write) return 9;
        if (k & (0x20 | 0x10000 | 0x10)) return 10;
        return 0;
    }
    if ((k & 0x70) && !(k & 0x60E)) return 10;
    return defaultPen;
}

int NodeColorIndex(int kind, int column) {
    static constexpr int table[8][3] = {{0, 13, 4}, {6, 17, 10}, {2, 15, 4}, {8, 19, 10},
                                        {1, 14, 4}, {7, 18, 10}, {3, 16, 4}, {9, 20, 10}};
    if (kind < 0 || kind > 7) return 0;
    return table[kind][column];
}

QPainterPath SelfLoopPath(const QRectF& box) {
    QPainterPath path;
    const double x0 = box.right() - 2, m = box.top() + box.height() * 0.5;
    const double y1 = m - 7.75, y2 = m + 7.75;
    // Clockwise large arc of radius 20 from (x0, y1) to (x0, y2): its centre
    // lies right of the chord.
    const double half = (y2 - y1) / 2, d = std::sqrt(20.0 * 20.0 - half * half);
    const QRectF circle(x0 + d - 20, m - 20, 40, 40);
    const double start = 180.0 - std::atan2(half, d) * 180.0 / M_PI;
    path.moveTo(x0, y1);
    path.arcTo(circle, start, -(360.0 - 2 * std::atan2(half, d) * 180.0 / M_PI));
    const float a = std::atan2(1.4f, -1.0f) + 3.141592f;
    QPointF head[2];
    int n = 0;
    for (int i : {-1, 1}) {
        const QPointF q(x0 + 12 * std::cos(a + i * 0.43633223f), y1 + 12 * std::sin(a + i * 0.43633223f));
        if (q != QPointF(x0, y1)) head[n++] = q;
    }
    if (n < 2) return {};
    path.moveTo(head[0]);
    path.lineTo(x0, y1);
    path.lineTo(head[1]);
    return path;
}

QPainterPath StarPath(double cx, double cy, double r) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(cx, cy - r);
    for (double a = 2.5132742; a < 12.566371; a += 2.5132742) path.lineTo(cx + r * std::sin(a), cy - r * std::cos(a));
    path.closeSubpath();
    return path;
}

QPoint CacheMarginFor(QSize c) {
    // Three client sizes each way when they fit the pixel budget; a larger
    // client gets a smaller margin.
    constexpr double kBudget = 16.0 * 1024 * 1024;
    if (c.isEmpty()) return {};
    const double factor = std::min(3.0, std::sqrt(kBudget / (double(c.width()) * c.height())));
    const double m = std::max(0.0, (factor - 1) / 2);
    return {static_cast<int>(c.width() * m), static_cast<int>(c.height() * m)};
}

bool BeginCachePicture(QImage& cache, QPainter& p, QSize c, QPoint m, QPoint scroll, float zoom, QSizeF canvas) {
    if (!SizePicture(cache, QSize(c.width() + 2 * m.x(), c.height() + 2 * m.y()))) return false;
    BeginPictureRows(cache, p, scroll + m, zoom, canvas);
    return true;
}

QPen MakeGraphPen(const QColor& colour, double width, GraphDash dash) {
    static constexpr Stroke strokes[] = {Stroke::Solid, Stroke::Dotted, Stroke::Dashed, Stroke::ShortDash};
    return MakePen(colour, width, strokes[static_cast<int>(dash)]);
}

void DrawGraphLine(QPainter& p, const QRect& visible, QPointF a, QPointF b) { DrawClippedLine(p, visible, a, b); }
