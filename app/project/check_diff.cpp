/*
 * Decides whether a function's source text differs between two builds. CheckDiffOfRun collects the
 * switches and per-build callbacks and hands CheckDiff private copies of the comment blocks.
 * CheckDiff then reads both files, replaces the macro use that stands for the function, removes
 * comments as the switches ask, cuts out the function and compares. These steps edit the lines in
 * place and partly move the recorded columns, so their order matters. Line numbers start at 1,
 * columns at 0, and a last column belongs to its range. Removed lines are emptied, not deleted, so
 * that line numbers stay valid.
 */
#include "project/check_diff.h"

#include "project/function_diff_manager.h"
#include "symlib/zp_dwarf_macro.h"
#include "symlib/zp_program.h"
#include "symlib/zp_trans_path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The path as the build recorded it, in its own letter case.
std::string RecordedPath(CZpProgram& program, std::uint64_t nameId) {
    // Ids with the top bit set are first asked for their original spelling. A null result or an
    // exception falls through to the general name lookup.
    try {
        if (nameId >> 63) {
            if (const char* t = program.FileIdToOrgStr(nameId)) return t;
        }
    } catch (const std::exception&) {
    }
    const char* t = CZpProgram::IdToStr(nameId);
    return t ? t : "";
}

bool ReadLines(const std::string& path, SourceLines& lines) {
    // Binary mode keeps any "\r" at the line ends, where an exact comparison sees it. On failure
    // the caller's lines stay untouched.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    lines = SplitAtChar(text, '\n');
    return true;
}

// TranslatePath's file, else the one the run analysed for that source.
bool ReadSource(CheckDiffBuild& build, const std::string& recorded, std::uint64_t nameId, SourceLines& lines) {
    std::string local;
    build.program->SourcePathTranslation().TranslatePath(recorded, local);
    if (!local.empty() && ReadLines(local, lines)) return true;
    if (!build.localPath) return false;
    const std::string found = build.localPath(nameId);
    // The second path is tried only if it differs from the one that has just failed.
    return !found.empty() && found != local && ReadLines(found, lines);
}

std::string MacroDefinition(CheckDiffBuild& build, std::uint64_t nameId, std::int32_t line,
                            const std::string& name) {
    // Without a callback or with a negative line the definition is empty, so two macros that both
    // lack one compare as equal.
    if (!build.macroDefinition || line < 0) return std::string();
    return build.macroDefinition(nameId, line, name);
}

std::string WithoutWhiteSpace(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

bool InsideBlock(const CommentBlock& b, std::int32_t line, std::int32_t column) {
    if (b.firstLine == b.lastLine)
        return line == b.firstLine && column >= b.firstColumn && column <= b.lastColumn;
    if (line > b.firstLine && line < b.lastLine) return true;
    if (line == b.firstLine) return column >= b.firstColumn;
    if (line == b.lastLine) return column <= b.lastColumn;
    return false;
}

// Column of the ")" closing the argument list opened after from, or npos.
std::size_t ArgumentListEnd(const std::string& line, std::size_t from, std::size_t& open) {
    // Parentheses within quotes are ignored, and a backslash skips the character after it. For "F
    // (a, (b))" searched from 1, open becomes 2 and the result is 9, the outer closing
    // parenthesis.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = from; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            if (depth == 0) open = i;
            ++depth;
        } else if (c == ')' && depth > 0) {
            if (depth == 1) return i;
            --depth;
        }
    }
    return std::string::npos;
}

// Removes count characters at column; an edit past the end of the line is not made.
bool EraseAt(std::string& line, std::int64_t column, std::int64_t count) {
    if (column < 0 || count <= 0 || static_cast<std::size_t>(column) >= line.size()) return false;
    // A count reaching past the end removes just the rest of the line and still returns true.
    line.erase(static_cast<std::size_t>(column), static_cast<std::size_t>(count));
    return true;
}

bool ValidLine(const SourceLines& lines, std::int32_t line) {
    return line >= 1 && static_cast<std::size_t>(line) <= lines.size();
}

// A removal of n characters behind column `after` of `line`: the other
// blocks beginning there and the record's columns behind it move left.
void ShiftAfterRemoval(std::list<CommentBlock>& blocks, const CommentBlock* removed, AnalyzedFunctionRecord& r,
                       std::int32_t line, std::int32_t after, std::int32_t n) {
    // With columns 4 to 9 removed, after is 9 and n is 6: a block at 12 to 15 moves to 6 to 9, and
    // a record column of 20 becomes 14. A block ending on a later line keeps its last column, as
    // that line did not change.
    for (CommentBlock& o : blocks) {
        if (&o == removed || o.firstLine != line || o.lastColumn <= after) continue;
        o.firstColumn -= n;
        if (o.lastLine == line) o.lastColumn -= n;
    }
    auto move = [&](std::int32_t l, std::int32_t& c) {
        if (l == line && c > after) c -= n;
    };
    move(r.firstLine, r.firstColumn);
    move(r.middleLine, r.middleColumn);
    move(r.lastLine, r.lastColumn);
}

}  // namespace

