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
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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
// Not under ThreadSanitizer: the clones' resolvers run before it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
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

// A line steeper than 1/16 along u from u0 to u1 (v0 at u0, slope s, half
// its thickness across), to be blended step by step from first to last.
struct AreaSteps {
    uchar* bits;
    qsizetype uStep, vStep;
    int uSize, vSize, first, last;
    double u0, u1, v0, s, half;
    std::uint32_t src;
    bool steep, opaque;
};

// A pixel's coverage times 255 in fixed point of kRunBits fraction bits,
// rounded to 0..255 and blended; nothing where it rounds to none.
inline void BlendCover(uchar* at, std::int64_t cover, std::uint32_t src, bool opaque) {
    const int c = static_cast<int>((cover + (std::int64_t{1} << (kRunBits - 1))) >> kRunBits);
    if (c <= 0) return;
    auto* d = reinterpret_cast<std::uint32_t*>(at);
    // Crowded rows are mostly opaque lines already: nothing to blend there.
    if (opaque && *d == src) return;
    const std::uint32_t part = ByteMul(src, static_cast<std::uint32_t>(std::min(c, 255)));
    *d = part + ByteMul(*d, 255 - (part >> 24));
}

// Steeper lines: the band's sides cross pixel borders within a step, so
// each pixel takes the exact area between them, (G(x + s) - G(x)) / s per
// side with G the integral of x clamped to 0..1.
void BlendAreaSteps(const AreaSteps& l) {
    constexpr double kOne = double(1 << kRunBits);
    auto g = [](double x) { return x <= 0 ? 0 : x >= 1 ? x - 0.5 : x * x / 2; };
    const double s = l.s, inv = 1 / s;
    auto side = [&](double x) { return (g(x + s) - g(x)) * inv; };
    for (int u = l.first; u <= l.last; ++u) {
        // A steep line's steps are rows a stride apart, which the processor
        // does not fetch ahead by itself: its pixels a few rows on are
        // asked for here.
        if (l.steep && u + kFetchAhead <= l.last) {
            const double ahead = l.v0 + s * (u + kFetchAhead - l.u0);
            const int column = std::clamp(static_cast<int>(ahead), 0, l.vSize - 1);
            __builtin_prefetch(l.bits + (u + kFetchAhead) * l.uStep + column * l.vStep, 1);
        }
        const double along = std::min(u + 1.0, l.u1) - std::max(static_cast<double>(u), l.u0);
        if (along <= 0) continue;
        const double left = l.v0 + s * (u - l.u0), top = left - l.half, bottom = left + l.half;
        const int r0 = std::max(0, static_cast<int>(std::floor(std::min(top, top + s))));
        const int r1 = std::min(l.vSize - 1, static_cast<int>(std::floor(std::max(bottom, bottom + s))));
        uchar* at = l.bits + u * l.uStep;
        for (int v = r0; v <= r1; ++v)
            BlendCover(at + v * l.vStep,
                       static_cast<std::int64_t>((side(bottom - v) - side(top - v)) * along * 255 * kOne), l.src,
                       l.opaque);
    }
}

// On x86-64 with AVX2 the same steps go four pixels at a time: each lane
// does the scalar code's IEEE operations in its order (no fused
// multiply-add: the target enables none, and ISO C++ contracts nothing),
// so every pixel comes out the same, without the branches of G and of the
// blend.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUARRIN_AREA_AVX2 1

// ByteMul lane by lane, eight pixels given their two pairs of channels
// apart; a in 0..255. Each channel's product fits its 16 bits, so 16-bit
// multiplies give the 32-bit ones' bits.
[[gnu::target("avx2")]] inline __m256i ByteMul8(__m256i lowChannels, __m256i highChannels, __m256i a) {
    const __m256i low = _mm256_set1_epi32(0xff00ff), round = _mm256_set1_epi32(0x800080);
    const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i t = _mm256_mullo_epi16(lowChannels, a2);
    t = _mm256_add_epi32(_mm256_add_epi32(t, _mm256_and_si256(_mm256_srli_epi32(t, 8), low)), round);
    t = _mm256_and_si256(_mm256_srli_epi32(t, 8), low);
    __m256i h = _mm256_mullo_epi16(highChannels, a2);
    h = _mm256_add_epi32(_mm256_add_epi32(h, _mm256_and_si256(_mm256_srli_epi32(h, 8), low)), round);
    h = _mm256_and_si256(h, _mm256_set1_epi32(static_cast<int>(0xff00ff00u)));
    return _mm256_or_si256(h, t);
}

