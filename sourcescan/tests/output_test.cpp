/*
 * Checks the lines and messages printed for a given set of records, without depending on the
 * grammar. A hook takes the place of the parse: it fills the analyzer's record lists and reads the
 * file to its end, after which AnalyzeFile prints what it finds there and the captured streams are
 * compared. The hook and the debug and error variables are global, so they are reset around the
 * tests. The last two tests use no hook and call the analyzer state and the debug stream directly.
 */
#include <gtest/gtest.h>

#include "source_scan.h"
#include "sourcescan_main.h"
#include "test_helpers.h"

using sstest::Fixture;

namespace {

void Drain(std::FILE* file)
{
    while (std::fgetc(file) != EOF) {
    }
}

// Positions are {line, column} with columns counted from 1, while the output counts them from 0: a
// body at {3, 30} is printed as 3,29. An end of {0, 0} stands for a function that was never
// closed.
FunctionRecord Function(std::string text, Position begin, Position body, Position end,
                        std::string macroText = "",
                        std::vector<std::pair<std::string, int64_t>> uses = {})
{
    FunctionRecord f;
    f.text = std::move(text);
    f.begin = begin;
    f.bodyBegin = body;
    f.end = end;
    f.macroText = std::move(macroText);
    f.macroUses = std::move(uses);
    return f;
}

// Children are passed by value, so a tree is written from the inside out in one expression. The
// kind decides the letter printed: 3 gives N, 4 gives C, 8 and 9 give E, and 6 gives a question
// mark.
ScopeNode ScopeOf(int kind, const std::string& name, int line, std::vector<std::string> parents = {},
                std::vector<ScopeNode> children = {})
{
    ScopeNode n;
    n.block.m_type = kind;
    n.block.m_block_data = std::make_shared<std::string>(name);
    n.block.parentclass = std::move(parents);
    n.block.lineno = line;
    n.children = std::move(children);
    return n;
}

// Runs AnalyzeFile with a stand-in grammar that records what `fill` adds.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override { sstest::ResetGlobals(); }
    void TearDown() override
    {
        // The hook would otherwise stay set for whatever test runs next in this process.
        SetParseStatementsHookForTest(nullptr);
        sstest::ResetGlobals();
    }

    struct Result {
        bool ok;
        std::string out;
        std::string err;
    };

    Result Run(const std::function<void(SourceScanExpress&)>& fill, const std::string& path = Fixture("a.c"))
    {
        // Captures a copy of fill, because the hook stays set after Run returns, when the
        // reference parameter may no longer be valid.
        SetParseStatementsHookForTest([fill](SourceScanExpress& a, std::FILE* file) {
            fill(a);
            Drain(file);
        });
        option.m_programName = "SourceScan";
        // Capturing starts before the analyzer exists, so output from its constructor is collected
        // too.
        sstest::CaptureStreams capture;
        SourceScanExpress analyzer(&option, 0);
        const bool ok = analyzer.AnalyzeFile(path, option);
        return {ok, capture.Out(), capture.Err()};
    }

    // Shared by the Run calls of one test, so a flag set for the first call still holds for the
    // second unless it is changed; the analyzer is new each time.
    Option option;
};

