/*
 * Finds the parts in which two lines of text differ, first by words and then by characters.
 * Compare stores both lines and runs three steps that must keep their order: BuildWordDiffList
 * splits the lines into words, lines the two lists up with empty placeholder words and notes the
 * unequal pairs in m_diffs; PopulateDiffs copies these to the caller's list; WordLevelToByteLevel
 * narrows and splits them there. Positions are indexes into the lines with an inclusive end, so an
 * empty range has its end one below its begin. The free functions at both ends of the code need no
 * object.
 */
#include "views/viewers/comparison/diff_chars.h"

#include <algorithm>
#include <cwctype>
#include <locale.h>

namespace {

// iswspace of a UTF-8 ctype locale, whatever the process's locale is.
bool IsBlank(char16_t c) {
    // Made once, at the first call, and kept for the rest of the run. If the UTF-8 locale can't be
    // had, the plain C locale takes its place, and if that fails too, the process's own rules
    // decide below.
    static const locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    // One half of a surrogate pair is no character by itself, so it must not reach the
    // classification call.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return utf8 ? iswspace_l(wint_t(c), utf8) != 0 : std::iswspace(wint_t(c)) != 0;
}

// Each of these forms a word by itself. The characters =, * and _ are not among them, so "a=b" is
// one word while "a+b" is three.
constexpr std::u16string_view kBreakChars = u".,:;?[](){}<>`'!\"#$%&^~\\|@+-/";

}  // namespace

bool IsDiffBreakChar(char16_t c) { return kBreakChars.find(c) != std::u16string_view::npos; }

// The hash can be continued: hashing "bar" with the hash of "foo" as h gives the hash of "foobar",
// which the joining of split words relies on. Overflow wraps, as the type is unsigned. From h = 0,
// "ab" gives 97 * 129 + 98 = 12611.
std::uint32_t DiffHash(std::u16string_view text, std::uint32_t h) {
    for (char16_t c : text) h = h * 129u + (h >> 25) + std::uint32_t(c);
    return h;
}

// The word holds positions only, so the caller must say which line it belongs to. A placeholder
// gives an empty text.
std::u16string_view CDiffChars::Text(const DiffWord& w, bool firstLine) const {
    if (w.Length() <= 0) return {};
    return (firstLine ? m_line1 : m_line2).substr(std::size_t(w.start), std::size_t(w.Length()));
}

// Cuts the line into words that cover it without gaps. "a  b+c" becomes a word at 0-0, blanks at
// 1-2, a word at 3-3, a break at 4-4 and a word at 5-5. An empty line gives no words.
void CDiffChars::BuildWordsArray(std::u16string_view line, Words& words) const {
    words.clear();
    const std::size_t n = line.size();
    std::size_t p = 0;
    auto add = [&](std::size_t from, std::size_t to, DiffWord::Kind kind) {
        DiffWord w;
        w.start = std::int32_t(from);
        // The end is inclusive, so a word of one character has start and end equal.
        w.end = std::int32_t(to) - 1;
        w.kind = kind;
        w.hash = DiffHash(line.substr(from, to - from));
        words.push_back(w);
    };
    for (;;) {
        const std::size_t blanks = p;
        while (p < n && IsBlank(line[p])) ++p;
        if (p > blanks) add(blanks, p, DiffWord::Blanks);
        if (p >= n) return;
        // Takes words and break characters in turn until a blank hands control back to the outer
        // loop; each break character is added singly, so "((" gives two words.
        for (;;) {
            const std::size_t from = p;
            while (p < n && !IsBlank(line[p]) && !IsDiffBreakChar(line[p])) ++p;
            if (p > from) add(from, p, DiffWord::Word);
            if (p >= n) return;
            if (IsBlank(line[p])) break;
            add(p, p + 1, DiffWord::Break);
            ++p;
        }
    }
}

void CDiffChars::InsertInWords(Words& words, std::size_t index) {
    DiffWord w;
    // The placeholder stands directly behind the word before it, with length 0, so a difference
    // built from it tells where in the line the other line's text is absent. The index may be at
    // most the size of the list.
    w.start = index == 0 ? 0 : words[index - 1].end + 1;
    w.end = w.start - 1;
    w.hash = 0;
    w.kind = DiffWord::Placeholder;
    words.insert(words.begin() + long(index), w);
}

