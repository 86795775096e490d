/*
 * Runs the diff program on two files and reads the hunk headers of its output back into 0-based
 * DiffLines records. RunDiff empties the list and calls ExecDiff, which builds the argument
 * vector, starts the process and reduces its outcome to 0, 1 or 2; the headers are parsed only
 * after a 1. The program path and the time limit are process-wide and share one mutex, while the
 * message source is a separate atomic pointer.
 */
#include "views/viewers/comparison/diff_runner.h"

#include "platform/process.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

extern char** environ;

namespace {

std::atomic<DiffMessageSource> g_messages{nullptr};
std::mutex g_settingsLock;
std::string g_program = "/usr/bin/diff";
// 300000 ms is five minutes.
std::chrono::milliseconds g_timeLimit{300000};

// "a,b" or "a" into both numbers; a missing number reads as 0.
void ParseRange(std::string_view text, std::int32_t& first, std::int32_t& last) {
    // from_chars leaves v alone when the text has no leading digits or the number does not fit, so
    // both cases give 0.
    auto number = [](std::string_view s) {
        std::int32_t v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    };
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        first = last = number(text);
    } else {
        first = number(text.substr(0, comma));
        last = number(text.substr(comma + 1));
    }
}

// A final newline adds no empty line, but empty lines in between are kept: "a\r\n\nb" gives "a",
// "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

DiffLines::DiffLines(std::string_view header) {
    // The letter between the two ranges decides the kind. "5a6,7" becomes Added with 5,5 on the
    // left and 5,6 on the right; "3,4c3" becomes Changed with 2,3 and 2,2. Without one of the
    // three letters the defaults stay.
    std::size_t at = header.find('a');
    std::int32_t k = Added;
    if (at == std::string_view::npos) {
        at = header.find('c');
        k = Changed;
    }
    if (at == std::string_view::npos) {
        at = header.find('d');
        k = Deleted;
    }
    if (at == std::string_view::npos) return;
    kind = k;
    ParseRange(header.substr(0, at), first1, last1);
    ParseRange(header.substr(at + 1), first2, last2);
    // Only sides that have lines in the hunk are shifted to 0-based; the left side of an addition
    // and the right side of a deletion keep diff's number.
    if (kind != Added) {
        --first1;
        --last1;
    }
    if (kind != Deleted) {
        --first2;
        --last2;
    }
}

bool IsDiffHunkHeader(std::string_view line) { return !line.empty() && line[0] >= '0' && line[0] <= '9'; }

void SetDiffMessageSource(DiffMessageSource source) { g_messages = source; }

std::string DiffMessage(unsigned id) {
    // Loaded once into a local, so a change of source on another thread cannot fall between the
    // test and the call.
    if (DiffMessageSource source = g_messages.load()) return source(id);
    switch (id) {
        case kDiffMsgStartFailed: return "プロセス生成失敗: ";
        case kDiffMsgException: return "プロセス実行時 例外発生: ";
        case kDiffMsgUnknownExit: return "不明な戻り値: ";
        default: return {};
    }
}

void SetDiffProgram(std::string path) {
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_program = std::move(path);
}

std::string DiffProgram() {
    std::lock_guard<std::mutex> g(g_settingsLock);
    // The copy is made under the lock, so no caller holds a reference to a string that
    // SetDiffProgram replaces.
    return g_program;
}

void SetDiffTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_timeLimit = limit;
}

std::chrono::milliseconds DiffTimeLimit() {
    std::lock_guard<std::mutex> g(g_settingsLock);
    return g_timeLimit;
}

std::string JoinCommandForDisplay(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        if (a.empty() || a.find_first_of(" \t\"'") != std::string::npos) {
            text += '"';
            text += a;
            text += '"';
        } else {
            text += a;
        }
    }
    return text;
}

std::string DiffLinesArray::ProgramPath() const {
    if (folder.empty()) return DiffProgram();
    return folder.back() == '/' ? folder + "diff" : folder + "/diff";
}

std::vector<std::string> DiffLinesArray::Command(const std::vector<std::string>& options, const std::string& first,
                                                 const std::string& second) const {
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    // Binary-looking input would otherwise give "Binary files differ" and no hunk.
    argv.push_back("--text");
    // Ends the options, so a file name that starts with '-' is still taken as a file.
    argv.push_back("--");
    argv.push_back(first);
    argv.push_back(second);
    return argv;
}

int DiffLinesArray::ExecDiff(const std::vector<std::string>& options, const std::string& first,
                             const std::string& second, std::vector<std::string>& output, std::string& error) {
    const std::vector<std::string> argv = Command(options, first, second);
    // Command puts the program first, so argv[0] exists. access() does not search PATH: a bare
    // name is looked up in the current directory.
    if (access(argv[0].c_str(), X_OK) != 0) {
        error = "Cannot find diff.exe: " + argv[0];
        return 2;
    }
    platform::ProcessOptions po;
    po.timeLimit = DiffTimeLimit();
    std::vector<std::string> env;
    // An inherited LC_ALL is dropped so that the one added below is the only entry; it overrides
    // LANG and the other LC_ variables and keeps diff's messages untranslated.
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, 7) != "LC_ALL=") env.emplace_back(*e);
    env.emplace_back("LC_ALL=C");
    po.environment = std::move(env);
    platform::ProcessResult result;
    try {
        result = platform::RunProcess(argv, po);
    } catch (const platform::ProcessError&) {
        error = DiffMessage(kDiffMsgStartFailed) + JoinCommandForDisplay(argv);
        return 2;
    } catch (const std::exception&) {
        error = DiffMessage(kDiffMsgException) + JoinCommandForDisplay(argv);
        return 2;
    }
    // Tested before exited, so a run that hit the limit gets this message even when exited is
    // false too.
    if (result.timedOut) {
        error = "diff timed out";
        return 2;
    }
    if (!result.exited) {
        error = DiffMessage(kDiffMsgUnknownExit) + JoinCommandForDisplay(argv);
        return 2;
    }
    // diff's own convention: 0 no differences, 1 differences, 2 trouble.
    switch (result.exitCode) {
        case 0: return 0;
        case 1: {
            std::vector<std::string> lines = SplitLines(result.out);
            output.insert(output.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
            return 1;
        }
        case 2:
            for (const std::string& line : SplitLines(result.err)) {
                // Joins to text already in error, unlike the other failure branches, which
                // overwrite it.
                if (!error.empty()) error += "\r\n";
                error += line;
            }
            return 2;
        default: error = DiffMessage(kDiffMsgUnknownExit) + JoinCommandForDisplay(argv); return 2;
    }
}

int DiffLinesArray::RunDiff(const std::string& first, const std::string& second, std::string& error,
                            bool ignoreWhite) {
    // Emptied before the run, so a list that is used again holds no old hunks after a result of 0
    // or 2.
    clear();
    shrink_to_fit();
    std::vector<std::string> options;
    if (ignoreWhite) options.push_back("-w");
    std::vector<std::string> output;
    const int result = ExecDiff(options, first, second, output, error);
    if (result != 1) return result;
    // In normal format, text lines start with "< " or "> " and the separator is "---", so a file
    // line that begins with a digit is not mistaken for a header.
    for (const std::string& line : output)
        if (IsDiffHunkHeader(line)) push_back(DiffLines(line));
    return 1;
}