// Replaces the first matching use outside a comment within the record's lines and returns true;
// further uses stay. A false result means that the lines and the record are unchanged.
bool ExpandMacroInvocation(AnalyzedFunctionRecord& r, const std::string& definition, SourceLines& lines,
                           const std::list<CommentBlock>& blocks) {
    std::string name = r.macroName;
    std::string args;
    const std::size_t paren = name.find('(');
    const bool functionLike = paren != std::string::npos;
    if (functionLike) {
        // The arguments are compared without white space, so a recorded "M(a, b)" also matches "M(
        // a,b )" in the source.
        args = WithoutWhiteSpace(std::string_view(name).substr(paren));
        name = name.substr(0, paren);
    }
    if (name.empty()) return false;
    for (std::int32_t f = r.firstLine; f <= r.lastLine; ++f) {
        if (!ValidLine(lines, f)) continue;
        std::string& line = lines[f - 1];
        for (std::size_t m = line.find(name); m != std::string::npos; m = line.find(name, m + 1)) {
            const auto column = static_cast<std::int32_t>(m);
            if (std::any_of(blocks.begin(), blocks.end(),
                            [&](const CommentBlock& b) { return InsideBlock(b, f, column); }))
                continue;
            std::size_t length = name.size();
            if (functionLike) {
                std::size_t d = std::string::npos;
                const std::size_t e = ArgumentListEnd(line, m + name.size(), d);
                if (e == std::string::npos ||
                    WithoutWhiteSpace(std::string_view(line).substr(d, e - d + 1)) != args)
                    continue;
                // To the closing ")", blanks before the list included.
                length = e - m + 1;
            }
            line.replace(m, length, definition);
            // Columns behind the use follow the change in length; the last
            // column, when it lay inside the use, ends with the definition.
            const auto delta = static_cast<std::int32_t>(definition.size()) - static_cast<std::int32_t>(length);
            const auto end = column + static_cast<std::int32_t>(length);
            auto follow = [&](std::int32_t l, std::int32_t& c) {
                if (l == f && c >= end) c += delta;
            };
            follow(r.firstLine, r.firstColumn);
            follow(r.middleLine, r.middleColumn);
            // With a use at column 4 of length 7 and a definition of 12 characters, a last column
            // of 10 becomes 15, and one of 15, behind the use, becomes 20.
            if (r.lastLine == f && r.lastColumn >= column && r.lastColumn < end)
                r.lastColumn = column + static_cast<std::int32_t>(definition.size()) - 1;
            else
                follow(r.lastLine, r.lastColumn);
            return true;
        }
    }
    return false;
}

// Removes comments that stand before the function and reach its first line. The blocks must be in
// source order, since the loop ends at the first one starting on a later line. Removed blocks that
// end on the function's first line also leave the list, so RemoveInnerComments does not handle
// them again.
void RemoveHeaderComments(std::list<CommentBlock>& blocks, AnalyzedFunctionRecord& r, SourceLines& lines) {
    for (auto it = blocks.begin(); it != blocks.end();) {
        CommentBlock& b = *it;
        // Comments ending on an earlier line are outside the text that ExtractFunctionText cuts,
        // so they need no edit.
        if (b.lastLine < r.firstLine) {
            ++it;
            continue;
        }
        if (b.firstLine > r.firstLine) break;
        if (b.firstLine == r.firstLine && b.firstColumn > r.firstColumn) {
            ++it;
            continue;
        }
        if (b.lastLine == r.firstLine && ValidLine(lines, b.lastLine)) {
            const std::string& text = lines[b.lastLine - 1];
            const std::size_t from = static_cast<std::size_t>(std::max(0, b.lastColumn + 1));
            const std::size_t to = std::min(text.size(), static_cast<std::size_t>(std::max(0, r.firstColumn)));
            // A "}" between the comment and the function means other code ends there, so the
            // comment is not taken as this function's header and stays.
            if (from < to && text.find('}', from) < to) {
                ++it;
                continue;
            }
        }
        const std::int32_t line = b.lastLine;
        if (b.firstLine == b.lastLine) {
            const std::int32_t n = b.lastColumn - b.firstColumn + 1;
            // Nothing moves when the block lies past the end of its line.
            if (ValidLine(lines, line) && EraseAt(lines[line - 1], b.firstColumn, n))
                ShiftAfterRemoval(blocks, &b, r, line, b.lastColumn, n);
            it = blocks.erase(it);
            continue;
        }
        if (ValidLine(lines, b.firstLine) && b.firstColumn >= 0 &&
            static_cast<std::size_t>(b.firstColumn) < lines[b.firstLine - 1].size())
            lines[b.firstLine - 1].resize(static_cast<std::size_t>(b.firstColumn));
        for (std::int32_t l = b.firstLine + 1; l < b.lastLine; ++l)
            if (ValidLine(lines, l)) lines[l - 1].clear();
        // The comment's tail is cut from the start of the function's first line, and what follows
        // moves left by lastColumn + 1.
        if (line == r.firstLine && b.lastColumn < r.firstColumn) {
            const std::int32_t n = b.lastColumn + 1;
            if (ValidLine(lines, line) && EraseAt(lines[line - 1], 0, n))
                ShiftAfterRemoval(blocks, &b, r, line, b.lastColumn, n);
            it = blocks.erase(it);
            continue;
        }
        ++it;
    }
}