// Moves the word at from to the higher index to; the entries between slide down by one. They are
// rewritten as empty ranges in front of the moved word, so that positions keep rising along the
// list. This is meant for stretches of placeholders, as a real word in between would lose its
// range.
void CDiffChars::MoveInWordsUp(Words& words, std::size_t from, std::size_t to) {
    if (from >= to || to >= words.size()) return;
    const DiffWord moved = words[from];
    words.erase(words.begin() + long(from));
    words.insert(words.begin() + long(to), moved);
    for (std::size_t i = from; i < to; ++i) {
        words[i].start = moved.start;
        words[i].end = moved.start - 1;
    }
}

// Mirror of MoveInWordsUp: the word goes to a lower index, and the entries it passed become empty
// ranges directly behind it.
void CDiffChars::MoveInWordsDown(Words& words, std::size_t from, std::size_t to) {
    if (to >= from || from >= words.size()) return;
    const DiffWord moved = words[from];
    words.erase(words.begin() + long(from));
    words.insert(words.begin() + long(to), moved);
    for (std::size_t i = to + 1; i <= from; ++i) {
        words[i].start = moved.end + 1;
        words[i].end = moved.end;
    }
}

void CDiffChars::RemoveWord(Words& words, std::size_t index) {
    if (index < words.size()) words.erase(words.begin() + long(index));
}

bool CDiffChars::IsSameWord(const DiffWord& w1, const DiffWord& w2) const {
    if (w1.hash != w2.hash || w1.Length() != w2.Length()) return false;
    if (w1.Length() <= 0) return true;
    return Text(w1, true) == Text(w2, false);
}

int CDiffChars::FindWordBackward(const Words& words1, const DiffWord& w2, int start) const {
    // A start beyond the list is clamped to its last word; -1 means no equal word at or before
    // start.
    for (int i = std::min(start, int(words1.size()) - 1); i >= 0; --i)
        if (IsSameWord(words1[std::size_t(i)], w2)) return i;
    return -1;
}

// a of the searched line against b of the other; any blank run matches a blank run.
bool CDiffChars::Matches(const DiffWord& a, const DiffWord& b, bool aInFirstLine) const {
    // The length of the run plays no part here, so one space lines up with three and later words
    // aren't pushed out of step by changed spacing.
    if (b.kind == DiffWord::Blanks) return a.kind == DiffWord::Blanks;
    return aInFirstLine ? IsSameWord(a, b) : IsSameWord(b, a);
}