[[gnu::target("avx2")]] inline __m256i ByteMul8(__m256i x, __m256i a) {
    const __m256i low = _mm256_set1_epi32(0xff00ff);
    return ByteMul8(_mm256_and_si256(x, low), _mm256_and_si256(_mm256_srli_epi32(x, 8), low), a);
}


// G lane by lane: 0 up to 0 (and a NaN stays one, as in the scalar code),
// x - 1/2 from 1, x * x / 2 between (the halving is exact either way).
// x below 0 is taken as 0 first: max(0, x) gives 0 there (-0 for -0,
// whose square is +0 as well) and x itself for a NaN, so no mask is left
// to apply at the end.
[[gnu::target("avx2")]] inline __m256d AreaG(__m256d x) {
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d y = _mm256_max_pd(_mm256_setzero_pd(), x);
    const __m256d inside = _mm256_mul_pd(_mm256_mul_pd(y, y), half);
    const __m256d past = _mm256_sub_pd(y, half);
    return _mm256_blendv_pd(inside, past, _mm256_cmp_pd(y, _mm256_set1_pd(1), _CMP_GE_OQ));
}

// (G(x + s) - G(x)) / s lane by lane, the division as the scalar code's
// multiply by 1 / s.
[[gnu::target("avx2")]] inline __m256d AreaSide(__m256d x, __m256d s, __m256d inv) {
    return _mm256_mul_pd(_mm256_sub_pd(AreaG(_mm256_add_pd(x, s)), AreaG(x)), inv);
}

// The coverage of pixel v lane by lane, as the scalar code's ((side(bottom
// - v) - side(top - v)) * along * 255 * 2^24 truncated + 2^23) >> 24,
// clamped to 0..255.
[[gnu::target("avx2")]] inline __m128i AreaCover(__m256d v, __m256d top, __m256d bottom, __m256d along, __m256d s,
                                                 __m256d inv) {
    const __m256d diff =
        _mm256_sub_pd(AreaSide(_mm256_sub_pd(bottom, v), s, inv), AreaSide(_mm256_sub_pd(top, v), s, inv));
    // With z = diff * along * 255 as the scalar code rounds it, its result is
    // floor(z + 1/2) (its truncation differs only below 0, where both come
    // out at most 0). Here z * 2^23 is one multiply (a power of two scales
    // exactly; a z too small for that gives 0 either way), its floor fits
    // 32 bits, and the rest is integer.
    const __m256d scaled =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_mul_pd(diff, along), _mm256_set1_pd(255.0 * (1 << (kRunBits - 1)))));
    const __m128i c = _mm_srai_epi32(
        _mm_add_epi32(_mm256_cvttpd_epi32(scaled), _mm_set1_epi32(1 << (kRunBits - 2))), kRunBits - 1);
    return _mm_max_epi32(_mm_min_epi32(c, _mm_set1_epi32(255)), _mm_setzero_si128());
}

// Four consecutive steps, a lane each, as the scalar code works out a step:
// its edges, its part along the line and its first and last pixel; the
// count is 0 for a step past the last or with no part along the line
// (where along <= 0 is true).
struct AreaQuad {
    __m256d top, bottom, along;
    __m128i r0, r1, count;
};

