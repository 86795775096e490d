// The call paths through one function on a generated graph (fixed seed): a
// root with 3,000 caller halves and 700 callee halves, and a function with
// 600,000 callers. MakePathList beside igraph_get_all_simple_paths from the
// same roots (IN, OUT), each side in a child process of its own so that its
// peak RSS is its own. Then, offscreen, on a graph of 100,000 paths through
// one function: the stack usage pane (its largest chains) and the stack path
// list of all 100,000, filled and first painted, and one scroll step.
// Targets: the searches <= 1.5 x igraph's time, peak RSS <= 0.5 x igraph's;
// first paint <= 1 s, a scroll step <= 16 ms.
#include <benchmark/benchmark.h>
#include <igraph/igraph.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <random>

#include "bench/tool_run.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/call_stack_use_view.h"
#include "views/call_stack/stack_path_view.h"
#include "views/call_stack/root_stack_paths.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Node 1 the root; its callers' callers and callees' callees make the
// halves; node 2 the star's centre.
struct Shape {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;  // caller, callee
    std::uint64_t nodes = 0;
};

Shape MakeShape(int callers, int callersEach, int callees, int calleesEach, int star) {
    Shape s;
    std::uint64_t next = 3;
    for (int i = 0; i < callers; ++i) {
        const std::uint64_t c = next++;
        s.calls.emplace_back(c, 1);
        for (int j = 0; j < callersEach; ++j) s.calls.emplace_back(next++, c);
    }
    for (int i = 0; i < callees; ++i) {
        const std::uint64_t d = next++;
        s.calls.emplace_back(1, d);
        for (int j = 0; j < calleesEach; ++j) s.calls.emplace_back(d, next++);
    }
    for (int i = 0; i < star; ++i) s.calls.emplace_back(next++, 2);
    s.nodes = next;
    return s;
}

void Fill(CGraphAttribute& g, const Shape& s) {
    std::mt19937 random(65);
    std::vector<CGraphNode*> byId(s.nodes, nullptr);
    for (std::uint64_t k = 1; k < s.nodes; ++k) {
        CGraphNode* n = g.newNode(k);
        n->kind = 0;
        n->stackSize = static_cast<std::int32_t>(random() % 200);
        n->nameId = k;
        byId[k] = n;
    }
    // Linked by hand: the graph's own update looks each link up first.
    for (auto [a, b] : s.calls) {
        byId[a]->callees.push_back({byId[b], 1, NodeLink::kCall});
        byId[b]->callers.push_back({byId[a], 1, NodeLink::kCall});
    }
}

struct Result {
    double seconds = 0;
    double paths = 0;
    double growthMb = 0;  // peak resident growth of the search alone
};

void BM_PathSearchBesideIgraph(benchmark::State& state) {
    const Shape shape = MakeShape(60, 50, 70, 10, 600000);
    for (auto _ : state) {
        Result ours, theirs;
        rusage ourUse{}, theirUse{};
        const fs::path folder = fs::temp_directory_path() / "bench_stack_paths";
        fs::create_directories(folder);
        RunInChild(ours, [&](Result& out) {
            CGraphAttribute g;
            Fill(g, shape);
            StackPathSearch search;
            search.graph = &g;
            const PeakGrowth growth;
            const auto start = Clock::now();
            search.root = g.FindNode(1);
            search.MakePathList(folder / "root");
            out.paths = double(search.list.size());
            search.root = g.FindNode(2);
            search.MakePathList(folder / "star");
            out.paths += double(search.list.size());
            out.seconds = Seconds(start);
            out.growthMb = growth.Mb();
        }, &ourUse);
        RunInChild(theirs, [&](Result& out) {
            igraph_vector_int_t edges;
            igraph_vector_int_init(&edges, igraph_integer_t(2 * shape.calls.size()));
            for (std::size_t i = 0; i < shape.calls.size(); ++i) {
                VECTOR(edges)[2 * i] = igraph_integer_t(shape.calls[i].first);
                VECTOR(edges)[2 * i + 1] = igraph_integer_t(shape.calls[i].second);
            }
            igraph_t graph;
            igraph_create(&graph, &edges, igraph_integer_t(shape.nodes), IGRAPH_DIRECTED);
            igraph_vector_int_t res;
            igraph_vector_int_init(&res, 0);
            const PeakGrowth growth;
            const auto start = Clock::now();
            for (auto [from, mode] : {std::pair{1, IGRAPH_IN}, std::pair{1, IGRAPH_OUT}, std::pair{2, IGRAPH_IN}}) {
                igraph_get_all_simple_paths(&graph, &res, from, igraph_vss_all(), -1, mode);
                for (igraph_integer_t i = 0; i < igraph_vector_int_size(&res); ++i) out.paths += VECTOR(res)[i] == -1;
            }
            out.seconds = Seconds(start);
            out.growthMb = growth.Mb();
            igraph_vector_int_destroy(&res);
            igraph_destroy(&graph);
            igraph_vector_int_destroy(&edges);
        }, &theirUse);
        fs::remove_all(folder);
        const double ourMb = double(ourUse.ru_maxrss) / 1024, theirMb = double(theirUse.ru_maxrss) / 1024;
        state.SetIterationTime(ours.seconds);
        state.counters["ours_s"] = ours.seconds;
        state.counters["igraph_s"] = theirs.seconds;
        state.counters["ours_peak_mb"] = ourMb;
        state.counters["igraph_peak_mb"] = theirMb;
        state.counters["ours_search_growth_mb"] = ours.growthMb;
        state.counters["igraph_search_growth_mb"] = theirs.growthMb;
        // Both peaks are taken alike: the child's whole peak (its graph
        // included, built before the span) and the growth over the span.
        std::printf("stack paths: %.0f paths in %.3f s, peak %.1f MB (the search alone %.1f MB); igraph %.0f paths "
                    "in %.3f s, peak %.1f MB (%.1f MB); time %.2f x, search growth %.2f x (targets: time <= 1.5 x, "
                    "RSS <= 0.5 x)\n",
                    ours.paths, ours.seconds, ourMb, ours.growthMb, theirs.paths, theirs.seconds, theirMb,
                    theirs.growthMb, theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0,
                    theirs.growthMb > 0 ? ours.growthMb / theirs.growthMb : 0);
    }
}

