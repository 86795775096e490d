/*
 * Turns the rows of a listing table into lines ready for drawing and keeps the top line, cursor
 * row, scroll column and selection over them. LoadText chooses the table and decides between a
 * fresh build and keeping the position, then SetMapText decodes rows, expands tabs and has
 * DivisionLineToWord cut them into typed words. Comment state, brace depth and detected encoding
 * pass from one row to the next, so rows must be built in order. The queries, cursor moves and
 * word lookups further down read the finished lines; the cursor's line is m_top + m_row.
 */
#include "views/viewers/textview/text_window.h"

#include "controls/charcode.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/viewer_settings.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Called for every byte of every text read: a range test, not a search.
bool IsIdent(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// "%6d" of a line number, made for every line of every text read.
std::string RightAligned6(int number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::size_t n = std::size_t(end - digits);
    // The test also stops the unsigned subtraction from wrapping: 42 gets four spaces, while
    // 1234567 gets none and keeps its seven digits.
    std::string out(n < 6 ? 6 - n : 0, ' ');
    out.append(digits, n);
    return out;
}

// True for regular files only, so a directory of that name counts as absent.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only the text is upper-cased, so the suffix must be passed in capitals.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

// Two JIS rows share one Shift JIS lead byte, and the parity of the row picks the half of the
// trail range. For 0x2422 the row is even, so the trail is 0x22 + 0x7E = 0xA0 and the lead is 0x12
// + 0x70 = 0x82, giving 0x82A0. Returns 0 when either byte is outside 0x21 to 0x7E.
unsigned JisToShiftJis(unsigned jis) {
    unsigned hi = (jis >> 8) & 0xFF, lo = jis & 0xFF;
    if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) return 0;
    if (hi & 1)
        lo += lo >= 0x60 ? 0x20 : 0x1F;
    else
        lo += 0x7E;
    // Leads jump from 0x9F to 0xE0 after row 0x5E, leaving out the range of the single-byte
    // katakana.
    hi = ((hi + 1) >> 1) + (hi <= 0x5E ? 0x70 : 0xB0);
    return (hi << 8) | lo;
}

namespace {
void PutPair(std::string& out, unsigned sjis) {
    if (!sjis) return;  // not a JIS X 0208 position
    out += char(sjis >> 8);
    out += char(sjis & 0xFF);
}
}  // namespace

// Walks the row as a state machine: `escape` counts how far into an escape sequence it is, `shift`
// is 0 for single bytes, 1 for two-byte characters and 2 for katakana, and `pending` holds the
// first half of a pair. `shift` lives in the decoder, so a row without an escape goes on in the
// mode the previous one left.
std::string TextDecoder::JisToSjis(const std::string& row) {
    std::string out;
    for (unsigned char b : row) {
        // One step writes at most three bytes, for an unknown escape sequence, so this keeps the
        // result within kMaxLineBytes.
        if (out.size() + 3 > std::size_t(kMaxLineBytes)) break;
        if (b == 0x1B) {
            // A first half with no partner is written as it stands instead of being lost.
            if (pending >= 0) out += char(pending);
            pending = -1;
            escape = 1;
            continue;
        }
        if (escape == 1) {
            if (b == '$' || b == '(') {
                esc1 = b;
                escape = 2;
            } else {
                out += '\x1B';
                out += char(b);
                escape = 0;
            }
            continue;
        }
        if (escape == 2) {
            escape = 0;
            if (esc1 == '$' && (b == '@' || b == 'B')) {
                shift = 1;
            } else if (esc1 == '(' && (b == 'B' || b == 'H' || b == 'J')) {
                shift = 0;
            } else if (esc1 == '(' && b == 'I') {
                shift = 2;
            } else {
                // An unknown sequence is passed through. In two-byte mode its last byte may start
                // a pair, so it is held back rather than written.
                out += '\x1B';
                out += char(esc1);
                if (shift == 1 && b >= 0x21 && b <= 0x7E)
                    pending = b;
                else
                    out += char(b);
            }
            continue;
        }
        if (shift == 1) {
            if (b >= 0x21 && b <= 0x7E) {
                if (pending < 0) {
                    pending = b;
                } else {
                    PutPair(out, JisToShiftJis(unsigned(pending) << 8 | b));
                    pending = -1;
                }
            } else {
                if (pending >= 0) out += char(pending);
                pending = -1;
                out += char(b);
            }
        } else if (shift == 2) {
            // Seven-bit katakana move to their Shift JIS place by setting the high bit: 0x31
            // becomes 0xB1.
            out += char(b >= 0x21 && b <= 0x5F ? b + 0x80 : b);
        } else {
            out += char(b);
        }
    }
    return out;
}

