/*
 * Keeps one listing as source lines, assembler pages and mixed rows side by side, with m_listKind
 * choosing which of them the line queries read. SetTblC loads a file and cuts its buffer into
 * lines, then RebuildAfterLoad lets SetTblAdr mark the lines that have code. Assembler rows come
 * in pages through ShowAsmAdr, which keeps, extends or replaces what is loaded, and builds mixed
 * rows from a page unless GetSrcMode is 2. Callers speak of views 1, 2 and 3, while the table
 * stores the assembler view as 4. The controller and program must be set before a load, because
 * loading already asks them for names and addresses.
 */
#include "views/viewers/listing/prog_tbl.h"

#include "views/viewers/listing/prog_ctrl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr unsigned kPageRows = 64;

// Changes ASCII letters only and ignores the locale, so bytes of a UTF-8 name pass through
// unchanged. Tags are compared through it, which makes them case-insensitive, while paths are
// compared exactly.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string Hex(std::uint64_t value, bool upper) {
    char buf[32];
    std::snprintf(buf, sizeof buf, upper ? "%llX" : "%llx", static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace

// An empty path, a missing file and anything that is not a regular file, such as a folder, give
// the default status, which SetTblC reads as not valid. HoldsFile compares a fresh status with the
// stored one to notice a changed file.
ListingFileStatus StatOfFile(const std::string& path) {
    ListingFileStatus status;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return status;
    status.valid = true;
    status.size = st.st_size;
    status.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    status.inode = st.st_ino;
    return status;
}

// Works on the text of the path alone: with the current folder /w, "a/./b/../c.cpp" becomes
// "/w/a/c.cpp". Symbolic links are not followed, so a file reached through a link compares as
// different. An empty path stays empty instead of turning into the current folder.
std::string NormalLocalPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) p = path;
    return p.lexically_normal().string();
}

// A leading number is enough, so "12 chars" gives 12, and 0 is a valid width. Empty text, "abc",
// "-1" and "256" all fall back to 16.
int LabelWidthOf(const std::string& optionText) {
    if (optionText.empty()) return 16;
    char* end = nullptr;
    const long value = std::strtol(optionText.c_str(), &end, 10);
    if (end == optionText.c_str() || value < 0 || value >= 256) return 16;
    return int(value);
}

// The result is width + 4 characters long in all three cases, which keeps the instruction texts
// aligned. With width 8, "main" gets 8 spaces and "initialize" becomes "initiali... ", both 12
// characters.
std::string MakeLabelColumn(const std::string& name, int width) {
    if (name.empty()) return std::string(std::size_t(width + 4), ' ');
    if (int(name.size()) > width) return name.substr(0, std::size_t(width)) + "... ";
    return name + std::string(std::size_t(width - int(name.size()) + 4), ' ');
}

namespace {
// Length of the break at i (0 for none): CR CR LF, CR LF, CR or LF.
std::size_t BreakLength(const char* text, std::size_t i, std::size_t length) {
    if (text[i] == '\n') return 1;
    if (text[i] != '\r') return 0;
    // The three-character break is tested before the pair; otherwise CR CR LF would count as two
    // breaks and shift the line numbers that follow.
    if (i + 2 < length && text[i + 1] == '\r' && text[i + 2] == '\n') return 3;
    if (i + 1 < length && text[i + 1] == '\n') return 2;
    return 1;
}
}  // namespace

// Counts lines rather than breaks: a last line without a break counts too. "a\nb" and "a\nb\n"
// both give 2, and empty text gives 0.
unsigned CountSourceBreaks(const char* text, std::size_t length) {
    unsigned breaks = 0;
    for (std::size_t i = 0; i < length;) {
        const std::size_t n = BreakLength(text, i, length);
        breaks += n ? 1 : 0;
        i += n ? n : 1;
    }
    if (length > 0 && text[length - 1] != '\r' && text[length - 1] != '\n') ++breaks;
    return breaks;
}

// Tab stops lie 4 columns apart: column | 3 is the last column before the next stop. For "ab\tc"
// and n = 4 the column runs 1, 2, 4, 5. An n past the end of the text stops at its end.
int GetTabColumn(const std::string& text, int n) {
    int column = 0;
    for (int i = 0; i < n && i < int(text.size()); ++i) column = (text[std::size_t(i)] == '\t' ? (column | 3) : column) + 1;
    return column;
}

// ---------------------------------------------------------------------------
// Set-up

void ProgTbl::ReleasePages() {
    // Row pointers from AsmRow and MixRow, and texts from GetLineText, end with the rows here, so
    // they must not be kept across a call that may load pages.
    ++m_rowsRevision;
    m_asm.clear();
    m_mix.clear();
}

// The lines hold pointers into m_buffer, so both must go together. The file name and status stay,
// since SetTblC calls this after setting them.
void ProgTbl::ReleaseSource() {
    ++m_rowsRevision;
    m_lines.clear();
    m_lineCount = 0;
    m_buffer.clear();
}

void ProgTbl::InitForFile(const std::string& file, ProgCtrl* ctrl, const std::string& tag, std::uint64_t pathId) {
    ReleasePages();
    ReleaseSource();
    m_status = {};
    m_fileName.clear();
    m_srcKind = m_listKind = 0;
    m_mapped = 0;
    m_ctrl = ctrl;
    m_tag = tag;
    m_recorded.clear();
    m_idOnly = false;
    m_pathId = pathId;
    // Tag, path id and program must be in place before SetTblC, because its last step maps the
    // lines to addresses through them.
    m_program = ctrl ? ctrl->GetProgram(tag) : nullptr;
    SetTblC(file);
}

