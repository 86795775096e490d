/*
 * Drives the lexical analyser's GetParenthesis and GetReturnStatement over short inputs and checks
 * the text, flags, calls and identifiers they yield. The fixture writes each input to a temporary
 * file, hands it to the scanner and passes its own members as output arguments, while a recording
 * analyser notes the virtual calls made on the way. Globals are reset first; then the analyser is
 * built, initialised and published in g_currentAnalyzer before an input is opened. The closing
 * test runs the whole program on a source file instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analyze_utility.h"
#include "lexical_analyze.h"
#include "scanner.h"
#include "source_scan.h"
#include "test_helpers.h"

// Declared by hand, so the signature must match the scanner's definition or the link fails. It
// stays outside the unnamed namespace, which would make it a different function.
void SetScannerInput(std::FILE* file);

namespace {

// Records what the collectors report to the analyser.
// Built before the analyser, which reads it in its constructor.
Option& TestOption()
{
    // A function-local static outlives the analysers that keep its address. A data member of
    // RecordingAnalyzer would not do: members are constructed only after the base class.
    static Option option;
    return option;
}

// Each override notes its arguments and then forwards to the base, so the analysis runs as it
// would without recording. The lists grow for the life of the object; a test that compares a whole
// list needs a fresh analyser or a clear() first.
class RecordingAnalyzer : public SourceScanExpress {
public:
    RecordingAnalyzer() : SourceScanExpress(&TestOption(), 0) {}
    bool CheckMacroIdentifier(const std::string& identifier, int line) override
    {
        identifiers.emplace_back(identifier, line);
        return SourceScanExpress::CheckMacroIdentifier(identifier, line);
    }
    void PushBlock(int line) override
    {
        pushes.push_back(line);
        SourceScanExpress::PushBlock(line);
    }
    bool PopBlock(const Position& position, int fileLine, bool& funcEnded) override
    {
        pops.push_back(position.line);
        return SourceScanExpress::PopBlock(position, fileLine, funcEnded);
    }

    void AddIfdefFuncType(int type, const std::vector<std::string>& names) override
    {
        ifdefFuncTypes.emplace_back(type, names);
        SourceScanExpress::AddIfdefFuncType(type, names);
    }

    std::vector<std::pair<int, std::vector<std::string>>> ifdefFuncTypes;
    std::vector<std::pair<std::string, int>> identifiers;
    std::vector<int> pushes;
    std::vector<int> pops;
};

class CollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sstest::ResetGlobals();
        analyzer = std::make_unique<RecordingAnalyzer>();
        analyzer->Initialize();
        // A borrowed pointer: the fixture keeps ownership, and TearDown clears the global before
        // it destroys the object.
        g_currentAnalyzer = analyzer.get();
    }
    void TearDown() override
    {
        Close();
        g_currentAnalyzer = nullptr;
        analyzer.reset();
    }
    void Open(const std::string& bytes)
    {
        Close();
        file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // The write leaves the position at the end, and C requires a reposition between writing
        // and reading one stream.
        std::rewind(file);
        // Line numbers in the expectations count from the start of each input, so the counter must
        // restart with it.
        yylineno = 1;
        SetScannerInput(file);
    }
    // May be called repeatedly, as the null check makes a second call do nothing. The scanner lets
    // go of the file before fclose, so it never holds a closed stream.
    void Close()
    {
        if (!file)
            return;
        SetScannerInput(nullptr);
        std::fclose(file);
        file = nullptr;
    }
    // The opening '(' has been read by the scanner: the input starts after it.
    bool Parenthesis(const std::string& afterOpen)
    {
        Open(afterOpen);
        OneCharInput input;
        text.clear();
        eof = doubled = false;
        // The start value of -1 differs from the 0 expected after a surplus brace, which shows
        // that the collector wrote it.
        dirType = -1;
        return analyzer->GetLexicalAnalyze().GetParenthesis(input, text, position, eof, doubled, dirType,
                                                            analyzer->GetCommentRecords(), 0);
    }
    // The input starts right after the return keyword. Only the output arguments are reset: the
    // analyser, with its records and branch state, carries over between calls in one test.
    bool Return(const std::string& afterKeyword)
    {
        Open(afterKeyword);
        OneCharInput input;
        text.clear();
        eof = false;
        info = ReturnInfo();
        int32_t line = 0;
        return analyzer->GetLexicalAnalyze().GetReturnStatement(input, analyzer.get(), text, line, info, eof,
                                                                position, analyzer->GetCommentRecords(), 0);
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const auto& c : info.m_calls)
            out.push_back(c.text);
        return out;
    }

    std::unique_ptr<RecordingAnalyzer> analyzer;
    std::FILE* file = nullptr;
    std::string text;
    bool eof = false;
    bool doubled = false;
    int dirType = 0;
    TokenPosition position;
    ReturnInfo info;
};

TEST_F(CollectorTest, ParenthesisNormalisesItsText)
{
    struct Case {
        const char* input;
        const char* text;
        bool doubled;
    };
    // Blanks survive only where tokens would run together: "a  b" keeps one, "a > b" none, and "<
    // ::" keeps one because "<:" is a digraph. Brackets inside string, character and raw literals
    // do not count towards the nesting. The doubled flag needs an inner pair round the whole text:
    // "((a))" sets it, "((a)+b)" does not.
    const Case cases[] = {
        {" a ,  b )", "(a,b)", false},
        {"a  b)", "(a b)", false},
        {"a // c\nb)", "(a b)", false},
        {"a // note.\n b)", "(a b)", false},
        {"a\\\n b)", "(ab)", false},
        {"f(x))", "(f(x))", false},
        {"(a))", "((a))", true},
        {"(a) + b)", "((a)+b)", false},
        {"A<B<C> > x)", "(A<B<C> >x)", false},
        {"a < :: b)", "(a< ::b)", false},
        {"a > b)", "(a>b)", false},
        {"s, \")\")", "(s,\")\")", false},
        {"c, ')')", "(c,')')", false},
        {"u8R\"(x)\")", "(u8R\"(x)\")", false},
        {"R\"d(a)b)d\")", "(R\"d(a)b)d\")", false},
        {"[](int x){ return x; })", "([](int x){return x;})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_TRUE(Parenthesis(c.input));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(doubled, c.doubled);
        EXPECT_FALSE(eof);
    }
}

TEST_F(CollectorTest, ParenthesisBlockCommentLeavesOneRecord)
{
    EXPECT_TRUE(Parenthesis("x /* c */ y)"));
    EXPECT_EQ(text, "(x y)");
    ASSERT_EQ(analyzer->GetCommentRecords().size(), 1u);
    EXPECT_EQ(analyzer->GetCommentRecords()[0].endLine, 1);
}

