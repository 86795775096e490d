/*
 * Runs the external scanner on one source file, turns its line-based output into function records
 * and comment blocks, and merges them into the maps the workers share.
 * ThreadEntry_AnalizeOneSource drives it all: it builds the arguments, runs the process, parses
 * the F lines, matches them under the record lock, then handles the C lines and the macro ranges.
 * Scans may overlap, but matching goes strictly by turn number through MatchTurns. Each shared map
 * is written under its own lock of the manager, and the success flag is set only after the last
 * step.
 */
#include "project/sourcescan_run.h"

#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "project/function_diff_manager.h"
#include "core/zep_output.h"
#include "zp_dwarf_macro.h"
#include "zp_program.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <climits>
#include <cstdlib>

// Empty pieces between delimiters are kept, so field positions stay stable: "a,,b," gives "a", ""
// and "b". The readers below index into the result and rely on this.
std::vector<std::string> SplitAtChar(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(delimiter, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

std::vector<std::string> SplitAny(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    // Text without a delimiter gives no pieces rather than one whole piece, so a caller must
    // handle the empty result itself, as BareName does.
    if (text.find_first_of(delimiters) == std::string_view::npos) return pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find_first_of(delimiters, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

// Text after the digits is ignored, so a field ending in a carriage return still parses. A field
// that really holds -1 cannot be told from a failure.
std::int32_t FieldNumber(std::string_view text) {
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a range error.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
    return static_cast<std::int32_t>(v);
}

// Cuts a line at its double quotes: the tag before the first, the declaration text, the position
// fields, then the optional macro uses. A malformed line is skipped and turns the result false,
// while later lines are still read.
bool ParseFunctionLines(std::string_view output, std::vector<AnalyzedFunctionRecord>& records) {
    bool result = true;
    for (const std::string& line : SplitAtChar(output, '\n')) {
        if (line.empty() || line[0] != 'F') continue;
        const std::vector<std::string> parts = SplitAtChar(line, '"');
        if (parts.size() < 3) {
            result = false;
            continue;
        }
        AnalyzedFunctionRecord record;
        record.disabled = parts[0].rfind("F/,", 0) == 0;
        record.text = parts[1];
        if (parts.size() >= 4) {
            for (const std::string& item : SplitAtChar(parts[3], ',')) {
                const std::vector<std::string> kv = SplitAtChar(item, ':');
                // An item such as MAX:10 becomes macroUses["MAX"] = 10. Items without a colon are
                // dropped, and a repeated name keeps its last number.
                if (kv.size() >= 2) record.macroUses[kv[0]] = FieldNumber(kv[1]);
            }
        }
        const std::vector<std::string> items = SplitAtChar(parts[2], ',');
        // The position fields begin with a comma, so items[0] is empty and the numbers sit at 1 to
        // 6. The eighth piece is the start of the macro text. With no macro the field must end in
        // two commas, as in ",1,0,1,8,3,1,,", because SplitAtChar drops the empty piece after a
        // final comma.
        if (items.size() < 8) {
            result = false;
            continue;
        }
        record.firstLine = FieldNumber(items[1]);
        record.firstColumn = FieldNumber(items[2]);
        record.middleLine = FieldNumber(items[3]);
        record.middleColumn = FieldNumber(items[4]);
        record.lastLine = FieldNumber(items[5]);
        record.lastColumn = FieldNumber(items[6]);
        // A macro text with arguments ("FOO(a, b)") has commas of its own: it
        // is all after the seventh comma, up to the comma that ends the field.
        std::string_view rest = parts[2];
        // The size check above guarantees seven commas here, so find cannot fail. For
        // ",15,0,15,14,17,1,MAX(value, 3)," this leaves "MAX(value, 3),", and the closing comma is
        // taken off below.
        for (int i = 0; i < 7; ++i) rest.remove_prefix(rest.find(',') + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        if (!rest.empty() && rest.back() == ',') rest.remove_suffix(1);
        record.macroName = std::string(rest);
        records.push_back(std::move(record));
    }
    return result;
}

bool ParseCommentLines(std::string_view output, std::list<CommentBlock>& blocks) {
    bool result = true;
    for (const std::string& line : SplitAtChar(output, '\n')) {
        if (line.empty() || line[0] != 'C') continue;
        const std::vector<std::string> items = SplitAtChar(line, ',');
        // items[0] is the tag itself, so "C,1,0,1,55" yields the block {1, 0, 1, 55}.
        if (items.size() < 5) {
            result = false;
            continue;
        }
        blocks.push_back({FieldNumber(items[1]), FieldNumber(items[2]), FieldNumber(items[3]), FieldNumber(items[4])});
    }
    return result;
}

bool IsCSharpSource(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    // The extension includes its dot, hence the length of 3. The casts are needed because tolower
    // is undefined for negative char values.
    return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[1])) == 'c' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 's';
}

std::vector<std::string> SourceScanArguments(const std::string& program, const std::string& macroFile,
                                             bool compareMacros, bool compareHeader, const std::string& localPath) {
    std::vector<std::string> argv{program};
    if (compareMacros && !macroFile.empty()) {
        argv.emplace_back("-macro");
        argv.push_back(macroFile);
    }
    // C# directive rules only for C# sources.
    if (IsCSharpSource(localPath)) argv.emplace_back("-csharp");
    if (compareHeader) argv.emplace_back("-header");
    // Absolute, so a name beginning with "-" is never read as an option.
    std::error_code ec;
    // The error_code overload does not throw on a file system error; the path is then passed on as
    // it was given.
    std::filesystem::path abs = std::filesystem::absolute(localPath, ec);
    argv.push_back(ec ? localPath : abs.string());
    return argv;
}

bool ExecuteAnalyzeProcess(const std::vector<std::string>& argv, std::string& out, std::string& err) {
    out.clear();
    err.clear();
    platform::ProcessResult result;
    try {
        platform::Process child = platform::Process::Start(argv);
        result = child.Communicate();
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
    out = std::move(result.out);
    err = std::move(result.err);
    bool ok = result.exited && result.exitCode == 0;
    // The scanner's own error line starts with the program's file name. Finding it fails the run
    // even when the exit status is 0.
    const std::string errorLine = platform::FileNamePart(argv.empty() ? "" : argv[0]) + " Error:";
    for (const std::string& line : SplitAtChar(err, '\n'))
        if (line.rfind(errorLine, 0) == 0) ok = false;
    // Only the first character of the output is checked: it must be C, F, S or V. Empty output is
    // accepted, as from a source with nothing to report.
    if (!out.empty() && std::string_view("CFSV").find(out[0]) == std::string_view::npos) ok = false;
    // Text the process wrote to its error stream takes precedence. Otherwise the status or signal
    // is reported with at most 1024 bytes of the output, which keeps the message short.
    if (!ok && err.empty()) {
        err = result.exited ? "status " + std::to_string(result.exitCode) : "signal " + std::to_string(result.signal);
        if (!out.empty()) err += ": " + out.substr(0, 1024);
    }
    return ok;
}

namespace {

std::size_t CountOf(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

// The bare function name: from a "~" on, before "(", after the last of " \t:*&".
std::string BareName(const std::string& text) {
    std::string bare = text;
    if (auto t = bare.find('~'); t != std::string::npos) bare = bare.substr(t);
    if (auto p = bare.find('('); p != std::string::npos) bare = bare.substr(0, p);
    const std::vector<std::string> pieces = SplitAny(bare, " \t:*&");
    if (!pieces.empty()) bare = pieces.back();
    return bare;
}

}  // namespace

// Searches the source from the macro's definition line for the first line holding the function's
// bare name, then on to the line where the braces opened by the definition are closed. Returns
// false when macros are not compared, there are no records or the source cannot be opened. A
// function whose range is not found is left out without failing the call.
bool MakeMacroFuncInfo(FunctionDiffManager& manager, int build, std::uint64_t sourceNameId,
                       const std::vector<AnalyzedFunctionRecord>& records, MacroFunctionMap& out) {
    if (!manager.CompareMacros() || records.empty()) return false;
    const std::string recorded = manager.RecordedPath(build, sourceNameId);
    const std::string local = manager.LocalPathOf(build, sourceNameId);
    std::ifstream in(local, std::ios::binary);
    if (local.empty() || !in) return false;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    for (const AnalyzedFunctionRecord& r : records) {
        if (r.macroName.empty()) continue;
        // The macro text may carry its arguments: look up the name alone.
        std::string name = r.macroName.substr(0, r.macroName.find('('));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        const ZpMacro def = manager.MacroDefinition(build, recorded, r.firstLine, name);
        // Signed, because the count is reduced below zero when a line closes more braces than the
        // definition opened.
        long long open = static_cast<long long>(CountOf(def.definition, '{'));
        const std::string bare = BareName(r.text);
        bool found = false;
        std::int32_t start = 0, end = 0;
        // A definition line of 0 makes the index -1, so the loop does not run and no range is
        // stored.
        for (long long i = static_cast<long long>(def.firstLine) - 1; i >= 0 && i < static_cast<long long>(lines.size());
             ++i) {
            const std::string& line = lines[static_cast<std::size_t>(i)];
            if (!found) {
                if (line.find(bare) == std::string::npos) continue;
                found = true;
                start = static_cast<std::int32_t>(i + 1);
            }
            open -= static_cast<long long>(CountOf(line, '}'));
            if (open < 1) {
                end = static_cast<std::int32_t>(i + 1);
                break;
            }
        }
        // An end of 0 means the name or the closing brace was not found. The key is the full macro
        // text with its arguments, and the first range for a key stays.
        if (end != 0) out.emplace(r.macroName, MacroFunctionRange{start, end});
    }
    return true;
}

// Turns count from 0 without gaps. A worker that never calls Done would block every later one for
// good.
void MatchTurns::Wait(std::size_t turn) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return next_ == turn; });
}

void MatchTurns::Done() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++next_;
    }
    // All waiters are woken because each waits for a different number; waking a single one could
    // pick a worker whose turn has not come.
    changed_.notify_all();
}

