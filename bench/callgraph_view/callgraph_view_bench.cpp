// The call graph window over a generated graph of 10,000 functions and
// 30,000 calls, laid out once by vq and loaded from its layout file, at
// 1920 x 1080 offscreen: time to the first painted frame, then 200 pans of
// 40 px and 20 wheel steps at zoom 1 and at the zoom that fits the graph,
// each frame and each re-render of the cache timed. The peer is a
// QGraphicsView of the same boxes, polylines and labels, panned and zoomed
// alike. Targets: first paint <= 1 s, a scroll step <= 16 ms (median and
// 95th percentile), no re-render over 100 ms, re-render <= the peer's full
// redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "framework/term_strings.h"
#include "generated_call_graph.h"
#include "platform/temp.h"
#include "shell/zep_state_machine.h"
#include "views/function_call_view/render.h"
#include "views/function_call_view/view.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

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

void Report(benchmark::State& state, const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2], p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    state.counters[std::string(what) + "_median_ms"] = median;
    state.counters[std::string(what) + "_p95_ms"] = p95;
    state.counters[std::string(what) + "_max_ms"] = v.back();
    std::printf("%-24s median %8.2f ms  p95 %8.2f ms  max %8.2f ms\n", what, median, p95, v.back());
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
        CGraphAttribute& main = *l.table->MainGraph();
        const auto gen = bench::GenerateCallGraph(10000, 30000);
        for (const auto& r : gen.nodes) {
            CGraphNode* n = main.newNode(r.id);
            n->kind = 0;
            n->width = r.width;
            n->height = r.height;
        }
        for (const auto& c : gen.calls) main.addEdge(c.s, c.t, 0x2, true, 0);
        QObject receiver;
        if (l.table->exeVQProcess(0, &main, &receiver, 1225) != 0) return l;
        const auto until = Clock::now() + std::chrono::minutes(20);
        while (l.table->LayoutRequestCount() && Clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        l.table->ForceExitLayout(&receiver);
        l.file = QString::fromStdString((l.folder.path() / "bench.callgraph-layout").string());
        l.ok = l.table->Save(l.file) == 0;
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
        const auto t0 = Clock::now();
        v.LoadLayout(g.file);
        QCoreApplication::processEvents();
        v.graphPresent = true;
        v.SetClientSize(window.size());
        v.zoom = 1;
        v.CenterOnFirstNode();
        v.RenderAndUpdateScroll();
        window.grab();
        state.counters["first_paint_ms"] = Ms(t0);
        std::vector<double> frames, renders;
        auto frame = [&] {
            const auto t = Clock::now();
            window.repaint();
            frames.push_back(Ms(t));
        };
        auto timedRender = [&] {
            const auto t = Clock::now();
            v.RenderAndUpdateScroll();
            renders.push_back(Ms(t));
        };
        for (float z : {1.0f, 0.0f}) {
            if (z == 0) v.zoom = std::min(1920 / v.m_fCanvasWidth, 1080 / v.m_fCanvasHeight);
            timedRender();
            QPoint p(960, 540);
            for (int i = 0; i < 200; ++i) {
                const int before = v.RenderCount();
                v.OnLButtonDown(p, Qt::ControlModifier);
                v.OnMouseMove(p + QPoint(i % 2 ? 40 : -40, 0), true);
                const auto t = Clock::now();
                v.OnLButtonUp(p + QPoint(i % 2 ? 40 : -40, 0));
                if (v.RenderCount() != before) renders.push_back(Ms(t));
                frame();
            }
            for (int i = 0; i < 20; ++i) {
                v.OnMouseWheel(i < 10 ? -120 : 120, p);
                frame();
                v.OnTimer(123);  // the end of the live zoom re-renders
                timedRender();
                frame();
            }
        }
        Report(state, "view_frame", frames);
        Report(state, "view_rerender", renders);
    }
}

void BM_GraphicsViewPeer(benchmark::State& state) {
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
            auto* t = scene.addSimpleText(QString::number(k % 100000), font);
            t->setPos(n->x + 100 - n->width / 2 + 4, n->y + 100 - 8);
        }
        for (const auto& [s, list] : main.edges)
            for (const auto& e : list->edges) {
                const CGraphNode* a = main.FindNode(e->source);
                const CGraphNode* b = main.FindNode(e->target);
                if (!a || !b) continue;
                QPainterPath path(QPointF(a->x + 100, a->y + 100));
                for (const GraphPoint& q : e->bends) path.lineTo(q.x + 100, q.y + 100);
                path.lineTo(b->x + 100, b->y + 100);
                scene.addPath(path, QPen(ToQColor(g_lineColors[0]), 2));
            }
        QGraphicsView view(&scene);
        view.resize(1920, 1080);
        view.setRenderHint(QPainter::Antialiasing);
        view.show();
        view.viewport()->grab();
        state.counters["first_paint_ms"] = Ms(t0);
        std::vector<double> frames;
        auto frame = [&] {
            const auto t = Clock::now();
            view.viewport()->repaint();
            frames.push_back(Ms(t));
        };
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
            for (int i = 0; i < 200; ++i) {
                view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + (i % 2 ? 40 : -40));
                frame();
            }
            for (int i = 0; i < 20; ++i) {
                const double f = i < 10 ? 0.9 : 1.1;
                view.scale(f, f);
                frame();
            }
        }
        Report(state, "peer_frame", frames);
    }
}

}  // namespace

BENCHMARK(BM_CallGraphWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphicsViewPeer)->Iterations(1)->Unit(benchmark::kMillisecond);
