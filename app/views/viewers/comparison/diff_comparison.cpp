/*
 * Turns two text files into a list of line hunks and then refines that list together with the row
 * kinds and marks built from it. One of three runs fills hunks: whole files, two halves aligned at
 * a function, or lines plus the words of each function. ResetDiffMarks then derives rows and
 * marks, and PostProcessDiff needs them to remove hunks or insert macro changes. Hunks and word
 * ranges count lines from 0, function, comment and macro records from 1, and notes and comment
 * ranges are keyed by display row, which explains the many "- 1" conversions.
 */
#include "views/viewers/comparison/diff_comparison.h"

#include "views/viewers/comparison/diff_chars.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// A file that cannot be opened gives an empty list, just like an empty file; only ok tells them
// apart. A final line feed does not add an empty last line.
std::vector<std::string> ReadTextLines(const std::string& path, bool* ok = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (ok) *ok = bool(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The backslash counts as a separator, so CutWordLine drops it like a blank and a moved line
// continuation is no word difference.
bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\\'; }

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\t' || c == ' '; }),
               text.end());
    return text;
}

std::u16string Widen(const std::string& text) {
    // Notes are ASCII in practice; other bytes keep their value.
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// functionRows points into functions, so the two have to be emptied together. Rows, marks, paths,
// line counts and the last result keep their values.
void DiffComparison::Clear() {
    for (DiffSide& s : side) {
        s.functions.clear();
        s.comments.clear();
        s.macroRanges.clear();
        s.wordRanges.clear();
        s.macroNotes.clear();
        s.commentRanges.clear();
        s.functionRows.clear();
    }
    hunks.clear();
    partial.clear();
}

// ResetDiffMarks passes these counts to the row builder, so they have to be taken again whenever
// the copies change.
void DiffComparison::CountCopyLines() {
    for (DiffSide& s : side) s.lineCount = int(ReadTextLines(s.copyPath).size());
}

// Only a failure (2) is recorded here, so a later successful run within the same operation does
// not hide it. Callers therefore reset lastResult and lastError before their first run.
int DiffComparison::Run(DiffLinesArray& list, const std::string& a, const std::string& b, bool ignoreWhite) {
    std::string error;
    const int result = list.RunDiff(a, b, error, ignoreWhite);
    if (result == 2) {
        lastResult = 2;
        lastError = error;
    }
    return result;
}

int DiffComparison::DiffWholeFiles() {
    lastResult = 0;
    lastError.clear();
    const int result = Run(hunks, side[0].copyPath, side[1].copyPath, false);
    lastResult = result;
    return result;
}

bool SplitFileAtLine(const std::string& path, int line) {
    std::ifstream in(path, std::ios::binary);
    std::ofstream upper(path + "U", std::ios::binary | std::ios::trunc);
    std::ofstream lower(path + "L", std::ios::binary | std::ios::trunc);
    if (!in || !upper || !lower) return false;
    int feeds = 0;
    char block[1024];
    // The last, short block makes read fail although it delivered bytes; the gcount test keeps
    // that block from being lost.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        std::streamsize i = 0;
        for (; i < n && feeds < line - 1; ++i) {
            upper.put(block[i]);
            if (block[i] == '\n') ++feeds;
        }
        // Once enough feeds are counted, i stays 0 for the following blocks and they go whole to
        // the lower file. While the upper part is still being copied, i equals n and nothing is
        // written here.
        lower.write(block + i, n - i);
        if (in.eof()) break;
    }
    if (in.bad()) return false;
    return bool(upper) && bool(lower);
}