TEST_F(OutputTest, FunctionLines)
{
    struct Case {
        const char* name;
        FunctionRecord record;
        std::string line;
    };
    // After the text come begin, body and end, then the macro text and the quoted list of uses,
    // which keeps the order in which they were recorded. CR and LF each become one blank, so
    // "int\r\nm" is printed with two. A function that was never closed prints nothing, yet the run
    // still counts as good.
    const std::vector<Case> cases = {
        {"no macros", Function("int f(void)", {1, 1}, {2, 1}, {4, 1}), "F,\"int f(void)\",1,0,2,0,4,0,,\n"},
        {"quotes dropped", Function("void g(const char* s = \"x\")", {3, 5}, {3, 30}, {5, 2}),
         "F,\"void g(const char* s = x)\",3,4,3,29,5,1,,\n"},
        {"macro text", Function("void h(int)", {7, 1}, {7, 12}, {9, 1}, "DEFINE_FN(h, int)"),
         "F,\"void h(int)\",7,0,7,11,9,0,DEFINE_FN(h, int),\n"},
        {"uses, repeats kept", Function("int k(void)", {1, 1}, {1, 12}, {8, 1}, "", {{"M", 5}, {"M", 7}, {"N", 6}}),
         "F,\"int k(void)\",1,0,1,11,8,0,,\"M:5,M:7,N:6\"\n"},
        {"line ends become blanks", Function("int\r\nm(int a,\nint b)", {1, 1}, {3, 7}, {4, 1}, "W(\"a\"\n)", {{"X\n", 2}}),
         "F,\"int  m(int a, int b)\",1,0,3,6,4,0,W(a ),\"X :2\"\n"},
        {"never closed", Function("int open(void)", {1, 1}, {1, 15}, {0, 0}), ""},
    };
    for (const auto& c : cases) {
        const auto r = Run([&](SourceScanExpress& a) { a.GetFunctionRecords().push_back(c.record); });
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.out, c.line) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST_F(OutputTest, LinesComeInOrderAndScopesAndMembersOnlyInCSharp)
{
    auto fill = [](SourceScanExpress& a) {
        // The second value picks the letter: 0 to 4 give F, P, D, E and I, and the unknown 7
        // leaves the field empty.
        a.GetMemberRecords() = {{12, 0, "int N.C.f"}, {13, 1, "string N.C.P"}, {14, 2, "D N.C.d"},
                                {15, 3, "E N.C.e"}, {16, 4, "int N.C.this[]"}, {17, 7, "X\nN.C.x"}};
        a.GetNamespaceScopes().push_back(
            ScopeOf(3, "N", 1, {}, {ScopeOf(4, "C", 3, {}, {ScopeOf(8, "E", 5), ScopeOf(6, "", 9)})}));
        // The parents go in front of the name, and the child inherits the whole path: In is
        // printed as Base1.Base2.Name.In.
        a.GetNamespaceScopes().push_back(ScopeOf(4, "Name", 20, {"Base1", "Base2"}, {ScopeOf(9, "In", 21)}));
        a.GetCommentRecords().push_back({1, 1, 1, 10, 0});
        a.GetCommentRecords().push_back({6, 5, 8, 3, 1});
        // Functions are added last here but printed first: the output goes by kind, in the order
        // F, C, S, V, not by time of recording.
        a.GetFunctionRecords().push_back(Function("void f()", {2, 1}, {2, 10}, {4, 1}));
        a.GetFunctionRecords().push_back(Function("void g()", {5, 1}, {5, 10}, {7, 1}));
    };
    option.m_bCSharp = true;
    auto r = Run(fill, Fixture("sample.cs"));
    EXPECT_EQ(r.out,
              "F,\"void f()\",2,0,2,9,4,0,,\n"
              "F,\"void g()\",5,0,5,9,7,0,,\n"
              "C,1,0,1,9\n"
              "C,6,4,8,2\n"
              "S,N,N,1\n"
              "S,N.C,C,3\n"
              "S,N.C.E,E,5\n"
              "S,N.C.,?,9\n"
              "S,Base1.Base2.Name,C,20\n"
              "S,Base1.Base2.Name.In,E,21\n"
              "V,int N.C.f,F,12\n"
              "V,string N.C.P,P,13\n"
              "V,D N.C.d,D,14\n"
              "V,E N.C.e,E,15\n"
              "V,int N.C.this[],I,16\n"
              "V,X N.C.x,,17\n");
    // The same records now give F and C lines alone; scopes and members stay in the analyzer
    // unprinted.
    option.m_bCSharp = false;
    r = Run(fill, Fixture("a.c"));
    EXPECT_EQ(r.out,
              "F,\"void f()\",2,0,2,9,4,0,,\n"
              "F,\"void g()\",5,0,5,9,7,0,,\n"
              "C,1,0,1,9\n"
              "C,6,4,8,2\n");
}

TEST_F(OutputTest, HeaderAttachesTheCommentBlockDirectlyAbove)
{
    struct Case {
        const char* name;
        std::vector<CommentRecord> comments;
        Position begin;
    };
    const std::vector<Case> cases = {
        {"block of comments on lines 1-2 and 3", {{1, 3, 2, 4, 0}, {3, 1, 3, 9, 0}}, {1, 3}},
        {"flag set right above: not attached", {{1, 3, 2, 4, 0}, {3, 8, 3, 20, 1}}, {4, 1}},
        {"attachment stops at a flag-set comment", {{1, 3, 1, 9, 1}, {2, 1, 2, 9, 0}, {3, 1, 3, 9, 0}}, {2, 1}},
        {"gap line breaks the block", {{1, 1, 1, 9, 0}, {3, 1, 3, 9, 0}}, {3, 1}},
        {"no comment on the line above", {{1, 1, 2, 9, 0}}, {4, 1}},
    };
    option.m_bHeader = true;
    for (const auto& c : cases) {
        const auto r = Run([&](SourceScanExpress& a) {
            a.GetCommentRecords() = c.comments;
            a.GetFunctionRecords().push_back(Function("int f(void)", {4, 1}, {4, 13}, {6, 1}));
        });
        const std::string expected = "F,\"int f(void)\"," + std::to_string(c.begin.line) + "," +
                                     std::to_string(c.begin.column - 1) + ",4,12,6,0,,\n";
        // The comments are printed too, after the function, so just the first line is compared.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), expected) << c.name;
    }
    // Without -header the begin stays.
    option.m_bHeader = false;
    const auto r = Run([](SourceScanExpress& a) {
        a.GetCommentRecords() = {{1, 3, 2, 4, 0}, {3, 1, 3, 9, 0}};
        a.GetFunctionRecords().push_back(Function("int f(void)", {4, 1}, {4, 13}, {6, 1}));
    });
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "F,\"int f(void)\",4,0,4,12,6,0,,\n");
}

