// The impact graph pane over a generated impact graph of 10,000 nodes and
// 30,000 calls (node threshold raised), opened from a layout vq made once,
// at 1920 x 1080 offscreen: time from the graph input to the first painted
// frame, then 200 pans of 40 px and 20 wheel steps, each frame timed. The
// peer in the same run is the call graph window on the same graph and
// layout, panned and zoomed alike. Targets: first paint <= 1 s, median step
// <= 16 ms, and at most 1.2 times the peer's median step.
#include <QFile>

#include <ctime>

#include "callgraph/callgraph_table.h"
#include "callgraph_view/laid_out_graph.h"
#include "generated_call_graph.h"
#include "platform/temp.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "view_bench.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

namespace {

using view_bench::Clock;
using view_bench::Ms;
// Measures the impact graph window and then the call graph window on one generated graph, built
// and laid out a single time by Graph(). The impact benchmark sends the window a notification,
// pumps events until the layout is ready and grabs the first frame, then times pans and wheel
// steps. The peer loads the same layout file directly and repeats the gestures. Each leaves its
// median step in a global, and the peer prints the ratio, so it has to run second.
constexpr std::uint64_t kKey = 1;

// CPU time of the calling thread: on a machine others load, what the first
// paint itself costs beside the time it waited.
double ThreadCpuMs() {
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2000 + 500
    // = 2500. Only differences between two calls on the same thread mean anything.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct LaidOut {
    std::unique_ptr<CCallGraphTable> table;
    platform::TempFolder folder{"bench-impact-"};
    QString file;
    bool ok = false;
};

LaidOut& Graph() {
    // Runs at the first call only; both benchmarks then share the table, the layout file and the
    // ok flag, so a failed layout makes both skip.
    static LaidOut g = [] {
        LaidOut l;
        view_bench::App("bench_impact_view");
        ProjectMode = ZEP_MODE_ANALYZE;
        ProjectManager::Instance().SetOptionForTest(168, 169, 0, "True");
        ProjectManager::Instance().SetOptionForTest(168, 629, 0, "100000");
        l.table = std::make_unique<CCallGraphTable>();
        l.table->layoutSettings.program = QUARRIN_VQ;
        const auto gen = bench::GenerateCallGraph(10000, 30000);
        view_bench::FillGeneratedGraph(*l.table->MainGraph(), gen);
        l.file = QString::fromStdString((l.folder.path() / "bench.layout").string());
        l.ok = view_bench::LayOutAndSave(*l.table, l.file);
        // Filled from the same generated data as the main graph, which is why the layout saved
        // from the main graph can serve the impact graph too.
        view_bench::FillGeneratedGraph(*l.table->getGraphAttributeImpact(kKey), gen);
        return l;
    }();
    return g;
}

// Carry the medians from one benchmark to the other's closing printout; 0 means that side has not
// run.
double g_peerStep = 0;
double g_viewStep = 0;

void BM_ImpactView(benchmark::State& state) {
    LaidOut& g = Graph();
    if (!g.ok) {
        state.SkipWithError("layout failed");
        return;
    }
    for (auto _ : state) {
        const QString cgl = QString::fromStdString((g.folder.path() / "impact.cgl").string());
        // QFile::copy refuses to overwrite, so an older copy has to go first. The window gets this
        // copy, and the original file stays for the peer.
        QFile::remove(cgl);
        QFile::copy(g.file, cgl);
        // Fills the graph again if its key is no longer in the table, before the window is given
        // that key.
        if (!g.table->impactGraphs.count(kKey))
            view_bench::FillGeneratedGraph(*g.table->getGraphAttributeImpact(kKey), bench::GenerateCallGraph(10000, 30000));
        ImpactGraphWindow window(g.table.get());
        function_call_view2& v = window.View();
        window.resize(1920, 1080);
        window.show();
        // Handles the events of showing the empty window before the clock starts, so they don't
        // count as graph loading.
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        const double cpu0 = ThreadCpuMs();
        ZEPNotify_TagCloudSelectParamFromCallGraph p;
        p.impactKey = kKey;
        p.graphFile = cgl;
        p.nodeCount = 1;
        std::any payload = p;
        window.OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
        while (!v.layoutReady && Ms(t0) < 60000) QCoreApplication::processEvents();
        // Also reached when the layout is not ready after 60 s; the first paint then reads at
        // least 60,000 ms. The grab is timed, since it draws the frame.
        window.grab();
        const double first = Ms(t0);
        const double firstCpu = ThreadCpuMs() - cpu0;
        state.counters["first_paint_ms"] = first;
        state.counters["first_paint_cpu_ms"] = firstCpu;
        std::printf("impact view first paint %8.1f ms (target 1000), GUI thread CPU %8.1f ms\n", first, firstCpu);
        std::vector<double> steps;
        const QPoint at(960, 540);
        for (int i = 0; i < 200; ++i) {
            // Drags start at the centre and alternate: step 0 ends at x = 920, step 1 at x = 1000.
            // Opposite moves keep the view near its starting place instead of letting it wander
            // off the graph.
            const QPoint to = at + QPoint(i % 2 ? 40 : -40, 0);
            const auto t = Clock::now();
            v.OnLButtonDown(at, true, false);
            v.OnMouseMove(to, true);
            v.OnLButtonUp(to);
            window.grab();
            steps.push_back(Ms(t));
        }
        v.confirmZoomByButton = false;
        for (int i = 0; i < 20; ++i) {
            const auto t = Clock::now();
            // Ten steps one way and ten back, so the zoom does not run off in one direction.
            v.OnMouseWheel(i < 10 ? -120 : 120, at);
            window.grab();
            // Called directly so that the work done on the timer, and the frame after it, count in
            // the step without waiting for a real timer.
            v.OnTimer(123);
            window.grab();
            steps.push_back(Ms(t));
        }
        // Sorts a copy, so Report gets the steps in the order they were taken. With 200 pans and
        // 20 wheel steps this picks index 110 of 220, a figure ruled by the pans.
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        g_viewStep = sorted[sorted.size() / 2];
        view_bench::Report(state, "impact_step", steps);
    }
}

void BM_ImpactView_peer(benchmark::State& state) {
    LaidOut& g = Graph();
    if (!g.ok) {
        state.SkipWithError("layout failed");
        return;
    }
    for (auto _ : state) {
        FunctionCallViewWindow window(g.table.get());
        function_call_view& v = window.View();
        window.resize(1920, 1080);
        window.show();
        QCoreApplication::processEvents();
        // No notification here: the layout is loaded by a direct call, then zoom and position are
        // set by hand before the first grab. None of this is timed.
        v.LoadLayout(g.file);
        QCoreApplication::processEvents();
        v.graphPresent = true;
        v.zoom = 1;
        v.CenterOnFirstNode();
        v.RenderAndUpdateScroll();
        window.grab();
        std::vector<double> steps;
        const QPoint at(960, 540);
        for (int i = 0; i < 200; ++i) {
            const QPoint to = at + QPoint(i % 2 ? 40 : -40, 0);
            const auto t = Clock::now();
            v.OnLButtonDown(at, Qt::ControlModifier);
            v.OnMouseMove(to, true);
            v.OnLButtonUp(to);
            window.grab();
            steps.push_back(Ms(t));
        }
        for (int i = 0; i < 20; ++i) {
            const auto t = Clock::now();
            v.OnMouseWheel(i < 10 ? -120 : 120, at);
            window.grab();
            v.OnTimer(123);
            v.RenderAndUpdateScroll();
            window.grab();
            steps.push_back(Ms(t));
        }
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        g_peerStep = sorted[sorted.size() / 2];
        view_bench::Report(state, "callgraph_step", steps);
    }
    // Run alone, the peer prints 0.00 for the impact step and for the ratio; the test on
    // g_peerStep avoids a division by zero.
    std::printf("median step: impact %.2f ms, call graph %.2f ms, ratio %.2f (target 1.2; 16 ms)\n", g_viewStep, g_peerStep,
                g_peerStep > 0 ? g_viewStep / g_peerStep : 0);
}

}  // namespace

// Registered ahead of the peer, because benchmarks run in this order and the peer prints the
// median stored here.
BENCHMARK(BM_ImpactView)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImpactView_peer)->Iterations(1)->Unit(benchmark::kMillisecond);
