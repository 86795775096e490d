// The largest stack chains of the whole program (20, the default of the
// option) on the SQLite Thumb build (bench/inputs/sqlite-thumb-ci.sh, which
// keeps gcc's -fcallgraph-info and -fstack-usage records beside it): the
// search over the real call graph table's main graph, beside the project
// open of the same file by the built quarrin (offscreen, -e) and beside the
// independent search over gcc's records (ci_stack_chains.py, bounded in
// time). Prints both top totals and chain counts, and how many steps of our
// chains gcc records as direct calls. Target: the search <= 1.0 x the open.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <regex>
#include <set>
#include <string>

#include "callgraph/callgraph_table.h"
#include "callgraph/stack_paths.h"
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
    long ourTop = -1, theirTop = -1;
    std::size_t ourChains = 0, theirChains = 0, functions = 0, steps = 0, stepsGccRecords = 0;
    bool budgetSpent = false, theirsFinished = false;
} g;

fs::path Folder() {
    const std::string elf =
        CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-thumb-ci/sqlite-thumb.elf",
                         QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-thumb-ci.sh");
    return elf.empty() ? fs::path() : fs::path(elf).parent_path();
}

// A name as both sides spell it: gcc's clones (".constprop.0", ".part.0",
// ".isra") and the symbol table's differ in their suffixes.
std::string Base(const std::string& name) { return name.substr(0, name.find('.')); }

std::set<std::pair<std::string, std::string>> GccCalls(const fs::path& folder) {
    std::set<std::pair<std::string, std::string>> calls;
    const std::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"\\]*))re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> titled;
    for (const char* file : {"sqlite3.ci", "main.ci"}) {
        std::ifstream in(folder / file);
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

void BM_ProjectOpen(benchmark::State& state) {
    const fs::path folder = Folder();
    if (folder.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-thumb-ci.sh failed)");
    const fs::path project = fs::temp_directory_path() / ("bench_stack_open_" + std::to_string(::getpid()));
    for (auto _ : state) {
        fs::remove_all(project);
        const ToolRun r = RunToolQuietly({"env", "QT_QPA_PLATFORM=offscreen", QUARRIN_BIN_DIR "/quarrin", "-p",
                                          (project / "sq").string(), "-s", (folder / "sqlite-thumb.elf").string(),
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
        platform::ProcessResult r = platform::RunProcess(
            {"python3", QUARRIN_SOURCE_DIR "/bench/stack_paths/ci_stack_chains.py", "-n", "20", "-t", limit ? limit : "60",
             (folder / "sqlite3.ci").string(), (folder / "main.ci").string(), (folder / "sqlite3.su").string(),
             (folder / "main.su").string()});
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
    build.Open((folder / "sqlite-thumb.elf").string());
    build.StartAnalysis(false);
    CCallGraphTable table;
    if (table.BuildCallGraph(false) != 0 || !table.MainGraph()) return state.SkipWithError("no call graph");
    for (auto& [k, n] : table.MainGraph()->nodes) g.functions += n->IsFunctionKind();
    ProjectManager::Instance().SetOptionForTest(139, 20, 0, "20");
    StackPathCalculation calc;
    calc.graph = table.MainGraph();
    for (auto _ : state) {
        const auto start = Clock::now();
        calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
        g.searchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(g.searchSeconds);
    }
    g.budgetSpent = calc.BudgetSpent();
    g.ourChains = calc.results.size();
    if (!calc.results.empty()) g.ourTop = calc.results.front().total;
    const auto calls = GccCalls(folder);
    for (const CallStackPath& p : calc.results)
        for (std::size_t i = 1; i < p.ids.size(); ++i) {
            const CGraphNode* a = table.MainGraph()->FindNode(p.ids[i - 1]);
            const CGraphNode* b = table.MainGraph()->FindNode(p.ids[i]);
            ++g.steps;
            if (a && b && calls.count({Base(CZpProgram::IdToStr(a->nameId, true)), Base(CZpProgram::IdToStr(b->nameId, true))}))
                ++g.stepsGccRecords;
        }
    if (!calc.results.empty()) {
        std::printf("our largest chain (%d bytes):", calc.results.front().total);
        for (std::uint64_t id : calc.results.front().ids)
            if (const CGraphNode* n = table.MainGraph()->FindNode(id))
                std::printf(" %s(%d)", CZpProgram::IdToStr(n->nameId, true), n->stackSize);
        std::printf("\n");
    }
    build.Close();
}

struct Report {
    ~Report() {
        if (g.openSeconds <= 0 && g.searchSeconds <= 0) return;
        std::printf("whole-program stack chains, SQLite Thumb (%zu functions): ours %zu chains, top %ld bytes, "
                    "%.3f s%s; project open %.3f s; search / open %.2f x (target <= 1.0 x)\n",
                    g.functions, g.ourChains, g.ourTop, g.searchSeconds,
                    g.budgetSpent ? " (stopped at its link budget)" : " (complete)", g.openSeconds,
                    g.openSeconds > 0 ? g.searchSeconds / g.openSeconds : 0);
        std::printf("independent search over gcc's .ci/.su: %zu chains, top %ld bytes, %.3f s (%s); "
                    "steps of our chains that gcc records as direct calls: %zu of %zu\n",
                    g.theirChains, g.theirTop, g.theirSeconds, g.theirsFinished ? "finished" : "stopped at its limit",
                    g.stepsGccRecords, g.steps);
    }
} report;

}  // namespace

BENCHMARK(BM_ProjectOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeProgramSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
