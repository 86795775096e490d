// Drawing of the call graph: the cached picture round the client area, the
// nodes and edges with their colours and marks, the selection's paths and
// the path overlay.
#include "views/function_call_view/render.h"

#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/pictures.h"

#include "callgraph/impact_walks.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "logging/log.h"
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
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>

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

const QColor kBackground = QColor::fromRgbF(1, 1, 1, 1);
const QColor kOutside = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 1);
const QColor kDim = QColor::fromRgbF(1, 0.9607843f, 0.9607843f, 0.7f);
const QColor kEmphasis = QColor::fromRgbF(1, 0, 0, 1);
const QColor kMark = QColor::fromRgbF(1, 0, 0, 1);
const QColor kStar = QColor::fromRgbF(0.5019608f, 0, 0.5019608f, 1);
const GraphColor kText = {0.1f, 0.3f, 0.1f, 1};
const GraphColor kAddedLabel = {1, 0, 0, 1};
const GraphColor kFocusText = {1, 1, 0, 1};
const GraphColor kLabelAlt = {1, 0.64705884f, 0, 1};
const GraphColor kDeletedLabel = {0.5019608f, 0.5019608f, 0.5019608f, 1};

constexpr double kArrowAngle = 0.34905555555555556;  // 20 degrees
constexpr int kMargin = 100;

// Dashes in line widths: {3, 7} for edges of build 1, {2, 3} emphasised and
// self loops, {1.5, 1} for drag feedback.
enum class Stroke { Solid, Dotted, Dashed, ShortDash };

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

bool Overlaps(const QRect& v, double l, double t, double r, double b) {
    return !(v.left() > r || v.top() > b || v.bottom() < t || v.right() < l);
}

// The canvas rectangle a segment spans, truncated, against the kept one.
bool SegmentVisible(const QRect& v, QPointF a, QPointF b) {
    const int l = static_cast<int>(std::min(a.x(), b.x())), r = static_cast<int>(std::max(a.x(), b.x()));
    const int t = static_cast<int>(std::min(a.y(), b.y())), bt = static_cast<int>(std::max(a.y(), b.y()));
    return Overlaps(v, l, t, r, bt);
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
        for (int u = first; u <= last; ++u) across(u);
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

// Draws the part of a-b inside the kept rectangle, grown by the pen: a long
// edge costs what it shows at any zoom, and dashes keep their phase.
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

}  // namespace

int DrawingReach(float lineWidth) { return 50 + static_cast<int>(std::max(5.0f, lineWidth)); }

int LineReach(float lineWidth) { return static_cast<int>(std::max(5.0f, lineWidth)) + 2; }

namespace {

// The box an edge may draw in, in canvas units: both nodes' boxes and the
// bends, grown by the reach of heads, stars and pens.
struct EdgeBox {
    int left, top, right, bottom;
};
EdgeBox EdgeBoxOf(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, int reach) {
    int l = std::min(source.x - source.width / 2, target.x - target.width / 2);
    int r = std::max(source.x + source.width / 2, target.x + target.width / 2);
    int tp = std::min(source.y - source.height / 2, target.y - target.height / 2);
    int b = std::max(source.y + source.height / 2, target.y + target.height / 2);
    for (const GraphPoint& q : edge.bends) l = std::min(l, q.x), r = std::max(r, q.x), tp = std::min(tp, q.y), b = std::max(b, q.y);
    constexpr int kCanvasMargin = 100;
    return {l + kCanvasMargin - reach, tp + kCanvasMargin - reach, r + kCanvasMargin + reach, b + kCanvasMargin + reach};
}

}  // namespace

QRect EdgeDrawingBox(const CGraphNode& source, const CGraphNode& target, const CEdge& edge, float lineWidth) {
    const EdgeBox b = EdgeBoxOf(source, target, edge, DrawingReach(lineWidth));
    return QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom));
}

namespace {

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
            use(s, d, e.get());
        }
    }
}

