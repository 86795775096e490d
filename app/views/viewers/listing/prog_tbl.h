// A listing table: the lines of one source file, the disassembly around an
// address in pages of 64 instructions, or the mixed listing that puts the
// source lines in front of the instructions compiled from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "views/viewers/listing/listing_program.h"

class ProgCtrl;

struct TblCLine {
    const char* text = nullptr;
    int adrCount = 0;
    std::uint64_t address = 0;
};

struct TblAsmLine {
    std::string text;  // label column, then the instruction
    std::string code;
    std::uint64_t address = 0;
    int spare = 0;
};

struct TblAsmPage {
    std::vector<TblAsmLine> rows;
    std::uint64_t next = 0;
};

struct TblMixLine {
    std::string text;
    std::string text2;
    std::uint64_t address = 0;
    int ownLine = 0;
    int kind = 0;  // 1 source row, 4 assembler row
    std::uint32_t lineNo = 0;
    std::uint64_t fileId = 0;
};

struct TblMixPage {
    std::vector<TblMixLine> rows;
};

// What tells that a file changed since it was read.
struct ListingFileStatus {
    bool valid = false;
    long long size = 0;
    long long mtimeNs = 0;
    unsigned long long inode = 0;
    bool operator==(const ListingFileStatus&) const = default;
};
ListingFileStatus StatOfFile(const std::string& path);
// Absolute and lexically normal; the form every table name is kept in.
std::string NormalLocalPath(const std::string& path);

// The label column width of option 162/163: 16 when empty, negative, 256 or more.
int LabelWidthOf(const std::string& optionText);
// The label column: the name, cut with "..." past the width, padded to width + 4.
std::string MakeLabelColumn(const std::string& name, int width);
// Breaks: CR CR LF, CR LF, CR and LF each one; a last line without a break counts.
unsigned CountSourceBreaks(const char* text, std::size_t length);
// Display column after the first n characters (tabs to multiples of 4).
int GetTabColumn(const std::string& text, int n);

class ProgTbl {
public:
    ProgTbl() = default;
    ProgTbl(const ProgTbl&) = delete;
    ProgTbl& operator=(const ProgTbl&) = delete;

    // Set-up by the controller.
    void InitForFile(const std::string& file, ProgCtrl* ctrl, const std::string& tag, std::uint64_t pathId);
    // page: load the page of the listing at the address.
    void InitForAdr(std::uint64_t address, ProgCtrl* ctrl, bool skipSources, ListingProgram* program,
                    bool page = true);
    bool HoldsFile(const std::string& file, const std::string& tag);
    bool HoldsFileId(const std::string& tag, std::uint64_t pathId) const;
    bool HasAdr(std::uint64_t address, bool byId);

    // Source.
    int SetTblC(const std::string& path);
    int SetTblAdr(ListingProgram* program);
    int VerifySrc();
    bool GetNearAdrOfLine(int line, std::uint64_t& address);
    bool FindAdrLine(int& line, std::uint64_t& address, bool multi);
    bool GetLastAdrOfLine(int line, std::uint64_t& address);

    // Assembler pages.
    bool SetTblAsmPage(std::uint64_t start, TblAsmPage& page);
    bool SetTblAsmPageForOneFunc(std::uint64_t address, TblAsmPage& page);
    int ShowAsmAdr(std::uint64_t address, int kind, bool reload);
    int LoadAsmFunc(std::uint64_t address, int kind);
    int LoadListAtAdr(std::uint64_t address, int kind);
    int LoadFuncListAtAdr(std::uint64_t address, int kind);
    int LoadListAtLine(int index, int kind);
    int NextAsmPage();
    int PrevAsmPage();
    int ReloadAsmPage();
    int RebuildAfterLoad();
    void ResetTbl(bool clearId, bool keepPages);
    int PrepareListKind(int from, int to, int index, std::uint64_t address);
    int ConvertLine(int from, int to, int index, int& out, bool multi = false);

    // Mixed rows.
    int SetTblMix(const TblAsmPage& page, int attach);
    bool SetTblMixStr(const TblAsmPage& page, TblMixPage& out, int& error);
    int SetTblMixStr_WithIncFile(const TblAsmPage& page, TblMixPage& out);
    int AddLastTblMix(TblMixPage page);
    int GetMixLineKind(int index) const;
    bool IsFirstAsmMixLine(int index) const;
    std::string GetMixLineField(int index, int field) const;
    bool GetFirstMixAsmAdr(std::uint64_t& address) const;
    bool GetLastMixAsmAdr(std::uint64_t& address) const;
    bool GetMixAsmAdrFrom(int index, std::uint64_t& address) const;

