// The call graph report's tiles encoded by PngRowWriter as the batch does
// it: the real tiles of `quarrin -p P -s sqlite-thumb.elf -r -h` (made once
// into the benchmarks' cache folder), read back as premultiplied ARGB32 and
// given in bands of 256 rows of an opaque picture, each band copied into
// the band buffer untimed before it is encoded (the batch paints it there
// just before). Each figure is the median of several passes over all the
// tiles (QUARRIN_PNG_BENCH_RUNS, 5) of the encoding's spans, wall and the
// thread's CPU time; every tile written is read back by Qt and must give its
// pixels exactly. Peer: zlib's deflate at level 1 over the same rows as
// RGB bytes under the Sub filter (a plain loop), with the crc32 of its
// output, as a PNG writer at its fastest level does it.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/picture/picture_png.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBandRows = 256;  // as the batch paints them

struct Tile {
    std::string name;
    QImage argb;  // premultiplied ARGB32, opaque
};

int Runs() {
    const char* v = std::getenv("QUARRIN_PNG_BENCH_RUNS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
}

std::string LoadText() {
    char text[128] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) std::snprintf(text, sizeof text, "?");
        std::fclose(f);
    }
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// The batch's tiles, made once by the built quarrin in the cache folder.
const std::vector<Tile>& Tiles() {
    static const std::vector<Tile> tiles = [] {
        std::vector<Tile> out;
        const char* inputs = std::getenv("QUARRIN_BENCH_INPUTS");
        const std::string elf =
            inputs && fs::exists(std::string(inputs) + "/sqlite-thumb.elf")
                ? std::string(inputs) + "/sqlite-thumb.elf"
                : CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-thumb.elf", QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-elf.sh");
        if (elf.empty()) return out;
        const fs::path folder = fs::path(QUARRIN_BENCH_CACHE) / "picture-png-tiles";
        const fs::path html = folder / "sq" / "HTML";
        if (!fs::exists(folder / "done")) {
            std::fprintf(stderr, "making the report tiles in %s (once)\n", folder.c_str());
            fs::remove_all(folder);
            fs::create_directories(folder);
            const ToolRun r = RunToolQuietly({"env", "QT_QPA_PLATFORM=offscreen", QUARRIN_BIN_DIR "/quarrin", "-p",
                                              (folder / "sq").string(), "-s", elf, "-r", "-h"});
            if (!r.ok) return out;
            std::FILE* done = std::fopen((folder / "done").c_str(), "w");
            if (done) std::fclose(done);
        }
        const QStringList names =
            QDir(QString::fromStdString(html.string())).entryList({QStringLiteral("Quarrin_Report_*.png")}, QDir::Files, QDir::Name);
        for (const QString& n : names) {
            QImage image(QString::fromStdString(html.string()) + '/' + n);
            if (image.isNull()) continue;
            out.push_back({n.toStdString(), image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
        }
        return out;
    }();
    return tiles;
}

// Keeps what is written, or only counts it.
class Sink : public QIODevice {
public:
    explicit Sink(QByteArray* keep = nullptr) : keep_(keep) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    qint64 bytes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        bytes += size;
        if (keep_) keep_->append(data, size);
        return size;
    }

private:
    QByteArray* keep_;
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Wall and CPU time summed over the spans timed.
struct Spans {
    double wall = 0, cpu = 0;
    template <typename Work>
    auto operator()(Work work) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuSeconds();
        auto result = work();
        cpu += ThreadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return result;
    }
};

// Each band is copied into the band buffer first, untimed, as the batch
// paints it there just before handing it over: the encoders read it from
// the caches, not from memory.
void FillBand(const QImage& tile, int top, int count, QImage& band) {
    if (band.width() != tile.width()) band = QImage(tile.width(), kBandRows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < count; ++y)
        std::memcpy(band.scanLine(y), tile.constScanLine(top + y), std::size_t(tile.width()) * 4);
}

bool EncodeOurs(const Tile& t, PngRowWriter& png, QIODevice& out, QImage& band, Spans& spans) {
    if (!spans([&] { return png.Begin(out, t.argb.size(), true); })) return false;
    for (int top = 0; top < t.argb.height(); top += kBandRows) {
        const int count = std::min(kBandRows, t.argb.height() - top);
        FillBand(t.argb, top, count, band);
        if (!spans([&] { return png.AddRows(band, count); })) return false;
    }
    return spans([&] { return png.End(); });
}

