/*
 * Turns diff hunks into one side's display rows, padding the side with fewer lines with fillers so
 * that matching lines share a row number on both sides. Build records a kind per row, then gathers
 * the runs between fillers into segments; the line/row conversions binary-search these, so Build
 * has to run first. HunkRows places a hunk through those conversions, and the navigation compares
 * the left side's result with the position. Lines and rows count from 0, and a hunk's last line is
 * inclusive.
 */
#include "views/viewers/comparison/diff_rows.h"

#include <algorithm>

void DiffRows::Clear() {
    m_kinds.clear();
    m_segments.clear();
    m_fillers = 0;
    m_lineCount = 0;
}

void DiffRows::Build(const std::vector<DiffLines>& hunks, int side, int lineCount) {
    Clear();
    m_side = side;
    m_lineCount = std::max(0, lineCount);
    int t = 0;  // next text line of this side
    auto text = [&](int upTo, unsigned char kind) {
        // The second bound keeps a hunk that reaches past the text from adding rows without a
        // line.
        for (; t < upTo && t < m_lineCount; ++t) m_kinds.push_back(kind);
    };
    auto fill = [&](int count) {
        for (int i = 0; i < count; ++i) m_kinds.push_back(kRowFiller);
        m_fillers += std::max(0, count);
    };
    for (const DiffLines& h : hunks) {
        const int first = side == 0 ? h.first1 : h.first2;
        const int last = side == 0 ? h.last1 : h.last2;
        const int n1 = h.last1 - h.first1 + 1, n2 = h.last2 - h.first2 + 1;
        text(first, kRowEqual);
        if (h.kind == DiffLines::Changed) {
            text(last + 1, kRowChanged);
            const int own = side == 0 ? n1 : n2, other = side == 0 ? n2 : n1;
            if (other > own) fill(other - own);
        } else if (h.kind == DiffLines::Deleted) {
            if (side == 0)
                text(last + 1, kRowDeleted);
            else
                fill(n1);
        } else {
            if (side == 1)
                text(last + 1, kRowAdded);
            else
                fill(n2);
        }
    }
    text(m_lineCount, kRowEqual);
    for (int row = 0; row < int(m_kinds.size());) {
        if (m_kinds[std::size_t(row)] == kRowFiller) {
            ++row;
            continue;
        }
        Segment s;
        s.display = row;
        // Fillers use up no text lines, so each segment's text starts where the one before ended.
        s.text = m_segments.empty() ? 0 : m_segments.back().text + m_segments.back().count;
        while (row < int(m_kinds.size()) && m_kinds[std::size_t(row)] != kRowFiller) ++row;
        s.count = row - s.display;
        m_segments.push_back(s);
    }
}

int DiffRows::TextLineToDisplayLine(int line) const {
    if (m_segments.empty()) return 0;
    const Segment& back = m_segments.back();
    if (line >= back.text + back.count) return DisplayLineCount();
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), line,
                               [](int l, const Segment& s) { return l < s.text; });
    if (it == m_segments.begin()) return -1;
    --it;
    if (line < it->text + it->count) return it->display + (line - it->text);
    return -1;
}

int DiffRows::DisplayLineToTextLine(int row) const {
    if (m_segments.empty() || row >= DisplayLineCount() || row < 0) return 0;
    const Segment& back = m_segments.back();
    if (row >= back.display + back.count) return back.text + back.count;
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                               [](int r, const Segment& s) { return r < s.display; });
    if (it != m_segments.begin()) {
        const Segment& s = *(it - 1);
        if (row < s.display + s.count) return s.text + (row - s.display);
    }
    // A filler: the start of the next segment.
    return it == m_segments.end() ? back.text + back.count : it->text;
}

