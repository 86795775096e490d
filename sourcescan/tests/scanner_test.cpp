/*
 * Feeds byte strings to the scanner and checks the tokens, positions and comment records that come
 * out, then the LexicalAnalyze readers one by one, and last the whole program on real files. The
 * scanner reports through globals such as token_text, token_location and yylineno, and works on
 * the analyzer in g_currentAnalyzer, so the fixture sets these up and copies each token at once.
 * Stubs can replace the readers that run ahead after a parenthesis or a return, so that the tests
 * choose their results. Input goes through a temporary file, since the scanner reads from a FILE.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "grammar_seam.h"
#include "lexical_analyze.h"
#include "scanner.h"
#include "scanner_tokens.h"
#include "source_scan.h"
#include "test_helpers.h"

namespace {

struct Token {
    int code;
    std::string text;
    TokenPosition at;
    int line;
};

bool SameTokens(const std::vector<Token>& a, const std::vector<Token>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Every field takes part, so two inputs count as equal only if positions and line numbers
        // agree too.
        const auto key = [](const Token& t) {
            return std::make_tuple(t.code, t.text, t.at.first_line, t.at.first_column, t.at.last_line,
                                   t.at.last_column, t.line);
        };
        if (key(a[i]) != key(b[i]))
            return false;
    }
    return true;
}

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sstest::ResetGlobals();
        analyzer = std::make_unique<SourceScanExpress>(&option, 0);
        // The scanner looks up macros and block state in this analyzer and stores comments in it,
        // so it must be set before the first token is read.
        g_currentAnalyzer = analyzer.get();
    }
    void TearDown() override
    {
        Close();
        // Stubs refer to local variables of the test that set them and must not stay behind for
        // the next one.
        SetParenthesisStubForTest(nullptr);
        SetReturnStatementStubForTest(nullptr);
        analyzer.reset();
    }

    void Open(const std::string& bytes)
    {
        // A test may scan several inputs in a row; the former file is given back first.
        Close();
        file = std::tmpfile();
        // Written by length, so NUL bytes in the input reach the file.
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Needed between writing and reading, and puts the reader at the first byte.
        std::rewind(file);
        // Set by hand so that each input counts its lines from 1 again.
        yylineno = 1;
        SetScannerInput(file);
    }
    void Close()
    {
        if (!file)
            return;
        // The scanner lets go of the file before it is closed; otherwise it would hold a dead
        // pointer.
        SetScannerInput(nullptr);
        std::fclose(file);
        file = nullptr;
    }

    std::vector<Token> Scan(const std::string& bytes)
    {
        Open(bytes);
        std::vector<Token> tokens;
        // The bound stops the test if the scanner never reports the end with 0. It must stay above
        // the largest input, which gives 12000 tokens.
        for (int guard = 0; guard < 100000; ++guard) {
            const int code = ScanToken();
            if (code == 0)
                break;
            tokens.push_back({code, token_text, token_location, yylineno});
        }
        return tokens;
    }
    std::vector<int> Codes(const std::string& bytes)
    {
        std::vector<int> codes;
        for (const Token& t : Scan(bytes))
            codes.push_back(t.code);
        return codes;
    }
    // What the reader left: the rest of the input.
    std::string Rest()
    {
        std::string rest;
        // Goes through the scanner, so characters it has buffered or pushed back are seen too. 0
        // means the end, hence a NUL byte would also stop the loop.
        for (int c = ScanInput(); c != 0; c = ScanInput())
            rest.push_back(static_cast<char>(c));
        return rest;
    }

    Option option;
    std::unique_ptr<SourceScanExpress> analyzer;
    std::FILE* file = nullptr;
};

TEST_F(ScannerTest, NumbersAndSuffixes)
{
    const std::vector<Token> t = Scan("0 00 018 0x1F 1. .5 1e5 1.5f 1i64 1f 10UL 1.5i 2E-3L");
    // An 8 keeps 018 from being octal, and a lone 0 is a plain digit. The i suffix is taken
    // without its width, so 1i64 splits into 1i and 64; an f belongs to a number only after a
    // fraction, so 1f gives a digit and an identifier.
    const std::vector<std::pair<int, std::string>> expected = {
        {DIGIT, "0"},    {OCT, "00"},  {DIGIT, "018"},      {HEX, "0x1F"},    {FLOAT, "1."},
        {FLOAT, ".5"},   {FLOAT, "1e5"}, {FLOAT, "1.5f"},   {DIGIT, "1i"},    {DIGIT, "64"},
        {DIGIT, "1"},    {IDENTIFIER, "f"}, {DIGIT, "10UL"}, {FLOAT, "1.5i"}, {FLOAT, "2E-3L"}};
    ASSERT_EQ(t.size(), expected.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].code, expected[i].first) << i;
        EXPECT_EQ(t[i].text, expected[i].second) << i;
    }
}

TEST_F(ScannerTest, OperatorsAndKeywords)
{
    // Many two-character operators arrive as two single codes, while == and << have codes of their
    // own, so === is EQUAL followed by '='. The digraph <% shares the code of {, but %> does not
    // share that of }. Keywords need the whole word in the right case: iffy and If are
    // identifiers. The bytes of the last row give no token at all.
    const struct {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"!=", {'!', '='}},
        {"<=", {'<', '='}},
        {">=", {'>', '='}},
        {"&&", {'&', '&'}},
        {"||", {'|', '|'}},
        {"+=", {'+', '='}},
        {"===", {EQUAL, '='}},
        {"<<=", {SHIFT_LEFT, '='}},
        {">>", {SHIFT_RIGHT}},
        {"<% %>", {BLOCK_BEGIN, DIGRAPH_RBRACE}},
        {"<: :>", {DIGRAPH_LBRACKET, DIGRAPH_RBRACKET}},
        {"{ } ; : ::", {BLOCK_BEGIN, BLOCK_END, SEMICOLON, COLON, CLASS_PUNCTUATION}},
        {"=> -> ... . ++ --", {LAMBDA_ARROW, ARROW, OMISSION, DOT, PLUSPLUS, MINUSMINUS}},
        {"[[ ]] [ ] ) $ ? ~ ^ %", {ATTRIBUTE_BEGIN, ATTRIBUTE_END, '[', ']', ')', '$', '?', '~', '^', '%'}},
        {"if while for switch case else do default goto break extern",
         {IF, WHILE, FOR, SWITCH, CASE, ELSE, DO, DEFAULT, GOTO, BREAK, EXTERN}},
        {"typedef enum export sizeof template class interface delegate event",
         {TYPEDEF, ENUM, EXPORT, SIZEOF, TEMPLATE, CLASS, INTERFACE, DELEGATE, EVENT}},
        {"internal abstract async override readonly sealed unsafe volatile partial static const",
         {INTERNAL, ABSTRACT, ASYNC, OVERRIDE, READONLY, SEALED, UNSAFE, VOLATILE, PARTIAL, STATIC, CONST}},
        {"public protected private operator namespace using typename catch friend throw try final",
         {PUBLIC, PROTECTED, PRIVATE, OPERATOR, NAMESPACE, USING, TYPENAME, CATCH, FRIEND, THROW, TRY, FINAL}},
        {"new virtual struct union asm __asm __attribute__",
         {NEW, VIRTUAL, STRUCT, UNION, ASM, ASM, ATTRIBUTE}},
        {"iffy If if_x $a _ x", {IDENTIFIER, IDENTIFIER, IDENTIFIER, IDENTIFIER, IDENTIFIER, IDENTIFIER}},
        {"@ ` \\ \x01 \xff \f\v", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Codes(c.text), c.codes) << c.text;
}

TEST_F(ScannerTest, BackslashJoinsIdentifiersAndOnlyReturnLineEndReadsAhead)
{
    int calls = 0;
    SetReturnStatementStubForTest([&] {
        ++calls;
        return ReturnResult{true, "return x;", false};
    });
    // The backslash counts as part of a word, so return\x is one identifier and the stub is not
    // called. Directly before a line end it does not, and the word is a true return.
    std::vector<Token> t = Scan("a\\b if\\ return\\x");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "a\\b");
    EXPECT_EQ(t[1].text, "if\\");
    EXPECT_EQ(t[2].text, "return\\x");
    EXPECT_EQ(t[2].code, IDENTIFIER);
    EXPECT_EQ(calls, 0);

    t = Scan("return\\\n");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].code, RETURN);
    EXPECT_EQ(t[0].text, "return x;");
    EXPECT_EQ(calls, 1);

    // The stub reads nothing from the input, so tokens for the rest of the statement follow; the
    // first is what matters.
    t = Scan("return 1;");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].code, RETURN);
    EXPECT_EQ(calls, 2);

    // A failed read gives ASM_RETURN. If the result also reports the end of input, as in the next
    // stub, the scan stops and the x is never returned.
    SetReturnStatementStubForTest([] { return ReturnResult{false, "", false}; });
    EXPECT_EQ(Codes("return"), std::vector<int>{ASM_RETURN});
    SetReturnStatementStubForTest([] { return ReturnResult{false, "", true}; });
    EXPECT_EQ(Codes("return x"), std::vector<int>{});
}

TEST_F(ScannerTest, MacroIdentifiersAreLookedUpAtTheirLine)
{
    MacroEntry e;
    e.definition = "1";
    e.firstLine = 2;
    analyzer->GetMacroTable().Add("FOO", e);
    EXPECT_EQ(Codes("FOO\nFOO"), (std::vector<int>{IDENTIFIER, MACRO}));
}

TEST_F(ScannerTest, DirectivesAndPragmas)
{
    std::vector<Token> t = Scan("# pragma x\n#ifdef A\n#  else\n#elif B\n#endif\n#if X\n#ifndef Y\n#define Z 1\n");
    const std::vector<int> codes = {DIRECTIVE,       DIRECTIVE_IFDEF, DIRECTIVE_ELSE,   DIRECTIVE_ELIF,
                                    DIRECTIVE_ENDIF, DIRECTIVE_IF,    DIRECTIVE_IFNDEF, DIRECTIVE};
    ASSERT_EQ(t.size(), codes.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i].code, codes[i]) << i;
    EXPECT_EQ(t[0].text, "# pragma x");
    EXPECT_EQ(t[7].text, "#define Z 1");
    EXPECT_EQ(directive_lineno, 8);

    EXPECT_EQ(Codes("#pragma asm\n"), std::vector<int>{PRAGMA_ASM});
    EXPECT_EQ(Codes("#pragma endasm\n"), std::vector<int>{PRAGMA_ENDASM});
    EXPECT_EQ(Codes("#pragma foo asm\n"), std::vector<int>{PRAGMA});
    t = Scan("#pragma inline_asm(f1, f2)\nx");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].code, PRAGMA_INLINE_ASM);
    EXPECT_EQ(analyzer->GetInlineAsmFunctions(), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(t[1].at.first_line, 2);
    // The end of input inside a pragma line ends the scan.
    EXPECT_EQ(Codes("#pragma asm"), std::vector<int>{});
}

TEST_F(ScannerTest, ParenthesisReadAheadResults)
{
    const struct {
        ParenthesisResult result;
        int code;
    } cases[] = {
        {{true, "(a)", false, false, 0}, PARENTHESIS},
        {{true, "((a))", false, true, 0}, DOUBLE_PARENTHESIS},
        {{false, "", true, false, 0}, 0},
        {{false, "", false, false, 0}, ASM_SKIP},
        {{false, "", false, false, 1}, DIRECTIVE},
        {{false, "", false, false, 2}, DIRECTIVE_IFDEF},
        {{false, "", false, false, 7}, DIRECTIVE_ENDIF},
        {{false, "", false, false, 9}, PARENTHESIS_NOEND},
    };
    for (const auto& c : cases) {
        SetParenthesisStubForTest([&] { return c.result; });
        const std::vector<Token> t = Scan("(");
        if (c.code == 0) {
            EXPECT_TRUE(t.empty());
            continue;
        }
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].code, c.code);
        // A read that failed must leave the token text empty.
        EXPECT_EQ(t[0].text, c.result.ok ? c.result.text : "");
    }
}

TEST_F(ScannerTest, NothingIsReadAheadInAsmCode)
{
    int calls = 0;
    SetParenthesisStubForTest([&] {
        ++calls;
        return ParenthesisResult{};
    });
    SetReturnStatementStubForTest([&] {
        ++calls;
        return ReturnResult{true, "r", false};
    });
    BlockInfo asmBlock;
    asmBlock.m_type = 12;
    analyzer->GetBlockInfo().push_back(asmBlock);
    // The asm block is not on top of the stack but one below, under an ordinary block.
    analyzer->GetBlockInfo().push_back(BlockInfo());
    std::vector<Token> t = Scan("#\nreturn\n(\n");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].code, ASM_SKIP);
    EXPECT_EQ(t[1].code, ASM_RETURN);
    EXPECT_EQ(t[2].code, ASM_SKIP);
    EXPECT_EQ(calls, 0);

    analyzer->GetBlockInfo().clear();
    analyzer->SetInPragmaAsm(true);
    EXPECT_EQ(Codes("# return ("), (std::vector<int>{ASM_SKIP, ASM_RETURN, ASM_SKIP}));
    EXPECT_EQ(calls, 0);
    // Pragmas and literals are read even there.
    EXPECT_EQ(Codes("#pragma endasm\n\"s\""), (std::vector<int>{PRAGMA_ENDASM, QUATED_STRING}));
}

TEST_F(ScannerTest, LiteralsAndRawStrings)
{
    // Quoted literals lose their quotes but keep escapes unresolved, while a raw string keeps its
    // R, delimiters and parentheses. The first ')' does not end R"x(a)b)x" because no x" follows
    // it. An R at the end of a word starts no raw string.
    std::vector<Token> t = Scan("\"a\\\"b\" 'c' R\"x(a)b)x\" R\"(q)\" xR");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].code, QUATED_STRING);
    EXPECT_EQ(t[0].text, "a\\\"b");
    EXPECT_EQ(t[1].code, SINGLE_QUATED_STRING);
    EXPECT_EQ(t[1].text, "c");
    EXPECT_EQ(t[2].code, RAW_STRING);
    EXPECT_EQ(t[2].text, "R\"x(a)b)x\"");
    EXPECT_EQ(t[3].text, "R\"(q)\"");
    EXPECT_EQ(t[4].code, IDENTIFIER);

    // A literal that is never closed gives no token, and the scanner goes on returning 0 after
    // that.
    t = Scan("a \"abc");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(IsScannerInputAtEnd());
    EXPECT_EQ(ScanToken(), 0);
    EXPECT_EQ(Codes("'x"), std::vector<int>{});
}

TEST_F(ScannerTest, TokenPositions)
{
    const std::vector<Token> t = Scan("ab  c\n  \"s\nt\" d");
    ASSERT_EQ(t.size(), 4u);
    const auto at = [](const Token& x) {
        return std::make_tuple(x.at.first_line, x.at.first_column, x.at.last_line, x.at.last_column);
    };
    EXPECT_EQ(at(t[0]), std::make_tuple(1, 1, 1, 3));
    EXPECT_EQ(at(t[1]), std::make_tuple(1, 5, 1, 6));
    EXPECT_EQ(at(t[2]), std::make_tuple(2, 3, 3, 3));
    EXPECT_EQ(at(t[3]), std::make_tuple(3, 4, 3, 5));
    EXPECT_EQ(t[3].line, 3);
}

TEST_F(ScannerTest, LineEndsGiveTheSameTokens)
{
    const std::string lf =
        "int f(void)\n{\n  /* a\n  b */ return 1; // c\n}\n#if X \\\n  && Y\nchar *s = \"a\\\nb\";\n";
    std::string crlf;
    std::string cr;
    // Only the line ends differ between the three inputs. A CR LF pair must count as one end and
    // one character, or the lines and columns would drift apart.
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const std::vector<Token> expected = Scan(lf);
    // A copy, not a reference: the next scans add to the same list, which is also why it is
    // cleared for each variant.
    const std::vector<CommentRecord> comments = analyzer->GetCommentRecords();
    ASSERT_GT(expected.size(), 8u);
    for (const std::string& variant : {crlf, cr}) {
        analyzer->GetCommentRecords().clear();
        EXPECT_TRUE(SameTokens(Scan(variant), expected));
        ASSERT_EQ(analyzer->GetCommentRecords().size(), comments.size());
        for (std::size_t i = 0; i < comments.size(); ++i) {
            EXPECT_EQ(analyzer->GetCommentRecords()[i].endLine, comments[i].endLine);
            EXPECT_EQ(analyzer->GetCommentRecords()[i].endColumn, comments[i].endColumn);
        }
    }
}

