// SourceScan run once per .c file of binutils' bfd/, binutils/, gas/ and
// opcodes/, one after the other, as Quarrin runs it (a child process per
// file, output on a pipe), against one universal-ctags run over the same
// folders. Lines per second of both, the user+sys CPU time of the child
// processes (fairer than the wall clock on a loaded machine), and
// SourceScan's time on an empty file (the process start) are reported as
// counters. The spawn floor is a static program that does nothing, started
// once per file the same way: what any per-file analyser pays before its
// first byte. ctags' single run is measured against it, and SourceScan's
// time less the floor, taken beside each of its passes, is reported too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

const std::string kCache = QUARRIN_BENCH_CACHE;
const std::string kTarball = "/usr/src/binutils/binutils-2.40.tar.xz";
const char* const kFolders[] = {"bfd", "binutils", "gas", "opcodes"};

struct Corpus {
    std::string root;
    std::vector<std::string> files;  // sorted, relative to root
    size_t lines = 0;
};

// Unpacked once into the build folder; empty when the tarball is missing.
const Corpus& TheCorpus() {
    static const Corpus corpus = [] {
        Corpus c;
        const std::string root = kCache + "/src";
        if (!fs::exists(root + "/bfd")) {
            if (!fs::exists(kTarball)) return c;
            fs::create_directories(root);
            platform::ProcessResult r = platform::RunProcess(
                {"tar", "-xJf", kTarball, "-C", root, "--strip-components=1", "binutils-2.40/bfd",
                 "binutils-2.40/binutils", "binutils-2.40/gas", "binutils-2.40/opcodes"});
            if (!r.Succeeded()) return c;
        }
        for (const char* folder : kFolders)
            for (const auto& e : fs::recursive_directory_iterator(root + "/" + folder))
                if (e.is_regular_file() && e.path().extension() == ".c")
                    c.files.push_back(fs::relative(e.path(), root).string());
        std::sort(c.files.begin(), c.files.end());
        for (const std::string& f : c.files) {
            std::ifstream in(root + "/" + f, std::ios::binary);
            c.lines += static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
        }
        c.root = root;
        return c;
    }();
    return corpus;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User plus system time of all waited-for children so far.
double ChildCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ReportCpu(benchmark::State& state, double cpuSum, size_t lines)
{
    const double perRun = state.iterations() ? cpuSum / static_cast<double>(state.iterations()) : 0;
    state.counters["child_cpu_s"] = perRun;
    state.counters["lines_per_cpu_s"] = perRun > 0 ? static_cast<double>(lines) / perRun : 0;
}

bool RunOne(const std::vector<std::string>& argv, const std::string& folder) {
    platform::ProcessOptions options;
    options.workingFolder = folder;
    options.err = platform::Output::ToDiscard();
    platform::Process p = platform::Process::Start(argv, options);
    return p.Communicate().exited;
}

// Mean wall seconds of a ctags pass, which the floor benchmark relates to.
double g_ctagsSeconds = -1;

// One child per file, one after the other; false when one crashed.
bool PerFilePass(const Corpus& c, const std::string& program, double& seconds)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& f : c.files)
        if (!RunOne({program, f}, c.root)) return false;
    seconds = Seconds(std::chrono::steady_clock::now() - t0);
    return true;
}

// One pass, its wall seconds and its children's CPU time added to the sums.
bool TimedPerFilePass(const Corpus& c, const std::string& program, double& passSum, double& cpuSum)
{
    const double cpu0 = ChildCpuSeconds();
    double seconds = 0;
    if (!PerFilePass(c, program, seconds)) return false;
    cpuSum += ChildCpuSeconds() - cpu0;
    passSum += seconds;
    return true;
}

bool CtagsPass(const Corpus& c, double& seconds)
{
    std::vector<std::string> argv = {"ctags", "-R", "--languages=C", "--c-kinds=f", "--fields=+ne", "-f", "-"};
    for (const char* folder : kFolders) argv.emplace_back(folder);
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunOne(argv, c.root)) return false;
    seconds = Seconds(std::chrono::steady_clock::now() - t0);
    return true;
}

void BM_SourceScanPerFile(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    if (c.files.empty()) return state.SkipWithError("binutils-source tarball missing");
    const std::string empty = kCache + "/empty.c";
    std::ofstream(empty).close();
    double startSum = 0;
    int startRuns = 0;
    double cpuSum = 0;
    double passSum = 0;
    double floorSum = 0;
    for (auto _ : state) {
        if (!TimedPerFilePass(c, QUARRIN_SOURCESCAN, passSum, cpuSum)) return state.SkipWithError("sourcescan crashed");
        state.PauseTiming();
        // The floor right beside the pass, under the same machine load.
        double floor = 0;
        if (!PerFilePass(c, QUARRIN_SPAWN_FLOOR, floor)) return state.SkipWithError("floor program failed");
        floorSum += floor;
        for (int i = 0; i < 20; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            RunOne({QUARRIN_SOURCESCAN, empty}, kCache);
            startSum += Seconds(std::chrono::steady_clock::now() - t0);
            ++startRuns;
        }
        state.ResumeTiming();
    }
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(c.lines) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(c.files.size());
    state.counters["empty_file_ms"] = startRuns ? 1000.0 * startSum / startRuns : 0;
    ReportCpu(state, cpuSum, c.lines);
    const double beyond = (passSum - floorSum) / static_cast<double>(state.iterations());
    state.counters["sourcescan_less_floor_s"] = beyond;
    state.counters["sourcescan_less_floor_lines_per_s"] = beyond > 0 ? static_cast<double>(c.lines) / beyond : 0;
}
BENCHMARK(BM_SourceScanPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SourceScanPerFile_peer(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    if (c.files.empty()) return state.SkipWithError("binutils-source tarball missing");
    double cpuSum = 0;
    double passSum = 0;
    for (auto _ : state) {
        const double cpu0 = ChildCpuSeconds();
        double seconds = 0;
        if (!CtagsPass(c, seconds)) return state.SkipWithError("ctags failed");
        cpuSum += ChildCpuSeconds() - cpu0;
        passSum += seconds;
    }
    g_ctagsSeconds = passSum / static_cast<double>(state.iterations());
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(c.lines) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    ReportCpu(state, cpuSum, c.lines);
}
BENCHMARK(BM_SourceScanPerFile_peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The do-nothing program spawned once per corpus file, against ctags' mean
// pass from the benchmark above (a filtered run measures ctags first).
void BM_SourceScanSpawnFloor(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    if (c.files.empty()) return state.SkipWithError("binutils-source tarball missing");
    // Outside the timed loop.
    if (g_ctagsSeconds < 0 && !CtagsPass(c, g_ctagsSeconds)) return state.SkipWithError("ctags failed");
    double floorSum = 0;
    double cpuSum = 0;
    for (auto _ : state)
        if (!TimedPerFilePass(c, QUARRIN_SPAWN_FLOOR, floorSum, cpuSum))
            return state.SkipWithError("floor program failed");
    const double floor = floorSum / static_cast<double>(state.iterations());
    state.counters["floor_s"] = floor;
    state.counters["floor_ms_per_spawn"] = 1000.0 * floor / static_cast<double>(c.files.size());
    state.counters["ctags_over_floor"] = floor > 0 ? g_ctagsSeconds / floor : 0;
    ReportCpu(state, cpuSum, c.lines);
}
BENCHMARK(BM_SourceScanSpawnFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