// Bytes with the high bit set are taken in pairs and lose that bit to become a JIS code: A4 A2
// gives 0x2422, then 82 A0. The prefix 0x8E instead announces one katakana byte, which is the same
// in Shift JIS and is copied alone.
std::string TextDecoder::EucToSjis(const std::string& row) {
    std::string out;
    for (unsigned char b : row) {
        if (out.size() + 2 >= std::size_t(kMaxLineBytes)) break;
        if (b & 0x80) {
            if (pending < 0) {
                pending = b;
            } else if (pending == 0x8E) {
                out += char(b);
                pending = -1;
            } else {
                PutPair(out, JisToShiftJis(unsigned(pending & 0x7F) << 8 | (b & 0x7F)));
                pending = -1;
            }
        } else {
            // An ASCII byte ends an unfinished pair, whose first byte is then written unchanged.
            if (pending >= 0) out += char(pending);
            pending = -1;
            out += char(b);
        }
    }
    return out;
}

// Converts one character at a time, so a character CP932 cannot hold costs only itself: its UTF-8
// bytes are copied instead. Sequences that are not two or three complete bytes are copied byte by
// byte, as is the whole row when iconv_open fails. A byte order mark at the start is skipped.
std::string Utf8ToCp932(const std::string& row) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
    const int length = int(row.size());
    std::string out;
    int i = BomLength(bytes, length);
    iconv_t cd = iconv_open("CP932", "UTF-8");
    while (i < length && out.size() + 2 < std::size_t(kMaxLineBytes)) {
        const int n = Utf8LeadLength(bytes + i, length - i);
        if ((n == 2 || n == 3) && i + n <= length && cd != iconv_t(-1)) {
            char in[4] = {};
            std::memcpy(in, bytes + i, std::size_t(n));
            char buf[8];
            char* ip = in;
            char* op = buf;
            size_t il = std::size_t(n), ol = sizeof buf;
            // Puts the converter back in its initial state, so a failed character leaves no trace
            // in the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0)
                out.append(buf, std::size_t(op - buf));
            else
                out.append(reinterpret_cast<const char*>(bytes + i), std::size_t(n));
            i += n;
        } else {
            out += char(bytes[i++]);
        }
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return out;
}

// ---------------------------------------------------------------------------

CFileItem::CFileItem(ProgCtrl* ctrl, std::string tag) : currentTag(std::move(tag)), m_ctrl(ctrl) {
    // Both start from the current setting, so SetMapText restarts encoding detection only when the
    // setting changes later.
    m_encoding = m_lastSetting = CMViewWin::Instance().kanji;
}

CFileItem::~CFileItem() {
    // Copied before FreeLines destroys the lines, because a pseudo-named text is released by the
    // address in its first label.
    const std::string firstLabel = m_lines.empty() || !m_lines.front() ? std::string() : m_lines.front()->label;
    FreeLines();
    if (!m_ctrl || m_fileName.empty()) return;
    if (!m_ctrl->IsPseudoName(m_fileName)) {
        m_ctrl->ReleaseTblOfFile(m_fileName, m_tag);
    } else {
        char* end = nullptr;
        const unsigned long long a = std::strtoull(firstLabel.c_str(), &end, 16);
        // When no hex digit was read, there is no address and no table is released.
        if (end != firstLabel.c_str()) m_ctrl->ReleaseTblOfAdr(a);
    }
}

void CFileItem::FreeLines() {
    m_ready = false;
    // m_built describes the contents of m_lines, so the two are dropped together.
    m_built = {};
    m_lines.clear();
    m_ready = true;
}

// Widths up to 12 must be multiples of 4, or they become 4; above that, the value is only capped
// at 16. So 3 gives 4, 8 stays 8, 13 stays 13 and 20 gives 16.
void CFileItem::SetTabWidth(int width) {
    if (width >= 1 && width <= 12 && width % 4 != 0)
        m_tabWidth = 4;
    else if (width <= 0)
        m_tabWidth = 4;
    else
        m_tabWidth = std::min(width, 16);
}

