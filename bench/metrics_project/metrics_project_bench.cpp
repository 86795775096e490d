// The project metrics of one build (MetricsManager::GetAllDataP(0): line
// tables, every function's disassembly, the class walk) on the Thumb-2 image
// of bench/inputs/build-thumb-image.sh, once its symbols are loaded (Open +
// StartAnalysis, not timed); QUARRIN_METRICS_BENCH_FILE names another ELF
// file. Peer: arm-none-eabi-objdump -d of the same file, as bench_arm_decode
// runs it. Each figure is the median of 5 timed runs after one warm-up; the
// ratio to objdump is a counter (target: at most 1.0), the first (cold) run
// another.
#include <benchmark/benchmark.h>

#include "bench/tool_run.h"
#include "views/kits/metrics/metrics_manager.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 6;  // one warm-up, five timed

const std::string& Input() {
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_METRICS_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "thumb-image.elf", QUARRIN_SOURCE_DIR "/bench/inputs/build-thumb-image.sh");
    }();
    return path;
}

double gPeerSeconds = 0;

void BM_MetricsProject_peer(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/build-thumb-image.sh failed)");
    std::vector<double> times;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const ToolRun r = RunToolQuietly({"/usr/bin/arm-none-eabi-objdump", "-d", file});
            if (!r.ok) return state.SkipWithError("arm-none-eabi-objdump failed");
            times.push_back(r.seconds);
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    gPeerSeconds = MedianAfterWarmUp(times);
}

void BM_MetricsProject(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/build-thumb-image.sh failed)");
    ZpRegisterStandardReaders();
    CZpProgram& program = ZPManager::Instance().Analysed();
    try {
        program.Open(file);
        program.StartAnalysis(false);
    } catch (...) {
        return state.SkipWithError("the image could not be loaded");
    }
    std::vector<double> times;
    std::int64_t instructions = 0, lines = 0, functions = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            MetricsManager manager;
            const auto t0 = std::chrono::steady_clock::now();
            const ProjectMetrics* data = manager.GetAllDataP(0);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            if (!data) return state.SkipWithError("no metrics");
            instructions = (*data)[26].value[0];
            lines = (*data)[25].value[0];
            functions = (*data)[6].value[0];
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    program.Close();
    const double seconds = MedianAfterWarmUp(times);
    // The first count disassembles every function; later ones find the reader's listing.
    state.counters["first_run_ms"] = times.empty() ? 0 : times.front() * 1000;
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["line_entries"] = static_cast<double>(lines);
    state.counters["methods"] = static_cast<double>(functions);
    if (gPeerSeconds > 0) state.counters["x_objdump"] = seconds / gPeerSeconds;  // target: at most 1.0
}

}  // namespace

// objdump runs first so that the metrics can report their ratio to it.
BENCHMARK(BM_MetricsProject_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetricsProject)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