void ProgTbl::InitForAdr(std::uint64_t address, ProgCtrl* ctrl, bool, ListingProgram* program, bool page) {
    m_srcKind = 4;
    m_listKind = 4;
    m_mapped = 1;
    ReleasePages();
    ReleaseSource();
    m_status = {};
    m_fileName.clear();
    m_ctrl = ctrl;
    m_idOnly = false;
    m_pathId = 0;
    m_recorded.clear();
    // The disassembly table shows the build of the request's tag.
    m_program = program;
    m_tag = program ? program->Tag() : std::string();
    // Without a page the table is left empty for a caller that loads its own rows, as LoadAsmFunc
    // does for one function. A failed page is not reported from here, but SetTblAsmPage leaves the
    // error in the controller.
    if (page) ShowAsmAdr(address, 4, false);
}

// Does more than compare: on a match it also reloads a file that has changed on disk, which drops
// the loaded pages. The answer stays true when that reload fails, and the table then has no lines.
bool ProgTbl::HoldsFile(const std::string& file, const std::string& tag) {
    if (m_fileName.empty()) return false;
    std::string path, fileTag;
    SplitTaggedPath(file, path, fileTag);
    // The same file, not one whose name begins with it.
    if (NormalLocalPath(path) != m_fileName) return false;
    if (Lower(tag) != Lower(m_tag)) return false;
    const ListingFileStatus now = StatOfFile(m_fileName);
    // A loaded file has at least the end entry in m_lines, even when the file is empty. No entries
    // therefore mean that the earlier load failed, and it is tried again.
    if (!(now == m_status) || m_lines.empty()) {
        ReleasePages();
        ReleaseSource();
        m_listKind = 1;
        m_mapped = 0;
        // SetTblC takes its path by reference and assigns m_fileName while it still needs the
        // path, so it gets a copy.
        const std::string keep = m_fileName;
        SetTblC(keep);
    }
    return true;
}

// An id of 0 matches a table that has no id either, so the tag alone decides in that case.
bool ProgTbl::HoldsFileId(const std::string& tag, std::uint64_t pathId) const {
    return pathId == m_pathId && Lower(tag) == Lower(m_tag);
}

std::string ProgTbl::OwnTaggedName() const { return MakeTaggedPath(m_fileName, m_tag); }

bool ProgTbl::IsOwnTaggedName(const std::string& tagged) const {
    std::string path, tag;
    SplitTaggedPath(tagged, path, tag);
    // The test for an empty path matters because a table without a file has an empty name too, and
    // the two would otherwise compare equal.
    return !path.empty() && NormalLocalPath(path) == m_fileName && Lower(tag) == Lower(m_tag);
}

bool ProgTbl::IsOwnRecordedName(const std::string& recorded) {
    if (recorded.empty()) return false;
    // The name stored by SetTblAdr settles the common case without resolving a path. Any other
    // recorded name is resolved with dialog and learning off, since this runs while pages are
    // being read.
    if (!m_recorded.empty() && recorded == m_recorded) return true;
    if (!m_ctrl || m_fileName.empty()) return false;
    const std::string local = m_ctrl->ResolveSourcePath(MakeTaggedPath(recorded, m_tag), false, nullptr, false, 0);
    return !local.empty() && NormalLocalPath(local) == m_fileName;
}

bool ProgTbl::HasAdr(std::uint64_t address, bool byId) {
    // A table without a source answers from the span of its loaded rows, so an address in the
    // middle of an instruction counts as held, and one beyond the loaded pages does not.
    if (m_srcKind == 4 || m_fileName.empty()) {
        std::uint64_t first = 0, last = 0;
        if (!GetFirstAsmAdr(first) || !GetLastAsmAdr(last)) return false;
        return first <= address && address <= last;
    }
    if (!m_ctrl || !m_program) return false;
    if (byId && m_pathId) {
        std::string source;
        std::uint64_t id = 0;
        int line = 0;
        return m_ctrl->GetSrcLineOfAdr(address, source, id, line, m_tag, 1, false) == 0 && id == m_pathId;
    }
    std::string source;
    if (m_program->GetDSrcName(address, source) != 0 || source.empty()) return false;
    if (m_pathId) return true;
    return IsOwnRecordedName(source);
}

// ---------------------------------------------------------------------------
// Source

