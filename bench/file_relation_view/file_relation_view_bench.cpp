// The source file relation graph window over a generated program of 2,000
// source files (two functions each) and 10,000 relations between files, and
// the class relation graph window over 3,000 classes (two methods each) and
// 12,000 class relations, each loaded from its layout file (no layout
// program timed), at 1920 x 1080 offscreen: the time from the load to the
// first painted frame, then 200 pans of 40 px, each frame timed; and the
// save of the layout file that follows each drag of a box. Targets:
// first paint <= 1 s, a scroll step <= 16 ms (median and 95th percentile).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "bench/view_bench.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "platform/temp.h"
#include "core/zep_state_machine.h"
#include "views/class_relation/view.h"
#include "views/file_relation/view.h"

namespace {

using view_bench::Clock;
using view_bench::Ms;
using view_bench::Report;
QApplication& App() { return view_bench::App("bench_file_relation_view"); }

constexpr int kFiles = 2000, kRelations = 10000;

// Files on a grid as a layout would leave them: related files near each
// other (within three places), two functions in each, and relations between
// functions of different files.
void Generate(CCallGraphTable& table) {
    CGraphAttribute& main = *table.MainGraph();
    CGraphAttribute& files = *table.FileGraph();
    std::mt19937 random(7);
    auto symbol = [](int file, int i) { return (std::uint64_t(file) << 44) | std::uint64_t(i + 1); };
    for (int f = 1; f <= kFiles; ++f) {
        CGraphNode* box = files.newNode(f);
        box->kind = 16;
        box->width = 120;
        box->height = 30;
        box->x = 100 + ((f - 1) % 50) * 220;
        box->y = 100 + ((f - 1) / 50) * 120;
        auto inner = std::make_shared<CGraphAttribute>();
        for (int i = 0; i < 2; ++i) {
            CGraphNode* s = main.newNode(symbol(f, i));
            s->nameId = s->key;
            s->kind = 0;
            s->width = 80;
            s->height = 40;
            inner->newNode(*s);
        }
        table.perFileGraphs[f] = inner;
    }
    std::uniform_int_distribution<int> pick(1, kFiles), near(-3, 3);
    int made = 0;
    while (made < kRelations) {
        const int a = pick(random);
        const int b = a + near(random) + 50 * near(random);
        if (b < 1 || b > kFiles || a == b || files.FindEdge(a, b)) continue;
        files.addEdge(a, b, 2, false, 0);
        table.perFileGraphs[a]->addEdge(symbol(a, made % 2), symbol(b, 0), 2, false, 0);
        ++made;
    }
    files.canvasWidth = 100 + 50 * 220;
    files.canvasHeight = 100 + (kFiles / 50) * 120;
}

// Loads the layout into the window's view and times the first paint and the pans.
void TimeWindow(benchmark::State& state, QWidget& window, file_relation_view& view, CCallGraphTable& table,
                CGraphAttribute& graph, const char* layoutName) {
    platform::TempFolder folder("frv-bench-");
    const QString layout = QString::fromStdString((folder.path() / layoutName).string());
    // The view writes this file again after every drag of a box.
    const auto saving = Clock::now();
    if (table.Save(layout, &graph) != 0) {
        state.SkipWithError("the layout file could not be written");
        return;
    }
    state.counters["layout_save_ms"] = Ms(saving);
    std::printf("%-24s %8.2f ms\n", "layout save", Ms(saving));
    window.resize(1920, 1080);
    window.show();
    QApplication::processEvents();
    view.zoom = 1.0f;
    const auto start = Clock::now();
    table.Load(layout, &view, &graph);
    while (!view.ready() && Ms(start) < 60000) QApplication::processEvents();
    window.repaint();
    const double first = Ms(start);
    state.counters["first_paint_ms"] = first;
    std::printf("%-24s %8.2f ms (%d renders)\n", "first paint", first, view.RenderCount());

    std::vector<double> steps;
    // Pans by dragging the empty corner: 25 steps of 40 px left, then back.
    const QPoint press(1000, 5);
    view.OnLButtonDown(press, Qt::NoModifier);
    for (int i = 1; i <= 200; ++i) {
        const int k = i % 50 < 25 ? i % 50 : 50 - i % 50;
        const auto t = Clock::now();
        view.OnMouseMove(press - QPoint(40 * k, 0), true);
        window.repaint();
        steps.push_back(Ms(t));
    }
    view.OnLButtonUp(press);
    Report(state, "scroll step", steps);
}

void BM_FileRelationWindow(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    for (auto _ : state) {
        CCallGraphTable table;
        table.BuildFileGraph();
        Generate(table);
        FileRelationViewWindow window(&table);
        TimeWindow(state, window, window.View(), table, *table.FileGraph(), "files.filegraph-layout");
    }
}

constexpr int kClasses = 3000, kClassRelations = 12000;

// Classes on a grid, related classes near each other, two methods in each
// and relations between methods of different classes.
void GenerateClasses(CCallGraphTable& table) {
    CGraphAttribute& main = *table.MainGraph();
    CGraphAttribute& classes = *table.ClassGraph();
    std::mt19937 random(11);
    auto member = [](int c, int i) { return (std::uint64_t(c) << 20) | std::uint64_t(i + 1); };
    for (int c = 1; c <= kClasses; ++c) {
        CGraphNode* box = classes.newNode(c);
        box->kind = 16;
        box->width = 120;
        box->height = 30;
        box->x = 100 + ((c - 1) % 60) * 220;
        box->y = 100 + ((c - 1) / 60) * 120;
        auto inner = std::make_shared<CGraphAttribute>();
        for (int i = 0; i < 2; ++i) {
            CGraphNode* s = main.newNode(member(c, i));
            s->nameId = s->key;
            s->kind = 0;
            s->width = 80;
            s->height = 40;
            inner->newNode(*s);
            table.memberToClass[s->key] = c;
        }
        table.perClassGraphs[c] = inner;
    }
    std::uniform_int_distribution<int> pick(1, kClasses), near(-3, 3);
    int made = 0;
    while (made < kClassRelations) {
        const int a = pick(random);
        const int b = a + near(random) + 60 * near(random);
        if (b < 1 || b > kClasses || a == b || classes.FindEdge(a, b)) continue;
        classes.addEdge(a, b, 2, false, 0);
        table.perClassGraphs[a]->addEdge(member(a, made % 2), member(b, 0), 2, false, 0);
        ++made;
    }
    classes.canvasWidth = 100 + 60 * 220;
    classes.canvasHeight = 100 + (kClasses / 60) * 120;
}

void BM_ClassRelationWindow(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    for (auto _ : state) {
        CCallGraphTable table;
        table.BuildClassGraph();
        GenerateClasses(table);
        ClassRelationViewWindow window(&table);
        TimeWindow(state, window, window.View(), table, *table.ClassGraph(), "classes.classgraph-layout");
    }
}
BENCHMARK(BM_FileRelationWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassRelationWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
