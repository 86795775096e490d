// A generated call graph of 5,000 functions and 15,000 calls laid out through
// the whole exchange with vq (process start included; the fixed pauses of the
// protocol are counted and reported apart), against the same igraph layout
// run in this process on the same graph. Graphviz dot on the same graph,
// time-limited, is the outside anchor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "callgraph/layout_session.h"
#include "generated_call_graph.h"
#include "layout/image/layout_image.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/vq_layout.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/temp.h"

namespace {

using Clock = std::chrono::steady_clock;

using Call = bench::GeneratedCall;
using CallGraph = bench::GeneratedCallGraph;

const CallGraph& Generated() {
    static const CallGraph g = bench::GenerateCallGraph(5000, 15000);
    return g;
}

class BenchGraph : public callgraph::LayoutImageGraph, public layout::ImageSource, public layout::ImageSink {
public:
    uint32_t kind = 0;
    size_t placed = 0;
    void SetChunkSize(int32_t size) override { chunk_ = static_cast<size_t>(size); }
    int WriteImage(void* c, bool) override {
        layout::ImageHeader h;
        h.kind = kind;
        return w_.WriteFirst(c, chunk_, h, *this);
    }
    int WriteImageNext(void* c, bool) override { return w_.WriteNext(c, chunk_, *this); }
    int ReadImage(const void* c, bool) override {
        placed = 0;
        return r_.ReadFirst(c, chunk_, *this);
    }
    int ReadImageNext(const void* c, bool) override { return r_.ReadNext(c, chunk_, *this); }
    uint32_t ImageNodeCount() const override { return NodeCount(); }

    uint32_t NodeCount() const override { return static_cast<uint32_t>(Generated().nodes.size()); }
    uint32_t EdgeCount() const override { return static_cast<uint32_t>(Generated().calls.size()); }
    void Rewind() override { n_ = e_ = 0; }
    bool CurrentNode(layout::NodeRecord& out) override {
        if (n_ >= Generated().nodes.size()) return false;
        out = Generated().nodes[n_];
        return true;
    }
    void NextNode() override { ++n_; }
    bool CurrentEdge(uint64_t& s, uint64_t& t, std::span<const layout::BendPoint>& b) override {
        if (e_ >= Generated().calls.size()) return false;
        s = Generated().calls[e_].s;
        t = Generated().calls[e_].t;
        b = {};
        return true;
    }
    void NextEdge() override { ++e_; }
    void Node(const layout::NodeRecord&) override { ++placed; }

private:
    size_t chunk_ = 0, n_ = 0, e_ = 0;
    layout::ImageWriter w_;
    layout::ImageReader r_;
};

long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_VqExchange(benchmark::State& state) {
    BenchGraph g;
    g.kind = static_cast<uint32_t>(state.range(0));
    auto force = platform::NamedEvent::Create("EVENT_NAME_FORCE_EXIT_bench" + std::to_string(::getpid()), true);
    callgraph::LayoutExchangeSettings s;
    s.program = QUARRIN_VQ;
    int requestChunks = 0, answerChunks = 0;
    long peak = 0;
    s.onStep = [&](callgraph::ExchangeStep st, pid_t pid) {
        requestChunks += st == callgraph::ExchangeStep::RequestChunkSent;
        answerChunks += st == callgraph::ExchangeStep::AnswerChunkRead;
        if (st == callgraph::ExchangeStep::AnswerChunkRead) peak = std::max(peak, PeakKiB(pid));
    };
    double pauses = 0;
    for (auto _ : state) {
        requestChunks = answerChunks = 0;
        const auto t0 = Clock::now();
        const int r = callgraph::RunLayoutExchange(g, force, s);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r != 0 || g.placed < g.NodeCount()) {
            state.SkipWithError("the exchange failed");
            return;
        }
        // Fixed by the protocol: 100 ms after vq starts, vq's 100 ms before
        // each of its signals, ours before each answer acknowledgement.
        pauses = 0.1 * (1 + requestChunks + answerChunks + 1) + 0.1 * answerChunks;
        state.SetIterationTime(took - pauses);
    }
    state.counters["pauses_s"] = pauses;
    state.counters["vq_peak_KiB"] = static_cast<double>(peak);
    state.counters["request_chunks"] = requestChunks;
}

void BM_VqExchange_peer(benchmark::State& state) {
    BenchGraph g;
    g.kind = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> image(layout::ImageSize(g));
    g.SetChunkSize(static_cast<int32_t>(image.size()));
    g.WriteImage(image.data(), true);
    for (auto _ : state) {
        layout::LayoutExchangeBuffer b(image.size());
        b.ReadFirstChunk(image.data(), image.size());
        const auto t0 = Clock::now();
        layout::LayOutGraph(b);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

// Graphviz dot on the same graph; it is stopped after 20 s.
void BM_DotPlain(benchmark::State& state) {
    platform::TempFolder folder("vq-bench-");
    const std::string gv = (folder.path() / "callgraph.gv").string();
    {
        std::ofstream f(gv);
        f << "digraph g {\n";
        for (const auto& n : Generated().nodes)
            f << "n" << n.id << " [shape=box,width=" << n.width / 72.0 << ",height=" << n.height / 72.0 << "];\n";
        for (const auto& c : Generated().calls) f << "n" << c.s << " -> n" << c.t << ";\n";
        f << "}\n";
    }
    for (auto _ : state) {
        platform::ProcessOptions o;
        o.out = platform::Output::ToDiscard();
        o.timeLimit = std::chrono::seconds(20);
        platform::ProcessResult r;
        try {
            r = platform::RunProcess({"dot", "-Tplain", gv}, o);
        } catch (const platform::ProcessError&) {
            state.SkipWithError("dot is not installed (scripts/install-deps --bench)");
            return;
        }
        if (r.timedOut) state.SetLabel("stopped after 20 s");
    }
}

}  // namespace

BENCHMARK(BM_VqExchange)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VqExchange_peer)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotPlain)->Iterations(1)->Unit(benchmark::kMillisecond);