void CDiffChars::BuildWordDiffList() {
    Words& w1 = m_words1;
    Words& w2 = m_words2;
    BuildWordsArray(m_line1, w1);
    BuildWordsArray(m_line2, w2);
    auto isPh = [](const DiffWord& w) { return w.kind == DiffWord::Placeholder; };

    // Alignment.
    if (!w1.empty() && !w2.empty()) {
        std::size_t k = 0;
        // Words before k are settled. m1 is the first place from k on in list 1 that matches
        // w2[k], and m2 the first in list 2 that matches w1[k]; -1 means there is none.
        while (k < w1.size() && k < w2.size()) {
            long m1 = -1, m2 = -1;
            for (std::size_t i = k; i < w1.size(); ++i)
                if (Matches(w1[i], w2[k], true)) {
                    m1 = long(i);
                    break;
                }
            if (m1 == long(k)) {
                ++k;
                continue;
            }
            for (std::size_t i = k; i < w2.size(); ++i)
                if (Matches(w2[i], w1[k], false)) {
                    m2 = long(i);
                    break;
                }
            if (m1 < 0 && m2 < 0) {
                // The shorter word may be two words of the other line split by blanks.
                auto join = [&](Words& shortW, bool shortFirst, const DiffWord& longer) {
                    // Three words are needed: the first part, the blanks and the second part. For
                    // "foobar" against "foo bar", the hash of "foo" continued with "bar" equals
                    // that of "foobar", so the three become one word covering 0-6. The pair still
                    // differs in length and stays a difference, for the character step to narrow.
                    if (k + 2 >= shortW.size() || shortW[k + 1].kind != DiffWord::Blanks) return;
                    const std::uint32_t h = DiffHash(Text(shortW[k + 2], shortFirst), shortW[k].hash);
                    if (h != longer.hash) return;
                    shortW[k].end = shortW[k + 2].end;
                    shortW[k].hash = longer.hash;
                    shortW.erase(shortW.begin() + long(k) + 1, shortW.begin() + long(k) + 3);
                };
                if (w2[k].Length() < w1[k].Length())
                    join(w2, false, w1[k]);
                else if (w1[k].Length() < w2[k].Length())
                    join(w1, true, w2[k]);
                ++k;
                continue;
            }
            if ((m1 < 0) != (m2 < 0)) {
                // Only one of the words turns up in the other line. If the pairs a little further
                // on already agree, the words here count as replaced; padding would push those
                // later pairs apart. Near the end of a list one agreeing pair is enough.
                if (k + 4 < w1.size() && k + 4 < w2.size()) {
                    if (Same(k + 2) && (Same(k + 3) || Same(k + 4))) {
                        k += 2;
                        continue;
                    }
                } else if (k + 2 < w1.size() && k + 2 < w2.size() && Same(k + 1)) {
                    k += 2;
                    continue;
                }
            }
            // A distance is meaningful only if its match was found, which is why the conditions
            // below test m1 and m2 too.
            const long d1 = m1 - long(k), d2 = m2 - long(k);
            // Puts count placeholders in front of words[k], so that it lands opposite its match at
            // next, and goes on behind that pair. With "b" against "a b", m2 is 2: two
            // placeholders go before "b" and k becomes 3. Matches more than six words away are not
            // followed, and if both were found the shorter distance wins.
            auto pad = [&](Words& words, long count, long next) {
                for (long i = 0; i < count; ++i) InsertInWords(words, k);
                k = std::size_t(next) + 1;
            };
            if (m1 < 0 && d2 <= 6)
                pad(w1, d2, m2);
            else if (m2 < 0 && d1 <= 6)
                pad(w2, d1, m1);
            else if (m1 >= 0 && m2 >= 0 && d2 < d1 && d2 <= 6)
                pad(w1, d2, m2);
            else if (m1 >= 0 && m2 >= 0 && d1 <= d2 && d1 <= 6)
                pad(w2, d1, m1);
            else
                ++k;
        }
    }

    // If just one line is empty, the work goes on: padding sets placeholders against all words of
    // the other line.
    if (w1.empty() && w2.empty()) return;
    // The shorter list padded at its end.
    auto padEnd = [](Words& words, std::size_t size) {
        while (words.size() < size) {
            DiffWord w;
            // This placeholder starts at the end of the entry before it, not one behind it as in
            // InsertInWords. The trailing step further down looks for just that position and moves
            // the last one to the end of the line.
            w.start = words.empty() ? 0 : words.back().end;
            w.end = w.start - 1;
            w.kind = DiffWord::Placeholder;
            words.push_back(w);
        }
    };
    padEnd(w1, w2.size());
    // From here both lists have the same size, so an index names a pair.
    padEnd(w2, w1.size());

    // Backward shifting.
    auto lastReal = [&](const Words& words, long below) {
        for (long i = below - 1; i >= 0; --i)
            if (!isPh(words[std::size_t(i)])) return i;
        return -1L;
    };
    // Moves the last real word before a gap up to c, where it faces the entry opposite. A word
    // whose pair is already equal stays where it is, unless the pair before it differs.
    auto shiftTail = [&](Words& words, long c, long i) {
        if (i == 0 && !Same(0))
            MoveInWordsUp(words, 0, std::size_t(c));
        else if (i >= 2 && (!Same(std::size_t(i)) || !Same(std::size_t(i - 1))))
            MoveInWordsUp(words, std::size_t(i), std::size_t(c));
    };
    // Runs from the end towards the front so that words settled further back are not moved over
    // again.
    for (long c = long(w1.size()) - 1; c >= 2; --c) {
        const std::size_t uc = std::size_t(c);
        if (uc >= w1.size() || uc >= w2.size()) continue;
        if (Same(uc) || (w1[uc].kind == DiffWord::Blanks && w2[uc].kind == DiffWord::Blanks)) continue;
        auto countPh = [&](const Words& words, long limit) {
            // Counts the placeholders from c backwards, at most limit of them.
            long h = 0;
            while (h < limit && c - h >= 0 && isPh(words[std::size_t(c - h)])) ++h;
            return h;
        };
        bool done = false;
        if (isPh(w2[uc])) {
            long s = -1;
            for (long i = c; i >= 0; --i)
                if (IsSameWord(w1[uc], w2[std::size_t(i)])) {
                    s = i;
                    break;
                }
            if (s >= 0) {
                const long n = c - s, h = countPh(w2, n);
                // Only placeholders lie between the equal word at s and c, so it can move up
                // without passing a real word. With s = 3, c = 5 and placeholders at 4 and 5, n
                // and h are both 2 and the word goes to 5.
                if (n == h) {
                    MoveInWordsUp(w2, std::size_t(s), uc);
                    done = true;
                } else if (n - h == 1 && !Same(std::size_t(c - h))) {
                    MoveInWordsUp(w2, std::size_t(c - h), uc);
                    MoveInWordsUp(w2, std::size_t(s), uc - 1);
                    InsertInWords(w1, uc);
                    InsertInWords(w2, std::size_t(s));
                    done = true;
                }
            }
        } else {
            // Same search with the lists in exchanged roles: w2[uc] is a real word here and its
            // equal is looked for in list 1.
            const long s = FindWordBackward(w1, w2[uc], int(c));
            if (s >= 0) {
                const long n = c - s, o = countPh(w1, n);
                if (n == o) {
                    MoveInWordsUp(w1, std::size_t(s), uc);
                    done = true;
                } else if (n - o == 1 && !Same(std::size_t(c - o))) {
                    MoveInWordsUp(w1, std::size_t(c - o), uc);
                    MoveInWordsUp(w1, std::size_t(s), uc - 1);
                    InsertInWords(w2, uc);
                    InsertInWords(w1, std::size_t(s));
                    done = true;
                }
            }
        }
        if (done) continue;
        // No equal word could be brought to c, so the nearest real word before the gap is tried
        // instead.
        if (isPh(w1[uc])) {
            const long i = lastReal(w1, c);
            if (i == 1) continue;
            shiftTail(w1, c, i);
        }
        if (isPh(w2[uc])) {
            const long j = lastReal(w2, c);
            if (j == 0 || j >= 2) shiftTail(w2, c, j);
        }
    }

    // Forward shifting.
    for (std::size_t n = 0;;) {
        auto firstPh = [&](const Words& words) {
            for (std::size_t i = n; i < words.size(); ++i)
                if (isPh(words[i])) return long(i);
            return -1L;
        };
        const long g = firstPh(w1), h = firstPh(w2);
        if (g < 0 && h < 0) break;
        // Gaps at the same index need no shifting. n grows in each round, here or at the end of
        // the loop, so the search comes to an end.
        if (g == h) {
            ++n;
            continue;
        }
        const bool second = h >= 0 && (g < 0 || h < g);
        Words& words = second ? w2 : w1;
        const std::size_t at = std::size_t(second ? h : g);
        // Only the first real word behind the gap is considered. It closes the gap if its present
        // pair differs; an equal pair is not torn apart.
        for (std::size_t kk = at; kk < words.size(); ++kk) {
            if (isPh(words[kk])) continue;
            if (kk < w1.size() && kk < w2.size() && !Same(kk)) MoveInWordsDown(words, kk, at);
            break;
        }
        n = at + 1;
    }

    // Placeholder pairs, crossing placeholders and equal pairs go.
    for (std::size_t k = 0; k < w1.size() && k < w2.size();) {
        // After a removal k stays, because the next pair has slid into its place. Both lists lose
        // one entry each time, which keeps the pairs together.
        if (isPh(w1[k]) && isPh(w2[k])) {
            RemoveWord(w1, k);
            RemoveWord(w2, k);
        } else {
            ++k;
        }
    }
    for (std::size_t k = 0; k + 2 < w1.size() && k + 2 < w2.size();) {
        // A word missing on one side next to a word missing on the other is one replacement: [-,
        // A] against [B, -] becomes A against B.
        if (isPh(w1[k]) && isPh(w2[k + 1])) {
            RemoveWord(w1, k);
            RemoveWord(w2, k + 1);
        } else if (isPh(w1[k + 1]) && isPh(w2[k])) {
            RemoveWord(w1, k + 1);
            RemoveWord(w2, k);
        } else {
            ++k;
        }
    }
    // The last pair stays even if it is equal; the loop that builds m_diffs passes it over.
    for (std::size_t k = 0; k + 1 < w1.size() && k + 1 < w2.size();) {
        if (Same(k)) {
            RemoveWord(w1, k);
            RemoveWord(w2, k);
        } else {
            ++k;
        }
    }

    // Runs of placeholders joined.
    auto joinRuns = [&](Words& ph, Words& other) {
        for (std::size_t m = 1; m < ph.size() && m < other.size();) {
            // Words next to each other in the list may be apart in the line, since equal pairs
            // between them are gone, so the positions are checked too. "foo", " " and "bar" at
            // 4-6, 7-7 and 8-10 against three placeholders become one word 4-10 against one.
            if (isPh(ph[m - 1]) && isPh(ph[m]) && other[m - 1].end + 1 == other[m].start) {
                other[m - 1].end = other[m].end;
                RemoveWord(w1, m);
                RemoveWord(w2, m);
            } else {
                ++m;
            }
        }
    };
    joinRuns(w1, w2);
    joinRuns(w2, w1);

    // A trailing placeholder goes to the end of its line.
    auto trailing = [&](Words& words, std::size_t length) {
        if (words.size() < 2 || !isPh(words.back())) return false;
        DiffWord& last = words.back();
        // Only a placeholder at the line's last character or at the end of the word before it is
        // moved; others already have their position.
        if (last.start != std::int32_t(length) - 1 && last.start != words[words.size() - 2].end) return false;
        last.start = std::int32_t(length);
        last.end = last.start - 1;
        return true;
    };
    if (!trailing(w1, m_line1.size())) trailing(w2, m_line2.size());

    const std::size_t shorter = std::min(m_line1.size(), m_line2.size());
    // At most one difference more than the shorter line has characters is noted. "" against "ab
    // cd" gives a single one, 0 to -1 against 0 to 4.
    for (std::size_t k = 0; k < w1.size() && k < w2.size() && m_diffs.size() <= shorter; ++k) {
        if (Same(k)) continue;
        WordDiff d;
        d.begin1 = w1[k].start;
        d.begin2 = w2[k].start;
        d.end1 = w1[k].Length() <= 0 ? d.begin1 - 1 : w1[k].end;
        d.end2 = w2[k].Length() <= 0 ? d.begin2 - 1 : w2[k].end;
        m_diffs.push_back(d);
    }
}

