// Call graphs laid out through the whole exchange with vq, process start
// included: the call graphs of three real programs (tests/fixtures/graphs),
// a generated one of 5,000 functions and 15,000 calls, and the impact graph
// recorded with each real one (the small requests). The force kinds
// run beside Graphviz sfdp on the same boxes and calls (a process, in this
// run); the layered kinds beside igraph's own Sugiyama call in this process,
// with igraph's own layering, or the same given layers for kind 2. After
// each peer a line compares the two drawings: overlapping boxes, density,
// aspect ratio and the width against the widest layer.
// With QUARRIN_VQ_GRAPHS naming the folder of bench/inputs/vq-graphs.sh, the
// force layout of the scaling images' call graphs (1x to 8x) five times
// each, sfdp beside the 8x one, and a summary: medians, the growth exponent
// over the box counts and the 8x ratio to sfdp; the load before and after.
#include <benchmark/benchmark.h>

#include <igraph/igraph.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "callgraph/layout_session.h"
#include "generated_call_graph.h"
#include "layout/image/layout_image.h"
#include "layout/layout_exchange_buffer.h"
#include "layout/tests/drawing_measures.h"
#include "layout/vq_layout.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/temp.h"

namespace {

using Clock = std::chrono::steady_clock;
using layout::NodeRecord;
using layout::drawing::Drawing;
using layout::drawing::Measures;

struct Input {
    std::string name;
    std::vector<NodeRecord> nodes;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    bool impact = false;  // an impact graph: kind 2 keeps its levels
    bool scaling = false;  // one of the scaling images' call graphs
};

Input FromGraph(const std::string& name, const layout::drawing::GraphFile& f) {
    Input in{name, f.request.nodes, {}};
    for (const auto& e : f.request.edges) in.calls.emplace_back(e.s, e.t);
    return in;
}

layout::drawing::GraphFile ReadFixture(const std::string& name) {
    return layout::drawing::ReadGraphFile(std::string(QUARRIN_FIXTURES) + "/graphs/" + name + ".graph");
}

// The small requests the impact graph windows send: the recorded focus's
// callers and callees as deep as recorded, at most 500 nodes.
Input ImpactOf(const std::string& name) {
    const auto f = ReadFixture(name);
    const uint64_t focus = f.IdOf(f.focus);
    if (!focus || !f.recorded.count("impact_depth")) return {};
    Input in = FromGraph(name + "-impact",
                         layout::drawing::ImpactGraph(f, focus, static_cast<int>(f.recorded.at("impact_depth")), 500));
    in.impact = true;
    return in;
}

Input Generated() {
    const auto g = bench::GenerateCallGraph(5000, 15000);
    Input in{"generated-5000", g.nodes, {}};
    for (const auto& c : g.calls) in.calls.emplace_back(c.s, c.t);
    return in;
}

constexpr int kCopies[] = {1, 2, 4, 8};

const std::deque<Input>& Inputs() {
    static const std::deque<Input> all = [] {
        std::deque<Input> v;
        const char* const names[] = {"sqlite-thumb", "sourcescan-x86_64", "symprobe-x86_64"};
        for (const char* name : names) v.push_back(FromGraph(name, ReadFixture(name)));
        if (v.front().nodes.empty()) std::fprintf(stderr, "tests/fixtures/graphs not found\n");
        v.push_back(Generated());
        for (const char* name : names) v.push_back(ImpactOf(name));
        // The call graphs of the scaling images' creates (bench/inputs/vq-graphs.sh).
        if (const char* dir = std::getenv("QUARRIN_VQ_GRAPHS"))
            for (int copies : kCopies) {
                const std::string name = "sqlite-thumb-" + std::to_string(copies) + "x";
                const auto f = layout::drawing::ReadGraphFile(std::string(dir) + "/" + name + ".graph");
                if (f.request.nodes.empty()) {
                    std::fprintf(stderr, "%s/%s.graph not found (bench/inputs/vq-graphs.sh)\n", dir, name.c_str());
                    continue;
                }
                v.push_back(FromGraph(name, f));
                v.back().scaling = true;
            }
        return v;
    }();
    return all;
}

// One graph as the call graph table hands it to an exchange, and vq's
// answer kept as a drawing.
class BenchGraph : public callgraph::LayoutImageGraph, public layout::ImageSource, public layout::ImageSink {
public:
    BenchGraph(const Input& in, uint32_t kind) : in_(in), kind_(kind) {
        nodes_ = kind == 2 && !in.impact ? layout::drawing::WithCallDepths(in.nodes, in.calls) : in.nodes;
    }
    Drawing answer;

