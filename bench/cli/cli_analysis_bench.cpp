// The .NET reader on Debian's mscorlib.dll from the open through the IL pass
// (types, members, every method body listed and scanned), against an IL
// disassembler listing every body of the same file: monodis, or ikdasm
// where monodis is not installed. Peak memory and file size are counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "symlib/cil/cli_texts.h"
#include "symlib/pecoff.h"
#include "symlib/zp_str_id_map.h"
#include "symlib/zp_utf.h"

namespace {

const char* const kMscorlib = "/usr/lib/mono/4.5/mscorlib.dll";

void Analyse(CSharp::CLI& cli) {
    cli.MakeGenericParamTexts();
    cli.MakeNestedClassMap();
    cli.MakeTypeRefKeywordMap();
    cli.MakeFieldRvaMap();
    cli.MakeConstantTexts();
    cli.MakeRefClassList();
    cli.MakeClassListInf();
    cli.MakeSpecClassListInf();
    cli.MakeMemberRefNodes();
    cli.MakeInterfaceForBClassNodes();
    cli.MakeGenericInstanceMethodName();
    cli.MakeMethodToPropertyOrEventMap();
    cli.MakePropertyAndEventNodes();
    cli.MakeClassMemAry();
    cli.MakeClassRelationInf();
    cli.MakeModuleRefNodes();
    cli.MakeCallInfAry(false);
}

void BM_CliAnalysisThroughIlPass(benchmark::State& state) {
    if (!std::filesystem::exists(kMscorlib)) {
        state.SkipWithError("no mscorlib.dll (Debian package libmono-corlib4.5-cil)");
        return;
    }
    size_t lines = 0, rows = 0;
    for (auto _ : state) {
        CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
        CZpPecoff reader(ZpUtf8ToUtf16(kMscorlib));
        reader.SetStrIdMaps(&types, &names, &attrs, &paths);
        if (!reader.Cli() || !reader.Cli()->Ok()) {
            state.SkipWithError("mscorlib.dll does not open");
            return;
        }
        Analyse(*reader.Cli());
        lines = static_cast<size_t>(reader.Cli()->CliDasmLines.GetSize());
        rows = static_cast<size_t>(reader.Cli()->CliCallinfAry->GetSize());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(kMscorlib)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CliAnalysisThroughIlPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CliAnalysisThroughIlPass_peer(benchmark::State& state) {
    const std::string tool = std::system("command -v monodis >/dev/null 2>&1") == 0 ? "monodis" : "ikdasm";
    const std::string cmd = tool + " " + kMscorlib + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError((tool + " failed").c_str());
    state.SetLabel(tool);
}
BENCHMARK(BM_CliAnalysisThroughIlPass_peer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