int ProgTbl::SetTblC(const std::string& path) {
    ++m_rowsRevision;
    // Taken before the file is read, so a write that comes during the read shows up as a
    // difference at the next HoldsFile. InitForFile and HoldsFile release the old lines first,
    // because a return of 2 leaves them in place.
    m_status = StatOfFile(path);
    m_fileName = NormalLocalPath(path);
    if (!m_status.valid) return 2;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 2;
    std::string raw;
    raw.resize(std::size_t(m_status.size));
    const std::size_t got = raw.empty() ? 0 : std::fread(raw.data(), 1, raw.size(), file);
    std::fclose(file);
    // A file that became shorter since its size was taken is cut to the bytes really read.
    raw.resize(got);
    // Text mode: CR LF arrives as LF, Ctrl-Z ends the data.
    ReleaseSource();
    m_buffer.reserve(raw.size() + 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1A') break;
        // Only a CR directly before LF is dropped. CR CR LF therefore arrives as CR LF and a lone
        // CR stays, and BreakLength counts either as one break.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        m_buffer += raw[i];
    }
    const std::size_t length = m_buffer.size();
    m_buffer.push_back('\0');
    m_buffer.push_back('\0');
    m_lineCount = CountSourceBreaks(m_buffer.data(), length);
    // The extra entry stands for the end of the text. It is not a line: SourceLine refuses its
    // index.
    m_lines.assign(m_lineCount + 1, TblCLine{});
    // Taken after the last push_back, since the lines point into the buffer and growing it would
    // leave them dangling.
    char* data = m_buffer.data();
    std::size_t pos = 0;
    for (unsigned n = 0; n < m_lineCount; ++n) {
        m_lines[n].text = data + pos;
        while (pos < length && data[pos] != '\r' && data[pos] != '\n') ++pos;
        // A last line without a break needs no terminator of its own, as the zero bytes appended
        // to the buffer end it.
        if (pos >= length) break;
        const std::size_t brk = pos;
        pos += BreakLength(data, pos, length);
        // Written only after BreakLength has read the break; a zero put there first would hide the
        // CR of a CR LF pair.
        data[brk] = '\0';
    }
    m_lines[m_lineCount].text = data + std::min(pos, length);
    m_srcKind = m_tag.empty() ? 1 : 7;
    m_listKind = 1;
    // The result is dropped on purpose of the return value: without a program the mapping fails,
    // yet the text is loaded and can be listed.
    RebuildAfterLoad();
    return 0;
}

const TblCLine* ProgTbl::SourceLine(int index) const {
    if (index < 0 || unsigned(index) >= m_lineCount) return nullptr;
    return &m_lines[std::size_t(index)];
}

int ProgTbl::SetTblAdr(ListingProgram* program) {
    ++m_rowsRevision;  // the lines' code marks
    if (m_tag.empty() || !program) {
        m_recorded.clear();
        return 0;
    }
    ListingSrcInfo info;
    // The program is asked by file name first. When that fails, a table with a path id goes on
    // with the name stored under the id, and one without an id stays a plain source listing.
    const int rc = m_ctrl ? m_ctrl->GetSrcInfo(m_fileName, info, program) : -1;
    std::string name;
    if (rc != 0) {
        if (!m_pathId) {
            m_recorded.clear();
            m_srcKind = 1;
            return rc;
        }
        name = program->FileIdToStr(m_pathId);
        m_idOnly = true;
    } else {
        if (!program->GetDSrcNameFromFileName(m_fileName, name)) name = m_fileName;
        // Known by identifier only when the file lies where the build recorded it.
        if (!m_pathId) m_pathId = program->FindPathId(m_fileName);
    }
    // A failed check has already turned the table into untagged source, so no line gets a code
    // mark and the load still counts as done. Tables known only by id skip the check.
    if (!m_idOnly && VerifySrc() != 0) return 0;
    m_recorded = name;
    m_srcKind = 7;
    m_mapped = 1;
    if (m_idOnly || info.code1 || info.code2) {
        const std::uint64_t linesId = m_pathId ? m_pathId : program->FindPathId(name);
        for (const auto& [address, line] : program->LinesOfSource(linesId)) {
            const long index = long(line) - 1;
            if (index < 0 || index > long(m_lineCount)) continue;
            TblCLine& l = m_lines[std::size_t(index)];
            if (l.adrCount == 0) {
                l.address = address;
                l.adrCount = 1;
            } else {
                ++l.adrCount;
                // Keeps the lowest address and only counts the others. A line seen at 0x8010 and
                // then at 0x8004 ends with address 0x8004 and a count of 2; GetLastAdrOfLine asks
                // the program when the last one is wanted.
                l.address = std::min(l.address, address);
            }
        }
    }
    return 0;
}

int ProgTbl::VerifySrc() {
    if (m_tag.empty() || !m_ctrl) return 0;
    const int rc = m_ctrl->CheckSrcOfTbl(m_fileName, m_tag);
    if (rc != 0) {
        m_srcKind = 1;
        // Without the tag, HoldsFile no longer matches a request for this build's file, and
        // SetTblAdr stops at its first test.
        m_tag.clear();
    }
    return rc;
}

bool ProgTbl::GetLastAdrOfLine(int line, std::uint64_t& address) {
    const TblCLine* l = SourceLine(line);
    if (!l) return false;
    // With a single address no query is needed. For more, the table knows just the lowest, so the
    // list comes from the program, which counts lines from 1.
    if (l->adrCount == 1) {
        address = l->address;
        return true;
    }
    // The build answers by the recorded name, so a table known by name alone asks too.
    if (l->adrCount > 1 && (m_pathId || !m_recorded.empty()) && m_program) {
        std::vector<std::uint64_t> all;
        if (m_program->GetDAddrsOfFileLine(m_recorded, line + 1, all) && !all.empty()) {
            address = all.back();
            return true;
        }
    }
    return false;
}

bool ProgTbl::GetNearAdrOfLine(int line, std::uint64_t& address) {
    int found = line;
    return FindAdrLine(found, address, true);
}