TEST_F(OutputTest, BlockNestMismatchReportsAndSuppressesOutput)
{
    const auto express = Run([](SourceScanExpress& a) {
        a.GetFunctionRecords().push_back(Function("int f(void)", {1, 1}, {1, 13}, {2, 1}));
        a.GetCommentRecords().push_back({1, 1, 1, 5, 0});
        // Starts as true so that the check below proves PopBlock sets it to false when it fails.
        bool funcEnded = true;
        // Only the root block is open.
        EXPECT_FALSE(a.PopBlock({7, 1}, 8, funcEnded));
        EXPECT_FALSE(funcEnded);
    });
    EXPECT_FALSE(express.ok);
    EXPECT_EQ(express.out, "");
    EXPECT_EQ(express.err, "SourceScan Error: Block nest mismatched(a.c:7)\n");

    const auto plainC = Run([](SourceScanExpress& a) {
        a.GetFunctionRecords().push_back(Function("int f(void)", {1, 1}, {1, 13}, {2, 1}));
        // The qualified name calls the version in SourceScanC itself, whose message has a place
        // for a second file and number; both show as unknown here.
        a.SourceScanC::ReportBlockNestMismatch(7, 8);
    });
    EXPECT_FALSE(plainC.ok);
    EXPECT_EQ(plainC.out, "");
    EXPECT_EQ(plainC.err, "SourceScan Error: Block nest mismatched(a.c:7, -Unknown file-:-Unknown num-)\n");
}

// AnalyzeFile catches what the parse throws, prints the message for number 56 with its argument
// and returns false. The function recorded before the throw must not be printed.
TEST_F(OutputTest, ExceptionDuringParseEndsTheFileWithoutRecords)
{
    const auto r = Run([](SourceScanExpress& a) {
        a.GetFunctionRecords().push_back(Function("int f(void)", {1, 1}, {1, 13}, {2, 1}));
        MyException e;
        e.SetError(56, 1, "parse");
        throw e;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "SourceScan Error: Internal error.(parse)\n");
}

TEST_F(OutputTest, AssemblerSourcesAreSkippedAndOthersAnalysed)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"x.s", false}, {"x.ASM", false}, {"x.Asm", false}, {"x.sx", true}, {"a.c", true},
    };
    for (const auto& [name, analysed] : cases) {
        // Tells a skipped file from one that was parsed and gave nothing. A skipped file returns
        // false without a message, and its extension is matched in any case of letters.
        bool ran = false;
        const auto r = Run([&](SourceScanExpress& a) {
            ran = true;
            a.GetFunctionRecords().push_back(Function("int f(void)", {1, 1}, {1, 13}, {2, 1}));
        }, Fixture(name));
        EXPECT_EQ(ran, analysed) << name;
        EXPECT_EQ(r.ok, analysed) << name;
        EXPECT_EQ(r.out.empty(), !analysed) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(IsAssemblerFile(Fixture(name)), !analysed) << name;
    }
}

TEST_F(OutputTest, DebugChangesOnlyStderr)
{
    auto fill = [](SourceScanExpress& a) {
        a.GetFunctionRecords().push_back(Function("int f(void)", {1, 1}, {1, 13}, {2, 1}, "", {{"M", 1}}));
        a.GetCommentRecords().push_back({3, 1, 3, 5, 0});
        a.GetMemberRecords().push_back({4, 0, "int x"});
    };
    option.m_bCSharp = true;
    const auto plain = Run(fill);
    g_debugStream.SetEnable(true);
    // -1 has every bit set, so each debug category is let through.
    g_debugLevel = -1;
    const auto traced = Run(fill);
    EXPECT_EQ(plain.out, traced.out);
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(traced.err.find("SourceScanExpress::DoAnalyze(IN)"), std::string::npos);
    EXPECT_NE(traced.err.find("Parse end\n"), std::string::npos);
    // With the category bit clear nothing is written even when enabled.
    g_debugLevel = 0;
    const auto silent = Run(fill);
    EXPECT_EQ(silent.err, "");
}

// Unlike an error during the parse, a macro file that cannot be opened is not turned into a false
// result: the exception leaves Run.
TEST_F(OutputTest, MacroFileErrorReachesTheCaller)
{
    option.m_macroFile = Fixture("no-such.macro");
    EXPECT_THROW(Run([](SourceScanExpress&) {}), MyException);
}

