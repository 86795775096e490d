// The ELF reader from construction through the address map on a program of
// 100k functions (gcc -O0, no debugging information), against readelf -sW
// of the same file. Memory is reported for one construction run in a forked
// child: its peak RSS (code pages and the benchmark library included) and
// the growth of its peak over the RSS it started from. The reader's
// teardown is timed apart.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/tool_run.h"
#include "mpu.h"
#include "zp_elf_dwarf.h"

namespace {

class PlainMpu : public Mpu {
public:
    explicit PlainMpu(MpuReader* r) : Mpu(r) {}
    bool MakeDisAssembleData(const std::u16string&) override { return true; }
};

const std::string& Program() {
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_ELF_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "gen-100k.elf",
                                QUARRIN_SOURCE_DIR "/bench/inputs/gen-100k-functions.sh");
    }();
    return path;
}

// The reader with its string-id maps, which it only points to.
struct Built {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> reader;
};

std::unique_ptr<Built> BuildAddressMap(const std::string& path) {
    auto b = std::make_unique<Built>();
    b->reader = std::make_unique<CZpElfDwarf>(path);
    CZpElfDwarf& r = *b->reader;
    r.SetStrIdMaps(&b->types, &b->names, &b->attrs, &b->paths);
    r.PreAnalysis();
    r.MakeMpuClass();
    r.MakeSecSymNode();
    r.ReadSymtabSection();
    r.MakeAddrSymIdBiMap();
    return b;
}

// A /proc/self/status field in KiB, -1 when missing.
long StatusKib(const char* field) {
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':') kib = std::atol(line + n + 1);
        std::fclose(f);
    }
    return kib;
}

struct ChildMemory {
    double peakMib = -1;
    double growthMib = -1;
    double freshMs = -1;  // the construction's time on memory no run touched before
};

// One construction in a forked child. The child's high-water mark is reset
// first (clear_refs 5) so that it starts from the RSS it inherited; its
// time includes the first touch of every page, as in a fresh process.
ChildMemory MeasureInChild(const std::string& path) {
    ChildMemory m;
    std::array<long, 3> v{};  // RSS at the start, high-water mark, microseconds
    const bool got = RunInChild(v, [&](std::array<long, 3>& r) {
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        r[0] = StatusKib("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        const std::unique_ptr<Built> built = BuildAddressMap(path);
        r[2] = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        r[1] = StatusKib("VmHWM");
    });
    if (got && v[0] > 0 && v[1] >= v[0]) {
        m.peakMib = v[1] / 1024.0;
        m.growthMib = (v[1] - v[0]) / 1024.0;
        m.freshMs = v[2] / 1000.0;
    }
    return m;
}

void BM_ElfReaderToAddressMap(benchmark::State& state) {
    const std::string& path = Program();
    if (path.empty()) {
        state.SkipWithError("no input program");
        return;
    }
    ZpMpuFactoryTable().at(kZpEmX86_64).make = [](CZpElfDwarf* r) {
        return std::unique_ptr<Mpu>(new PlainMpu(r));
    };
    // Forked before any timed run, so the child's heap holds no freed
    // pages of earlier runs that it could reuse without a fault.
    static const ChildMemory mem = MeasureInChild(path);
    size_t labels = 0;
    // The reader's teardown is not part of the construction; it is timed
    // apart and reported as a counter.
    double teardown = 0;
    for (auto _ : state) {
        std::unique_ptr<Built> built = BuildAddressMap(path);
        state.PauseTiming();
        labels = built->reader->m_labels.size();
        const auto t0 = std::chrono::steady_clock::now();
        built.reset();
        teardown += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    state.counters["teardown_ms"] = teardown / static_cast<double>(state.iterations());
    const double fileMib = std::filesystem::file_size(path) / 1048576.0;
    state.counters["labels"] = static_cast<double>(labels);
    state.counters["file_mib"] = fileMib;
    state.counters["peak_rss_mib"] = mem.peakMib;
    state.counters["growth_mib"] = mem.growthMib;
    state.counters["growth_per_file"] = mem.growthMib / fileMib;
    state.counters["fresh_ms"] = mem.freshMs;
}
BENCHMARK(BM_ElfReaderToAddressMap)->Unit(benchmark::kMillisecond);

void BM_ElfReaderToAddressMap_peer(benchmark::State& state) {
    const std::string& path = Program();
    if (path.empty()) {
        state.SkipWithError("no input program");
        return;
    }
    const std::string cmd = "readelf -sW '" + path + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("readelf failed");
    state.counters["peak_rss_mib"] = RunToolQuietly({"readelf", "-sW", path}).peakMb;
}
BENCHMARK(BM_ElfReaderToAddressMap_peer)->Unit(benchmark::kMillisecond);

}  // namespace
