// The text-window record of one viewer: the shown text cut into lines and
// coloured words, with the position in it and the selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProgCtrl;
class ProgTbl;
class ListingProgram;

// A word: its type (0 plain, 1 keyword, 2 comment) and its bytes in the line's text.
struct CWordItem {
    int type = 0;
    std::uint16_t start = 0, length = 0;
};

struct CLineItem {
    std::string label;
    std::string data;
    bool hasData = false;
    int kind = 4;  // 0 with code, 1 disassembly in MIX, 4 without code
    int wordCursor = 0;
    std::string text;  // the display text; the words are pieces of it
    std::vector<CWordItem> words;
    int diffKind = 0;
};

inline constexpr int kMaxLineBytes = 3000;

// Shift-JIS of a JIS X 0208 code (row and cell bytes 0x21-0x7E); 0 outside.
unsigned JisToShiftJis(unsigned jis);
// CP932 lead byte.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The decoders of one record; the state runs on from row to row.
struct TextDecoder {
    int shift = 0;   // 0 ASCII, 1 double-byte, 2 half-width katakana
    int escape = 0;  // bytes of an escape seen
    unsigned char esc1 = 0;
    int pending = -1;
    std::string JisToSjis(const std::string& row);
    std::string EucToSjis(const std::string& row);
};
// UTF-8 to CP932 a character at a time; the raw bytes where that fails.
std::string Utf8ToCp932(const std::string& row);

class CFileItem {
public:
    CFileItem(ProgCtrl* ctrl, std::string currentTag = {});
    ~CFileItem();
    CFileItem(const CFileItem&) = delete;
    CFileItem& operator=(const CFileItem&) = delete;

    bool LoadText(const char* name, int kind, int lineArg, bool reload, const std::string& tag);
    void SetMapText(ProgTbl* table, int first, int limit);
    void FreeLines();
    void SetTabWidth(int width);
    int TabWidth() const { return m_tabWidth; }

    int GetLineCount() const { return int(m_lines.size()); }
    const CLineItem* GetLineRecord(int line) const;
    int GetLineKind(int line) const;
    const char* GetLabelText(int line) const;
    const char* GetDataText(int line) const;
    int GetLineText(int line, std::string& out);
    int GetFirstWord(int line, std::string& out);
    int GetNextWord(int line, std::string& out);
    int GetMaxWidth() const { return m_maxWidth < 60 ? 60 : m_maxWidth; }
    const std::string& GetFileName() const { return m_fileName; }
    int GetListingKind() const { return m_kind; }
    const char* GetEncodingName() const;
    int TextEncoding() const { return m_textEncoding; }
    const std::string& BuildTag() const { return m_tag; }
    bool LinesReady() const { return m_ready; }
    bool LineCut() const { return m_lineCut; }
    bool Is64Bit() const { return m_wide; }

    int GetTopLine() const { return m_top; }
    int GetCursorRow() const { return m_row; }
    int GetScrollColumn() const { return m_scroll; }
    int GetCursorLine() const;
    void SetTopLine(int line);
    void SetCursorRow(int row);
    void SetScrollColumn(int column);
    int ScrollColumns(int delta);
    int MoveCursor(int type, int visible, int amount);
    void GetSelStart(int& column, int& line) const { column = m_selStartCol, line = m_selStartLine; }
    void GetSelEnd(int& column, int& line) const { column = m_selEndCol, line = m_selEndLine; }
    void SetSelStart(int column, int line) { m_selStartCol = column, m_selStartLine = line; }
    void SetSelEnd(int column, int line) { m_selEndCol = column, m_selEndLine = line; }
    std::string GetWordAt(int column, int row, int& start, bool select);

    ProgTbl* FindTable(int line);
    int GetRowCodeKind(int line);
    std::string GetLineTip(int row);
    std::string GetWordTip(const std::string& word, int column, int row);
    ListingProgram* GetProgramOfTag(const std::string& tag) const;

    int markedLine = 0;
    int diffMarkedRow = -1;
    int edgeStatus = 0;
    bool tabsKept = false;
    std::string currentTag;  // the frame's build tag for names without one

    // The line array itself, for the rows a diff pane inserts.
    std::vector<std::unique_ptr<CLineItem>> TakeLines() {
        m_built = {};
        return std::move(m_lines);
    }
    void SetLines(std::vector<std::unique_ptr<CLineItem>> lines) {
        m_built = {};
        m_lines = std::move(lines);
    }

    // Tab expansion from a starting column, at most 3000 bytes.
    static std::string ExpandTabs(const std::string& text, int width, int startColumn = 0);

private:
    void DivisionLineToWord(const std::string& text, CLineItem& line, const std::string& sourceName);
    std::string Decode(std::string row);

    ProgCtrl* m_ctrl;
    std::string m_fileName;
    int m_kind = 1;
    std::vector<std::unique_ptr<CLineItem>> m_lines;
    int m_tabWidth = 4;
    int m_encoding = 0;
    int m_lastSetting = 0;
    int m_textEncoding = 1;
    int m_maxWidth = 0;
    int m_top = 0, m_row = 0, m_scroll = 0;
    int m_selStartLine = 0, m_selStartCol = 0, m_selEndLine = 0, m_selEndCol = 0;
    TextDecoder m_decoder;
    bool m_lineCut = false;
    std::string m_tag;
    bool m_ready = true;
    bool m_wide = false;
    ProgTbl* m_table = nullptr;
    // Word splitter state across the lines of one build.
    bool m_inComment = false;
    int m_braces = 0;
    // What the lines were last built from: a listing that only grew at its
    // end since (a page loaded on) builds its new rows alone.
    struct BuiltFrom {
        const ProgTbl* table = nullptr;
        std::uint64_t revision = 0;
        int kind = 0, rows = 0, tabWidth = 0, setting = 0;
        bool tabsKept = false;
        bool inComment = false;
        int braces = 0;
    } m_built;
};