    void SetChunkSize(int32_t size) override { chunk_ = static_cast<size_t>(size); }
    int WriteImage(void* c, bool) override {
        layout::ImageHeader h;
        h.kind = kind_;
        return w_.WriteFirst(c, chunk_, h, *this);
    }
    int WriteImageNext(void* c, bool) override { return w_.WriteNext(c, chunk_, *this); }
    int ReadImage(const void* c, bool) override {
        answer = {};
        return r_.ReadFirst(c, chunk_, *this);
    }
    int ReadImageNext(const void* c, bool) override { return r_.ReadNext(c, chunk_, *this); }
    uint32_t ImageNodeCount() const override { return NodeCount(); }

    uint32_t NodeCount() const override { return static_cast<uint32_t>(nodes_.size()); }
    uint32_t EdgeCount() const override { return static_cast<uint32_t>(in_.calls.size()); }
    void Rewind() override { n_ = e_ = 0; }
    bool CurrentNode(NodeRecord& out) override {
        if (n_ >= nodes_.size()) return false;
        out = nodes_[n_];
        return true;
    }
    void NextNode() override { ++n_; }
    bool CurrentEdge(uint64_t& s, uint64_t& t, std::span<const layout::BendPoint>& b) override {
        if (e_ >= in_.calls.size()) return false;
        s = in_.calls[e_].first;
        t = in_.calls[e_].second;
        b = {};
        return true;
    }
    void NextEdge() override { ++e_; }
    void Node(const NodeRecord& r) override { answer.nodes[r.id] = r; }
    void Edge(uint64_t s, uint64_t t, std::span<const layout::BendPoint> b) override {
        answer.edges[{s, t}].assign(b.begin(), b.end());
    }

private:
    const Input& in_;
    uint32_t kind_;
    std::vector<NodeRecord> nodes_;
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

void Figures(benchmark::State& state, const Measures& m) {
    state.counters["overlaps"] = m.overlaps;
    state.counters["density"] = m.density;
    state.counters["aspect"] = m.aspect;
    state.counters["width_per_widest_layer"] = m.widestLayer > 0 ? m.width / m.widestLayer : 0;
    state.counters["sideways"] = m.sideways;
    state.counters["crossings"] = static_cast<double>(m.crossings);
}

// What ours measured, for the line printed after the peer.
struct Side {
    double seconds = 0;
    Measures m;
};
std::map<std::string, Side> g_ours;

std::string Key(const Input& in, uint32_t kind) { return in.name + " kind " + std::to_string(kind); }

// Every repetition of the scaling rows: the exchange's wall time and the
// same layout's CPU time in this process, seconds; sfdp's wall time.
struct Runs {
    size_t boxes = 0;
    std::vector<double> exchange, cpu, sfdp;
};
std::map<int, Runs> g_scaling;  // by copies

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int CopiesOf(const Input& in) { return std::atoi(in.name.c_str() + std::string("sqlite-thumb-").size()); }

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The slope of log time over log boxes, least squares.
double GrowthExponent(const std::vector<std::pair<double, double>>& boxesAndSeconds) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(boxesAndSeconds.size());
    for (auto [b, t] : boxesAndSeconds) {
        const double x = std::log(b), y = std::log(t);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void PrintLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::fflush(stdout);
}

// After the scaling rows: medians, the growth exponents over 1x..8x and the
// 8x ratio to sfdp (targets: exponent 1.15, ratio 0.15).
void BM_VqScalingSummary(benchmark::State& state) {
    for (auto _ : state) {
    }
    PrintLoad("after the scaling rows");
    std::vector<std::pair<double, double>> wall, cpu;
    for (const auto& [copies, r] : g_scaling) {
        if (r.exchange.empty()) continue;
        std::printf("%dx: %zu boxes, exchange %.3f s, layout CPU %.3f s (medians of %zu)", copies, r.boxes,
                    Median(r.exchange), Median(r.cpu), r.exchange.size());
        if (!r.sfdp.empty())
            std::printf(", sfdp %.1f s (median of %zu): ratio %.3f (target 0.15)", Median(r.sfdp), r.sfdp.size(),
                        Median(r.exchange) / Median(r.sfdp));
        std::printf("\n");
        wall.emplace_back(static_cast<double>(r.boxes), Median(r.exchange));
        cpu.emplace_back(static_cast<double>(r.boxes), Median(r.cpu));
    }
    if (wall.size() >= 2) {
        const double e = GrowthExponent(wall), c = GrowthExponent(cpu);
        std::printf("growth with the box count: exchange exponent %.2f, layout CPU exponent %.2f (target 1.15)\n", e, c);
        state.counters["exchange_exponent"] = e;
        state.counters["layout_cpu_exponent"] = c;
    }
    std::fflush(stdout);
}

void Compare(const Input& in, uint32_t kind, const Side& peer, const char* peerName) {
    const auto it = g_ours.find(Key(in, kind));
    if (it == g_ours.end()) return;
    const Side& ours = it->second;
    auto line = [](const Side& s) {
        char text[300];
        std::snprintf(text, sizeof text,
                      "%7.0f ms, %d overlaps, density %.3f, aspect %5.2f, width %.2f x widest layer, sideways %.0f, "
                      "crossings %ld",
                      s.seconds * 1000, s.m.overlaps, s.m.density, s.m.aspect,
                      s.m.widestLayer > 0 ? s.m.width / s.m.widestLayer : 0.0, s.m.sideways, s.m.crossings);
        return std::string(text);
    };
    const bool force = kind == 1 || kind == 4;
    std::printf("%-30s vq   %s\n%-30s %-4s %s\n%-30s time ratio %.2f (target %s)\n", Key(in, kind).c_str(),
                line(ours).c_str(), "", peerName, line(peer).c_str(), "", ours.seconds / peer.seconds,
                force ? "0.5" : "1.2");
    std::fflush(stdout);
}

void BM_VqExchange(benchmark::State& state, const Input* in, uint32_t kind) {
    BenchGraph g(*in, kind);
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
    double took = 0;
    for (auto _ : state) {
        requestChunks = answerChunks = 0;
        const auto t0 = Clock::now();
        const int r = callgraph::RunLayoutExchange(g, force, s);
        took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r != 0 || g.answer.nodes.size() < g.NodeCount()) {
            state.SkipWithError("the exchange failed");
            return;
        }
        state.SetIterationTime(took);
        if (in->scaling) g_scaling[CopiesOf(*in)].exchange.push_back(took);
    }
    // The same layout in this process, to tell the exchange's share.
    {
        std::vector<uint8_t> image(layout::ImageSize(g));
        g.SetChunkSize(static_cast<int32_t>(image.size()));
        g.WriteImage(image.data(), true);
        layout::LayoutExchangeBuffer b(image.size());
        b.ReadFirstChunk(image.data(), image.size());
        const auto t0 = Clock::now();
        const double c0 = ThreadSeconds();
        layout::LayOutGraph(b);
        const double cpu = ThreadSeconds() - c0;
        state.counters["in_process_ms"] = std::chrono::duration<double>(Clock::now() - t0).count() * 1000;
        state.counters["in_process_cpu_ms"] = cpu * 1000;
        if (in->scaling) {
            g_scaling[CopiesOf(*in)].cpu.push_back(cpu);
            g_scaling[CopiesOf(*in)].boxes = in->nodes.size();
        }
    }
    const Measures m = layout::drawing::Measure(g.answer, 1);
    Figures(state, m);
    state.counters["vq_peak_KiB"] = static_cast<double>(peak);
    state.counters["request_chunks"] = requestChunks;
    state.counters["answer_chunks"] = answerChunks;
    state.counters["bends"] = static_cast<double>(m.bends);
    g_ours[Key(*in, kind)] = {took, m};
}

// Graphviz sfdp with prism overlap removal on the same boxes and calls.
void BM_Sfdp(benchmark::State& state, const Input* in, uint32_t kind) {
    platform::TempFolder folder("vq-bench-");
    const std::string gv = (folder.path() / "callgraph.gv").string();
    const std::string plain = (folder.path() / "callgraph.plain").string();
    {
        std::ofstream f(gv);
        f << "digraph g {\nnode [shape=box, fixedsize=true, label=\"\"];\n";
        for (const auto& n : in->nodes)
            f << "n" << n.id << " [width=" << n.width / 72.0 << ", height=" << n.height / 72.0 << "];\n";
        for (const auto& [s, t] : in->calls) f << "n" << s << " -> n" << t << ";\n";
        f << "}\n";
    }
    double took = 0;
    for (auto _ : state) {
        platform::ProcessOptions o;
        o.out = platform::Output::ToFile(plain);
        o.err = platform::Output::ToDiscard();
        o.timeLimit = std::chrono::seconds(300);
        platform::ProcessResult r;
        const auto t0 = Clock::now();
        try {
            r = platform::RunProcess({"sfdp", "-Goverlap=prism", "-Tplain", gv}, o);
        } catch (const platform::ProcessError&) {
            state.SkipWithError("sfdp is not installed (scripts/install-deps --bench)");
            return;
        }
        took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!r.Succeeded()) {
            state.SkipWithError(r.timedOut ? "sfdp stopped after 300 s" : "sfdp failed");
            return;
        }
        state.SetIterationTime(took);
        if (in->scaling) g_scaling[CopiesOf(*in)].sfdp.push_back(took);
    }
    // "node NAME X Y WIDTH HEIGHT ..." in inches.
    std::map<uint64_t, NodeRecord> given;
    for (const auto& n : in->nodes) given[n.id] = n;
    Drawing d;
    std::ifstream f(plain);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream words(line);
        std::string what, name;
        double x = 0, y = 0;
        if (!(words >> what >> name >> x >> y) || what != "node") continue;
        NodeRecord r = given[std::stoull(name.substr(1))];
        r.x = static_cast<int32_t>(x * 72), r.y = static_cast<int32_t>(-y * 72);
        d.nodes[r.id] = r;
    }
    for (const auto& [s, t] : in->calls) d.edges[{s, t}];
    const Measures m = layout::drawing::Measure(d, 1);
    Figures(state, m);
    Compare(*in, kind, {took, m}, "sfdp");
}

