/*
 * Text helpers for the scanner: joining tokens into source text, searching outside quoted
 * literals, matching brackets and splitting identifiers, plus small stores for calls and recent
 * texts. JoinTokens and JoinTokenList build their result through AppendPiece in one shared string,
 * so a returned reference holds its text only until the next call of either; copy it to keep it.
 * The two searches that skip literals take their ranges from GetStringLiteralRanges, and
 * StripOuterParentheses relies on FindMatchingPair. Character tests are ASCII only and do not
 * depend on the locale.
 */
#include "analyze_utility.h"

#include <cstdarg>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

// The one buffer behind both join functions, which clear it at the start of each call.
std::string& JoinedText()
{
    static std::string joined;
    return joined;
}

// Adds a blank only where two pieces would otherwise merge: "int" and "x" give "int x", while "f"
// and "(" give "f(". Empty pieces are skipped and do not become the previous piece.
void AppendPiece(std::string& joined, std::string& previous, const std::string& piece)
{
    if (piece.empty())
        return;
    const unsigned char c = static_cast<unsigned char>(piece[0]);
    const unsigned char l = joined.empty() ? 0 : static_cast<unsigned char>(joined.back());
    bool blank;
    // Applies to a longer piece ending in the arrow, so "p->" and "x" give "p->x". A lone "->"
    // fails the size test and gets a blank before a word through its '>'.
    if (previous.size() > 2 && previous.compare(previous.size() - 2, 2, "->") == 0)
        blank = false;
    else if (c >= 0x80 || l >= 0x80)
        blank = false;
    else if (IsWordChar(c) && (IsWordChar(l) || l == '>'))
        blank = true;
    else if (c == ':' && l == ':')
        blank = true;
    else if (c == '"')
        blank = true;
    else if (l == '"')
        blank = true;
    else
        blank = false;
    // A backslash at the end of the text is dropped when the next piece follows directly. Before a
    // double quote a blank is added instead and the backslash stays.
    if (!blank && l == '\\')
        joined.pop_back();
    if (blank)
        joined.push_back(' ');
    joined += piece;
    previous = piece;
}

}  // namespace

AnalyzeUtility g_analyzeUtility;
ReturnInfo g_returnInfo;
SizedBuffer g_sizedBuffer(100);

namespace TokenizerSeparator {
// IsSeparatorPair reads characters 0 and 1 of both separators, so each must stay two characters
// long.
const std::string kAndSeparator = "&&";
const std::string kOrSeparator = "||";
}  // namespace TokenizerSeparator

PositionPair AnalyzeUtility::KeepFirstPosition(const PositionPair& stored, int32_t line,
                                               int32_t column) const
{
    // A first member of 0 means that no position is stored yet; once set, the stored position wins
    // over later ones.
    if (stored.first != 0)
        return stored;
    return {line, column};
}

// count must equal the number of const char* arguments that follow. Null pointers are skipped, but
// none may point into the string returned earlier, because it is cleared before they are read.
const std::string& JoinTokens(int count, ...)
{
    std::string& joined = JoinedText();
    joined.clear();
    std::string previous;
    if (count <= 0)
        return joined;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const char* text = va_arg(ap, const char*);
        if (text)
            AppendPiece(joined, previous, text);
    }
    va_end(ap);
    return joined;
}

const std::string& JoinTokenList(const std::vector<std::string>& texts)
{
    std::string& joined = JoinedText();
    joined.clear();
    std::string previous;
    for (const std::string& t : texts)
        AppendPiece(joined, previous, t);
    return joined;
}

// Pads one side at most: "<T>" becomes " <T>", since the closing bracket is looked at only if the
// text does not start with '<'.
void PadAngleBracket(std::string& text)
{
    if (text.empty())
        return;
    if (text.front() == '<')
        text.insert(text.begin(), ' ');
    else if (text.back() == '>')
        text.push_back(' ');
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty())
        return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (!IsAsciiLetter(first) && first != '_')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!IsWordChar(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool IsOperatorChar(char c)
{
    switch (c) {
    case '+': case '-': case '*': case '/': case '~': case '&':
    case '!': case '|': case '^': case '<': case '>': case '%':
        return true;
    default:
        return false;
    }
}

bool IsSeparatorPair(char c1, char c2)
{
    using namespace TokenizerSeparator;
    return (c1 == kAndSeparator[0] && c2 == kAndSeparator[1]) ||
           (c1 == kOrSeparator[0] && c2 == kOrSeparator[1]);
}

// Ranges are inclusive and cover both quotes: a"bc"d gives 1 to 4. Character literals are followed
// only so that a double quote inside one does not open a string. An unclosed string runs to the
// last character.
bool GetStringLiteralRanges(const std::string& text, std::deque<LiteralRange>& ranges)
{
    ranges.clear();
    enum { kNone, kString, kChar } state = kNone;
    std::size_t open = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 >= text.size())
                break;
            i += 2;
            continue;
        }
        if (state == kChar) {
            if (c == '\'')
                state = kNone;
        } else if (state == kString) {
            if (c == '"') {
                ranges.emplace_back(open, i);
                state = kNone;
            }
        } else if (c == '\'') {
            state = kChar;
        } else if (c == '"') {
            state = kString;
            open = i;
        }
        ++i;
    }
    if (state == kString && !text.empty())
        ranges.emplace_back(open, text.size() - 1);
    return true;
}

