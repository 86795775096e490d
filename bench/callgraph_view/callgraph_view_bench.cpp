// The call graph window over a generated graph of 10,000 functions and
// 30,000 calls, laid out once by vq and loaded from its layout file, at
// 1920 x 1080 offscreen: time to the first painted frame, then 200 pans of
// 40 px and 20 wheel steps at zoom 1 and at the zoom that fits the graph,
// each frame and each re-render of the cache timed. The nodes carry names
// as long as their boxes are wide. The peer is a QGraphicsView of the same
// boxes, polylines (a line item a segment) and labels, panned and zoomed
// alike. Targets: first paint <= 1 s, a scroll step <= 16 ms (median and
// 95th percentile), no re-render over 100 ms, re-render <= the peer's full
// redraw. The comparison of the two is printed after the peer, with the
// machine's load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "callgraph/callgraph_table.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "generated_call_graph.h"
#include "laid_out_graph.h"
#include "platform/temp.h"
#include "core/zep_state_machine.h"
#include "views/kits/graph/render.h"
#include "views/function_call_view/view.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }
// A loop of frames stops after this long; the counts printed say how many ran.
constexpr double kLoopBudgetMs = 30000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_callgraph_view";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        InitQuarrinResources();
        return a;
    }();
    return *app;
}

struct Stats {
    double median = 0, p95 = 0, max = 0;
};
Stats Summary(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

void Report(benchmark::State& state, const std::string& what, const std::vector<double>& v) {
    const Stats s = Summary(v);
    state.counters[what + "_median_ms"] = s.median;
    state.counters[what + "_p95_ms"] = s.p95;
    state.counters[what + "_max_ms"] = s.max;
    std::printf("%-28s median %8.2f ms  p95 %8.2f ms  max %8.2f ms  (%zu)\n", what.c_str(), s.median, s.p95, s.max,
                v.size());
}

// What both sides measured, for the comparison printed after the peer.
struct Figures {
    double firstPaint = 0;
    Stats scroll[2], wheel[2], redraw[2];  // zoom 1, fit zoom
    double worstRerender = 0;
};
Figures g_view, g_peer;

// One zoom's figures of one side: counters, lines, and the comparison's share.
void Keep(benchmark::State& state, const std::string& side, int z, const std::vector<double>& scroll,
          const std::vector<double>& wheel, const std::vector<double>& redraw, Figures& f) {
    const std::string zoom = z == 0 ? "_zoom1" : "_fit";
    Report(state, side + "_scroll" + zoom, scroll);
    Report(state, side + "_wheel" + zoom, wheel);
    Report(state, side + "_redraw" + zoom, redraw);
    f.scroll[z] = Summary(scroll);
    f.wheel[z] = Summary(wheel);
    f.redraw[z] = Summary(redraw);
    f.worstRerender = std::max(f.worstRerender, f.redraw[z].max);
}

void PrintComparison() {
    const char* zooms[] = {"zoom 1", "fit zoom"};
    std::printf("\nload average: %s", [] {
        static char text[128] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(text, sizeof text, f)) std::snprintf(text, sizeof text, "?\n");
            std::fclose(f);
        }
        return text;
    }());
    std::printf("first paint              view %8.1f ms   peer %8.1f ms   (target 1000)\n", g_view.firstPaint,
                g_peer.firstPaint);
    for (int z = 0; z < 2; ++z) {
        std::printf("scroll step %-9s    view median %6.2f p95 %6.2f ms   peer median %6.2f p95 %6.2f ms   (target 16)\n",
                    zooms[z], g_view.scroll[z].median, g_view.scroll[z].p95, g_peer.scroll[z].median, g_peer.scroll[z].p95);
        std::printf("wheel step %-9s     view median %6.2f p95 %6.2f ms   peer median %6.2f p95 %6.2f ms\n", zooms[z],
                    g_view.wheel[z].median, g_view.wheel[z].p95, g_peer.wheel[z].median, g_peer.wheel[z].p95);
        const double ratio = g_peer.redraw[z].median > 0 ? g_view.redraw[z].median / g_peer.redraw[z].median : 0;
        std::printf("re-render %-9s      view median %6.2f max %6.2f ms   peer full redraw median %6.2f ms   ratio %.2f (target 1.0)\n",
                    zooms[z], g_view.redraw[z].median, g_view.redraw[z].max, g_peer.redraw[z].median, ratio);
    }
    std::printf("worst re-render          %8.2f ms   (target 100)\n", g_view.worstRerender);
}

// The laid-out graph, once per run: vq lays it out, the layout file keeps it.
struct LaidOut {
    std::unique_ptr<CCallGraphTable> table;
    platform::TempFolder folder{"bench-cgv-"};
    QString file;
    bool ok = false;
};
LaidOut& Graph() {
    static LaidOut g = [] {
        LaidOut l;
        App();
        ProjectMode = ZEP_MODE_ANALYZE;
        l.table = std::make_unique<CCallGraphTable>();
        l.table->layoutSettings.program = QUARRIN_VQ;
        view_bench::FillGeneratedGraph(*l.table->MainGraph(), bench::GenerateCallGraph(10000, 30000));
        view_bench::NameGeneratedNodes(*l.table->MainGraph());
        const auto laying = Clock::now();
        l.file = QString::fromStdString((l.folder.path() / "bench.callgraph-layout").string());
        l.ok = view_bench::LayOutAndSave(*l.table, l.file);
        std::printf("layout by vq: %.1f s\n", Ms(laying) / 1000);
        return l;
    }();
    return g;
}

