// Whether a function found in both builds changed: the definitions of the
// macros it uses, then its source text after the macro use that defines it
// is expanded and the comments the switches leave out are removed.
#pragma once

#include "project/sourcescan_run.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class CZpProgram;
class FunctionDiffManager;

struct CheckDiffSwitches {
    bool compareSources = false;
    bool wordUnit = false;
    bool compareHeader = false;
    bool compareInnerComments = false;
    bool compareMacros = false;
};

// What the comparison reads of one build.
struct CheckDiffBuild {
    CZpProgram* program = nullptr;
    // The definition of a macro in force at a line of a source; empty when
    // there is none. Unset: no macro information.
    std::function<std::string(std::uint64_t sourceNameId, std::int32_t line, const std::string& name)>
        macroDefinition;
    // The local file the run analysed for a source; asked when the path
    // translation finds none (a build made on another machine).
    std::function<std::string(std::uint64_t sourceNameId)> localPath;
};

using SourceLines = std::vector<std::string>;

// 1 when the function differs, 0 when it does not or cannot be compared.
// The records are copies: the edits shift their columns. The comment lists
// are the run's: removed header comments stay removed for later functions.
std::uint8_t CheckDiff(const CheckDiffSwitches& switches, CheckDiffBuild& build1, CheckDiffBuild& build2,
                       AnalyzedFunctionRecord r1, AnalyzedFunctionRecord r2, std::list<CommentBlock>& blocks1,
                       std::list<CommentBlock>& blocks2);

// CheckDiff of a run of the manager: its switches, the loaded builds, its
// macro information and the files its run read.
std::uint8_t CheckDiffOfRun(FunctionDiffManager& manager, const AnalyzedFunctionRecord& r1,
                            const AnalyzedFunctionRecord& r2, const std::list<CommentBlock>& blocks1,
                            const std::list<CommentBlock>& blocks2);

// Replaces the record's macro use by the definition; true when one was.
bool ExpandMacroInvocation(AnalyzedFunctionRecord& record, const std::string& definition, SourceLines& lines,
                           const std::list<CommentBlock>& blocks);
void RemoveHeaderComments(std::list<CommentBlock>& blocks, AnalyzedFunctionRecord& record, SourceLines& lines);
void RemoveInnerComments(const std::list<CommentBlock>& blocks, const AnalyzedFunctionRecord& record,
                         SourceLines& lines);
// The function's text from its first to its last position; columns past the
// ends of their lines give empty pieces.
SourceLines ExtractFunctionText(const AnalyzedFunctionRecord& record, const SourceLines& lines);
// True when they differ. Word mode ignores all blanks, tabs, carriage
// returns and line breaks, and empties both lists.
bool CompareFunctionText(SourceLines& a, SourceLines& b, bool wordUnit);
