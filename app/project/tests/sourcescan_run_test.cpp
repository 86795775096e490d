/*
 * Follows a source file from the SourceScan command line to the stored records. The tests go up in
 * layers: splitting text and numbers, parsing F and C lines, starting the process and judging its
 * outcome, and last the worker that joins these steps and files the results by key. A fake program
 * plays SourceScan, giving back prepared streams and status and recording its arguments. The
 * worker tests share the FunctionDiffManager singleton, so their fixture points it at the fake and
 * undoes that afterwards.
 */
#include "project/sourcescan_run.h"

#include "fake_sourcescan.h"
#include "output_probes.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "zp_program.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

using Strings = std::vector<std::string>;

}  // namespace

TEST(SourceScanText, SplitAndNumbers) {
    // Both splitters keep empty fields at the front and in the middle but add none after a final
    // delimiter: "a,," gives "a" and one empty field, not two. They differ when no delimiter
    // occurs, where SplitAtChar returns the whole text.
    struct SplitCase {
        const char* text;
        Strings atChar;  // at ","
        Strings any;     // at ","
    } splits[] = {
        {"", {}, {}},
        {",a", {"", "a"}, {"", "a"}},
        {"a,,", {"a", ""}, {"a", ""}},
        {"a,,b", {"a", "", "b"}, {"a", "", "b"}},
        {"abc", {"abc"}, {}},  // no delimiter: SplitAny gives nothing
    };
    for (const auto& c : splits) {
        EXPECT_EQ(SplitAtChar(c.text, ','), c.atChar) << c.text;
        EXPECT_EQ(SplitAny(c.text, ","), c.any) << c.text;
    }
    EXPECT_EQ(SplitAny("a b\tc", " \t"), (Strings{"a", "b", "c"}));
    struct NumberCase {
        const char* text;
        int value;
    } numbers[] = {{" 12x", 12}, {"x", -1}, {"", -1}, {"99999999999", -1}, {"-7", -7}, {"42\r", 42}};
    // Leading blanks and anything after the digits are ignored, so "42\r" from a line with a
    // Windows ending still reads as 42. Text without digits and a number too large for an int both
    // give -1.
    for (const auto& c : numbers) EXPECT_EQ(FieldNumber(c.text), c.value) << c.text;
}

TEST(SourceScanText, FunctionLines) {
    std::vector<AnalyzedFunctionRecord> r;
    // The S line is passed over. Commas inside the quoted function text do not split it, and the
    // carriage return at the end of the first line does no harm.
    EXPECT_TRUE(ParseFunctionLines("S,x,C,1\nF,\"int f(int a, int b)\",3,0,4,1,9,0,,\r\n"
                                   "F,\"void g(void)\",11,2,12,0,15,1,FOO(a, b),\"A:1,A:2,B:x,C\"\n",
                                   r));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "int f(int a, int b)");
    EXPECT_EQ(std::tie(r[0].firstLine, r[0].firstColumn, r[0].middleLine, r[0].middleColumn, r[0].lastLine,
                       r[0].lastColumn),
              std::make_tuple(3, 0, 4, 1, 9, 0));
    EXPECT_TRUE(r[0].macroName.empty());
    EXPECT_TRUE(r[0].macroUses.empty());  // no field 9
    // The macro text is read whole, commas and all.
    EXPECT_EQ(r[1].macroName, "FOO(a, b)");
    // A repeated name keeps its last number, so A is 2. A value that is no number is stored as -1,
    // and an item without a colon, such as C, is left out.
    EXPECT_EQ(r[1].macroUses, (std::map<std::string, std::int32_t>{{"A", 2}, {"B", -1}}));

    // Fewer than eight items: the parse fails; the good lines still come back.
    r.clear();
    // The first line has seven items, F, the text and five numbers, one short of the eight needed.
    // Parsing goes on after it, so a false result does not mean an empty vector.
    EXPECT_FALSE(ParseFunctionLines("F,\"a()\",1,0,1,0,2\nF,\"b()\",1,0,1,0,2,0,,\n", r));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "b()");
    r.clear();
    EXPECT_FALSE(ParseFunctionLines("F,no quotes\n", r));
    EXPECT_TRUE(r.empty());

    std::list<CommentBlock> c;
    // Each parser passes over the other's lines, so both can be run on the same output.
    EXPECT_TRUE(ParseCommentLines("C,1,0,3,2\nF,\"x\"\nC,5,4,5,9\n", c));
    EXPECT_EQ(c, (std::list<CommentBlock>{{1, 0, 3, 2}, {5, 4, 5, 9}}));
    c.clear();
    EXPECT_FALSE(ParseCommentLines("C,1,0,3\n", c));
    EXPECT_TRUE(c.empty());
}