// igraph's Sugiyama call: its own layers (cycles broken by its feedback arc
// set), or the given ones; its crossing sweeps as many as vq's. Its drawing
// for the figures: each slot as wide as the mean box and a node distance,
// each layer as high as the tallest box and a layer distance.
void BM_Sugiyama(benchmark::State& state, const Input* in, uint32_t kind) {
    const std::vector<NodeRecord> nodes =
        kind == 2 && !in->impact ? layout::drawing::WithCallDepths(in->nodes, in->calls) : in->nodes;
    std::map<uint64_t, igraph_integer_t> index;
    for (const auto& n : nodes) index.emplace(n.id, static_cast<igraph_integer_t>(index.size()));
    std::vector<igraph_integer_t> ends;
    for (auto [s, t] : in->calls)
        if (s != t) ends.push_back(index.at(s)), ends.push_back(index.at(t));
    igraph_vector_int_t layers;
    igraph_vector_int_init(&layers, static_cast<igraph_integer_t>(nodes.size()));
    int lowest = 0;  // an impact graph's callers stand at negative levels
    for (const auto& n : nodes) lowest = std::min(lowest, n.level);
    for (size_t i = 0; i < nodes.size(); ++i) VECTOR(layers)[i] = nodes[i].level - lowest;
    igraph_matrix_t res;
    igraph_matrix_init(&res, 0, 0);
    double took = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        igraph_t g;
        igraph_vector_int_t e;
        igraph_vector_int_view(&e, ends.data(), static_cast<igraph_integer_t>(ends.size()));
        igraph_create(&g, &e, static_cast<igraph_integer_t>(nodes.size()), IGRAPH_DIRECTED);
        const igraph_error_t r = igraph_layout_sugiyama(&g, &res, nullptr, nullptr, kind == 2 ? &layers : nullptr, 1.0,
                                                        1.0, 15, nullptr);
        igraph_destroy(&g);
        took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r != IGRAPH_SUCCESS) {
            state.SkipWithError("igraph_layout_sugiyama failed");
            break;
        }
        state.SetIterationTime(took);
    }
    double meanWidth = 0, tallest = 0;
    for (const auto& n : nodes) meanWidth += n.width, tallest = std::max<double>(tallest, n.height);
    meanWidth /= std::max<size_t>(1, nodes.size());
    const double dx = meanWidth + layout::kNodeDistance, dy = tallest + layout::kLayerDistance;
    Drawing d;
    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeRecord r = nodes[i];
        r.x = static_cast<int32_t>(MATRIX(res, i, 0) * dx), r.y = static_cast<int32_t>(MATRIX(res, i, 1) * dy);
        d.nodes[r.id] = r;
    }
    for (const auto& [s, t] : in->calls) d.edges[{s, t}];
    // The dummy vertices, as the bends of one made-up self loop: they count
    // for the width and the bends only.
    auto& bends = d.edges[{0, 0}];
    for (igraph_integer_t v = static_cast<igraph_integer_t>(nodes.size()); v < igraph_matrix_nrow(&res); ++v)
        bends.push_back({static_cast<int32_t>(MATRIX(res, v, 0) * dx), static_cast<int32_t>(MATRIX(res, v, 1) * dy)});
    igraph_matrix_destroy(&res);
    igraph_vector_int_destroy(&layers);
    const Measures m = layout::drawing::Measure(d, 1);
    Figures(state, m);
    state.counters["bends"] = static_cast<double>(m.bends);
    Compare(*in, kind, {took, m}, "igraph");
}