// Columns are counted in bytes, so a two-byte character takes two. `startColumn` lets a piece from
// the middle of a line meet the same tab stops as the whole line: with width 4, a tab at column 2
// becomes two spaces. A tab that does not fit whole within kMaxLineBytes ends the text.
std::string CFileItem::ExpandTabs(const std::string& text, int width, int startColumn) {
    if (width <= 0) width = 4;
    std::string out;
    int column = startColumn;
    for (char c : text) {
        if (c == '\t') {
            const int n = width - column % width;
            if (out.size() + std::size_t(n) > std::size_t(kMaxLineBytes)) break;
            out.append(std::size_t(n), ' ');
            column += n;
        } else {
            if (out.size() + 1 > std::size_t(kMaxLineBytes)) break;
            out += c;
            ++column;
        }
    }
    return out;
}

ListingProgram* CFileItem::GetProgramOfTag(const std::string& tag) const {
    return m_ctrl ? m_ctrl->GetProgram(tag) : nullptr;
}

// With a name, switches to that text; without one, only changes the kind in which the current text
// is shown. A reset throws away lines, position and selection, otherwise they stay and SetMapText
// brings the lines up to date. On false the name and kind may already have changed.
bool CFileItem::LoadText(const char* name, int kind, int lineArg, bool reload, const std::string& tag) {
    if (!m_ctrl) return false;
    const std::string given = name ? name : "";
    // Pseudo names are looked up without a tag.
    m_tag = (name && m_ctrl->IsPseudoName(given)) ? std::string() : tag;
    bool reset = false;
    bool keepPosition = false;
    if (name) {
        // The same file is already shown in kind 1, so there is nothing to do unless its table
        // reports source mode 0; then the table is rebuilt and the lines are made afresh.
        if (kind == m_kind && kind == 1 && !reload && given == m_fileName && !m_lines.empty()) {
            ProgTbl* t = m_ctrl->FindTblOfFile(m_fileName, m_tag);
            if (!t || t->GetSrcMode() != 0) return true;
            t->RebuildAfterLoad();
            reset = true;
        }
        const int oldKind = m_kind;
        m_kind = kind;
        m_fileName = given;
        const bool pseudo = m_ctrl->IsPseudoName(given);
        // A name with no file behind it can only be a pseudo name, whose table is opened directly.
        if (!FileExists(given)) {
            if (!pseudo) return false;
            m_table = m_ctrl->OpenTblOfFile(given, m_tag, 0, kind, lineArg);
        } else if (kind != 1) {
            ListingSrcInfo info;
            const int rc = m_ctrl->GetSrcInfo(MakeTaggedPath(given, m_tag), info, GetProgramOfTag(m_tag));
            // Without source information or an address range, and with a table that has no path
            // id, the other kinds cannot be shown. The kind falls back to 1 and the caller gets
            // false.
            if (rc != 0 || (info.low == 0 && info.high == 0)) {
                ProgTbl* t = m_ctrl->FindTblOfFile(given, m_tag);
                if (t && !t->PathId()) {
                    m_kind = 1;
                    return false;
                }
            }
        }
        if (reload || kind != oldKind) reset = true;
        if (!reset) {
            if (kind == 2) {
                ProgTbl* t = m_ctrl->FindTblOfFile(given, m_tag);
                if (!t) t = m_ctrl->OpenTblOfFile(given, m_tag, 0, kind, lineArg);
                if (!t) return false;
                // Going to a row of mix kind 1, or to the first assembler row, starts from a clean
                // build instead of keeping the position.
                if (t->GetMixLineKind(lineArg) == 1 || t->IsFirstAsmMixLine(lineArg)) reset = true;
            }
            keepPosition = !reset;
        }
        if (reset && !keepPosition) {
            FreeLines();
            m_maxWidth = m_top = m_row = m_scroll = 0;
            m_selStartLine = m_selStartCol = m_selEndLine = m_selEndCol = 0;
        }
    } else {
        if (reload) reset = true;
        if (m_kind == 1 && kind == 1) return true;
        if (kind != m_kind) reset = true;
        m_kind = kind;
    }
    ProgTbl* table = m_ctrl->FindTblOfFile(m_fileName, m_tag);
    if (!table) table = m_ctrl->OpenTblOfFile(m_fileName, m_tag, 0, m_kind, lineArg);
    if (!table) return false;
    m_table = table;
    // The table has to know the kind before SetMapText asks it for row counts and texts.
    table->SetListKind(m_kind);
    if (ListingProgram* p = GetProgramOfTag(m_tag)) m_wide = p->Is64Bit();
    if (reset) m_built = {};  // a reset builds every row again
    SetMapText(table, 0, 0);
    if (reset) m_top = m_row = 0;
    return true;
}