TEST_F(OutputTest, AnalysisOpenFailureReports15)
{
    sstest::TempDir dir;
    const auto r = Run([](SourceScanExpress&) {}, dir.path() + "/gone.c");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "SourceScan Error: Failed to source file open(" + dir.path() + "/gone.c)\n");
    EXPECT_EQ(g_lastErrorNo, 15);
}

TEST_F(OutputTest, ExitStatusTellsFailedRunsApart)
{
    sstest::TempDir dir;
    // These strings must stay alive through the loop, as the argument lists below hold pointers
    // into them.
    const std::string missing = dir.path() + "/gone.c";
    const std::string a = Fixture("a.c");
    const std::string s = Fixture("x.s");
    ::setenv("QAR_SOURCESCAN_KANJI", "1", 1);
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        std::function<void(SourceScanExpress&)> fill;
        int status;
    };
    // A skipped assembler file and a file without records both count as success. Failures inside
    // an analysis give 3, wrong usage gives 1, and an unreadable macro file gives -1.
    const std::vector<Case> cases = {
        {"records", {"ss", a.c_str()}, [](SourceScanExpress& x) { x.GetCommentRecords().push_back({1, 1, 1, 2, 0}); }, 0},
        {"no records", {"ss", a.c_str()}, [](SourceScanExpress&) {}, 0},
        {"assembler", {"ss", s.c_str()}, [](SourceScanExpress&) {}, 0},
        {"usage", {"ss"}, [](SourceScanExpress&) {}, 1},
        {"mismatch", {"ss", a.c_str()}, [](SourceScanExpress& x) { x.ReportBlockNestMismatch(1, 2); }, 3},
        {"open failure", {"ss", missing.c_str()}, [](SourceScanExpress&) {}, 3},
        {"macro file", {"ss", "-macro", missing.c_str(), a.c_str()}, [](SourceScanExpress&) {}, -1},
    };
    for (const auto& c : cases) {
        sstest::ResetGlobals();
        // SourceScanMain makes its own analyzer, so the hook is what lets each case fill it.
        SetParseStatementsHookForTest([&](SourceScanExpress& x, std::FILE* f) {
            c.fill(x);
            Drain(f);
        });
        sstest::CaptureStreams capture;
        EXPECT_EQ(SourceScanMain(static_cast<int>(c.argv.size()), c.argv.data()), c.status) << c.name;
    }
    ::unsetenv("QAR_SOURCESCAN_KANJI");
}

}  // namespace

namespace {

TEST(AnalyserState, MembersAreTrimmedAndClassNamesStopAtALocalClass)
{
    sstest::ResetGlobals();
    Option option;
    SourceScanExpress a(&option, 0);
    a.AddMemberRecord("  int x \t", 3, 0);
    ASSERT_EQ(a.GetMemberRecords().size(), 1u);
    EXPECT_EQ(a.GetMemberRecords()[0].name, "int x");

    // With no class name on the stack the argument is left as it was.
    std::string name = "unchanged";
    a.PopClassName(name);
    EXPECT_EQ(name, "unchanged");
    a.PushClassName("A", "");
    a.PushBlock(0);  // stands in for the root
    a.PushBlock(1);
    a.UpdateTopBlockInfo(2, "f", "", "");
    // B is pushed while the block for f is open, which makes it a local class. Joining goes back
    // from the newest name and stops at B, so A is missing from the result even though that block
    // has been closed by then.
    a.PushClassName("B", "");
    bool ended = false;
    EXPECT_TRUE(a.PopBlock({2, 1}, 3, ended));
    a.PushClassName("C", "");
    a.GetCurrentClassName(name);
    EXPECT_EQ(name, "B::C");
    a.PopClassName(name);
    EXPECT_EQ(name, "C");
}

TEST(DebugStream, EmitsCompleteLinesOnlyWhenEnabledAndFlagged)
{
    sstest::CaptureStreams capture;
    basic_debug_streambuf<char> buf;
    basic_debug_stream<char> stream(&buf);
    SizedBuffer history(2);
    buf.SetHistory(&history);
    // Two switches must both be on. Text written while either is off is thrown away and does not
    // turn up in front of a later line; once set, the line flag holds for more than one line.
    stream << "dropped" << std::endl;  // off
    buf.SetEnable(true);
    stream << "no flag" << std::endl;
    buf.SetLineEnable(true);
    stream << "one " << 1 << std::endl;
    stream << "two" << std::endl;
    EXPECT_EQ(capture.Err(), "one 1\ntwo\n");
    EXPECT_TRUE(stream.good());
    ASSERT_EQ(history.Texts().size(), 2u);
    EXPECT_EQ(history.Texts()[0], "one 1\n");
    EXPECT_EQ(history.Texts()[1], "two\n");
}

}  // namespace