TEST(SourceScanProcess, ArgumentsAreOneEachAndThePathLast) {
    FakeSourceScan fake;
    fake.SetOutput("");
    const std::string dir = fake.Folder().string();
    // The macro file is passed when the switch is on and a file is named; B.CS and a.c each lack
    // one of the two. The C# option follows from the extension in either case of letters.
    struct Case {
        std::string path;
        bool macros, header;
        std::string macroFile;
        Strings middle;  // between the program and the path
    } cases[] = {
        {dir + "/a.cs", true, true, "/m/1_0.macro", {"-macro", "/m/1_0.macro", "-csharp", "-header"}},
        {dir + "/B.CS", false, false, "/m/1_0.macro", {"-csharp"}},
        {dir + "/a.c", true, false, "", {}},
        {dir + "/a.h", false, true, "", {"-header"}},
        {dir + "/a.cpp", false, false, "", {}},
        {dir + "/with blank \"quoted\".c", false, false, "", {}},
        {dir + "/; rm -rf x.c", false, false, "", {}},
        {dir + "/日本語のファイル.c", false, false, "", {}},
    };
    for (const Case& c : cases) {
        // The fake keeps its calls until told otherwise, and the check below expects exactly one
        // per case.
        fake.ClearCalls();
        std::string out, err;
        const Strings argv = SourceScanArguments(fake.Path(), c.macroFile, c.macros, c.header, c.path);
        EXPECT_TRUE(ExecuteAnalyzeProcess(argv, out, err)) << c.path << err;
        const auto calls = fake.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.path;
        Strings want = c.middle;
        want.push_back(c.path);
        // Blanks, quotes, a semicolon and Japanese letters must arrive unchanged inside a single
        // argument, which shows that no shell splits the command.
        EXPECT_EQ(calls[0].argv, want) << c.path;
        EXPECT_EQ(argv.front(), fake.Path());
    }
    // A relative name beginning with "-" is made absolute, so it is no option.
    const Strings argv = SourceScanArguments("sourcescan", "", false, false, "-help.c");
    EXPECT_EQ(argv.back(), (std::filesystem::current_path() / "-help.c").string());
    // The default program lies beside ours.
    EXPECT_EQ(FunctionDiffManager::Instance().SourceScanProgram(),
              (platform::ProgramFolder() / "sourcescan").string());
}

TEST(SourceScanProcess, OutcomeOfStatusAndStreams) {
    FakeSourceScan fake;
    const std::string records = "F,\"int f(void)\",1,0,2,0,3,0,,\n";
    // A run is good when the status is 0, stdout does not begin with an empty line and stderr
    // carries no error message. One sign of failure is enough: complete records with status 0
    // still fail if an error follows on stderr.
    struct Case {
        int status;
        std::string out, err;
        bool ok;
    } cases[] = {
        {0, "", "", true},
        {0, records, "", true},
        {0, "S,N,N,1\n", "", true},
        {3, "", "sourcescan Error: Braces do not match.\n", false},
        {0, records, "sourcescan Error: late\n", false},
        {1, "\nusage: sourcescan [options] file\n", "", false},
        {2, "", "", false},
        {255, "", "sourcescan Error: Macro file can not be open.(/tmp/1_0.macro)\n", false},
        {0, "\nF,\"int f(void)\",1,0,2,0,3,0,,\n", "", false},
        {0, records, "Analyzing source file ", true},  // -verbose chatter is no error
    };
    for (const Case& c : cases) {
        fake.SetOutput(c.out, c.err, c.status);
        std::string out, err;
        EXPECT_EQ(ExecuteAnalyzeProcess({fake.Path(), "/x.c"}, out, err), c.ok) << c.status << " " << c.out;
        EXPECT_EQ(out, c.out);
        if (!c.err.empty()) EXPECT_EQ(err, c.err);
        // Status 2 with two silent streams must still produce a text, because the caller puts err
        // into its message.
        if (!c.ok) EXPECT_FALSE(err.empty()) << c.status;
    }
    std::string out, err;
    // A program that cannot be started is reported like a failed run, by false and a text, not by
    // an exception.
    EXPECT_FALSE(ExecuteAnalyzeProcess({(fake.Folder() / "missing").string(), "/x.c"}, out, err));
    EXPECT_FALSE(err.empty());
}