std::string CFileItem::Decode(std::string row) {
    // A character never spans rows: a first byte left at a row's end is dropped.
    m_decoder.pending = -1;
    // Encodings 2 and 3 and those in the default branch leave here as Shift JIS or CP932, while 4
    // stays UTF-8. Later steps therefore test m_encoding == 4 to decide how many bytes form a
    // character.
    switch (m_encoding) {
    case 0:
    case 1:
    case 4:
    case 5: return row;
    case 2: return m_decoder.JisToSjis(row);
    case 3: return m_decoder.EucToSjis(row);
    default: return Utf8ToCp932(row);
    }
}

// Builds the lines from `first` up to the table's row count, or up to `limit` when it is positive.
// m_ready is false while m_lines is incomplete.
void CFileItem::SetMapText(ProgTbl* table, int first, int limit) {
    m_ready = false;
    if (m_kind == 0 || !table) {
        m_ready = true;
        return;
    }
    int n = table->GetLineCount();
    if (limit > 0 && n >= limit) n = limit;
    if (n < first || n == 0) {
        m_ready = true;
        return;
    }
    const int setting = CMViewWin::Instance().kanji;
    // Holds the table, revision and settings that a line's text depends on, to compare with the
    // previous build.
    const BuiltFrom now{table, table->RowsRevision(), m_kind, 0, m_tabWidth, setting, tabsKept};
    // True when the lines held are still the table's first rows. With 100 lines built and 130 rows
    // now, only rows 100 to 129 are made; with equal counts the loop does not run.
    const bool grown = first == 0 && limit == 0 && m_built.table == now.table && m_built.revision == now.revision &&
                       m_built.kind == now.kind && m_built.tabWidth == now.tabWidth && m_built.setting == now.setting &&
                       m_built.tabsKept == now.tabsKept && m_built.rows == int(m_lines.size()) && m_built.rows <= n;
    const int size = std::max(int(m_lines.size()), n);
    m_lines.resize(std::size_t(size));
    // An appended row must start in the comment and brace state where the last built row ended, or
    // a comment spanning the join would be coloured as code.
    m_inComment = grown ? m_built.inComment : false;
    m_braces = grown ? m_built.braces : 0;
    if (grown) first = m_built.rows;  // the rows before are the same rows, built the same way
    // Stays empty until the loop is done, so an unfinished build is not taken as a base for
    // appending.
    m_built = {};
    const std::string sourceName = table->FileName();
    for (int r = first; r < n; ++r) {
        const char* raw = table->GetLineText(r);
        std::string row = raw ? raw : "";
        if (row.size() > std::size_t(kMaxLineBytes)) {
            row.resize(std::size_t(kMaxLineBytes - 1));
            m_lineCut = true;
        }
        // A changed setting also discards an encoding detected under the old one.
        if (setting != m_lastSetting) m_encoding = m_lastSetting = setting;
        // With setting 0, rows are examined until one gives a nonzero answer, and that encoding
        // then holds for the rows after it.
        if (m_encoding == 0)
            m_encoding = DetectCharCode(reinterpret_cast<const unsigned char*>(row.data()), int(row.size()));
        std::string text = Decode(std::move(row));
        if (m_encoding == 4) {
            const int bom = BomLength(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            text.erase(0, std::size_t(bom));
        }
        // Tabs are expanded after decoding, because their stops depend on the decoded byte count.
        if (!tabsKept) text = ExpandTabs(text, m_tabWidth);
        if (text.size() > std::size_t(kMaxLineBytes)) text.resize(std::size_t(kMaxLineBytes));
        m_maxWidth = std::max(m_maxWidth, int(text.size()));
        auto line = std::make_unique<CLineItem>();
        line->text = std::move(text);  // the words are cut from the line's own text
        DivisionLineToWord(line->text, *line, sourceName);
        char buf[32];
        switch (m_kind) {
        // Kind 1 labels lines by number, counted from 1. Kind 2 mixes two sorts of rows, and
        // GetLineTip and GetWordTip later tell them apart by the line kind set here. The remaining
        // kinds are labelled by address, which FindTable can read back as hex.
        case 1:
            line->label = RightAligned6(r + 1);
            line->kind = table->GetLineAttr(r);
            break;
        case 2:
            if (table->GetLineType(r) == 1) {
                std::snprintf(buf, sizeof buf, "%6s", table->GetMixLineField(r, 7).c_str());
                line->label = buf;
                line->data = table->GetMixLineField(r, 8);
                // Keeps empty data apart from real data: GetDataText returns null when this is
                // false.
                line->hasData = !line->data.empty();
                line->kind = table->GetLineAttr(r);
            } else {
                line->label = table->GetMixLineField(r, 6);
                line->data = table->GetMixLineField(r, 2);
                line->hasData = true;
                line->kind = 1;
            }
            break;
        default:
            line->label = table->GetAsmAdrText(r);
            line->data = table->GetAsmCodeText(r);
            line->hasData = true;
            line->kind = 0;
            break;
        }
        m_lines[std::size_t(r)] = std::move(line);
    }
    if (first == 0 || grown) {
        m_built = now;
        m_built.rows = n;
        m_built.inComment = m_inComment;
        m_built.braces = m_braces;
        // Lines past n belong to an earlier build, so the record is dropped and the next call
        // starts from row 0.
        if (n != int(m_lines.size())) m_built = {};
    }
    m_textEncoding = m_encoding;
    m_ready = true;
}

// Cuts the text into words of type 0 for plain, 1 for keyword and 2 for comment, which together
// cover it without gaps. m_inComment and m_braces are read and updated, so an open comment
// continues on the next line.
void CFileItem::DivisionLineToWord(const std::string& text, CLineItem& line, const std::string& sourceName) {
    // C-like sources use "//" and ignore braces. Other names use ";", which starts a comment only
    // outside braces.
    std::string leader = ";";
    bool braces = true;
    for (const char* s : {".CPP", ".HPP", ".CS", ".C", ".H"})
        if (EndsWithNoCase(sourceName, s)) {
            leader = "//";
            braces = false;
        }
    const CMViewWin& settings = CMViewWin::Instance();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // SetMapText passes the line's own text here; assigning a string to itself leaves it
    // unchanged.
    line.text = text;
    // Cut into a vector kept per thread, then copied at its size: one
    // allocation a line instead of a growing vector's several.
    thread_local std::vector<CWordItem> words;
    words.clear();
    auto add = [&](std::size_t from, std::size_t len, int type) {
        // Start and length are stored in 16 bits, so the text must be shorter than 65536 bytes.
        words.push_back({type, std::uint16_t(from), std::uint16_t(len)});
    };
    while (i < n) {
        const unsigned char c = t[i];
        std::size_t len = 0;
        bool multi = false;
        if (m_encoding == 4 && c >= 0x80) {
            const int l = Utf8LeadLength(t + i, int(n - i));
            // A byte that is not a valid UTF-8 lead is taken together with the one after it, so
            // the scan still moves forward.
            len = l >= 2 ? std::size_t(l) : 2;
            multi = true;
        } else if (m_encoding != 4 && IsLeadByte(c)) {
            len = 2;
            multi = true;
        }
        if (multi || IsIdent(c)) {
            if (!multi)
                while (i + len < n && IsIdent(t[i + len])) ++len;
            // A character cut off at the end of the line must not reach past the text.
            len = std::min(len, n - i);
            const bool keyword = !settings.keywords.empty() && settings.IsKeyword(std::string_view(text).substr(i, len));
            add(i, len, m_inComment ? 2 : keyword ? 1 : 0);
            i += len;
            continue;
        }
        if (m_inComment) {
            if (c == '*' && i + 1 < n && t[i + 1] == '/') {
                add(i, 2, 2);
                m_inComment = false;
                i += 2;
            } else {
                add(i++, 1, 2);
            }
            continue;
        }
        if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            add(i, 2, 2);
            m_inComment = true;
            i += 2;
            continue;
        }
        // The depth stops at zero; a stray closing brace would otherwise make it negative and keep
        // later ";" comments from being recognised.
        if (braces && (c == '{' || c == '}')) {
            if (c == '{')
                ++m_braces;
            else if (m_braces > 0)
                --m_braces;
            add(i++, 1, 0);
            continue;
        }
        if (c == static_cast<unsigned char>(leader[0]) &&
            (leader.size() == 1 || (i + 1 < n && t[i + 1] == static_cast<unsigned char>(leader[1])))) {
            // The rest of the line becomes one comment word. Inside braces the leader is ordinary
            // text.
            if (m_braces == 0 || !braces) {
                add(i, n - i, 2);
                break;
            }
            add(i, leader.size(), 0);
            i += leader.size();
            continue;
        }
        add(i++, 1, 0);
    }
    line.words.assign(words.begin(), words.end());
    line.wordCursor = 0;
}

