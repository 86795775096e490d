#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "logging/log.h"
#include "mpu_compare.h"
#include "support/temp_dir.h"
#include "support/zp_elf_test_util.h"
#include "zp_fake_omf.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// Stub disassembly: lines per function id, failures per id, calls counted.
struct DasmReader : FakeOmf {
    using FakeOmf::FakeOmf;
    std::map<uint64_t, std::vector<std::string>> lines;
    std::map<uint64_t, int> fails;
    std::map<uint64_t, ZpNodeList> callees;
    int disassembled = 0;
    std::vector<bool> flags;
    ZpArray<Zp_Dasm> out;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& f) override {
        ++disassembled;
        if (fails.count(f.m_Id)) RaiseZpSymLibError(fails[f.m_Id], "stub", __FILE__, __LINE__);
        out.RemoveAll();
        for (const auto& t : lines[f.m_Id]) {
            Zp_Dasm d;
            d.asmText = t;
            out.Add(d);
        }
        return out;
    }
    ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(const ZpSymNode& f) override {
        log_->calls.push_back("ForComparison");
        return DisAssembleForFunc(f);
    }
    bool CompareDisASM(const char* a, const char* b, bool flag) override {
        flags.push_back(flag);
        return std::string(a) == b;
    }
    void GetCFunctionsToCall(uint64_t id, ZpNodeList*& o) override { o = &callees[id]; }
    bool IsLoadedAddress(uint64_t a) override { return a >= 0x8000 && a < 0x9000; }
};

ZpSymNode N(uint8_t kind, uint64_t nameId, uint64_t address = 0) {
    ZpSymNode n;
    n.kind = kind;
    n.nameId = nameId;
    n.address = address;
    return n;
}