// QRect keeps right = left + width - 1; the drawing compares with the
// rectangle's own right and bottom.
QRect VisibleRect(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

QRectF NodeBox(const CGraphNode& n) {
    const int l = n.x - n.width / 2 + kMargin, t = n.y - n.height / 2 + kMargin;
    const int r = n.x + n.width / 2 + kMargin, b = n.y + n.height / 2 + kMargin;
    return QRectF(QPointF(l, t), QPointF(r, b));
}

bool IsComparisonMode() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

void Progress(int kind, int value) {
    std::any payload = ZEPNotify_Progress_InitialParam{kind, value};
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_PROGRESS, payload, ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

}  // namespace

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

// ---- the view's drawing ----

bool function_call_view::IsComparison() const { return IsComparisonMode(); }

QPoint CacheMarginFor(QSize c) {
    // Three client sizes each way when they fit the pixel budget; a larger
    // client gets a smaller margin.
    constexpr double kBudget = 16.0 * 1024 * 1024;
    if (c.isEmpty()) return {};
    const double factor = std::min(3.0, std::sqrt(kBudget / (double(c.width()) * c.height())));
    const double m = std::max(0.0, (factor - 1) / 2);
    return {static_cast<int>(c.width() * m), static_cast<int>(c.height() * m)};
}

namespace {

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

}  // namespace

bool BeginCachePicture(QImage& cache, QPainter& p, QSize c, QPoint m, QPoint scroll, float zoom, QSizeF canvas) {
    if (!SizePicture(cache, QSize(c.width() + 2 * m.x(), c.height() + 2 * m.y()))) return false;
    BeginPictureRows(cache, p, scroll + m, zoom, canvas);
    return true;
}

QPoint function_call_view::CacheMargin() const { return CacheMarginFor(ClientSize()); }

QPen MakeGraphPen(const QColor& colour, double width, GraphDash dash) {
    static constexpr Stroke strokes[] = {Stroke::Solid, Stroke::Dotted, Stroke::Dashed, Stroke::ShortDash};
    return MakePen(colour, width, strokes[static_cast<int>(dash)]);
}

void DrawGraphLine(QPainter& p, const QRect& visible, QPointF a, QPointF b) { DrawClippedLine(p, visible, a, b); }

void function_call_view::PaintGraph(QPainter& p) {
    const QSize c = ClientSize();
    const QRect client(QPoint(0, 0), c);
    if (!graphPresent) {
        p.fillRect(client, QColor(255, 245, 245));
        CGraphAttribute* g = GetGraphAttribute();
        const QString text = LoadViewString(g && g->nodes.empty() ? 61319 : 61302);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(4, 40), QPoint(300, 120)), Qt::AlignCenter, text);
        return;
    }
    if (m_cache.isNull()) {
        p.fillRect(client, QColor(255, 245, 245));
        return;
    }
    const QPoint margin = QPoint((m_cache.width() - c.width()) / 2, (m_cache.height() - c.height()) / 2);
    p.save();
    if (m_bLiveZoom && m_fRenderedZoom > 0) {
        const double s = zoom / m_fRenderedZoom;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(QTransform(s, 0, 0, s, scrollX - s * (m_nRenderedOffsetX + margin.x()),
                                  scrollY - s * (m_nRenderedOffsetY + margin.y())));
    } else {
        p.translate(scrollX - m_nRenderedOffsetX - margin.x(), scrollY - m_nRenderedOffsetY - margin.y());
    }
    p.fillRect(QRect(QPoint(-c.width() * 4, -c.height() * 4), c * 9), kOutside);
    p.drawImage(0, 0, m_cache);
    p.restore();
    if (draggedNode) {
        const CGraphNode& n = *draggedNode;
        const QRectF r((n.x + 100) * zoom + scrollX - n.width * zoom / 2, (n.y + 100) * zoom + scrollY - n.height * zoom / 2,
                       n.width * zoom, n.height * zoom);
        const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height * zoom;
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    if (m_bDraggingBend && m_pBendEdge && m_nBendIndex < static_cast<int>(m_pBendEdge->bends.size())) {
        CGraphAttribute* g = GetGraphAttribute();
        auto& bends = m_pBendEdge->bends;
        MoveBendPoint(*m_pBendEdge, m_nBendIndex,
                      {static_cast<int>((m_ptMouse.x() - scrollX) / zoom - 100),
                       static_cast<int>((m_ptMouse.y() - scrollY) / zoom - 100)});
        auto client = [&](GraphPoint q) { return QPointF((q.x + 100) * zoom + scrollX, (q.y + 100) * zoom + scrollY); };
        auto centre = [&](std::uint64_t key) {
            const CGraphNode* n = g ? g->FindNode(key) : nullptr;
            return n ? GraphPoint{n->x, n->y} : GraphPoint{};
        };
        const GraphPoint prev = m_nBendIndex > 0 ? bends[m_nBendIndex - 1] : centre(m_pBendEdge->source);
        const GraphPoint next = m_nBendIndex + 1 < static_cast<int>(bends.size()) ? bends[m_nBendIndex + 1]
                                                                                  : centre(m_pBendEdge->target);
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.drawLine(client(prev), client(bends[m_nBendIndex]));
        p.drawLine(client(bends[m_nBendIndex]), client(next));
    }
    if (m_bBendHover && m_pBendEdge && m_nBendIndex < static_cast<int>(m_pBendEdge->bends.size())) {
        const GraphPoint q = m_pBendEdge->bends[m_nBendIndex];
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF((q.x + 100) * zoom + scrollX, (q.y + 100) * zoom + scrollY), 5 * zoom, 5 * zoom);
    }
}

