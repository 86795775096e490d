#include <gtest/gtest.h>

#include "fake_program.h"
#include "printers.h"
#include "probe_test_util.h"

namespace {

constexpr uint64_t kName = 0x2000000000000001ull;
constexpr uint64_t kPath = 0x8000000000000002ull;

struct Printers : ::testing::Test {
    FakeProgram p;
    void SetUp() override {
        p.idTexts[kName] = "main";
        p.idTexts[kPath] = "src/main.c";
        p.idTexts[0x1000000000000003ull] = "int";
        p.idTexts[0x1000000000000004ull] = "char*";
        p.nodeNames[10] = "main";
        p.nodeNames[11] = "helper";
    }
};

TEST_F(Printers, NodeLineParts) {
    struct Case {
        std::vector<std::string> args;
        ZpSymNode node;
        const char* label;
        std::string expected;
    };
    ZpSymNode fn = Node(10, ZK_FNC, kName, 0x1000, 0x20);
    fn.typeId = 0x1000000000000003ull;
    fn.attrId = 0x4000000000000005ull;
    p.idTexts[10 ^ 0x7000] = "int ()";
    p.idTexts[10 ^ 0x8000] = "extern";
    ZpSymNode sec = Node(12, ZK_SEC, kName, 0x400, 0x10);
    sec.space = 3;
    ZpSymNode odd = Node(13, 86, 0);
    const std::vector<Case> cases = {
        {{}, fn, "GetDMembers:", "GetDMembers: NM=\"main\"\n"},
        {{}, fn, nullptr, " FNC NM=\"main\" TY=\"int ()\" ATT=\"extern\"\n"},
        {{"-h"}, fn, nullptr, " FNC NM=2000000000000001 TY=1000000000000003 ATT=4000000000000005\n"},
        {{"-I", "-S", "-A"}, fn, nullptr,
         " ID=000000000000000a FNC NM=\"main\" TY=\"int ()\" ATT=\"extern\" SZ=20 ADR=1000\n"},
        {{"-A"}, sec, "L:", "L: NM=\"main\" ADR=3:400\n"},
        {{}, odd, nullptr, " ERR!! NM=0 TY=0 ATT=0\n"},
    };
    for (const Case& c : cases) {
        Captured cap;
        std::vector<std::string> args = c.args;
        args.push_back("x.elf");
        ASSERT_EQ(cap.Parse(args), 0);
        PrintNodeLine(c.node, &p, c.label, false);
        EXPECT_EQ(cap.text, c.expected);
    }
}

TEST_F(Printers, KindByQueryAndNullName) {
    Captured cap;
    p.kinds[10] = 86;
    p.kinds[11] = ZK_GVR;
    PrintNodeLine(Node(10, ZK_FNC, 0x2000000000000099ull), &p, "GetNKind:", true);
    PrintNodeLine(Node(11, ZK_FNC, 0), &p, "GetNKind:", true);
    EXPECT_EQ(cap.text, "GetNKind: ERR!! NM=\"(null)\"\nGetNKind: GVR NM=0\n");
}

TEST_F(Printers, NamesBeforeCaseChange) {
    Captured cap;
    ASSERT_EQ(cap.Parse({"-notChangeCase", "x.elf"}), 0);
    p.idTexts[kPath ^ 1] = "Src/Main.c";
    PrintNodeLine(Node(20, ZK_SRC, kPath), &p, "S:", false);
    EXPECT_EQ(cap.text, "S: NM=\"Src/Main.c\"\n");
}

TEST_F(Printers, Declarations) {
    Captured cap;
    ASSERT_EQ(cap.Parse({"-D", "x.elf"}), 0);
    p.decls[10] = Zp_Decl{kPath, 7, 0};
    p.throwingDecls.insert(11);
    PrintNodeLine(Node(10, ZK_FNC, kName), &p, "L:", false);
    PrintNodeLine(Node(11, ZK_FNC, kName), &p, "L:", false);
    PrintNodeLine(Node(12, ZK_FNC, kName), &p, "L:", false);  // no declaration
    PrintNodeLine(Node(13, ZK_SRC, kName), &p, "L:", false);
    EXPECT_EQ(cap.text,
              "L: NM=\"main\" DECL=7:src/main.c\n"
              "L: NM=\"main\" DECL=ERROR !! node.m_Id=b\n"
              "L: NM=\"main\" DECL=ERROR !! node.m_Id=c\n"
              "L: NM=\"main\"\n");
}

TEST_F(Printers, SourceIds) {
    Captured cap;
    ASSERT_EQ(cap.Parse({"-F", "x.elf"}), 0);
    p.sourceIds[10] = 30;
    p.nodeNames[30] = "main.c";
    PrintNodeLine(Node(10, ZK_FNC, 0), &p, "L:", false);
    PrintNodeLine(Node(11, ZK_GVR, 0), &p, "L:", false);  // source without a name
    PrintNodeLine(Node(12, ZK_NLA, 0), &p, "L:", false);  // no source line for this kind
    EXPECT_EQ(cap.text,
              "L: NM=0\n SrcId=1e \"main.c\"\n"
              "L: NM=0\n GetDSrcId=ERROR !! node.m_Id=b\n"
              "L: NM=0\n");
}

TEST_F(Printers, LineTables) {
    const std::string header = "File name                            Line number    Starting address\n";
    {
        Captured cap;
        ZpArray<ZpLineInf> one;
        one.Add(ZpLineInf{0x100, 0, kPath, 5, 0});
        PrintLineTable(&one, &p);
        EXPECT_EQ(cap.text, header + " src/main.c\t5\n\n\n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-A", "-h", "x.elf"}), 0);
        ZpArray<ZpLineInf> two;
        two.Add(ZpLineInf{0x100, 0, kPath, 5, 0});
        two.Add(ZpLineInf{0x104, 0, kPath, 6, 0});
        PrintLineTable(&two, &p);
        EXPECT_EQ(cap.text, header + "8000000000000002\t5\t0x100\n\n8000000000000002\t6\t0x104\n\n");
    }
    {
        Captured cap;
        PrintLineTable(nullptr, &p);
        EXPECT_EQ(cap.text, header + "\n");
    }
}

