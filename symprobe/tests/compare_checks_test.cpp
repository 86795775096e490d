#include <gtest/gtest.h>

#include "fake_program.h"
#include "printers.h"
#include "probe_checks.h"
#include "probe_test_util.h"

namespace {

constexpr uint64_t kCalc = 0x2000000000000010ull;
constexpr uint64_t kMain = 0x2000000000000011ull;
constexpr uint64_t kNew = 0x2000000000000012ull;

TEST(ProbeEditDistance, Table) {
    const std::string a300(300, 'a');
    std::string b300 = a300;
    b300[150] = 'b';
    struct Case {
        std::string a, b;
        int distance;
    } cases[] = {{"", "abc", 3}, {"kitten", "sitting", 3}, {"\xc3\xa9", "e", 2}, {a300, b300, 1},
                 {"a/b/foo.c", "a/c/foo.c", 1}, {"same", "same", 0}, {std::string(600, 'x'), "", 600}};
    for (const Case& c : cases) EXPECT_EQ(FileNameDistance(c.a, c.b), c.distance) << c.a.size() << " " << c.b.size();
    // A short pair after the long ones still reads the table from its start.
    EXPECT_EQ(FileNameDistance("ab", "b"), 1);
}

struct Choose : ::testing::Test {
    FakeProgram b1, b2;
    ZpNodeList build1 = Nodes({Node(1, ZK_FNC, kCalc), Node(2, ZK_FNC, kCalc)});
    ZpSymNode node2 = Node(20, ZK_FNC, kCalc);
};

TEST_F(Choose, ByNearestDeclarationFile) {
    struct Case {
        const char* decl2;
        const char* decl1a;
        const char* decl1b;
        uint64_t expected;
    } cases[] = {
        {"a/c/foo.c", "a/b/foo.c", "a/c/foo.c", 2},
        {"a/x/foo.c", "a/b/foo.c", "a/c/foo.c", 1},   // equal distances: the first
        {nullptr, nullptr, "a/c/foo.c", 1},           // neither has a file: the first at once
        {nullptr, "a/b/foo.c", "", 2},                // a missing name counts as ""
        {"a/c/foo.c", nullptr, "a/c/foo.c", 2},
    };
    for (const Case& c : cases) {
        b1.declFiles.clear();
        b2.declFiles.clear();
        if (c.decl2) b2.declFiles[20] = c.decl2;
        if (c.decl1a) b1.declFiles[1] = c.decl1a;
        if (c.decl1b) b1.declFiles[2] = c.decl1b;
        EXPECT_EQ(ChooseByDeclarationFile(&b2, node2, 0, 2, build1, &b1), c.expected)
            << (c.decl2 ? c.decl2 : "-") << " " << (c.decl1a ? c.decl1a : "-");
    }
    EXPECT_EQ(ChooseByDeclarationFile(&b2, node2, 0, 0, build1, &b1), 0u);
}

TEST(ProbePairs, PartnersByNameAndRuns) {
    FakeProgram b1, b2;
    const ZpNodeList build1 = Nodes({Node(1, ZK_FNC, kCalc), Node(2, ZK_FNC, kCalc), Node(3, ZK_FNC, kMain)});
    const ZpNodeList build2 = Nodes({Node(21, ZK_FNC, kCalc), Node(22, ZK_FNC, kCalc), Node(23, ZK_FNC, kMain),
                                     Node(24, ZK_FNC, kNew)});
    b1.declFiles = {{1, "a/b/foo.c"}, {2, "a/c/foo.c"}};
    b2.declFiles = {{21, "a/c/foo.c"}, {22, "a/b/foo.c"}};
    EXPECT_EQ(CountSameNameRun(0, build1), 2);
    EXPECT_EQ(CountSameNameRun(2, build1), 1);
    std::vector<ProbePair> pairs;
    BuildFunctionPairs(build2, pairs, build1, &b2, &b1);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].id1, 2u);
    EXPECT_EQ(pairs[0].id2, 21u);
    EXPECT_EQ(pairs[1].id1, 1u);
    EXPECT_EQ(pairs[2].id1, 3u);
}

