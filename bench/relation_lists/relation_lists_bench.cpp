// Both relation lists over 100,000 generated pair records, offscreen at
// 1920 x 1080: load, fill and first paint (target 1 s), one page scroll step
// (target 16 ms), a header click that sorts all rows again (target 200 ms)
// and the CSV export of all rows (target 1 s). The names are the function
// names of bench/inputs/gen-100k-functions.sh, so that sorting and filtering
// compare real texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/tool_run.h"
#include "callgraph/callgraph_table.h"
#include "controls/treelist/treelist_widget.h"
#include "core/zep_state_machine.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

using namespace treelist;

QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_relation_lists";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return static_cast<QApplication*>(qApp);
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

std::vector<PairRelationRecord> Records(std::size_t count) {
    std::vector<std::uint64_t> names;
    ZpNodeList* functions = ZPManager::Instance().Analysed().GetNFunctionsNameIdUnique(0);
    if (functions)
        for (const ZpSymNode& f : *functions) names.push_back(f.nameId);
    if (names.empty()) return {};
    std::vector<PairRelationRecord> out(count);
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (std::size_t i = 0; i < count; ++i) {
        PairRelationRecord& r = out[i];
        r.first.key = i + 1;
        r.second.key = i + 1 + count;
        r.first.nameId = names[i % names.size()];
        r.second.nameId = names[(i * 7 + 1) % names.size()];
        r.first.symbolKind = r.second.symbolKind = 3;
        for (PairRelationSide* s : {&r.first, &r.second}) {
            s->functions1 = int(next() % 20);
            s->functions2 = s->functions1 + int(next() % 3 == 0);
            s->variables1 = int(next() % 10);
            s->variables2 = s->variables1;
        }
    }
    return out;
}

template <class View> void Run(benchmark::State& state) {
    App();
    static std::string input = CachedBenchInput(QUARRIN_BENCH_CACHE, "gen-100k.elf",
                                                QUARRIN_SOURCE_DIR "/bench/inputs/gen-100k-functions.sh");
    if (input.empty()) {
        state.SkipWithError("the benchmark's input program could not be built");
        return;
    }
    ZpRegisterStandardReaders();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    if (!b1.reader()) {
        b1.Open(input);
        b1.StartAnalysis(false);
    }
    ProjectMode = ZEP_MODE_ANALYZE;
    CCallGraphTable table;
    table.fileRelations = Records(100000);
    table.classRelations = table.fileRelations;
    const QString csv = QString::fromStdString((std::filesystem::temp_directory_path() / "bench_relation_lists.csv").string());
    double load = 0, scroll = 0, sort = 0, exportMs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        View view;
        view.resize(1920, 1080);
        view.OnInitialUpdate();
        view.DetailBox()->setChecked(true);
        view.show();
        QElapsedTimer t;
        t.start();
        std::any rebuilt = 0;
        view.OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
        view.ShowingList().Widget()->viewport()->repaint();
        load = Ms(t);
        CTreeListCtrl& list = view.ShowingList();
        t.restart();
        const int steps = 200;
        for (int i = 0; i < steps; ++i) {
            list.Send(WM_VSCROLL, 3 /* page down */, 0);
            list.Widget()->viewport()->grab();
        }
        scroll = Ms(t) / steps;
        t.restart();
        view.OnHeaderClick(7);
        list.Widget()->viewport()->repaint();
        sort = Ms(t);
        t.restart();
        view.WriteAllItemsCsv(csv);
        exportMs = Ms(t);
        rows = view.Records().size();
    }
    std::filesystem::remove(csv.toStdString());
    state.counters["rows"] = double(rows);
    state.counters["load_fill_paint_ms"] = load;
    state.counters["scroll_step_ms"] = scroll;
    state.counters["header_sort_ms"] = sort;
    state.counters["csv_ms"] = exportMs;
    std::printf("%s: %zu rows, load, fill and first paint %.1f ms (target 1000), scroll step %.2f ms (target 16), "
                "header click %.1f ms (target 200), CSV %.1f ms (target 1000)\n",
                View::staticMetaObject.className(), rows, load, scroll, sort, exportMs);
}

void BM_FileRelationList(benchmark::State& state) { Run<CFileRelListView>(state); }
void BM_ClassRelationList(benchmark::State& state) { Run<CClassRelListView>(state); }

BENCHMARK(BM_FileRelationList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassRelationList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
