// GNU diff run on two text files, its normal-format hunks read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One hunk. Line numbers are 0-based, except on the side the hunk does not
// touch: there diff's own number stays (the line after which the other
// side's lines go, which is also the 0-based line before which they appear).
struct DiffLines {
    enum Kind : std::int32_t { Added = 0, Changed = 1, Deleted = 2 };
    std::int32_t kind = 0;
    std::int32_t first1 = 0;
    std::int32_t last1 = 0;
    std::int32_t first2 = 0;
    std::int32_t last2 = 0;

    DiffLines() = default;
    DiffLines(std::int32_t k, std::int32_t f1, std::int32_t l1, std::int32_t f2, std::int32_t l2)
        : kind(k), first1(f1), last1(l1), first2(f2), last2(l2) {}
    // From one header such as "5a6,7" or "3,4c3".
    explicit DiffLines(std::string_view header);

    bool operator==(const DiffLines&) const = default;
};

// A line of diff's output that is a hunk header (starts with a digit).
bool IsDiffHunkHeader(std::string_view line);

// Texts of the runner's messages by string number; the application installs
// the string table's (term-swapped) texts, without it the built-in ones are used.
using DiffMessageSource = std::string (*)(unsigned id);
void SetDiffMessageSource(DiffMessageSource source);
std::string DiffMessage(unsigned id);

enum : unsigned {
    kDiffMsgStartFailed = 61297,
    kDiffMsgException = 61298,
    kDiffMsgUnknownExit = 61299,
};

class DiffLinesArray : public std::vector<DiffLines> {
public:
    // The folder that holds diff; empty: the configured program (DiffProgram).
    std::string folder;

    // 0 equal (list empty), 1 different (list filled), 2 error (list empty,
    // error holds the reason).
    int RunDiff(const std::string& first, const std::string& second, std::string& error, bool ignoreWhite);
    // One run; on 1 diff's output lines are appended to output.
    int ExecDiff(const std::vector<std::string>& options, const std::string& first, const std::string& second,
                 std::vector<std::string>& output, std::string& error);

    // The argument vector of a run (no shell ever sees it).
    std::vector<std::string> Command(const std::vector<std::string>& options, const std::string& first,
                                     const std::string& second) const;
    std::string ProgramPath() const;
};

// The program used when a list names no folder, and the time a run may take.
void SetDiffProgram(std::string path);
std::string DiffProgram();
void SetDiffTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds DiffTimeLimit();

// The argument vector as one line for messages.
std::string JoinCommandForDisplay(const std::vector<std::string>& argv);