void function_call_view::RenderAndUpdateScroll() {
    if (graphPresent) RenderToBitmap();
    const QSize c = ClientSize();
    if (onScrollRanges)
        onScrollRanges(static_cast<int>(m_fCanvasWidth * zoom), c.width(), -scrollX,
                       static_cast<int>(m_fCanvasHeight * zoom), c.height(), -scrollY);
}

bool function_call_view::RenderToBitmap() {
    const QPoint m = CacheMargin();
    const QSize c = ClientSize();
    const QPoint origin = QPoint(scrollX, scrollY) + m;
    const QSizeF canvas(m_fCanvasWidth, m_fCanvasHeight);
    // In bands each band fills its own rows too: the first picture's pages
    // are first touched on all the band threads at once.
    const int bands = drawInBands && m_table ? DrawingBands(c.height() + 2 * m.y()) : 1;
    QPainter p;
    if (bands > 1 ? !SizePicture(m_cache, QSize(c.width() + 2 * m.x(), c.height() + 2 * m.y()))
                  : !BeginCachePicture(m_cache, p, c, m, QPoint(scrollX, scrollY), zoom, canvas))
        return false;
    ++m_renderCount;
    const QSize size = m_cache.size();
    DrawTarget t{&p, 0, {}, true};
    if (m_table) {
        const int left = -(static_cast<int>(scrollX / zoom) + static_cast<int>(m.x() / zoom));
        const int top = -(static_cast<int>(scrollY / zoom) + static_cast<int>(m.y() / zoom));
        t.visible = VisibleRect(left, top, left + static_cast<int>(size.width() / zoom),
                                top + static_cast<int>(size.height() / zoom));
        m_rcVisible = t.visible;
        if (bands > 1) {
            DrawNodesAndEdgesInBands(t, bands, origin);
            BeginPainter(p, m_cache, origin, zoom);
        } else {
            DrawNodesAndEdges(t);
        }
    }
    if (m_bShowOverlayPath)
        DrawOverlay(t, m_overlayPath, QRectF(QPointF(0, 0), canvas));
    else if (!selectedNodes.empty())
        DrawSelectedEdges(t, selectedNodes);
    p.end();
    m_fRenderedZoom = zoom;
    m_nRenderedOffsetX = scrollX;
    m_nRenderedOffsetY = scrollY;
    return true;
}

namespace {

// Bands of at least this many rows, a few per thread: a graph's lines crowd
// into some rows of the picture, and threads done with an empty band take
// the next one.
constexpr int kMinBandRows = 128;
constexpr int kBandsPerThread = 4;

int DrawingThreads() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8); }

// The band threads live as long as the process: their font and glyph
// caches are kept from one picture to the next.
QThreadPool& BandPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

}  // namespace

int function_call_view::DrawingBands(int rows) {
    return std::clamp(rows / kMinBandRows, 1, kBandsPerThread * DrawingThreads());
}

void function_call_view::DrawNodesAndEdgesInBands(const DrawTarget& whole, int bands, QPoint origin) {
    const int width = m_cache.width(), height = m_cache.height();
    std::vector<QRect> rows;
    for (int i = 0; i < bands; ++i) {
        const int y0 = height * i / bands, y1 = height * (i + 1) / bands;
        rows.emplace_back(0, y0, width, y1 - y0);
    }
    // What every band goes through, found once: the nodes drawn and the
    // edges drawn with their boxes, in the order of the whole drawing.
    CGraphAttribute* g = graphPresent ? GetGraphAttribute() : nullptr;
    struct Listed {
        CGraphNode *source, *target;
        CEdge* edge;
        EdgeBox box;
    };
    std::vector<Listed> edges;
    std::vector<CGraphNode*> nodes;
    std::unordered_map<std::uint64_t, CGraphNode*> byKey;
    const int reach = DrawingReach(m_fLineWidth);
    if (g) {
        byKey.reserve(g->nodes.size());
        nodes.reserve(g->nodes.size());
        for (auto& [key, n] : g->nodes) {
            byKey.emplace(key, n.get());
            if (hideVariables && n->IsVariableKind()) continue;
            if (m_table->IsSameAddressMember(n->key)) continue;
            nodes.push_back(n.get());
        }
        ForEachDrawnEdge(
            *g, hideVariables,
            [&](std::uint64_t key) {
                const auto it = byKey.find(key);
                return it == byKey.end() ? nullptr : it->second;
            },
            [&](CGraphNode* s, CGraphNode* d, CEdge* e) { edges.push_back({s, d, e, EdgeBoxOf(*s, *d, *e, reach)}); });
    }
    std::vector<BendPointMap> bends;
    DrawPictureParts(whole, origin, rows, bends, [&](DrawTarget& t, std::size_t) {
        for (const Listed& e : edges)
            if (Overlaps(t.visible, e.box.left, e.box.top, e.box.right, e.box.bottom))
                DrawEdge(t, EdgePen(*e.source, *e.target, *e.edge, 0), e.source, e.target, e.edge, false);
        for (CGraphNode* n : nodes) DrawNode(t, n, false, false);
    });
    m_bendPoints.clear();
    for (BendPointMap& b : bends) m_bendPoints.insert(b.begin(), b.end());
}

