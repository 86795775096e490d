// Mixed rows of a listing table and the text search over its lines.
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/prog_tbl.h"

#include <algorithm>
#include <cstdio>

namespace {

// Stands for a source line whose file has no table, or a table without lines. The marker below is
// for a file that is there but has no text at the line asked for.
const char kNoFileMarker[] = " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> ";
const char kNoLineMarker[] = " <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< ";

// The source lines to show above one instruction: those from first to line, counted from 0. The
// count leaves out the line itself, and a negative line means the instruction stands alone.
struct Placement {
    std::uint64_t fileId = 0;
    int line = -2;
    int first = 0;
    int count = 0;
};

// Kind 4 marks an instruction row and kind 1 a source row; the address lookups and AddLastTblMix
// rely on that. In an instruction row ownLine carries the listing's spare value and not the flag
// it is in source rows.
TblMixLine AsmMixRow(const TblAsmLine& row) {
    TblMixLine m;
    m.text = row.text;
    m.text2 = row.code;
    m.address = row.address;
    m.ownLine = row.spare;
    m.kind = 4;
    return m;
}

// Changes ASCII letters alone, byte for byte, so an offset found in the folded text is valid in
// the original too.
std::string Fold(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

// Works in two passes, first a placement for each instruction and then the rows. The first pass
// may stop early, at code of another file; the page then ends there, because the second pass
// follows the placements and not the page.
bool ProgTbl::SetTblMixStr(const TblAsmPage& page, TblMixPage& out, int& error) {
    error = 0;
    if (!m_program || !m_ctrl) {
        error = -1;
        return false;
    }
    std::vector<Placement> placements;
    std::string lastResolved;
    for (const TblAsmLine& row : page.rows) {
        Placement q;
        std::string source;
        std::uint64_t id = 0;
        int line = 0;
        if (m_ctrl->GetSrcLineOfAdr(row.address, source, id, line, m_tag, 0, false) != 0) {
            // An instruction without a line belongs to the file before it.
            if (!lastResolved.empty() && !IsOwnTaggedName(lastResolved)) break;
            q.line = -1;
        } else {
            lastResolved = source;
            if (!IsOwnTaggedName(source)) break;
            const int l = line - 1;
            if (l < 0 || l > int(m_lineCount)) {
                q.line = -1;
            } else {
                q.line = l;
                int k = l - 1;
                while (k >= 0 && m_lines[std::size_t(k)].adrCount == 0) --k;
                q.first = k + 1;
                q.count = l - q.first;
            }
        }
        placements.push_back(q);
    }
    out.rows.clear();
    for (std::size_t j = 0; j < placements.size(); ++j) {
        const Placement& q = placements[j];
        if (q.line >= 0) {
            // Each instruction brings its own block of lines, so two instructions of one source
            // line show that line twice.
            for (int i = q.first; i <= q.line; ++i) {
                TblMixLine s;
                const char* text = m_lines[std::size_t(i)].text;
                s.text = text ? text : "";
                s.kind = 1;
                s.lineNo = std::uint32_t(i + 1);
                s.ownLine = i == q.line ? 1 : 0;
                out.rows.push_back(std::move(s));
            }
        }
        out.rows.push_back(AsmMixRow(page.rows[j]));
    }
    return true;
}

// Returns how many lines without code stand directly before the line, and -1 when the line lies
// past the end of its table. Without a table the result is 0 with first equal to line, so the line
// is still shown, alone.
int ProgTbl::CountLinesBefore(std::uint64_t fileId, int line, int& first) {
    ProgTbl* table = fileId == m_pathId ? this : (m_ctrl ? m_ctrl->FindTblOfFile("", m_tag, fileId) : nullptr);
    first = line;
    if (!table) return 0;
    if (line > int(table->m_lineCount)) return -1;
    int k = line - 1;
    while (k >= 0 && table->m_lines[std::size_t(k)].adrCount == 0) --k;
    first = k + 1;
    return line - first;
}

// A line that cannot be shown gives a marker, but only a file without a table or lines sets
// unavailable; the caller uses the flag to save further attempts. File id 0 gives empty text.
std::string ProgTbl::GetSrcLineText(std::uint64_t fileId, int line, bool& unavailable) {
    unavailable = false;
    auto textOf = [](const ProgTbl& t, int i) -> std::string {
        if (t.m_lines.empty() || i < 0 || i > int(t.m_lineCount)) return kNoLineMarker;
        const char* text = t.m_lines[std::size_t(i)].text;
        // The element past the last line holds only what followed the last break.
        if (!text || (i == int(t.m_lineCount) && !*text)) return kNoLineMarker;
        return text;
    };
    if (fileId == m_pathId) return textOf(*this, line);
    if (fileId == 0) return {};
    ProgTbl* table = m_ctrl ? m_ctrl->FindTblOfFile("", m_tag, fileId) : nullptr;
    // The file has no table yet, so its name is looked up, resolved to a path under this table's
    // tag and loaded. An empty path leaves the table null, which ends in the marker below.
    if (!table && m_ctrl && m_program) {
        const std::string name = m_program->FileIdToStr(fileId);
        const std::string path = m_ctrl->ResolveSourcePath(MakeTaggedPath(name, m_tag), true, nullptr, false, 0);
        if (!path.empty()) table = m_ctrl->MakeTblOfFile(path, m_tag, fileId);
    }
    if (!table || table->m_lines.empty()) {
        unavailable = true;
        return kNoFileMarker;
    }
    return textOf(*table, line);
}

// Unlike SetTblMixStr this does not stop at code from another file: the lines come from whichever
// file the address belongs to. It fails only without a program.
int ProgTbl::SetTblMixStr_WithIncFile(const TblAsmPage& page, TblMixPage& out) {
    if (!m_program) return -1;
    std::vector<Placement> placements;
    for (const TblAsmLine& row : page.rows) {
        Placement q;
        std::string source;
        std::uint64_t id = 0;
        int number = 0;
        // Line 0 is the compiler's "no source line" (code merged from several
        // lines, padding): the instruction stands alone, as an unresolved one
        // does. Ending the page there would hide the rest of the page's code.
        if (!m_ctrl || m_ctrl->GetSrcLineOfAdr(row.address, source, id, number, m_tag, 128, false) != 0 ||
            number <= 0) {
            q.line = -1;
        } else {
            q.line = number - 1;
            q.fileId = id;
            q.count = CountLinesBefore(id, q.line, q.first);
            // The line lies past the end of its file's table, so the instruction is shown without
            // source.
            if (q.count < 0) {
                q.line = -1;
                q.count = 0;
            }
        }
        placements.push_back(q);
    }
    out.rows.clear();
    bool prevUnavailable = false;
    std::uint64_t prevFile = 0;
    for (std::size_t j = 0; j < placements.size(); ++j) {
        const Placement& q = placements[j];
        if (q.line >= 0) {
            for (int k = 0; k <= q.count; ++k) {
                const bool own = k == q.count;
                const int index = own ? q.line : q.first + k;
                TblMixLine s;
                s.kind = 1;
                s.ownLine = own ? 1 : 0;
                s.lineNo = std::uint32_t(index + 1);
                s.fileId = q.fileId;
                // The name of a foreign file is put on the own line only, which is where
                // GetMixLineField reads it for fields 8 and 9.
                if (own && q.fileId != m_pathId) s.text2 = m_program->FileIdToStr(q.fileId);
                // Once a file has proved unavailable, following lines from it get the marker at
                // once, without another attempt to find and load it. A line of a different file
                // ends that.
                if (j > 0 && prevUnavailable && q.fileId == prevFile) {
                    s.text = kNoFileMarker;
                } else {
                    bool unavailable = false;
                    s.text = GetSrcLineText(q.fileId, index, unavailable);
                    prevUnavailable = unavailable;
                    prevFile = q.fileId;
                }
                out.rows.push_back(std::move(s));
            }
        }
        out.rows.push_back(AsmMixRow(page.rows[j]));
    }
    return 0;
}

int ProgTbl::AddLastTblMix(TblMixPage page) {
    if (m_mix.empty()) return 1;
    const std::vector<TblMixLine>& last = m_mix.back().rows;
    // Pages may overlap. The last instruction already held is looked up in the new page, and the
    // rows up to and including it are removed. If the old page ends at 40 and the new one has 38,
    // 40 and 44, what remains is 44 with the source lines above it.
    for (auto it = last.rbegin(); it != last.rend(); ++it) {
        if (it->kind != 4) continue;
        const auto same = std::find_if(page.rows.begin(), page.rows.end(),
                                       [&](const TblMixLine& r) { return r.kind == 4 && r.address == it->address; });
        if (same != page.rows.end()) page.rows.erase(page.rows.begin(), same + 1);
        break;
    }
    m_mix.push_back(std::move(page));
    return 1;
}

int ProgTbl::SetTblMix(const TblAsmPage& page, int attach) {
    // Built apart from m_mix, so a failure leaves the rows held so far as they were.
    TblMixPage mix;
    if (m_pathId) {
        const int rc = SetTblMixStr_WithIncFile(page, mix);
        if (rc != 0) return rc;
    } else {
        int error = 0;
        // Turns a failure that set no error into -1, since 0 means success to the caller.
        if (!SetTblMixStr(page, mix, error)) return error ? error : -1;
    }
    if (attach == 1) {
        // Replacing the pages gives row numbers a new meaning, so the revision goes up. Attaching
        // a page leaves the existing rows at their numbers and does not touch it.
        ++m_rowsRevision;
        m_mix.clear();
        m_mix.push_back(std::move(mix));
        return 0;
    }
    return AddLastTblMix(std::move(mix)) ? 0 : -1;
}

// An index without a row gives 0, which is neither a source row nor an instruction.
int ProgTbl::GetMixLineKind(int index) const {
    const TblMixLine* r = MixRow(index);
    return r ? r->kind : 0;
}

// Row numbers run on across the pages, so the count is not reset from one page to the next.
bool ProgTbl::IsFirstAsmMixLine(int index) const {
    int i = 0;
    for (const TblMixPage& p : m_mix)
        for (const TblMixLine& r : p.rows) {
            if (r.kind == 4) return i == index;
            ++i;
        }
    return false;
}

std::string ProgTbl::GetMixLineField(int index, int field) const {
    const TblMixLine* r = MixRow(index);
    if (!r) return {};
    char buf[64];
    switch (field) {
    case 2: return r->text2;
    case 3: return r->text;
    case 6:
        // Pads to eight digits but does not cut: 401000 becomes 00401000, and a longer address
        // keeps its digits.
        std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(r->address));
        return buf;
    case 7: return std::to_string(r->lineNo);
    case 8:
    case 9: {
        // Fields 8 and 9 name the file of a line taken from elsewhere, short and in full. They
        // stay empty for this table's own file, for instructions and for the lines without code
        // above an own line.
        if (!m_pathId || r->fileId == 0 || r->fileId == m_pathId || r->ownLine != 1) return {};
        if (field == 9) return r->text2;
        const auto cut = r->text2.find_last_of("\\/");
        const std::string part = cut == std::string::npos ? r->text2 : r->text2.substr(cut + 1);
        std::snprintf(buf, sizeof buf, "%8s", part.c_str());
        // Names of fewer than eight characters are padded on the left, so util.h gets two blanks
        // in front. Longer ones are returned as they are and do not depend on the buffer's size.
        return part.size() >= 8 ? part : std::string(buf);
    }
    default: return {};
    }
}

bool ProgTbl::GetFirstMixAsmAdr(std::uint64_t& address) const {
    if (m_mix.empty()) return false;
    for (const TblMixLine& r : m_mix.front().rows)
        if (r.kind == 4) {
            address = r.address;
            return true;
        }
    return false;
}

// Searches back through the pages until one has an instruction, whereas GetFirstMixAsmAdr looks at
// the first page alone.
bool ProgTbl::GetLastMixAsmAdr(std::uint64_t& address) const {
    for (auto p = m_mix.rbegin(); p != m_mix.rend(); ++p)
        for (auto r = p->rows.rbegin(); r != p->rows.rend(); ++r)
            if (r->kind == 4) {
                address = r->address;
                return true;
            }
    return false;
}

// Gives the address of the first instruction at or after the row, so a source row leads to the
// code below it.
bool ProgTbl::GetMixAsmAdrFrom(int index, std::uint64_t& address) const {
    int i = 0;
    for (const TblMixPage& p : m_mix)
        for (const TblMixLine& r : p.rows) {
            if (i++ < index) continue;
            if (r.kind == 4) {
                address = r.address;
                return true;
            }
        }
    return false;
}

// ---------------------------------------------------------------------------
// Search

int ProgTbl::SearchStr(const std::string& pattern, int& line, int& column, int direction, bool matchCase) {
    // Line and column carry the start position in and the hit out; when nothing is found both
    // become 0. Result 5 means not found, 6 a direction or list that cannot be searched, 7 an
    // empty list and 20 that the search was not to go on from the other end.
    const bool listed = m_listKind == 1 || m_listKind == 2 || m_listKind == 4;
    if (direction != 0 && direction != 1) {
        line = column = 0;
        return 6;
    }
    if (direction == 1 && !listed) return 0;
    if (!listed) {
        line = column = 0;
        return 6;
    }
    if (m_listKind != 1 && GetLineCount() == 0) {
        line = column = 0;
        return 7;
    }
    // Set before either search runs, because both read it to decide whether to fold the lines. The
    // pattern is folded once here and has to match that choice.
    m_foldSearch = !matchCase;
    const std::string p = matchCase ? pattern : Fold(pattern);
    int foundLine = 0;
    const int rc = direction == 0 ? SearchForward(p, line, foundLine, column) : SearchBackward(p, line, foundLine, column);
    if (rc == 0) {
        line = foundLine;
    } else {
        line = column = 0;
    }
    return rc;
}

namespace {
struct LineSource {
    const ProgTbl& table;
    bool fold;
    std::string At(int i) const {
        const char* t = table.GetLineText(i);
        std::string s = t ? t : "";
        return fold ? Fold(s) : s;
    }
};
}  // namespace

int ProgTbl::SearchForward(const std::string& p, int start, int& line, int& column) {
    const int count = GetLineCount();
    const bool fold = m_foldSearch;
    LineSource src{*this, fold};
    auto scan = [&](int from, int to, int firstColumn) -> bool {
        for (int i = from; i <= to && i < count; ++i) {
            if (i < 0) continue;
            const std::string text = src.At(i);
            // The start column applies to the first line only; the lines after it are searched
            // from their beginning.
            const std::size_t begin = i == from ? std::size_t(std::max(firstColumn, 0)) : 0;
            if (begin > text.size()) continue;
            const std::size_t at = text.find(p, begin);
            if (at != std::string::npos) {
                line = i;
                column = GetTabColumn(text, int(at));
                return true;
            }
        }
        return false;
    };
    if (scan(start, count - 1, column)) return 0;
    if (m_listKind != 1) return 5;
    // Started on the first line, there are no lines above left to offer.
    if (start == 0) return 5;
    // With no controller or no hook to ask, the answer counts as no.
    const bool yes = m_ctrl && m_ctrl->Hooks().askYesNo && m_ctrl->Hooks().askYesNo(164);
    if (!yes) return 20;
    // Includes the start line again, this time from its beginning, so a hit before the start
    // column is found as well.
    return scan(0, start, 0) ? 0 : 5;
}

int ProgTbl::SearchBackward(const std::string& p, int start, int& line, int& column) {
    const int count = GetLineCount();
    LineSource src{*this, m_foldSearch};
    // Finds the last hit that lies wholly within the first limit characters. For abc in abcabc
    // with a limit of 5 that is offset 0, because the second one would end outside.
    auto lastIn = [&](int i, std::size_t limit, std::size_t& at) -> bool {
        const std::string text = src.At(i);
        const std::size_t n = std::min(limit, text.size());
        if (p.size() > n) return false;
        const std::size_t found = text.substr(0, n).rfind(p);
        if (found == std::string::npos) return false;
        at = found;
        return true;
    };
    auto finish = [&](int i, std::size_t at) {
        line = i;
        column = GetTabColumn(src.At(i), int(at));
    };
    const int c = column;
    for (int i = std::min(start, count - 1); i >= 0; --i) {
        std::size_t limit = std::string::npos;
        // On the start line a column of -1 skips the line and -2 searches all of it. A start past
        // the end begins at the last line, which is then searched whole because it is not the
        // start line.
        if (i == start) {
            if (c == -1) continue;
            if (c != -2) {
                const std::string text = src.At(i);
                const int w = GetTabColumn(text, c);
                // The length takes in the character at the column: without tabs, column 5 gives 6.
                // With c at 1 and w at 8 the result is -5, which the clamp turns into 0, so a
                // pattern of any length finds nothing on this line.
                long len = w == c ? long(c) + 1 : 2L * c - w + 1;
                // After tabs 2C - W + 1 falls below zero.
                len = std::clamp(len, 0L, long(text.size()));
                limit = std::size_t(len);
            }
        }
        std::size_t at = 0;
        if (lastIn(i, limit, at)) {
            finish(i, at);
            return 0;
        }
    }
    if (m_listKind != 1) return 5;
    if (start >= count - 1) return 5;
    const bool yes = m_ctrl && m_ctrl->Hooks().askYesNo && m_ctrl->Hooks().askYesNo(165);
    if (!yes) return 20;
    // Comes down from the last line to the start line, which is searched again in full, so a hit
    // after the start column counts too.
    for (int i = count - 1; i >= start && i >= 0; --i) {
        std::size_t at = 0;
        if (lastIn(i, std::string::npos, at)) {
            finish(i, at);
            return 0;
        }
    }
    return 5;
}
