// Whether a function found in both builds changed: the definitions of the
// macros it uses, then its source text after the macro use that defines it
// is expanded and the comments the switches leave out are removed.
#pragma once

#include "project/sourcescan_run.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CZpProgram;
struct ZpMacroTable;
using ZpMacroMap = std::map<std::string, ZpMacroTable>;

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
    const ZpMacroMap* macroInfo = nullptr;  // null until the macro information was made
    // Source name id -> the local file the run analysed for it, for sources
    // that the path translation does not find.
    std::map<std::uint64_t, std::string> localPaths;
};

using SourceLines = std::vector<std::string>;

// 1 when the function differs, 0 when it does not or cannot be compared.
// The records are copies: the edits shift their columns. The comment lists
// are the run's: removed header comments stay removed for later functions.
std::uint8_t CheckDiff(const CheckDiffSwitches& switches, CheckDiffBuild& build1, CheckDiffBuild& build2,
                       AnalyzedFunctionRecord r1, AnalyzedFunctionRecord r2, std::list<CommentBlock>& blocks1,
                       std::list<CommentBlock>& blocks2);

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
