// The x86-64 analyser on binutils' own objdump (built once from Debian's
// binutils-source tarball, -O2 -g -gdwarf-4, into a cache under the build
// folder): objdump --demangle -d into a file against our run from the
// analyser's construction (which runs that objdump) through the analysis and
// the stack size of every function row. Median of 5 warm runs each; the ratio,
// the listing's line count and the peak RSS are reported as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "mpu_x86_64/mpu_x86_64.h"
#include "platform/process.h"
#include "zp_elf_dwarf.h"

namespace fs = std::filesystem;

namespace {

const std::string kCache = QUARRIN_BENCH_CACHE;
const std::string kTarball = "/usr/src/binutils/binutils-2.40.tar.xz";

// The objdump to analyse; empty when it cannot be built here.
const std::string& Target() {
    // The static initialiser runs once per process, so both benchmarks share one answer. An empty
    // path is kept as well: a failed build is not tried again for the second benchmark, only by
    // the next process.
    static const std::string path = [] {
        const std::string objdump = kCache + "/build/binutils/objdump";
        // Only the file's existence is checked, so a change to the flags or the tarball below
        // takes effect once the cached objdump is deleted.
        if (fs::exists(objdump)) return objdump;
        if (!fs::exists(kTarball)) return std::string();
        fs::create_directories(kCache);
        // With set -e a failed cd ends the script before rm -rf can run in another folder.
        // Removing src and build clears what an interrupted build left, and --strip-components=1
        // drops the tarball's top folder so that ../src/configure is found. MAKEINFO=true puts the
        // no-op command true in place of the manual builder.
        const std::string script = "set -e; cd '" + kCache +
                                   "'; rm -rf src build; mkdir src build; tar -xJf '" + kTarball +
                                   "' -C src --strip-components=1; cd build; ../src/configure --disable-nls "
                                   "--disable-werror --disable-gdb --disable-gdbserver --disable-sim "
                                   "--disable-gprofng CFLAGS='-O2 -g -gdwarf-4' CXXFLAGS='-O2 -g -gdwarf-4' "
                                   "MAKEINFO=true >configure.log 2>&1; make -j$(nproc) MAKEINFO=true all-binutils "
                                   ">make.log 2>&1";
        std::fprintf(stderr, "building binutils' objdump into %s (once)\n", kCache.c_str());
        platform::ProcessResult r = platform::RunProcess({"/bin/sh", "-c", script});
        if (!r.Succeeded() || !fs::exists(objdump)) return std::string();
        return objdump;
    }();
    return path;
}

// Run times in seconds, the warm-up first. They are global because the second benchmark needs the
// first one's times and line count for its ratio and counters.
std::vector<double> gPeer, gOurs;
size_t gLines = 0;

constexpr int kRuns = 6;  // one warm-up, five timed

void BM_X86Analysis_peer(benchmark::State& state) {
    const std::string& target = Target();
    if (target.empty()) return state.SkipWithError("no binutils-source tarball or build failed");
    const std::string out = kCache + "/listing.txt";
    for (auto _ : state) {
        gPeer.clear();
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            platform::ProcessOptions o;
            o.out = platform::Output::ToFile(out);
            // The cached objdump is only the input here; the program being timed is the system's
            // own.
            platform::Process p = platform::Process::Start({"/usr/bin/objdump", "--demangle", "-d", target}, o);
            platform::ProcessResult r;
            p.Wait(std::chrono::milliseconds(-1), &r);
            gPeer.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(MedianAfterWarmUp(gPeer));
    }
    // Counted after the timed loop, so reading the listing back adds nothing to the peer's time.
    std::ifstream in(out);
    gLines = static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    state.counters["lines"] = static_cast<double>(gLines);
}

void BM_X86Analysis(benchmark::State& state) {
    const std::string& target = Target();
    if (target.empty()) return state.SkipWithError("no binutils-source tarball or build failed");
    Mpu_Generic::SetDumperSetting("objdump", "/usr/bin/objdump");
    // Declared before the reader, which is given their addresses, so they are destroyed after it.
    CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
    // The reader is opened once, outside the timed runs, and its cost is reported apart as
    // reader_open_s; the ratio leaves it out.
    auto t0 = std::chrono::steady_clock::now();
    CZpElfDwarf reader(target);
    reader.SetStrIdMaps(&types, &names, &attrs, &paths);
    reader.SetPreferDebugInfo(false);
    reader.PreAnalysis();
    reader.MakeSecSymNode();
    reader.ReadSymtabSection();
    reader.MakeAddrSymIdBiMap();
    state.counters["reader_open_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    size_t rows = 0;
    for (auto _ : state) {
        gOurs.clear();
        for (int run = 0; run < kRuns; ++run) {
            auto t1 = std::chrono::steady_clock::now();
            // A new analyser for each run, so that its construction is timed every time. It is
            // destroyed after the time is taken.
            X86_64::Mpu_X86_64 mpu(&reader);
            mpu.MakeDisAssembleData(std::u16string(target.begin(), target.end()));
            ZpArray<Zp_CallInf>* ci = nullptr;
            mpu.GetCallInf(ci, true);
            // Reset for each run, so func_rows is the count of one run and not the sum of six.
            rows = 0;
            int64_t total = 0;
            if (ci)
                for (const Zp_CallInf& c : *ci)
                    if (c.kind == ZCK_FUNC) {
                        total += mpu.GetFuncStackSize(c.fromNode);
                        ++rows;
                    }
            // Keeps the compiler from dropping the stack size calls, whose sum is not used
            // otherwise.
            benchmark::DoNotOptimize(total);
            gOurs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
        }
        state.SetIterationTime(MedianAfterWarmUp(gOurs));
    }
    reader.SetPreferDebugInfo(true);
    // The setting is static and would outlive this benchmark, so the path set above is cleared.
    Mpu_Generic::SetDumperSetting("objdump", "");
    state.counters["func_rows"] = static_cast<double>(rows);
    const double peer = MedianAfterWarmUp(gPeer), ours = MedianAfterWarmUp(gOurs);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peer_median_s"] = peer;
    state.counters["ours_median_s"] = ours;
    // Below 1 our run is the faster: 3 s against the peer's 2 s gives 1.5. A peer median of 0
    // gives 0 instead of a division by zero.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;  // target: at most 1.5
    state.counters["lines"] = static_cast<double>(gLines);
    // Linux gives ru_maxrss in KiB, so 524288 becomes 512 MiB. It is the peak of this whole
    // process so far, reader included; RUSAGE_SELF leaves out the objdump child processes.
    state.counters["peak_rss_mib"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

// The figure of each is the median of its five timed runs; the peer runs first.
BENCHMARK(BM_X86Analysis_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// One iteration already holds all six runs, so the count is fixed at 1. UseManualTime reports the
// seconds given to SetIterationTime: a median of 1.25 s shows as 1250 ms.
BENCHMARK(BM_X86Analysis)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
