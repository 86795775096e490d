// What a comparison of two texts produces besides the widgets: the hunk
// lists, each side's rows, marks, analysis results and the maps the panes
// draw from; the ways of filling the hunks and the refinements after them.
#pragma once

#include "project/sourcescan_run.h"
#include "views/viewers/comparison/diff_records.h"
#include "views/viewers/comparison/diff_rows.h"
#include "views/viewers/comparison/diff_runner.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct DiffSwitches {
    bool compareSources = false, wordUnit = false, headers = false, comments = false, macros = false;
};

class ListingProgram;

struct DiffSide {
    ListingProgram* program = nullptr;  // the side's build, when one is loaded
    std::string sourcePath;  // the file shown
    std::string copyPath;    // the copy diff reads
    std::uint64_t sourceId = 0;
    int lineCount = 0;  // text lines of the copy
    FunctionRecordMap functions;
    std::list<CommentBlock> comments;
    MacroFunctionMap macroRanges;
    std::string commentStart;  // disassembly comments start here
    // Disassembly comparisons: the function's start and each text line's address.
    std::uint64_t functionAddress = 0;
    std::vector<std::uint64_t> rowAddresses;
    std::map<int, std::vector<WordRange>> wordRanges;        // by 0-based line
    std::map<int, std::vector<std::u16string>> macroNotes;  // by display row
    std::map<int, std::vector<CommentRange>> commentRanges;  // by display row
    std::unordered_map<int, const AnalyzedFunctionRecord*> functionRows;
    DiffRows rows;
    std::vector<int> marks;  // by display row
};

// Word index -> {0-based line, first column, last column}.
struct WordPosition {
    int line = 0, first = 0, last = 0;
};
using WordPositionMap = std::map<int, WordPosition>;

// A macro's texts at a line: the first is what a note shows, the second what is compared.
using MacroTexts = std::pair<std::string, std::string>;
using MacroInfoSource =
    std::function<MacroTexts(int build, std::uint64_t sourceNameId, int line, const std::string& name)>;

class DiffComparison {
public:
    DiffSide side[2];
    DiffLinesArray hunks;   // what the panes show
    DiffLinesArray partial; // scratch list of partial comparisons
    int mode = 1;           // 1 sources, 3 disassembly
    int cursorLine = 0;     // 0-based build-1 line
    DiffSwitches switches;
    MacroInfoSource macroInfo;
    // Asked on the comparing thread when no function pair is found (816).
    std::function<void()> noFunctionPair;
    // The last run's result (0, 1, 2) and error text.
    int lastResult = 0;
    std::string lastError;

    // Empties every per-comparison container.
    void Clear();
    // Line counts of the two copies.
    void CountCopyLines();

    int DiffWholeFiles();
    bool DiffAlignedAtFunction();
    void DiffByWords();
    void DiffFunctionWords(int first1, int last1, int first2, int last2);
    void CollectWordRanges(const WordPositionMap& words1, const WordPositionMap& words2);

    void ResetDiffMarks();
    void PostProcessDiff();
    void IgnoreCommentOnlyChanges();
    void DropLayoutOnlyChanges();
    void CompareMacroDefinitions();
    void CollectCommentRanges(int s);
    void MarkFunctionRows(int s, int firstLine, int lastLine, const AnalyzedFunctionRecord& record);

    void SetRowKind(int s, int row, int kind);

    // Whether the function at build-1 line l1 starts in build 2 where line l2
    // puts it (0-based lines at the panes' cursors); true when it cannot tell.
    bool FunctionPositionsMatch(int l1, int l2) const;

private:
    int Run(DiffLinesArray& list, const std::string& a, const std::string& b, bool ignoreWhite);
    void AddMacroChange(int lineA, int lineB, const std::u16string& note);
};

// The upper part (lines before `line`, 1-based) to path + "U", the rest to
// path + "L". False when a file cannot be opened or read.
bool SplitFileAtLine(const std::string& path, int line);
// Words of lines first..last (1-based; both negative: none), one a line.
bool WriteWordFile(const std::string& source, int firstLine, int lastLine, WordPositionMap& positions,
                   const std::string& wordFile);
void MergeWordRanges(std::map<int, std::vector<WordRange>>& map, const std::vector<WordRange>& ranges, int line);
// The words of one line as WriteWordFile cuts them: {first, last} columns.
std::vector<std::pair<int, int>> CutWordLine(std::string_view line);
