// The program view on a 40,000-line C file at 1920 x 1080, offscreen, beside
// QPlainTextEdit doing the same in the same run: the load, the first paint
// and 200 page steps (targets: load <= 1.0 x the peer's, first paint <= 1 s,
// median step <= 16 ms). Then MIX paging through the objdump that
// bench_x86_64_analysis builds (median step <= 16 ms), when it is there.
// The first paint grabs a new picture; each step repaints into one kept
// frame, as a shown window repaints its backing store: a fresh 8 MB picture
// per step cost up to 30 ms of page faults beside the analysed build alone.
#include "shell/main_frm.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/text_window.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 3;
    static char name[] = "bench", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    new QApplication(argc, argv);
    // Font database and resources once, outside every timing.
    const fs::path small = fs::temp_directory_path() / "quarrin-bench-warm.c";
    std::ofstream(small) << "int x;\n";
    MainTbl table;
    table.Init(nullptr);
    CMWinView view(QString::fromStdString(small.string()));
    view.mainTable = &table;
    view.resize(400, 300);
    view.OnUpdate();
    view.grab();
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("int x;"));
    edit.grab();
}

const std::string& BigSource() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "quarrin-bench-40000.c";
        std::ofstream out(p);
        for (int i = 0; i < 40000; ++i)
            out << (i % 10 == 0 ? "/* block " : "    int v") << i << (i % 10 == 0 ? " */\n" : " = f(v, 3); // x\n");
        return p.string();
    }();
    return path;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ProgramViewKind1(benchmark::State& state) {
    EnsureApp();
    MainTbl table;
    table.Init(nullptr);
    const QString file = QString::fromStdString(BigSource());  // written once, outside the timing
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CMWinView view(file);
        view.mainTable = &table;
        view.resize(1920, 1080);
        view.OnUpdate();
        const auto t1 = Clock::now();
        view.grab();
        const auto t2 = Clock::now();
        QPixmap frame(view.size());
        std::vector<double> steps;
        for (int i = 0; i < 200; ++i) {
            const auto s = Clock::now();
            view.OnCommand(32884);
            view.render(&frame);
            steps.push_back(Ms(Clock::now() - s));
        }
        state.counters["load_ms"] = Ms(t1 - t0);
        state.counters["first_paint_ms"] = Ms(t2 - t1);
        state.counters["median_step_ms"] = Median(steps);
        table.ctrl->ReleaseTblOfFile(BigSource(), "");
    }
}

void BM_PlainTextEditPeer(benchmark::State& state) {
    EnsureApp();
    const std::string file = BigSource();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QPlainTextEdit edit;
        edit.resize(1920, 1080);
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        edit.setPlainText(QString::fromStdString(text));
        const auto t1 = Clock::now();
        edit.grab();
        const auto t2 = Clock::now();
        QPixmap frame(edit.size());
        std::vector<double> steps;
        for (int i = 0; i < 200; ++i) {
            const auto s = Clock::now();
            edit.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            edit.render(&frame);
            steps.push_back(Ms(Clock::now() - s));
        }
        state.counters["load_ms"] = Ms(t1 - t0);
        state.counters["first_paint_ms"] = Ms(t2 - t1);
        state.counters["median_step_ms"] = Median(steps);
    }
}

void BM_MixPagingObjdump(benchmark::State& state) {
    EnsureApp();
    const std::string objdump = std::string(QUARRIN_OBJDUMP_CACHE) + "/build/binutils/objdump";
    if (!fs::exists(objdump)) {
        state.SkipWithError("run bench_x86_64_analysis first: it builds the objdump this pages through");
        return;
    }
    ZpRegisterStandardReaders();
    CZpProgram& build = ZPManager::Instance().Analysed();
    build.Open(objdump);
    build.StartAnalysis(false);
    MainTbl table;
    table.Init(nullptr);
    table.text = QString::fromStdString(table.programs[0]->Tag());
    // From the first instruction of objdump.c, the largest source: the
    // program's lowest address lies in start-up code without a line table.
    std::string recorded;
    ListingSrcInfo info;
    if (!table.programs[0]->GetDSrcNameFromFileName("objdump.c", recorded) ||
        table.programs[0]->GetDSrcInfo(recorded, info) != 0) {
        state.SkipWithError("objdump.c has no line table in the build");
        build.Close();
        return;
    }
    for (auto _ : state) {
        ProgTbl* t = table.ctrl->OpenTblOfAdr(info.low, 2, false, table.programs[0]->Tag(), true);
        if (!t || t->FileName().empty()) {
            state.SkipWithError("objdump.c's first instruction has no local source");
            break;
        }
        CMWinView view(QString::fromStdString(t->FileName() + "@@" + table.programs[0]->Tag()));
        view.mainTable = &table;
        view.resize(1920, 1080);
        view.OnUpdate();
        view.OnCommand(32895);
        view.grab();
        QPixmap frame(view.size());
        std::vector<double> steps;
        for (int i = 0; i < 200; ++i) {
            const auto s = Clock::now();
            view.OnCommand(32884);
            view.render(&frame);
            steps.push_back(Ms(Clock::now() - s));
        }
        state.counters["median_step_ms"] = Median(steps);
        state.counters["max_step_ms"] = *std::max_element(steps.begin(), steps.end());
        // How far the paging got: the rows loaded and the top row at the end.
        state.counters["rows"] = view.Viewer()->TextWindow()->GetLineCount();
        state.counters["top"] = view.Viewer()->TextWindow()->GetTopLine();
        state.counters["by_identifier"] = t->PathId() != 0;  // which mixed-page rule applies
        // Every instruction of the loaded pages is in the mixed rows, also
        // those gcc gives line 0 (counted beside).
        std::set<std::uint64_t> mixed;
        for (const TblMixPage& page : t->MixPages())
            for (const TblMixLine& row : page.rows)
                if (row.kind == 4) mixed.insert(row.address);
        int missing = 0, lineZero = 0;
        for (const TblAsmPage& page : t->AsmPages())
            for (const TblAsmLine& row : page.rows) {
                missing += !mixed.count(row.address);
                std::string source;
                std::uint64_t id = 0;
                int number = -1;
                if (table.ctrl->GetSrcLineOfAdr(row.address, source, id, number, t->Tag(), 128, false) == 0 &&
                    number == 0)
                    ++lineZero;
            }
        state.counters["asm_rows_not_in_mix"] = missing;
        state.counters["line_0_rows"] = lineZero;
    }
    build.Close();
}

}  // namespace

// Medians of five runs each.
BENCHMARK(BM_ProgramViewKind1)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditPeer)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixPagingObjdump)->Iterations(1)->Unit(benchmark::kMillisecond);