[[gnu::target("avx2")]] inline AreaQuad AreaStepsAt(const AreaSteps& l, int first) {
    const __m256d s = _mm256_set1_pd(l.s), u0 = _mm256_set1_pd(l.u0), half = _mm256_set1_pd(l.half);
    const __m256d u = _mm256_add_pd(_mm256_set1_pd(first), _mm256_set_pd(3, 2, 1, 0));
    AreaQuad q;
    // std::min(a, b) is (b < a ? b : a), _mm256_min_pd(b, a); std::max alike.
    q.along = _mm256_sub_pd(_mm256_min_pd(_mm256_set1_pd(l.u1), _mm256_add_pd(u, _mm256_set1_pd(1.0))),
                            _mm256_max_pd(u0, u));
    const __m256d left = _mm256_add_pd(_mm256_set1_pd(l.v0), _mm256_mul_pd(s, _mm256_sub_pd(u, u0)));
    q.top = _mm256_sub_pd(left, half), q.bottom = _mm256_add_pd(left, half);
    q.r0 = _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_min_pd(_mm256_add_pd(q.top, s), q.top))),
                         _mm_setzero_si128());
    q.r1 = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_max_pd(_mm256_add_pd(q.bottom, s), q.bottom))),
                         _mm_set1_epi32(l.vSize - 1));
    const __m128i along = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_cmp_pd(q.along, _mm256_setzero_pd(), _CMP_NLE_UQ)),
                                    _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0)));
    const __m128i there =
        _mm_and_si128(along, _mm_cmpgt_epi32(_mm_set1_epi32(l.last - first + 1), _mm_set_epi32(3, 2, 1, 0)));
    q.count = _mm_and_si128(
        there, _mm_max_epi32(_mm_sub_epi32(_mm_add_epi32(q.r1, _mm_set1_epi32(1)), q.r0), _mm_setzero_si128()));
    return q;
}

// A steep line's steps are rows, each step's pixels side by side. The
// coverage of a batch of steps is worked out before any of its pixels is
// blended: a step's arithmetic is one long chain, and a batch of them
// keeps the processor busy where one at a time leaves it waiting.
constexpr int kAreaBatch = 16;

// Groups of up to four pixels of a row: the first one's offset, how many,
// their coverage in 0..255 (0: left alone), and whether all four places
// from the first lie in the row.
struct AreaGroups {
    static constexpr int kMost = 2 * kAreaBatch;
    alignas(32) std::int32_t covers[kMost + 1][4];
    std::int64_t starts[kMost + 1];
    std::int32_t counts[kMost + 1];
    bool inRow[kMost + 1];
};

// Four pixels' masked load and store, or where the four places lie in the
// picture's row a plain load and a store of each lane's old or new pixel:
// masked stores are slow on AMD's processors. Only the row's own pixels
// are touched, so a thread painting other rows or columns of the same
// picture sees none of them.
[[gnu::target("avx2")]] inline __m128i LoadFour(const int* p, bool inRow, __m128i there) {
    return inRow ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : _mm_maskload_epi32(p, there);
}

[[gnu::target("avx2")]] inline void StoreFour(int* p, bool inRow, __m128i blend, __m128i out, __m128i old) {
    if (inRow)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(old, out, blend));
    else
        _mm_maskstore_epi32(p, blend, out);
}

// Blends the groups, two at a time; no pixel is in two groups.
[[gnu::target("avx2")]] void BlendAreaGroupsAvx2(const AreaSteps& l, AreaGroups& g, int groups) {
    const __m256i src = _mm256_set1_epi32(static_cast<int>(l.src));
    const __m256i srcLow = _mm256_and_si256(src, _mm256_set1_epi32(0xff00ff)),
                  srcHigh = _mm256_and_si256(_mm256_srli_epi32(src, 8), _mm256_set1_epi32(0xff00ff));
    const __m128i index = _mm_set_epi32(3, 2, 1, 0);
    // An odd last group is paired with an empty one.
    g.counts[groups] = 0;
    g.starts[groups] = 0;
    g.inRow[groups] = false;
    for (int k = 0; k < groups; k += 2) {
        const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.covers[k]));
        __m256i blend = _mm256_cmpgt_epi32(c, _mm256_setzero_si256());
        const __m256i part = ByteMul8(srcLow, srcHigh, c);
        const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(part, 24));
        auto* const p0 = reinterpret_cast<int*>(l.bits + g.starts[k]);
        auto* const p1 = reinterpret_cast<int*>(l.bits + g.starts[k + 1]);
        const __m128i there0 = _mm_cmpgt_epi32(_mm_set1_epi32(g.counts[k]), index),
                      there1 = _mm_cmpgt_epi32(_mm_set1_epi32(g.counts[k + 1]), index);
        const __m128i d0 = LoadFour(p0, g.inRow[k], there0), d1 = LoadFour(p1, g.inRow[k + 1], there1);
        const __m256i d = _mm256_set_m128i(d1, d0);
        if (l.opaque) blend = _mm256_andnot_si256(_mm256_cmpeq_epi32(d, src), blend);
        const __m256i out = _mm256_add_epi32(part, ByteMul8(d, rest));
        StoreFour(p0, g.inRow[k], _mm_and_si128(_mm256_castsi256_si128(blend), there0), _mm256_castsi256_si128(out), d0);
        StoreFour(p1, g.inRow[k + 1], _mm_and_si128(_mm256_extracti128_si256(blend, 1), there1),
                  _mm256_extracti128_si256(out, 1), d1);
    }
}