// The result alone does not tell a complete parenthesis. Input that ends at the outer level gives
// false with eof set, input that ends inside a nested one gives true with eof set, and a surplus
// '}' gives false with eof clear.
TEST_F(CollectorTest, ParenthesisEndOfInputAndSurplusBrace)
{
    EXPECT_FALSE(Parenthesis("a, b"));
    EXPECT_TRUE(eof);

    EXPECT_TRUE(Parenthesis("a, g(b"));
    EXPECT_TRUE(eof);
    EXPECT_EQ(text, "(a,gb");  // the inner text is appended as read, without its '('


    EXPECT_FALSE(Parenthesis("a } b)"));
    EXPECT_FALSE(eof);
    EXPECT_EQ(dirType, 0);
}

TEST_F(CollectorTest, ParenthesisReportsEveryIdentifierWithItsLine)
{
    EXPECT_TRUE(Parenthesis("a,\n b.c, f(X))"));
    const std::vector<std::pair<std::string, int>> expected = {{"a", 1}, {"b", 2}, {".c", 2}, {"f", 2}, {"X", 2}};
    EXPECT_EQ(analyzer->identifiers, expected);
}

TEST_F(CollectorTest, ParenthesisCutsAClosedDisabledBranch)
{
    analyzer->GetMacroTable().Add("X", MacroEntry{"1", 1, 0, false, false});
    EXPECT_TRUE(Parenthesis("\n#if X\nb\n#else\nc\n#endif\n)"));
    EXPECT_EQ(text, "(b)");
}

TEST_F(CollectorTest, DeepNestingNeedsNoCallStack)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "(a";
    // One ')' for each "(a" and one more for the '(' that counts as already read.
    deep += std::string(200000, ')') + ")";
    EXPECT_TRUE(Parenthesis(deep));
    // The outer '(' is 1, each of the 200000 levels adds '(', 'a' and ')', and the last ')' is 1:
    // 600002 characters.
    EXPECT_EQ(text.size(), 1 + 200000 * 3 + 1u);
    EXPECT_EQ(text.substr(0, 5), "((a(a");

    // Cut off at every level: each failing level hands its text on without '('.
    EXPECT_TRUE(Parenthesis(deep.substr(0, 2 * 200000)));
    EXPECT_TRUE(eof);
    EXPECT_EQ(text.substr(0, 4), "((aa");
}

TEST_F(CollectorTest, ReturnStatementTextAndCalls)
{
    EXPECT_TRUE(Return(" a ? f(x) : g (y);"));
    EXPECT_EQ(text, "a?f(x):g(y)");
    // A call is listed by name with empty brackets when it is the value of a branch. A call
    // followed by a member access, reached through a pointer or dereferenced is not listed, as the
    // next cases show.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"f()", "g()"}));

    EXPECT_TRUE(Return(" f(x).y;"));
    EXPECT_EQ(text, "f(x).y");
    EXPECT_TRUE(Calls().empty());

    EXPECT_TRUE(Return(" p->f(x);"));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Return(" *(g(x));"));
    EXPECT_TRUE(Calls().empty());

    EXPECT_TRUE(Return(" a\n+ b;"));
    EXPECT_EQ(text, "a+b");
}