// ---------------------------------------------------------------------------
// Queries

const CLineItem* CFileItem::GetLineRecord(int line) const {
    return line >= 0 && line < int(m_lines.size()) ? m_lines[std::size_t(line)].get() : nullptr;
}

int CFileItem::GetLineKind(int line) const {
    const CLineItem* l = GetLineRecord(line);
    return l ? l->kind : 4;
}

// The pointer leads into the line itself and is valid only until that line is rebuilt or freed.
const char* CFileItem::GetLabelText(int line) const {
    const CLineItem* l = GetLineRecord(line);
    return l ? l->label.c_str() : nullptr;
}

const char* CFileItem::GetDataText(int line) const {
    const CLineItem* l = GetLineRecord(line);
    return l && l->hasData ? l->data.c_str() : nullptr;
}

// Joins the line's words and returns the length in bytes. It also moves the word cursor to the
// end, so it must not be called in the middle of a GetFirstWord and GetNextWord walk.
int CFileItem::GetLineText(int line, std::string& out) {
    out.clear();
    if (line < 0 || line >= int(m_lines.size()) || !m_lines[std::size_t(line)]) return 0;
    CLineItem& l = *m_lines[std::size_t(line)];
    // Words mostly follow one another: each run of them is one append.
    std::size_t from = 0, to = 0;
    for (const CWordItem& w : l.words) {
        // A gap between words ends the run. Words at 0, 2 and 3 with lengths 2, 1 and 1 touch, so
        // they are copied as one piece of four bytes.
        if (w.start != to || to == from) {
            if (to > from) out.append(l.text, from, to - from);
            from = w.start;
        }
        to = std::size_t(w.start) + w.length;
    }
    if (to > from) out.append(l.text, from, to - from);
    l.wordCursor = int(l.words.size());
    return int(out.size());
}