// Compares the text above and below the function at the cursor separately, so that the function's
// first lines face each other in both files. Without such a function, or without its key on the
// other side, it reports that and compares the whole files. It returns false only when a split
// fails.
bool DiffComparison::DiffAlignedAtFunction() {
    lastResult = 0;
    lastError.clear();
    const AnalyzedFunctionRecord* f1 = nullptr;
    const AnalyzedFunctionRecord* f2 = nullptr;
    for (const auto& [key, record] : side[0].functions) {
        // cursorLine counts from 0 and the records from 1. The first function in map order that
        // contains the cursor is taken.
        if (record.firstLine <= cursorLine + 1 && record.lastLine >= cursorLine + 1) {
            f1 = &record;
            auto it = side[1].functions.find(key);
            if (it != side[1].functions.end()) f2 = &it->second;
            break;
        }
    }
    if (!f1 || !f2) {
        if (noFunctionPair) noFunctionPair();
        lastResult = Run(hunks, side[0].copyPath, side[1].copyPath, false);
        return true;
    }
    const std::string& c1 = side[0].copyPath;
    const std::string& c2 = side[1].copyPath;
    if (!SplitFileAtLine(c1, f1->firstLine) || !SplitFileAtLine(c2, f2->firstLine)) return false;
    const int upper = Run(hunks, c1 + "U", c2 + "U", false);
    const int lower = Run(partial, c1 + "L", c2 + "L", false);
    for (DiffLines h : partial) {
        h.first1 += f1->firstLine - 1;
        h.last1 += f1->firstLine - 1;
        h.first2 += f2->firstLine - 1;
        h.last2 += f2->firstLine - 1;
        hunks.push_back(h);
    }
    // A failure in either half outweighs everything; otherwise the joined list decides between
    // equal (0) and different (1).
    lastResult = upper == 2 || lower == 2 ? 2 : hunks.empty() ? 0 : 1;
    return true;
}

// Cuts at separators, which are dropped, and at break characters, which become words of their own.
// If '=' is a break character, "a=b c" gives {0,0}, {1,1}, {2,2} and {4,4}. An empty or blank line
// gives no words.
std::vector<std::pair<int, int>> CutWordLine(std::string_view line) {
    std::vector<std::pair<int, int>> words;
    const int n = int(line.size());
    int p = 0;
    for (;;) {
        int s = p;
        while (s < n && !IsWordSeparator(line[std::size_t(s)])) ++s;
        if (s < n && s == p) {
            // A separator in the last column ends the line; any other one is stepped over singly.
            if (p >= n - 1) return words;
            ++p;
            continue;
        }
        const bool lastSegment = s >= n;
        const int end = lastSegment ? n : s;
        while (p < end) {
            int d = p;
            while (d < end && !(IsDiffBreakChar(char16_t(static_cast<unsigned char>(line[std::size_t(d)]))) &&
                                line[std::size_t(d)] != '\\'))
                ++d;
            if (d == p) {
                words.emplace_back(p, p);
                ++p;
            } else if (d >= end) {
                words.emplace_back(p, end - 1);
                // Continues behind the separator that ended this segment, or past the end of the
                // line for the last segment.
                p = end + 1;
            } else {
                words.emplace_back(p, d - 1);
                words.emplace_back(d, d);
                p = d + 1;
            }
        }
        if (lastSegment) return words;
    }
}

// With one word per line, a line number in a diff of two such files is a word index, and positions
// leads from it back to line and columns.
bool WriteWordFile(const std::string& source, int firstLine, int lastLine, WordPositionMap& positions,
                   const std::string& wordFile) {
    positions.clear();
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(wordFile, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    // The word file has already been truncated at this point, so a missing function is compared as
    // an empty file and all words of its counterpart count as different.
    if (firstLine < 0 && lastLine < 0) return true;
    int index = 0, number = 0;
    // The count is tested before reading, so reading stops right after lastLine.
    for (std::string line; number < lastLine && std::getline(in, line);) {
        ++number;
        if (number < firstLine) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const auto& [first, last] : CutWordLine(line)) {
            out.write(line.data() + first, last - first + 1);
            out.put('\n');
            positions[index++] = {number - 1, first, last};
        }
    }
    return bool(out);
}

// The same line can be compared more than once, for instance when two functions share one macro
// range; ranges it already has are not added again.
void MergeWordRanges(std::map<int, std::vector<WordRange>>& map, const std::vector<WordRange>& ranges, int line) {
    auto it = map.find(line);
    if (it == map.end()) {
        map.emplace(line, ranges);
        return;
    }
    for (const WordRange& r : ranges)
        if (std::find(it->second.begin(), it->second.end(), r) == it->second.end()) it->second.push_back(r);
}