QRect function_call_view::PicturePartKept(const QRect& visible, const QRect& part, QSize picture) const {
    // What is drawn beside a box or past an edge's end (labels, loops,
    // stars, arrow heads) reaches into the next part: the kept rectangle
    // grows by that reach, and by two units for the truncations of both
    // rectangles; a side on the picture's left or right keeps the picture's.
    const int grow = DrawingReach(m_fLineWidth) + 2;
    const int left = part.left() == 0 ? visible.left() : visible.left() + static_cast<int>(part.left() / zoom) - grow;
    const int right = part.x() + part.width() == picture.width()
                          ? visible.right()
                          : visible.left() + static_cast<int>((part.x() + part.width()) / zoom) + grow;
    return VisibleRect(left, visible.top() + static_cast<int>(part.top() / zoom) - grow, right,
                       visible.top() + static_cast<int>((part.y() + part.height()) / zoom) + grow);
}

void function_call_view::DrawPictureParts(const DrawTarget& whole, QPoint origin, const std::vector<QRect>& parts,
                                          std::vector<BendPointMap>& bends,
                                          const std::function<void(DrawTarget&, std::size_t)>& draw) {
    // Each part fills and paints its own pixels of the picture through an
    // image over them, with its pixels as its kept rectangle.
    uchar* bits = m_cache.bits();
    const qsizetype stride = m_cache.bytesPerLine();
    bends.assign(parts.size(), {});
    std::atomic<bool> failed{false};
    auto part = [&](std::size_t i) {
        try {
            const QRect& r = parts[i];
            QImage pixels(bits + r.top() * stride + r.left() * 4, r.width(), r.height(), stride,
                          QImage::Format_ARGB32_Premultiplied);
            QPainter p;
            BeginPictureRows(pixels, p, origin - r.topLeft(), zoom, QSizeF(m_fCanvasWidth, m_fCanvasHeight));
            DrawTarget t = whole;
            t.painter = &p;
            t.bends = &bends[i];
            t.visible = PicturePartKept(whole.visible, r, m_cache.size());
            draw(t, i);
        } catch (...) {
            failed = true;
        }
    };
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < parts.size();) part(i);
    };
    const int helpers = std::min(static_cast<int>(parts.size()), DrawingThreads()) - 1;
    QSemaphore done;
    for (int i = 0; i < helpers; ++i)
        BandPool().start([&] {
            work();
            done.release();
        });
    work();
    done.acquire(std::max(0, helpers));
    if (failed) WriteLogSeverity(kLogInfo, "[function_call_view] RenderToBitmap: a part of the picture was not drawn");
}

QSize function_call_view::PageSize(int mode) const {
    if (mode == 1) return ClientSize();
    return QSize(static_cast<int>((m_fGraphWidth + 100) / std::max(1, m_nTilesX)),
                 static_cast<int>((m_fGraphHeight + 100) / std::max(1, m_nTilesY)));
}

std::vector<PageItem> function_call_view::CollectPageItems() {
    std::vector<PageItem> items;
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return items;
    const int reach = DrawingReach(m_fLineWidth);
    ForEachDrawnEdge(
        *g, hideVariables, [&](std::uint64_t key) { return g->FindNode(key); },
        [&](CGraphNode* s, CGraphNode* d, CEdge* e) {
            const EdgeBox b = EdgeBoxOf(*s, *d, *e, reach);
            items.push_back({s, d, e, QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom))});
        });
    // Unlike the screen, members of same-address groups are drawn too.
    for (auto& [key, n] : g->nodes) {
        if (hideVariables && n->IsVariableKind()) continue;
        const QRectF box = NodeBox(*n);
        items.push_back({n.get(), nullptr, nullptr,
                         VisibleRect(static_cast<int>(box.left()) - reach, static_cast<int>(box.top()) - reach,
                                     static_cast<int>(box.right()) + reach, static_cast<int>(box.bottom()) + reach)});
    }
    return items;
}

