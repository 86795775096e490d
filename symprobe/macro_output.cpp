// The macro run: every source's macro information, on standard output or one file per source.
#include <string>

#include "probe_checks.h"
#include "probe_format.h"
#include "probe_options.h"
#include "probe_runs.h"

namespace {

// Drops the folders, which would otherwise become part of the output path. Both separators count,
// since a recorded path may use either.
std::string LastComponent(const std::string& path) {
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// Prints a table's own imports and definitions before its headers, then descends into each header
// in turn. The start and end lines show the nesting, as nothing is indented.
void PrintMacroInfoTree(const ZpMacroTable& table) {
    if (!table.importedUnits.empty()) {
        OutA(" >> include macro start\n");
        for (const std::string& line : table.importedUnits) OutA("%s\n", line);
        OutA(" >> include macro end\n");
    }
    for (const ZpMacro& m : table.definitions) {
        OutA("macroName = %s\n", m.name);
        OutA("content = %s\n", m.definition);
        // A macro without a line (one from the command line) has all bits set.
        const std::string start = m.firstLine == ~uint64_t{0} ? "-1" : std::to_string(m.firstLine);
        OutA("start line = %s\n", start);
        OutA("end line = %s\n", std::to_string(m.lastLine));
    }
    for (const ZpMacroTable& header : table.includedFiles) {
        OutA(" >> header macro start(%s:%s)\n", header.path, std::to_string(header.inclusionLine));
        PrintMacroInfoTree(header);
        OutA(" >> header macro end(%s)\n", header.path);
    }
}

void PrintSourceMacros(const ZpMacroMap& map) {
    for (const auto& [source, table] : map) {
        OutA(">> source = %s\n", source);
        PrintMacroInfoTree(table);
        OutA("\n");
    }
}

// Returns 0 on success, -1 for a library exception and 1 for any other. main keeps the low 8 bits,
// so -1 leaves the process as 255.
int RunMacroOutput() {
    const ProbeOptions& o = Options();
    std::unique_ptr<ProbeProgram> program = MakeProbeProgram();
    try {
        program->SetUseDebugInfo(o.useDebugInfo);
        program->Open(o.objectFile, nullptr, o.dummyStackSize, o.namingMode);
        program->StartAnalysis();
        ZpMacroMap map;
        program->MakeMacroInfo(map);
        if (o.macroFolder.empty()) {
            PrintSourceMacros(map);
        } else if (const ZpNodeList* sources = program->List(ProbeList::Sources)) {
            for (int64_t i = 0; i < sources->GetSize(); ++i) {
                const ZpSymNode& s = sources->GetAt(i);
                // Skipped sources still use up an index, so the numbers in the file names may have
                // gaps.
                if (s.nameId == 0) continue;
                const char* name = program->GetNNameStr(s.m_Id, true);
                if (!name) continue;
                // The list position keeps sources of the same name apart, as in "3_main.c" and
                // "7_main.c".
                const std::string file = o.macroFolder + "/" + std::to_string(i) + "_" + LastComponent(name);
                // A file that cannot be written is reported and the loop goes on; the run still
                // returns 0.
                if (!program->WriteMacroInfo(map, name, file)) OutA("WriteMacroInfo error %s\n", file);
            }
        }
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