TEST(SourceScanProcess, EveryByteOfLargeOutputIsRead) {
    FakeSourceScan fake;
    std::string big;
    const std::string line = "F,\"int f(void)\",1,0,2,0,3,0,,\n";
    while (big.size() < 20u * 1024 * 1024) big += line;
    // Both streams far exceed what a pipe can buffer. Reading one to its end before the other
    // would leave the child blocked on the full pipe and the parent waiting for it.
    const std::string bigErr(2u * 1024 * 1024, 'e');
    fake.SetOutput(big, bigErr, 0);
    std::string out, err;
    EXPECT_TRUE(ExecuteAnalyzeProcess({fake.Path(), "/x.c"}, out, err));
    EXPECT_EQ(out.size(), big.size());
    // Compared as a bool, so a mismatch does not print 20 MiB of text.
    EXPECT_TRUE(out == big);
    EXPECT_EQ(err.size(), bigErr.size());
}

namespace {

// Gives the worker tests a manager that starts the fake program, and empty maps to receive the
// results. Contexts made within one test share these maps, so results add up until a test clears
// them.
struct WorkerTest : ::testing::Test {
    void SetUp() override {
        auto& m = FunctionDiffManager::Instance();
        m.Reset();
        m.SetSourceScanProgram(fake.Path());
        // Each function's text is its key.
        m.Matching().matchFunction = [](CZpProgram&, AnalyzedFunctionRecord& r, bool) {
            return CZpProgram::GetOrAddNameId(r.text.c_str());
        };
    }
    void TearDown() override {
        auto& m = FunctionDiffManager::Instance();
        // Matching and program path are set back explicitly, so later tests in the same process do
        // not meet the lambda or the fake's path.
        m.Matching() = {};
        m.SetSourceScanProgram({});
        m.Reset();
        ProjectManager::Instance().Clear();
    }
    // Fills a context with pointers into the fixture, which must outlive it. Ids 7 and 9 are
    // arbitrary but distinct, so a mix-up of node and name would show in the records.
    AnalysisWorkerContext Context(const std::string& path) {
        AnalysisWorkerContext c;
        c.manager = &FunctionDiffManager::Instance();
        c.sourceNodeId = 7;
        c.sourceNameId = 9;
        c.records = &records;
        c.comments = &comments;
        c.macroFunctions = &macros;
        c.localPath = path;
        return c;
    }
    // The worker checks that the file exists before it starts the program, so a real one is
    // created. Its content does not affect the records, which come from the output set on the
    // fake.
    std::string Source(const std::string& name) {
        const std::string path = (fake.Folder() / name).string();
        std::ofstream(path) << "int f(void) { return 0; }\n";
        return path;
    }
    FakeSourceScan fake;
    FunctionRecordMap records;
    CommentBlockMap comments;
    MacroFunctionMap macros;
};

}  // namespace

TEST_F(WorkerTest, StoresRecordsAndCommentsOfAGoodRun) {
    fake.SetOutput("F,\"int f(void)\",2,0,2,12,2,24,,\nF,\"int f(void)\",5,0,5,1,6,0,,\nC,1,0,1,10\n");
    AnalysisWorkerContext c = Context(Source("a.c"));
    ThreadEntry_AnalizeOneSource(c);
    EXPECT_TRUE(c.succeeded);
    ASSERT_EQ(records.size(), 1u);  // the first record of a key stays
    const AnalyzedFunctionRecord& r = records.begin()->second;
    EXPECT_EQ(r.firstLine, 2);
    EXPECT_EQ(r.sourceNodeId, 7u);
    EXPECT_EQ(r.sourceNameId, 9u);
    // Comments are filed under the node id of the context, 7, not under a function key.
    EXPECT_EQ(comments[7], (std::list<CommentBlock>{{1, 0, 1, 10}}));
}

// A function of a branch the macro file leaves dead: a live record of the
// same function wins over it, wherever it stands; alone it is kept.
TEST_F(WorkerTest, ARecordOfADeadBranchTakesOnlyAFunctionNoLiveOneTook) {
    fake.SetOutput("F/,\"int f(void)\",2,0,2,12,2,24,,\nF,\"int f(void)\",5,0,5,1,6,0,,\n"
                   "F/,\"int g(void)\",8,0,8,12,9,0,,\n");
    AnalysisWorkerContext c = Context(Source("a.c"));
    ThreadEntry_AnalizeOneSource(c);
    EXPECT_TRUE(c.succeeded);
    ASSERT_EQ(records.size(), 2u);
    const AnalyzedFunctionRecord& f = records.at(CZpProgram::GetOrAddNameId("int f(void)"));
    EXPECT_EQ(f.firstLine, 5);
    EXPECT_FALSE(f.disabled);
    const AnalyzedFunctionRecord& g = records.at(CZpProgram::GetOrAddNameId("int g(void)"));
    EXPECT_EQ(g.firstLine, 8);
    EXPECT_EQ(g.lastLine, 9);
    EXPECT_TRUE(g.disabled);
}