TEST_F(Printers, TaggedLayout) {
    Captured cap;
    ASSERT_EQ(cap.Parse({"-A", "x.elf"}), 0);
    ZpArray<ZpLineInf> lines;
    lines.Add(ZpLineInf{0x100, 0, kPath, 5, 0});
    lines.Add(ZpLineInf{0x104, 0, kPath, 6, 0});
    PrintLinesTagged(&lines, Node(0x30, ZK_SRC, kPath), &p);
    ZpArray<ZpLineInf> empty;
    PrintLinesTagged(&empty, Node(0x30, ZK_SRC, kPath), &p);
    EXPECT_EQ(cap.text, "-SRC:ID=0x30,SRC=src/main.c\n--LINE:5,ADDR=0x100,;\n--LINE:6,ADDR=0x104,;\n");
}

TEST_F(Printers, RangesAndAddressLists) {
    Captured cap;
    ZpArray<ZpRangeInf> five;
    for (uint64_t i = 0; i < 5; ++i) five.Add(ZpRangeInf{0x10 * i, 0x10 * i + 8, 0});
    PrintAddressRanges(&five, &p);
    PrintAddressList({1, 2, 3, 4, 5});
    PrintAddressList({1, 2, 3, 4});
    PrintAddressList({});
    EXPECT_EQ(cap.text,
              "00000000-00000008,00000010-00000018,00000020-00000028,00000030-00000038\n"
              "00000040-00000048\n"
              "00000001 00000002 00000003 00000004 \n00000005 \n"
              "00000001 00000002 00000003 00000004 \n");
}

TEST_F(Printers, TypeIdList) {
    Captured cap;
    PrintTypeIdList({0x1000000000000003ull, 0x1000000000000004ull}, &p);
    PrintTypeIdList({}, &p);
    EXPECT_EQ(cap.text, "\"int, char*\"\n");
}

TEST_F(Printers, DisassemblyLines) {
    ZpArray<Zp_Dasm> lines;
    Zp_Dasm a;
    a.addr.address = 0x8000;
    a.codeText = "b580";
    a.asmText = "push\t{r7, lr}";
    Zp_Dasm b;
    b.addr.address = 0x8002;
    b.codeText = "f000f802";
    b.asmText = "bl\t0x0000800a";
    lines.Add(a);
    lines.Add(b);
    Zp_Addr next{0x8006, 0};
    {
        Captured cap;
        PrintDisasmLines(&lines, &p, &next);
        EXPECT_EQ(cap.text,
                  "00008000: b580      push\t{r7, lr}\n00008002: f000f802 bl\t0x0000800a\nnext Adr=00008006\n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-A", "x.elf"}), 0);
        PrintDisasmLines(&lines, &p, nullptr);
        EXPECT_EQ(cap.text, " b580      push\t{r7, lr}\n f000f802 bl\t0x0000800a\n");
    }
}

