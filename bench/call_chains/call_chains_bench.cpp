// The caller view of a root with about 1.6 million caller chains (a lattice
// 3 wide and 13 deep, every seventh link reference-only, fixed seed for the
// link order): counted and listed into the real tree-list store offscreen,
// beside igraph_get_all_simple_paths from the root (mode IN) on the same
// graph. Each side runs in a child process so that its peak RSS is its own.
// Targets: time <= 1.5 x the peer's, peak RSS <= the peer's; the listed view
// paints its first frame <= 1 s and scrolls a page <= 16 ms at 1920 x 1080.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <igraph.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/tool_run.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/call_stack_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 3, kDepth = 13;

struct Link {
    int from, to;  // caller -> callee
    bool referenceOnly;
};

// Node 0 is the root; layer k holds nodes 1 + 3(k-1) .. 3k; every node of
// layer k+1 calls every node of layer k (layer 0 is the root).
std::vector<Link> Lattice() {
    std::vector<Link> links;
    std::mt19937 random(64);
    int index = 0;
    for (int layer = 1; layer <= kDepth; ++layer) {
        std::vector<int> below;
        if (layer == 1) below = {0};
        else for (int i = 0; i < kWidth; ++i) below.push_back(1 + kWidth * (layer - 2) + i);
        for (int i = 0; i < kWidth; ++i) {
            const int caller = 1 + kWidth * (layer - 1) + i;
            std::vector<int> order = below;
            std::shuffle(order.begin(), order.end(), random);
            for (int callee : order) links.push_back({caller, callee, ++index % 7 == 0});
        }
    }
    return links;
}

struct Measured {
    double seconds = 0, firstPaint = 0, scrollStep = 0;
    long peakKb = 0;
    double rows = 0;
    double growthMb = 0;  // peak resident growth from the start of the listing (or the search) on
};

// Runs `work` in a child; its figures come back through a pipe, its peak RSS from wait4.
Measured InChild(const std::function<Measured()>& work) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        const Measured m = work();
        (void)!write(pipefd[1], &m, sizeof m);
        _exit(0);
    }
    close(pipefd[1]);
    Measured m;
    (void)!read(pipefd[0], &m, sizeof m);
    close(pipefd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.peakKb = usage.ru_maxrss;
    return m;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A frame that sizes the view's store.
class Frame final : public CallChainFrame {
public:
    call_stack_list_view* view = nullptr;
    bool SetFirstListItemCount(std::uint64_t n) override { return view->firstTree.ResetItemStorage(std::uint32_t(n)); }
    bool SetSecondListItemCount(std::uint64_t) override { return true; }
    void ClearCalleeList() override {}
    bool CountTableChecked() const override { return false; }
    QWidget* TopWindow() override { return nullptr; }
    void HighlightPath(const std::vector<std::uint64_t>&, bool) override {}
    void ClearHighlight(bool) override {}
    void ApplyCurrentNodeLists() override {}
    void SelectNode(std::uint64_t) override {}
    void SetFromClick() override {}
};

Measured OurView() {
    static int argc = 3;
    static char name[] = "bench_call_chains", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    QApplication app(argc, argv);
    InitQuarrinResources();
    ProjectMode = ZEP_MODE_ANALYZE;
    CGraphAttribute graph;
    for (int n = 0; n <= kWidth * kDepth; ++n) {
        CGraphNode* node = graph.newNode(std::uint64_t(n) + 1);
        node->kind = 0;
    }
    for (const Link& l : Lattice()) {
        CGraphNode* caller = graph.FindNode(std::uint64_t(l.from) + 1);
        CGraphNode* callee = graph.FindNode(std::uint64_t(l.to) + 1);
        const std::uint8_t flags = l.referenceOnly ? NodeLink::kReferenceOnly : NodeLink::kCall;
        caller->callees.push_back({callee, 1, flags});
        callee->callers.push_back({caller, 1, flags});
    }
    Frame frame;
    call_stack_list_view view;
    frame.view = &view;
    view.partialFrame = &frame;
    view.resize(1920, 1080);
    view.InitialUpdate();
    view.show();
    ZEPNotify_TagCloudSelectParamFromCallGraph select;
    select.impactKey = 1;
    select.graphFile = QStringLiteral("/bench/部分グラフ.cgl");
    select.impactGraph = &graph;
    select.callerLevel = select.calleeLevel = static_cast<std::uint64_t>(-1);
    std::any payload = select;
    Measured m;
    const PeakGrowth growth;
    auto start = Clock::now();
    view.OnZEPNotify2(ZEPNotifyID(33), payload);
    m.seconds = Seconds(start);
    m.rows = double(view.firstTree.Core()->Data()->itemCount);
    start = Clock::now();
    view.firstTree.Widget()->viewport()->repaint();
    m.firstPaint = Seconds(start);
    QScrollBar* bar = view.firstTree.Widget()->verticalScrollBar();
    const int steps = 100;
    start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        view.firstTree.Widget()->viewport()->repaint();
    }
    m.scrollStep = Seconds(start) / steps;
    m.growthMb = growth.Mb();
    return m;
}

Measured Peer() {
    igraph_t g;
    igraph_vector_int_t edges;
    const std::vector<Link> links = Lattice();
    igraph_vector_int_init(&edges, igraph_integer_t(links.size() * 2));
    for (std::size_t i = 0; i < links.size(); ++i) {
        VECTOR(edges)[2 * i] = links[i].from;
        VECTOR(edges)[2 * i + 1] = links[i].to;
    }
    igraph_create(&g, &edges, kWidth * kDepth + 1, IGRAPH_DIRECTED);
    Measured m;
    igraph_vector_int_t paths;
    igraph_vector_int_init(&paths, 0);
    const PeakGrowth growth;
    const auto start = Clock::now();
    igraph_get_all_simple_paths(&g, &paths, 0, igraph_vss_all(), -1, IGRAPH_IN);
    m.seconds = Seconds(start);
    m.growthMb = growth.Mb();
    // Paths end in -1 each.
    for (igraph_integer_t i = 0; i < igraph_vector_int_size(&paths); ++i)
        if (VECTOR(paths)[i] == -1) m.rows += 1;
    igraph_vector_int_destroy(&paths);
    igraph_vector_int_destroy(&edges);
    igraph_destroy(&g);
    return m;
}

void BM_CallerChains(benchmark::State& state) {
    for (auto _ : state) {
        const Measured ours = InChild(OurView);
        const Measured peer = InChild(Peer);
        state.counters["rows"] = ours.rows;
        state.counters["peer_paths"] = peer.rows;
        state.counters["seconds"] = ours.seconds;
        state.counters["peer_seconds"] = peer.seconds;
        state.counters["time_ratio"] = peer.seconds > 0 ? ours.seconds / peer.seconds : 0;
        state.counters["peak_mb"] = double(ours.peakKb) / 1024;
        state.counters["peer_peak_mb"] = double(peer.peakKb) / 1024;
        state.counters["growth_mb"] = ours.growthMb;
        state.counters["peer_growth_mb"] = peer.growthMb;
        state.counters["first_paint_s"] = ours.firstPaint;
        state.counters["scroll_ms"] = ours.scrollStep * 1000;
    }
}
BENCHMARK(BM_CallerChains)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