// A batch of steps as AreaStepsAt gives them, step by step.
struct AreaBatch {
    alignas(32) double tops[kAreaBatch], bottoms[kAreaBatch], alongs[kAreaBatch];
    alignas(16) std::int32_t r0s[kAreaBatch], r1s[kAreaBatch], counts[kAreaBatch];
};

// The coverage of the n pixels of step k from v; lanes past the last one
// repeat it.
[[gnu::target("avx2")]] inline __m128i AreaCoverOf(const AreaBatch& b, int k, int v, int n, __m256d s, __m256d inv) {
    alignas(32) static constexpr double kLanes[5][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 2, 2}, {0, 1, 2, 3}};
    return AreaCover(_mm256_add_pd(_mm256_set1_pd(v), _mm256_load_pd(kLanes[n])), _mm256_broadcast_sd(b.tops + k),
                     _mm256_broadcast_sd(b.bottoms + k), _mm256_broadcast_sd(b.alongs + k), s, inv);
}

[[gnu::target("avx2")]] void BlendAreaRowsAvx2(const AreaSteps& l) {
    const __m256d s = _mm256_set1_pd(l.s), inv = _mm256_set1_pd(1 / l.s);
    AreaBatch b;
    AreaGroups g;
    int wider[kAreaBatch];
    for (int batch = l.first; batch <= l.last; batch += kAreaBatch) {
        const int steps = std::min(kAreaBatch, l.last - batch + 1);
        for (int k = 0; k < steps; k += 4) {
            const AreaQuad q = AreaStepsAt(l, batch + k);
            _mm256_store_pd(b.tops + k, q.top);
            _mm256_store_pd(b.bottoms + k, q.bottom);
            _mm256_store_pd(b.alongs + k, q.along);
            _mm_store_si128(reinterpret_cast<__m128i*>(b.r0s + k), q.r0);
            _mm_store_si128(reinterpret_cast<__m128i*>(b.r1s + k), q.r1);
            _mm_store_si128(reinterpret_cast<__m128i*>(b.counts + k), q.count);
        }
        // Each step's first group, in the step's place; the rest of the
        // steps of more than four pixels after them.
        int more = 0;
        for (int k = 0; k < steps; ++k) {
            const int n = std::min(b.counts[k], 4);
            const std::int64_t start = (batch + k) * l.uStep + qsizetype{b.r0s[k]} * 4;
            // The row is fetched while the batch's coverage is worked out: a
            // stride apart, the rows are not fetched ahead by the processor.
            __builtin_prefetch(l.bits + start, 1);
            __builtin_prefetch(l.bits + start + 12, 1);
            _mm_store_si128(reinterpret_cast<__m128i*>(g.covers[k]), AreaCoverOf(b, k, b.r0s[k], n, s, inv));
            g.starts[k] = start;
            g.counts[k] = n;
            g.inRow[k] = b.r0s[k] + 4 <= l.vSize;
            wider[more] = k;
            more += b.counts[k] > 4;
        }
        int groups = steps;
        for (int m = 0; m < more; ++m) {
            const int k = wider[m];
            for (int v = b.r0s[k] + 4; v <= b.r1s[k]; v += 4) {
                // Only lines wider than a few pixels fill the groups.
                if (groups == AreaGroups::kMost) BlendAreaGroupsAvx2(l, g, groups), groups = 0;
                const int n = std::min(4, b.r1s[k] - v + 1);
                _mm_store_si128(reinterpret_cast<__m128i*>(g.covers[groups]), AreaCoverOf(b, k, v, n, s, inv));
                g.starts[groups] = (batch + k) * l.uStep + qsizetype{v} * 4;
                g.inRow[groups] = v + 4 <= l.vSize;
                g.counts[groups++] = n;
            }
        }
        BlendAreaGroupsAvx2(l, g, groups);
    }
}