TEST_F(WorkerTest, FailuresLeaveTheFlagClear) {
    OutputProbe output;
    LogProbe log;
    // No file: text 802 at level 2, SourceScan not started.
    AnalysisWorkerContext missing = Context((fake.Folder() / "gone.c").string());
    ThreadEntry_AnalizeOneSource(missing);
    EXPECT_FALSE(missing.succeeded);
    EXPECT_TRUE(fake.Calls().empty());

    // A failed run: its stderr in the message.
    fake.SetOutput("", "sourcescan Error: Braces do not match.", 3);
    AnalysisWorkerContext failed = Context(Source("b.c"));
    ThreadEntry_AnalizeOneSource(failed);
    EXPECT_FALSE(failed.succeeded);

    // A short C line: the functions are stored, the file still fails.
    fake.SetOutput("F,\"int g(void)\",1,0,1,0,1,9,,\nC,1,0,1\n");
    AnalysisWorkerContext shortC = Context(Source("c.c"));
    ThreadEntry_AnalizeOneSource(shortC);
    EXPECT_FALSE(shortC.succeeded);
    // The good F line was stored before the C line failed, so a caller must look at succeeded and
    // not at whether records arrived.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(comments.empty());

    // A short F line: nothing of the file is stored.
    records.clear();
    fake.SetOutput("F,\"int g(void)\",1,0,1,0,1,9,,\nF,\"int h(void)\",1,0\n");
    AnalysisWorkerContext shortF = Context(Source("d.c"));
    ThreadEntry_AnalizeOneSource(shortF);
    EXPECT_FALSE(shortF.succeeded);
    EXPECT_TRUE(records.empty());

    const auto lines = output.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The lines appear in the order of the steps above; the 2 in the pair is the level of the
    // message.
    EXPECT_EQ(lines[0], std::make_pair(QStringLiteral("ソースファイルが見つかりません(%1)").arg(QString::fromStdString(missing.localPath)), 2));
    EXPECT_EQ(lines[1], std::make_pair(QStringLiteral("ExecuteAnalyzeProcess error...(sourcescan Error: Braces do not match.)"), 2));
    EXPECT_TRUE(log.Has("ExecuteAnalyzeProcess error...(sourcescan Error: Braces do not match.)"));
}

TEST_F(WorkerTest, AThrowingStepIsReportedAndTheWorkerEnds) {
    OutputProbe output;
    fake.SetOutput("F,\"int f(void)\",2,0,2,12,2,24,,\n");
    FunctionDiffManager::Instance().Matching().matchFunction = [](CZpProgram&, AnalyzedFunctionRecord&, bool) -> std::uint64_t {
        throw std::runtime_error("matching broke");
    };
    AnalysisWorkerContext c = Context(Source("a.c"));
    // The exception is caught inside the worker, which still returns 0; the failure shows in
    // succeeded and in the output line.
    EXPECT_EQ(ThreadEntry_AnalizeOneSource(c), 0u);
    EXPECT_FALSE(c.succeeded);
    const auto lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(QStringLiteral("matching broke in ThreadEntry_AnalizeOneSource"), 2));
}

TEST_F(WorkerTest, MacroRangesNeedTheSwitchAndRecords) {
    LogProbe log;
    // The record names a macro, DEF(f), so the missing ranges come from the switch and not from a
    // lack of macro text.
    fake.SetOutput("F,\"int f(void)\",2,0,2,12,2,24,DEF(f),\n");
    AnalysisWorkerContext c = Context(Source("a.c"));
    ThreadEntry_AnalizeOneSource(c);
    // compareMacros is off: no ranges, yet the file counts as analysed.
    EXPECT_TRUE(c.succeeded);
    EXPECT_TRUE(macros.empty());
    EXPECT_TRUE(log.Has("MakeMacroFuncInfo error..."));
    ProjectManager::Instance().SetOption(opt::kCompareMacros, QStringLiteral("True"));
    // The manager works with options it has read, so setting the project option is followed by
    // this call.
    FunctionDiffManager::Instance().ReadDiffOptions();
    MacroFunctionMap out;
    // With the switch now on, the empty set of records alone makes the call return false.
    EXPECT_FALSE(MakeMacroFuncInfo(FunctionDiffManager::Instance(), 0, 9, {}, out));
}
