// The statement grammar over real sources: blocks, scopes, C# members, error
// recovery, stack growth and the block-nest error.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include "grammar_state.h"
#include "analyzer_parts.h"
#include "lexical_analyze.h"
#include "scanner.h"
#include "source_scan.h"
#include "test_helpers.h"
#include "tests/support/outside_programs.h"

namespace {

struct Outcome {
    bool ok = false;
    std::string out;
    std::string err;
};

// Runs the analyzer on small sources and hands back its result and both streams. The parser keeps
// state outside the analyzer object, so it is reset before and after each test. The analyzer of
// the latest run stays in a, which lets tests look at its tables after the file has been read.
class Grammar : public ::testing::Test {
protected:
    void SetUp() override
    {
        sstest::ResetGlobals("sourcescan");
        ResetGrammarStateForTest();
        option.m_programName = "sourcescan";
    }
    void TearDown() override
    {
        SetParenthesisStubForTest(nullptr);
        SetReturnStatementStubForTest(nullptr);
        SetFunctionDefineCheckForTest(nullptr);
        ResetGrammarStateForTest();
    }
    // Each call builds a new analyzer and destroys the former one, so references into its tables
    // end with the next call. The language comes from the flag and not from the file extension.
    // The streams are read while the capture is still alive.
    Outcome Analyze(const std::string& source, bool csharp = false, const std::string& name = "x.c")
    {
        option.m_bCSharp = csharp;
        a = std::make_unique<SourceScanExpress>(&option, 4);
        const std::string path = dir.Write(name, source);
        sstest::CaptureStreams capture;
        Outcome r;
        r.ok = a->AnalyzeFile(path, option);
        r.out = capture.Out();
        r.err = capture.Err();
        return r;
    }