TEST_F(Printers, CallKindWords) {
    const std::pair<uint32_t, const char*> cases[] = {{0, "NONE"}, {1, "FUNC"},  {3, "Unknown"}, {32, "REF "},
                                                      {64, "REV "}, {4096, "STK"}, {0x80000, "WRTM"}, {5, "Unknown"}};
    for (const auto& [kind, word] : cases) EXPECT_STREQ(CallKindWord(kind), word) << kind;
}

Zp_CallInf Call(uint32_t kind, uint64_t fa, uint64_t fn, uint64_t ta, uint64_t tn, uint32_t stack) {
    Zp_CallInf c{};
    c.kind = kind;
    c.from.address = fa;
    c.fromNode = fn;
    c.to.address = ta;
    c.toNode = tn;
    c.stackDepth = stack;
    return c;
}

TEST_F(Printers, CallTable) {
    p.calls.Add(Call(1, 0x8000, 10, 0x8020, 0, 16));
    p.calls.Add(Call(2, 0x8004, 10, 0x8040, 11, 0));
    p.calls.Add(Call(32, 0x8008, 10, 0x9000, 0, 0));
    p.calls.Add(Call(2, 0x800c, 10, 0x8050, 99, 0));  // 99's name lookup throws
    p.calls.Add(Call(3, 0x8010, 10, 0x8060, 11, 0));
    p.throwingNames.insert(99);
    p.kinds[10] = ZK_FNC;
    p.kinds[11] = 86;
    const std::string head = "Kind: Fr-adr Fr-name To-adr To-name \n";
    {
        Captured cap;
        PrintCallInfoTable(&p.calls, &p);
        EXPECT_EQ(cap.text, head +
                                "FUNC: 00008000 \"main\"\t 00008020 \"\"\t stksz=16\n"
                                "CALL: 00008004 \"main\"\t 00008040 \"helper\"\t stksz=0\n"
                                "REF : 00008008 000000000000000a\t00009000 0000000000000000\t0\n"
                                " NameId Error at CALL: 0000800c a\t00008050 63\t0\n"
                                "Unknown: 00008010 \"main\"\t 00008060 \"helper\"\t stksz=0\n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-pCK", "x.elf"}), 0);
        PrintCallInfoTable(&p.calls, &p);
        const std::vector<std::string> lines = Lines(cap.text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "FNC: 00008000 \"main\"\t 00008020 \"\"\t stksz=16");
        EXPECT_EQ(lines[2], "CALL: 00008004 \"main\"\t 00008040 Unk\"helper\"\t stksz=0");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-h", "x.elf"}), 0);
        PrintCallInfoTable(&p.calls, &p);
        EXPECT_EQ(Lines(cap.text)[1], "FUNC: 00008000 000000000000000a\t00008020 0000000000000000\t16");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-Parent", "x.elf"}), 0);
        p.parents[10] = 0x77;
        p.parents[11] = 0x78;
        PrintCallInfoTable(&p.calls, &p);
        const std::vector<std::string> lines = Lines(cap.text);
        EXPECT_EQ(lines[1], "FUNC: 00008000 \"main\"\t 00008020 \"\"\tparent=77");
        EXPECT_EQ(lines[2], "CALL: 00008004 \"main\"\t 00008040 \"helper\"\tparent2=78");
    }
}

TEST_F(Printers, RelatedNodes) {
    Captured cap;
    p.relations.Add(Zp_ClassRelation{0, 11});
    p.relations.Add(Zp_ClassRelation{10, 11});
    p.relations.Add(Zp_ClassRelation{10, 0});
    p.relations.Add(Zp_ClassRelation{99, 11});
    p.relations.Add(Zp_ClassRelation{99, 0});
    p.throwingNames.insert(99);
    PrintRelatedNodes(&p.relations, &p);
    EXPECT_EQ(cap.text,
              "Fr-Id Fr-name To-Id To-name \n"
              "uId Error at 0 \t b\n"
              "a \"main\"\t b \"helper\"\n"
              "a \"main\"\n"
              "GetNNameStr Error at 63 \t b\n"
              "GetNNameStr Error at 63\n");
}

}  // namespace
