// AArch64 code analysis speed on the SQLite amalgamation compiled for AArch64
// (bench/inputs/sqlite-a64.sh builds it once into the build folder's bench/;
// QUARRIN_A64_BENCH_FILE names another file): Mpu::Analysis over every
// executable section (the walk on the simulator and the section listing),
// the reader already open, beside aarch64-linux-gnu-objdump -d FILE >/dev/null.
// Each figure is the median of 5 timed runs after one warm-up. Counters:
// instruction words simulated per second (the peer's rate is the same word
// count over its time), the ratio to the peer (target: at least 1), the peak
// RSS, and the sections whose analysis logged a code other than 0 or threw.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logging/log.h"
#include "aarch64/mpu_aarch64_elf_images.h"
#include "platform/process.h"
#include "tool_run.h"
#include "zp_error.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 6;  // one warm-up, five timed

const std::string& Input() {
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_A64_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-a64.so", QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-a64.sh");
    }();
    return path;
}

// The analyser with a count of the words it hands to the simulator.
class CountingA64 : public A64OpenedElf::Mpu_AArch64Images {
public:
    using Mpu_AArch64Images::Mpu_AArch64Images;
    uint32_t Step(uint64_t address, const uint8_t* bytes) override {
        ++steps;
        return Mpu_AArch64::Step(address, bytes);
    }
    uint64_t steps = 0;
};

struct Opened : A64OpenedElf {
    CountingA64* counting = nullptr;
    explicit Opened(const std::string& path) : A64OpenedElf(path) {
        auto owned = std::make_unique<CountingA64>(reader.get());
        counting = owned.get();
        mpu = counting;
        reader->m_mpu = std::move(owned);
        counting->SetMemory();
    }
};

uint64_t gWords = 0;  // words of the last analysis, the peer's numerator

void BM_A64Analysis(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-a64.sh failed)");
    std::vector<double> times;
    int sections = 0, failed = 0, thrown = 0, noSymbols = 0;
    size_t records = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            Opened opened(file);
            int logged = 0, bad = 0, unlabelled = 0;
            qlog::SetTestSink([&](int, std::string_view m) {
                if (m.find("Mpu::Analysis() nRet=") == std::string_view::npos) return;
                ++logged;
                if (m.find("Mpu::Analysis() nRet=0 ") != std::string_view::npos) return;
                // A section without any symbol (.plt) has no symbol list.
                if (m.find("nRet=ZEPSymLibException::EC_LABEL ") != std::string_view::npos) {
                    ++unlabelled;
                    return;
                }
                ++bad;
                if (run == 0) std::fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
            });
            auto t0 = std::chrono::steady_clock::now();
            try {
                opened.mpu->Analysis();
                // The analysis leaves the section listing to its first read:
                // read it here, so that the figure still holds both.
                uint64_t first = 0, last = 0;
                opened.mpu->GetProgramAddressRange(first, last);
            } catch (const ZEPSymLibException&) {
                ++thrown;
            }
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            qlog::ResetForTest();
            sections = static_cast<int>(opened.CodeRegions().size());
            failed = bad + (sections - logged);
            noSymbols = unlabelled;
            gWords = opened.counting->steps;
            ZpArray<Zp_CallInf>* out = nullptr;
            opened.mpu->GetCallInf(out, true);
            records = out ? static_cast<size_t>(out->GetSize()) : 0;
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["words"] = static_cast<double>(gWords);
    state.counters["words_per_s"] = static_cast<double>(gWords) / MedianAfterWarmUp(times);
    state.counters["records"] = static_cast<double>(records);
    state.counters["sections"] = sections;
    state.counters["sections_no_symbols"] = noSymbols;
    state.counters["sections_failed"] = failed;  // must be 0
    state.counters["thrown"] = thrown;          // must be 0
    state.counters["peak_rss_mib"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    if (failed || thrown) state.SkipWithError("a section did not analyse with 0");
}

void BM_A64Analysis_peer(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-a64.sh failed)");
    std::vector<double> times;
    double peak = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const ToolRun r = RunToolQuietly({"aarch64-linux-gnu-objdump", "-d", file});
            if (!r.ok) return state.SkipWithError("aarch64-linux-gnu-objdump -d failed");
            times.push_back(r.seconds);
            peak = std::max(peak, r.peakMb);
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    if (gWords) state.counters["words_per_s"] = static_cast<double>(gWords) / MedianAfterWarmUp(times);
    // A spawned child's peak counts the parent's pages, so GNU time, small
    // itself, measures objdump's own.
    const std::string rss = std::string(QUARRIN_BENCH_CACHE) + "/sqlite-a64.objdump-rss.txt";
    if (RunToolQuietly({"/usr/bin/time", "-f", "%M", "-o", rss, "aarch64-linux-gnu-objdump", "-d", file}).ok) {
        std::ifstream in(rss);
        double kib = 0;
        if (in >> kib) peak = kib / 1024.0;
    }
    state.counters["peak_rss_mib"] = peak;
}

}  // namespace

// Ours first: the peer's rate is our word count over its time.
BENCHMARK(BM_A64Analysis)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A64Analysis_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