void BM_CallGraphWindow(benchmark::State& state) {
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
        v.zoom = 1;  // the view's zoom when the graph arrives
        const int rendered = v.RenderCount();
        const auto t0 = Clock::now();
        v.LoadLayout(g.file);
        // The load's message: the extent, the view centred on the first
        // node, the picture; then the frame painted from it.
        QCoreApplication::processEvents();
        window.grab();
        g_view.firstPaint = Ms(t0);
        if (!v.graphPresent || v.RenderCount() != rendered + 1) {
            state.SkipWithError("the loaded layout was not drawn once");
            return;
        }
        state.counters["first_paint_ms"] = g_view.firstPaint;
        std::vector<double> all;
        for (int z = 0; z < 2; ++z) {
            if (z == 1) v.zoom = std::min(1920 / v.m_fCanvasWidth, 1080 / v.m_fCanvasHeight);
            std::vector<double> scroll, wheel, renders;
            auto timedRender = [&] {
                const auto t = Clock::now();
                v.RenderAndUpdateScroll();
                renders.push_back(Ms(t));
            };
            timedRender();
            const QPoint p(960, 540);
            const auto panning = Clock::now();
            for (int i = 0; i < 200 && Ms(panning) < kLoopBudgetMs; ++i) {
                // One pan of 40 px as the mouse makes it, and its frame.
                const QPoint to = p + QPoint(i % 2 ? 40 : -40, 0);
                const int before = v.RenderCount();
                const auto t = Clock::now();
                v.OnLButtonDown(p, Qt::ControlModifier);
                v.OnMouseMove(to, true);
                const auto r = Clock::now();
                v.OnLButtonUp(to);
                if (v.RenderCount() != before) renders.push_back(Ms(r));
                window.grab();
                scroll.push_back(Ms(t));
            }
            const auto zooming = Clock::now();
            for (int i = 0; i < 20 && Ms(zooming) < kLoopBudgetMs; ++i) {
                const auto t = Clock::now();
                v.OnMouseWheel(i < 10 ? -120 : 120, p);
                window.grab();
                wheel.push_back(Ms(t));
                v.OnTimer(123);  // the end of the live zoom draws the picture anew
                timedRender();
            }
            Keep(state, "view", z, scroll, wheel, renders, g_view);
        }
    }
}

void BM_CallGraphWindow_peer(benchmark::State& state) {
    LaidOut& g = Graph();
    if (!g.ok) {
        state.SkipWithError("layout failed");
        return;
    }
    CGraphAttribute& main = *g.table->MainGraph();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QGraphicsScene scene;
        const QFont font = GraphNameFont(false, 16);
        for (const auto& [k, n] : main.nodes) {
            scene.addRect(n->x - n->width / 2 + 100, n->y - n->height / 2 + 100, n->width, n->height,
                          QPen(ToQColor(g_nodeFrameColors[0])), ToQColor(g_nodeFillColors[0]));
            auto* t = scene.addSimpleText(n->GetName(), font);
            t->setPos(n->x + 100 - n->width / 2 + 4, n->y + 100 - 8);
        }
        for (const auto& [s, list] : main.edges)
            for (const auto& e : list->edges) {
                const CGraphNode* a = main.FindNode(e->source);
                const CGraphNode* b = main.FindNode(e->target);
                if (!a || !b) continue;
                // One line item a segment: a path item is stroked whole by
                // the general stroker at every frame (minutes a frame at zoom
                // 1), where lines take the raster engine's line path, clipped
                // to the view as ours are.
                const QPen pen(ToQColor(g_lineColors[0]), 2);
                QPointF from(a->x + 100, a->y + 100);
                for (const GraphPoint& q : e->bends) {
                    scene.addLine(QLineF(from, QPointF(q.x + 100, q.y + 100)), pen);
                    from = QPointF(q.x + 100, q.y + 100);
                }
                scene.addLine(QLineF(from, QPointF(b->x + 100, b->y + 100)), pen);
            }
        QGraphicsView view(&scene);
        view.resize(1920, 1080);
        view.setRenderHint(QPainter::Antialiasing);
        view.show();
        view.viewport()->grab();
        g_peer.firstPaint = Ms(t0);
        state.counters["first_paint_ms"] = g_peer.firstPaint;
        for (int z = 0; z < 2; ++z) {
            if (z == 1) view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
            std::vector<double> scroll, wheel, redraw;
            const auto panning = Clock::now();
            for (int i = 0; i < 200 && Ms(panning) < kLoopBudgetMs; ++i) {
                const auto t = Clock::now();
                view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + (i % 2 ? 40 : -40));
                view.viewport()->grab();
                scroll.push_back(Ms(t));
            }
            const auto zooming = Clock::now();
            for (int i = 0; i < 20 && Ms(zooming) < kLoopBudgetMs; ++i) {
                const double f = i < 10 ? 0.9 : 1.1;
                const auto t = Clock::now();
                view.scale(f, f);
                view.viewport()->grab();
                wheel.push_back(Ms(t));
                // Every frame of the peer draws the whole scene in sight.
                const auto r = Clock::now();
                view.viewport()->grab();
                redraw.push_back(Ms(r));
            }
            Keep(state, "peer", z, scroll, wheel, redraw, g_peer);
        }
    }
    PrintComparison();
}

}  // namespace

BENCHMARK(BM_CallGraphWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphWindow_peer)->Iterations(1)->Unit(benchmark::kMillisecond);
