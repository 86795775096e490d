// The symbol database on the SQLite amalgamation built with -O2 -gdwarf-4
// for ARM Thumb and x86-64 (bench/inputs/sqlite-elf.sh, shared with the
// analysis benchmark): a fresh Open + StartAnalysis followed by the save, and
// Open + StartAnalysis with the database, each in a child process of its own
// so that its peak RSS is its own, beside `readelf --debug-dump=info FILE`.
// Median of the timed runs after one warm-up. Targets: the load under a
// quarter of readelf's time, its peak RSS no higher than the fresh run's,
// and the load at most 1.1 x the load without its checks: the peer is the
// same load from a program whose loader is built without them, each load
// in a program of its own, the two taking turns.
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
#include "zp_omf_database.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 4;   // one warm-up, three timed
constexpr int kPairs = 7;  // checked and unchecked loads in each run

std::string Input(const char* name) {
    return CachedBenchInput(QUARRIN_BENCH_CACHE, name, QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-elf.sh");
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Run {
    bool ok = false;
    double seconds = 0, save = 0, peakMb = 0;
};

Run Readelf(const std::string& file) {
    const ToolRun t = RunToolQuietly({"readelf", "--debug-dump=info", file});
    Run run;
    run.ok = t.ok;
    run.seconds = t.seconds;
    run.peakMb = t.peakMb;
    return run;
}

// One opening in a child: fresh with a save, or from the database.
Run Open(const std::string& file, const std::string& project, bool fromDatabase) {
    Run run;
    std::array<double, 2> got = {-1, 0};
    rusage ru{};
    const bool read = RunInChild(got, [&](std::array<double, 2>& out) {
        bool loaded = false;
        qlog::SetTestSink(
            [&](int, std::string_view m) {
                if (m.find("[SymEntry] LoadEntryData End") != std::string_view::npos) loaded = true;
            },
            kLogInfo);
        try {
            ZpRegisterStandardReaders();
            CZpProgram program;
            program.m_entryFolder = ZpUtf8ToUtf16(project);
            const auto t0 = std::chrono::steady_clock::now();
            program.Open(file);
            program.StartAnalysis(fromDatabase);
            const auto t1 = std::chrono::steady_clock::now();
            if (!fromDatabase) {
                program.SaveEntryData(project, file, true);
                out[1] = Seconds(t1, std::chrono::steady_clock::now());
            }
            if (!fromDatabase || loaded) out[0] = Seconds(t0, t1);
        } catch (...) {
        }
    }, &ru);
    run.ok = read && got[0] >= 0;
    run.seconds = got[0];
    run.save = got[1];
    run.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return run;
}

// One load by one of the two load programs: its seconds, -1 when it failed
// or did not load the database.
double LoadBy(const char* program, const std::string& file, const std::string& project) {
    platform::ProcessOptions options;
    options.err = platform::Output::ToDiscard();
    const platform::ProcessResult r = platform::RunProcess({program, file, project}, options);
    if (!r.Succeeded() || r.out.empty() || r.out.rfind("refused", 0) == 0) return -1;
    return std::strtod(r.out.c_str(), nullptr);
}

// The peer's loader must really be without the check: it loads a database
// whose manifest is gone, which the shipped loader refuses.
bool PeerIsUnchecked(const std::string& file, const std::string& project) {
    const fs::path manifest = fs::path(project) / (fs::path(file).filename().string() + ".zp.src") / zpdb::kManifestFile;
    const fs::path aside = manifest.string() + ".aside";
    std::error_code ec;
    fs::rename(manifest, aside, ec);
    if (ec) return false;
    const bool peerLoads = LoadBy(QUARRIN_LOAD_UNCHECKED, file, project) >= 0;
    const bool shippedRefuses = LoadBy(QUARRIN_LOAD_CHECKED, file, project) < 0;
    fs::rename(aside, manifest, ec);
    return !ec && peerLoads && shippedRefuses;
}

uint64_t FolderBytes(const std::string& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    return total;
}

void BM_Database(benchmark::State& state, const char* name) {
    const std::string file = Input(name);
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-elf.sh failed)");
    char tmpl[] = "/tmp/quarrin_dbbenchXXXXXX";
    if (!mkdtemp(tmpl)) return state.SkipWithError("no temporary folder");
    const std::string project = tmpl;
    std::vector<double> readelf, fresh, save, load, checked, unchecked;
    double freshMb = 0, loadMb = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const Run r = Readelf(file);
            const Run f = Open(file, project, false);
            const Run l = Open(file, project, true);
            if (!r.ok || !f.ok || !l.ok) {
                fs::remove_all(project);
                return state.SkipWithError("readelf, the analysis or the load failed");
            }
            readelf.push_back(r.seconds);
            fresh.push_back(f.seconds);
            save.push_back(f.save);
            load.push_back(l.seconds);
            // A load takes a few hundredths of a second: several pairs per
            // run, taking turns, so that neither has the warmer start.
            for (int k = 0; k < kPairs; ++k) {
                double c = -1, u = -1;
                if ((i * kPairs + k) % 2) {
                    u = LoadBy(QUARRIN_LOAD_UNCHECKED, file, project);
                    c = LoadBy(QUARRIN_LOAD_CHECKED, file, project);
                } else {
                    c = LoadBy(QUARRIN_LOAD_CHECKED, file, project);
                    u = LoadBy(QUARRIN_LOAD_UNCHECKED, file, project);
                }
                if (c < 0 || u < 0) {
                    fs::remove_all(project);
                    return state.SkipWithError("a load program failed or did not load the database");
                }
                checked.push_back(c);
                unchecked.push_back(u);
            }
            freshMb = std::max(freshMb, f.peakMb);
            loadMb = std::max(loadMb, l.peakMb);
        }
        state.SetIterationTime(MedianAfterWarmUp(load));
    }
    if (!PeerIsUnchecked(file, project)) {
        fs::remove_all(project);
        return state.SkipWithError("the peer's loader still checks the database");
    }
    state.counters["readelf_info_s"] = MedianAfterWarmUp(readelf);
    state.counters["fresh_s"] = MedianAfterWarmUp(fresh);
    state.counters["save_s"] = MedianAfterWarmUp(save);
    state.counters["load_s"] = MedianAfterWarmUp(load);
    state.counters["load_x_readelf"] = MedianAfterWarmUp(readelf) > 0 ? MedianAfterWarmUp(load) / MedianAfterWarmUp(readelf) : 0;  // target < 0.25
    state.counters["checked_load_s"] = MedianAfterWarmUp(checked);
    state.counters["unchecked_load_s"] = MedianAfterWarmUp(unchecked);
    state.counters["load_x_unchecked"] =
        MedianAfterWarmUp(unchecked) > 0 ? MedianAfterWarmUp(checked) / MedianAfterWarmUp(unchecked) : 0;  // target <= 1.1
    // The same by pairs, which the machine's other work sways less.
    std::vector<double> ratios;
    for (size_t k = 0; k < checked.size(); ++k) ratios.push_back(checked[k] / unchecked[k]);
    state.counters["load_x_unchecked_pairs"] = MedianAfterWarmUp(ratios);
    state.counters["fresh_rss_mb"] = freshMb;
    state.counters["load_rss_mb"] = loadMb;
    state.counters["folder_mb"] = static_cast<double>(FolderBytes(project)) / (1024.0 * 1024.0);
    fs::remove_all(project);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Database, thumb, "sqlite-thumb.elf")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Database, x86_64, "sqlite-x86_64.elf")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