QRect function_call_view::PageRowsKept(int row, int column, int top, int count, int mode) const {
    const QSize page = PageSize(mode);
    QRectF r;
    if (mode == 1) {
        const double z = zoom > 0 ? zoom : 1;
        r = QRectF(-scrollX / z, (top - scrollY) / z, page.width() / z, count / z);
    } else {
        r = QRectF(column * page.width() + 50, row * page.height() + 50 + top, page.width(), count);
    }
    const int grow = DrawingReach(m_fLineWidth) + 2;
    return r.toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

void function_call_view::PaintPageRows(QImage& rows, int top, int row, int column, const std::vector<PageItem>& items,
                                       const std::vector<std::uint64_t>& overlay, int mode) {
    const QSize page = PageSize(mode);
    rows.fill(kBackground);
    QPainter p(&rows);
    p.translate(0, -top);
    PlacePage(p, mode, QPoint(scrollX, scrollY), zoom, row, column, page);
    // Its own kept rectangle and no bend recording: the screen may paint at
    // the same time, and other bands of the page on other threads.
    const QRect kept = PageRowsKept(row, column, top, rows.height(), mode);
    DrawTarget t{&p, 1, kept, false};
    for (const PageItem& i : items)
        if (i.edge && Overlaps(kept, i.box.left(), i.box.top(), i.box.right(), i.box.bottom()))
            DrawEdge(t, EdgePen(*i.source, *i.target, *i.edge, 0), i.source, i.target, i.edge, false);
    // Nodes only inside the graph's own rectangle.
    t.visible = kept.intersected(
        VisibleRect(0, 0, static_cast<int>(m_fGraphWidth) + 100, static_cast<int>(m_fGraphHeight) + 100));
    if (!t.visible.isEmpty())
        for (const PageItem& i : items)
            if (!i.edge && Overlaps(kept, i.box.left(), i.box.top(), i.box.right(), i.box.bottom()))
                DrawNode(t, i.source, false, false);
    if (!overlay.empty()) {
        if (t.visible.isEmpty()) t.visible = kept;
        const QRectF r(QPointF(column * page.width() + 50, row * page.height() + 50),
                       QPointF((column + 1) * page.width() + 50, (row + 1) * page.height() + 50));
        DrawOverlay(t, overlay, r);
    }
}

QImage function_call_view::RenderGraph(int row, int column, const std::vector<std::uint64_t>& overlay, int mode) {
    QImage image = NewPagePicture(PageSize(mode));
    if (image.isNull()) return image;
    PaintPageRows(image, 0, row, column, CollectPageItems(), overlay, mode);
    return image;
}

void function_call_view::DrawNodesAndEdges(DrawTarget& t) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!t.painter || !graphPresent || !m_table || !g) return;
    if (t.recordBends) (t.bends ? *t.bends : m_bendPoints).clear();
    DrawGraphEdges(t, *g);
    for (auto& [key, n] : g->nodes) {
        if (hideVariables && n->IsVariableKind()) continue;
        if (m_table->IsSameAddressMember(n->key)) continue;
        DrawNode(t, n.get(), false, false);
    }
}

void function_call_view::DrawGraphEdges(DrawTarget& t, CGraphAttribute& g) {
    ForEachDrawnEdge(
        g, hideVariables, [&](std::uint64_t key) { return g.FindNode(key); },
        [&](CGraphNode* s, CGraphNode* d, CEdge* e) { DrawEdge(t, EdgePen(*s, *d, *e, 0), s, d, e, false); });
}

void function_call_view::DrawSelfLoopAndStars(DrawTarget& t, const CGraphNode& n, const QRectF& box, float) {
    QPainter& p = *t.painter;
    const bool cmp = IsComparisonMode();
    if (n.flags & (CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2)) {
        const Stroke stroke = cmp && !(n.flags & CGraphNode::kSelfCall2) ? Stroke::ShortDash : Stroke::Solid;
        const QPainterPath loop = SelfLoopPath(box);
        if (!loop.isEmpty()) {
            p.setPen(MakePen(ToQColor(g_lineColors[12]), 2.0, stroke));
            p.setBrush(Qt::NoBrush);
            p.drawPath(loop);
        }
        if (cmp && !(n.flags & CGraphNode::kSelfCall1)) {
            p.setPen(Qt::NoPen);
            p.setBrush(kStar);
            p.drawPath(StarPath(box.right() + 10, box.top() + box.height() * 0.5 - 4, 8));
        }
    }
    if (cmp && (n.flags & CGraphNode::kDetectedOnlyIn2) && n.kind != 4 && n.kind != 5) {
        p.setPen(Qt::NoPen);
        p.setBrush(kMark);
        p.drawPath(StarPath(box.left(), box.top(), 15));
    }
}

