// A list run of the source analysis manager over binutils' bfd .c files with
// the real SourceScan (eight at a time, under the progress dialog), against
// `xargs -P 8 -n 1 sourcescan` over the same files. And the file selection
// dialog with 100,000 candidates: first paint, a refilter, a scroll step.
#include <benchmark/benchmark.h>

#include "framework/term_strings.h"
#include "framework/zep_application.h"
#include "platform/process.h"
#include "project/analyze_file_select_dlg.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "controls/list_ctrl_ex.h"
#include "controls/history.h"
#include "zp_program.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kCache = QUARRIN_BENCH_CACHE;
const std::string kTarball = "/usr/src/binutils/binutils-2.40.tar.xz";

void EnsureApp() {
    static ZepApplication* app = [] {
        static char name[] = "bench_source_analysis", platform[] = "-platform", offscreen[] = "offscreen";
        static char* argv[] = {name, platform, offscreen, nullptr};
        static int argc = 3;
        auto* a = new ZepApplication(argc, argv);
        InitQuarrinResources();
        return a;
    }();
    (void)app;
}

// bfd's .c files, unpacked once into the build folder; empty without the tarball.
const std::vector<std::string>& BfdFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f;
        const std::string root = kCache + "/src";
        if (!fs::exists(root + "/bfd")) {
            if (!fs::exists(kTarball)) return f;
            fs::create_directories(root);
            if (!platform::RunProcess({"tar", "-xJf", kTarball, "-C", root, "--strip-components=1", "binutils-2.40/bfd"})
                     .Succeeded())
                return f;
        }
        for (const auto& e : fs::directory_iterator(root + "/bfd"))
            if (e.is_regular_file() && e.path().extension() == ".c") f.push_back(e.path().string());
        std::sort(f.begin(), f.end());
        return f;
    }();
    return files;
}

void BM_ListRunOverBfd(benchmark::State& state) {
    EnsureApp();
    const auto& files = BfdFiles();
    if (files.empty()) {
        state.SkipWithError("no binutils sources");
        return;
    }
    auto& m = FunctionDiffManager::Instance();
    m.SetSourceScanProgram(QUARRIN_SOURCESCAN);
    ProjectManager::Instance().SetOptionForTest(132, 322, 0, QStringLiteral("/builds/two.elf"));
    ProjectManager::Instance().SetOption(176, 804, QStringLiteral("True"));
    m.ReadDiffOptions();
    GetFrameServices().resolveSourcePath = [](int, const QString& path, bool& cancel, int) {
        cancel = false;
        return path.section(QStringLiteral("@@"), 0, 0);
    };
    for (auto _ : state) {
        m.SourceList().clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::uint64_t id = CZpProgram::GetOrAddNameId(files[i].c_str());
            m.SourceList().push_back({id, id, {}, std::uint8_t(i % 2)});
        }
        if (!m.ReanalyzeAll(nullptr, false)) state.SkipWithError("run failed");
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ListRunOverBfd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ListRunOverBfd_peer(benchmark::State& state) {
    const auto& files = BfdFiles();
    if (files.empty()) {
        state.SkipWithError("no binutils sources");
        return;
    }
    const std::string list = kCache + "/bfd-files.txt";
    {
        std::ofstream out(list);
        for (const std::string& f : files) out << f << "\n";
    }
    for (auto _ : state) {
        const auto r = platform::RunProcess(
            {"sh", "-c", "xargs -P 8 -n 1 \"$0\" < \"$1\"", QUARRIN_SOURCESCAN, list});
        benchmark::DoNotOptimize(r.out.size());
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ListRunOverBfd_peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SelectDialog100k(benchmark::State& state) {
    EnsureApp();
    auto& grep = TheFileDeGrepSelection();
    grep = {};
    for (int i = 0; i < 100000; ++i) {
        const std::string text = "src/module" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".cs";
        ZpSymNode n;
        n.m_Id = std::uint64_t(i + 1);
        n.nameId = CZpProgram::GetOrAddNameId(text.c_str());
        grep.candidates.push_back({n, n});
    }
    double paint = 0, refilter = 0, scroll = 0;
    for (auto _ : state) {
        TheAnalyzeFileSelection() = {};
        QElapsedTimer t;
        t.start();
        AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
        dlg.show();
        (void)QTest::qWaitForWindowExposed(&dlg);
        dlg.grab();
        paint = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        dlg.FilterCombo()->setEditText(QStringLiteral("*file1*"));
        dlg.CandidateList()->viewport()->repaint();
        refilter = double(t.nsecsElapsed()) / 1e6;
        QScrollBar* bar = dlg.CandidateList()->verticalScrollBar();
        t.restart();
        for (int i = 0; i < 50; ++i) {
            bar->setValue(bar->value() + 1);
            dlg.CandidateList()->viewport()->repaint();
        }
        scroll = double(t.nsecsElapsed()) / 1e6 / 50;
        dlg.done(2);
    }
    state.counters["first_paint_ms"] = paint;
    state.counters["refilter_ms"] = refilter;
    state.counters["scroll_step_ms"] = scroll;
    grep = {};
}
BENCHMARK(BM_SelectDialog100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
