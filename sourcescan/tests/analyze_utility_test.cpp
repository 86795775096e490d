/*
 * Pins the results of the text helpers: joining tokens, searching outside literals, matching
 * brackets, splitting identifiers, and two small containers. Most tests are tables whose positions
 * are zero-based indexes into the text. Since callers compare and store these strings, a single
 * blank more or less is a failure.
 */
#include <gtest/gtest.h>

#include "analyze_utility.h"

namespace {

TEST(JoinTokens, PutsTheBlanksTheAnalysisExpects)
{
    struct Case {
        std::vector<std::string> pieces;
        std::string joined;
    };
    // The blank depends on where the pieces are cut. "p->" and "x" touch, but a piece that is only
    // "->" gets a blank after it. Empty pieces are passed over, so "x", "", "y" gives "x y". Two
    // "::" are kept apart, and bytes from 0x80 up get no blank.
    const std::vector<Case> cases = {
        {{"unsigned", "int"}, "unsigned int"},
        {{"a", "(", "b"}, "a(b"},
        {{"A<B>", "c"}, "A<B> c"},
        {{"p->", "x"}, "p->x"},
        {{"p", "->", "x"}, "p-> x"},
        {{"\"s\""}, " \"s\""},
        {{"a", "\"s\""}, "a \"s\""},
        {{"\"s\"", "b"}, " \"s\" b"},
        {{"a\\", "b"}, "ab"},
        {{"a\\", "\"s\""}, "a\\ \"s\""},
        {{"A", "::", "B"}, "A::B"},
        {{"::", "::"}, ":: ::"},
        {{"x", "", "y"}, "x y"},
        {{"p->", "", "x"}, "p->x"},
        {{"\xE3\x81\x82", "x"}, "\xE3\x81\x82x"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinTokenList(c.pieces), c.joined) << ::testing::PrintToString(c.pieces);
    }
    EXPECT_EQ(JoinTokens(3, "p", "->", "x"), "p-> x");
    EXPECT_EQ(JoinTokens(2, "unsigned", "int"), "unsigned int");
    EXPECT_EQ(JoinTokens(0), "");
    EXPECT_EQ(JoinTokens(-1), "");
}

TEST(PadAngleBracket, BlankBeforeOrAfterNeverBoth)
{
    // Text that starts with the bracket gets the blank in front, text that ends with one gets it
    // behind.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<int>", " <int>"}, {"A<int>", "A<int> "}, {"", ""}, {"int", "int"}, {"<", " <"},
    };
    for (auto [in, out] : cases) {
        std::string t = in;
        PadAngleBracket(t);
        EXPECT_EQ(t, out) << in;
    }
}

TEST(KeepFirstPosition, FirstRecordedPositionStays)
{
    // The pair {0, 0} means that nothing is recorded yet.
    EXPECT_EQ(g_analyzeUtility.KeepFirstPosition({0, 0}, 3, 4), PositionPair(3, 4));
    EXPECT_EQ(g_analyzeUtility.KeepFirstPosition({2, 9}, 3, 4), PositionPair(2, 9));
}

TEST(CharacterTests, IdentifierOperatorAndSeparator)
{
    // "\x80" "a" is written as two literals because a hex escape would otherwise take the "a" as
    // another digit.
    const std::vector<std::pair<std::string, bool>> idents = {
        {"_a1", true}, {"a", true}, {"1a", false}, {"", false}, {"\x80" "a", false}, {"a-b", false}, {"a\xC3", false},
    };
    for (const auto& [t, v] : idents)
        EXPECT_EQ(IsIdentifier(t), v) << t;
    const std::string ops = "+-*/~&!|^<>%";
    // Covers all 256 byte values, so negative char values are tested too.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsOperatorChar(static_cast<char>(c)), ops.find(static_cast<char>(c)) != std::string::npos && c != 0) << c;
    EXPECT_TRUE(IsSeparatorPair('&', '&'));
    EXPECT_TRUE(IsSeparatorPair('|', '|'));
    EXPECT_FALSE(IsSeparatorPair('&', '|'));
    EXPECT_TRUE(TokenizerSeparator::bool_separator().IsSeparator('|', '|'));
    // Looks at the character before the last one, so a single character has none and fails.
    EXPECT_TRUE(IsIdentCharBeforeLast("a("));
    EXPECT_FALSE(IsIdentCharBeforeLast("a"));
    EXPECT_FALSE(IsIdentCharBeforeLast("+("));
}