// Here the hunks in partial hold word indexes, not text lines, so the maps must come from the same
// two word files that were just compared.
void DiffComparison::CollectWordRanges(const WordPositionMap& words1, const WordPositionMap& words2) {
    auto take = [](const WordPositionMap& words, int first, int last, std::map<int, std::vector<WordRange>>& map) {
        std::vector<WordRange> gathered;
        int line = -1;
        for (int w = first; w <= last; ++w) {
            auto it = words.find(w);
            if (it == words.end()) continue;
            if (it->second.line != line && !gathered.empty()) {
                MergeWordRanges(map, gathered, line);
                gathered.clear();
            }
            line = it->second.line;
            gathered.push_back({it->second.line, it->second.first, it->second.last});
        }
        if (!gathered.empty()) MergeWordRanges(map, gathered, line);
    };
    for (const DiffLines& h : partial) {
        // An added hunk has no words on side 0 and a deleted one none on side 1, so that side is
        // left out.
        if (h.kind != DiffLines::Added) take(words1, h.first1, h.last1, side[0].wordRanges);
        if (h.kind != DiffLines::Deleted) take(words2, h.first2, h.last2, side[1].wordRanges);
    }
}

// The word files and partial are reused for every function, so the ranges have to be collected
// before the next call.
void DiffComparison::DiffFunctionWords(int first1, int last1, int first2, int last2) {
    WordPositionMap words1, words2;
    const std::string w1 = side[0].copyPath + "W", w2 = side[1].copyPath + "W";
    WriteWordFile(side[0].copyPath, first1, last1, words1, w1);
    WriteWordFile(side[1].copyPath, first2, last2, words2, w2);
    Run(partial, w1, w2, false);
    CollectWordRanges(words1, words2);
}

// The line hunks ignore white space, while the words of each function are compared on their own.
// The resulting wordRanges are what DropLayoutOnlyChanges uses to tell real changes from layout.
void DiffComparison::DiffByWords() {
    lastResult = 0;
    lastError.clear();
    side[0].wordRanges.clear();
    side[1].wordRanges.clear();
    const int result = Run(hunks, side[0].copyPath, side[1].copyPath, true);
    std::set<std::uint64_t> visited;
    for (const auto& [key, f1] : side[0].functions) {
        visited.insert(key);
        auto it = side[1].functions.find(key);
        const AnalyzedFunctionRecord* f2 = it == side[1].functions.end() ? nullptr : &it->second;
        // Negative lines stand for an absent side. They remain when the function has no
        // counterpart, or when side 0 has a macro range and side 1 has none.
        int a1 = f1.firstLine, b1 = f1.lastLine, a2 = -1, b2 = -1;
        auto m1 = f1.macroName.empty() ? side[0].macroRanges.end() : side[0].macroRanges.find(f1.macroName);
        // For a function that comes from a macro, the lines of the macro definition are compared
        // instead of the function's own.
        if (m1 != side[0].macroRanges.end()) {
            a1 = m1->second.startLine;
            b1 = m1->second.endLine;
            if (f2) {
                auto m2 = side[1].macroRanges.find(f2->macroName);
                if (m2 != side[1].macroRanges.end()) {
                    a2 = m2->second.startLine;
                    b2 = m2->second.endLine;
                }
            }
        } else if (f2) {
            a2 = f2->firstLine;
            b2 = f2->lastLine;
        }
        DiffFunctionWords(a1, b1, a2, b2);
    }
    // Functions found only on side 1 are compared with nothing, which marks all their words.
    for (const auto& [key, f2] : side[1].functions)
        if (!visited.count(key)) DiffFunctionWords(-1, -1, f2.firstLine, f2.lastLine);
    // A failed word comparison has already set 2 and must survive; otherwise the line comparison
    // decides.
    if (lastResult != 2) lastResult = result;
}

// Keeps rows and marks in step; a row outside marks leaves marks unchanged.
void DiffComparison::SetRowKind(int s, int row, int kind) {
    side[s].rows.SetKind(row, kind);
    if (row >= 0 && row < int(side[s].marks.size())) side[s].marks[std::size_t(row)] = kind;
}

// The stored pointers refer to the function map's own records, so record must be an element of it
// and not a temporary. Where functions overlap, the one marked last wins.
void DiffComparison::MarkFunctionRows(int s, int firstLine, int lastLine, const AnalyzedFunctionRecord& record) {
    const DiffRows& rows = side[s].rows;
    const int from = rows.TextLineToDisplayLine(firstLine - 1), to = rows.TextLineToDisplayLine(lastLine - 1);
    for (int r = std::max(0, from); r < to; ++r) side[s].functionRows[r] = &record;
}