// Appends to result without clearing it. Entries already there would be narrowed against the new
// lines as well, so the list should come in empty.
void CDiffChars::PopulateDiffs(std::vector<WordDiff>& result) const {
    std::vector<WordDiff> diffs = m_diffs;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        if (i + 1 < diffs.size() && diffs[i + 1].begin1 == diffs[i].end1 && diffs[i + 1].begin2 == diffs[i].end2) {
            diffs[i + 1].begin1 = diffs[i].begin1;
            diffs[i + 1].begin2 = diffs[i].begin2;
            continue;
        }
        result.push_back(diffs[i]);
    }
}

// Returns positions relative to x1 and x2. A begin of -1 means that nothing of that text remains,
// and an end of -1 with a valid begin means that nothing remains behind begin. Prefix mode strips
// the common start and end; Run mode finds the first and last two-character matches.
CDiffChars::CharRange CDiffChars::CompareCharRange(std::u16string_view x1, std::u16string_view x2, Mode mode) {
    const int l1 = int(x1.size()), l2 = int(x2.size());
    CharRange r{0, 0, l1 - 1, l2 - 1};
    if (l1 == 0 || l2 == 0) {
        r.begin1 = l1 == 0 ? -1 : 0;
        r.begin2 = l2 == 0 ? -1 : 0;
        return r;
    }
    if (mode == Mode::Prefix) {
        // A lone blank is not narrowed; the whole of both texts stays marked.
        if ((l1 == 1 && IsBlank(x1[0])) || (l2 == 1 && IsBlank(x2[0]))) return r;
        int p = 0;
        while (p < l1 && p < l2 && x1[std::size_t(p)] == x2[std::size_t(p)]) ++p;
        // One text is the start of the other: "foo" against "foobar" gives begins of -1 and 3, and
        // an end of 5 for the second.
        if (p == l1 || p == l2) {
            r.begin1 = p == l1 ? -1 : p;
            r.begin2 = p == l2 ? -1 : p;
            return r;
        }
        r.begin1 = r.begin2 = p;
        int i1 = l1 - 1, i2 = l2 - 1;
        // The suffix must not reach into the prefix. For "abXcd" against "abcd", p is 2 and the
        // loop stops at i1 = 2 and i2 = 1, so the first keeps 2-2 and the second gets an end of
        // -1.
        while (i1 >= p && i2 >= p && x1[std::size_t(i1)] == x2[std::size_t(i2)]) {
            --i1;
            --i2;
        }
        r.end1 = i1 < p ? -1 : i1;
        r.end2 = i2 < p ? -1 : i2;
        return r;
    }
    int i = 0;
    bool found = false;
    // Both texts are compared at the same index, so a run that is shifted in one of them is not
    // found; the caller tries the shifts.
    for (; i + 1 < l1 && i + 1 < l2; ++i)
        if (x1[std::size_t(i)] == x2[std::size_t(i)] && x1[std::size_t(i + 1)] == x2[std::size_t(i + 1)]) {
            found = true;
            break;
        }
    if (!found) {
        r.begin1 = i + 1 >= l1 ? -1 : i;
        r.begin2 = i + 1 >= l2 ? -1 : i;
        return r;
    }
    r.begin1 = r.begin2 = i;
    // Steps back from both ends together, so texts of different length are compared at different
    // indexes. A text that reaches its begin first gets an end of -1.
    for (int j1 = l1 - 1, j2 = l2 - 1;; --j1, --j2) {
        const bool out1 = j1 - 1 < r.begin1, out2 = j2 - 1 < r.begin2;
        if (out1 && out2) return {-1, -1, -1, -1};
        if (out1 || out2) {
            r.end1 = out1 ? -1 : j1;
            r.end2 = out2 ? -1 : j2;
            return r;
        }
        if (x1[std::size_t(j1)] == x2[std::size_t(j2)] && x1[std::size_t(j1 - 1)] == x2[std::size_t(j2 - 1)]) {
            r.end1 = j1;
            r.end2 = j2;
            return r;
        }
    }
}