namespace {

// A worker's turn at matching, taken at most once and always given up, also
// by a worker that ends before it matched anything.
class MatchTurn {
public:
    explicit MatchTurn(const AnalysisWorkerContext& c) : turns_(c.turns), turn_(c.turn) {}
    ~MatchTurn() { GiveUp(); }
    void Take() {
        if (turns_ && !taken_) turns_->Wait(turn_);
        taken_ = true;
    }
    void GiveUp() {
        // Waits for the turn even if nothing was matched. Done only advances a counter, so calling
        // it early would let a later worker in while an earlier one is still matching.
        Take();
        if (turns_ && !given_) turns_->Done();
        given_ = true;
    }

private:
    MatchTurns* turns_;
    std::size_t turn_;
    bool taken_ = false, given_ = false;
};

}  // namespace

unsigned ThreadEntry_AnalizeOneSource(AnalysisWorkerContext& context) {
    FunctionDiffManager& manager = *context.manager;
    const int build = context.build2 ? 1 : 0;
    // Declared outside the try block so that early returns and exceptions alike pass the turn on
    // through the destructor.
    MatchTurn turn(context);
    try {
        const std::vector<std::string> argv =
            SourceScanArguments(manager.SourceScanProgram(), context.macroFile, manager.CompareMacros(),
                                manager.CompareHeader(), context.localPath);
        std::error_code ec;
        if (context.localPath.empty() || !std::filesystem::is_regular_file(context.localPath, ec)) {
            const QString text = LoadTermString(802).replace(QLatin1String("%s"), QString::fromStdString(context.localPath));
            SendOutputMessageList(text, 2);
            WriteLogFormat("%s", text.toUtf8().constData());
            return 0;
        }
        std::string output, errors;
        if (!ExecuteAnalyzeProcess(argv, output, errors)) {
            const QString text =
                QStringLiteral("ExecuteAnalyzeProcess error...(%1)").arg(QString::fromLocal8Bit(errors.c_str()));
            SendOutputMessageList(text, 2);
            WriteLogFormat("%s", text.toUtf8().constData());
            return 0;
        }
        std::vector<AnalyzedFunctionRecord> records;
        // One malformed F line discards the whole file's result before anything is matched into
        // the build.
        if (!ParseFunctionLines(output, records)) return 0;
        CZpProgram& program = ZPManager::Instance().Program(build);
        const bool csharp = IsCSharpSource(context.localPath);
        // The turn must come before the record lock. A worker holding the lock while waiting for
        // its turn would block the earlier worker that needs the lock to finish, and neither would
        // go on.
        turn.Take();
        {
            std::lock_guard<std::mutex> lock(manager.RecordLock());
            FunctionMatching& m = manager.Matching();
            // A function of a branch the macro file leaves dead is still the
            // program's when the build had it on: it takes a function that no
            // live one took.
            for (const bool disabled : {false, true}) {
                for (AnalyzedFunctionRecord& r : records) {
                    if (r.disabled != disabled) continue;
                    r.sourceNodeId = context.sourceNodeId;
                    r.sourceNameId = context.sourceNameId;
                    // The matcher gets the record by reference and may fill in its node id, so it
                    // has to run before the record is copied into the map. Key 0 means no match,
                    // and emplace keeps the first record of a key.
                    const std::uint64_t key = m.matchFunction ? m.matchFunction(program, r, csharp) : 0;
                    if (key != 0) context.records->emplace(key, r);
                }
            }
            if (m.matchScopes) m.matchScopes(program, context.sourceNodeId, context.sourceNameId, output);
        }
        // Released here so the next worker can match while this one goes on with comments and
        // macros, which have locks of their own.
        turn.GiveUp();
        std::list<CommentBlock> blocks;
        // The matched functions stay in the shared map on this path, but the worker does not count
        // as succeeded.
        if (!ParseCommentLines(output, blocks)) return 0;
        if (!blocks.empty()) {
            std::lock_guard<std::mutex> lock(manager.CommentLock());
            (*context.comments)[context.sourceNodeId] = std::move(blocks);
        }
        // Collected locally first, so the source is read without holding the macro lock. A false
        // result is only logged, since it also covers runs that do not compare macros.
        MacroFunctionMap local;
        if (!MakeMacroFuncInfo(manager, build, context.sourceNameId, records, local))
            WriteLogFormat("%s", "MakeMacroFuncInfo error...");
        {
            std::lock_guard<std::mutex> lock(manager.MacroFunctionLock());
            for (auto& [name, range] : local) context.macroFunctions->emplace(name, range);
        }
        // The return value is 0 on every path, so this flag alone tells the caller that the source
        // was analysed.
        context.succeeded = true;
    } catch (const std::exception& e) {
        const QString text =
            QString::fromUtf8(std::string(e.what()).substr(0, 1024).c_str()) + QStringLiteral(" in ThreadEntry_AnalizeOneSource");
        SendOutputMessageList(text, 2);
        WriteLogFormat("%s", text.toUtf8().constData());
    }
    return 0;
}