// Rebuilds everything from hunks, so it has to run after the hunks are filled and before
// PostProcessDiff, which looks up rows and changes their kinds.
void DiffComparison::ResetDiffMarks() {
    for (int s = 0; s < 2; ++s) {
        side[s].rows.Build(hunks, s, side[s].lineCount);
        side[s].marks.assign(side[s].rows.Kinds().begin(), side[s].rows.Kinds().end());
        side[s].functionRows.clear();
    }
    if (!switches.wordUnit) return;
    for (int s = 0; s < 2; ++s)
        for (const auto& [key, f] : side[s].functions) MarkFunctionRows(s, f.firstLine, f.lastLine, f);
}

void DiffComparison::PostProcessDiff() {
    if (!switches.compareSources) return;
    // Needed as soon as one of the two switches is off, since a switch that is on means such
    // comments are compared.
    if (!(switches.headers && switches.comments)) IgnoreCommentOnlyChanges();
    if (switches.wordUnit) DropLayoutOnlyChanges();
    // Runs last, so the hunks it inserts are not examined by the two passes that remove hunks.
    if (switches.macros) CompareMacroDefinitions();
}

void DiffComparison::CollectCommentRanges(int s) {
    DiffSide& d = side[s];
    d.commentRanges.clear();
    for (const auto& [key, f] : d.functions) {
        for (const CommentBlock& span : d.comments) {
            if (span.lastLine < f.firstLine) continue;
            // Ending the search here relies on the comments being sorted by their first line.
            if (span.firstLine > f.lastLine) break;
            // A header comment starts above the function, or starts at its first column and ends
            // on its first line, or ends before that column on the middle line.
            const bool header = span.firstLine < f.firstLine ||
                                (span.lastLine == f.firstLine && span.firstColumn == f.firstColumn) ||
                                (span.lastLine == f.middleLine && span.lastColumn < f.firstColumn);
            for (int line = span.firstLine; line <= span.lastLine; ++line) {
                const int row = d.rows.TextLineToDisplayLine(line - 1);
                if (row < 0 || row >= d.rows.DisplayLineCount()) continue;
                CommentRange range{line == span.firstLine ? span.firstColumn : 0,
                                   line == span.lastLine ? span.lastColumn : 0, header};
                std::vector<CommentRange>& entry = d.commentRanges[row];
                // A comment can touch two functions and arrive twice; the range is then kept once,
                // with the header flag of the later function.
                auto same = std::find_if(entry.begin(), entry.end(), [&](const CommentRange& r) {
                    return r.first == range.first && r.last == range.last;
                });
                if (same != entry.end())
                    same->header = header;
                else
                    entry.push_back(range);
            }
        }
    }
}