void function_call_view::DrawNodeName(DrawTarget& t, const CGraphNode& n, const QRectF& box, const QColor& colour,
                                      bool bold) {
    QPainter& p = *t.painter;
    p.setFont(GraphNameFont(bold, 16));
    p.setPen(colour);
    // Bottom-aligned in the name band; the glyphs rise above it.
    p.drawText(QRectF(QPointF(box.left(), n.y + 100), QPointF(box.right(), n.y + 110)),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, n.GetName());
}

void function_call_view::DrawNode(DrawTarget& t, CGraphNode* node, bool force, bool fade) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !force) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 0);
    const int fill = (n.flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) ? 25 : colour;
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float fillOp = 1, frameOp = 1, textOp = 1;
    if ((n.flags & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) || fade) fillOp = frameOp = textOp = m_fHiddenOpacity;
    if (IsComparisonMode() && ((n.flags & CGraphNode::kDetectedOnlyIn1) || n.kind == 2 || n.kind == 3)) {
        fillOp = frameOp = 0.3f;
        textOp = 0.5f;
    }
    double width = (n.flags & CGraphNode::kFolded) ? 10 : 1;
    QColor frameColour = ToQColor(g_nodeFrameColors[colour], frameOp);
    if (n.flags & CGraphNode::kFramed) {
        frameColour = ToQColor(g_nodeFrameColors[26]);
        width = 5;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(g_nodeFillColors[fill], fillOp));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(frameColour, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    if (force) {
        p.setPen(MakePen(frameColour, 3.0, Stroke::Dotted));
        DrawNodeExtra(t, box, 3.0f);
    }
    DrawSelfLoopAndStars(t, n, box, 1);
    const GraphColor text = kText;
    DrawNodeName(t, n, box, ToQColor(text, textOp), false);
    if (m_bMainView && m_table) {
        QString label;
        const int kind = m_table->GetTBRLabel(n, label, false);
        if (kind != 0) {
            GraphColor c = kind == 2 ? kLabelAlt : kText;
            if (n.kind == 4 || n.kind == 5 || n.kind == 17) c = kAddedLabel;
            if (n.kind == 2 || n.kind == 3 || n.kind == 18) c = kDeletedLabel;
            p.setFont(GraphNameFont(false, 14));
            p.setPen(ToQColor(c, textOp));
            p.drawText(QRectF(QPointF(box.right() - 15, box.top() - 20), QPointF(box.right() + 100, box.top())),
                       Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, label);
        }
    }
}

void function_call_view::DrawPathNode(DrawTarget& t, CGraphNode* node) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !(n.flags & CGraphNode::kSelected)) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 1);
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float op = 1, textOp = 1;
    if (IsComparisonMode() && (n.flags & CGraphNode::kDetectedOnlyIn1)) op = 0.3f, textOp = 0.5f;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);  // the dimming underneath must not show through
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(ToQColor(g_nodeFillColors[colour], op));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(ToQColor(g_nodeFrameColors[colour], op), (n.flags & CGraphNode::kFolded) ? 10 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    DrawSelfLoopAndStars(t, n, box, 1);
    DrawNodeName(t, n, box, ToQColor(kText, textOp), false);
}