// Starts a walk over the line's words, with the position kept in the line, so two walks over one
// line disturb each other. The result is the word's type.
int CFileItem::GetFirstWord(int line, std::string& out) {
    out.clear();
    if (line < 0 || line >= int(m_lines.size()) || !m_lines[std::size_t(line)]) return 0;
    CLineItem& l = *m_lines[std::size_t(line)];
    if (l.words.empty()) return 2;
    l.wordCursor = 1;
    out = l.text.substr(l.words.front().start, l.words.front().length);
    return l.words.front().type;
}

// Type 2 comes back both for a comment word and after the last word; an empty `out` is what marks
// the end.
int CFileItem::GetNextWord(int line, std::string& out) {
    out.clear();
    if (line < 0 || line >= int(m_lines.size()) || !m_lines[std::size_t(line)]) return 2;
    CLineItem& l = *m_lines[std::size_t(line)];
    if (l.wordCursor >= int(l.words.size())) return 2;
    const CWordItem& w = l.words[std::size_t(l.wordCursor++)];
    out = l.text.substr(w.start, w.length);
    return w.type;
}

const char* CFileItem::GetEncodingName() const {
    switch (m_textEncoding) {
    case 2: return "JIS";
    case 3: return "EUC-JP";
    case 4: return "UTF-8";
    case 5: return "ANSI";
    default: return "SJIS";
    }
}

