// The largest stack chains of the whole program (20, the default of the
// option) on the SQLite Thumb build (bench/inputs/sqlite-thumb-ci.sh, which
// keeps gcc's -fcallgraph-info and -fstack-usage records beside it): the
// search over the real call graph table's main graph, beside the project
// open of the same file by the built quarrin (offscreen, -e) and beside the
// independent search over gcc's records (ci_stack_chains.py, bounded in
// time). Prints both top totals and chain counts, the longest chain of the
// graph without DFS back edges (the search's first lower bound) and its
// upper bound, our top chain's total against the sum of gcc's .su frames of
// the functions it enters out of line (steps gcc records as calls), and how
// many steps of our chains gcc records as direct calls or the DWARF gives as
// inline nestings, the steps of our top chain whose bytes differ from gcc's,
// and the longest chain of gcc's own call table without DFS back edges over
// 33 DFS orders, which our top must reach, as it must the independent
// search; where gcc's graph has no cycle but self-loops, its exact longest
// path beside our search over the functions gcc compiled, which must equal
// it. Target: the search <= 0.5 x the open.
// QUARRIN_STACK_BENCH_FOLDER names another folder of one .elf with its .ci
// and .su files (e.g. the zlib Thumb build) in place of the cached SQLite.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>
#include <regex>
#include <set>
#include <string>

#include "callgraph/callgraph_table.h"
#include "callgraph/whole_program_stack_paths.h"
#include "core/zep_state_machine.h"
#include "framework/message_box.h"
#include "platform/process.h"
#include "project/project_manager.h"
#include "tool_run.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double openSeconds = 0, searchSeconds = 0, theirSeconds = 0;
    long ourTop = -1, theirTop = -1, acyclic = -1, upper = -1, suSum = -1;
    long gccDagBest = -1, gccDagLeast = -1, gccDagNatural = -1, gccExact = -1, ourWithinGcc = -1;
    int gccDagOrders = 0;
    std::vector<std::string> gccDagChain;
    std::size_t stepsInline = 0;
    std::string input;
    std::size_t ourChains = 0, theirChains = 0, functions = 0, steps = 0, stepsGccRecords = 0;
    bool budgetSpent = false, theirsFinished = false;
} g;

fs::path Folder() {
    if (const char* folder = std::getenv("QUARRIN_STACK_BENCH_FOLDER")) return folder;
    const std::string elf =
        CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-thumb-ci/sqlite-thumb.elf",
                         QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-thumb-ci.sh");
    return elf.empty() ? fs::path() : fs::path(elf).parent_path();
}

// A name as both sides spell it. A gcc clone is a function of its own on
// both, but gcc's records leave out the numbers of its isra and constprop
// suffixes, which the symbol table gives (f.isra, f.constprop.isra,
// f.part.0.isra against f.isra.0, f.constprop.0.isra.0, f.part.0.isra.0).
std::string Base(const std::string& name) {
    static const std::regex numbered(R"re(\.(isra|constprop)\.[0-9]+)re");
    return std::regex_replace(name, numbered, ".$1");
}

fs::path Elf(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".elf") return e.path();
    return {};
}

std::vector<std::string> FilesOf(const fs::path& folder, const char* extension) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == extension) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// gcc's frames by function name, from every .su of the folder.
std::map<std::string, long> GccFrames(const fs::path& folder) {
    std::map<std::string, long> frames;
    for (const std::string& file : FilesOf(folder, ".su")) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            const auto colon = line.rfind(':', tab);
            if (tab == std::string::npos || colon == std::string::npos) continue;
            frames[Base(line.substr(colon + 1, tab - colon - 1))] = std::stol(line.substr(tab + 1));
        }
    }
    return frames;
}

std::set<std::pair<std::string, std::string>> GccCalls(const fs::path& folder) {
    std::set<std::pair<std::string, std::string>> calls;
    const std::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"\\]*))re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> titled;
    for (const std::string& file : FilesOf(folder, ".ci")) {
        std::ifstream in(file);
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, node)) names[m[1]] = m[2];
            else if (std::regex_search(line, m, edge)) titled.emplace_back(m[1], m[2]);
        }
    }
    auto name = [&](const std::string& t) {
        auto it = names.find(t);
        return Base(it == names.end() ? t : it->second);
    };
    for (const auto& [a, b] : titled) calls.emplace(name(a), name(b));
    return calls;
}