// A flatter line's steps are columns: four of them at a time, a lane each,
// row by row over the rows any of them reaches, each row's four pixels side
// by side.
[[gnu::target("avx2")]] void BlendAreaColumnsAvx2(const AreaSteps& l) {
    const __m256d s = _mm256_set1_pd(l.s), inv = _mm256_set1_pd(1 / l.s);
    const __m128i src = _mm_set1_epi32(static_cast<int>(l.src));
    const __m128i srcAlpha = _mm_set1_epi32(static_cast<int>(l.src >> 24));
    const int ahead = static_cast<int>(kFetchAhead * l.s);
    for (int first = l.first; first <= l.last; first += 4) {
        const AreaQuad q = AreaStepsAt(l, first);
        const __m128i some = _mm_cmpgt_epi32(q.count, _mm_setzero_si128());
        // The rows any lane reaches: the least first and the greatest last.
        const __m128i from = _mm_blendv_epi8(_mm_set1_epi32(INT32_MAX), q.r0, some);
        const __m128i to = _mm_blendv_epi8(_mm_set1_epi32(INT32_MIN), q.r1, some);
        __m128i lo = _mm_min_epi32(from, _mm_shuffle_epi32(from, _MM_SHUFFLE(1, 0, 3, 2)));
        lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        __m128i hi = _mm_max_epi32(to, _mm_shuffle_epi32(to, _MM_SHUFFLE(1, 0, 3, 2)));
        hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        const int rowFirst = _mm_cvtsi128_si32(lo), rowLast = _mm_cvtsi128_si32(hi);
        uchar* const column = l.bits + qsizetype{first} * 4;
        const bool inRow = first + 4 <= l.uSize;
        // The same rows kFetchAhead columns on, where the line will be.
        for (int v = std::max(0, rowFirst + ahead), end = std::min(l.vSize - 1, rowLast + ahead); v <= end; ++v)
            __builtin_prefetch(column + kFetchAhead * 4 + v * l.vStep, 1);
        for (int v = rowFirst; v <= rowLast; ++v) {
            const __m128i row = _mm_set1_epi32(v);
            const __m128i in = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(from, row), _mm_cmpgt_epi32(row, to)),
                                                _mm_set1_epi32(-1));
            const __m128i c = AreaCover(_mm256_set1_pd(v), q.top, q.bottom, q.along, s, inv);
            auto* const p = reinterpret_cast<int*>(column + v * l.vStep);
            const __m128i d = LoadFour(p, inRow, in);
            __m128i blend = _mm_and_si128(in, _mm_cmpgt_epi32(c, _mm_setzero_si128()));
            if (l.opaque) blend = _mm_andnot_si128(_mm_cmpeq_epi32(d, src), blend);
            // The part's alpha as ByteMul gives it (srcAlpha * c, rounded),
            // so that the source's and the pixel's products go in one
            // ByteMul8, four lanes each.
            const __m128i t = _mm_mullo_epi16(c, srcAlpha);
            const __m128i rest = _mm_sub_epi32(
                _mm_set1_epi32(255),
                _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), _mm_set1_epi32(0x80)), 8));
            const __m256i both = ByteMul8(_mm256_set_m128i(d, src), _mm256_set_m128i(rest, c));
            StoreFour(p, inRow, blend, _mm_add_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1)), d);
        }
    }
}
#endif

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
    auto blend = [src, opaque](uchar* at, std::int64_t cover) { BlendCover(at, cover, src, opaque); };
    if (std::abs(s) > 1.0 / 16) {
        const AreaSteps line{bits, uStep, vStep, uSize, vSize, first, last, u0, u1, v0, s, half, src, steep, opaque};
#ifdef QUARRIN_AREA_AVX2
        // The lanes' coverage stays within 32 bits for any picture of ours
        // and any line under 2^30 pixels across.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2 && half < double(1 << 30)) return steep ? BlendAreaRowsAvx2(line) : BlendAreaColumnsAvx2(line);
#endif
        return BlendAreaSteps(line);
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

bool MeetsPicture(const QPainter& p, const QRectF& bounds) {
    const QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image) return true;
    // A pixel of antialiased ink lies within one pixel of the shape.
    const QRectF r = p.deviceTransform().mapRect(bounds).adjusted(-2, -2, 2, 2);
    return r.right() > 0 && r.bottom() > 0 && r.left() < device->width() && r.top() < device->height();
}