QApplication& App() {
    static int argc = 3;
    static char name[] = "bench_stack_paths", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        InitQuarrinResources();
        return a;
    }();
    return *app;
}

double ScrollStep(QAbstractScrollArea* area) {
    QScrollBar* bar = area->verticalScrollBar();
    const int steps = 200;
    const auto start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::processEvents();
        area->viewport()->repaint();
    }
    return Seconds(start) / steps;
}

// The stack usage pane lists the largest chains through the function (not
// every path), so it is timed on its own rows; the stack path list is sent
// all 100,000 paths of the graph, as the whole-program search could send it.
void BM_ListsOf100000Paths(benchmark::State& state) {
    App();
    ProjectMode = ZEP_MODE_ANALYZE;
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    // 1,000 callers x 100 callees: 100,000 paths through the root.
    const Shape shape = MakeShape(1000, 0, 100, 0, 0);
    CGraphAttribute g;
    Fill(g, shape);
    std::vector<CallStackPath> every;
    for (auto [caller, root] : shape.calls) {
        if (root != 1) continue;
        for (auto [from, callee] : shape.calls) {
            if (from != 1) continue;
            CallStackPath p;
            p.ids = {caller, 1, callee};
            for (std::uint64_t id : p.ids) p.total += g.FindNode(id)->stackSize;
            every.push_back(std::move(p));
        }
    }
    std::sort(every.begin(), every.end(), [](const CallStackPath& a, const CallStackPath& b) { return a.total > b.total; });
    const fs::path folder = fs::temp_directory_path() / "bench_stack_use_view";
    fs::create_directories(folder);
    for (auto _ : state) {
        auto start = Clock::now();
        auto use = std::make_unique<call_stack_use_view>();
        use->resize(1920, 1080);
        use->OnInitialUpdate();
        use->show();
        ZEPNotify_TagCloudSelectParamFromCallGraph select;
        select.impactKey = 1 | (std::uint64_t(1) << 60);
        select.graphFile = QStringLiteral("/bench/影響グラフ.zep");
        select.title = QString::fromStdString((folder / "paths").string());
        select.impactGraph = &g;
        select.stackConsumptionRequest = 1;
        select.callerLevel = select.calleeLevel = static_cast<std::uint64_t>(-1);  // all levels
        std::any payload = select;
        use->OnZEPNotify(ZEPNotifyID(33), payload);
        use->OnCalculate();
        use->firstTree.Widget()->viewport()->repaint();
        const double useFirst = Seconds(start);
        const double useStep = ScrollStep(use->firstTree.Widget());
        const std::size_t useRows = use->search.list.size();

        start = Clock::now();
        auto list = std::make_unique<CStackPathView>();
        list->resize(1920, 1080);
        list->OnInitialUpdate();
        list->show();
        std::any given = every;
        list->OnZEPNotify(ZEPNotifyID(55), given);
        list->tree.Widget()->viewport()->repaint();
        const double listFirst = Seconds(start);
        const double listStep = ScrollStep(list->tree.Widget());

        state.SetIterationTime(listFirst);
        state.counters["use_rows"] = double(useRows);
        state.counters["use_first_paint_s"] = useFirst;
        state.counters["use_scroll_step_ms"] = useStep * 1000;
        state.counters["list_paths"] = double(every.size());
        state.counters["list_first_paint_s"] = listFirst;
        state.counters["list_scroll_step_ms"] = listStep * 1000;
        std::printf("stack usage pane of a function on %zu paths: its %zu largest chains searched, filled and painted "
                    "%.3f s, scroll step %.2f ms; stack path list of %zu paths: %.3f s, %.2f ms (targets 1 s, 16 ms)\n",
                    every.size(), useRows, useFirst, useStep * 1000, every.size(), listFirst, listStep * 1000);
    }
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_PathSearchBesideIgraph)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListsOf100000Paths)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