void function_call_view::DrawFocusNode(DrawTarget& t, CGraphNode* node) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !(n.flags & CGraphNode::kSelected)) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 0);
    const int fill = (n.kind >= 0 && n.kind <= 7) ? (n.kind % 2 ? 10 : 4) : 0;
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float op = 1, textOp = 1;
    if (IsComparisonMode() && (n.flags & CGraphNode::kDetectedOnlyIn1)) op = 0.3f, textOp = 0.5f;
    QColor frameColour = ToQColor(g_nodeFrameColors[colour], op);
    double width = (n.flags & CGraphNode::kFolded) ? 10 : 1;
    if (n.flags & CGraphNode::kFramed) {
        frameColour = ToQColor(g_nodeFrameColors[26]);
        width = 5;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(ToQColor(g_nodeFillColors[fill], op));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(frameColour, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    DrawSelfLoopAndStars(t, n, box, 1);
    DrawNodeName(t, n, box, ToQColor(kFocusText, textOp), true);
}

void function_call_view::DrawEdge(DrawTarget& t, int pen, CGraphNode* source, CGraphNode* target, CEdge* edge,
                                  bool emphasis) {
    if (!t.painter || !source || !target || !edge) return;
    if (source->x == target->x && source->y == target->y) return;
    {
        // Most edges of a large graph miss the kept rectangle: the box round
        // both nodes and the bends, grown by what the arrow head, star and
        // widest pen reach, rules them out before any pen or point work.
        const EdgeBox box = EdgeBoxOf(*source, *target, *edge, DrawingReach(m_fLineWidth));
        if (!Overlaps(t.visible, box.left, box.top, box.right, box.bottom)) return;
    }
    QPainter& p = *t.painter;
    const QPointF cS(source->x + kMargin, source->y + kMargin), cT(target->x + kMargin, target->y + kMargin);
    QColor colour = ToQColor(g_lineColors[std::clamp(pen, 0, kLineColorCount - 1)]);
    Stroke stroke = Stroke::Solid;
    bool doubled = m_bMainView && m_table && m_table->IsRelatedInBuilds(*source, *target);
    const bool cmp = IsComparisonMode();
    if (cmp && (edge->flags & 0x18) == 0x08) {
        if (pen == 0) colour = ToQColor(g_lineColors[7]);
        stroke = emphasis ? Stroke::ShortDash : Stroke::Dashed;
        doubled = false;
    }
    if (ProjectMode.load() == ZEP_MODE_ANALYZE && (edge->flags & CEdge::kFaded)) colour.setAlphaF(0.2f);
    const std::size_t n = edge->bends.size();
    std::vector<QPointF> pts(n + 2);
    const QPointF first = n ? QPointF(edge->bends[0].x + kMargin, edge->bends[0].y + kMargin) : cT;
    pts[0] = ClipLineToBox(first, cS, source->width, source->height);
    pts[n + 1] = cT;
    double width = m_fLineWidth;
    if (emphasis) {
        width = 5;
        if (pen == 0) colour = kEmphasis;
    }
    const QPen linePen = MakePen(colour, width, stroke);
    p.setPen(linePen);
    for (std::size_t i = 0; i < n; ++i) {
        pts[i + 1] = QPointF(edge->bends[i].x + kMargin, edge->bends[i].y + kMargin);
        if (SegmentVisible(t.visible, pts[i], pts[i + 1])) {
            DrawClippedLine(p, t.visible, pts[i], pts[i + 1]);
            if (t.recordBends)
                (t.bends ? *t.bends : m_bendPoints)[{edge->bends[i].x, edge->bends[i].y}] = {edge, static_cast<int>(i)};
        }
    }
    const QPointF end = ClipLineToBox(pts[n], cT, target->width, target->height);
    if (t.set != 1 && !SegmentVisible(t.visible, pts[n], end)) return;
    if (doubled) {
        p.setPen(MakePen(colour, 4.0, stroke));
        DrawClippedLine(p, t.visible, pts[n], ClipLineToBox(pts[n], cT, target->width + 5, target->height + 5));
        p.setPen(MakePen(kBackground, 1.5, stroke));
        DrawClippedLine(p, t.visible, pts[n], end);
    } else {
        DrawClippedLine(p, t.visible, pts[n], end);
    }
    // The head and its star lie near the end: out of the kept rectangle
    // they would only be clipped away.
    const int reach = DrawingReach(m_fLineWidth);
    if (!Overlaps(t.visible, end.x() - reach, end.y() - reach, end.x() + reach, end.y() + reach)) return;
    const double theta = std::atan2(end.y() - pts[n].y(), end.x() - pts[n].x()) + 3.1415;
    if (cmp && (edge->flags & 0x18) == 0x10 && target->kind != 4 && target->kind != 5 && target->kind != 17 &&
        source->kind != 4 && source->kind != 17 &&
        !((source->flags | target->flags) & CGraphNode::kDetectedOnlyIn2)) {
        p.setPen(Qt::NoPen);
        p.setBrush(kStar);
        p.drawPath(StarPath(end.x() + 20 * std::cos(theta + kArrowAngle), end.y() + 20 * std::sin(theta + kArrowAngle), 8));
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(MakePen(colour, width, Stroke::Solid));
    for (int j : {-1, 1}) {
        const QPointF q(end.x() + 12 * std::cos(theta + j * kArrowAngle), end.y() + 12 * std::sin(theta + j * kArrowAngle));
        if (q != end) p.drawLine(q, end);
    }
}

void function_call_view::DrawSelectedEdges(DrawTarget& t, std::vector<CGraphNode*> nodes) {
    if (nodes.empty() || !t.painter) return;
    CGraphAttribute* g = GetGraphAttribute();
    auto shown = [&](const CGraphNode* n) { return n && (!hideVariables || !n->IsVariableKind()); };
    if (m_bHighlightRelated && g) {
        t.painter->fillRect(QRectF(0, 0, m_fCanvasWidth, m_fCanvasHeight), kDim);
        Progress(0, static_cast<int>(nodes.size()));
        PairSet pairs;
        const bool several = nodes.size() > 1;
        for (CGraphNode* n : nodes) {
            Progress(1, 1);
            if (!shown(n)) continue;
            WriteLogSeverity(kLogDebug, "SelectEdge[%s]", n->GetName().toUtf8().constData());
            WalkCalleePaths(t, several ? 7 : 5, n, pairs, several);
            WalkCallerPaths(t, several ? 7 : 6, n, pairs, several);
        }
        Progress(2, static_cast<int>(nodes.size()));
        std::vector<std::uint64_t> ids;
        for (const auto& [a, b] : pairs) ids.push_back(a), ids.push_back(b);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (std::uint64_t id : ids) {
            if (std::any_of(nodes.begin(), nodes.end(), [&](const CGraphNode* n) { return n && n->key == id; }))
                continue;
            DrawPathNode(t, g->FindNode(id));
        }
    }
    for (CGraphNode* n : nodes)
        if (shown(n)) DrawFocusNode(t, n);
}

namespace {

// One step of a path walk: the edge from source to target drawn once per
// pair, under the rules of the whole graph's drawing.
template <class Draw>
void PathEdge(CGraphAttribute* g, CGraphNode* source, CGraphNode* target, bool hideVariables,
              function_call_view::PairSet& pairs, Draw draw) {
    const auto pair = std::make_pair(source->key, target->key);
    if (pairs.count(pair)) return;
    if (hideVariables && (source->IsVariableKind() || target->IsVariableKind())) return;
    auto list = g->edges.find(source->key);
    if (list == g->edges.end()) return;
    CEdge* e = list->second->FindEdgeToNode(target->key);
    if (!e) return;
    if (!((source->flags | target->flags) & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) &&
        !(source->flags & CGraphNode::kFolded))
        draw(e);
    pairs.insert(pair);
}

}  // namespace

// Both walks keep their own stack of (node, depth, next link) so that deep
// graphs cannot exhaust the thread's stack; the order is that of a walk
// descending at each link.
static void WalkPaths(function_call_view& v, DrawTarget& t, CGraphAttribute* g, int pen, CGraphNode* start,
                      function_call_view::PairSet& pairs, bool several, bool callees, int limit,
                      std::set<CGraphNode*>& visited, bool hideVariables) {
    struct Frame {
        CGraphNode* node;
        int depth;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](CGraphNode* n, int depth) {
        if (limit >= 0 && depth >= limit) return;
        if (!visited.insert(n).second) return;
        stack.push_back({n, depth, 0});
    };
    enter(start, 0);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& links = callees ? f.node->callees : f.node->callers;
        if (f.next >= links.size()) {
            stack.pop_back();
            continue;
        }
        CGraphNode* linked = links[f.next++].node;
        if (!linked || (hideVariables && linked->IsVariableKind())) continue;
        CGraphNode* s = callees ? f.node : linked;
        CGraphNode* d = callees ? linked : f.node;
        PathEdge(g, s, d, hideVariables, pairs, [&](CEdge* e) {
            v.DrawEdge(t, several ? pen : EdgePen(*s, *d, *e, pen), s, d, e, false);
        });
        const int depth = f.depth + 1;
        enter(linked, depth);  // may reallocate: f is not used after this
    }
}

void function_call_view::WalkCalleePaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !node) return;
    m_walkVisited.clear();
    const int limit = m_nDepthOverrideCallee != -2 ? m_nDepthOverrideCallee : m_nDrawDepthCallee;
    WalkPaths(*this, t, g, pen, node, pairs, several, true, limit, m_walkVisited, hideVariables);
}