TEST_F(ScannerTest, LongFilesGiveTheSameTokensWithEveryLineEnd)
{
    std::string lf;
    // Each round gives four tokens and two lines. The whole text is far longer than the 8192-byte
    // chunk, so chunk borders fall in many different places of the pattern.
    for (int i = 0; i < 3000; ++i)
        lf += "x" + std::to_string(i) + " = 'c'; /* \n */ // t\n";
    std::string crlf;
    std::string cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const std::vector<Token> expected = Scan(lf);
    ASSERT_EQ(expected.size(), 3000u * 4);
    EXPECT_EQ(expected.back().line, 2 * 2999 + 1);  // each comment spans two lines
    EXPECT_TRUE(SameTokens(Scan(crlf), expected));
    EXPECT_TRUE(SameTokens(Scan(cr), expected));
}

TEST_F(ScannerTest, CrLfSplitAcrossReadChunks)
{
    // The CR is byte 8192 of the file, the end of the first read.
    std::string head;
    // Seven bytes a round fill the head to 8190, and resize adds one x to make 8191. The line end
    // that follows starts at byte 8192, so a CR there is parted from its LF by the end of the
    // chunk.
    while (head.size() < 8191 - 7)
        head += "a bb c\n";
    head.resize(8191, 'x');
    const std::string tail = "y z;\n// end\n";
    const std::vector<Token> lf = Scan(head + "\n" + tail);
    const std::vector<Token> split = Scan(head + "\r\n" + tail);
    EXPECT_TRUE(SameTokens(split, lf));
    EXPECT_TRUE(SameTokens(Scan(head + "\r" + tail), lf));
    ASSERT_FALSE(lf.empty());
    EXPECT_EQ(lf.back().line, 1 + static_cast<int>(std::count(head.begin(), head.end(), '\n')) + 1);
}

