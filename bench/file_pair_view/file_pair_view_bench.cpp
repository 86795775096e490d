// The file pair pane over a generated pair of source files, 2,000 symbols
// each (three functions to a variable) and 10,000 relations between them,
// at 1920 x 1080 offscreen: the rebuild of notification 67 (copy, sort,
// column layout and first paint), 20 scroll steps of one wheel event, and
// 20 mark changes (a press on a row with the frame told and the canvas
// rendered again). Targets: rebuild <= 1 s; a scroll step and a mark change
// <= 16 ms (median and 95th percentile).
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
#include "shell/zep_notify_param.h"
#include "shell/zep_state_machine.h"
#include "views/file_relation/file_relation_view3.h"
#include "views/file_relation/tests/generated_pair.h"

namespace {

using view_bench::Clock;
using view_bench::Ms;
using view_bench::Report;
QApplication& App() { return view_bench::App("bench_file_pair_view"); }

constexpr int kSymbols = 2000, kRelations = 10000;
// Steps of each kind; a run stays short.
constexpr int kSteps = 20;
constexpr std::uint64_t kPair = 0x500000;

class CountingFrame : public FilePairFrame {
public:
    void ShowPairInRelationView(std::uint64_t, const std::vector<CGraphNode*>& a, std::uint64_t,
                                const std::vector<CGraphNode*>& b, bool) override {
        shown += a.size() + b.size();
    }
    void FocusNodeInRelationView(std::uint64_t) override { ++focused; }
    bool ShowFilePair(const ZEPNotify_FileRelReport&) override { return false; }
    std::size_t shown = 0, focused = 0;
};

void BM_FilePairPane(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    for (auto _ : state) {
        CCallGraphTable table;
        MakeGeneratedPair(table, kPair, kSymbols, kRelations, 11);
        file_relation_view3 pane(&table);
        CountingFrame frame;
        pane.partialFrame = &frame;
        pane.resize(1920, 1080);
        pane.show();
        QApplication::processEvents();
        ZEPNotify_FileRelationSelectParam p;
        p.pairKey = kPair;
        p.graphKey1 = 1;
        p.graphKey2 = 2;
        p.incoming = 1;
        std::any payload = p;
        const auto start = Clock::now();
        pane.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
        pane.repaint();
        const double first = Ms(start);
        state.counters["rebuild_ms"] = first;
        std::printf("%-24s %8.2f ms (%zu + %zu rows)\n", "rebuild and first paint", first,
                    pane.Model().rows[0].size(), pane.Model().rows[1].size());

        std::vector<double> steps;
        const QPointF at(400, 400);
        for (int i = 0; i < kSteps; ++i) {
            QWheelEvent wheel(at, pane.viewport()->mapToGlobal(at), {}, {0, i < kSteps / 2 ? -120 : 120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            const auto t = Clock::now();
            QApplication::sendEvent(pane.viewport(), &wheel);
            pane.repaint();
            steps.push_back(Ms(t));
        }
        Report(state, "scroll step", steps);

        std::vector<double> marks;
        const FilePairModel& m = pane.Model();
        for (int i = 0; i < kSteps; ++i) {
            const CGraphNode* row = m.rows[0][static_cast<std::size_t>(i % 40)];
            const QPointF p(row->x + 5, row->y + 5 - pane.verticalScrollBar()->value());
            QMouseEvent press(QEvent::MouseButtonPress, p, pane.viewport()->mapToGlobal(p), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, p, pane.viewport()->mapToGlobal(p), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            const auto t = Clock::now();
            QApplication::sendEvent(pane.viewport(), &press);
            QApplication::sendEvent(pane.viewport(), &release);
            pane.repaint();
            marks.push_back(Ms(t));
        }
        Report(state, "mark change", marks);
        std::printf("%-24s %zu rows told, %zu focus calls, %d renders, %d of marks\n", "frame", frame.shown, frame.focused,
                    pane.RenderCount(), pane.MarkRenderCount());
    }
}
BENCHMARK(BM_FilePairPane)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
