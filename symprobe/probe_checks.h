// The consistency tests the runner and the entry call: build comparison,
// opcode check and function disassembly, folder walks, node checks, macro
// output and the demangler self-test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe_program.h"

// Query P.
void CompareFunctionPairs(ProbeProgram* program);
struct ProbePair {
    uint64_t id1 = 0;
    uint64_t id2 = 0;
};
void BuildFunctionPairs(const ZpNodeList& build2, std::vector<ProbePair>& pairs, const ZpNodeList& build1,
                        ProbeProgram* program2, ProbeProgram* program1);
uint64_t FindPartnerFunction(ProbeProgram* program2, const ZpSymNode& node, const ZpNodeList& build1,
                             ProbeProgram* program1);
int64_t CountSameNameRun(int64_t index, const ZpNodeList& nodes);
uint64_t ChooseByDeclarationFile(ProbeProgram* program2, const ZpSymNode& node, int64_t first, int64_t count,
                                 const ZpNodeList& build1, ProbeProgram* program1);
// Levenshtein distance of two byte strings on the one table kept for all comparisons.
int FileNameDistance(const std::string& a, const std::string& b);

// Opcode check and query D.
int RunOpcodeCheck();
void ListObjectFilesRecursive(const std::string& folder, std::vector<std::string>& files);
void PrintFunctionDisassembly(ProbeProgram* program, bool printing);
bool FindSectionPrelude(const ZpNodeList& sortedFunctions, ProbeProgram* program, Zp_Addr& range, uint32_t& count,
                        std::string& name);
// -G: narrows the build to the sources present below the folder.
void RunGrepFileStateTest(ProbeProgram* program);
bool IsFileAbsentBelow(const std::string& file, const std::string& folder);
bool WalkGrepDirectory(const std::string& file, const std::string& folder);

// Queries Y and K.
void CheckNodeTree(const ZpNodeList* nodes, ProbeProgram* program);
void PrintNodeKinds(ProbeProgram* program);

// -macro and -macroout.
int RunMacroOutput();
void PrintSourceMacros(const ZpMacroMap& map);
void PrintMacroInfoTree(const ZpMacroTable& table);

// -T.
int RunDemangleTest();
struct DemangleCase {
    const char* mangled;
    const char* expected;
};
const std::vector<DemangleCase>& DemangleTestTable();
