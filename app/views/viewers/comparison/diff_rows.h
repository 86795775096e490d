// The display rows of one pane of a comparison: a kind per row, filler rows
// where the other side has more lines, and the mapping between text lines
// and display rows. Also the difference navigation over the left pane.
#pragma once

#include "views/viewers/comparison/diff_runner.h"

#include <cstdint>
#include <vector>

enum DiffRowKind : unsigned char {
    kRowEqual = 0,
    kRowAdded = 1,    // right pane
    kRowChanged = 2,
    kRowDeleted = 3,  // left pane
    kRowFiller = 4,
};

class DiffRows {
public:
    struct Segment {
        int text = 0, display = 0, count = 0;
    };

    // side 0 the left pane (build 1), 1 the right pane; lineCount: text lines.
    void Build(const std::vector<DiffLines>& hunks, int side, int lineCount);
    void Clear();

    int Side() const { return m_side; }
    int LineCount() const { return m_lineCount; }
    int FillerCount() const { return m_fillers; }
    int DisplayLineCount() const { return int(m_kinds.size()); }
    int Kind(int row) const { return row >= 0 && row < int(m_kinds.size()) ? m_kinds[std::size_t(row)] : int(kRowEqual); }
    void SetKind(int row, int kind) {
        if (row >= 0 && row < int(m_kinds.size())) m_kinds[std::size_t(row)] = static_cast<unsigned char>(kind);
    }
    const std::vector<unsigned char>& Kinds() const { return m_kinds; }
    const std::vector<Segment>& Segments() const { return m_segments; }
    bool IsFiller(int row) const { return Kind(row) == kRowFiller; }

    // Text line to display row: inside a segment its row, at or past the end
    // the display line count, else -1 (0 without segments).
    int TextLineToDisplayLine(int line) const;
    // Display row to text line: a filler gives the next segment's start, at or
    // past the end the line after the last segment (0 without segments).
    int DisplayLineToTextLine(int row) const;

    // The display rows a hunk covers on this side (an addition's left lines
    // are taken one line earlier, the rows one later).
    void HunkRows(const DiffLines& hunk, int& first, int& last) const;

    // Overview colour (0x00BBGGRR) of a row; equal rows keep `colour`.
    std::uint32_t OverviewColor(int row, bool inCurrent, std::uint32_t colour) const;

private:
    int m_side = 0;
    int m_lineCount = 0;
    int m_fillers = 0;
    std::vector<unsigned char> m_kinds;
    std::vector<Segment> m_segments;
};

// The five difference commands on the left pane's rows.
class DiffNavigation {
public:
    DiffNavigation(const std::vector<DiffLines>& hunks, const DiffRows& left) : m_hunks(hunks), m_left(left) {}

    // The current hunk (-1 none) and the difference position's display row.
    int current = -1;
    int position = 0;
    int topLine = 0;

    bool CanGoToNext() const;      // 32871, 32875
    bool CanGoToPrevious() const;  // 32872, 32873
    bool CanGoToCurrent() const;   // 32874
    // The hunk each command goes to, -1 when it does nothing.
    int Next() const;
    int Previous() const;
    int First() const { return m_hunks.empty() ? -1 : 0; }
    int Current() const;
    int Last() const { return m_hunks.empty() ? -1 : int(m_hunks.size()) - 1; }

private:
    int PositionTextLine() const;
    const std::vector<DiffLines>& m_hunks;
    const DiffRows& m_left;
};