    sstest::TempDir dir;
    Option option;
    std::unique_ptr<SourceScanExpress> a;
};

TEST_F(Grammar, EmptyFileAndPlainStatements)
{
    for (const char* source : {"", "int a;\n", "x = 1;\nint a[] = {1, 2};\n", "enum { A, B };\n"}) {
        const Outcome r = Analyze(source);
        EXPECT_TRUE(r.ok) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(r.err, "") << source;
        // The file itself counts as a block, so a size of 1 means that all braces opened have been
        // closed again.
        EXPECT_EQ(a->GetBlockInfo().size(), 1u) << source;
    }
}

TEST_F(Grammar, ExtraClosingBraceIsABlockNestError)
{
    Outcome r = Analyze("}\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sourcescan Error: Block nest mismatched(x.c:1)\n");
    r = Analyze("int a;\n{ }\n}\n");
    EXPECT_EQ(r.err, "sourcescan Error: Block nest mismatched(x.c:3)\n");
}

TEST_F(Grammar, ProgramFailsAndPrintsNothingOnAnExtraBrace)
{
    const std::string path = dir.Write("x.c", "/* c */\n}\n");
    const sstest::RunResult r = sstest::RunSourceScan({"sourcescan", path});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sourcescan Error: Block nest mismatched(x.c:2)\n");
}

TEST_F(Grammar, ClassBlockTextsArePoppedBySemicolonOnly)
{
    Analyze("class A : public B, protected C { };\nclass D { }\n");
    // Class A is followed by ";" and its text is gone; class D ends at its brace, so its text is
    // still on the stack.
    EXPECT_TRUE(a->GetClassBlockBegins() == std::vector<std::string>{"class D{"});
    EXPECT_TRUE(a->GetClassNames().empty());
}

TEST_F(Grammar, ClassHeadsNameTheirBlocks)
{
    // The source stops right after "{" on purpose: the class block stays open and can be examined
    // as the second entry, above the file's own.
    Analyze("class A : public B, protected C {\n");
    ASSERT_EQ(a->GetBlockInfo().size(), 2u);
    // Refers into the current analyzer, so it must not be used after the next Analyze call.
    const BlockInfo& b = a->GetBlockInfo().back();
    EXPECT_EQ(b.m_type, 4);
    EXPECT_EQ(BlockNameOf(b), "A");
    EXPECT_TRUE(b.parentclass == (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(a->GetClassBlockBegins() == std::vector<std::string>{"class A{"});

    Analyze("template <class T> class A<T*> : B {\n");
    ASSERT_EQ(a->GetBlockInfo().size(), 2u);
    EXPECT_EQ(BlockNameOf(a->GetBlockInfo().back()), "A<T*>");
    // The text is rebuilt from tokens, so its blanks differ from the source: "template <class T>"
    // becomes "template< class T>".
    EXPECT_EQ(a->GetBlockInfo().back().templateDef, "template< class T>");
    EXPECT_TRUE(a->GetClassBlockBegins() == std::vector<std::string>{"template< class T>class A<T*> : B{"});
}

TEST_F(Grammar, BlockKindsOfDeclarations)
{
    struct Case {
        const char* source;
        int kind;
        const char* name;
    } cases[] = {
        {"namespace A B {\n", 3, "A"},
        {"extern \"C\" {\n", 6, "extern \"C\""},
        {"enum class E : int {\n", 8, "E"},
        {"enum {\n", 5, ""},
        {"typedef struct {\n", 5, ""},
        {"int a[] = {\n", 10, "int a[]="},
        {"asm {\n", 12, ""},
    };
    for (const Case& c : cases) {
        Analyze(c.source);
        ASSERT_EQ(a->GetBlockInfo().size(), 2u) << c.source;
        EXPECT_EQ(a->GetBlockInfo().back().m_type, c.kind) << c.source;
        EXPECT_EQ(BlockNameOf(a->GetBlockInfo().back()), c.name) << c.source;
    }
    Analyze("typedef struct {\n");
    // The typedef keyword is not part of the stored text.
    EXPECT_TRUE(a->GetClassBlockBegins() == std::vector<std::string>{"struct{"});
}

TEST_F(Grammar, BracesBetweenPragmaAsmLinesOpenAndCloseNothing)
{
    // The closing brace comes first, so if these lines were parsed it would be an extra brace and
    // the run would fail.
    const Outcome r = Analyze("#pragma asm\n}\n{\n#pragma endasm\nint a;\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
}

TEST_F(Grammar, ControlBlocksAreNamedAndRecorded)
{
    SetParenthesisStubForTest([] { return ParenthesisResult{true, "(c)"}; });
    Analyze("{ if ( { } else { } while ( ; switch ( { } do { } }\n");
    const auto& entries = a->GetControlInformation().Records();
    // Records appear in the order in which the blocks were met, and the plain outer brace gets
    // none ahead of the if. The parameter is stored without its parentheses, and the else links
    // back to its if through pPrev.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0]->type, 1);
    EXPECT_EQ(entries[0]->parameter, "c");
    EXPECT_EQ(entries[0]->beginLineNo, 1);
    EXPECT_EQ(entries[1]->type, 3);
    EXPECT_EQ(entries[1]->parameter, "");
    EXPECT_EQ(entries[1]->pPrev, entries[0].get());
    EXPECT_EQ(entries[2]->type, 8);
    EXPECT_EQ(entries[2]->parameter, "c");
    EXPECT_EQ(entries[3]->type, 11);
    EXPECT_EQ(a->GetLastPopBlockName(), "");
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
}

TEST_F(Grammar, StrayTokensAreAbsorbedAndParsingGoesOn)
{
    // The namespace at the end is a probe: its scope record shows that the parser has recovered
    // from the stray tokens and that the line count is still right.
    const Outcome r = Analyze("] ;\n] ] ) ;\nnamespace A { }\n", true, "x.cs");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "S,A,N,3\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Grammar, CSharpScopesAndMembers)
{
    const Outcome r = Analyze(
        "namespace N {\n"
        "  class C : B {\n"
        "    int x = 1;\n"
        "    int P { get; set; }\n"
        "    int this[int i] { get { return 0; } }\n"
        "    public event D E;\n"
        "  }\n"
        "  interface I {\n"
        "  }\n"
        "}\n"
        "namespace A { namespace B { class C { } } }\n"
        "namespace { class K { } }\n",
        true, "x.cs");
    EXPECT_TRUE(r.ok);
    // Scope records come first, in the order the scopes open, and variable records follow. Nested
    // names are joined with dots, so B inside A is "A.B". The namespace without a name gets no
    // record and adds no prefix, which leaves plain "K". An interface is listed with kind C like a
    // class.
    EXPECT_EQ(r.out,
              "S,N,N,1\nS,N.C,C,2\nS,N.I,C,8\nS,A,N,11\nS,A.B,N,11\nS,A.B.C,C,11\nS,K,C,12\n"
              "V,int N.C::x,F,3\nV,int N.C::P,P,4\nV,int N.C::this[int i],I,5\nV,D N.C::E,E,6\n");
}

TEST_F(Grammar, CSharpDefineIsAMacroFromItsLine)
{
    Analyze("int a;\n#define TRACE\nint a;\n", true, "x.cs");
    EXPECT_FALSE(IsMacroDefinedAt(a->GetMacroTable(), "TRACE", 1));
    EXPECT_TRUE(IsMacroDefinedAt(a->GetMacroTable(), "TRACE", 3));
    // The same text read as C leaves the macro table without the name.
    Analyze("int a;\n#define TRACE\nint a;\n");
    EXPECT_FALSE(IsMacroDefinedAt(a->GetMacroTable(), "TRACE", 3));
}

TEST_F(Grammar, DeepNestingAndLongStatementsGrowTheStacks)
{
    // One hundred thousand open blocks at once, then all closed: the stacks have to grow on the
    // way and be back at the file's own block at the end.
    std::string source(100000, '{');
    source += std::string(100000, '}');
    Outcome r = Analyze(source);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);

    // Nested template arguments nest in the parser itself.
    std::string nested = "x = a";
    for (int i = 0; i < 100000; ++i)
        nested += "<a";
    for (int i = 0; i < 100000; ++i)
        nested += "> ";
    r = Analyze(nested + ";\nnamespace A { }\n", true, "x.cs");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "S,A,N,2\n");

    // Length without nesting: four characters are added at a time until the statement reaches
    // 1048576. The namespace on the next line shows that parsing went on correctly afterwards.
    std::string longStatement = "x = y";
    while (longStatement.size() < (1u << 20))
        longStatement += " + y";
    r = Analyze(longStatement + ";\nnamespace A { }\n", true, "x.cs");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "S,A,N,2\n");
}

// The grammar with stand-ins for the readers and the head check it relies
// on: a parenthesis read whole through the scanner's input, a return
// statement read to its ";", and a head check that takes a text ending in ")"
// (cut after its parameter list) and, where a test allows it, a K&R head
// followed by its parameter declarations.
class FunctionHeads : public Grammar {
protected:
    void SetUp() override
    {
        Grammar::SetUp();
        // The opening parenthesis has been consumed before the call, so the text starts with it
        // and the depth starts at 1. For "a(b)c)" the depth goes 1, 2, 1, 0 and the result is
        // "(a(b)c)". ReadChar gives 0 at the end of input; the result then reports failure and
        // sets its third field.
        SetParenthesisStubForTest([] {
            std::string text = "(";
            int depth = 1;
            for (int c = ReadChar(); c != 0; c = ReadChar()) {
                text.push_back(static_cast<char>(c));
                if (c == '(')
                    ++depth;
                else if (c == ')' && --depth == 0)
                    return ParenthesisResult{true, text};
            }
            return ParenthesisResult{false, text, true};
        });
        // The semicolon is consumed but is not part of the returned text.
        SetReturnStatementStubForTest([] {
            std::string text;
            for (int c = ReadChar(); c != 0 && c != ';'; c = ReadChar())
                text.push_back(static_cast<char>(c));
            return ReturnResult{true, text};
        });
        // A text ending in ";" is either a prototype, reported through emptied when it ends in
        // ");", or a possible K&R head, accepted when the test allows it. Other texts are cut
        // after the first ")": "Foo::Foo() : a(1), b(2)" becomes "Foo::Foo()", which drops the
        // member initializers. A "=" anywhere rules out a function, so initializers such as "int
        // a[] = " are refused.
        SetFunctionDefineCheckForTest([this](std::string& text, bool&, bool& emptied) {
            if (text.empty() || text.find('=') != std::string::npos)
                return false;
            if (text.back() == ';') {
                emptied = text.size() > 2 && text.compare(text.size() - 2, 2, ");") == 0;
                return allowKnr && text.find(')') != std::string::npos;
            }
            const std::size_t close = text.find(')');
            if (close == std::string::npos || text.find('(') > close)
                return false;
            text.resize(close + 1);
            return true;
        });
    }

    // The head check reads this through the fixture on each call, so a test can set it after SetUp
    // has run.
    bool allowKnr = false;
};

TEST_F(FunctionHeads, Goldens)
{
    // A record holds the head, then line and column of the declaration, of "{" and of "}", then
    // the macro use it came from and the macros used inside. Lines count from 1 and columns from
    // 0: in "int f(int a) {" the head is 12 characters long, so the brace is at column 13.
    struct Case {
        const char* source;
        const char* out;
    } cases[] = {
        {"int f(int a) {\n  return a;\n}\n", "F,\"int f(int a)\",1,0,1,13,3,0,,\n"},
        {"Foo::Foo() : a(1), b(2) { }\n", "F,\"Foo::Foo()\",1,0,1,24,1,26,,\n"},
        {"Foo::~Foo() { }\n", "F,\"Foo::~Foo()\",1,0,1,12,1,14,,\n"},
        {"x = {1, 2};\nint a[] = {1, 2};\n", ""},
        {"x = 1;\nint g(void) { }\n", "F,\"int g(void)\",2,0,2,12,2,14,,\n"},
        {"template <class T>\nT max(T a, T b) {\n}\n", "F,\"template< class T> T max(T a, T b)\",1,0,2,16,3,0,,\n"},
        {"int f(void) asm(\"x\") {\n}\nint g(void) { }\n", "F,\"int g(void)\",3,0,3,12,3,14,,\n"},
        {"#pragma asm\nvoid f(void) { }\n#pragma endasm\n", ""},
        {"#ifdef NOT_DEFINED\nint g(void) { }\n#endif\n", "F/,\"int g(void)\",2,0,2,12,2,14,,\n"},
        // A head whose body lies past the end of its branch gets no record.
        {"#if 0\nvoid g(void) {\n#endif\n}\nint k(void) { }\n", "F,\"int k(void)\",5,0,5,12,5,14,,\n"},
        {"#ifdef X\nvoid h(void) {\n#else\n}\n#endif\n", ""},
        // A function not live inside a live one.
        {"int f(void) {\n#if 0\n  int g(void) { }\n#endif\n}\n",
         "F,\"int f(void)\",1,0,1,12,5,0,,\nF/,\"int g(void)\",3,2,3,14,3,16,,\n"},
        {"] ;\nint h(void) { }\n", "F,\"int h(void)\",2,0,2,12,2,14,,\n"},
        {"int f(int c, int d) {\n  if (c) return 1; else if (d) { } else { }\n}\n",
         "F,\"int f(int c, int d)\",1,0,1,20,3,0,,\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = Analyze(c.source);
        EXPECT_TRUE(r.ok) << c.source;
        EXPECT_EQ(r.out, c.out) << c.source;
        EXPECT_EQ(r.err, "") << c.source;
    }
}

TEST_F(FunctionHeads, TwoHeadsInABranchShareOneBody)
{
    const Outcome r = Analyze("#if X\nint f(int a) {\n#else\nint f(long a) {\n#endif\n  a++;\n}\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    // Counting newlines counts records: the two heads must give one between them. Which head is
    // printed is left open here.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.out.rfind("F,", 0), 0u) << r.out;
}

TEST_F(FunctionHeads, KnrHeadKeepsItsFirstLine)
{
    allowKnr = true;
    const Outcome r = Analyze("int f(a, b)\nint a; char *b;\n{ }\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out.rfind("F,\"int f(a, b)", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\",1,0,3,0,3,2,,\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(FunctionHeads, InlineAsmPragmaExcludesTheFunctionButKeepsItsMacroUses)
{
    option.m_macroFile = dir.Write("m.macro", "M,\"1\",1,0\n");
    const Outcome r = Analyze("#pragma inline_asm(f)\nvoid f(void) { M; }\nint g(void) { M; }\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "F,\"int g(void)\",3,0,3,12,3,17,,\"M:3\"\n");
    // The excluded function is kept as a record and collects its macro use; it is left out of the
    // printed output alone.
    ASSERT_EQ(a->GetFunctionRecords().size(), 2u);
    EXPECT_EQ(a->GetFunctionRecords()[0].macroUses.size(), 1u);
    option.m_macroFile.clear();
}

TEST_F(FunctionHeads, MacroUsesInsideTheirLineRange)
{
    option.m_macroFile = dir.Write("m.macro", "M,\"1\",1,6\n");
    const Outcome r = Analyze("void f(void)\n{\n\n\n  M;\n  x;\n  M;\n}\nvoid g(void)\n{\n  M;\n}\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "F,\"void f(void)\",1,0,2,0,8,0,,\"M:5\"\nF,\"void g(void)\",9,0,10,0,12,0,,\n");
    option.m_macroFile.clear();
}

TEST_F(FunctionHeads, CSharpDefineSwitchesBranches)
{
    const Outcome r = Analyze(
        "#define TRACE\n"
        "namespace N {\n"
        "  class C {\n"
        "#if TRACE\n"
        "    void On() { }\n"
        "#endif\n"
        "#if !TRACE\n"
        "    void Off() { }\n"
        "#endif\n"
        "  }\n"
        "}\n",
        true, "x.cs");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "F,\"void N.C::On()\",5,4,5,14,5,16,,\nF/,\"void N.C::Off()\",8,4,8,15,8,17,,\nS,N,N,2\nS,N.C,C,3\n");
}

// A field that ctags does not give keeps its default, so a line or end of 0 means it was absent.
struct CtagsFunction {
    std::string name;
    int line = 0;
    int end = 0;
};

// universal-ctags' functions of one C file: the line of the name and the end line.
std::vector<CtagsFunction> RunCtags(const std::string& path, bool withIf0 = false)
{
    // The extra fields add the line and the end line to each tag, and "-f -" sends the tags to
    // stdout. Without the if0 option ctags passes over code in "#if 0".
    std::vector<std::string> argv{"ctags", "--output-format=json", "--fields=+ne", "--languages=C", "--c-kinds=f"};
    if (withIf0)
        argv.emplace_back("--if0=yes");
    argv.insert(argv.end(), {"-f", "-", path});
    const platform::ProcessResult r = outside::Run(argv);
    std::vector<CtagsFunction> found;
    // A ctags that cannot run gives an empty list, which callers must check, since a loop over no
    // functions would pass without testing anything.
    if (!r.Succeeded())
        return found;
    // The output is one JSON object per line, so three searches per line are enough and no JSON
    // parser is needed.
    std::istringstream in(r.out);
    const std::regex name("\"name\": \"([^\"]+)\"");
    const std::regex line("\"line\": ([0-9]+)");
    const std::regex end("\"end\": ([0-9]+)");
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        CtagsFunction f;
        if (std::regex_search(text, m, name))
            f.name = m[1];
        if (std::regex_search(text, m, line))
            f.line = std::stoi(m[1]);
        if (std::regex_search(text, m, end))
            f.end = std::stoi(m[1]);
        found.push_back(f);
    }
    return found;
}

// ctags gives the line of the name, SourceScan where the declaration begins,
// its "{" and its "}": a function is found when an F line holds the name
// before "(", begins at or before the name's line, opens at or after it and
// ends on ctags' end line.
TEST_F(FunctionHeads, FunctionsAgreeWithCtags)
{
    const std::string path = sstest::Fixture("grammar/functions.c");
    const std::vector<CtagsFunction> expected = RunCtags(path);
    ASSERT_EQ(expected.size(), 5u) << "universal-ctags is needed for this test";
    const Outcome r = Analyze(sstest::ReadAll(path));
    ASSERT_TRUE(r.ok) << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);)
        if (l.rfind("F,", 0) == 0)
            lines.push_back(l);
    const std::regex record("F,\"([^\"]*)\",([0-9]+),[0-9]+,([0-9]+),[0-9]+,([0-9]+),[0-9]+,.*");
    for (const CtagsFunction& f : expected) {
        bool found = false;
        // The word boundary keeps "last" from matching inside "at_last(", as an underscore counts
        // as a word character. One blank before the parenthesis is allowed.
        const std::regex call("\\b" + f.name + " ?\\(");
        for (const std::string& l : lines) {
            std::smatch m;
            if (!std::regex_match(l, m, record) || !std::regex_search(std::string(m[1]), call))
                continue;
            // The search goes on after a record with the right name but the wrong lines, since
            // another record may carry the same name.
            found = std::stoi(m[2]) <= f.line && f.line <= std::stoi(m[3]) && std::stoi(m[4]) == f.end;
            if (found)
                break;
        }
        EXPECT_TRUE(found) << f.name << " at " << f.line << "\n" << r.out;
    }
    // The loop shows that no function is missing; equal counts show that nothing extra was
    // printed.
    EXPECT_EQ(lines.size(), expected.size()) << r.out;
    // The closing brace of a one-line function after a return statement.
    EXPECT_EQ(lines.back(), "F,\"int last(struct point *p)\",61,0,61,26,61,62,,");
}

// Every function ctags finds, also in #if 0, is printed where ctags has it:
// an F line where the macro file makes the branch live, an F/ line where it
// does not (no macro file here, so only the branches of #ifndef, of a
// non-zero number and of an #else after a dead one are live; the file's own
// #define of ON does not count).
TEST_F(FunctionHeads, FunctionsOfBranchesNotLiveArePrintedAsDisabled)
{
    const std::string path = sstest::Fixture("grammar/branches.c");
    const std::vector<CtagsFunction> expected = RunCtags(path, true);
    ASSERT_FALSE(expected.empty()) << "universal-ctags is needed for this test";
    const platform::ProcessResult r =
        platform::Process::Start({std::string(QUARRIN_BIN_DIR) + "/sourcescan", path}).Communicate();
    ASSERT_TRUE(r.Succeeded()) << r.err;
    const std::map<std::string, std::string> kinds = {
        {"live", "F"},     {"when_unknown", "F/"}, {"never", "F/"},          {"when_on", "F/"},
        {"when_off", "F"}, {"after", "F"},         {"when_not_unknown", "F"},
    };
    // The groups are the kind, the function's name, the line where it begins and the line of its
    // "}". The name is the last word before a "(" that the head allows.
    const std::regex record("(F/?),\"[^\"]*\\b([a-z_]+)\\(.*\",([0-9]+),[0-9]+,[0-9]+,[0-9]+,([0-9]+),[0-9]+,.*");
    std::map<std::string, std::pair<std::string, std::pair<int, int>>> printed;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);) {
        std::smatch m;
        // Keyed by name, so two records of one function would fall together; the size check below
        // therefore counts distinct names.
        if (std::regex_match(l, m, record))
            printed[m[2]] = {m[1], {std::stoi(m[3]), std::stoi(m[4])}};
    }
    EXPECT_EQ(printed.size(), expected.size()) << r.out;
    for (const CtagsFunction& f : expected) {
        // A function added to the fixture has to be entered in the table of kinds as well, or the
        // test stops here.
        ASSERT_TRUE(kinds.count(f.name)) << f.name;
        const auto it = printed.find(f.name);
        ASSERT_NE(it, printed.end()) << f.name << "\n" << r.out;
        EXPECT_EQ(it->second.first, kinds.at(f.name)) << f.name;
        EXPECT_EQ(it->second.second, std::make_pair(f.line, f.end)) << f.name;
    }
}

TEST_F(FunctionHeads, MacroDefinitionBodiesBecomeFunctionsAtTheUse)
{
    option.m_macroFile = dir.Write("m.macro", "DEFS,\"int f(void) { A; } int g(void) { }\",1,0\nA,\"1\",1,0\n");
    const Outcome r = Analyze("int a;\n\nDEFS(x)\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out,
              "F,\"int f(void)\",3,0,3,12,3,17,DEFS(x),\"A:3\"\n"
              "F,\"int g(void)\",3,19,3,31,3,33,DEFS(x),\n");
    option.m_macroFile.clear();
}

TEST_F(FunctionHeads, CSharpInterfaceMethodBeginsAndEndsOnItsLine)
{
    const Outcome r = Analyze("namespace N {\n  interface I {\n    void F();\n  }\n}\n", true, "x.cs");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "F,\"void N.I::F()\",3,4,3,4,3,4,,\nS,N,N,1\nS,N.I,C,2\n");
}

}  // namespace