// Gives -1 for an empty text, since the limit n - 1 is applied last.
int CFileItem::GetCursorLine() const {
    const int n = int(m_lines.size());
    int line = (m_top < 0 || m_row < 0) ? 0 : m_top + m_row;
    return std::min(line, n - 1);
}

void CFileItem::SetTopLine(int line) {
    const int n = int(m_lines.size());
    m_top = n == 0 ? -1 : std::clamp(line, 0, n - 1);
}

// The limit depends on m_top, so set the top line first. With 100 lines and top 95, row 10 becomes
// 4, the last line.
void CFileItem::SetCursorRow(int row) {
    const int n = int(m_lines.size());
    if (m_top + row > n - 1) row = n - m_top - 1;
    m_row = std::max(row, 0);
}

// A column out of range is ignored here, whereas ScrollColumns stops at the nearest end.
void CFileItem::SetScrollColumn(int column) {
    if (column >= 0 && column <= GetMaxWidth()) m_scroll = column;
}

int CFileItem::ScrollColumns(int delta) {
    int column = m_scroll + delta;
    if (delta > 0) column = std::min(column, GetMaxWidth());
    if (delta < 0) column = std::max(column, 0);
    if (column < 0 || column > GetMaxWidth()) return m_scroll;
    m_scroll = column;
    return m_scroll;
}

// Moves by `type`: 0 one row in the direction of `amount`, 1 by `amount` lines, 2 to the start, 3
// to the end, and 4 pulls the top back so that a window of `v` lines is filled. edgeStatus becomes
// 6 when the start blocks the move and 5 when the end does; it is not cleared here. Returns the
// cursor's line.
int CFileItem::MoveCursor(int type, int v, int amount) {
    const int n = int(m_lines.size());
    const int last = n - 1;
    const int f = std::max(last, 0);
    // The top line that puts the last line at the bottom: 100 lines with v = 30 give 70. Texts
    // shorter than the window give 0, and an empty one gives -1.
    const int lastTop = std::min(std::max(f - v + 1, 0), last);
    const int firstTop = n == 0 ? -1 : 0;
    // The upper limit is applied last, so an empty text gives -1; std::clamp would be undefined
    // with its limits crossed.
    auto clamp = [&](int value) { return std::min(std::max(value, 0), last); };
    switch (type) {
    case 0:
        if (amount <= 0) {
            if (m_top + m_row <= 0)
                edgeStatus = 6;
            else if (m_row == 0)
                m_top = clamp(m_top - 1);
            else
                --m_row;
        } else {
            if (m_top + m_row >= f)
                edgeStatus = 5;
            else if (m_row == v - 1)
                m_top = clamp(m_top + 1);
            else
                ++m_row;
        }
        if (m_top + m_row > last) m_row = last - m_top;
        m_row = std::max(m_row, 0);
        break;
    case 1:
        if (amount <= 0) {
            if (m_top == 0 && m_row == 0) {
                edgeStatus = 6;
            } else if (m_top + amount > 0) {
                m_top = std::min(m_top + amount, last);
            } else {
                const int rest = clamp(m_top + amount + m_row);
                m_top = firstTop;
                m_row = std::min(rest, last - firstTop);
            }
        } else {
            if (m_top + amount < lastTop) {
                m_top += amount;
            } else {
                // Reaching the last page keeps the cursor row. Only a further move down from there
                // takes the cursor towards the last line, and edgeStatus is set once the row can
                // no longer change.
                const bool already = m_top == lastTop;
                m_top = lastTop;
                if (already) {
                    if (n > v && f < amount + m_row) {
                        m_row = last - lastTop;
                    } else {
                        const int row = std::min(amount + m_row, last - lastTop);
                        if (row == m_row) edgeStatus = 5;
                        m_row = row;
                    }
                }
            }
        }
        m_row = std::max(m_row, 0);
        break;
    case 2:
        m_top = firstTop;
        m_row = 0;
        break;
    case 3:
        m_top = lastTop;
        m_row = n == 0 ? 0 : last - lastTop;
        break;
    case 4: {
        // With 100 lines and v = 40 this is 60, so a top of 70 is pulled back and the window has
        // no blank rows.
        const int t = f + 1 - v;
        if (t >= 0 && t < m_top) m_top = t;
        break;
    }
    default: break;
    }
    return m_top + m_row;
}