TEST(SameSymNode, KindsAndIds) {
    const uint64_t p1 = kZpPathIdBase | 1, p2 = kZpPathIdBase | 2, a = kZpNameIdBase | 1, b = kZpNameIdBase | 2;
    struct Case {
        ZpSymNode l, r;
        bool same;
    } cases[] = {
        {N(3, a, p1), N(3, b, p1), true},  // sources: the path decides
        {N(3, a, p1), N(3, a, p2), false},
        {N(4, a, p1), N(4, b, p1), true},
        {N(14, a), N(14, a), true},
        {N(14, a), N(14, b), false},
        {N(14, a), N(24, a), true},
        {N(24, a), N(14, a), true},
        {N(15, a), N(24, a), true},
        {N(14, a), N(24, b), false},
        {N(16, a), N(25, a), true},
        {N(17, a), N(26, a), true},
        {N(18, a), N(27, a), true},
        {N(19, a), N(28, a), true},
        {N(20, a), N(29, a), true},
        {N(21, a), N(30, a), true},
        {N(66, a), N(73, a), true},
        {N(67, a), N(74, a), true},
        {N(68, a), N(75, a), true},
        {N(54, a), N(24, a), true},   // 54 folds to 14
        {N(19, a), N(33, a), false},  // both fold to 19: not by that alone
        {N(54, a), N(14, a), false},
        {N(14, a), N(16, a), false},
        {N(19, a), N(20, a), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameSymNode(c.l, c.r), c.same) << int(c.l.kind) << "/" << int(c.r.kind);
}

std::string Render(const ZpDiffList& list) {
    std::string s;
    auto name = [](const void* p) -> std::string {
        if (!p) return "-";
        const char* t = CZpProgram::IdToStr(static_cast<const ZpSymNode*>(p)->nameId);
        return t ? t : "?";
    };
    for (const auto& p : list.pairs) s += "(" + name(p.left) + "," + name(p.right) + ")";
    return s;
}

struct MergeTest : ::testing::Test {
    void SetUp() override { ResetZpProgramGlobalsForTest(); }
    ZpArray<ZpSymNode> Nodes(std::initializer_list<const char*> names) {
        ZpArray<ZpSymNode> a;
        for (const char* n : names) a.Add(N(ZK_FNC, ZpNameMap().GetOrAddId(n)));
        return a;
    }
};

TEST_F(MergeTest, MergeNodesAndIds) {
    struct Case {
        std::initializer_list<const char*> l, r;
        std::string out;
    } cases[] = {
        {{"a", "b", "c"}, {"x", "b", "y"}, "(a,-)(-,x)(b,b)(c,-)(-,y)"},
        {{"a"}, {}, "(a,-)"},
        {{}, {"x", "y"}, "(-,x)(-,y)"},
        {{"a", "b"}, {"b", "a"}, "(-,b)(a,a)(b,-)"},  // the first match wins, b is set aside
        {{"a", "b"}, {"x", "b", "a"}, "(-,x)(-,b)(a,a)(b,-)"},
        {{"a", "b"}, {"b"}, "(a,-)(b,b)"},  // no match for a: nothing set aside is lost
        {{"a", "b"}, {"x", "a", "b"}, "(-,x)(a,a)(b,b)"},
    };
    for (const auto& c : cases) {
        auto l = Nodes(c.l), r = Nodes(c.r);
        ZpDiffList list;
        ZpDiffList::MergeNodes(l, r, list);
        EXPECT_EQ(Render(list), c.out);
        std::vector<const ZpSymNode*> lp, rp;
        for (auto& n : l) lp.push_back(&n);
        for (auto& n : r) rp.push_back(&n);
        ZpDiffList ids;
        ZpDiffList::MergeIds(lp, rp, ids);
        EXPECT_EQ(Render(ids), c.out);
    }
}

TEST(CloneNames, FoldedSuffixes) {
    const std::pair<const char*, const char*> cases[] = {
        {"f.part.0", "f"},         {"f.isra.0", "f"},       {"f.constprop.12", "f"},
        {"f.cold", "f"},           {"f.lto_priv.0", "f"},   {"f.part.0.isra.0", "f"},
        {"f.constprop.0.cold", "f"}, {"f", "f"},            {"f.1", "f.1"},  // a number ends a clone word only
        {"f.part.x", "f.part.x"},  {".part.0", ".part.0"}, {"a.b.part.1", "a.b"},
    };
    for (const auto& [name, folded] : cases) EXPECT_EQ(FoldCloneSuffixes(name), folded) << name;
}

// After the exact names, a clone of one build meets its function of the
// other, or a clone of the same folded name, when that name is one
// function's on each side.
TEST_F(MergeTest, ClonesMeetTheirFunctionAfterTheExactNames) {
    struct Case {
        std::initializer_list<const char*> l, r;
        std::string out;
    } cases[] = {
        {{"f.part.0", "g"}, {"f", "g"}, "(f.part.0,f)(g,g)"},
        {{"f"}, {"f.isra.0"}, "(f,f.isra.0)"},
        {{"f", "f.constprop.0"}, {"f", "f.constprop.1"}, "(f,f)(f.constprop.0,f.constprop.1)"},
        {{"f", "f.part.0"}, {"f"}, "(f,f)(f.part.0,-)"},                       // f met f: the clone is build 1's only
        {{"f.part.0", "f.isra.0"}, {"f"}, "(f.part.0,-)(f.isra.0,-)(-,f)"},   // two candidates: none
        {{"f.part.0.isra.0"}, {"f.cold"}, "(f.part.0.isra.0,f.cold)"},
        {{"f.1"}, {"f"}, "(f.1,-)(-,f)"},
        {{"a", "b"}, {"b", "a"}, "(-,b)(a,a)(b,-)"},  // no clone: the exact merge stands
    };
    for (const auto& c : cases) {
        auto l = Nodes(c.l), r = Nodes(c.r);
        ZpDiffList list;
        ZpDiffList::MergeNodes(l, r, list);
        EXPECT_EQ(Render(list), c.out);
    }
    // Statics of another file and other kinds of symbol keep apart.
    const uint64_t f = ZpNameMap().GetOrAddId("f"), clone = ZpNameMap().GetOrAddId("f.part.0");
    const uint64_t file1 = 1ull << kZpSourceNumberShift, file2 = 2ull << kZpSourceNumberShift;
    struct Apart {
        ZpSymNode l, r;
        bool paired;
    } apart[] = {
        {N(ZK_FNC, clone | file1), N(ZK_FNC, f | file1), true},
        {N(ZK_FNC, clone | file1), N(ZK_FNC, f | file2), false},
        {N(ZK_FNC, clone | file1 | kZpStaticNameBit), N(ZK_FNC, f | file1), false},
        {N(ZK_GVR, clone), N(ZK_GVR, f), false},
    };
    for (const Apart& a : apart) {
        ZpArray<ZpSymNode> l, r;
        l.Add(a.l);
        r.Add(a.r);
        ZpDiffList list;
        ZpDiffList::MergeNodes(l, r, list);
        EXPECT_EQ(list.pairs.size(), a.paired ? 1u : 2u) << Render(list);
        EXPECT_EQ(IsSameNameButClone(a.l, a.r), a.paired) << Render(list);
    }
}

TEST_F(MergeTest, MergePairsInBracketOrder) {
    auto rec = [](const char* t) { return ZpIdTextPair{0, ZpNameMap().GetOrAddId(t)}; };
    auto render = [](const ZpDiffList& list) {
        std::string s;
        auto name = [](const void* p) -> std::string {
            return p ? CZpProgram::IdToStr(static_cast<const ZpIdTextPair*>(p)->strId) : "-";
        };
        for (const auto& p : list.pairs) s += "(" + name(p.left) + "," + name(p.right) + ")";
        return s;
    };
    struct Case {
        std::vector<const char*> l, r;
        std::string out;
    } cases[] = {
        {{"v[10]"}, {"v[2]"}, "(-,v[2])(v[10],-)"},
        {{"v[2]"}, {"v[10]"}, "(v[2],-)(-,v[10])"},
        {{"a", "c"}, {"a", "b", "c", "d"}, "(a,a)(-,b)(c,c)(-,d)"},
        {{"s[1].x", "s[1].y"}, {"s[1].y"}, "(s[1].x,-)(s[1].y,s[1].y)"},
    };
    for (const auto& c : cases) {
        std::vector<ZpIdTextPair> l, r;
        for (auto* t : c.l) l.push_back(rec(t));
        for (auto* t : c.r) r.push_back(rec(t));
        ZpDiffList list;
        ZpDiffList::MergePairs(l, r, list);
        EXPECT_EQ(render(list), c.out);
    }
    EXPECT_TRUE(ZpDiffList::TextBefore("v[2]", "v[10]"));
    EXPECT_FALSE(ZpDiffList::TextBefore("v[10]", "v[2]"));
    EXPECT_FALSE(ZpDiffList::TextBefore("v[2]", "v[2]"));
    EXPECT_FALSE(ZpDiffList::TextBefore("", "a"));
    EXPECT_TRUE(ZpDiffList::TextBefore("a[1].b", "a[1].c"));
}

// --- disassembly comparison over two opened fake builds ---

struct CompareTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<FakeOmfLog> log = std::make_shared<FakeOmfLog>();
    std::vector<DasmReader*> readers;
    CZpProgram first, second;
    std::vector<std::string> records;
    DasmReader* L = nullptr;
    DasmReader* R = nullptr;

    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        ZpFuncDiffStore::Instance().Clear();
        CZpProgram::SetCompareDisAsmOptions(false, false, false);
        CZpProgram::SetCompareDisAsmOptions2(true, true, true);
        ZpReaders().elf = [this](const std::string& p) {
            readers.push_back(new DasmReader(log, p));
            return readers.back();
        };
        qlog::SetTestSink([this](int, std::string_view m) { records.emplace_back(m); }, kLogDebug);
        WriteAll(dir / "a.elf", std::string("\x7f" "ELF\x01\x01", 6));
        WriteAll(dir / "b.elf", std::string("\x7f" "ELF\x01\x01", 6));
        first.Open(dir / "a.elf");
        first.StartAnalysis(false);
        CZpParam param;
        param.partner = &first;
        second.Open(dir / "b.elf", &param);
        second.StartAnalysis(false);
        L = readers[0];
        R = readers[1];
        for (auto* r : {L, R})
            for (uint64_t id : {1, 2, 3}) r->Put(Node(id, ZK_FNC, 0x100 * id, kZpNameIdBase | id, 10));
    }
    void TearDown() override {
        ZpReaders() = ZpReaderFactory();
        qlog::ResetForTest();
        ZpFuncDiffStore::Instance().Clear();
        CZpProgram::SetCompareDisAsmOptions(false, false, false);
        CZpProgram::SetCompareDisAsmOptions2(true, true, true);
    }
    bool Compare(std::vector<std::string> a, std::vector<std::string> b) {
        ZpFuncDiffStore::Instance().Clear();
        L->lines[1] = std::move(a);
        R->lines[1] = std::move(b);
        return second.CompareDisASM(1, 1);
    }
};