TEST_F(ScannerTest, CommentRecordsAndTheirSameLineFlag)
{
    Scan("a; // c /* d */\n/* x */ b: /* y */ /* z */\n/**/");
    const std::vector<CommentRecord>& c = analyzer->GetCommentRecords();
    ASSERT_EQ(c.size(), 5u);
    const auto rec = [](const CommentRecord& r) {
        return std::make_tuple(r.beginLine, r.beginColumn, r.endLine, r.endColumn, r.flag);
    };
    EXPECT_EQ(rec(c[0]), std::make_tuple(1, 4, 1, 15, uint8_t{1}));
    EXPECT_EQ(rec(c[1]), std::make_tuple(2, 1, 2, 7, uint8_t{0}));
    EXPECT_EQ(rec(c[2]), std::make_tuple(2, 12, 2, 18, uint8_t{1}));
    EXPECT_EQ(rec(c[3]), std::make_tuple(2, 20, 2, 26, uint8_t{0}));
    EXPECT_EQ(rec(c[4]), std::make_tuple(3, 1, 3, 4, uint8_t{0}));
    // A comment that takes the flag also clears the remembered code line, which is how the one
    // after it gets 0.
    EXPECT_EQ(last_code_lineno, 0);
}

TEST_F(ScannerTest, UnreadableInputEndsTheProcessWithTheScannerMessage)
{
    // The scanner ends the process, so the statements run in a child. A directory can be opened
    // for reading on Linux, but the first read from it fails.
    EXPECT_EXIT(
        {
            std::FILE* dir = std::fopen("/tmp", "r");
            SetScannerInput(dir);
            ScanToken();
        },
        ::testing::ExitedWithCode(2), "input in flex scanner failed");
}