void RemoveInnerComments(const std::list<CommentBlock>& blocks, const AnalyzedFunctionRecord& r,
                         SourceLines& lines) {
    // The blocks are const and keep their columns from before this pass, so shift counts the
    // characters already removed from the line being edited. With blocks at 5 to 10 and 20 to 25
    // on one line, the second is erased at 14. Moving to another line resets the count.
    std::int32_t shift = 0, editedLine = -1;
    auto edit = [&](std::int32_t line) -> std::string* {
        if (line != editedLine) {
            editedLine = line;
            shift = 0;
        }
        return ValidLine(lines, line) ? &lines[line - 1] : nullptr;
    };
    for (const CommentBlock& b : blocks) {
        if (b.firstLine < r.firstLine) continue;
        // Relies on the blocks being in source order.
        if (b.firstLine > r.lastLine) break;
        const bool oneLine = b.firstLine == b.lastLine;
        // A comment wholly before the function on its first line stays, because the record is
        // const here and removing it would leave r.firstColumn pointing too far right.
        if (!(oneLine && b.firstLine == r.firstLine && b.lastColumn < r.firstColumn)) {
            std::string* text = edit(b.firstLine);
            if (oneLine) {
                const std::int32_t n = b.lastColumn - b.firstColumn + 1;
                if (text && EraseAt(*text, b.firstColumn - shift, n)) shift += n;
            } else if (text) {
                const std::int64_t at = std::int64_t(b.firstColumn) - shift;
                if (at >= 0 && static_cast<std::size_t>(at) < text->size()) text->resize(static_cast<std::size_t>(at));
            }
        }
        if (oneLine) continue;
        for (std::int32_t l = b.firstLine + 1; l < b.lastLine; ++l)
            if (ValidLine(lines, l)) lines[l - 1].clear();
        // This block starts behind the function's end, so its closing line is no concern of the
        // comparison.
        if (b.firstLine == r.lastLine && b.firstColumn > r.lastColumn) continue;
        std::string* text = edit(b.lastLine);
        // The closing line loses everything up to lastColumn. If that is 4, five characters go,
        // and a later block recorded at column 9 is erased at 4.
        const std::int32_t n = b.lastColumn - shift + 1;
        if (text && EraseAt(*text, shift, n)) shift += n;
    }
}

SourceLines ExtractFunctionText(const AnalyzedFunctionRecord& r, const SourceLines& lines) {
    SourceLines out;
    auto piece = [](const std::string& line, std::int64_t from, std::int64_t last) {
        from = std::max<std::int64_t>(from, 0);
        // A range that is empty or starts past the line's end yields an empty string, which is
        // still pushed, so the line count is kept.
        if (from >= static_cast<std::int64_t>(line.size()) || last < from) return std::string();
        const std::int64_t end = std::min<std::int64_t>(last + 1, static_cast<std::int64_t>(line.size()));
        return line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from));
    };
    // One below the maximum, so that last + 1 in piece cannot overflow.
    constexpr std::int64_t kWhole = INT64_MAX - 1;
    for (std::int32_t l = std::max(r.firstLine, 1); l <= r.lastLine; ++l) {
        if (!ValidLine(lines, l)) break;
        const std::string& line = lines[l - 1];
        const std::int64_t from = l == r.firstLine ? r.firstColumn : 0;
        const std::int64_t last = l == r.lastLine ? r.lastColumn : kWhole;
        out.push_back(piece(line, from, last));
    }
    return out;
}

