#include "probe_runs.h"

#include "mpu_dumper/mpu_generic.h"
#include "probe_checks.h"
#include "probe_format.h"
#include "probe_options.h"
#include "probe_program.h"
#include "query_runner.h"

void PrintLibraryError(const ZEPSymLibException& e) {
    const int code = ZpErrorCode(e);
    Out("ZpError %d: %s \n", code, ZpSymErrorText(code));
    // The code's text alone does not say which file was missing.
    if (const std::string detail = ZpErrorDetail(e); !detail.empty()) Out("%S\n", detail);
}

namespace {

// The queries that print instructions read the dumper's lines; the others
// read only the call records made of them.
bool ListsInstructions(const ProbeOptions& o) {
    for (int q : o.queries)
        if (q == PQ_DISASSEMBLE_FUNCTIONS || q == PQ_DISASSEMBLE || q == PQ_COMPARE) return true;
    return false;
}

}  // namespace

int RunSingleFile() {
    const ProbeOptions& o = Options();
    Mpu_Generic::SetListingKept(ListsInstructions(o));
    std::unique_ptr<ProbeProgram> program = MakeProbeProgram();
    try {
        NoteClock();
        program->SetDispFlags((o.dispRefSym ? 1 : 0) | (o.dispPropertyAcc ? 2 : 0) | (o.dispEventAcc ? 4 : 0));
        program->SetUseDebugInfo(o.useDebugInfo);
        program->Open(o.objectFile, nullptr, o.dummyStackSize, o.namingMode);
        program->StartAnalysis();
        if (o.notime) Out("Symbol Open\n");
        else Out("Symbol Open [%lfs]\n", SecondsSinceNoted());
        if (o.changeAnalyzeLabel) program->SetUseDebugInfo(!o.useDebugInfo);
        RunQueryList(program.get());
        program->Close();
        program.reset();
        return 0;
    } catch (const ZEPSymLibException& e) {
        program.reset();
        PrintLibraryError(e);
        return -1;
    } catch (...) {
        program.reset();
        return 1;
    }
}

int RunTwoFileCompare() {
    const ProbeOptions& o = Options();
    std::unique_ptr<ProbeProgram> build1 = MakeProbeProgram();
    std::unique_ptr<ProbeProgram> build2 = MakeProbeProgram();
    RunState().comparison = build1.get();
    // Build 2 refers to build 1 as its partner, so it goes first.
    auto destroy = [&] {
        RunState().comparison = nullptr;
        build2.reset();
        build1.reset();
    };
    try {
        NoteClock();
        build1->SetUseDebugInfo(o.useDebugInfo);
        build1->Open(o.orgFile, nullptr, 0, o.namingMode);
        build1->StartAnalysis();
        Out("Symbol1 Open [%lfs]\n", SecondsSinceNoted());
        NoteClock();
        build2->SetUseDebugInfo(o.useDebugInfo);
        build2->Open(o.objectFile, build1.get(), 0, o.namingMode);
        build2->StartAnalysis();
        Out("Symbol2 Open [%lfs]\n", SecondsSinceNoted());
        if (o.changeAnalyzeLabel) build2->SetUseDebugInfo(!o.useDebugInfo);
        RunQueryList(build2.get());
        build1->Close();
        build2->Close();
        destroy();
        return 0;
    } catch (const ZEPSymLibException& e) {
        destroy();
        PrintLibraryError(e);
        return -1;
    } catch (...) {
        destroy();
        return 1;
    }
}

int ProbeMain(int argc, char** argv) {
    if (const int r = ParseProbeOptions(argc, argv)) return r;
    const ProbeOptions& o = Options();
    if (o.opcodeCheck) return RunOpcodeCheck();
    if (o.demangleTest) return RunDemangleTest();
    if (!o.orgFile.empty()) return RunTwoFileCompare();
    if (o.macroMode) return RunMacroOutput();
    return RunSingleFile();
}
