// The .NET reader on Debian's mscorlib.dll: open and type model against
// monodis --method, and the analysis through the IL pass (types, members,
// every method body listed and scanned) against an IL disassembler listing
// every body: monodis, or ikdasm where monodis is not installed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cil/cli_texts.h"
#include "pecoff.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"

namespace {

const char* const kMscorlib = "/usr/lib/mono/4.5/mscorlib.dll";

// Runs the full sequence on an opened assembly. The steps return nothing here: what they build
// stays in cli, and the caller reads the line and call counts from it afterwards.
// BM_CliOpenAndTypeModel repeats part of this list in the same order, so a change here may be
// needed there as well.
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
    // The one step of the IL pass, and the last one; the type model benchmark leaves it out.
    cli.MakeCallInfAry(false);
}

void BM_CliAnalysisThroughIlPass(benchmark::State& state) {
    if (!std::filesystem::exists(kMscorlib)) {
        state.SkipWithError("no mscorlib.dll (Debian package libmono-corlib4.5-cil)");
        return;
    }
    size_t lines = 0, rows = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so every run starts with empty maps. They are declared
        // before the reader, which is given their addresses, and so are destroyed after it.
        CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
        CZpPecoff reader(ZpUtf8ToUtf16(kMscorlib));
        reader.SetStrIdMaps(&types, &names, &attrs, &paths);
        // The null test has to come first, since Ok is called through the pointer.
        if (!reader.Cli() || !reader.Cli()->Ok()) {
            state.SkipWithError("mscorlib.dll does not open");
            return;
        }
        Analyse(*reader.Cli());
        // Copied out inside the loop because the reader, and the lists it owns, end with the
        // iteration.
        lines = static_cast<size_t>(reader.Cli()->CliDasmLines.GetSize());
        rows = static_cast<size_t>(reader.Cli()->CliCallinfAry->GetSize());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["rows"] = static_cast<double>(rows);
    // Linux gives ru_maxrss in KiB, so 524288 becomes 512 MiB. It is the peak of the whole process
    // so far, including whatever ran before this benchmark.
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(kMscorlib)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CliAnalysisThroughIlPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CliAnalysisThroughIlPass_peer(benchmark::State& state) {
    // The probe runs before the loop and is not timed. If neither tool is installed, ikdasm is
    // still chosen, its command fails, and the result reads "ikdasm failed".
    const std::string tool = std::system("command -v monodis >/dev/null 2>&1") == 0 ? "monodis" : "ikdasm";
    const std::string cmd = tool + " " + kMscorlib + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError((tool + " failed").c_str());
    // Shows in the results which disassembler the time belongs to. The work is done in a child
    // process, so the wall time is the figure to compare, not the CPU time.
    state.SetLabel(tool);
}
BENCHMARK(BM_CliAnalysisThroughIlPass_peer)->Unit(benchmark::kMillisecond)->Iterations(1);

long PeakRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Open and type model only, against monodis listing the MethodDef table.
void BM_CliOpenAndTypeModel(benchmark::State& state) {
    if (!std::filesystem::exists(kMscorlib)) {
        state.SkipWithError("no mscorlib.dll (Debian package libmono-corlib4.5-cil)");
        return;
    }
    // The peak never falls, so the growth is what this run adds above the level already reached:
    // 100 MiB before and 130 after gives 30.
    long before = PeakRssKiB();
    double text = 0;
    for (auto _ : state) {
        CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
        CZpPecoff reader(ZpUtf8ToUtf16(kMscorlib));
        reader.SetStrIdMaps(&types, &names, &attrs, &paths);
        CSharp::CLI* cli = reader.Cli();
        if (!cli || !cli->Ok()) {
            state.SkipWithError("mscorlib.dll does not open");
            return;
        }
        // Both are cleared before the first step, which keeps this run to the type model; Analyse
        // leaves them as it finds them.
        cli->MakeFieldNodes = nullptr;
        cli->MakeMethodNodes = nullptr;
        // The order of Analyse without six of its steps: MakeSpecClassListInf, MakeMemberRefNodes,
        // MakeInterfaceForBClassNodes, MakeGenericInstanceMethodName, MakePropertyAndEventNodes
        // and MakeCallInfAry.
        cli->MakeGenericParamTexts();
        cli->MakeNestedClassMap();
        cli->MakeTypeRefKeywordMap();
        cli->MakeFieldRvaMap();
        cli->MakeConstantTexts();
        cli->MakeRefClassList();
        cli->MakeClassListInf();
        cli->MakeMethodToPropertyOrEventMap();
        cli->MakeClassMemAry();
        cli->MakeClassRelationInf();
        cli->MakeModuleRefNodes();
        // Read while the reader still exists. It is the section's size in the file, in bytes, and
        // gives the memory growth something to be compared with.
        text = static_cast<double>(cli->m_TextSection.SizeOfRawData);
    }
    state.counters["growth_MiB"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
    state.counters["text_MiB"] = text / (1024.0 * 1024.0);
}
BENCHMARK(BM_CliOpenAndTypeModel)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CliOpenAndTypeModel_peer(benchmark::State& state) {
    // There is no fallback to ikdasm here, because the command relies on monodis's --method
    // listing.
    if (std::system("command -v monodis >/dev/null 2>&1") != 0) {
        state.SkipWithError("monodis (Debian package mono-utils) is not installed");
        return;
    }
    const std::string cmd = std::string("monodis --method ") + kMscorlib + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("monodis failed");
}
BENCHMARK(BM_CliOpenAndTypeModel_peer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