bool ProgTbl::FindAdrLine(int& line, std::uint64_t& address, bool multi) {
    // Answers 1 for a hit, 0 for a line without code, and -1 when the last address of a line
    // cannot be fetched, which ends the whole search.
    auto take = [&](int i) -> int {
        const TblCLine* l = SourceLine(i);
        if (!l || l->adrCount == 0) return 0;
        if (l->adrCount > 1 && multi) return GetLastAdrOfLine(i, address) ? 1 : -1;
        address = l->address;
        return 1;
    };
    for (int i = std::max(line, 0); i < int(m_lineCount); ++i) {
        const int r = take(i);
        if (r < 0) return false;
        if (r > 0) {
            line = i;
            return true;
        }
    }
    for (int i = std::min(line, int(m_lineCount)) - 1; i >= 0; --i) {
        const int r = take(i);
        if (r < 0) return false;
        if (r > 0) {
            line = i;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Assembler pages

void ProgTbl::BuildRows(const std::vector<ListingAsmLine>& lines, std::uint64_t next, TblAsmPage& page) {
    std::size_t count = lines.size();
    page.next = next;
    // The page stops before the first row of another file.
    if (m_srcKind != 4 && m_ctrl) {
        for (std::size_t j = 0; j < count; ++j) {
            std::string source;
            std::uint64_t id = 0;
            int line = 0;
            const bool resolved =
                m_ctrl->GetSrcLineOfAdr(lines[j].address, source, id, line, m_tag, 1, false) == 0 ||
                m_ctrl->GetSrcLineOfAdr(lines[j].address, source, id, line, m_tag, 129, false) == 0;
            if (resolved && (m_pathId || IsOwnTaggedName(source))) continue;
            // With 10 rows and row 6 from another file, rows 0 to 5 stay and next becomes the
            // address of row 6. A foreign first row cuts nothing, so the page does not end up
            // empty.
            if (j > 0) {
                count = j;
                page.next = lines[j].address;
            }
            break;
        }
    }
    const int width = m_ctrl ? m_ctrl->LabelWidth() : 16;
    page.rows.clear();
    page.rows.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        TblAsmLine row;
        row.text = m_program ? MakeLabelColumn(m_program->SymName(lines[j].address), width) + lines[j].text
                             : lines[j].text;
        row.code = lines[j].code;
        row.address = lines[j].address;
        page.rows.push_back(std::move(row));
    }
}

bool ProgTbl::SetTblAsmPage(std::uint64_t start, TblAsmPage& page) {
    std::vector<ListingAsmLine> lines;
    // Goes in as the start of the page and is read afterwards as the place where the following
    // page begins.
    std::uint64_t next = start;
    if (m_program) m_program->DisAssemble(next, kPageRows, lines);
    if (lines.size() > kPageRows) lines.resize(kPageRows);
    if (lines.empty()) {
        if (m_ctrl) {
            // The failure is left in the controller, because callers get only a yes or no. The
            // page passed in stays untouched.
            m_ctrl->errorCode = -1;
            m_ctrl->failedAddress = start;
        }
        return false;
    }
    BuildRows(lines, next, page);
    return true;
}

bool ProgTbl::SetTblAsmPageForOneFunc(std::uint64_t address, TblAsmPage& page) {
    std::uint64_t start = 0, id = 0;
    // An address outside any function fails without setting the controller's error; that is kept
    // for a failed disassembly.
    if (!m_program || !m_program->FunctionAt(address, start, id)) return false;
    std::vector<ListingAsmLine> lines;
    if (!m_program->DisAssembleFunc(id, lines) || lines.empty()) {
        if (m_ctrl) {
            m_ctrl->errorCode = -1;
            m_ctrl->failedAddress = address;
        }
        return false;
    }
    // The following page is set to the requested address itself. When a row starts there,
    // NextAsmPage in the assembler view finds it already loaded and does not run on past the
    // function.
    BuildRows(lines, address, page);
    return true;
}

int ProgTbl::ReplaceAsmPage(std::uint64_t address) {
    TblAsmPage page;
    // The new page is read before the old ones are released, so an address that cannot be
    // disassembled leaves the listing as it was.
    if (!SetTblAsmPage(address, page)) return 0;
    ReleasePages();
    m_asm.push_back(std::move(page));
    if (GetSrcMode() != 2) return SetTblMix(m_asm.front(), 1) == 0 ? 1 : 0;
    return 1;
}

int ProgTbl::AppendAsmPage(std::uint64_t address) {
    TblAsmPage page;
    if (!SetTblAsmPage(address, page)) return 0;
    m_asm.push_back(std::move(page));
    if (GetSrcMode() != 2) return SetTblMix(m_asm.back(), 3) == 0 ? 1 : 0;
    return 1;
}

// Returns 1 when the rows are there and 0 on failure; LoadListAtAdr turns this into 0 and -1.
int ProgTbl::ShowAsmAdr(std::uint64_t address, int kind, bool reload) {
    if ((kind == 4 && m_asm.empty()) || (kind == 2 && m_mix.empty())) {
        if (m_asm.empty()) {
            TblAsmPage page;
            if (!SetTblAsmPage(address, page)) return 0;
            m_asm.push_back(std::move(page));
        }
        if (GetSrcMode() != 2) {
            ++m_rowsRevision;
            m_mix.clear();
            return SetTblMix(m_asm.front(), 1) == 0 ? 1 : 0;
        }
        return 1;
    }
    if (m_asm.empty()) return 0;
    if (reload) return ReplaceAsmPage(address);
    // With rows from 0x8000 to 0x80FC, address 0x8100 adds a page, while 0x7FF0 and 0x9000 start a
    // new listing. So does 0x8002 when no row begins there, since the rows would be out of step
    // with it.
    std::uint64_t first = 0, last = 0;
    GetFirstAsmAdr(first);
    GetLastAsmAdr(last);
    if (address < first) return ReplaceAsmPage(address);
    // The address after the last row goes on with the pages however long that
    // instruction is: x86 instructions run to 15 bytes, past the 4 of a word.
    if (address > last)
        return address - last <= 4 || address == m_asm.back().next ? AppendAsmPage(address) : ReplaceAsmPage(address);
    bool found = false;
    for (const TblAsmPage& page : m_asm)
        for (const TblAsmLine& row : page.rows)
            if (row.address == address) found = true;
    if (!found) return ReplaceAsmPage(address);
    if (kind != 2) return 1;
    // Mixed rows may stop short of the pages (another file); past them the
    // next page is built from the address.
    std::uint64_t lastMix = 0;
    if (GetLastMixAsmAdr(lastMix) && address <= lastMix) return 1;
    return AppendAsmPage(address);
}

int ProgTbl::LoadAsmFunc(std::uint64_t address, int kind) {
    if (kind == 2 && m_mix.empty() && !m_asm.empty()) return 1;
    TblAsmPage page;
    if (!SetTblAsmPageForOneFunc(address, page)) return 0;
    // The mixed rows go as well and are not rebuilt here, so the table holds only the function's
    // assembler rows afterwards.
    ReleasePages();
    m_asm.push_back(std::move(page));
    return 1;
}

// Also answers 0 when the table or the requested kind has no pages to load, so 0 does not prove
// that rows exist.
int ProgTbl::LoadListAtAdr(std::uint64_t address, int kind) {
    if ((m_listKind == 1 || m_listKind == 2 || m_listKind == 4) && (kind == 2 || kind == 4))
        return ShowAsmAdr(address, kind, false) ? 0 : -1;
    return 0;
}

int ProgTbl::LoadFuncListAtAdr(std::uint64_t address, int kind) {
    if ((m_listKind == 1 || m_listKind == 2 || m_listKind == 4) && (kind == 2 || kind == 4))
        return LoadAsmFunc(address, kind) ? 0 : -1;
    return 0;
}

// Turns the row of the current view into an address and loads the other view there. From source,
// the first line with code at or below the index is used. Finding no address is not an error: the
// answer is 0 and nothing is loaded.
int ProgTbl::LoadListAtLine(int index, int kind) {
    std::uint64_t address = 0;
    if (m_listKind == 1 && (kind == 2 || kind == 4)) {
        bool found = false;
        for (int i = std::max(index, 0); i < int(m_lineCount); ++i)
            if (m_lines[std::size_t(i)].adrCount) {
                address = m_lines[std::size_t(i)].address;
                found = true;
                break;
            }
        if (!found) return 0;
        return LoadListAtAdr(address, kind);
    }
    if (m_listKind == 2 && kind == 4) {
        if (!GetMixAsmAdrFrom(index, address)) return 0;
        return LoadListAtAdr(address, kind);
    }
    if (m_listKind == 4 && kind == 2) {
        if (!GetAsmRowAdr(index, address)) return 0;
        return LoadListAtAdr(address, kind);
    }
    return 0;
}

// 0 means done and -1 a failed load. Other answers are numbers for the caller to act on; 153, for
// instance, is the string id the source view hands to the message hook itself.
int ProgTbl::NextAsmPage() {
    if (m_listKind == 1) {
        if (m_ctrl && m_ctrl->Hooks().message) m_ctrl->Hooks().message(153);
        return 0;
    }
    if (m_listKind != 2 && m_listKind != 4) return 6;
    if (m_asm.empty()) return -1;
    const std::uint64_t next = m_asm.back().next;
    ListingSrcInfo info;
    if (!m_pathId && !m_fileName.empty()) {
        const int rc = m_ctrl ? m_ctrl->GetSrcInfo(m_fileName, info, m_program) : -1;
        if (rc != 0 || (!info.code1 && !info.code2)) return 153;
        // An address without a source (a literal pool between the file's
        // functions) inside the file's range does not split its code.
        std::string source;
        const bool named = m_program && m_program->GetDSrcName(next, source) == 0 && !source.empty();
        const bool inside = info.low <= next && next < info.high;
        // For a file with code from 0x8000 up to 0x9000, a next address of 0x8400 that belongs to
        // another file gives 150, as more of this file follows. At 0x9000 the file is finished and
        // the answer is 153.
        if (named ? !IsOwnRecordedName(source) : !inside) return next < info.high ? 150 : 153;
    }
    std::uint64_t low = 0, high = 0;
    if (m_program) m_program->AddressRange(low, high);
    if (!m_program || next > high) return m_recorded.empty() ? 152 : 153;
    return ShowAsmAdr(next, m_listKind, false) ? 0 : -1;
}

int ProgTbl::PrevAsmPage() {
    if (!m_ctrl) return -1;
    if (m_listKind == 1) return 154;
    if (m_listKind != 2 && m_listKind != 4) return 6;
    std::uint64_t first = 0;
    if (!(m_listKind == 2 ? GetFirstMixAsmAdr(first) : GetFirstAsmAdr(first))) return -1;
    if (first == 0) return m_recorded.empty() ? 151 : 154;
    std::uint64_t prev = 0;
    if (!m_program || !m_program->PrevAddr(first, prev)) return 151;
    ListingSrcInfo info;
    const bool named = !m_pathId && !m_fileName.empty();
    if (named) {
        const int rc = m_ctrl->GetSrcInfo(m_fileName, info, m_program);
        if (rc != 0 || (!info.code1 && !info.code2) || first == info.low) return 154;
    }
    std::uint64_t target = prev;
    // Can be set although a page is loaded below, so a nonzero answer does not mean that the
    // listing stayed where it was.
    int answer = 0;
    if (named) {
        std::string source;
        std::uint64_t id = 0;
        int line = 0;
        bool own = false;
        if (m_program->GetDLine(prev, source, id, line, 1) == 0) {
            const std::string local = m_ctrl->ResolveSourcePath(MakeTaggedPath(source, m_tag), false, nullptr, false, 0);
            own = !local.empty() && NormalLocalPath(local) == m_fileName;
        }
        if (!own) {
            if (info.low < prev) {
                std::uint64_t start = 0, fid = 0;
                const bool haveStart = m_program->FunctionAt(first, start, fid);
                answer = 149;
                // Foreign code lies just before the first row. If first is 0x9010 and its function
                // starts at 0x9000, the listing moves to 0x9000 and still answers 149; if first is
                // the function start itself, nothing moves.
                if (!haveStart || first == start) return 149;
                target = start;
            } else {
                answer = 154;
                if (first == info.low) return 154;
                target = info.low;
            }
        } else if (line != 0) {
            std::uint64_t at = 0;
            // Starts at the address of the source line rather than at its last instruction, so the
            // page does not open in the middle of a statement.
            if (m_program->GetDAddress(source, line, at) == 0) target = at;
        }
    }
    std::uint64_t low = 0, high = 0;
    m_program->AddressRange(low, high);
    if (target < low && low < first) target = low;
    if (!ShowAsmAdr(target, m_listKind, false)) return -1;
    return answer;
}

int ProgTbl::ReloadAsmPage() {
    if (m_listKind == 1) return 154;
    if (m_listKind != 2 && m_listKind != 4) return 6;
    std::uint64_t first = 0;
    // Must be read before ReleasePages, as it comes from the rows. Only one page is read again, so
    // pages added later are dropped, and a failed read leaves the table without rows.
    if (!(m_listKind == 2 ? GetFirstMixAsmAdr(first) : GetFirstAsmAdr(first))) return -1;
    ReleasePages();
    TblAsmPage page;
    if (!SetTblAsmPage(first, page)) return -1;
    m_asm.push_back(std::move(page));
    if (GetSrcMode() != 2 && SetTblMix(m_asm.front(), 1) != 0) return -1;
    return 0;
}

int ProgTbl::RebuildAfterLoad() {
    std::uint64_t address = 0;
    // What was loaded, and where, is noted before ResetTbl drops the pages, then loaded again at
    // the same address. The disassembly table prefers the address of the view's position; other
    // tables use their first row.
    const bool hadAsm = !m_asm.empty();
    const bool hadMix = !m_mix.empty();
    if (hadAsm) {
        int line = 0;
        if (m_srcKind != 4 || !m_ctrl || m_ctrl->GetViewPosition(m_ctrl->PseudoName(), line, address) != 0)
            GetFirstAsmAdr(address);
    }
    ResetTbl(false, false);
    if (m_lineCount > 0 || !m_lines.empty()) {
        if (!m_program) return -1;
        SetTblAdr(m_program);
    }
    if (hadAsm && LoadListAtAdr(address, 4) != 0) return -1;
    if (hadMix && LoadListAtAdr(address, 2) != 0) return -1;
    return 0;
}

void ProgTbl::ResetTbl(bool clearId, bool keepPages) {
    ++m_rowsRevision;
    m_mapped = 0;
    for (TblCLine& l : m_lines) {
        l.adrCount = 0;
        l.address = 0;
    }
    if (!keepPages) {
        ReleasePages();
        // The path id can be cleared only together with the pages; with keepPages set, clearId has
        // no effect.
        if (clearId) {
            m_pathId = 0;
            m_idOnly = false;
        }
    }
}

// Answers 1 when the target view is ready. The pages are released even when both views are the
// same, so the caller has to load rows again. Switching from source to assembler loads the one
// function around the address, not a page.
int ProgTbl::PrepareListKind(int from, int to, int, std::uint64_t address) {
    ReleasePages();
    if (from == to) return 1;
    if (from != 1) return 0;
    if (to == 1) return m_program ? 1 : 0;
    if (to == 2) return LoadListAtAdr(address, 2) == 0 ? 1 : 0;
    if (to == 3) return LoadFuncListAtAdr(address, 4) == 0 ? 1 : 0;
    return 0;
}

// Goes from row to address and from there to the row of the other view. Until a better row is
// found, out equals index, so a caller always has a line to use.
int ProgTbl::ConvertLine(int from, int to, int index, int& out, bool multi) {
    out = index;
    if (from == to) return 1;
    std::uint64_t address = 0;
    bool have = false;
    const int savedKind = m_listKind;
    if (from == 1) {
        int line = index;
        have = multi ? FindAdrLine(line, address, true) : GetNearAdrOfLine(index, address);
    } else if (from == 2) {
        have = GetMixAsmAdrFrom(index, address);
    } else if (from == 3) {
        have = GetAsmRowAdr(index, address);
    }
    if (!have) return 0;
    if (to == 1) {
        if (!m_program || !m_ctrl) return 0;
        std::string source;
        std::uint64_t id = 0;
        int line = 0;
        if (m_ctrl->GetSrcLineOfAdr(address, source, id, line, m_tag, 1, false) == 0 && line > 0) out = line - 1;
        return 1;
    }
    const int tableKind = to == 2 ? 2 : 4;
    m_listKind = tableKind;
    int found = 0;
    if (GetLineOfAdr(found, address, to) != 0) {
        // LoadListAtAdr ignores a table of kind 0 but still answers 0, so kind 1 stands in for it.
        // The saved kind is put back on both ways out, which keeps the caller's view unchanged.
        m_listKind = savedKind == 0 ? 1 : savedKind;
        if (LoadListAtAdr(address, tableKind) != 0) {
            m_listKind = savedKind;
            return 0;
        }
        m_listKind = tableKind;
        if (GetLineOfAdr(found, address, to) != 0) found = index;
    }
    m_listKind = savedKind;
    out = found;
    return 1;
}

// ---------------------------------------------------------------------------
// Line queries

int ProgTbl::SetListKind(int viewKind) {
    // Views are numbered 1 to 3 outside, but the table stores 4 for assembler; GetListKind maps it
    // back. Another number gives 6 and leaves the kind alone.
    if (viewKind == 1) m_listKind = 1;
    else if (viewKind == 2) m_listKind = 2;
    else if (viewKind == 3) m_listKind = 4;
    else return 6;
    return 0;
}

int ProgTbl::MixCount() const {
    int n = 0;
    for (const TblMixPage& p : m_mix) n += int(p.rows.size());
    return n;
}

int ProgTbl::AsmCount() const {
    int n = 0;
    for (const TblAsmPage& p : m_asm) n += int(p.rows.size());
    return n;
}

const TblMixLine* ProgTbl::MixRow(int index) const {
    if (index < 0) return nullptr;
    for (const TblMixPage& p : m_mix) {
        if (index < int(p.rows.size())) return &p.rows[std::size_t(index)];
        // The index runs across the pages: with pages of 64 and 30 rows, index 70 is row 6 of the
        // second page.
        index -= int(p.rows.size());
    }
    return nullptr;
}

const TblAsmLine* ProgTbl::AsmRow(int index) const {
    if (index < 0) return nullptr;
    for (const TblAsmPage& p : m_asm) {
        if (index < int(p.rows.size())) return &p.rows[std::size_t(index)];
        index -= int(p.rows.size());
    }
    return nullptr;
}

int ProgTbl::GetLineCount(bool sourceCount) const {
    // Gives the number of source lines whichever view is active.
    if (sourceCount) return int(m_lineCount);
    switch (m_listKind) {
    case 1: return int(m_lineCount);
    case 2: return MixCount();
    case 4: return AsmCount();
    default: return 0;
    }
}

const char* ProgTbl::GetLineText(int index) const {
    switch (m_listKind) {
    case 1: {
        const TblCLine* l = SourceLine(index);
        return l ? l->text : nullptr;
    }
    case 2: {
        const TblMixLine* r = MixRow(index);
        return r ? r->text.c_str() : nullptr;
    }
    case 4: {
        const TblAsmLine* r = AsmRow(index);
        return r ? r->text.c_str() : nullptr;
    }
    default: return nullptr;
    }
}

int ProgTbl::GetLineType(int index) const {
    if (m_listKind == 2) {
        const TblMixLine* r = MixRow(index);
        return r && r->kind == 4 ? 3 : 1;
    }
    return m_listKind == 4 ? 3 : 1;
}

int ProgTbl::GetLineAttr(int index) const {
    // 4 stands for a row without code or outside the listing, 0 for a source row with code and 3
    // for an assembler row.
    if (!IsValidLine(index)) return 4;
    if (m_listKind == 1) return m_lines[std::size_t(index)].adrCount ? 0 : 4;
    if (m_listKind == 2) {
        const TblMixLine* r = MixRow(index);
        if (r->kind == 4) return 3;
        // m_lines describes this file only, so a mixed row from another file must not look up its
        // line number here; its ownLine mark decides alone.
        const TblCLine* l = (r->fileId == 0 || r->fileId == m_pathId) ? SourceLine(int(r->lineNo) - 1) : nullptr;
        return (l && l->adrCount) || r->ownLine ? 0 : 4;
    }
    return 3;
}

int ProgTbl::GetListKind() const { return m_listKind == 2 ? 2 : m_listKind == 4 ? 3 : 1; }

int ProgTbl::GetAdrCount(int index) const {
    const TblCLine* l = SourceLine(index);
    return l ? l->adrCount : 0;
}

std::string ProgTbl::GetAsmAdrText(int index) const {
    const TblAsmLine* r = m_listKind == 4 ? AsmRow(index) : nullptr;
    if (!r) return {};
    char buf[32];
    // Eight digits up to 0xFFFFFFFF, sixteen above: 0x8000 gives "00008000".
    std::snprintf(buf, sizeof buf, r->address > 0xFFFFFFFFull ? "%016llX" : "%08llX",
                  static_cast<unsigned long long>(r->address));
    return buf;
}

std::string ProgTbl::GetAsmCodeText(int index) const {
    const TblAsmLine* r = m_listKind == 4 ? AsmRow(index) : nullptr;
    return r ? r->code : std::string();
}

// The source view moves down to the next line with code and numbers from 1: index 4 with the next
// code at index 6 gives "7". The other views label exactly the row asked for, with assembler rows
// in the form "#0x8004".
int ProgTbl::GetLineLabel(int index, std::string& out) const {
    if (m_listKind == 1) {
        for (int i = std::max(index, 0); i < int(m_lineCount); ++i)
            if (m_lines[std::size_t(i)].adrCount) {
                out = std::to_string(i + 1);
                return 0;
            }
        return -1;
    }
    if (m_listKind == 4) {
        const TblAsmLine* r = AsmRow(index);
        if (!r) return -1;
        out = "#0x" + Hex(r->address, false);
        return 0;
    }
    if (m_listKind == 2) {
        const TblMixLine* r = MixRow(index);
        if (!r) return -1;
        out = r->kind == 4 ? "#0x" + Hex(r->address, false) : std::to_string(r->lineNo);
        return 0;
    }
    return -1;
}

// The source view searches downwards only, so below the last line with code the answer is -1,
// where FindAdrLine would turn back.
int ProgTbl::GetAdrOfLine(int index, std::uint64_t& address, bool multi) {
    if (m_listKind == 1) {
        for (int i = std::max(index, 0); i < int(m_lineCount); ++i) {
            const TblCLine& l = m_lines[std::size_t(i)];
            if (!l.adrCount) continue;
            if (multi && l.adrCount > 1) return GetLastAdrOfLine(i, address) ? 0 : -1;
            address = l.address;
            return 0;
        }
        return -1;
    }
    if (m_listKind == 2) return GetMixAsmAdrFrom(index, address) ? 0 : -1;
    if (m_listKind == 4) return GetAsmRowAdr(index, address) ? 0 : -1;
    return -1;
}

int ProgTbl::GetLineOfAdr(int& index, std::uint64_t address, int kind) {
    if (kind == 1) {
        if (m_program && m_ctrl) {
            std::string source;
            std::uint64_t id = 0;
            int line = 0;
            if (m_ctrl->GetSrcLineOfAdr(address, source, id, line, m_tag, 1, false) != 0) return 14;
            index = line - 1;
            return 0;
        }
        // With no program or controller to ask, the address plays no part and the first line with
        // code is the answer.
        for (unsigned i = 0; i < m_lineCount; ++i)
            if (m_lines[i].adrCount) {
                index = int(i);
                return 0;
            }
        return 14;
    }
    // 17 and 18 mean that the address lies before or after the loaded rows, and 21 that it lies
    // between them but starts no row. ConvertLine takes any nonzero answer as the sign to load a
    // page and search once more.
    if (kind == 2 || kind == 3) {
        std::uint64_t first = 0, last = 0;
        const bool mix = kind == 2;
        if (!(mix ? GetFirstMixAsmAdr(first) : GetFirstAsmAdr(first))) return 15;
        if (address < first) return 17;
        if (!(mix ? GetLastMixAsmAdr(last) : GetLastAsmAdr(last))) return 16;
        if (address > last) return 18;
        int i = 0;
        if (mix) {
            for (const TblMixPage& p : m_mix)
                for (const TblMixLine& r : p.rows) {
                    // Source rows count towards the index but cannot match, so only the assembler
                    // row of the address is returned.
                    if (r.kind == 4 && r.address == address) {
                        index = i;
                        return 0;
                    }
                    ++i;
                }
        } else {
            for (const TblAsmPage& p : m_asm)
                for (const TblAsmLine& r : p.rows) {
                    if (r.address == address) {
                        index = i;
                        return 0;
                    }
                    ++i;
                }
        }
        return 21;
    }
    return 19;
}

std::string ProgTbl::GetLabelOfAdrText(const std::string& addressText, const std::string& fallback, int column) {
    const int width = m_ctrl ? m_ctrl->LabelWidth() : 16;
    // A column beyond the label width lies outside the label, so the fallback is used. The address
    // text is read as hex, with or without "0x", and text that does not start with a number gives
    // the fallback too.
    if (width < column || !m_program) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(addressText.c_str(), &end, 16);
    if (end == addressText.c_str()) return fallback;
    return m_program->SymName(value);
}

bool ProgTbl::GetAsmRowAdr(int index, std::uint64_t& address) const {
    const TblAsmLine* r = AsmRow(index);
    if (!r) return false;
    address = r->address;
    return true;
}

bool ProgTbl::GetFirstAsmAdr(std::uint64_t& address) const {
    if (m_asm.empty() || m_asm.front().rows.empty()) return false;
    address = m_asm.front().rows.front().address;
    return true;
}

bool ProgTbl::GetLastAsmAdr(std::uint64_t& address) const {
    if (m_asm.empty() || m_asm.back().rows.empty()) return false;
    address = m_asm.back().rows.back().address;
    return true;
}

bool ProgTbl::GetNextAsmAdr(std::uint64_t& address) const {
    if (m_asm.empty()) return false;
    // This address follows the last page and is not in a row yet as a rule; NextAsmPage goes on
    // from the same value.
    address = m_asm.back().next;
    return true;
}