// The peer: the same rows, Sub-filtered RGB, through zlib at level 1; the
// crc32 of each piece of output as its chunk would need it.
std::size_t EncodePeer(const Tile& t, std::vector<unsigned char>& row, std::vector<unsigned char>& out, QImage& band,
                       Spans& spans) {
    const int w = t.argb.width();
    row.resize(1 + std::size_t(w) * 3);
    out.resize(256 * 1024);
    z_stream z{};
    std::size_t total = 0;
    uLong crc = 0;
    auto drain = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            const std::size_t n = out.size() - z.avail_out;
            crc = crc32(crc, out.data(), static_cast<uInt>(n));
            total += n;
        } while (z.avail_out == 0);
    };
    spans([&] { return deflateInit(&z, 1); });
    for (int top = 0; top < t.argb.height(); top += kBandRows) {
        const int count = std::min(kBandRows, t.argb.height() - top);
        FillBand(t.argb, top, count, band);
        spans([&] {
            for (int y = 0; y < count; ++y) {
                const QRgb* in = reinterpret_cast<const QRgb*>(band.constScanLine(y));
                row[0] = 1;
                unsigned char* o = row.data() + 1;
                QRgb before = 0;  // the first pixel as it is
                for (int x = 0; x < w; ++x, o += 3) {
                    const QRgb px = in[x];
                    o[0] = static_cast<unsigned char>(qRed(px) - qRed(before));
                    o[1] = static_cast<unsigned char>(qGreen(px) - qGreen(before));
                    o[2] = static_cast<unsigned char>(qBlue(px) - qBlue(before));
                    before = px;
                }
                z.next_in = row.data();
                z.avail_in = static_cast<uInt>(row.size());
                drain(Z_NO_FLUSH);
            }
            return 0;
        });
    }
    spans([&] {
        drain(Z_FINISH);
        return deflateEnd(&z);
    });
    benchmark::DoNotOptimize(crc);
    return total;
}

// Runs `pass` (all tiles once, adding its timed spans, returning the bytes
// written) several times: the medians of wall and CPU time as the figure
// and a counter.
template <typename Pass>
void Measure(benchmark::State& state, const char* name, Pass pass) {
    const std::vector<Tile>& tiles = Tiles();
    if (tiles.empty()) return state.SkipWithError("no tiles (the batch or its input failed)");
    double pixels = 0;
    for (const Tile& t : tiles) pixels += double(t.argb.width()) * t.argb.height();
    const std::string before = LoadText();
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        double bytes = 0;
        for (int r = 0; r < Runs(); ++r) {
            Spans spans;
            bytes = pass(spans);
            if (bytes <= 0) return state.SkipWithError("encoding failed");
            wall.push_back(spans.wall);
            cpu.push_back(spans.cpu);
        }
        state.SetIterationTime(Median(wall));
        state.counters["cpu_ms"] = Median(cpu) * 1e3;
        state.counters["out_MB"] = bytes / 1e6;
        state.counters["in_MB_per_s"] = pixels * 3 / 1e6 / Median(wall);
        state.counters["tiles"] = double(tiles.size());
        state.counters["runs"] = Runs();
    }
    std::printf("%s: load average %s before, %s after\n", name, before.c_str(), LoadText().c_str());
}

void BM_TilePng(benchmark::State& state) {
    // Every tile read back first, outside the timed passes.
    QImage band;
    for (const Tile& t : Tiles()) {
        QByteArray bytes;
        Sink keep(&bytes);
        PngRowWriter png;
        Spans unused;
        if (!EncodeOurs(t, png, keep, band, unused)) return state.SkipWithError("encoding failed");
        QImage back;
        if (!back.loadFromData(bytes, "PNG") ||
            back.convertToFormat(QImage::Format_ARGB32_Premultiplied) != t.argb)
            return state.SkipWithError(("pixels differ after a round trip: " + t.name).c_str());
    }
    PngRowWriter png;  // one a thread, kept from tile to tile, as in the batch
    Measure(state, "BM_TilePng", [&](Spans& spans) {
        double bytes = 0;
        for (const Tile& t : Tiles()) {
            Sink sink;
            if (!EncodeOurs(t, png, sink, band, spans)) return 0.0;
            bytes += double(sink.bytes);
        }
        return bytes;
    });
}

void BM_TilePng_peer(benchmark::State& state) {
    std::vector<unsigned char> row, out;
    QImage band;
    Measure(state, "BM_TilePng_peer", [&](Spans& spans) {
        double bytes = 0;
        for (const Tile& t : Tiles()) bytes += double(EncodePeer(t, row, out, band, spans));
        return bytes;
    });
}

}  // namespace

BENCHMARK(BM_TilePng)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilePng_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