// Compares both texts of each commented row again with the unwanted comments cut out, and takes
// the row out of its hunk when nothing else differs. The text comes from sourcePath, so its line
// numbers must agree with those of the copies.
void DiffComparison::IgnoreCommentOnlyChanges() {
    CollectCommentRanges(0);
    CollectCommentRanges(1);
    bool ok1 = false, ok2 = false;
    const std::vector<std::string> file1 = ReadTextLines(side[0].sourcePath, &ok1);
    const std::vector<std::string> file2 = ReadTextLines(side[1].sourcePath, &ok2);
    if (!ok1 || !ok2) return;
    auto removable = [&](const CommentRange& r) {
        return (r.header && !switches.headers) || (!r.header && !switches.comments);
    };
    auto cut = [&](std::string text, std::vector<CommentRange> ranges) {
        std::sort(ranges.begin(), ranges.end(), [](const CommentRange& a, const CommentRange& b) { return a.first < b.first; });
        int cutSoFar = 0;
        for (const CommentRange& r : ranges) {
            if (!removable(r)) continue;
            const int from = r.first - cutSoFar;
            if (from < 0 || from >= int(text.size())) continue;
            const int count = r.last == 0 ? int(text.size()) - from : std::min(r.last - r.first + 1, int(text.size()) - from);
            if (count <= 0) continue;
            text.erase(std::size_t(from), std::size_t(count));
            cutSoFar += count;
        }
        return text;
    };
    auto lineText = [](const std::vector<std::string>& file, int line, bool filler) {
        // A filler row counts as empty text, so a line holding nothing but an ignored comment
        // equals the filler opposite it.
        return filler || line < 0 || line >= int(file.size()) ? std::string() : file[std::size_t(line)];
    };
    // Side s's ranges decide; the hunk is looked up on that side's lines.
    auto handle = [&](int row, int s) {
        const int l1 = side[0].rows.DisplayLineToTextLine(row), l2 = side[1].rows.DisplayLineToTextLine(row);
        std::string t1 = lineText(file1, l1, side[0].rows.IsFiller(row));
        std::string t2 = lineText(file2, l2, side[1].rows.IsFiller(row));
        if (auto it = side[0].commentRanges.find(row); it != side[0].commentRanges.end()) t1 = cut(t1, it->second);
        if (auto it = side[1].commentRanges.find(row); it != side[1].commentRanges.end()) t2 = cut(t2, it->second);
        if (switches.wordUnit) {
            t1 = WithoutBlanks(t1);
            t2 = WithoutBlanks(t2);
        }
        if (t1 != t2) return;
        const int line = s == 0 ? l1 : l2;
        auto holds = [&](const DiffLines& h) {
            return s == 0 ? h.first1 <= line && line <= h.last1 : h.first2 <= line && line <= h.last2;
        };
        auto it = std::find_if(hunks.begin(), hunks.end(), holds);
        if (it == hunks.end()) return;
        // Such a hunk has no lines on side s that could be taken out.
        if (it->kind == (s == 0 ? DiffLines::Added : DiffLines::Deleted)) return;
        std::int32_t& first = s == 0 ? it->first1 : it->first2;
        std::int32_t& last = s == 0 ? it->last1 : it->last2;
        if (first == last) {
            hunks.erase(it);
        } else if (line == first) {
            first = line + 1;
        } else if (line == last) {
            last = line - 1;
        } else {
            // A line in the middle splits the hunk: 10..14 without 12 becomes 10..11 and 13..14.
            // The copy must be made before last is lowered, because it carries the old end. The
            // insertion invalidates it, first and last, so none of them may be used afterwards.
            DiffLines rest = *it;
            (s == 0 ? rest.first1 : rest.first2) = line + 1;
            last = line - 1;
            hunks.insert(it + 1, rest);
        }
        side[0].rows.SetKind(row, kRowEqual);
        side[1].rows.SetKind(row, kRowEqual);
        auto mark = [&](int s2, int textLine) {
            const int r = side[s2].rows.TextLineToDisplayLine(textLine);
            if (r >= 0 && r < int(side[s2].marks.size())) side[s2].marks[std::size_t(r)] = 0;
        };
        mark(0, l1);
        mark(1, l2);
    };
    // Rows with comments on both sides are handled once, by side 0's lines; side 1 adds only the
    // rows that side 0 does not have.
    std::set<int> handled;
    for (const auto& entry : side[0].commentRanges) {
        handle(entry.first, 0);
        handled.insert(entry.first);
    }
    for (const auto& entry : side[1].commentRanges)
        if (!handled.count(entry.first)) handle(entry.first, 1);
}

// Removes changed hunks inside functions for which the word comparison found no difference, so
// DiffByWords must have filled wordRanges before.
void DiffComparison::DropLayoutOnlyChanges() {
    std::set<std::size_t> layoutOnly;
    for (const auto& [key, f] : side[0].functions) {
        int first = f.firstLine, last = f.lastLine;
        if (switches.macros && !f.macroName.empty()) {
            auto m = side[0].macroRanges.find(f.macroName);
            if (m != side[0].macroRanges.end()) {
                first = m->second.startLine;
                last = m->second.endLine;
            }
        }
        for (std::size_t i = 0; i < hunks.size(); ++i) {
            const DiffLines& h = hunks[i];
            if (h.first1 >= last) break;
            if (h.first1 < first - 1 || h.first1 > last - 1) continue;
            if (h.kind != DiffLines::Changed || side[0].wordRanges.count(h.first1) || side[1].wordRanges.count(h.first2))
                continue;
            // The longer side gives the number of rows, so that rows padding the shorter side are
            // reset as well.
            const int n = std::max(h.last1 - h.first1 + 1, h.last2 - h.first2 + 1);
            const int r1 = side[0].rows.TextLineToDisplayLine(h.first1), r2 = side[1].rows.TextLineToDisplayLine(h.first2);
            for (int r = 0; r < n; ++r) {
                SetRowKind(0, r1 + r, kRowEqual);
                SetRowKind(1, r2 + r, kRowEqual);
            }
            layoutOnly.insert(i);
        }
    }
    // Erasing from the back keeps the remaining indexes valid: with 2 and 5 collected, erasing 5
    // first leaves 2 in place. The set also keeps a hunk found through two functions from being
    // erased twice.
    for (auto it = layoutOnly.rbegin(); it != layoutOnly.rend(); ++it) hunks.erase(hunks.begin() + long(*it));
}

