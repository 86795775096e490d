// The line blender's exact-area way (lines steeper than 1/16 against their
// longer axis) against a plain implementation of its formula, pixel for
// pixel: every pixel it writes must be the formula's, bit for bit, also
// where the blender takes its pixels in groups (ends of groups, steps of
// more than four pixels, the picture's sides, lines cut short).
#include <gtest/gtest.h>

#include "views/kits/graph/render_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// The formula, one pixel at a time: the steps along the longer axis u
// whose band reaches the picture, and in each the pixels across from the
// band's top to its bottom, each taking the exact area between the band's
// sides ((G(x + s) - G(x)) / s per side, G the integral of x clamped to
// 0..1), times 255 in fixed point of 24 bits, rounded. False for a line of
// slope 1/16 or less, which goes another way.
bool ReferenceLine(uchar* bits, qsizetype stride, int width, int height, QPointF a, QPointF b, double w,
                   std::uint32_t src) {
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    double u0 = steep ? a.y() : a.x(), v0 = steep ? a.x() : a.y();
    double u1 = steep ? b.y() : b.x(), v1 = steep ? b.x() : b.y();
    if (u0 > u1) std::swap(u0, u1), std::swap(v0, v1);
    if (!(u1 > u0)) return false;
    const double s = (v1 - v0) / (u1 - u0);
    if (!(std::abs(s) > 1.0 / 16)) return false;
    const int uSize = steep ? height : width, vSize = steep ? width : height;
    const double half = w / 2 * std::sqrt(1 + s * s);
    const double ua = u0 + (-half - 1 - v0) / s, ub = u0 + (vSize + half + 1 - v0) / s;
    const double lo = std::max({u0, std::min(ua, ub) - 1, -1.0});
    const double hi = std::min({u1, std::max(ua, ub) + 1, uSize + 1.0});
    if (!(hi >= lo)) return true;
    const int first = std::max(0, static_cast<int>(std::floor(lo)));
    const int last = std::min(uSize - 1, static_cast<int>(std::ceil(hi)) - 1);
    const qsizetype uStep = steep ? stride : 4, vStep = steep ? 4 : stride;
    auto g = [](double x) { return x <= 0 ? 0 : x >= 1 ? x - 0.5 : x * x / 2; };
    auto side = [&](double x) { return (g(x + s) - g(x)) * (1 / s); };
    for (int u = first; u <= last; ++u) {
        const double along = std::min(u + 1.0, u1) - std::max(static_cast<double>(u), u0);
        if (along <= 0) continue;
        const double left = v0 + s * (u - u0), top = left - half, bottom = left + half;
        const int r0 = std::max(0, static_cast<int>(std::floor(std::min(top, top + s))));
        const int r1 = std::min(vSize - 1, static_cast<int>(std::floor(std::max(bottom, bottom + s))));
        for (int v = r0; v <= r1; ++v) {
            const auto cover =
                static_cast<std::int64_t>((side(bottom - v) - side(top - v)) * along * 255 * double(1 << 24));
            const int c = static_cast<int>((cover + (1 << 23)) >> 24);
            auto* d = reinterpret_cast<std::uint32_t*>(bits + u * uStep + v * vStep);
            if (c <= 0 || ((src >> 24) == 255 && *d == src)) continue;
            const std::uint32_t part = ByteMul(src, static_cast<std::uint32_t>(std::min(c, 255)));
            *d = part + ByteMul(*d, 255 - (part >> 24));
        }
    }
    return true;
}

// Rows of width pixels and a few bytes more, the pixels given, the rest a
// mark no line may write over.
struct Picture {
    int width, height;
    qsizetype stride;
    std::vector<uchar> bytes;
    Picture(int w, int h, const std::vector<std::uint32_t>& pixels) : width(w), height(h), stride(w * 4 + 12) {
        bytes.assign(stride * h, 0xa5);
        for (int y = 0; y < h; ++y) std::memcpy(&bytes[y * stride], &pixels[y * w], w * 4);
    }
};

struct Line {
    QPointF a, b;
    double w;
    std::uint32_t src;
};

// Both ways over the same picture; the number of pixels the line changed,
// or -1 where the two differ anywhere (also between the rows).
int Compare(const Picture& start, const Line& l, std::string* where) {
    Picture ours = start, reference = start;
    graph_render::BlendFlatLine(ours.bytes.data(), ours.stride, ours.width, ours.height, l.a, l.b, l.w, l.src);
    if (!ReferenceLine(reference.bytes.data(), reference.stride, reference.width, reference.height, l.a, l.b, l.w,
                       l.src))
        return -2;
    for (qsizetype k = 0; k < qsizetype(ours.bytes.size()); k += 4)
        if (std::memcmp(&ours.bytes[k], &reference.bytes[k], 4) != 0) {
            std::uint32_t o, r;
            std::memcpy(&o, &ours.bytes[k], 4), std::memcpy(&r, &reference.bytes[k], 4);
            *where = "pixel (" + std::to_string(k % start.stride / 4) + ", " + std::to_string(k / start.stride) +
                     "): " + std::to_string(o) + " against " + std::to_string(r);
            return -1;
        }
    int changed = 0;
    for (qsizetype k = 0; k < qsizetype(ours.bytes.size()); k += 4)
        changed += std::memcmp(&ours.bytes[k], &start.bytes[k], 4) != 0;
    return changed;
}

constexpr std::uint32_t kWhite = 0xffffffff, kBlue = 0xff004c99, kRed = 0xffe61a1a;
// Blended over itself by part of a pixel, this colour comes out a shade
// off: only the blender's leaving such pixels alone keeps them.
constexpr std::uint32_t kGrey = 0xff98a9ad;