void Register() {
    for (const Input& in : Inputs()) {
        if (in.nodes.empty()) continue;
        if (in.scaling) {
            // The force layout only; sfdp beside the biggest (it takes a minute or more).
            const std::string tail = "/" + in.name + "/kind:1";
            benchmark::RegisterBenchmark(("BM_VqScaling" + tail).c_str(), BM_VqExchange, &in, 1u)
                ->Iterations(1)
                ->Repetitions(5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            if (CopiesOf(in) == kCopies[std::size(kCopies) - 1])
                benchmark::RegisterBenchmark(("BM_VqScaling_peer" + tail).c_str(), BM_Sfdp, &in, 1u)
                    ->Iterations(1)
                    ->Repetitions(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            continue;
        }
        // Kinds 4 and 3 share their settings with 1 and 0: once, on the first graph.
        std::vector<uint32_t> kinds{1, 0, 2};
        if (&in == &Inputs().front()) kinds = {1, 4, 0, 3, 2};
        if (in.impact) kinds = {2, 0};
        for (uint32_t kind : kinds) {
            const std::string tail = "/" + in.name + "/kind:" + std::to_string(kind);
            const bool force = kind == 1 || kind == 4;
            benchmark::RegisterBenchmark(("BM_VqExchange" + tail).c_str(), BM_VqExchange, &in, kind)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_VqExchange_peer" + tail).c_str(), force ? BM_Sfdp : BM_Sugiyama, &in,
                                         kind)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    if (std::getenv("QUARRIN_VQ_GRAPHS"))
        benchmark::RegisterBenchmark("BM_VqScalingSummary", BM_VqScalingSummary)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PrintLoad("at the start");
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
