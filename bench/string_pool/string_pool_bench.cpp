// Interning every symbol name of a program of 100k functions, then finding
// each again, against readelf -sW printing the same file's symbols.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zp_str_id_map.h"

namespace {

const std::string& Program() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/pool_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        const std::string dir = tmpl;
        {
            std::ofstream src(dir + "/gen.c");
            for (int i = 0; i < 100000; ++i) src << "int f" << i << "(int x) { return x + " << i << "; }\n";
            src << "int main(void) { return f0(0); }\n";
        }
        const std::string cmd = "gcc -O0 -o '" + dir + "/gen.elf' '" + dir + "/gen.c'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return dir + "/gen.elf";
    }();
    return path;
}

// The symbol names as nm lists them, read once outside the timing.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        const std::string cmd = "nm -P '" + Program() + "'";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) std::abort();
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            out.push_back(s.substr(0, s.find(' ')));
        }
        pclose(p);
        return out;
    }();
    return names;
}

void BM_InternSymbolNames(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        CZpStrIdMap map(kZpNameIdBase);
        for (const auto& n : names) benchmark::DoNotOptimize(map.GetOrAddId(n.c_str()));
        for (const auto& n : names)
            if (map.FindId(n.c_str()) == 0) state.SkipWithError("a name was not found again");
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_InternSymbolNames)->Unit(benchmark::kMillisecond);

void BM_InternSymbolNames_peer(benchmark::State& state) {
    const std::string cmd = "readelf -sW '" + Program() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("readelf failed");
}
BENCHMARK(BM_InternSymbolNames_peer)->Unit(benchmark::kMillisecond);

}  // namespace
