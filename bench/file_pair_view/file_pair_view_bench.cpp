// The partial relation graph frame over a generated pair of source files,
// 2,000 symbols each (three functions to a variable) and 10,000 relations
// between them, at 1920 x 1080 offscreen. The upper pane holds the pair's
// graph laid out by vq (before the timed part); the lower pane is timed: the
// rebuild of notification 67 (copy, sort, column layout and first paint), 20
// scroll steps of one wheel event, and 20 mark changes (a press on a row,
// the sync to the upper pane and both panes painted), also split by whether
// the upper picture was kept or drawn again. Targets: rebuild <= 1 s; a
// scroll step and a mark change <= 16 ms (median and 95th percentile).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/view_bench.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/file_relation/file_relation_view2.h"
#include "views/file_relation/file_relation_view3.h"
#include "views/file_relation/tests/generated_pair.h"
#include "views/file_relation/tests/generated_pair_frame.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

namespace {

using view_bench::Clock;
using view_bench::Ms;
using view_bench::Report;
QApplication& App() { return view_bench::App("bench_file_pair_view"); }

constexpr int kSymbols = 2000, kRelations = 10000;
// Steps of each kind; a run stays short.
constexpr int kSteps = 20;
constexpr std::uint64_t kPair = 0x500000;

void BM_FilePairFrame(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    for (auto _ : state) {
        CCallGraphTable table;
        table.layoutSettings.program = QUARRIN_VQ;
        table.layoutSettings.output = [](int, const std::string&) {};
        MakeGeneratedPair(table, kPair, kSymbols, kRelations, 11);
        GeneratedPairFrame frame;
        frame.table = &table;
        if (!frame.OnCreateClient()) {
            state.SkipWithError("no panes");
            return;
        }
        frame.resize(1920, 1080);
        frame.show();
        QApplication::processEvents();
        std::any payload = GeneratedPairSelection(kPair);

        // The upper pane lays the pair out first (not timed).
        GeneratedPairGraph& upper = *frame.upper;
        QWidget& top = *frame.TopPane()->PaneWidget();
        const auto layout = Clock::now();
        upper.OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
        while (!(upper.ready() && table.LayoutRequestCount() == 0) && Ms(layout) < 300000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!upper.graphPresent) {
            state.SkipWithError("the pair was not laid out");
            return;
        }
        top.repaint();
        std::printf("%-24s %8.2f ms (vq, not timed; upper pane %d x %d, canvas %.0f x %.0f)\n", "upper pane layout",
                    Ms(layout), top.width(), top.height(), upper.m_fCanvasWidth, upper.m_fCanvasHeight);

        auto& pane = static_cast<file_relation_view3&>(*frame.BottomPane()->PaneWidget());
        const auto start = Clock::now();
        pane.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
        pane.repaint();
        const double first = Ms(start);
        state.counters["rebuild_ms"] = first;
        std::printf("%-24s %8.2f ms (%zu + %zu rows, pane %d x %d)\n", "rebuild and first paint", first,
                    pane.Model().rows[0].size(), pane.Model().rows[1].size(), pane.width(), pane.height());

        std::vector<double> steps;
        const QPointF at(400, 200);
        for (int i = 0; i < kSteps; ++i) {
            QWheelEvent wheel(at, pane.viewport()->mapToGlobal(at), {}, {0, i < kSteps / 2 ? -120 : 120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            const auto t = Clock::now();
            QApplication::sendEvent(pane.viewport(), &wheel);
            pane.repaint();
            steps.push_back(Ms(t));
        }
        Report(state, "scroll step", steps);

        std::vector<double> marks, kept, drawn;
        const FilePairModel& m = pane.Model();
        const int upperRenders = upper.RenderCount();
        // The upper picture's tiles, for the share a change draws again.
        const int tiles = file_relation_view::TileCount(upper.CachedPicture().size());
        for (int i = 0; i < kSteps; ++i) {
            const CGraphNode* row = m.rows[0][static_cast<std::size_t>(i % 10)];
            const QPointF p(row->x + 5, row->y + 5 - pane.verticalScrollBar()->value());
            QMouseEvent press(QEvent::MouseButtonPress, p, pane.viewport()->mapToGlobal(p), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, p, pane.viewport()->mapToGlobal(p), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            const int before = upper.RenderCount();
            const auto t = Clock::now();
            QApplication::sendEvent(pane.viewport(), &press);
            QApplication::sendEvent(pane.viewport(), &release);
            pane.repaint();
            top.repaint();
            marks.push_back(Ms(t));
            (upper.RenderCount() == before ? kept : drawn).push_back(marks.back());
        }
        Report(state, "mark change with sync", marks);
        // The changes whose marks lie outside the upper picture, and those that reach it.
        Report(state, "  upper picture kept", kept);
        Report(state, "  upper drawn again", drawn);
        std::printf("%-24s %d upper renders (%d tiles of %d drawn again), %d kept pictures; %d lower renders (%d of marks)\n",
                    "sync", upper.RenderCount() - upperRenders, upper.RedrawnTiles(), tiles, upper.KeptPictures(),
                    pane.RenderCount(), pane.MarkRenderCount());
    }
}
BENCHMARK(BM_FilePairFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