// The longest chain of gcc's call graph (frames from its .su) once the back
// edges of one DFS are removed, for the natural order (names sorted) and for
// seeded shuffles of the roots and of each function's callees. Each is a
// chain of the program, so our top total must reach every one of them.
long GccDagLongest(const std::map<std::string, long>& frames,
                   const std::set<std::pair<std::string, std::string>>& calls, unsigned seed,
                   std::vector<std::string>* chain = nullptr, std::vector<long>* found = nullptr,
                   const std::vector<long>* prior = nullptr, long* backEdges = nullptr) {
    std::map<std::string, std::size_t> index;
    std::vector<std::string> names;
    auto id = [&](const std::string& n) {
        auto [it, added] = index.emplace(n, names.size());
        if (added) names.push_back(n);
        return it->second;
    };
    for (const auto& [n, f] : frames) id(n);
    std::vector<std::vector<std::size_t>> callees;
    for (const auto& [a, b] : calls) {
        const std::size_t x = id(a), y = id(b);
        callees.resize(names.size());
        callees[x].push_back(y);
    }
    callees.resize(names.size());
    std::vector<std::size_t> roots(names.size());
    for (std::size_t i = 0; i < roots.size(); ++i) roots[i] = i;
    if (seed && prior) {
        // By the longest ways an earlier order found, a little shuffled.
        std::mt19937 rng(seed);
        std::vector<long> noisy(names.size());
        for (long& n : noisy) n = static_cast<long>(rng() % 64);
        for (std::size_t i = 0; i < names.size(); ++i) noisy[i] += (*prior)[i];
        auto ahead = [&](std::size_t x, std::size_t y) { return noisy[x] > noisy[y]; };
        std::stable_sort(roots.begin(), roots.end(), ahead);
        for (auto& c : callees) std::stable_sort(c.begin(), c.end(), ahead);
    } else if (seed) {
        std::mt19937 rng(seed);
        std::shuffle(roots.begin(), roots.end(), rng);
        for (auto& c : callees) std::shuffle(c.begin(), c.end(), rng);
    }
    std::vector<long> frame(names.size(), 0), best(names.size(), 0);
    std::vector<std::size_t> next(names.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (auto f = frames.find(names[i]); f != frames.end()) frame[i] = f->second;
    std::vector<char> state(names.size(), 0);  // 0 new, 1 on the DFS stack, 2 done
    auto visit = [&](auto&& self, std::size_t v) -> void {
        state[v] = 1;
        long deepest = 0;
        for (std::size_t w : callees[v]) {
            if (state[w] == 1) {  // a back edge
                if (backEdges && w != v) ++*backEdges;
                continue;
            }
            if (state[w] == 0) self(self, w);
            if (best[w] > deepest) deepest = best[w], next[v] = w;
        }
        best[v] = frame[v] + deepest;
        state[v] = 2;
    };
    long longest = 0;
    std::size_t start = names.size();
    for (std::size_t r : roots) {
        if (!state[r]) visit(visit, r);
        if (best[r] > longest) longest = best[r], start = r;
    }
    if (found) *found = best;
    if (chain)
        for (std::size_t v = start; v < names.size(); v = next[v])
            chain->push_back(names[v] + "(" + std::to_string(frame[v]) + ")");
    return longest;
}

void BM_ProjectOpen(benchmark::State& state) {
    const fs::path folder = Folder();
    if (folder.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-thumb-ci.sh failed)");
    const fs::path project = fs::temp_directory_path() / ("bench_stack_open_" + std::to_string(::getpid()));
    for (auto _ : state) {
        fs::remove_all(project);
        const ToolRun r = RunToolQuietly({"env", "QT_QPA_PLATFORM=offscreen", QUARRIN_BIN_DIR "/quarrin", "-p",
                                          (project / "sq").string(), "-s", Elf(folder).string(),
                                          "-e"});
        if (!r.ok) state.SkipWithError("quarrin -p -s -e failed");
        g.openSeconds = r.seconds;
        state.SetIterationTime(r.seconds);
    }
    fs::remove_all(project);
}

void BM_IndependentSearch(benchmark::State& state) {
    const fs::path folder = Folder();
    if (folder.empty()) return state.SkipWithError("no input");
    const char* limit = std::getenv("QUARRIN_STACK_BENCH_LIMIT");
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::string> args{"python3", QUARRIN_SOURCE_DIR "/bench/stack_paths/ci_stack_chains.py", "-n",
                                      "20", "-t", limit ? limit : "60"};
        for (const char* ext : {".ci", ".su"})
            for (const std::string& f : FilesOf(folder, ext)) args.push_back(f);
        platform::ProcessResult r = platform::RunProcess(args);
        g.theirSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!r.Succeeded()) return state.SkipWithError("ci_stack_chains.py failed");
        std::istringstream out(r.out);
        std::string word;
        out >> word >> g.theirChains;
        g.theirsFinished = word == "finished";
        if (g.theirChains) out >> g.theirTop;
        state.SetIterationTime(g.theirSeconds);
    }
}