void DiffRows::HunkRows(const DiffLines& hunk, int& first, int& last) const {
    const bool untouched = (m_side == 0 && hunk.kind == DiffLines::Added) || (m_side == 1 && hunk.kind == DiffLines::Deleted);
    const int f = m_side == 0 ? hunk.first1 : hunk.first2;
    const int l = m_side == 0 ? hunk.last1 : hunk.last2;
    if (!untouched) {
        first = TextLineToDisplayLine(f);
        last = TextLineToDisplayLine(l);
        // A change with more lines on the other side ends after its fillers.
        if (hunk.kind == DiffLines::Changed) {
            const int own = l - f + 1, other = m_side == 0 ? hunk.last2 - hunk.first2 + 1 : hunk.last1 - hunk.first1 + 1;
            if (other > own) last += other - own;
        }
        return;
    }
    // Fillers stand after the line before them; their count is the other side's.
    const int count = m_side == 0 ? hunk.last2 - hunk.first2 + 1 : hunk.last1 - hunk.first1 + 1;
    // Counted from the line before, since line f itself stands below the fillers, or doesn't exist
    // when they close the text. With f = 0 no line precedes them, so they start at row 0.
    first = f == 0 ? 0 : TextLineToDisplayLine(f - 1) + 1;
    last = first + count - 1;
}

std::uint32_t DiffRows::OverviewColor(int row, bool inCurrent, std::uint32_t colour) const {
    // The range test relies on the numeric order of the row kinds; a row that is neither a
    // difference nor a filler keeps the caller's colour.
    const int kind = Kind(row);
    if (kind >= kRowAdded && kind <= kRowDeleted) return inCurrent ? 0x004E70F8u : 0x00529BE4u;
    if (kind == kRowFiller) return inCurrent ? 0x00C0C0F0u : 0x00C0C0C0u;
    return colour;
}

int DiffNavigation::PositionTextLine() const {
    const int row = position >= 0 && position < m_left.DisplayLineCount() ? position : topLine;
    return m_left.DisplayLineToTextLine(row);
}

// Testing the last hunk is enough because hunks are in order; standing on its first row already
// counts as reached.
bool DiffNavigation::CanGoToNext() const {
    if (m_hunks.empty()) return false;
    int first = 0, last = 0;
    m_left.HunkRows(m_hunks.back(), first, last);
    return position < first;
}

bool DiffNavigation::CanGoToPrevious() const {
    if (m_hunks.empty()) return false;
    int first = 0, last = 0;
    m_left.HunkRows(m_hunks.front(), first, last);
    return last < position;
}

bool DiffNavigation::CanGoToCurrent() const {
    if (current >= 0 && current < int(m_hunks.size())) return true;
    for (const DiffLines& h : m_hunks) {
        int first = 0, last = 0;
        m_left.HunkRows(h, first, last);
        if (position >= first && position <= last) return true;
    }
    return false;
}

// A valid current index steps by one and stays on the last hunk. Otherwise the search takes the
// first hunk starting at or below the position's text line, and -1 means there is none.
int DiffNavigation::Next() const {
    if (m_hunks.empty()) return -1;
    if (current >= 0 && current < int(m_hunks.size())) return std::min(current + 1, int(m_hunks.size()) - 1);
    const int line = PositionTextLine();
    for (std::size_t i = 0; i < m_hunks.size(); ++i)
        if (m_hunks[i].first1 >= line) return int(i);
    return -1;
}

int DiffNavigation::Previous() const {
    if (m_hunks.empty()) return -1;
    if (current >= 0 && current < int(m_hunks.size())) return std::max(current - 1, 0);
    const int line = PositionTextLine();
    // Searched from the end, so the nearest hunk that ends at or above the line wins.
    for (std::size_t i = m_hunks.size(); i-- > 0;)
        if (m_hunks[i].last1 <= line) return int(i);
    return -1;
}

int DiffNavigation::Current() const {
    if (m_hunks.empty()) return -1;
    // An index out of range falls back to the first hunk, so -1 means only that there are no
    // hunks.
    return current >= 0 && current < int(m_hunks.size()) ? current : 0;
}