TEST_F(ScannerTest, PushingBackTooMuchEndsTheProcess)
{
    // Far more characters go back than were read, so the room in front of the buffer runs out.
    // This too ends the process and needs a child.
    EXPECT_EXIT(
        {
            Open("ab");
            ScanInput();
            for (int i = 0; i < 100000; ++i)
                ScanUnput('x');
        },
        ::testing::ExitedWithCode(2), "flex scanner push-back overflow");
}

TEST_F(ScannerTest, PushedBackLineEndsAreUncounted)
{
    Open("a\nb");
    EXPECT_EQ(ReadChar(), 'a');
    EXPECT_EQ(readahead_column, 1);
    EXPECT_EQ(ReadChar(), '\n');
    EXPECT_EQ(yylineno, 2);
    EXPECT_EQ(readahead_column, 0);
    // Giving back a line end must restore the column as well as the line: the column returns to 1,
    // its value after the a.
    UnreadChar('\n');
    EXPECT_EQ(yylineno, 1);
    EXPECT_EQ(readahead_column, 1);
    EXPECT_EQ(Rest(), "\nb");
    // The end is reported again on each further call, not just once.
    EXPECT_EQ(ScanInput(), 0);
    EXPECT_EQ(ScanInput(), 0);
}

// ---- readers