void BM_WholeProgramSearch(benchmark::State& state) {
    const fs::path folder = Folder();
    if (folder.empty()) return state.SkipWithError("no input");
    static int argc = 1;
    static char name[] = "bench_stack_whole_program";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    ZpRegisterStandardReaders();
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    ProjectMode = ZEP_MODE_ANALYZE;
    CZpProgram& build = ZPManager::Instance().Analysed();
    g.input = Elf(folder).filename().string();
    build.Open(Elf(folder).string());
    build.StartAnalysis(false);
    CCallGraphTable table;
    if (table.BuildCallGraph(false) != 0 || !table.MainGraph()) return state.SkipWithError("no call graph");
    for (auto& [k, n] : table.MainGraph()->nodes) g.functions += n->IsFunctionKind();
    ProjectManager::Instance().SetOptionForTest(139, 20, 0, "20");
    StackPathCalculation calc;
    calc.graph = table.MainGraph();
    // QUARRIN_STACK_BENCH_BUDGET: another link budget, to see what it buys.
    if (const char* budget = std::getenv("QUARRIN_STACK_BENCH_BUDGET")) calc.SetLinkBudget(std::atoll(budget));
    for (auto _ : state) {
        const auto start = Clock::now();
        calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
        g.searchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(g.searchSeconds);
    }
    g.budgetSpent = calc.BudgetSpent();
    g.acyclic = calc.Outcome().longestAcyclic;
    g.upper = calc.Outcome().upperBound;
    g.ourChains = calc.results.size();
    if (!calc.results.empty()) g.ourTop = calc.results.front().total;
    const auto calls = GccCalls(folder);
    for (const CallStackPath& p : calc.results)
        for (std::size_t i = 1; i < p.ids.size(); ++i) {
            const CGraphNode* a = table.MainGraph()->FindNode(p.ids[i - 1]);
            const CGraphNode* b = table.MainGraph()->FindNode(p.ids[i]);
            ++g.steps;
            const CEdge* e = table.MainGraph()->FindEdge(p.ids[i - 1], p.ids[i]);
            if (a && b && calls.count({Base(CZpProgram::IdToStr(a->nameId, true)), Base(CZpProgram::IdToStr(b->nameId, true))}))
                ++g.stepsGccRecords;
            else if (e && (e->kinds & (0x200 | 0x400)))
                ++g.stepsInline;
        }
    // Our top chain by gcc's records: the .su frame of each function it
    // enters out of line (a call gcc records, or the chain's first and a
    // function it comes back to), nothing for the others.
    if (!calc.results.empty()) {
        const std::map<std::string, long> frames = GccFrames(folder);
        const CallStackPath& top = calc.results.front();
        long backEdges = 0;
        g.gccDagNatural = g.gccDagBest = g.gccDagLeast =
            GccDagLongest(frames, calls, 0, &g.gccDagChain, nullptr, nullptr, &backEdges);
        // Without cycles but self-loops the longest path over gcc's records
        // is exact; our search over the functions gcc compiled must equal it.
        if (backEdges == 0) {
            g.gccExact = g.gccDagNatural;
            CGraphAttribute sub;
            const CGraphAttribute& whole = *table.MainGraph();
            auto kept = [&](const CGraphNode* n) {
                return n && n->IsFunctionKind() && frames.count(Base(CZpProgram::IdToStr(n->nameId, true)));
            };
            for (const auto& [k, n] : whole.nodes)
                if (kept(n.get())) {
                    CGraphNode* c = sub.newNode(k);
                    c->kind = n->kind;
                    c->stackSize = n->stackSize;
                    c->nameId = n->nameId;
                }
            for (const auto& [k, n] : whole.nodes)
                if (kept(n.get()))
                    for (const NodeLink& l : n->callees)
                        if (kept(l.node) && !sub.FindEdge(k, l.node->key))
                            if (const CEdge* e = whole.FindEdge(k, l.node->key)) sub.addEdge(k, l.node->key, e->kinds, true, 0);
            for (const CGraphAttribute::CallSite& site : whole.callSites)
                if (sub.FindNode(site.host) && sub.FindNode(site.caller) && sub.FindNode(site.callee)) sub.callSites.insert(site);
            StackPathCalculation within;
            within.graph = &sub;
            within.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
            if (!within.results.empty()) g.ourWithinGcc = within.results.front().total;
        }
        // 16 seeded shuffles, then 16 orders each by the longest ways the
        // order before found.
        std::vector<long> prior;
        for (unsigned seed = 1; seed <= 32; ++seed) {
            std::vector<std::string> chain;
            std::vector<long> found;
            const long l = GccDagLongest(frames, calls, seed, &chain, &found, seed > 16 ? &prior : nullptr);
            prior = found;
            if (l > g.gccDagBest) g.gccDagChain = chain;
            g.gccDagBest = std::max(g.gccDagBest, l);
            g.gccDagLeast = std::min(g.gccDagLeast, l);
        }
        g.gccDagOrders = 33;
        const std::vector<std::int32_t> stepBytes = ChainStepBytes(*table.MainGraph(), top.ids);
        std::vector<std::string> names;
        for (std::uint64_t id : top.ids) {
            const CGraphNode* n = table.MainGraph()->FindNode(id);
            names.push_back(n ? Base(CZpProgram::IdToStr(n->nameId, true)) : "?");
        }
        // The call of a function inlined into another is made by the code of
        // the function it sits in: the last one entered out of line.
        g.suSum = 0;
        std::string holder;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool closes = i + 1 == names.size() && std::count(names.begin(), names.end() - 1, names[i]);
            const bool entered = i == 0 || closes || calls.count({names[i - 1], names[i]}) ||
                                 calls.count({holder, names[i]});
            const auto f = frames.find(names[i]);
            if (entered && f != frames.end()) g.suSum += f->second;
            // The steps where our bytes and gcc's differ, for the gap.
            const long su = entered && f != frames.end() ? f->second : 0;
            if (su != stepBytes[i])
            {
                const CEdge* e = i ? table.MainGraph()->FindEdge(top.ids[i - 1], top.ids[i]) : nullptr;
                std::printf("step %zu %s: ours %d, .su %s%ld, gcc's .ci %s; our edge kinds 0x%x\n", i,
                            names[i].c_str(), stepBytes[i], f == frames.end() ? "(none) " : "",
                            f == frames.end() ? 0L : f->second,
                            i == 0 ? "(first)" : entered ? "has the call" : "has no call",
                            e ? static_cast<unsigned>(e->kinds) : 0u);
            }
            if (entered) holder = names[i];
        }
    }
    if (!calc.results.empty()) {
        std::printf("our largest chain (%d bytes):", calc.results.front().total);
        const std::vector<std::int32_t> bytes = ChainStepBytes(*table.MainGraph(), calc.results.front().ids);
        for (std::size_t i = 0; i < calc.results.front().ids.size(); ++i)
            if (const CGraphNode* n = table.MainGraph()->FindNode(calc.results.front().ids[i]))
                std::printf(" %s(%d)", CZpProgram::IdToStr(n->nameId, true), bytes[i]);
        std::printf("\n");
    }
    build.Close();
}

