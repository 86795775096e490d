// Small byte-string helpers shared by the grammar, the scanner readers and the
// directive handling. Letters and digits are ASCII only; bytes 0x80 and above
// are never letters, digits or operator characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <utility>
#include <vector>

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// (line, column); line 0 means unset.
using PositionPair = std::pair<int32_t, int32_t>;

// (first, last) inclusive positions of a double-quoted literal.
using LiteralRange = std::pair<uint64_t, uint64_t>;

class AnalyzeUtility {
public:
    virtual ~AnalyzeUtility() = default;
    PositionPair KeepFirstPosition(const PositionPair& stored, int32_t line, int32_t column) const;
};

extern AnalyzeUtility g_analyzeUtility;

// C-locale white space; Trim drops the bytes of set from both ends.
constexpr const char* kWhiteSpace = " \t\r\n\v\f";
std::string Trim(const std::string& s, const char* set = kWhiteSpace);
// ASCII letters only, as the C locale lowers them.
std::string AsciiLowerCopy(std::string s);

// Joins the non-empty texts with the blanks the analysis expects. The result
// is one shared buffer that the next call overwrites.
const std::string& JoinTokens(int count, ...);
const std::string& JoinTokenList(const std::vector<std::string>& texts);

void PadAngleBracket(std::string& text);
bool IsIdentifier(const std::string& text);
bool IsOperatorChar(char c);
bool IsSeparatorPair(char c1, char c2);
bool GetStringLiteralRanges(const std::string& text, std::deque<LiteralRange>& ranges);
std::size_t FindOutsideLiterals(const std::string& text, const std::string& pattern);
bool FindWordOutsideLiterals(const std::string& text, const std::string& word, std::size_t start,
                             std::size_t& position);
std::size_t FindMatchingOpenBackward(const std::string& text, char closing, char opening,
                                     std::size_t skip);
bool FindMatchingPair(const std::string& text, char opening, char closing, std::size_t& openPos,
                      std::size_t& closePos, std::size_t start);
bool StripOuterParentheses(std::string& text);
bool IsIdentCharBeforeLast(const std::string& text);
bool SplitIdentifiers(const std::string& text, std::vector<std::string>& pieces);

namespace TokenizerSeparator {
// Pair test of the condition tokenizer.
class op_separator {
public:
    virtual bool IsSeparator(char c1, char c2) const = 0;
};

extern const std::string kAndSeparator;  // "&&"
extern const std::string kOrSeparator;   // "||"

class bool_separator : public op_separator {
public:
    bool IsSeparator(char c1, char c2) const override { return IsSeparatorPair(c1, c2); }
};
}  // namespace TokenizerSeparator

// Context argument of the scanner's one-character reader; the reader ignores it.
class OneCharInput {
public:
    virtual ~OneCharInput() = default;
    std::string m_text;
};

// What the return-statement collector finds in one return statement. The
// collector fills further members when it lands.
class ReturnInfo {
public:
    struct CallEntry {
        std::string text;
        int32_t line1 = 0;
        int32_t line2 = 0;
    };

    virtual ~ReturnInfo() = default;

    void AddCall(const std::string& text, int32_t line1, int32_t line2);
    bool RemoveLastCall();
    void Clear();

    std::list<CallEntry> m_calls;
    std::string m_gccStatement;  // inside a GCC statement expression, braces trimmed
};

extern ReturnInfo g_returnInfo;

// Keeps the last `limit` texts appended.
class SizedBuffer {
public:
    explicit SizedBuffer(uint32_t limit) : m_limit(limit) {}
    virtual ~SizedBuffer() = default;

    void Append(const std::string& text);
    const std::deque<std::string>& Texts() const { return m_texts; }

private:
    std::deque<std::string> m_texts;
    uint32_t m_limit;
};

extern SizedBuffer g_sizedBuffer;
