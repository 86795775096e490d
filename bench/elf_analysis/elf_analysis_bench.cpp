// The ELF reader's whole analysis on the SQLite amalgamation built with -O2
// -gdwarf-4 for ARM Thumb and x86-64 (bench/inputs/sqlite-elf.sh builds them
// once into the build folder's bench/): Open + StartAnalysis through the
// program object, fresh, with the machine's real analyser, beside
// `readelf --debug-dump=info,line FILE` and `objdump -d FILE` on the same
// file. Every run is a child process of its own, so that its peak RSS is its
// own; the symbol phase (up to the common steps) and the code analysis are
// reported apart. Median of the timed runs after one warm-up. Targets: the
// symbol phase faster than readelf, peak RSS under 8 x the file size; on
// x86-64 the analyser runs objdump itself, so there the whole is set against
// readelf plus objdump.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "logging/log.h"
#include "platform/process.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 4;  // one warm-up, three timed

std::string Input(const char* name) {
    return CachedBenchInput(QUARRIN_BENCH_CACHE, name, QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-elf.sh");
}

struct Run {
    bool ok = false;
    double total = 0, symbols = 0, code = 0;
    double peakMb = 0;
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A peer tool with its output thrown away.
Run Tool(const std::vector<std::string>& argv) {
    const ToolRun t = RunToolQuietly(argv);
    Run run;
    run.ok = t.ok;
    run.total = t.seconds;
    run.peakMb = t.peakMb;
    return run;
}

// Our analysis in a child: the phases from the driver's log lines.
Run Analyse(const std::string& file) {
    Run run;
    std::array<double, 3> got = {-1, 0, 0};
    rusage ru{};
    const bool read = RunInChild(got, [&](std::array<double, 3>& out) {
        using clock = std::chrono::steady_clock;
        clock::time_point once{}, common{}, calls{}, marked{};
        qlog::SetTestSink(
            [&](int, std::string_view m) {
                if (m.find("[SYM] StartAnalysis_Once") != std::string_view::npos) once = clock::now();
                if (m.find("[SYM] StartAnalysis_Common") != std::string_view::npos) common = clock::now();
                if (m.find("[SYM] GetNCallInf") != std::string_view::npos) calls = clock::now();
                if (m.find("[SYM] ModifyDetectedNode") != std::string_view::npos) marked = clock::now();
            },
            kLogInfo);
        try {
            ZpRegisterStandardReaders();
            const auto t0 = clock::now();
            CZpProgram program;
            program.Open(file);
            const auto opened = clock::now();
            program.StartAnalysis(false);
            const auto t1 = clock::now();
            out[0] = Seconds(t0, t1);
            // The opening and the fresh symbol steps; the analyser's own
            // preparation before them (its objdump run on x86-64) is left out.
            out[1] = Seconds(t0, opened) + Seconds(once, common);
            out[2] = Seconds(calls, marked);
        } catch (...) {
        }
    }, &ru);
    run.ok = read && got[0] >= 0;
    run.total = got[0];
    run.symbols = got[1];
    run.code = got[2];
    run.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return run;
}

struct Peers {
    double readelf = 0, objdump = 0;
};
Peers gPeers[2];

void BM_Tools(benchmark::State& state, const char* name, int slot) {
    const std::string file = Input(name);
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    std::vector<double> readelf, objdump;
    double readelfMb = 0, objdumpMb = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            Run r = Tool({"readelf", "--debug-dump=info,line", file});
            Run o = Tool({"objdump", "-d", file});
            if (!r.ok || !o.ok) return state.SkipWithError("readelf or objdump failed");
            readelf.push_back(r.total);
            objdump.push_back(o.total);
            readelfMb = std::max(readelfMb, r.peakMb);
            objdumpMb = std::max(objdumpMb, o.peakMb);
        }
        state.SetIterationTime(MedianAfterWarmUp(readelf));
    }
    gPeers[slot] = {MedianAfterWarmUp(readelf), MedianAfterWarmUp(objdump)};
    state.counters["readelf_s"] = gPeers[slot].readelf;
    state.counters["objdump_s"] = gPeers[slot].objdump;
    state.counters["readelf_rss_mb"] = readelfMb;
    state.counters["objdump_rss_mb"] = objdumpMb;
}

void BM_Analysis(benchmark::State& state, const char* name, int slot) {
    const std::string file = Input(name);
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    std::vector<double> total, symbols, code;
    double peak = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            Run r = Analyse(file);
            if (!r.ok) return state.SkipWithError("the analysis failed (is the machine's analyser registered?)");
            total.push_back(r.total);
            symbols.push_back(r.symbols);
            code.push_back(r.code);
            peak = std::max(peak, r.peakMb);
        }
        state.SetIterationTime(MedianAfterWarmUp(total));
    }
    const double fileMb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["total_s"] = MedianAfterWarmUp(total);
    state.counters["symbols_s"] = MedianAfterWarmUp(symbols);
    state.counters["code_s"] = MedianAfterWarmUp(code);
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_x_file"] = fileMb > 0 ? peak / fileMb : 0;
    const Peers& p = gPeers[slot];
    if (p.readelf > 0) {
        state.counters["symbols_x_readelf"] = MedianAfterWarmUp(symbols) / p.readelf;
        state.counters["total_x_readelf_objdump"] = MedianAfterWarmUp(total) / (p.readelf + p.objdump);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Tools, thumb, "sqlite-thumb.elf", 0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Analysis, thumb, "sqlite-thumb.elf", 0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Tools, x86_64, "sqlite-x86_64.elf", 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Analysis, x86_64, "sqlite-x86_64.elf", 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
