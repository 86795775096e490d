#include <gtest/gtest.h>

#include "fake_program.h"
#include "probe_runs.h"
#include "probe_test_util.h"

namespace {

constexpr uint64_t kRunnerMain = 0x2000000000000001ull;
constexpr uint64_t kHelper = 0x2000000000000002ull;

// The fake for the next factory call. It is used once: TakeFake clears it, and a further call gets
// an empty FakeProgram.
FakeProgram* g_next = nullptr;
std::unique_ptr<ProbeProgram> TakeFake() {
    std::unique_ptr<ProbeProgram> p(g_next ? static_cast<ProbeProgram*>(g_next) : new FakeProgram);
    g_next = nullptr;
    return p;
}

struct Runner : ::testing::Test {
    // Owned by the fixture and lent to RunQueryList, unlike the fakes handed out by the factories.
    FakeProgram p;
    void SetUp() override {
        p.idTexts[kRunnerMain] = "main";
        p.idTexts[kHelper] = "helper";
        p.nodeNames[10] = "main";
        p.nodeNames[11] = "helper";
        // main is listed first but has the higher address, 0x2000 against 0x1000, so list order
        // and address order differ and a sort by address becomes visible.
        p.lists[ProbeList::Functions] = Nodes({Node(10, ZK_FNC, kRunnerMain, 0x2000, 8), Node(11, ZK_FNC, kHelper, 0x1000, 4)});
        // Keyed by list kind and node id: asking for node 10, main, gives helper. Node 11 has no
        // entry, so helper's own list is empty.
        p.idLists[{ProbeList::FunctionsBeCalled, 10}] = Nodes({Node(11, ZK_FNC, kHelper)});
        p.symbols["main"] = Node(10, ZK_FNC, kRunnerMain, 0x2000, 8);
        p.addressLines[0x2000] = {"main.c", 12};
        p.addressLines[0x1000] = {"util.c", 3};
    }
    // A new Captured gives each call default options, but p stays the same: changes to the fake
    // and its call record carry over from one Run to the next within a test.
    std::string Run(std::vector<std::string> args) {
        Captured cap;
        args.push_back("x.elf");
        EXPECT_EQ(cap.Parse(args), 0);
        RunQueryList(&p);
        return cap.text;
    }
};

const std::string kFunctions = " FNC NM=\"main\" TY=0 ATT=0\n FNC NM=\"helper\" TY=0 ATT=0\n";

TEST_F(Runner, ListQueriesAndTheirTimingLines) {
    EXPECT_EQ(Run({}), "");
    EXPECT_EQ(Run({"-pe"}), "");
    // -maskTime prints zero times, which makes exact comparison possible. The repeated letter f
    // runs the functions query twice.
    EXPECT_EQ(Run({"-maskTime", "-pff"}),
              "GetNFunctions() [0.000000s]\n" + kFunctions + "GetNFunctions() [0.000000s]\n" + kFunctions);
    EXPECT_EQ(Run({"-notime", "-pf"}), "GetNFunctions() \n" + kFunctions);
    // -notime takes the brackets off the functions line above, yet the sections line keeps them.
    EXPECT_EQ(Run({"-notime", "-pS"}), "GetNSections() [0.000000s]\n");
    EXPECT_EQ(Run({"-maskTime", "-adr_order", "-pf"}),
              "GetNFunctions() [0.000000s]\n FNC NM=\"helper\" TY=0 ATT=0\n FNC NM=\"main\" TY=0 ATT=0\n");
}

TEST_F(Runner, AdrOrderBreaksTiesBySize) {
    // Both labels start at 0x10, so size decides: helper with 2 comes before main with 8, the
    // reverse of the list order.
    p.lists[ProbeList::Labels] = Nodes({Node(1, ZK_FLA, kRunnerMain, 0x10, 8), Node(2, ZK_FLA, kHelper, 0x10, 2)});
    EXPECT_EQ(Run({"-notime", "-adr_order", "-pl"}),
              "GetNLabels() \n FLA NM=\"helper\" TY=0 ATT=0\n FLA NM=\"main\" TY=0 ATT=0\n");
}

TEST_F(Runner, ProgramInformation) {
    p.inf.FORMAT = "ELF32";
    p.inf.eFileType = 3;
    p.inf.Is64Addr = true;
    p.inf.MpuName = "ARM";
    p.inf.DebugInf = true;
    p.inf.COMPILER = "GNU C17";
    p.inf.COMP_DIR = "/src";
    EXPECT_EQ(Run({"-notime", "-pp"}),
              "GetNProgramInf() \nZpProgamInf:\n\tFORMAT=\"ELF32\"\n\teFileType=DYN\n\tIs64Addr=true\n"
              "\tIsBigEndian=false\n\tMpuName=\"ARM\"\n\tDebugInf=exist\n\tInlineInf=None\n"
              "\tCOMPILER=\"GNU C17\"\n\tCOMP_DIR=\"/src\"\n");
    // Still readable after Run returns, because run state is reset when a Captured is built and
    // not when it is destroyed.
    EXPECT_TRUE(RunState().is64Addr);
    // File type 3 prints as DYN above; 9 has no name of its own and falls to ELSE.
    p.inf.eFileType = 9;
    EXPECT_NE(Run({"-pp"}).find("\teFileType=ELSE\n"), std::string::npos);
}

TEST_F(Runner, AddressQueriesPrintTheSymbolFirst) {
    EXPECT_EQ(Run({"-pj", "-sym", "main", "-0x1000"}),
              "GetDLine(00002000): main.c\t12\tFlNmId=8000000000000001\n"
              "GetDLine(00001000): util.c\t3\tFlNmId=8000000000000001\n");
    EXPECT_EQ(Run({"-pj"}), "");
    // The fake has no line for 0x3000, so the error number takes the place of file and line.
    EXPECT_EQ(Run({"-pj", "-0x3000"}), "GetDLine(00003000):\tErrNo -2201\n");
}

TEST_F(Runner, SymbolLookupErrors) {
    // An unknown symbol is reported but does not stop the query, which then goes through the whole
    // function list as if no symbol had been given.
    const std::string all = Run({"-pF", "-sym", "nosuch"});
    EXPECT_EQ(all,
              "Error \"nosuch\" not found\n"
              "GetCFunctionsBeCalled: NM=\"main\"\n FNC NM=\"helper\" TY=0 ATT=0\n"
              "GetCFunctionsBeCalled: NM=\"helper\"\n");
    EXPECT_EQ(Run({"-pF", "-sym", "main"}), "GetCFunctionsBeCalled: NM=\"main\"\n FNC NM=\"helper\" TY=0 ATT=0\n");
    EXPECT_EQ(Run({"-pO", "-sym", "a:::b:::c:::d"}),
              "Error \"a:::b:::c:::d\" can not be divided into source|function|symbol names\n");
    EXPECT_EQ(Run({"-maskTime", "-pO", "-sym", "main.c:::main"}),
              "GetDSymbolNode() [0.000000s]\n FNC NM=\"main\" TY=0 ATT=0\n");
    // The lookups of the runs above are recorded too and would otherwise come first in the
    // comparison.
    p.calledWith.clear();
    Run({"-pO", "-sym", "f:::x"});
    Run({"-pO", "-sym", "a.c:::f:::x"});
    // The record shows how the path was split: symbol, source and function, with "-" for the
    // absent source. The last field is 1 without a source and 0 with one.
    EXPECT_EQ(p.calledWith, (std::vector<std::string>{"x|-|f|1", "x|a.c|f|0"}));
}

TEST_F(Runner, QueriesThatNeedAnOption) {
    EXPECT_EQ(Run({"-pP"}), "Error: The -pP option requires specification of the -org option\n");
    // The file heading comes out before the missing address is noticed; the -pP error above has no
    // heading.
    EXPECT_EQ(Run({"-pX"}), "x.elf:\n\n\nError: The -pX option needs an address given with -0x\n");
    EXPECT_EQ(Run({"-pX", "-0x8000"}), "x.elf:\n\n\nnext Adr=00008040\n");
    // 0x8000 is 32768, and with a length of 64 the next address is 0x8000 + 0x40 = 0x8040, as
    // printed above.
    EXPECT_EQ(p.calledWith.back(), "DisAssemble 32768 64");
}

TEST_F(Runner, LineQueries) {
    EXPECT_EQ(Run({"-pB", "-line", "4:main.c"}), "GetDAddrsOfFileLine(4:main.c):\n00000010 00000020 \n");
    EXPECT_EQ(Run({"-pA", "-line", "4:main.c"}), "GetDAddress(4:main.c): ErrNo -2201\n");
    // Calls the query directly, since the option parser already refuses "-line abc" and Run could
    // not get that far. The direct call needs its own Captured for the message.
    Captured cap;
    std::vector<uint64_t> out;
    EXPECT_FALSE(QueryAddressesOfLine(&p, "abc", out, true));
    EXPECT_EQ(cap.text, "Error -line \"abc\" can not be divided into line number|file name\n");
}

TEST_F(Runner, KindTestOnlyWithoutLetterC) {
    p.lists[ProbeList::Sources] = Nodes({Node(30, ZK_SRC, 0)});
    p.kinds[30] = ZK_SRC;
    p.kinds[11] = ZK_FNC;
    // Alone, K runs the kind test. Next to C it only sets a flag, so -pCK prints the call table
    // heading and no kinds. A node with name id 0 shows NM=0 in place of a text.
    EXPECT_EQ(Run({"-pK"}), "GetNKind: SRC NM=0\nGetNKind: FNC NM=\"helper\"\n");
    EXPECT_EQ(Run({"-notime", "-pCK"}), "GetNCallInf() \nKind: Fr-adr Fr-name To-adr To-name \n");
}

TEST_F(Runner, SingleFileRun) {
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-maskTime", "-DispRefSym", "-DispEventAcc", "-analyzeLabel", "x.elf"}), 0);
        // TakeFake passes this object to the runner in a unique_ptr, so the test must not delete
        // it or use it after the run.
        auto* fake = new FakeProgram;
        g_next = fake;
        SetProbeProgramFactoryForTest(TakeFake);
        EXPECT_EQ(RunSingleFile(), 0);
        SetProbeProgramFactoryForTest(nullptr);
        EXPECT_EQ(cap.text, "Symbol Open [0.000000s]\n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-notime", "-pf", "x.elf"}), 0);
        auto* fake = new FakeProgram;
        // A failed open ends the run with -1 and the error text; the functions list asked for by
        // -pf is not printed.
        fake->throwOnOpen = true;
        g_next = fake;
        SetProbeProgramFactoryForTest(TakeFake);
        EXPECT_EQ(RunSingleFile(), -1);
        SetProbeProgramFactoryForTest(nullptr);
        EXPECT_EQ(cap.text, "ZpError -2101: " + platform::Utf16ToUtf8(ZpSymErrorText(-2101)) + " \n");
    }
}

}  // namespace

