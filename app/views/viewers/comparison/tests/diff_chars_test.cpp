/*
 * Checks the comparison inside a pair of lines, which yields the character ranges that differ, and
 * the word splitting and hashing it builds on. Short worked lines have exact expected ranges. For
 * corpus rows and odd text, where no exact answer is listed, a set of invariants is checked
 * instead. The corpus rows come from a line diff run first, whose changed hunks supply the pairs
 * of lines.
 */
#include "views/viewers/comparison/diff_chars.h"

#include "views/viewers/comparison/diff_runner.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include "tests/support/outside_programs.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The test library finds this through the argument's type, so it stands outside the unnamed
// namespace. The order of the fields is that of the braces in the expected values below.
void PrintTo(const WordDiff& d, std::ostream* os) {
    *os << "{" << d.begin1 << "," << d.begin2 << "," << d.end1 << "," << d.end2 << "}";
}

namespace {

// Ranges are offsets in UTF-16 units, so the text is converted before it is compared.
std::u16string U(const std::string& utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

std::vector<WordDiff> Compare(const std::u16string& a, const std::u16string& b) {
    CDiffChars chars;
    std::vector<WordDiff> result;
    chars.Compare(a, b, result);
    return result;
}

// In bounds, in line order on both sides, no overlap, at most the shorter length.
void ExpectSound(const std::u16string& a, const std::u16string& b, const std::vector<WordDiff>& result) {
    const int l1 = int(a.size()), l2 = int(b.size());
    // The extra one allows for an empty line against a full one: the shorter length is 0, yet
    // there is one range.
    EXPECT_LE(result.size(), std::size_t(std::min(l1, l2)) + 1);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const WordDiff& d = result[i];
        // Ends are inclusive, and an empty side has its end one before its begin. Begin may equal
        // the length, which is an insertion after the last character.
        EXPECT_TRUE(d.begin1 >= 0 && d.begin1 <= l1 && d.end1 < l1 && d.end1 >= d.begin1 - 1);
        EXPECT_TRUE(d.begin2 >= 0 && d.begin2 <= l2 && d.end2 < l2 && d.end2 >= d.begin2 - 1);
        EXPECT_FALSE(d.end1 < d.begin1 && d.end2 < d.begin2) << "an entry empty on both sides";
        if (i == 0) continue;
        const WordDiff& p = result[i - 1];
        // After an empty range at 5, whose end is 4, the next may start at 5 again; after a range
        // 5 to 7 it starts at 8 or later.
        EXPECT_GE(d.begin1, std::max(p.begin1, p.end1 + 1));
        EXPECT_GE(d.begin2, std::max(p.begin2, p.end2 + 1));
    }
}

TEST(DiffChars, WorkedLines) {
    // From f(x) to f(y, x) three characters are inserted at 2: the first side is empty, 2 to 1,
    // and the second covers 2 to 4. In a=1 against a=2 only the digit is reported, although a=1 is
    // a single word.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        std::vector<WordDiff> want;
    } cases[] = {
        {u"int a = 1;", u"int a = 1;", {}},
        {u"", u"", {}},
        {u"int a=1;", u"int a=2;", {{6, 6, 6, 6}}},
        {u"f(x)", u"f(y, x)", {{2, 2, 1, 4}}},
        {u" ", u"abc", {{0, 0, 0, 2}}},
        {u"", u"abc", {{0, 0, -1, 2}}},
        {u"return a+b;", u"return a-b;", {{8, 8, 8, 8}}},
        // case matters
        {u"Foo", u"foo", {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const auto got = Compare(c.a, c.b);
        EXPECT_EQ(got, c.want) << QString::fromStdU16String(c.a).toStdString() << " | "
                               << QString::fromStdU16String(c.b).toStdString();
        ExpectSound(c.a, c.b, got);
    }
}

TEST(DiffChars, WordsBreakAtBlanksAndTheBreakSet) {
    CDiffChars chars;
    CDiffChars::Words words;
    const std::u16string line = u"  a=b->c;\tx";
    // Each break character is a word of its own, so the arrow gives two words, while the equals
    // sign does not break a=b. A run of blanks stays together as one word.
    chars.BuildWordsArray(line, words);
    std::vector<std::pair<std::u16string, int>> got;
    for (const DiffWord& w : words) got.emplace_back(line.substr(w.start, w.Length()), w.kind);
    const std::vector<std::pair<std::u16string, int>> want = {
        {u"  ", 1}, {u"a=b", 0}, {u"-", 2}, {u">", 2}, {u"c", 0}, {u";", 2}, {u"\t", 1}, {u"x", 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(words[1].hash, DiffHash(u"a=b"));
    // A hash can be continued: hashing b from the hash of a gives the hash of ab. For ab that is
    // 97 * 129 + 98 = 12611.
    EXPECT_EQ(DiffHash(u"ab"), DiffHash(u"b", DiffHash(u"a")));
    EXPECT_EQ(DiffHash(u"ab"), (std::uint32_t('a') * 129u + std::uint32_t('b')));
}

TEST(DiffChars, DisassemblyRowsLoseTheirComments) {
    // The cut is made right at the marker, so the tab before it stays. An empty marker cuts
    // nothing.
    EXPECT_EQ(CutAtCommentStart("  8000:\tldr r0, [pc, #4]\t; (800c <x>)", ";"), "  8000:\tldr r0, [pc, #4]\t");
    EXPECT_EQ(CutAtCommentStart("mov r0, r1", ";"), "mov r0, r1");
    EXPECT_EQ(CutAtCommentStart("mov r0, r1 # c", ""), "mov r0, r1 # c");
    const std::u16string a = U(CutAtCommentStart("bl 8000 ; <f>", ";"));
    const std::u16string b = U(CutAtCommentStart("bl 8000 ; <g>", ";"));
    // The rows differ only in the symbol named in the comment, so nothing is left to mark.
    EXPECT_TRUE(Compare(a, b).empty());
}

TEST(DiffChars, ChangedRowsOfTheCorpusGiveSoundRanges) {
    SetDiffProgram(outside::Path("diff"));
    difftest::TempFolder tmp;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c")},
        {difftest::Fixture("zp_program_old.cpp"), difftest::Fixture("zp_program_new.cpp")},
    };
    for (const auto& m : difftest::MutatedCopies(tmp.path, 60)) pairs.emplace_back(difftest::Fixture("cmd.c"), m);
    std::size_t rows = 0, ranges = 0;
    for (const auto& [a, b] : pairs) {
        DiffLinesArray list;
        std::string error;
        list.RunDiff(a, b, error, false);
        const auto la = difftest::ReadLines(a), lb = difftest::ReadLines(b);
        for (const DiffLines& h : list) {
            if (h.kind != DiffLines::Changed) continue;
            // Rows are paired from the top of the hunk until the shorter side ends: 5 lines
            // against 3 give 3 pairs.
            for (int i = 0; h.first1 + i <= h.last1 && h.first2 + i <= h.last2; ++i) {
                const std::u16string x = U(la[std::size_t(h.first1 + i)]), y = U(lb[std::size_t(h.first2 + i)]);
                const auto got = Compare(x, y);
                ExpectSound(x, y, got);
                ++rows;
                ranges += got.size();
            }
        }
    }
    SetDiffProgram("/usr/bin/diff");
    // These floors show that the loops really compared something, with more than one range per row
    // on average.
    EXPECT_GT(rows, 100u);
    EXPECT_GT(ranges, rows);
}

TEST(DiffChars, OddTextStaysInBounds) {
    std::u16string longA(3000, u'a'), longB = longA;
    // The line is one single word, so the change has to be narrowed to one character inside it.
    longB[1500] = u'b';
    std::u16string words;
    for (int i = 0; i < 600; ++i) words += u"w" + std::u16string(1, char16_t(u'a' + i % 26)) + u"(x) ";
    std::u16string words2 = words;
    // Ten characters give way to six, so the 3600 characters become 3596 and everything behind the
    // edit is shifted by four.
    words2.replace(100, 10, u"yy, zz");
    const std::u16string pair = u"\U0001F600";  // a surrogate pair
    struct Case {
        std::u16string a, b;
    } cases[] = {
        {longA, longB},
        {longA, u""},
        {words, words2},
        {u"x " + pair + u" y", u"x " + pair + pair + u" y"},
        {std::u16string(1, char16_t(0xD800)), u"a"},  // a lone high surrogate
        {u"ａｂｃ　ｄｅｆ", u"ａｂｘ　ｄｅｆ"},          // full-width letters, ideographic blank
        {u"\t\t", u"   "},
        {u"((((((((", u"))))))))"},
    };
    for (const Case& c : cases) ExpectSound(c.a, c.b, Compare(c.a, c.b));
    EXPECT_EQ(Compare(longA, longB), (std::vector<WordDiff>{{1500, 1500, 1500, 1500}}));
    EXPECT_EQ(Compare(u"ａｂｃ　ｄｅｆ", u"ａｂｘ　ｄｅｆ"), (std::vector<WordDiff>{{2, 2, 2, 2}}));
}

}  // namespace