// Returns the word under column c of window row r with the qualifiers to its left: on "p->a.b" a
// position on b gives the whole text, one on a gives "p->a". The result is empty off an
// identifier, and `start` is then left untouched.
std::string CFileItem::GetWordAt(int c, int r, int& start, bool select) {
    if (r >= int(m_lines.size()) - m_top || r < 0) return {};
    const int lineIndex = m_top + r;
    std::string text;
    GetLineText(lineIndex, text);
    // The column comes from the drawn text, so kept tabs must be expanded before it can index the
    // string.
    if (tabsKept) text = ExpandTabs(text, m_tabWidth);
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    if (c < 0 || c >= int(text.size()) || !IsIdent(t[c])) return {};
    if (select) SetSelStart(c, lineIndex), SetSelEnd(c, lineIndex);
    int s = c;
    while (s > 0) {
        const unsigned char p = t[s - 1];
        if (IsIdent(p)) {
            --s;
        } else if (p == '>' && s >= 2 && t[s - 2] == '-') {
            s -= 2;
        } else if (p == ':' && s >= 2 && t[s - 2] == ':') {
            s -= 2;
        } else if (p == '.' && s >= 2 && IsIdent(t[s - 2])) {
            --s;
        } else if (p == '.' && s >= 2 && t[s - 2] == ']') {
            // Steps over an index back to the nearest '[', so x in "v[i].x" picks up "v[i]" as
            // well. With no bracket found, the word starts after the dot.
            int k = s - 2;
            while (k >= 0 && t[k] != '[') --k;
            if (k < 0) break;
            s = k;
        } else {
            break;
        }
    }
    // To the right only the identifier itself is taken, so members after the pointer are left out.
    int e = c + 1;
    while (e < int(text.size()) && IsIdent(t[e])) ++e;
    const std::string word = text.substr(std::size_t(s), std::size_t(e - s));
    if (select) SetSelStart(s, lineIndex), SetSelEnd(s + int(word.size()), lineIndex);
    start = s;
    return word;
}

// A named file is opened by name and tag. A pseudo-named text is found by the hex address in the
// line's label, and null is returned if the label holds none.
ProgTbl* CFileItem::FindTable(int line) {
    if (!m_ctrl) return nullptr;
    if (!m_ctrl->IsPseudoName(m_fileName)) return m_ctrl->OpenTblOfFile(m_fileName, m_tag, 0, m_kind, line);
    const char* label = GetLabelText(line);
    if (!label) return nullptr;
    char* end = nullptr;
    const unsigned long long a = std::strtoull(label, &end, 16);
    return end == label ? nullptr : m_ctrl->OpenTblOfAdr(a, m_kind, false, currentTag, false);
}

// A pseudo-named text is only looked up among the tables already there, while the other path goes
// through FindTable and may open one. With no table the result is 4, the value GetLineKind uses
// for a missing line.
int CFileItem::GetRowCodeKind(int line) {
    if (!m_ctrl) return 4;
    ProgTbl* t = m_ctrl->IsPseudoName(m_fileName) ? m_ctrl->FindTblOfFile(m_fileName, m_tag) : FindTable(line);
    return t ? t->GetLineAttr(line) : 4;
}

// `row` counts from the top of the window. Only lines of kind 0 in the mixed listing have a tip.
std::string CFileItem::GetLineTip(int row) {
    if (m_kind != 2 || GetLineKind(m_top + row) != 0 || !m_ctrl) return {};
    ProgTbl* t = m_ctrl->FindTblOfFile(m_fileName, m_tag);
    return t ? t->GetMixLineField(m_top + row, 9) : std::string();
}

// On address rows the table resolves the word with the help of the line's label; elsewhere the
// word itself is returned. Without a table the tip is empty.
std::string CFileItem::GetWordTip(const std::string& word, int column, int row) {
    ProgTbl* t = m_ctrl ? m_ctrl->FindTblOfFile(m_fileName, m_tag) : nullptr;
    if (!t) return {};
    const int line = m_top + row;
    if (m_kind == 3 || (m_kind == 2 && GetLineKind(line) == 1)) {
        const char* label = GetLabelText(line);
        return t->GetLabelOfAdrText(label ? label : "", word, column);
    }
    return word;
}