TEST_F(ScannerTest, DirectiveReader)
{
    LexicalAnalyze& lex = analyzer->GetLexicalAnalyze();
    // The input starts behind the '#', which the reader puts back in front of the text. A
    // backslash continues the line even with blanks behind it, and so does a block comment that is
    // still open, but a line comment does not. The line end that closes the directive is consumed
    // and left out of the text, and the end of input closes it as well.
    const struct {
        const char* input;
        int kind;
        const char* text;
        const char* rest;
    } cases[] = {
        {" if defined(A) /* ( */\nx", 4, "# if defined(A) /* ( */", "x"},
        {"define X \\\n Y\nz", 1, "#define X \\\n Y", "z"},
        {"define X \\  \t\n Y\nz", 1, "#define X \\  \t\n Y", "z"},
        {"if A /* multi\n line */ && B\nz", 4, "#if A /* multi\n line */ && B", "z"},
        {"ifdef A // c \nz", 2, "#ifdef A // c ", "z"},
        {"endif", 7, "#endif", ""},
        {"elif(1)\n", 6, "#elif(1)", ""},
        {"else\n", 5, "#else", ""},
        {"ifndef X\n", 3, "#ifndef X", ""},
        {"pragma once\n", 1, "#pragma once", ""},
        {"\n", 1, "#", ""},
    };
    for (const auto& c : cases) {
        Open(c.input);
        std::string text;
        TokenPosition pos;
        EXPECT_EQ(lex.GetDirective(text, pos, 0), c.kind) << c.input;
        EXPECT_EQ(text, c.text) << c.input;
        EXPECT_EQ(Rest(), c.rest) << c.input;
    }
    // Called with 1 instead of 0, the reader throws on a ')' that has no '(' within the directive.
    Open(" if X)\n");
    std::string text;
    TokenPosition pos;
    EXPECT_THROW(lex.GetDirective(text, pos, 1), LexicalAnalyze::eExcept);
}