void function_call_view::WalkCallerPaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !node) return;
    m_walkVisited.clear();
    const int limit = m_nDepthOverrideCaller != -2 ? m_nDepthOverrideCaller : m_nDrawDepthCaller;
    WalkPaths(*this, t, g, pen, node, pairs, several, false, limit, m_walkVisited, hideVariables);
}

void function_call_view::DrawOverlay(DrawTarget& t, const std::vector<std::uint64_t>& ids, const QRectF& rect) {
    if (!t.painter) return;
    t.painter->fillRect(rect, kDim);
    PairSet pairs;
    DrawPathEdges(t, 5, ids, pairs, false);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    for (std::uint64_t id : ids) DrawPathNode(t, g->FindNode(id));
}

void function_call_view::DrawPathEdges(DrawTarget& t, int pen, const std::vector<std::uint64_t>& ids, PairSet& pairs,
                                       bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        CGraphNode* s = g->FindNode(ids[i]);
        CGraphNode* d = g->FindNode(ids[i + 1]);
        if (!s || !d) continue;
        PathEdge(g, s, d, hideVariables, pairs,
                 [&](CEdge* e) { DrawEdge(t, several ? pen : EdgePen(*s, *d, *e, pen), s, d, e, false); });
    }
}

QString function_call_view::LoadViewString(unsigned id) { return LoadTermString(id); }

void function_call_view::ReloadGraphColors() { LoadGraphColorOptions(); }