// The semicolons within "({ ... })" do not end the statement; the one after it does. The inner
// braces go through PushBlock and PopBlock once each, and the two collected strings differ in
// spacing.
TEST_F(CollectorTest, ReturnStatementExpressionKeepsInnerSemicolons)
{
    EXPECT_TRUE(Return(" ({ int v = f(); v; });"));
    EXPECT_EQ(text, "({int v=f();v;})");
    EXPECT_EQ(info.m_gccStatement, "int v =f();v;");
    EXPECT_EQ(analyzer->pushes, std::vector<int>{1});
    EXPECT_EQ(analyzer->pops, std::vector<int>{1});
}

// A surplus ')' and a missing ';' both return false; only eof tells them apart.
TEST_F(CollectorTest, ReturnStatementFailures)
{
    EXPECT_FALSE(Return(" a);"));
    EXPECT_FALSE(eof);
    EXPECT_FALSE(Return(" a + b"));
    EXPECT_TRUE(eof);
}

}  // namespace

namespace {

// Starts a collector inside a conditional branch that was opened before its text began.
class CollectorIfdefTest : public CollectorTest {
protected:
    // Files a directive as the scanner's directive token would.
    void Directive(const std::string& text, int line)
    {
        std::string keyword;
        IfdefStatus* status = nullptr;
        analyzer->CheckIfdef(text, line, keyword, 0, status);
    }
};

TEST_F(CollectorIfdefTest, DisabledStretchWithoutItsEndifStays)
{
    analyzer->GetMacroTable().Add("X", MacroEntry{"1", 1, 0, false, false});
    Directive("#if X", 1);
    // The #else switches the branch off, but no #endif arrives before the ')', so "b" is not cut
    // out.
    EXPECT_TRUE(Parenthesis("a,\n#else\nb)"));
    EXPECT_EQ(text, "(a,b)");
}

TEST_F(CollectorIfdefTest, UndecidedBranchInsideIsReported)
{
    EXPECT_TRUE(Parenthesis("a,\n#ifdef\nb\n#endif\n)"));
    EXPECT_EQ(text, "(a,)");  // an undecided #ifdef counts as off
    ASSERT_EQ(analyzer->ifdefFuncTypes.size(), 1u);
    EXPECT_EQ(analyzer->ifdefFuncTypes[0].first, 2);

    // The list still holds the report from the first half, which would make the emptiness check
    // fail.
    analyzer->ifdefFuncTypes.clear();
    EXPECT_TRUE(Parenthesis("a,\n#if 1\nb\n#endif\n)"));
    EXPECT_TRUE(analyzer->ifdefFuncTypes.empty());
}

TEST_F(CollectorIfdefTest, ReturnInsideBranches)
{
    struct Case {
        const char* directive;
        bool elseBranch;
        bool read;
    };
    // Only a branch known to be off stops the return from being read. A missing condition or an
    // unknown name lets it through, unlike the undecided #ifdef inside a parenthesis, whose text
    // is dropped.
    const Case cases[] = {
        {"#if 0", false, false},
        {"#if 0", true, true},
        {"#if 1", false, true},
        {"#if", false, true},
        {"#ifdef UNKNOWN_NAME", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directive) + (c.elseBranch ? " #else" : ""));
        // Run again for each case to get a fresh analyser; otherwise the directives of earlier
        // cases would still be open.
        SetUp();
        Directive(c.directive, 1);
        if (c.elseBranch)
            Directive("#else", 2);
        EXPECT_EQ(Return(" x;"), c.read);
        EXPECT_EQ(text, c.read ? "x" : "");
    }
}

}  // namespace

namespace {

TEST(CollectorProgram, MacrosInArgumentsAndReturnsReachTheFunctionLine)
{
    sstest::TempDir dir;
    const std::string macros = dir.Write("m.macro", "LIMIT,10,0,0\n");
    const std::string source =
        dir.Write("mu.c", "int f(int n)\n{\n  g(LIMIT, n);\n  return n + LIMIT;\n}\nint h(void) { return LIMIT; }\n");
    const auto r = sstest::RunSourceScan({"sourcescan", "-macro", macros, source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "F,\"int f(int n)\",1,0,2,0,5,0,,\"LIMIT:3,LIMIT:4\"\n"
                     "F,\"int h(void)\",6,0,6,12,6,28,,\"LIMIT:6\"\n");
}

}  // namespace
