// Word-level comparison of two single lines, narrowed to the characters that
// differ: one pair of ranges per difference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DiffWord {
    enum Kind : std::int32_t { Word = 0, Blanks = 1, Break = 2, Placeholder = 3 };
    std::int32_t start = 0;
    std::int32_t end = -1;  // inclusive; start - 1 when empty
    std::uint32_t hash = 0;
    std::int32_t kind = Word;
    std::int32_t Length() const { return end - start + 1; }
};

// Character indexes in line 1 and line 2; an end below its begin is an empty
// range placed at the begin.
struct WordDiff {
    std::int32_t begin1 = 0;
    std::int32_t begin2 = 0;
    std::int32_t end1 = -1;
    std::int32_t end2 = -1;
    bool operator==(const WordDiff&) const = default;
};

// The characters that break words besides blanks.
bool IsDiffBreakChar(char16_t c);
// h = h * 129 + (h >> 25) + c over the range, continuing from h.
std::uint32_t DiffHash(std::u16string_view text, std::uint32_t h = 0);

class CDiffChars {
public:
    using Words = std::vector<DiffWord>;

    // Fills result with the differences of the two lines.
    void Compare(std::u16string_view line1, std::u16string_view line2, std::vector<WordDiff>& result);

    // The steps, open for tests.
    void BuildWordsArray(std::u16string_view line, Words& words) const;
    static void InsertInWords(Words& words, std::size_t index);
    static void MoveInWordsUp(Words& words, std::size_t from, std::size_t to);
    static void MoveInWordsDown(Words& words, std::size_t from, std::size_t to);
    static void RemoveWord(Words& words, std::size_t index);
    bool IsSameWord(const DiffWord& w1, const DiffWord& w2) const;
    int FindWordBackward(const Words& words1, const DiffWord& w2, int start) const;

    enum class Mode { Prefix, Run };
    struct CharRange {
        int begin1, begin2, end1, end2;
    };
    static CharRange CompareCharRange(std::u16string_view x1, std::u16string_view x2, Mode mode);

    const std::vector<WordDiff>& WordDiffs() const { return m_diffs; }

private:
    void BuildWordDiffList();
    void PopulateDiffs(std::vector<WordDiff>& result) const;
    void WordLevelToByteLevel(std::vector<WordDiff>& result) const;
    bool Same(std::size_t k) const { return IsSameWord(m_words1[k], m_words2[k]); }
    bool Matches(const DiffWord& a, const DiffWord& b, bool firstLine) const;
    std::u16string_view Text(const DiffWord& w, bool firstLine) const;

    std::u16string_view m_line1, m_line2;
    Words m_words1, m_words2;
    std::vector<WordDiff> m_diffs;
};

// A disassembly row without its comment (from the first occurrence of start on).
std::string CutAtCommentStart(std::string_view row, std::string_view commentStart);