TEST_F(ScannerTest, LiteralReaders)
{
    LexicalAnalyze& lex = analyzer->GetLexicalAnalyze();
    // The opening quote counts as read already. Line ends are dropped from the body, with or
    // without a backslash in front, while other escapes stay as written. The end of input or a NUL
    // byte makes the read fail.
    const struct {
        int charCode;
        std::string input;
        bool ok;
        std::string body;
        std::string rest;
    } strings[] = {
        {0, "ab\"cd", true, "ab", "cd"},
        {0, "a\\\"b\"", true, "a\\\"b", ""},
        {0, "ab\\\ncd\"", true, "abcd", ""},
        {0, "ab\ncd\"", true, "abcd", ""},
        {0, "abc", false, "abc", ""},
        {0, std::string("ab\0cd\"", 6), false, "ab", "cd\""},
        // Shift-JIS: 0x95 0x5C is one character; its second byte is no escape.
        {1, "\x95\\\"rest", true, "\x95\\", "rest"},
        {0, "\x95\\\"rest\"", true, "\x95\\\"rest", ""},
        // JIS: the quote 0x22 inside double-byte text is part of a character.
        {2, "\x1b$B\x22\x21\x1b(B\"x", true, "\x1b$B\x22\x21\x1b(B", "x"},
        {0, "\x1b$B\x22\x21\x1b(B\"x", true, "\x1b$B", "\x21\x1b(B\"x"},
    };
    for (const auto& c : strings) {
        Open(c.input);
        std::string body;
        TokenPosition pos;
        EXPECT_EQ(lex.GetDoubleQuoteString(c.charCode, body, pos), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(body, c.body) << c.input;
        }
        // Checked after a failure too: the NUL byte is used up, and what comes behind it is still
        // there to be read.
        EXPECT_EQ(Rest(), c.rest) << c.input;
    }
    const struct {
        std::string input;
        bool ok;
        std::string body;
    } chars[] = {
        {"a'", true, "a"}, {"\\''", true, "\\'"}, {"a\\\nb'", true, "ab"}, {"ab", false, ""},
        {std::string("a\0'", 3), false, ""},
    };
    for (const auto& c : chars) {
        Open(c.input);
        std::string body;
        TokenPosition pos;
        EXPECT_EQ(lex.GetSingleQuoteString(body, pos), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(body, c.body) << c.input;
        }
    }
    // A ')' ends the string only with the full delimiter and a quote behind it. In ab(x)a)ab" the
    // first ')' is followed by an a that looks like the start of the delimiter; when the match
    // fails, both belong to the body. Unlike the other readers, this one succeeds at the end of
    // input and returns what it has.
    const struct {
        std::string input;
        std::string delimiter;
        std::string body;
        std::string rest;
    } raws[] = {
        {"x(a)b)x\"rest", "x", "a)b", "rest"},
        {"(a)\"", "", "a", ""},
        {"d(a\nb)d\"", "d", "ab", ""},
        {"ab(x))ab\"", "ab", "x)", ""},
        {"ab(x)a)ab\"", "ab", "x)a", ""},
        {"q(open", "q", "open", ""},
    };
    for (const auto& c : raws) {
        Open(c.input);
        std::string body;
        std::string delimiter;
        TokenPosition pos;
        EXPECT_TRUE(lex.GetRawString(body, delimiter, pos)) << c.input;
        EXPECT_EQ(delimiter, c.delimiter) << c.input;
        EXPECT_EQ(body, c.body) << c.input;
        EXPECT_EQ(Rest(), c.rest) << c.input;
    }
}