TEST(ProbeCompare, VerdictLinesAndTheLoopLine) {
    FakeProgram b1, b2;
    b1.lists[ProbeList::FunctionsUnique] = Nodes({Node(1, ZK_FNC, kCalc), Node(3, ZK_FNC, kMain), Node(4, ZK_FNC, kNew)});
    b2.lists[ProbeList::FunctionsUnique] =
        Nodes({Node(21, ZK_FNC, kCalc), Node(23, ZK_FNC, kMain), Node(24, ZK_FNC, kNew), Node(25, ZK_FNC, 0x2000000000000099ull)});
    for (auto* p : {&b1, &b2}) p->nodeNames = {{1, "calc"}, {3, "main"}, {4, "fresh"}, {21, "calc"}, {23, "main"}, {24, "other"}};
    b2.compareResults[{1, 21}] = 1;
    b2.compareResults[{3, 23}] = 0;
    b2.compareResults[{4, 24}] = 2;
    Captured cap;
    ASSERT_EQ(cap.Parse({"-maskTime", "-compNumber", "-pP", "b2.elf"}), 0);
    RunState().comparison = &b1;
    CompareFunctionPairs(&b2);
    RunState().comparison = nullptr;
    EXPECT_EQ(cap.text,
              "CompareDisASM(uId1=0000000000000001,uId2=0000000000000015): \"calc\" TRUE \n"
              "CompareDisASM(uId1=0000000000000003,uId2=0000000000000017): \"main\" FALSE \n"
              "Name Error for CompareDisASM(): uId1=0000000000000004 \"fresh\", uId2=0000000000000018 \"other\"\n"
              "CompareDisASM LOOP1 [0.000000s]\n");
    EXPECT_EQ(b2.compareOptions, (std::array<bool, 3>{true, true, false}));

    b2.nodeNames[24] = "fresh";
    Captured again;
    ASSERT_EQ(again.Parse({"-maskTime", "-pP", "b2.elf"}), 0);
    RunState().comparison = &b1;
    CompareFunctionPairs(&b2);
    RunState().comparison = nullptr;
    EXPECT_NE(again.text.find("CompareDisASM(uId1=0000000000000004,uId2=0000000000000018): \"fresh\" THROW!!  \n"
                              "CompareDisASM LOOP1"),
              std::string::npos);
}

TEST(ProbeNodeTree, LineForms) {
    FakeProgram p;
    p.idTexts = {{0x2000000000000001ull, "ns::f"}, {0x2000000000000002ull, "g"}, {0x2000000000000003ull, "ns::h"},
                 {0x2000000000000004ull, "other::k"}, {0x2000000000000005ull, "ns"}, {0x2000000000000006ull, "nsx"}};
    p.lists[ProbeList::FunctionsUnique] = Nodes({
        Node(1, ZK_FNC, 0x2000000000000001ull),  // passes
        Node(2, ZK_FNC, 0),                      // no full name
        Node(3, ZK_FNC, 0x2000000000000002ull),  // no parent
        Node(4, ZK_FNC, 0x2000000000000003ull),  // parent lookup throws
        Node(5, ZK_FNC, 0x2000000000000004ull),  // does not begin with the parent's name
        Node(6, ZK_FNC, 0x2000000000000005ull),  // equals the parent's name
        Node(7, ZK_FNC, 0x2000000000000006ull),  // begins with it but without "::"
    });
    p.nodeNames = {{100, "ns"}};
    p.parents = {{1, 100}, {4, 101}, {5, 100}, {6, 100}, {7, 100}};
    p.throwingNames.insert(101);
    Captured cap;
    CheckNodeTree(p.List(ProbeList::FunctionsUnique, 0), &p);
    EXPECT_EQ(cap.text,
              "Error: node uId=2\n"
              "Error: uId=3 \"g\"\n"
              "Error: uParentId=65 -> \"ns::h\"\n"
              "Error \"ns\" -> \"other::k\"\n"
              "Error \"ns\" -> \"ns\"\n"
              "Error \"ns\" -> \"nsx\"\n");
}

TEST(ProbeNodeKinds, MiddleOfEveryListAndEverySource) {
    FakeProgram p;
    p.lists[ProbeList::Sections] = Nodes({Node(1, ZK_SEC, 0), Node(2, ZK_SEC, 0), Node(3, ZK_SEC, 0)});
    p.lists[ProbeList::Sources] = Nodes({Node(10, ZK_SRC, 0), Node(11, ZK_SRC, 0)});
    p.lists[ProbeList::Functions] = Nodes({Node(20, ZK_FNC, 0)});
    p.kinds = {{2, ZK_SEC}, {10, ZK_SRC}, {11, 86}, {20, ZK_FNC}};
    Captured cap;
    PrintNodeKinds(&p);
    EXPECT_EQ(cap.text, "GetNKind: SEC NM=0\nGetNKind: SRC NM=0\nGetNKind: ERR!! NM=0\nGetNKind: FNC NM=0\n");
}

}  // namespace