// Takes 1-based lines and makes a one-line hunk of them, although the text there may be equal. It
// goes before the first hunk that starts at or after lineA, which keeps the list sorted.
void DiffComparison::AddMacroChange(int lineA, int lineB, const std::u16string& note) {
    const int r1 = side[0].rows.TextLineToDisplayLine(lineA - 1), r2 = side[1].rows.TextLineToDisplayLine(lineB - 1);
    side[0].macroNotes[r1].push_back(note);
    side[1].macroNotes[r2].push_back(note);
    auto at = std::find_if(hunks.begin(), hunks.end(), [&](const DiffLines& h) { return h.first1 >= lineA - 1; });
    hunks.insert(at, DiffLines(1, lineA - 1, lineA - 1, lineB - 1, lineB - 1));
    SetRowKind(0, r1, kRowChanged);
    SetRowKind(1, r2, kRowChanged);
}

// Finds lines that read the same but depend on a macro whose text differs between the builds. A
// function that itself comes from a macro is judged by that macro, any other by the macros it
// uses.
void DiffComparison::CompareMacroDefinitions() {
    if (!macroInfo) return;
    auto noteAt = [&](int line) {
        auto it = side[0].macroNotes.find(side[0].rows.TextLineToDisplayLine(line - 1));
        return it != side[0].macroNotes.end() && !it->second.empty();
    };
    for (const auto& [key, f1] : side[0].functions) {
        auto it = side[1].functions.find(key);
        const AnalyzedFunctionRecord* f2 = it == side[1].functions.end() ? nullptr : &it->second;
        if (!f1.macroName.empty() && f2) {
            MacroTexts m1 = macroInfo(0, f1.sourceNameId, f1.firstLine, f1.macroName);
            MacroTexts m2 = macroInfo(1, f2->sourceNameId, f2->firstLine, f2->macroName);
            // Blanks are removed only from the compared text; the text shown in the note stays as
            // it is.
            if (switches.wordUnit) {
                m1.second = WithoutBlanks(m1.second);
                m2.second = WithoutBlanks(m2.second);
            }
            // Several functions can share a middle line; the test for a note prevents a second
            // hunk and note there.
            if (m1.second != m2.second && !noteAt(f1.middleLine)) AddMacroChange(f1.middleLine, f2->middleLine, Widen(m1.first));
            continue;
        }
        if (!f2) continue;
        for (const auto& [name, l1] : f1.macroUses) {
            auto use = f2->macroUses.find(name);
            // Only macros used by both functions can be compared.
            if (use == f2->macroUses.end()) continue;
            const int l2 = use->second;
            const MacroTexts m1 = macroInfo(0, f1.sourceNameId, l1, name);
            const MacroTexts m2 = macroInfo(1, f2->sourceNameId, l2, name);
            if (m1.second == m2.second) continue;
            if (f1.macroName.empty() || f1.macroName != f2->macroName)
                AddMacroChange(l1, l2, Widen(m1.first));
            else if (l1 == f1.firstLine && l2 == f2->firstLine && !noteAt(l1))
                AddMacroChange(l1, l2, Widen(f1.macroName));
        }
    }
}

bool DiffComparison::FunctionPositionsMatch(int l1, int l2) const {
    for (const auto& [key, f1] : side[0].functions) {
        if (f1.firstLine > l1 + 1 || f1.lastLine < l1 + 1) continue;
        auto it = side[1].functions.find(key);
        if (it == side[1].functions.end()) return true;
        const int expected = f1.firstLine + (l2 - l1);
        return it->second.firstLine == expected;
    }
    return true;
}