void CDiffChars::WordLevelToByteLevel(std::vector<WordDiff>& result) const {
    auto sub = [](std::u16string_view line, int begin, int end) {
        if (end < begin || begin < 0) return std::u16string_view();
        return line.substr(std::size_t(begin), std::size_t(end - begin + 1));
    };
    for (std::size_t i = 0; i < result.size();) {
        WordDiff& d = result[i];
        bool changedBoth = false;
        if (d.end1 >= d.begin1 && d.end2 >= d.begin2) {
            const CharRange r = CompareCharRange(sub(m_line1, d.begin1, d.end1), sub(m_line2, d.begin2, d.end2), Mode::Prefix);
            auto narrow = [](std::int32_t& begin, std::int32_t& end, int b, int e) {
                if (b == -1) {
                    end = begin - 1;
                } else if (e == -1) {
                    begin += b;
                    end = begin - 1;
                } else {
                    // The end is set first, because begin is still the old base that both offsets
                    // count from.
                    end = begin + e;
                    begin += b;
                }
            };
            narrow(d.begin1, d.end1, r.begin1, r.end1);
            narrow(d.begin2, d.end2, r.begin2, r.end2);
            changedBoth = r.begin1 != -1 && r.begin2 != -1;
        }
        // Nothing differs any more, as with two equal texts. The next entry slides into i, so i
        // stays.
        if (d.end1 < d.begin1 && d.end2 < d.begin2) {
            result.erase(result.begin() + long(i));
            continue;
        }
        const int len1 = d.end1 - d.begin1 + 1, len2 = d.end2 - d.begin2 + 1;
        // Splitting is tried only where both sides keep more than three characters.
        if (!(len1 > 3 && len2 > 3 && changedBoth)) {
            ++i;
            continue;
        }
        const int b1 = d.begin1, b2 = d.begin2, e1 = d.end1, e2 = d.end2;
        auto run = [&](int from1, int to1, int from2, int to2) {
            return CompareCharRange(sub(m_line1, from1, to1), sub(m_line2, from2, to2), Mode::Run);
        };
        int s1 = 0, s2 = 0;
        bool found = false;
        for (s1 = 0; s1 < len1 - 1; ++s1) {
            const CharRange r = run(b1 + s1, e1, b2, e2);
            if (r.begin1 != -1 && r.begin2 != -1) {
                found = true;
                break;
            }
        }
        if (!found) {
            s1 = 0;
            for (s2 = 0; s2 < len2 - 1; ++s2) {
                const CharRange r = run(b1, e1, b2 + s2, e2);
                if (r.begin1 != -1 && r.begin2 != -1) {
                    found = true;
                    break;
                }
            }
        }
        bool split = false;
        CharRange last{};
        if (found && s2 < len2 - 1) {
            for (int t1 = 0;; ++t1) {
                last = run(b1 + s1, e1 - t1, b2 + s2, e2);
                if (last.begin1 == -1 || last.begin2 == -1) break;
                if (last.end1 != -1 && last.end2 != -1) {
                    split = true;
                    break;
                }
                if (s1 + t1 + 2 >= len1 - 1) break;
            }
        }
        if (found && !split) {
            for (int t2 = 0; s2 + t2 < len2 - 1; ++t2) {
                last = run(b1 + s1, e1, b2 + s2, e2 - t2);
                if (last.begin1 == -1 || last.begin2 == -1) break;
                if (last.end1 != -1 && last.end2 != -1) {
                    split = true;
                    break;
                }
            }
        }
        if (!split) {
            ++i;
            continue;
        }
        WordDiff tail;
        // The positions in last count from the shifted begins, so the shifts are added back. In
        // the example last is 1-2 in both, which gives "1" against "XX", "ab" against "ab" and "2"
        // against "Y".
        tail.begin1 = b1 + s1 + last.end1 + 1;
        tail.begin2 = b2 + s2 + last.end2 + 1;
        tail.end1 = tail.begin1 > e1 ? tail.begin1 - 1 : e1;
        tail.end2 = tail.begin2 > e2 ? tail.begin2 - 1 : e2;
        d.end1 = b1 + s1 + last.begin1 - 1;
        d.end2 = b2 + s2 + last.begin2 - 1;
        WordDiff middle;
        middle.begin1 = d.end1 + 1;
        middle.begin2 = d.end2 + 1;
        middle.end1 = tail.begin1 - 1;
        middle.end2 = tail.begin2 - 1;
        // The insert may move the elements and leave d dangling, so d is finished before it. The
        // loop then takes up the middle part, which is narrowed like any other entry and dropped
        // if equal, as "ab" is.
        result.insert(result.begin() + long(i) + 1, {middle, tail});
        ++i;
    }
}

// The lines are stored first, as all later steps read them, and m_diffs is cleared because
// BuildWordDiffList only appends to it.
void CDiffChars::Compare(std::u16string_view line1, std::u16string_view line2, std::vector<WordDiff>& result) {
    m_line1 = line1;
    m_line2 = line2;
    m_words1.clear();
    m_words2.clear();
    m_diffs.clear();
    BuildWordDiffList();
    PopulateDiffs(result);
    WordLevelToByteLevel(result);
}

std::string CutAtCommentStart(std::string_view row, std::string_view commentStart) {
    // An empty marker would be found at position 0 and cut the whole row away, so the row is
    // returned as it is. Otherwise "a = 1; // x" with "//" gives "a = 1; ", with the blank before
    // the marker kept.
    if (commentStart.empty()) return std::string(row);
    const std::size_t at = row.find(commentStart);
    return std::string(at == std::string_view::npos ? row : row.substr(0, at));
}
