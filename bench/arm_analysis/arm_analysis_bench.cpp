// The ARM analyser on the SQLite amalgamation built as Thumb-2 for a
// Cortex-M4 (bench/inputs/sqlite-elf.sh builds it once into the build
// folder's bench/; QUARRIN_ARM_BENCH_FILE names another ARM ELF file): the
// whole Analysis (every function walked on the simulator, then listed) by a
// new analyser over a reader opened once, beside arm-none-eabi-objdump -d of
// the same file. Median of 3 timed runs after one warm-up each; instructions
// per second (our listed code lines, objdump's instruction lines) and the
// peak RSS are counters (target: at least objdump's rate). BM_ArmListing: the
// listing the analysis leaves to its first use, made by a comparison's open on
// one thread (build 1, beside build 2's reading) or two (build 2), timed alone
// after the analysis, median of 3 after one warm-up.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mpu_arm/mpu_arm.h"
#include "platform/process.h"
#include "tool_run.h"
#include "zp_elf_dwarf.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 4;  // one warm-up, three timed

const std::string& Input() {
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_ARM_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-thumb.elf", QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-elf.sh");
    }();
    return path;
}

std::vector<double> gPeer, gOurs;
double gPeerRate = 0;

// Our listing's code lines: data items are formatted with a dc directive.
size_t CountInstructions(const DasmListing& lines) {
    size_t n = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines.Text(i).substr(0, 2) != "dc") ++n;
    return n;
}

// objdump's instruction lines ("  addr:<TAB>code<TAB>mnemonic", data
// directives left out), counted by a pipe so that no listing is held here.
size_t PeerInstructions(const std::string& file) {
    const std::string script = "arm-none-eabi-objdump -d '" + file +
                               "' | grep -P '^ *[0-9a-f]+:\\t' | grep -cvP '\\t\\.(word|short|byte)\\t'";
    platform::ProcessResult r = platform::RunProcess({"/bin/sh", "-c", script});
    return static_cast<size_t>(std::strtoull(r.out.c_str(), nullptr, 10));
}

// First, while this process is still small: a spawned child's peak RSS
// starts from its parent's.
void BM_ArmAnalysis_peer(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    double peakMb = 0;
    for (auto _ : state) {
        gPeer.clear();
        for (int run = 0; run < kRuns; ++run) {
            const ToolRun r = RunToolQuietly({"arm-none-eabi-objdump", "-d", file});
            if (!r.ok) return state.SkipWithError("arm-none-eabi-objdump -d failed");
            gPeer.push_back(r.seconds);
            peakMb = std::max(peakMb, r.peakMb);
        }
        state.SetIterationTime(MedianAfterWarmUp(gPeer));
    }
    const size_t instructions = PeerInstructions(file);
    const double peer = MedianAfterWarmUp(gPeer);
    gPeerRate = peer > 0 ? static_cast<double>(instructions) / peer : 0;
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["insn_per_s"] = gPeerRate;
    state.counters["peak_rss_mib"] = peakMb;
}

// The file read up to its analysis, as an open reads it.
struct ReadFile {
    explicit ReadFile(const std::string& file) : reader(file) {
        reader.SetStrIdMaps(&types, &names, &attrs, &paths);
        reader.SetPreferDebugInfo(true);
        reader.PreAnalysis();
        reader.StartAnalysis(false);
    }
    bool registered = (ZpRegisterStandardReaders(), true);  // before the reader is made
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    CZpElfDwarf reader;
};

void BM_ArmAnalysis(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    ReadFile read(file);
    CZpElfDwarf& reader = read.reader;
    size_t rows = 0, instructions = 0;
    for (auto _ : state) {
        gOurs.clear();
        for (int run = 0; run < kRuns; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            Mpu_ARM mpu(&reader);
            mpu.Analysis();
            gOurs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            ZpArray<Zp_CallInf>* ci = nullptr;
            mpu.GetCallInf(ci, true);
            rows = ci ? static_cast<size_t>(ci->GetSize()) : 0;
            instructions = CountInstructions(mpu.m_lines);
        }
        state.SetIterationTime(MedianAfterWarmUp(gOurs));
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double ours = MedianAfterWarmUp(gOurs);
    const double rate = ours > 0 ? static_cast<double>(instructions) / ours : 0;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["insn_per_s"] = rate;
    state.counters["rate_vs_peer"] = gPeerRate > 0 ? rate / gPeerRate : 0;  // target: at least 1
    state.counters["peak_rss_mib"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_ArmListing(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    ReadFile read(file);
    CZpElfDwarf& reader = read.reader;
    ZpNodeList* functions = nullptr;
    reader.GetNFunctions(functions, true);
    const ZpSymNode* first = nullptr;
    for (const ZpSymNode& n : *functions)
        if (n.size != 0) {
            first = &n;
            break;
        }
    if (!first) return state.SkipWithError("no function with code");
    const ZpSymNode function = *first;
    std::vector<double> times;
    size_t lines = 0;
    for (auto _ : state) {
        times.clear();
        for (int run = 0; run < kRuns; ++run) {
            Mpu_ARM mpu(&reader);
            mpu.Analysis();
            mpu.SetListingThreads(static_cast<int>(state.range(0)));
            std::vector<std::string_view> texts;
            const auto t0 = std::chrono::steady_clock::now();
            mpu.FuncAsmTexts(function, texts);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            lines = mpu.m_lines.size();
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    const double t = MedianAfterWarmUp(times);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = t > 0 ? static_cast<double>(lines) / t : 0;
}

}  // namespace

BENCHMARK(BM_ArmListing)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArmAnalysis_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArmAnalysis)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