// Only the start of a match is tested against the ranges; a match that starts inside a literal is
// passed over and the search resumes one character later.
std::size_t FindOutsideLiterals(const std::string& text, const std::string& pattern)
{
    // Without a double quote there is no literal range to skip.
    const std::size_t first = text.find(pattern);
    if (first == std::string::npos)
        return kNotFound;
    if (text.find('"') == std::string::npos)
        return first;
    std::deque<LiteralRange> ranges;
    GetStringLiteralRanges(text, ranges);
    std::size_t from = 0;
    while (true) {
        const std::size_t pos = text.find(pattern, from);
        if (pos == std::string::npos)
            return kNotFound;
        bool inside = false;
        for (const LiteralRange& r : ranges)
            if (r.first <= pos && pos <= r.second) {
                inside = true;
                break;
            }
        if (!inside)
            return pos;
        from = pos + 1;
    }
}

// Compares plain text without checking word boundaries, so "if" is found in "ifdef". Single-quoted
// text is skipped too. position is written only on success.
bool FindWordOutsideLiterals(const std::string& text, const std::string& word, std::size_t start,
                             std::size_t& position)
{
    if (text.empty())
        return false;
    std::deque<LiteralRange> ranges;
    GetStringLiteralRanges(text, ranges);
    bool escaped = false;
    bool inChar = false;
    std::size_t i = start;
    while (i < text.size()) {
        bool moved = false;
        // Jumps past the closing quote in one step, also when start lies inside a literal.
        for (const LiteralRange& r : ranges)
            if (r.first <= i && i <= r.second) {
                i = static_cast<std::size_t>(r.second) + 1;
                moved = true;
                break;
            }
        if (moved)
            continue;
        // Too little text is left for a match. i is below the size here, so the subtraction cannot
        // wrap.
        if (text.size() - i < word.size())
            return false;
        if (escaped) {
            escaped = false;
            ++i;
            continue;
        }
        const char c = text[i];
        if (c == '\\') {
            escaped = true;
        } else if (c == '\'') {
            inChar = !inChar;
        } else if (!inChar && text.compare(i, word.size(), word) == 0) {
            position = i;
            return true;
        }
        ++i;
    }
    return false;
}

// Leaves out the last skip characters and finds the partner of the closing character met first
// from there. In "f(a)(b)" skip 0 gives 4 and skip 3 gives 1. Quotes get no special treatment.
std::size_t FindMatchingOpenBackward(const std::string& text, char closing, char opening,
                                     std::size_t skip)
{
    if (skip >= text.size())
        return kNotFound;
    int depth = 0;
    for (std::size_t i = text.size() - skip; i-- > 0;) {
        if (text[i] == closing) {
            ++depth;
        } else if (text[i] == opening) {
            --depth;
            if (depth == 0)
                return i;
        }
    }
    return kNotFound;
}

// Finds the first balanced pair from start, ignoring brackets inside quotes. Failure can still
// leave openPos at an unclosed opening. A stray closing character ahead of the pair takes depth
// below zero, so start should lie past it.
bool FindMatchingPair(const std::string& text, char opening, char closing, std::size_t& openPos,
                      std::size_t& closePos, std::size_t start)
{
    if (start >= text.size())
        return false;
    openPos = kNotFound;
    closePos = kNotFound;
    int depth = 0;
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && !inSingle && !escaped)
            inDouble = !inDouble;
        else if (c == '\'' && !inDouble && !escaped)
            inSingle = !inSingle;
        else if (!inDouble && !inSingle) {
            if (c == opening) {
                if (depth == 0)
                    openPos = i;
                ++depth;
            } else if (c == closing) {
                --depth;
                if (depth == 0) {
                    closePos = i;
                    return true;
                }
            }
        }
        // An escaped backslash does not escape what follows it, so a quote after two backslashes
        // still closes the literal.
        escaped = (c == '\\' && !escaped);
    }
    return false;
}

bool StripOuterParentheses(std::string& text)
{
    if (text.empty())
        return false;
    bool removed = false;
    std::size_t open = 0;
    std::size_t close = 0;
    // The pair must span the whole text: "((a))" becomes "a", but "(a)(b)" stays because its first
    // pair closes at 2. "()" leaves an empty text, on which FindMatchingPair fails and ends the
    // loop.
    while (FindMatchingPair(text, '(', ')', open, close, 0) && open == 0 &&
           close == text.size() - 1) {
        text = text.substr(1, text.size() - 2);
        removed = true;
    }
    return removed;
}

std::string Trim(const std::string& s, const char* set)
{
    const std::size_t b = s.find_first_not_of(set);
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(set) - b + 1);
}

std::string AsciiLowerCopy(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsIdentCharBeforeLast(const std::string& text)
{
    return text.size() >= 2 && IsWordChar(static_cast<unsigned char>(text[text.size() - 2]));
}

// Without compression, adjacent separators produce empty pieces: "a+(b" gives "a", "" and "b".
// Callers have to expect them.
bool SplitIdentifiers(const std::string& text, std::vector<std::string>& pieces)
{
    pieces.clear();
    boost::algorithm::split(
        pieces, text, [](char c) { return !IsWordChar(static_cast<unsigned char>(c)); },
        boost::algorithm::token_compress_off);
    return true;
}

void ReturnInfo::AddCall(const std::string& text, int32_t line1, int32_t line2)
{
    m_calls.push_back({text, line1, line2});
}

bool ReturnInfo::RemoveLastCall()
{
    // Calling pop_back on an empty container is undefined, so this case is reported instead.
    if (m_calls.empty())
        return false;
    m_calls.pop_back();
    return true;
}

void ReturnInfo::Clear() { m_calls.clear(); }

// Drops the oldest texts once the limit is passed: with a limit of 3, a fourth text pushes out the
// first.
void SizedBuffer::Append(const std::string& text)
{
    m_texts.push_back(text);
    while (m_texts.size() > m_limit)
        m_texts.pop_front();
}
