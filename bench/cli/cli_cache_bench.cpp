// The PE reader's symbol database on Debian's mscorlib.dll: the analysis,
// its save (with the folder's size) and the load that replaces it (open and
// StartAnalysis with the database), against monodis listing the assembly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/tool_run.h"
#include "pecoff.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

const char* const kMscorlib = "/usr/lib/mono/4.5/mscorlib.dll";

// One set of id maps for one reader. The reader receives their addresses, so a Maps object has to
// be declared before its reader and outlive it.
struct Maps {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
};

// A project folder holding a copy of the assembly.
struct Project {
    std::string dir, object;
    Project() {
        char tmpl[] = "/tmp/bench_pecoffXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        object = dir + "/mscorlib.dll";
        std::error_code ec;
        fs::copy_file(kMscorlib, object, fs::copy_options::overwrite_existing, ec);
    }
    ~Project() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Prepares a reader up to the point where StartAnalysis can be called; the caller decides whether
// that analyses or loads. The returned reader still points into m.
std::unique_ptr<CZpPecoff> Open(Maps& m, const Project& p) {
    auto r = std::make_unique<CZpPecoff>(ZpUtf8ToUtf16(p.object));
    r->SetStrIdMaps(&m.types, &m.names, &m.attrs, &m.paths);
    r->SetSrcBuild(true);
    ZpFileStatus st;
    // The stamps come from the project's copy, which stays untouched between save and load, so the
    // saving and the loading reader are given equal ones.
    ZpGetFileStatus(p.object, st);
    r->SetEntryStamps(st, ZpFileStatus{});
    r->MakeEntryDataDir(ZpUtf8ToUtf16(p.dir), ZpUtf8ToUtf16(p.object));
    return r;
}

// On false the skip is already recorded, and the caller has only to return before it sets up a
// project.
bool Available(benchmark::State& state) {
    if (fs::exists(kMscorlib)) return true;
    state.SkipWithError("no mscorlib.dll (Debian package libmono-corlib4.5-cil)");
    return false;
}

void BM_PecoffAnalysis(benchmark::State& state) {
    if (!Available(state)) return;
    Project p;
    // Opening the reader and destroying it with its maps fall inside the timed body; copying the
    // assembly does not.
    for (auto _ : state) {
        Maps m;
        auto r = Open(m, p);
        r->StartAnalysis(false);
    }
}
BENCHMARK(BM_PecoffAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PecoffSave(benchmark::State& state) {
    if (!Available(state)) return;
    Project p;
    Maps m;
    auto r = Open(m, p);
    r->StartAnalysis(false);
    // The analysis is finished before the loop, so only the save is timed. The folder is measured
    // after it, counting regular files and not directories.
    for (auto _ : state) r->SaveEntryData();
    uint64_t bytes = 0, files = 0;
    for (const auto& e : fs::recursive_directory_iterator(r->EntryFolder()))
        if (e.is_regular_file()) {
            bytes += e.file_size();
            ++files;
        }
    state.counters["folder_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_PecoffSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PecoffLoad(benchmark::State& state) {
    if (!Available(state)) return;
    Project p;
    {
        // The inner block destroys the saving reader and its maps before timing starts, so the
        // load has to work from the files on disk with empty maps.
        Maps m;
        auto r = Open(m, p);
        r->StartAnalysis(false);
        r->SaveEntryData();
    }
    bool loaded = true;
    for (auto _ : state) {
        Maps m;
        auto r = Open(m, p);
        // true lets the reader use the saved database; the other calls in this file pass false to
        // force an analysis.
        r->StartAnalysis(true);
        // An unchanged entry after StartAnalysis is taken as proof of a load. One miss keeps the
        // flag false, and the result becomes an error instead of passing off an analysis time as a
        // load time.
        loaded = loaded && !r->IsEntryDataChanged();
    }
    if (!loaded) state.SkipWithError("the saved database was not loaded");
}
BENCHMARK(BM_PecoffLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PecoffLoad_peer(benchmark::State& state) {
    if (!Available(state)) return;
    if (std::system("command -v monodis >/dev/null 2>&1") != 0) {
        state.SkipWithError("monodis (Debian package mono-utils) is not installed");
        return;
    }
    for (auto _ : state) {
        const ToolRun run = RunToolQuietly({"monodis", kMscorlib});
        if (!run.ok) state.SkipWithError("monodis failed");
        // Reports the time measured by the tool run itself. It counts only because the
        // registration below asks for UseManualTime, so the two have to stay together.
        state.SetIterationTime(run.seconds);
    }
}
BENCHMARK(BM_PecoffLoad_peer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
