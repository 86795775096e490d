// The plain tree report view on a generated graph of 100,000 functions (the
// graph benchmarks' generator), offscreen at 1920 x 1080: the fill and first
// paint, one-page scroll steps, and ReportFull.html of every row.
// Targets: first paint <= 1 s, a scroll step <= 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <filesystem>
#include <memory>

#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "generated_call_graph.h"
#include "platform/temp.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/tagcloud_view.h"

namespace {

using Clock = std::chrono::steady_clock;
// Also sets the number of calls, three per function (300,000), and the row count in the printed
// line.
constexpr int kNodes = 100000;

// QApplication keeps references to argc and argv, so both are static and outlive it; the closing
// nullptr is not counted in argc. The application is created on the first call and never deleted.
QApplication& App() {
    static int argc = 3;
    static char name[] = "bench_tree_report", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        InitQuarrinResources();
        return a;
    }();
    return *app;
}

// Built on the first call and kept for the whole process, so its address stays valid for the view.
// Nodes go in before the edges, whose ends are ids of those nodes. The generator's default seed
// gives the same graph in each run.
CGraphAttribute& Graph() {
    static CGraphAttribute* graph = [] {
        auto* g = new CGraphAttribute;
        const bench::GeneratedCallGraph generated = bench::GenerateCallGraph(kNodes, 3 * kNodes);
        for (const auto& r : generated.nodes) {
            CGraphNode* n = g->newNode(r.id);
            n->kind = 0;
            n->nameId = r.id;
            n->symbolId1 = r.id;
        }
        for (const auto& c : generated.calls) g->addEdge(c.s, c.t, 0x2, true, 0x08);
        return g;
    }();
    return *graph;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_TreeReportView(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    // Getting the graph before the clock starts keeps the cost of building it out of the first
    // paint.
    CGraphAttribute& graph = Graph();
    for (auto _ : state) {
        auto start = Clock::now();
        auto view = std::make_unique<tagcloud_view>();
        view->resize(1920, 1080);
        view->InitialUpdate();
        view->show();
        ZEPNotify_TagCloudSelectParamFromCallGraph select;
        // The generated ids use bit 61 and, with i * 7919 at most 791,892,081, the low 30 bits, so
        // they leave bit 60 clear: 0x2000000000000000 would become 0x3000000000000000 here.
        select.impactKey = graph.nodes.begin()->first | (std::uint64_t(1) << 60);
        select.graphFile = QStringLiteral("/bench/影響グラフ.zep");
        select.impactGraph = &graph;
        std::any payload = select;
        view->OnZEPNotify(ZEPNotifyID(33), payload);
        QWidget* pane = view->firstTree.Widget()->viewport();
        // repaint() paints before it returns, where update() would only queue the work, so the
        // clock read next includes the painting.
        pane->repaint();
        const double firstPaint = Seconds(start);

        QScrollBar* bar = view->firstTree.Widget()->verticalScrollBar();
        const int steps = 200;
        start = Clock::now();
        for (int i = 0; i < steps; ++i) {
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
            pane->repaint();
        }
        // A mean over all the steps: 1.6 s for 200 would be 0.008 s, shown as 8 ms.
        const double step = Seconds(start) / steps;

        const auto folder = std::filesystem::temp_directory_path() / "bench_tree_report";
        std::filesystem::create_directories(folder);
        // The rows are gathered before the clock restarts, so building them is not timed as part
        // of the report.
        ZEPNotify_TagCloudSelectParam request;
        for (const auto& [key, node] : graph.nodes) {
            FullReportRow row;
            row.symbolId1 = node->symbolId1;
            row.graphKey = key;
            request.rows.push_back(row);
        }
        view->SetReportTitle(QString::fromStdString(folder.string()));
        start = Clock::now();
        view->WriteFullReport(request, [] { return false; });
        const double report = Seconds(start);

        state.SetIterationTime(firstPaint);
        state.counters["first_paint_s"] = firstPaint;
        state.counters["scroll_step_ms"] = step * 1000;
        state.counters["report_full_s"] = report;
        // file_size throws when the report is missing, and it has to run before the folder is
        // removed.
        state.counters["report_bytes"] = double(std::filesystem::file_size(folder / "ReportFull.html"));
        std::printf("tree report: first paint %.3f s (target 1), scroll step %.2f ms (target 16), "
                    "ReportFull.html of %d rows %.3f s\n",
                    firstPaint, step * 1000, kNodes, report);
        std::filesystem::remove_all(folder);
    }
}

BENCHMARK(BM_TreeReportView)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