TEST_F(CompareTest, LineRule) {
    struct Case {
        std::vector<std::string> a, b;
        bool same;
    } cases[] = {
        {{"mov r0, r1", "bx lr"}, {"mov r0, r1", "bx lr"}, true},
        {{"mov r0, r1", "bx lr"}, {"mov r0, r2", "bx lr"}, false},
        {{"mov", "", "bx"}, {"mov", "bx"}, true},  // a line without an instruction is stepped over
        {{"mov", "bx", "", ""}, {"mov", "bx"}, true},
        {{"mov", "bx"}, {"mov", "bx", "", ""}, true},
        {{"mov", "bx", "", "", ""}, {"mov", "bx"}, false},  // rests differ by 3
        {{"mov", "bx", "", "mov"}, {"mov", "bx"}, false},   // the line after is an instruction
        {{"mov", "bx", "nop"}, {"mov", "bx"}, true},        // one line left
        {{}, {}, true},
        // Literal pools with numbers ignored: a constant counts, an address
        // into the program does not, nor does a table branch's offsets or the
        // nop that aligns a pool.
        {{"ldr r0, [pc, #0]", "bx lr", "dcd\t0x00031f42"}, {"ldr r0, [pc, #0]", "bx lr", "dcd\t0x00031f43"}, false},
        {{"ldr r0, [pc, #0]", "bx lr", ".word\t0x00031f42"}, {"ldr r0, [pc, #0]", "bx lr", ".word\t0x00031f42"}, true},
        {{"bx lr", "dcd\t0x00008125\t; <f>"}, {"bx lr", "dcd\t0x00008311\t; <f>"}, true},
        {{"ret", ".quad\t0x0000000000008125"}, {"ret", ".quad\t0x0000000000008311"}, true},
        {{"bx lr", "dcd\t0x00008124"}, {"bx lr", "dcd\t0x00031f42"}, false},
        {{"bx lr", "dcw\t0x8124"}, {"bx lr", "dcd\t0x00008124"}, false},
        {{"tbb\t[pc, r3]", "dcd\t0x01020304"}, {"tbb\t[pc, r3]", "dcd\t0x05060708"}, true},
        {{"tbb\t[pc, r3]", "dcd\t0x01020304", "mov", "dcd\t0x1"}, {"tbb\t[pc, r3]", "dcd\t0x05060708", "mov", "dcd\t0x2"}, false},
        {{"bx lr", "nop", "dcd\t0x1"}, {"bx lr", "dcd\t0x1"}, true},
        {{"RET", "NOP", ".word\t0x1"}, {"RET", ".word\t0x1"}, true},
        {{"bx lr", "nop", "mov"}, {"bx lr", "mov"}, false},
        // Nops that pad the end (code without a size reaches to the next
        // function), in either analyser's case.
        {{"B              0x780"}, {"B              0x780", "NOP", "NOP", "NOP"}, true},
        {{"bx lr", "nop", "", "nop.w", "nop", "nop"}, {"bx lr"}, true},
        {{"bx lr", "nop", "nop", "nop", "mov"}, {"bx lr", "mov"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Compare(c.a, c.b), c.same) << ::testing::PrintToString(c.a);
}

TEST_F(CompareTest, RepeatComesFromTheCache) {
    L->lines[1] = {"a"};
    R->lines[1] = {"b"};
    EXPECT_FALSE(second.CompareDisASM(1, 1));
    const int calls = L->disassembled + R->disassembled;
    EXPECT_EQ(calls, 2);
    R->lines[1] = {"a"};
    EXPECT_FALSE(second.CompareDisASM(1, 1));  // cached
    EXPECT_EQ(L->disassembled + R->disassembled, calls);
    ASSERT_EQ(ZpFuncDiffStore::Instance().Find(1).size(), 1u);
    EXPECT_EQ(ZpFuncDiffStore::Instance().Find(1)[0].right, 1u);
    // Another right id under the same left id is a separate entry.
    R->lines[2] = {"a"};
    EXPECT_TRUE(second.CompareDisASM(1, 2));
    EXPECT_EQ(ZpFuncDiffStore::Instance().Find(1).size(), 2u);
}

TEST_F(CompareTest, OptionChangesClearTheCache) {
    auto& store = ZpFuncDiffStore::Instance();
    auto fill = [&] { store.Insert({9, 9, 1}); };
    fill();
    CZpProgram::SetCompareDisAsmOptions(true, false, false);  // only a changed
    EXPECT_EQ(store.Size(), 1u);
    CZpProgram::SetCompareDisAsmOptions(true, true, false);
    EXPECT_EQ(store.Size(), 0u);
    fill();
    CZpProgram::SetCompareDisAsmOptions(true, true, false);  // nothing changed
    EXPECT_EQ(store.Size(), 1u);
    CZpProgram::SetCompareDisAsmOptions(false, false, true);  // a turned off: b and c ignored
    EXPECT_EQ(store.Size(), 1u);
    EXPECT_EQ(CZpProgram::CompareDisAsmOptions()[1], true);
    EXPECT_EQ(CZpProgram::CompareDisAsmOptions()[2], false);
    CZpProgram::SetCompareDisAsmOptions(false, false, true);  // a unchanged and off: b and c now count
    EXPECT_EQ(store.Size(), 0u);
    for (int k = 0; k < 3; ++k) {
        fill();
        std::array<bool, 3> v = {true, true, true};
        v[k] = false;
        CZpProgram::SetCompareDisAsmOptions2(v[0], v[1], v[2]);
        EXPECT_EQ(store.Size(), 0u) << k;
        CZpProgram::SetCompareDisAsmOptions2(true, true, true);
    }
    fill();
    CZpProgram::SetCompareDisAsmOptions2(true, true, true);
    EXPECT_EQ(store.Size(), 1u);
}

TEST_F(CompareTest, AlternativeFlagAndComparisonForm) {
    CZpProgram::SetCompareDisAsmOptions(true, false, false);
    second.DisAssembleForFunc(1, true);
    EXPECT_TRUE(log->Has("ForComparison"));
    log->calls.clear();
    CZpProgram::SetCompareDisAsmOptions(true, true, false);
    second.DisAssembleForFunc(1, true);
    EXPECT_FALSE(log->Has("ForComparison"));
    EXPECT_TRUE(Compare({"x"}, {"x"}));
    ASSERT_FALSE(R->flags.empty());
    EXPECT_TRUE(R->flags.back());
    EXPECT_FALSE(log->Has("ForComparison"));  // the comparison never uses the comparison form
}

TEST_F(CompareTest, RelatedNodesFirst) {
    CZpProgram::SetCompareDisAsmOptions(true, false, true);
    const uint64_t x = ZpNameMap().GetOrAddId("x"), y = ZpNameMap().GetOrAddId("y");
    auto node = [](uint8_t kind, uint64_t name, uint64_t attr = 0, uint64_t type = 0) {
        ZpSymNode n = N(kind, name);
        n.attrId = attr;
        n.typeId = type;
        return n;
    };
    struct Case {
        std::vector<ZpSymNode> l, r;
        bool same;
    } cases[] = {
        {{node(14, x)}, {node(14, x)}, true},
        {{node(14, x)}, {node(14, x), node(19, y)}, false},  // other lengths
        {{node(19, y | kZpStaticNameBit)}, {node(19, y)}, true},
        {{node(19, y | (1ull << 44))}, {node(19, y)}, false},
        {{node(14, x)}, {node(24, x)}, true},  // both code kinds
        {{node(14, x)}, {node(19, x)}, false},
        {{node(19, x, 1)}, {node(19, x, 2)}, false},
        {{node(19, x, 0, 1)}, {node(19, x, 0, 2)}, false},
        {{node(19, y), node(14, x)}, {node(14, x), node(19, y)}, true},  // name order first
        {{node(14, x)}, {node(14, x), node(14, x)}, true},               // two copies of one function
        {{node(14, x), node(14, y)}, {node(14, x), node(14, x)}, false},
    };
    for (const auto& c : cases) {
        L->callees[1].RemoveAll();
        R->callees[1].RemoveAll();
        for (const auto& n : c.l) L->callees[1].Add(n);
        for (const auto& n : c.r) R->callees[1].Add(n);
        EXPECT_EQ(Compare({"same"}, {"same"}), c.same) << ::testing::PrintToString(c.l.size());
    }
    // With the switches off the differences of kind, attribute and type pass.
    CZpProgram::SetCompareDisAsmOptions2(false, false, false);
    L->callees[1].RemoveAll();
    R->callees[1].RemoveAll();
    L->callees[1].Add(node(14, x, 1, 1));
    R->callees[1].Add(node(19, x, 2, 2));
    EXPECT_TRUE(Compare({"same"}, {"same"}));
}

TEST_F(CompareTest, DisassemblyFailures) {
    L->lines[1] = {"a"};
    R->lines[1] = {"b"};
    // Inline only: unchanged, and kept; the right side is not tried.
    L->fails[1] = -2980;
    const int before = R->disassembled;
    EXPECT_TRUE(second.CompareDisASM(1, 1));
    EXPECT_EQ(R->disassembled, before);
    EXPECT_EQ(ZpFuncDiffStore::Instance().Size(), 1u);
    // Any other failure: changed, not kept.
    ZpFuncDiffStore::Instance().Clear();
    L->fails.clear();
    R->fails[1] = -2981;
    EXPECT_FALSE(second.CompareDisASM(1, 1));
    EXPECT_EQ(ZpFuncDiffStore::Instance().Size(), 0u);
    EXPECT_FALSE(second.CompareDisASM(1, 77));  // no such node
    EXPECT_EQ(ZpFuncDiffStore::Instance().Size(), 0u);
}

TEST_F(CompareTest, PreconditionCodes) {
    uint64_t a = 1, b = 1;
    EXPECT_EQ(ZpCodeOf([&] { first.CompareDisASM(1, 1); }), -2973);
    EXPECT_NE(std::find(records.begin(), records.end(), "[SYM] Error -2973: 未定義のエラー(ZEPSymLibException)"),
              records.end());
    EXPECT_EQ(ZpCodeOf([&] { first.CompareZpSymNode(a, b); }), -2973);

    CZpProgram lone;
    CZpParam noPartner;
    noPartner.partner = &first;
    WriteAll(dir / "c.elf", std::string("\x7f" "ELF\x01\x01", 6));
    EXPECT_EQ(ZpCodeOf([&] { lone.CompareDisASM(1, 1); }), -2992);  // before analysis
    lone.Open(dir / "c.elf", &noPartner);
    EXPECT_EQ(ZpCodeOf([&] { lone.CompareDisASM(1, 1); }), -2992);
    lone.StartAnalysis(false);
    EXPECT_EQ(ZpCodeOf([&] { lone.CompareDisASM(1, 1); }), 0);

    CZpProgram unopened;
    EXPECT_EQ(ZpCodeOf([&] { unopened.CompareZpSymNode(a, b); }), -2992);
}

TEST_F(CompareTest, CompareZpSymNodeProperties) {
    uint64_t a = 1, b = 1, missing = 50;
    EXPECT_TRUE(second.CompareZpSymNode(a, b));
    ZpSymNode moved = Node(1, ZK_FNC, 0x999, kZpNameIdBase | 1, 10);
    R->Put(moved);  // another address only
    EXPECT_TRUE(second.CompareZpSymNode(a, b));
    ZpSymNode bigger = moved;
    bigger.size = 12;
    R->Put(bigger);
    EXPECT_FALSE(second.CompareZpSymNode(a, b));
    for (auto change : {+[](ZpSymNode& n) { n.attrId = 5; }, +[](ZpSymNode& n) { n.typeId = 5; },
                        +[](ZpSymNode& n) { n.kind = ZK_GVR; }, +[](ZpSymNode& n) { n.nameId ^= 8; }}) {
        ZpSymNode n = moved;
        change(n);
        R->Put(n);
        EXPECT_FALSE(second.CompareZpSymNode(a, b));
    }
    // A function whose callers one build found and the other did not is the
    // same function.
    ZpSymNode undetected = moved;
    undetected.kind = ZK_UFN;
    R->Put(undetected);
    EXPECT_TRUE(second.CompareZpSymNode(a, b));
    EXPECT_FALSE(second.CompareZpSymNode(a, missing));
}

// --- the Thumb pair: one program built twice, only changed() differs ---

// The ELF reader as far as sections and symbols, with the test analyser.
struct SymbolsOnlyReader : CZpElfDwarf {
    using CZpElfDwarf::CZpElfDwarf;
    void StartAnalysis(bool) override {
        MakeMpuClass();
        MakeSecSymNode();
        ReadSymtabSection();
        MakeAddrSymIdBiMap();
    }
};

struct ThumbPairTest : ::testing::Test {
    CZpProgram first, second;
    std::vector<SymbolsOnlyReader*> readers;
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        RegisterTestAnalysers();
        ZpReaders().elf = [this](const std::string& p) {
            readers.push_back(new SymbolsOnlyReader(p));
            return readers.back();
        };
        first.Open(Fixture("cmp/thumb-pair-v1.elf"));
        first.StartAnalysis(false);
        CZpParam param;
        param.partner = &first;
        second.Open(Fixture("cmp/thumb-pair-v2.elf"), &param);
        second.StartAnalysis(false);
    }
    void TearDown() override { ZpReaders() = ZpReaderFactory(); }
    static uint64_t IdOf(SymbolsOnlyReader* r, const char* name, ZpSymNode* out = nullptr) {
        // Without the DWARF units the functions are the symbol table's code labels.
        for (const ZpNodeMap* map : {&r->SymNodes(), &r->LabelNodes()})
            for (const auto& [id, n] : *map) {
                const char* t = CZpProgram::IdToStr(n.nameId);
                if (t && std::string(t) == name && IsFunctionSymbolKind(n.kind)) {
                    if (out) *out = n;
                    return id;
                }
            }
        return 0;
    }
};

TEST_F(ThumbPairTest, MovedFunctionIsUnchangedTheChangedOneIsNot) {
    ZpSymNode m1, m2, c1, c2;
    uint64_t moved1 = IdOf(readers[0], "moved", &m1), moved2 = IdOf(readers[1], "moved", &m2);
    uint64_t changed1 = IdOf(readers[0], "changed", &c1), changed2 = IdOf(readers[1], "changed", &c2);
    ASSERT_TRUE(moved1 && moved2 && changed1 && changed2);
    ASSERT_NE(m1.address, m2.address);  // the fixture moves it
    ASSERT_NE(c1.size, c2.size);
    EXPECT_TRUE(second.CompareZpSymNode(moved1, moved2));
    EXPECT_FALSE(second.CompareZpSymNode(changed1, changed2));
    EXPECT_TRUE(IsSameSymNode(m1, m2));
    EXPECT_TRUE(IsSameSymNode(c1, c2));
    EXPECT_FALSE(IsSameSymNode(m1, c2));
}

// The real readers and ARM analyser: the comparison form masks what only
// the placement changes, so main's calls read alike in both builds.
TEST(ThumbPairComparisonForm, MaskedLinesHideWhatPlacementChanges) {
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    CZpProgram first, second;
    first.Open(Fixture("cmp/thumb-pair-v1.elf"));
    first.StartAnalysis(false);
    CZpParam param;
    param.partner = &first;
    second.Open(Fixture("cmp/thumb-pair-v2.elf"), &param);
    second.StartAnalysis(false);
    auto idOf = [](CZpProgram& p, const std::string& name) {
        for (const ZpSymNode& n : *p.GetNFunctions())
            if (const char* t = CZpProgram::IdToStr(n.nameId); t && name == t) return n.m_Id;
        return uint64_t(0);
    };
    auto texts = [](ZpArray<Zp_Dasm>& lines) {
        std::vector<std::string> t;
        for (const Zp_Dasm& l : lines) t.push_back(l.asmText);
        return t;
    };
    CZpProgram::SetCompareDisAsmOptions(true, false, false);
    std::map<std::string, std::vector<std::string>> raw[2], masked[2];
    for (const char* f : {"main", "moved", "changed"}) {
        int b = 0;
        for (CZpProgram* p : {&first, &second}) {
            const uint64_t id = idOf(*p, f);
            ASSERT_NE(id, 0u) << f;
            raw[b][f] = texts(p->DisAssembleForFunc(id, false));
            masked[b][f] = texts(p->DisAssembleForFunc(id, true));
            ASSERT_FALSE(raw[b][f].empty()) << f;
            ASSERT_EQ(raw[b][f].size(), masked[b][f].size()) << f;
            EXPECT_EQ(&p->DisAssembleForFunc(id, true), &p->DisAssembleForFunc(id, true)) << "kept per function";
            ++b;
        }
    }
    // Lines let go after use are made again the same, in both forms.
    for (const char* f : {"main", "moved", "changed"}) {
        const uint64_t id = idOf(first, f);
        first.ForgetFuncListing(id);
        EXPECT_EQ(texts(first.DisAssembleForFunc(id, true)), masked[0][f]) << f;
        first.ForgetFuncListing(id);
        EXPECT_EQ(texts(first.DisAssembleForFunc(id, false)), raw[0][f]) << f;
        EXPECT_EQ(texts(first.DisAssembleForFunc(id, true)), masked[0][f]) << f;
    }
    // main calls moved, which the second build places elsewhere.
    EXPECT_NE(raw[0]["main"], raw[1]["main"]);
    EXPECT_EQ(masked[0]["main"], masked[1]["main"]);
    EXPECT_EQ(masked[0]["moved"], masked[1]["moved"]);
    EXPECT_NE(masked[0]["changed"], masked[1]["changed"]);
    // The masked text is the analyser's own form of each line.
    bool sawTarget = false;
    for (std::size_t i = 0; i < raw[0]["main"].size(); ++i) {
        std::string form;
        ASSERT_TRUE(compareOperandArm().maskOperands(raw[0]["main"][i], form, 1));
        EXPECT_EQ(masked[0]["main"][i], form);
        // A call's target address becomes NN; the label stays in its comment.
        if (raw[0]["main"][i].rfind("bl\t0x", 0) == 0) {
            sawTarget = true;
            EXPECT_EQ(form.rfind("bl\tNN", 0), 0u) << form;
        }
    }
    EXPECT_TRUE(sawTarget) << "main has its calls";
    CZpProgram::SetCompareDisAsmOptions(false, false, false);
    second.Close();
    first.Close();
}

// The library fixture's two builds opened as a comparison opens them, with
// the disassembly compared; build 1 analysed, build 2 left to the caller.
void OpenLibraryPair(CZpProgram& first, CZpProgram& second) {
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    ZpFuncDiffStore::Instance().Clear();
    CZpProgram::SetCompareDisAsmOptions(true, false, false);
    first.Open(Fixture("cmp/thumb-lib-abs-v1.elf"));
    first.StartAnalysis(false);
    CZpParam param;
    param.partner = &first;
    second.Open(Fixture("cmp/thumb-lib-abs-v2.elf"), &param);
}

// Build 1 listed on a thread while build 2 is read (which adds to the
// string maps the listing names its callees from): the same ids, the same
// listing and the same verdicts as one after the other, and build 1's reader
// back on the shared maps afterwards, also when the reading throws. Build 2's
// listing may begin once it is read, while build 1's still runs, and go on
// beside the counts, as the project's open does.
TEST(ListingBesideTheReading, SameListingIdsAndVerdictsAsOneAfterTheOther) {
    struct Run {
        std::vector<uint64_t> ids[4];
        std::map<std::string, std::vector<std::string>> lines;
        std::map<std::string, bool> same;
        std::map<std::string, int64_t> counts;
    };
    enum Mode { kAlone, kBeside, kBothBeside };
    auto run = [](Mode mode) {
        CZpProgram first, second;
        OpenLibraryPair(first, second);
        auto read = [&] { second.StartAnalysis(false); };
        Run out;
        // Build 2's instructions counted by walking its code, and (beside)
        // from its listing, as the project's counts after the listing are.
        auto count = [&] {
            for (const ZpSymNode& n : *second.GetNFunctions())
                if (const char* t = CZpProgram::IdToStr(n.nameId); t && n.size)
                    out.counts[t] = second.CountFuncInstructions(n.m_Id);
        };
        if (mode == kBeside) {
            EXPECT_TRUE(first.ListCodeBeside(read));
            second.ListCodeAhead();
            count();
        } else if (mode == kBothBeside) {
            EXPECT_TRUE(first.BeginListingBeside());
            read();
            EXPECT_TRUE(second.BeginListingBeside(2));
            EXPECT_FALSE(second.BeginListingBeside(2));  // one at a time
            first.EndListingBeside();
            EXPECT_FALSE(first.ListingBeside());
            count();
            second.EndListingBeside();
        } else {
            read();
            first.ListCodeAhead();
            count();
            second.ListCodeAhead();
        }
        CZpStrIdMap* maps[4] = {&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap()};
        for (int i = 0; i < 4; ++i) out.ids[i] = maps[i]->idList();
        std::map<std::string, uint64_t> second1;
        for (const ZpSymNode& n : *second.GetNFunctions())
            if (const char* t = CZpProgram::IdToStr(n.nameId); t && n.size) second1[t] = n.m_Id;
        for (const ZpSymNode& n : *first.GetNFunctions()) {
            const char* t = CZpProgram::IdToStr(n.nameId);
            if (!t || !n.size) continue;
            for (const Zp_Dasm& l : first.DisAssembleForFunc(n.m_Id, false)) out.lines[t].push_back(l.asmText);
            if (auto it = second1.find(t); it != second1.end()) out.same[t] = second.CompareDisASM(n.m_Id, it->second);
        }
        // Build 1's source lines: counted beside the reading, or now.
        for (const ZpSymNode& n : *first.GetDSources(false, 0))
            if (const char* t = CZpProgram::IdToStr(n.nameId)) out.counts[std::string("lines of ") + t] = first.CountDLinesOfSource(t);
        // Build 1's reader names what build 2 alone brought: the shared maps.
        const uint64_t onlyIn2 = out.ids[1].back();
        EXPECT_STREQ(first.reader()->IdToStr(onlyIn2), CZpProgram::IdToStr(onlyIn2));
        second.Close();
        first.Close();
        return out;
    };
    const Run alone = run(kAlone);
    for (Mode mode : {kBeside, kBothBeside}) {
        SCOPED_TRACE(mode == kBeside ? "build 1 listed beside" : "both listed beside");
        const Run beside = run(mode);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(beside.ids[i], alone.ids[i]) << "map " << i;
        EXPECT_EQ(beside.lines, alone.lines);
        EXPECT_EQ(beside.same, alone.same);
        EXPECT_EQ(beside.counts, alone.counts);
    }
    EXPECT_GT(alone.lines.size(), 20u);
    EXPECT_GT(alone.counts.size(), 20u);
    EXPECT_TRUE(std::any_of(alone.counts.begin(), alone.counts.end(),
                            [](const auto& c) { return c.first.rfind("lines of ", 0) == 0 && c.second > 10; }));
    EXPECT_TRUE(std::count_if(alone.same.begin(), alone.same.end(), [](const auto& v) { return !v.second; }) > 0);

    // A reading that fails: its error comes through and the maps are the shared ones again.
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    CZpProgram first;
    first.Open(Fixture("cmp/thumb-lib-abs-v1.elf"));
    first.StartAnalysis(false);
    uint64_t added = 0;
    EXPECT_THROW(first.ListCodeBeside([&] {
        added = CZpProgram::GetOrAddNameId("added_while_listing");
        throw std::runtime_error("reading failed");
    }),
                 std::runtime_error);
    EXPECT_STREQ(first.reader()->IdToStr(added), "added_while_listing");
    // Nothing analysed: the work runs alone.
    CZpProgram unopened;
    bool ran = false;
    EXPECT_FALSE(unopened.ListCodeBeside([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(unopened.BeginListingBeside());
    // A close waits for a listing still running and gives back the shared maps.
    EXPECT_TRUE(first.BeginListingBeside());
    first.Close();
    EXPECT_FALSE(first.ListingBeside());
    const uint64_t later = CZpProgram::GetOrAddNameId("added_after_the_close");
    EXPECT_STREQ(first.reader()->IdToStr(later), "added_after_the_close");
    CZpProgram::SetCompareDisAsmOptions(false, false, false);
    ZpFuncDiffStore::Instance().Clear();
}

// The code verdicts' thread goes on to read the parameter lists of the pairs
// named once in each build while this thread compares those pairs' symbols,
// as the merged call graph does on the GUI thread: the same answers as with
// no thread, whether it runs to its end or is stopped at once.
TEST(CompareAhead, SymbolComparisonsBesideItAreTheOnesWithout) {
    using Answers = std::map<std::string, std::pair<bool, std::vector<uint64_t>>>;
    enum Mode { kNoThread, kBeside, kStopped };
    auto run = [](Mode mode) {
        CZpProgram first, second;
        OpenLibraryPair(first, second);
        second.StartAnalysis(false);
        first.ListCodeAhead();
        second.ListCodeAhead();
        // The pairs are taken first: the function list sorts in place, under
        // the thread that reads it.
        std::map<std::string, uint64_t> ids1;
        for (const ZpSymNode& n : *first.GetNFunctions())
            if (const char* t = CZpProgram::IdToStr(n.nameId)) ids1[t] = n.m_Id;
        std::map<std::string, std::pair<uint64_t, uint64_t>> pairs;
        for (const ZpSymNode& n : *second.GetNFunctions())
            if (const char* t = CZpProgram::IdToStr(n.nameId); t && ids1.count(t)) pairs[t] = {ids1[t], n.m_Id};
        // Code verdicts kept already: the thread goes straight to the
        // parameters, which this thread reads at the same time.
        for (const auto& [t, ids] : pairs) ZpFuncDiffStore::Instance().Insert({ids.first, ids.second, 0});
        if (mode != kNoThread) second.CompareCodeAhead();
        if (mode == kStopped) second.StopCompareAhead();
        // The views sort both builds' function lists in place while it runs.
        if (mode == kBeside) {
            first.GetNFunctions();
            second.GetNFunctions();
        }
        Answers out;
        for (auto at = pairs.rbegin(); at != pairs.rend(); ++at) {
            uint64_t left = at->second.first, right = at->second.second;
            const bool same = second.CompareZpSymNode(left, right);
            std::vector<uint64_t> types;
            try {
                types = second.GetDParamtersTypesOfFunction(right);
            } catch (const std::exception&) {
            }
            out[at->first] = {same, types};
        }
        second.StopCompareAhead();
        second.Close();
        first.Close();
        CZpProgram::SetCompareDisAsmOptions(false, false, false);
        ZpFuncDiffStore::Instance().Clear();
        return out;
    };
    const Answers alone = run(kNoThread);
    EXPECT_GT(alone.size(), 20u);
    EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const auto& a) { return !a.second.first; }));
    EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const auto& a) { return a.second.second.size() > 1; }));
    EXPECT_EQ(run(kBeside), alone);
    EXPECT_EQ(run(kStopped), alone);
}

}  // namespace
