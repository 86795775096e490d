// One SourceScan run over one source file: the records read from its output
// and the readers of the output's F and C lines.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class FunctionDiffManager;

// One function that SourceScan reported in one source file.
struct AnalyzedFunctionRecord {
    std::uint64_t nodeId = 0;        // the matched function node; 0 until matched
    std::uint64_t sourceNodeId = 0;  // the source-file node of the file
    std::uint64_t sourceNameId = 0;  // its name id: the file's recorded path
    std::int32_t firstLine = 0;      // 1-based
    std::int32_t firstColumn = 0;    // from 0
    std::int32_t middleLine = 0;
    std::int32_t middleColumn = 0;
    std::int32_t lastLine = 0;
    std::int32_t lastColumn = 0;  // inclusive
    std::string text;             // the declaration text
    std::string macroName;        // empty unless defined through a macro
    std::map<std::string, std::int32_t> macroUses;  // macro used -> line of its definition look-up
    bool disabled = false;  // an "F/" line: in a branch the macro file does not make live

    bool operator==(const AnalyzedFunctionRecord&) const = default;
};

// One comment block (a C line).
struct CommentBlock {
    std::int32_t firstLine = 0;
    std::int32_t firstColumn = 0;
    std::int32_t lastLine = 0;
    std::int32_t lastColumn = 0;

    bool operator==(const CommentBlock&) const = default;
};

// Source lines that a macro-defined function covers.
struct MacroFunctionRange {
    std::int32_t startLine = 0;
    std::int32_t endLine = 0;

    bool operator==(const MacroFunctionRange&) const = default;
};

// Function name id -> its record; the first record stored for a key stays.
using FunctionRecordMap = std::map<std::uint64_t, AnalyzedFunctionRecord>;
// Source node id -> the comment blocks of that file.
using CommentBlockMap = std::map<std::uint64_t, std::list<CommentBlock>>;
// Macro name -> the range of its function.
using MacroFunctionMap = std::map<std::string, MacroFunctionRange>;

// What one worker gets: its source, the build's maps, and where its success goes.
// The workers match their results into the builds one at a time in the
// order they were started, whatever order their scans end in: the first
// position a node keeps (a partial class's default constructor) is then the
// same on every run.
class MatchTurns {
public:
    // Waits until every worker started before `turn` has matched.
    void Wait(std::size_t turn);
    void Done();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
};

struct AnalysisWorkerContext {
    FunctionDiffManager* manager = nullptr;
    int slot = 0;
    std::uint64_t sourceNodeId = 0;
    std::uint64_t sourceNameId = 0;
    bool build2 = false;
    FunctionRecordMap* records = nullptr;
    CommentBlockMap* comments = nullptr;
    std::string macroFile;  // empty when none
    bool succeeded = false;
    MacroFunctionMap* macroFunctions = nullptr;
    std::string localPath;
    MatchTurns* turns = nullptr;  // none: no order kept
    std::size_t turn = 0;
};

// Text utilities of the output readers.
// Pieces as a line reader with that delimiter gives them: none for "", no
// empty piece after a final delimiter.
std::vector<std::string> SplitAtChar(std::string_view text, char delimiter);
// Empty when no delimiter occurs; otherwise the pieces around them.
std::vector<std::string> SplitAny(std::string_view text, std::string_view delimiters);
// Decimal as strtol reads it; -1 for no number or one out of range.
std::int32_t FieldNumber(std::string_view text);

// False when a line was malformed; the well-formed ones are still returned.
bool ParseFunctionLines(std::string_view output, std::vector<AnalyzedFunctionRecord>& records);
bool ParseCommentLines(std::string_view output, std::list<CommentBlock>& blocks);

// A C# source (SourceScan reads it with -csharp and writes C# declarations).
bool IsCSharpSource(const std::string& path);
// SourceScan's arguments for one source: [program, -macro file, -csharp for
// a .cs file, -header, the absolute path]; never through a shell.
std::vector<std::string> SourceScanArguments(const std::string& program, const std::string& macroFile,
                                             bool compareMacros, bool compareHeader, const std::string& localPath);
// Runs SourceScan; out and err are read apart, to the last byte. False when
// it could not start, ended with a status other than 0, wrote its error line,
// or wrote anything but records. err then holds what to report.
bool ExecuteAnalyzeProcess(const std::vector<std::string>& argv, std::string& out, std::string& err);
// The source lines of the macro-defined functions among the records.
bool MakeMacroFuncInfo(FunctionDiffManager& manager, int build, std::uint64_t sourceNameId,
                       const std::vector<AnalyzedFunctionRecord>& records, MacroFunctionMap& out);
// One worker: analyses the context's source; sets its success flag when
// every step succeeded. Always 0.
unsigned ThreadEntry_AnalizeOneSource(AnalysisWorkerContext& context);