// Returns true when the texts differ. By word unit, blanks, tabs, "\r" and line breaks all vanish,
// so "int a;" equals "inta;"; otherwise the lines must agree exactly, in number as well. Joining
// empties both arguments, so the caller cannot use them afterwards.
bool CompareFunctionText(SourceLines& a, SourceLines& b, bool wordUnit) {
    if (wordUnit) {
        auto join = [](SourceLines& lines) {
            std::string all;
            for (const std::string& l : lines)
                for (char c : l)
                    if (c != '\r' && c != '\t' && c != ' ') all += c;
            lines.clear();
            return all;
        };
        return join(a) != join(b);
    }
    return a != b;
}

// Returns 1 for a difference. A 0 means equal text, but also that the comparison is switched off,
// a program is absent or a source could not be read. The records are copies, since the steps
// change their columns; the block lists are the caller's and do get edited.
std::uint8_t CheckDiff(const CheckDiffSwitches& sw, CheckDiffBuild& b1, CheckDiffBuild& b2,
                       AnalyzedFunctionRecord r1, AnalyzedFunctionRecord r2, std::list<CommentBlock>& blocks1,
                       std::list<CommentBlock>& blocks2) {
    if (!sw.compareSources || !b1.program || !b2.program) return 0;
    const std::string path1 = RecordedPath(*b1.program, r1.sourceNameId);
    const std::string path2 = RecordedPath(*b2.program, r2.sourceNameId);

    if (sw.compareMacros) {
        // A macro missing from the second record or defined differently there settles the result
        // before any file is read.
        for (const auto& [name, line1] : r1.macroUses) {
            auto other = r2.macroUses.find(name);
            if (other == r2.macroUses.end()) return 1;
            if (MacroDefinition(b1, r1.sourceNameId, line1, name) !=
                MacroDefinition(b2, r2.sourceNameId, other->second, name)) return 1;
        }
    }

    SourceLines lines1, lines2;
    if (!ReadSource(b1, path1, r1.sourceNameId, lines1)) return 0;
    if (!ReadSource(b2, path2, r2.sourceNameId, lines2)) return 0;

    if (!r1.macroName.empty()) {
        // Two different invocations count as a difference without being expanded. If just one side
        // has a macro, it is expanded and the texts decide.
        if (!r2.macroName.empty() && r2.macroName != r1.macroName) return 1;
        ExpandMacroInvocation(r1, MacroDefinition(b1, r1.sourceNameId, r1.firstLine, r1.macroName), lines1, blocks1);
    }
    if (!r2.macroName.empty())
        ExpandMacroInvocation(r2, MacroDefinition(b2, r2.sourceNameId, r2.firstLine, r2.macroName), lines2, blocks2);

    // This has to run before the inner comments are removed: it corrects the record and block
    // columns that RemoveInnerComments and ExtractFunctionText go by.
    if (!sw.compareHeader) {
        RemoveHeaderComments(blocks1, r1, lines1);
        RemoveHeaderComments(blocks2, r2, lines2);
    }
    if (!sw.compareInnerComments) {
        RemoveInnerComments(blocks1, r1, lines1);
        RemoveInnerComments(blocks2, r2, lines2);
    }
    SourceLines text1 = ExtractFunctionText(r1, lines1);
    SourceLines text2 = ExtractFunctionText(r2, lines2);
    return CompareFunctionText(text1, text2, sw.wordUnit) ? 1 : 0;
}

std::uint8_t CheckDiffOfRun(FunctionDiffManager& m, const AnalyzedFunctionRecord& r1, const AnalyzedFunctionRecord& r2,
                            const std::list<CommentBlock>& blocks1, const std::list<CommentBlock>& blocks2) {
    CheckDiffSwitches sw;
    sw.compareSources = m.CompareSources();
    sw.wordUnit = m.WordUnit();
    sw.compareHeader = m.CompareHeader();
    sw.compareInnerComments = m.CompareInnerComments();
    sw.compareMacros = m.CompareMacros();
    CheckDiffBuild builds[2];
    for (int b = 0; b < 2; ++b) {
        builds[b].program = &ZPManager::Instance().Program(b);
        // The build number is captured by value, as the loop variable is gone when the callback
        // runs; m is held by reference and outlives the CheckDiff call.
        builds[b].macroDefinition = [&m, b](std::uint64_t id, std::int32_t line, const std::string& name) {
            return m.GetMacroDefinitionAt(b, id, line, name).definition;
        };
        builds[b].localPath = [&m, b](std::uint64_t id) { return m.LocalPathOf(b, id); };
    }
    // The lines are read afresh for every function, so each comparison
    // edits its own copy of the file's comment blocks.
    std::list<CommentBlock> c1 = blocks1, c2 = blocks2;
    return CheckDiff(sw, builds[0], builds[1], r1, r2, c1, c2);
}