namespace {

// Programs to hand out in order. One entry is needed per factory call, because TakeBuild reads the
// front without checking for an empty list.
std::vector<FakeProgram*> g_builds;
std::unique_ptr<ProbeProgram> TakeBuild() {
    FakeProgram* p = g_builds.front();
    g_builds.erase(g_builds.begin());
    return std::unique_ptr<ProbeProgram>(p);
}

TEST(RunnerTwoBuilds, SecondBuildListsWithBuildOnesNames) {
    auto* b1 = new FakeProgram;
    auto* b2 = new FakeProgram;
    b1->idTexts[kRunnerMain] = "old_main";
    b2->idTexts[kRunnerMain] = "main";
    // Both builds hold the same node and name id and differ only in the text behind that id, so
    // the printed name tells which build's texts were used.
    for (FakeProgram* b : {b1, b2}) b->lists[ProbeList::Functions] = Nodes({Node(10, ZK_FNC, kRunnerMain)});
    // The order matters: the first program opened stands for the -org file, the second for the
    // object file.
    g_builds = {b1, b2};
    SetProbeProgramFactoryForTest(TakeBuild);
    Captured cap;
    ASSERT_EQ(cap.Parse({"-maskTime", "-notime", "-outdir", "lists", "-org", "b1.elf", "-pfC", "b2.elf"}), 0);
    EXPECT_EQ(RunTwoFileCompare(), 0);
    SetProbeProgramFactoryForTest(nullptr);
    // The functions list appears twice for the same id, first as main and then as old_main. The
    // letter C adds the call table, which is printed twice as well, with its heading only.
    EXPECT_EQ(cap.text,
              "Symbol1 Open [0.000000s]\nSymbol2 Open [0.000000s]\n"
              "GetNFunctions() \n FNC NM=\"main\" TY=0 ATT=0\n"
              "GetNFunctions() [0.000000s]\n FNC NM=\"old_main\" TY=0 ATT=0\n"
              "GetNCallInf() \nKind: Fr-adr Fr-name To-adr To-name \n"
              "GetNCallInf() \nKind: Fr-adr Fr-name To-adr To-name \n");
    // The shared run state must not keep a pointer to a comparison once the run has returned.
    EXPECT_EQ(RunState().comparison, nullptr);
}

}  // namespace