    // Line queries by the row index of the current kind.
    int SetListKind(int viewKind);
    int GetLineCount(bool sourceCount = false) const;
    bool IsValidLine(int index) const { return index >= 0 && index < GetLineCount(); }
    const char* GetLineText(int index) const;
    int GetLineType(int index) const;
    int GetLineAttr(int index) const;
    int GetListKind() const;
    int GetSrcMode() const { return m_srcKind == 1 ? 0 : m_srcKind == 4 ? 2 : 3; }
    int GetAdrCount(int index) const;
    std::string GetAsmAdrText(int index) const;
    std::string GetAsmCodeText(int index) const;
    int GetLineLabel(int index, std::string& out) const;
    int GetAdrOfLine(int index, std::uint64_t& address, bool multi);
    int GetLineOfAdr(int& index, std::uint64_t address, int kind);
    std::string GetLabelOfAdrText(const std::string& addressText, const std::string& fallback, int column);
    bool GetAsmRowAdr(int index, std::uint64_t& address) const;
    bool GetFirstAsmAdr(std::uint64_t& address) const;
    bool GetLastAsmAdr(std::uint64_t& address) const;
    bool GetNextAsmAdr(std::uint64_t& address) const;

    // Search (0 found, 5 not found, 20 declined, 7 nothing loaded, 6 bad request).
    int SearchStr(const std::string& pattern, int& line, int& column, int direction, bool matchCase);

    // State.
    const std::string& FileName() const { return m_fileName; }
    const std::string& Tag() const { return m_tag; }
    const std::string& RecordedName() const { return m_recorded; }
    std::uint64_t PathId() const { return m_pathId; }
    ListingProgram* Program() const { return m_program; }
    int SourceKind() const { return m_srcKind; }
    bool IsMapped() const { return m_mapped != 0; }
    const ListingFileStatus& FileStatus() const { return m_status; }
    const std::vector<TblAsmPage>& AsmPages() const { return m_asm; }
    const std::vector<TblMixPage>& MixPages() const { return m_mix; }
    const TblCLine* SourceLine(int index) const;
    // Changes whenever rows change other than by new rows at the end, so that
    // a reader of the rows rebuilds only what was appended since.
    std::uint64_t RowsRevision() const { return m_rowsRevision; }

private:
    // The table's own name for comparison: file name joined to the tag.
    std::string OwnTaggedName() const;
    // Whether a resolved tagged name is this table's file.
    bool IsOwnTaggedName(const std::string& tagged) const;
    // Whether the build's recorded source name is this table's source.
    bool IsOwnRecordedName(const std::string& recorded);
    void ReleasePages();
    void ReleaseSource();
    int AppendAsmPage(std::uint64_t address);
    int ReplaceAsmPage(std::uint64_t address);
    void BuildRows(const std::vector<ListingAsmLine>& lines, std::uint64_t next, TblAsmPage& page);
    // Lines without code in front of the line; -1 when the line is past the file.
    int CountLinesBefore(std::uint64_t fileId, int line, int& first);
    std::string GetSrcLineText(std::uint64_t fileId, int line, bool& unavailable);
    const TblMixLine* MixRow(int index) const;
    const TblAsmLine* AsmRow(int index) const;
    int MixCount() const;
    int AsmCount() const;
    int SearchForward(const std::string& pattern, int start, int& line, int& column);
    int SearchBackward(const std::string& pattern, int start, int& line, int& column);

    int m_srcKind = 0;
    int m_listKind = 0;
    int m_mapped = 0;
    unsigned m_lineCount = 0;
    std::vector<TblCLine> m_lines;
    std::vector<TblMixPage> m_mix;
    std::vector<TblAsmPage> m_asm;
    ListingFileStatus m_status;
    std::string m_fileName;
    ProgCtrl* m_ctrl = nullptr;
    std::string m_buffer;
    std::string m_tag;
    std::string m_recorded;
    std::uint64_t m_pathId = 0;
    bool m_idOnly = false;
    ListingProgram* m_program = nullptr;
    bool m_foldSearch = false;
    std::uint64_t m_rowsRevision = 0;
};