TEST(BlendFlatLine, ExactAreaPixelsAreTheFormulas) {
    struct Case {
        const char* what;
        int width, height;
        Line line;
    } cases[] = {
        {"steep, three or four pixels a step", 60, 90, {{20.3, -5}, {41.7, 95}, 2, kBlue}},
        {"steep, five pixels a step", 60, 90, {{10.3, -5}, {95.1, 95.6}, 2, kBlue}},
        {"steep, cut by the right side", 37, 90, {{30.6, -3}, {38.1, 93}, 2, kBlue}},
        {"steep, cut by the left side", 37, 90, {{1.2, 2}, {-3.4, 70}, 2.7, kRed}},
        {"steep, ends within pixels", 60, 90, {{20.25, 10.6}, {44.8, 71.3}, 2, kBlue}},
        {"steep, three steps", 60, 90, {{20.5, 40.2}, {21.9, 42.9}, 2, kBlue}},
        {"steep, a batch and a step", 60, 90, {{5.5, 3}, {11.3, 20}, 2, kBlue}},
        {"steep, backwards", 60, 90, {{44.8, 80.1}, {12.2, 4.4}, 2, kRed}},
        {"steep, on pixel borders", 60, 90, {{20, 0}, {40, 80}, 2, kBlue}},
        {"steep, wider than a batch's groups", 120, 60, {{30, -10}, {70, 70}, 40, kBlue}},
        {"diagonal", 80, 80, {{-10, -10}, {90, 90}, 2, kBlue}},
        {"flatter, four columns past the right side", 62, 50, {{-5, 4.2}, {66.6, 45.3}, 2, kBlue}},
        {"flatter, just steeper than 1/16", 200, 40, {{-3, 10}, {190, 22.1}, 2, kBlue}},
        {"flatter, cut by the top and the bottom", 90, 30, {{-10, -12.3}, {100, 44.4}, 2.7, kRed}},
        {"flatter, ends within columns", 90, 40, {{10.3, 5.5}, {70.8, 30.2}, 5.4, kBlue}},
        {"flatter, two columns", 90, 40, {{10.3, 5.5}, {11.9, 6.6}, 2, kBlue}},
        {"thin at a far zoom", 90, 90, {{3.3, 80.1}, {70.2, 2.4}, 0.7, kBlue}},
        {"steep over its own colour", 60, 90, {{20.3, -5}, {41.7, 95}, 2, kGrey}},
        {"flatter over its own colour", 90, 40, {{-3, 5.5}, {95, 30.2}, 2, kGrey}},
        {"translucent", 60, 90, {{20.3, -5}, {41.7, 95}, 2, 0x80402010}},
        {"translucent and flatter", 90, 40, {{-3, 5.5}, {95, 30.2}, 2, 0x40201008}},
    };
    for (const Case& k : cases) {
        // A white picture with pixels of the line's colour in every row and
        // column, which an opaque line leaves as they are.
        std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(k.width) * k.height, kWhite);
        for (int y = 0; y < k.height; ++y)
            for (int x = y % 3; x < k.width; x += 3) pixels[y * k.width + x] = k.line.src;
        std::string where;
        const int changed = Compare(Picture(k.width, k.height, pixels), k.line, &where);
        EXPECT_GT(changed, 2) << k.what << (changed == -1 ? ": differs at " + where : "");
    }
}

TEST(BlendFlatLine, ExactAreaPixelsAreTheFormulasOnRandomLines) {
    std::mt19937 random(20261219);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const std::uint32_t sources[] = {kGrey, kBlue, kRed, 0xff57b000, 0x80402010, 0xc0c0c0c0, 0x01000001};
    const double widths[] = {0.7, 1, 2, 2, 2, 2.7, 5, 5.4, 13.5};
    const QSize sizes[] = {{61, 37}, {17, 120}, {240, 64}};
    int lines = 0, failures = 0, inked = 0;
    for (const QSize& size : sizes) {
        // Premultiplied pixels of every opacity, some of them a source's.
        std::vector<std::uint32_t> pixels(std::size_t(size.width()) * size.height());
        for (auto& p : pixels) {
            const std::uint32_t alpha = pick(3) ? 255 : pick(256);
            auto channel = [&] { return static_cast<std::uint32_t>(pick(alpha + 1)); };
            p = pick(4) ? alpha << 24 | channel() << 16 | channel() << 8 | channel() : sources[pick(3)];
        }
        const Picture start(size.width(), size.height(), pixels);
        for (const int end = lines + 1500; lines < end;) {
            // Ends inside, near and far outside, some on pixel borders.
            auto coordinate = [&](int extent) {
                const double x = pick(8) ? uniform(-8, extent + 8) : uniform(-300, extent + 300);
                return pick(5) ? x : pick(2) ? std::round(x) : std::round(x) + 0.5;
            };
            const Line l{{coordinate(size.width()), coordinate(size.height())},
                         {coordinate(size.width()), coordinate(size.height())},
                         widths[pick(std::size(widths))], sources[pick(std::size(sources))]};
            std::string where;
            const int changed = Compare(start, l, &where);
            if (changed == -2) continue;
            ++lines;
            inked += changed > 0;
            if (changed == -1 && ++failures <= 5)
                ADD_FAILURE() << "line (" << l.a.x() << ", " << l.a.y() << ") to (" << l.b.x() << ", " << l.b.y()
                              << "), width " << l.w << ", source " << l.src << ", picture " << size.width() << " x "
                              << size.height() << ": differs at " << where;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << lines << " lines";
    EXPECT_GT(inked, lines / 2);
}

}  // namespace