TEST_F(ScannerTest, CommentAndInlineAsmReaders)
{
    LexicalAnalyze& lex = analyzer->GetLexicalAnalyze();
    std::vector<CommentRecord> comments;
    Open("*/x");
    // Old text shows that the reader clears the string even when the comment is empty.
    std::string text = "stale";
    bool end = false;
    TokenPosition pos;
    EXPECT_TRUE(lex.GetCComment(end, pos, comments, 0, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(comments.size(), 1u);
    EXPECT_EQ(Rest(), "x");
    // The NUL byte stops the comment before it closes: the end is reported, and no record is added
    // to the one already there.
    Open(std::string(" a \0 */", 7));
    EXPECT_FALSE(lex.GetCComment(end, pos, comments, 0, text));
    EXPECT_TRUE(end);
    EXPECT_EQ(comments.size(), 1u);

    // The kind is 1 for asm, 2 for endasm and 3 for inline_asm, whose argument list is returned as
    // text. The word must match in full and come first; otherwise the kind is 0 and the text keeps
    // its leading blank.
    const struct {
        const char* input;
        int kind;
        const char* text;
    } asms[] = {
        {" endasm\n", 2, ""},
        {" asm\n", 1, ""},
        {" inline_asm(f1, f2)\n", 3, "(f1, f2)"},
        {" foo asm\n", 0, " foo asm"},
        {" asmx\n", 0, " asmx"},
    };
    for (const auto& c : asms) {
        Open(c.input);
        std::string t;
        bool e = false;
        TokenPosition p;
        EXPECT_EQ(lex.GetInlineAsmDirective(e, p, t), c.kind) << c.input;
        EXPECT_EQ(t, c.text) << c.input;
        EXPECT_FALSE(e);
    }
    // An empty name between commas is kept. The blank after a comma is dropped, while those after
    // the opening or before the closing parenthesis stay. A name stops at a parenthesis of its
    // own, so g(int) gives g.
    const struct {
        const char* text;
        std::vector<std::string> names;
    } splits[] = {
        {"(a,,b)", {"a", "", "b"}},
        {"( f1 )", {" f1 "}},
        {"(f1, f2)", {"f1", "f2"}},
        {"(g(int), h )", {"g", "h "}},
    };
    for (const auto& c : splits) {
        std::vector<std::string> names;
        LexicalAnalyze::SplitInlineAsmNames(c.text, names);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

// ---- the program over real files

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(ScannerProgram, CommentRecordsAndNulBytes)
{
    using namespace std::string_literals;
    sstest::TempDir dir;
    // Printed columns count from 0: a four-character comment runs from 0 to 3. With 8189 x the
    // closing star is byte 8192 and its slash byte 8193, so the end mark is split between two
    // chunks. In the function case ten characters, 9000 letters, a parenthesis and a blank come
    // before the brace, hence column 9012. A line comment cut by a NUL byte is still recorded, a
    // block comment is not.
    const struct {
        std::string source;
        std::string out;
    } cases[] = {
        {"// c", "C,1,0,1,3\n"},
        {"/* x */", "C,1,0,1,6\n"},
        {"a; // c\r\n/* m\r\n */\r\n", "C,1,3,1,6\nC,2,0,3,2\n"},
        // A NUL byte inside a literal or a comment ends the input there.
        {"// before\n\"a\0b\"\n// after\n"s, "C,1,0,1,8\n"},
        {"// before\n/* a \0 */\n// after\n"s, "C,1,0,1,8\n"},
        {"// before\n// a \0 b\n// after\n"s, "C,1,0,1,8\nC,2,0,2,4\n"},
        {"// before\n#define A \0 b\n// after\n"s, "C,1,0,1,8\n"},
        {"/*** x ***/", "C,1,0,1,10\n"},
        // Comments and identifiers that run over the 8192-byte input chunk.
        {"/*" + std::string(9000, 'x') + "*/", "C,1,0,1,9003\n"},
        {"/*" + std::string(8189, 'x') + "*/", "C,1,0,1,8192\n"},
        {"/*\n" + Repeat("ab\n", 4000) + "*/", "C,1,0,4002,1\n"},
        {"int f(int " + std::string(9000, 'a') + ") {\n}\n",
         "F,\"int f(int " + std::string(9000, 'a') + ")\",1,0,1,9012,2,0,,\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.Write("s" + std::to_string(n++) + ".c", c.source);
        const auto r = sstest::RunSourceScan({"sourcescan", path}, {{"QAR_SOURCESCAN_KANJI", "4"}});
        EXPECT_EQ(r.status, 0) << c.source;
        EXPECT_EQ(r.out, c.out) << c.source;
        EXPECT_EQ(r.err, "") << c.source;
    }
}

}  // namespace