struct Report {
    ~Report() {
        if (g.openSeconds <= 0 && g.searchSeconds <= 0) return;
        std::printf("whole-program stack chains, %s (%zu functions): ours %zu chains, top %ld bytes, "
                    "%.3f s%s; project open %.3f s; search / open %.2f x (target <= 0.5 x)\n",
                    g.input.c_str(), g.functions, g.ourChains, g.ourTop, g.searchSeconds,
                    g.budgetSpent ? " (stopped at its link budget)" : " (complete)", g.openSeconds,
                    g.openSeconds > 0 ? g.searchSeconds / g.openSeconds : 0);
        std::printf("top %ld bytes; gcc's .su frames of the functions it enters out of line %ld; longest chain "
                    "without DFS back edges (DAG bound) %ld; upper bound %ld; independent search %ld\n",
                    g.ourTop, g.suSum, g.acyclic, g.upper, g.theirTop);
        std::printf("independent search over gcc's .ci/.su: %zu chains, top %ld bytes, %.3f s (%s); "
                    "steps of our chains that gcc records as direct calls: %zu, inline nestings: %zu, of %zu\n",
                    g.theirChains, g.theirTop, g.theirSeconds, g.theirsFinished ? "finished" : "stopped at its limit",
                    g.stepsGccRecords, g.stepsInline, g.steps);
        std::printf("gcc's call graph without DFS back edges over %d DFS orders: best %ld, least %ld, natural "
                    "order %ld; our top >= best: %s; our top >= independent search: %s\n",
                    g.gccDagOrders, g.gccDagBest, g.gccDagLeast, g.gccDagNatural,
                    g.ourTop >= g.gccDagBest ? "holds" : "FAILS", g.ourTop >= g.theirTop ? "holds" : "FAILS");
        if (g.gccExact >= 0)
            std::printf("gcc's call graph has no cycle but self-loops: its exact longest path %ld; our search over the "
                        "functions gcc compiled: top %ld (%s)\n",
                        g.gccExact, g.ourWithinGcc, g.ourWithinGcc == g.gccExact ? "equal" : "DIFFERS");
        std::printf("its best chain:");
        for (const std::string& step : g.gccDagChain) std::printf(" %s", step.c_str());
        std::printf("\n");
    }
} report;

}  // namespace

BENCHMARK(BM_ProjectOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeProgramSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