TEST(LiteralSearches, SkipStringAndCharacterLiterals)
{
    std::deque<LiteralRange> ranges;
    GetStringLiteralRanges("a \"b\\\"c\" '\"' \"open", ranges);
    ASSERT_EQ(ranges.size(), 2u);
    // Both ends are inclusive. The quote inside '"' opens nothing, and the unclosed literal at 13
    // runs to the last character, 17.
    EXPECT_EQ(ranges[0], LiteralRange(2, 7));
    EXPECT_EQ(ranges[1], LiteralRange(13, 17));

    struct Find {
        std::string text;
        std::string pattern;
        std::size_t pos;
    };
    const std::vector<Find> finds = {
        {"\"(\" (", "(", 4},
        {"a(b", "(", 1},
        {"\"((\"", "(", kNotFound},
        {"'\"' (", "(", 4},
        {"x", "", 0},
    };
    for (const auto& f : finds)
        EXPECT_EQ(FindOutsideLiterals(f.text, f.pattern), f.pos) << f.text;

    struct Word {
        std::string text;
        std::string word;
        std::size_t start;
        bool found;
        std::size_t pos;
    };
    // The first row skips the operator inside the quotes at 5 and finds the one at 9. Starting at
    // 3 in "a && b" is already past the first '&', and a backslash hides the operator after it.
    const std::vector<Word> words = {
        {"if (\"&&\" && b)", "&&", 0, true, 9},
        {"a && b", "&&", 3, false, 0},
        {"'&' && b", "&&", 0, true, 4},
        {"\\&& x", "&&", 0, false, 0},
        {"", "&&", 0, false, 0},
    };
    for (const auto& w : words) {
        std::size_t pos = 0;
        EXPECT_EQ(FindWordOutsideLiterals(w.text, w.word, w.start, pos), w.found) << w.text;
        if (w.found) {
            EXPECT_EQ(pos, w.pos) << w.text;
        }
    }
}

TEST(BracketMatching, PairsBackwardSearchAndStripping)
{
    struct Pair {
        std::string text;
        std::size_t start;
        bool ok;
        std::size_t open;
        std::size_t close;
    };
    // In the first row the ")" at 6 lies in a literal, so the pair is 1 and 13. When nothing
    // closes the bracket, open is still set and close becomes kNotFound.
    const std::vector<Pair> pairs = {
        {"f(a, \")\", (b))", 0, true, 1, 13},
        {"f(a, ')', (b))", 0, true, 1, 13},
        {"f(a", 0, false, 1, kNotFound},
        {"(a)(b)", 3, true, 3, 5},
        {"x", 0, false, kNotFound, kNotFound},
        {"(\\\")\")", 0, true, 0, 3},  // an escaped quote opens no literal
    };
    for (const auto& p : pairs) {
        std::size_t open = 99, close = 99;
        EXPECT_EQ(FindMatchingPair(p.text, '(', ')', open, close, p.start), p.ok) << p.text;
        EXPECT_EQ(open, p.open) << p.text;
        EXPECT_EQ(close, p.close) << p.text;
    }
    // The value 99 shows whether the outputs were written: a start at the end of the text returns
    // before touching them.
    std::size_t open = 99, close = 99;
    EXPECT_FALSE(FindMatchingPair("(a)", '(', ')', open, close, 3));
    EXPECT_EQ(open, 99u);  // left alone

    // The last argument is how many characters to skip from the end. With 0 the final '>' pairs
    // with the '<' at 6; with 2 the search begins at the inner '>' and finds 11.
    EXPECT_EQ(FindMatchingOpenBackward("vector<list<int> >", '>', '<', 0), 6u);
    EXPECT_EQ(FindMatchingOpenBackward("vector<list<int> >", '>', '<', 2), 11u);
    EXPECT_EQ(FindMatchingOpenBackward("a>b", '>', '<', 0), kNotFound);
    EXPECT_EQ(FindMatchingOpenBackward("<a>", '>', '<', 3), kNotFound);

    // The outer pair must enclose the whole text: in "(a)(b)" the first one closes too early, so
    // nothing is removed.
    const std::vector<std::tuple<std::string, std::string, bool>> strips = {
        {"((a))", "a", true}, {"(a)(b)", "(a)(b)", false}, {"()", "", true},
        {"", "", false}, {"(a", "(a", false}, {"(\")\")", "\")\"", true},
    };
    for (const auto& [in, out, changed] : strips) {
        std::string t = in;
        EXPECT_EQ(StripOuterParentheses(t), changed) << in;
        EXPECT_EQ(t, out) << in;
    }
}

TEST(SplitIdentifiers, KeepsEmptyPieces)
{
    // The "old" entry shows that earlier contents are discarded. The comma and the blank each
    // separate, which leaves an empty piece between them.
    std::vector<std::string> pieces{"old"};
    SplitIdentifiers("int a, b", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"int", "a", "", "b"}));
    SplitIdentifiers("a_b", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a_b"}));
    SplitIdentifiers("(x)", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"", "x", ""}));
}

TEST(SmallClasses, ReturnInfoAndSizedBuffer)
{
    ReturnInfo info;
    EXPECT_FALSE(info.RemoveLastCall());
    info.AddCall("f", 1, 2);
    info.AddCall("g", 3, 4);
    EXPECT_TRUE(info.RemoveLastCall());
    ASSERT_EQ(info.m_calls.size(), 1u);
    EXPECT_EQ(info.m_calls.front().text, "f");
    info.Clear();
    EXPECT_TRUE(info.m_calls.empty());

    // A full buffer drops its oldest text: after 150 appends to a size of 100, "50" to "149"
    // remain.
    SizedBuffer buffer(100);
    for (int i = 0; i < 150; ++i)
        buffer.Append(std::to_string(i));
    ASSERT_EQ(buffer.Texts().size(), 100u);
    EXPECT_EQ(buffer.Texts().front(), "50");
    EXPECT_EQ(buffer.Texts().back(), "149");
}

}  // namespace
