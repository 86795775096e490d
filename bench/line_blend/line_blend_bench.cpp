// The call graph tiles' line blender alone: 20,000 lines of fixed seed over
// a white band of 3630 x 256 (a tile's width, a band's rows), as the tiles
// give it their edges: steep ones (a step a row), flatter ones (slopes from
// 1/14 to 1, a step a column) and both, widths 1 to 2, mostly opaque. One
// thread; the figure is the time of the whole set, the band filled white
// untimed before each pass, and a checksum of the band's pixels after it
// (the same for every build that blends the same pixels). Peer: Qt's
// raster engine drawing the same lines, flat-capped and antialiased, into a
// band of its own.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "views/kits/graph/render_parts.h"

namespace {

constexpr int kWidth = 3630, kRows = 256;

struct Line {
    QPointF a, b;
    double w;
    std::uint32_t src;
};

// kind 0: steep and flatter, every other; 1: steep; 2: flatter.
std::vector<Line> Lines(int kind) {
    std::mt19937 random(7);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<Line> lines;
    for (int i = 0; i < 20000; ++i) {
        const double x = uniform(0, kWidth), y = uniform(-600, kRows + 600);
        double dx, dy;
        if (kind == 1 || (kind == 0 && i % 2)) {
            dy = uniform(200, 1500);
            dx = uniform(-1.0, 1.0) * dy;
        } else {
            dx = uniform(100, 1500);
            dy = uniform(0.07, 1.0) * dx * (random() % 2 ? 1 : -1);
        }
        lines.push_back({{x, y}, {x + dx, y + dy}, 1.0 + (i % 3) * 0.5, random() % 4 ? 0xff004c99u : 0xffe61a1au});
    }
    return lines;
}

std::uint64_t Checksum(const QImage& band) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < band.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(band.constScanLine(y));
        for (int x = 0; x < band.width(); ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

void BM_LineBlend(benchmark::State& state) {
    const std::vector<Line> lines = Lines(static_cast<int>(state.range(0)));
    QImage band(kWidth, kRows, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        band.fill(0xffffffffu);
        state.ResumeTiming();
        for (const Line& l : lines)
            graph_render::BlendFlatLine(band.bits(), band.bytesPerLine(), kWidth, kRows, l.a, l.b, l.w, l.src);
        benchmark::DoNotOptimize(band.bits());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    char label[40];
    std::snprintf(label, sizeof label, "pixels %016llx", static_cast<unsigned long long>(Checksum(band)));
    state.SetLabel(label);
}
BENCHMARK(BM_LineBlend)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LineBlend_peer(benchmark::State& state) {
    const std::vector<Line> lines = Lines(static_cast<int>(state.range(0)));
    QImage band(kWidth, kRows, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        band.fill(0xffffffffu);
        state.ResumeTiming();
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Line& l : lines) {
            p.setPen(QPen(QColor::fromRgba(qUnpremultiply(l.src)), l.w, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(l.a, l.b);
        }
        p.end();
        benchmark::DoNotOptimize(band.bits());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_LineBlend_peer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