QRectF TextRowsAbove(double bottom, int pixelSize) {
    // Accents and descenders stay well within a line of twice the size.
    constexpr double kWide = 1e9;
    return QRectF(QPointF(-kWide, bottom - 3.0 * pixelSize), QPointF(kWide, bottom + pixelSize));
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
            const double half = pen.widthF() / 2;
            auto stub = [&](QPointF u, QPointF w) {
                if (MeetsPicture(p, QRectF(u, w).normalized().adjusted(-half, -half, half, half))) p.drawLine(u, w);
            };
            if (t0 == 0) stub(from, from + step);
            if (t1 == 1) stub(to - step, to);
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
    auto into = [&](const ZepOption& key, std::initializer_list<GraphColor*> entries) {
        const QString text = o.GetOption(key);
        for (GraphColor* e : entries) ParseColorHex(text, *e);
    };
    // Read into copies and store only what changed: a window's pictures may
    // still be drawn from these tables on other threads when the next window
    // reloads the same options.
    GraphColor fr[kNodeColorCount], fi[kNodeColorCount], lines[kLineColorCount];
    std::copy(std::begin(g_nodeFrameColors), std::end(g_nodeFrameColors), fr);
    std::copy(std::begin(g_nodeFillColors), std::end(g_nodeFillColors), fi);
    std::copy(std::begin(g_lineColors), std::end(g_lineColors), lines);
    into(opt::kGraphFocusColour, {&fr[4], &fr[10], &fi[4], &fi[10]});
    into(opt::kGraphPartlyCheckedColour, {&fr[21], &fi[21]});
    into(opt::kGraphCheckedColour, {&fr[22], &fi[22]});
    into(opt::kSelectedNodeFrame, {&fr[26], &fi[26]});
    into(opt::kGraphPartlyCheckedColour, {&fr[23], &fi[23]});
    into(opt::kGraphCheckedColour, {&fr[24], &fi[24]});
    // Items 189-196: normal, changed, added, deleted (frame, fill) at the
    // entries base + 0, 3, 1, 2.
    for (auto [colours, base] : {std::pair{opt::kFunctionNodeColours, 0}, {opt::kVariableNodeColours, 6},
                                 {opt::kRelatedFunctionNodeColours, 13}, {opt::kRelatedVariableNodeColours, 17}}) {
        const int offset[4] = {0, 3, 1, 2};
        for (unsigned i = 0; i < 4; ++i) {
            into({colours.group, 189 + 2 * i}, {&fr[base + offset[i]]});
            into({colours.group, 190 + 2 * i}, {&fi[base + offset[i]]});
        }
    }
    const unsigned items[] = {201, 202, 203, 550, 204, 205, 206, 207};
    const int pens[] = {0, 5, 6, 12, 8, 9, 11, 10};
    for (int i = 0; i < 8; ++i) into({opt::kLineColours.group, items[i]}, {&lines[pens[i]]});
    auto store = [](const GraphColor* from, GraphColor* to, int count) {
        for (int i = 0; i < count; ++i)
            if (std::memcmp(&from[i], &to[i], sizeof(GraphColor)) != 0) to[i] = from[i];
    };
    store(fr, g_nodeFrameColors, kNodeColorCount);
    store(fi, g_nodeFillColors, kNodeColorCount);
    store(lines, g_lineColors, kLineColorCount);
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
