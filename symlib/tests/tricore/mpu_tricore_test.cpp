// TriCore analyser: listing lines, loading, call records and stack sizes,
// the filtered copy, disassembly queries, masking, and whole runs through
// the fake dumper on a synthetic machine-44 ELF file.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logging/log.h"
#include "mpu_tricore/mpu_tricore.h"
#include "mpu_tricore_test_reader.h"
#include "support/mpu_v800_family_reader.h"
#include "support/temp_dir.h"
#include "support/zp_elf_test_util.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_utf.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

std::vector<Row> Store(Mpu& mpu) {
    ZpArray<Zp_CallInf>* out = nullptr;
    mpu.GetCallInf(out, true);
    std::vector<Row> rows;
    if (out)
        for (const Zp_CallInf& r : *out) rows.push_back({r.kind, r.from.address, r.fromNode, r.to.address, r.toNode});
    return rows;
}

std::string Label(uint32_t address, const std::string& name) {
    char head[16];
    std::snprintf(head, sizeof head, "%08x", address);
    return std::string(head) + " <" + name + ">:";
}
std::string Line(uint32_t address, const std::string& code, const std::string& text) {
    char head[16];
    std::snprintf(head, sizeof head, "%8x:", address);
    return std::string(head) + "\t" + code + " \t" + text;
}

std::vector<uint64_t> Addresses(const ZpArray<Zp_Dasm>& lines) {
    std::vector<uint64_t> out;
    for (const Zp_Dasm& d : lines) out.push_back(d.addr.address);
    return out;
}

// ---- listing lines ----

TEST(TriCoreListing, LabelAndInstructionLines) {
    TriCoreTestReader reader;
    OpenTriCore mpu(&reader);
    mpu.ParseListingLine("00000100 <_start>:");
    mpu.ParseListingLine("     100:\t91 00 00 f8 \tmovh.a %a15,1");
    mpu.ParseListingLine("     104:\t3c 00");  // no instruction text
    ASSERT_EQ(mpu.Labels().size(), 1u);
    EXPECT_EQ(mpu.Labels()[0].name, "_start");
    EXPECT_EQ(mpu.Labels()[0].address, 0x100u);
    EXPECT_EQ(mpu.Labels()[0].endLine, 2u);
    ASSERT_EQ(mpu.TcLines().size(), 2u);
    EXPECT_EQ(mpu.TcLines()[0].line.codeText, "91 00 00 f8 ");
    EXPECT_EQ(mpu.TcLines()[0].line.asmText, "movh.a %a15,1");
    EXPECT_EQ(mpu.TcLines()[0].insn.group, 1);
    EXPECT_EQ(mpu.TcLines()[1].line.asmText, "");
    EXPECT_EQ(mpu.TcLines()[1].insn.group, 42);
}

TEST(TriCoreListing, BadLabelLines) {
    struct Case {
        const char* line;
        bool label;
        std::string name;
        uint32_t address;
    };
    const std::vector<Case> cases{
        {"00000200 no angle bracket:", false, "", 0},
        {"<f>:", false, "", 0},
        {"2 <f>:", true, "", 2},  // head shorter than 11 characters
        {"00000300 <f<g>>:", true, "f<g>", 0x300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TriCoreTestReader reader;
        OpenTriCore mpu(&reader);
        mpu.ParseListingLine(c.line);
        ASSERT_EQ(mpu.Labels().size(), c.label ? 1u : 0u);
        if (!c.label) continue;
        EXPECT_EQ(mpu.Labels()[0].name, c.name);
        EXPECT_EQ(mpu.Labels()[0].address, c.address);
    }
}

// ---- loading and disassembly ----

struct Loaded {
    TriCoreTestReader reader;
    std::unique_ptr<OpenTriCore> mpu;
    Loaded() {
        mpu = std::make_unique<OpenTriCore>(&reader);
        mpu->Feed({
            Line(0x50, "00 00", "nop"),  // before the first label
            Label(0x300, "h"),
            Line(0x300, "00 00", "nop"),
            Line(0x302, "00 90", "ret"),
            Label(0x100, "f"),
            Line(0x100, "91 00 00 f8", "movh.a %a15,1"),
            Line(0x104, "00 90", "ret"),
            Label(0x200, "g"),
            Line(0x200, "00 00", "nop"),
            Line(0x202, "3c 00", "j 202 <g+0x2>"),
            Line(0x204, "00 90", "ret"),
        });
    }
};

TEST(TriCoreLoading, LabelsSortedAndLinesRebuiltInLabelOrder) {
    Loaded l;
    const auto& labels = l.mpu->Labels();
    ASSERT_EQ(labels.size(), 3u);
    const struct {
        const char* name;
        uint32_t first, end;
    } expected[] = {{"f", 0, 2}, {"g", 2, 5}, {"h", 5, 7}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].name, expected[i].name);
        EXPECT_EQ(labels[i].firstLine, expected[i].first);
        EXPECT_EQ(labels[i].endLine, expected[i].end);
    }
    std::vector<uint64_t> addresses;
    for (const TriCoreDasm& d : l.mpu->TcLines()) addresses.push_back(d.line.addr.address);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0x100, 0x104, 0x200, 0x202, 0x204, 0x300, 0x302}));
}

TEST(TriCoreLoading, DisAssembleQueries) {
    Loaded l;
    Mpu_TriCore& m = *l.mpu;
    {
        Zp_Addr a{0x202, 0};
        ZpArray<Zp_Dasm> out;
        m.DisAssemble(a, 3, out, false);
        EXPECT_EQ(Addresses(out), (std::vector<uint64_t>{0x202, 0x204, 0x300}));
        EXPECT_EQ(a.address, 0x302u);
    }
    {
        SCOPED_TRACE("the lines run out: the address stays");
        Zp_Addr a{0x300, 0};
        ZpArray<Zp_Dasm> out;
        m.DisAssemble(a, 10, out, false);
        EXPECT_EQ(Addresses(out), (std::vector<uint64_t>{0x300, 0x302}));
        EXPECT_EQ(a.address, 0x300u);
    }
    {
        SCOPED_TRACE("before the first label");
        Zp_Addr a{0x50, 0};
        ZpArray<Zp_Dasm> out;
        m.DisAssemble(a, 10, out, false);
        EXPECT_TRUE(out.IsEmpty());
    }
    uint64_t prev = 7;
    EXPECT_FALSE(m.GetPrevAddr(Zp_Addr{0x100, 0}, prev));
    EXPECT_FALSE(m.GetPrevAddr(Zp_Addr{0x400, 0}, prev));
    EXPECT_EQ(prev, 7u);
    EXPECT_TRUE(m.GetPrevAddr(Zp_Addr{0x201, 0}, prev));
    EXPECT_EQ(prev, 0x200u);

    uint64_t first = 0, last = 0;
    m.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x100u);
    EXPECT_EQ(last, 0x303u);

    ZpSymNode g;
    g.m_Id = 2;
    g.address = 0x202;  // inside g: its label's lines
    ZpArray<Zp_Dasm>& lines = m.DisAssembleForFunc(g);
    EXPECT_EQ(Addresses(lines), (std::vector<uint64_t>{0x200, 0x202, 0x204}));
    EXPECT_EQ(&m.DisAssembleForFunc(g), &lines);
    EXPECT_EQ(lines[1].asmText, "j 202 <g+0x2>");

    const char* text = "keep";
    EXPECT_FALSE(m.GetCommentStart(text));
    EXPECT_STREQ(text, "keep");
}

TEST(TriCoreLoading, LastAddressOfTheLastInstruction) {
    TriCoreTestReader reader;
    OpenTriCore mpu(&reader);
    mpu.Feed({Label(0x100, "_start"), Line(0x100, "91 00 00 f8", "movh.a %a15,1")});
    uint64_t first = 1, last = 1;
    mpu.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x100u);
    EXPECT_EQ(last, 0x103u);
    OpenTriCore empty(&reader);
    empty.Feed({});
    empty.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

using TricoreLogCapture = TestLog;

TEST(TriCoreLoading, DisAssembleForFuncOutsideEveryLabelThrows) {
    Loaded l;
    for (uint64_t address : {0x50ull, 0x301ull}) {
        SCOPED_TRACE(address);
        TricoreLogCapture log;
        ZpSymNode n;
        n.m_Id = 9;
        n.address = address;
        try {
            l.mpu->DisAssembleForFunc(n);
            ADD_FAILURE() << "no -2152";
        } catch (const ZEPSymLibException& e) {
            EXPECT_EQ(ZpErrorCode(e), -2152);
            const char* const* file = boost::get_error_info<boost::throw_file>(e);
            EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_tricore");
        }
        EXPECT_TRUE(log.Has("[SYM] Error -2152: "));
    }
}

// ---- masking ----

TEST(TriCoreMasking, CompareOperands) {
    TriCoreTestReader reader;
    Mpu_TriCore m(&reader);
    struct Mask {
        const char* text;
        bool changed;
        const char* masked;
    };
    for (const Mask& c : std::vector<Mask>{
             {"ld.w %d15,[%a0]-24", true, "ld.w %d15,[%a0]NN"},
             {"ld.w %d15,[%a0]-8 <_SMALL_DATA_+0x8 <x>>", true, "ld.w %d15,[%a0]NN <NN <SYM>>"},
             {"ld.w %d15,[%a0]", false, "ld.w %d15,[%a0]"},
             {"call 100 <f>", true, "call NN <SYM>"},
             {"mov %d2,-5", true, "mov %d2,NN"},
             {"mfcr %d15,$pc", false, "mfcr %d15,$pc"},
             {"nop", false, "nop"},
             {"mov %d2,%d3", false, "mov %d2,%d3"},
         }) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(m.CompareOperands2(c.text, out, 0), c.changed);
        EXPECT_EQ(out, c.masked);
    }
    EXPECT_TRUE(m.CompareOperands("call 100 <f>", "call 200 <g>", 0));
    EXPECT_FALSE(m.CompareOperands("call 100 <f>", "call 200 <g>", 1));
    EXPECT_TRUE(m.CompareOperands("call 100 <f>", "call 100 <f>", 1));
    EXPECT_FALSE(m.CompareOperands("ld.w %d15,[%a0]-24", "ld.w %d14,[%a0]-24", 0));
}

// ---- analysis ----

constexpr uint64_t kStart = 1, kF = 2, kArray = 3, kFragment = 4, kInlined = 5;

// _start reads 8 bytes into the array, calls f and the fragment, takes 24
// bytes of stack and refers to f's middle and start; f holds an inlined
// instance that writes the array through A0.
struct Program {
    TriCoreTestReader reader;
    std::unique_ptr<OpenTriCore> mpu;
    explicit Program(uint16_t kind) {
        reader.programKind = kind;
        reader.Section(".text", 0x100, 0x300, {}, TriCoreTestReader::kExec);
        reader.Section(".data", 0x10000, 0x20);
        reader.Symbol("_SMALL_DATA_", 0x10010);
        reader.AddNode(kStart, 14, 0x100, 0x20);
        reader.AddNode(kF, 14, 0x200, 0x10);
        reader.AddNode(kArray, 17, 0x10000, 0x20);
        reader.AddNode(kFragment, 14, 0x300, 0x4);
        reader.AddNode(kInlined, 15, 0x204, 0x4);
        reader.inlined[kF] = {InlineRow(ZCK_CALI, 0x204, kF, 0x208, kInlined)};
        mpu = std::make_unique<OpenTriCore>(&reader);
        mpu->Feed({
            Label(0x100, "_start"),
            Line(0x100, "91 00 00 f8", "movh.a %a15,1"),
            Line(0x104, "19 f2 08 00", "ld.w %d2,[%a15]8"),
            Line(0x108, "6d 00 7c 00", "call 200 <f>"),
            Line(0x10c, "6d 00 fc 00", "call 300 <.cocofun_1>"),
            Line(0x110, "20 18", "sub.a %sp,24"),
            Line(0x112, "91 00 00 00", "mov.a %a2,516"),
            Line(0x116, "91 00 00 00", "mov.a %a3,512"),
            Line(0x11a, "91 00 00 00", "mov.a %a4,768"),
            Label(0x200, "f"),
            Line(0x200, "82 12", "mov %d2,1"),
            Line(0x204, "59 02 04 00", "st.w [%a0]4,%d2"),
            Line(0x208, "00 90", "ret"),
            Label(0x300, ".cocofun_1"),
            Line(0x300, "00 90", "ret"),
        });
    }
};

TEST(TriCoreAnalysis, StoreRows) {
    Program p(3);
    const std::vector<Row> expected{
        {ZCK_CALI, 0x204, kF, 0x208, kInlined},
        FuncRow(p.reader, kStart),
        {ZCK_RED, 0x104, kStart, 0x10008, kArray},
        {ZCK_CALL, 0x108, kStart, 0x200, kF},
        {ZCK_REF, 0x116, kStart, 0x200, kF},
        FuncRow(p.reader, kF),
        {ZCK_WRT, 0x204, kInlined, 0x10014, kArray},
    };
    EXPECT_EQ(Store(*p.mpu), expected);
    EXPECT_EQ(p.mpu->GetFuncStackSize(kStart), 24);
    EXPECT_EQ(p.mpu->GetFuncStackSize(kF), 0);

    // The first inlined function's caller is found although its row is the
    // store's first.
    ZpArray<ZpSymNode> callers;
    ZpArray<ZpSymNode>* out = &callers;
    p.mpu->GetCFunctionsBeCalled(kInlined, out);
    ASSERT_EQ(callers.GetSize(), 1);
    EXPECT_EQ(callers[0].m_Id, kF);
}

TEST(TriCoreAnalysis, StackSizes) {
    struct Case {
        uint16_t kind;
        int32_t locStart, locF;
        int32_t start, f;
    };
    for (const Case& c : std::vector<Case>{{3, 0, 0, 24, 0}, {3, 40, 12, 40, 12}, {4, 40, 12, 0, 12}, {7, 0, 0, 24, 0}}) {
        SCOPED_TRACE(c.kind);
        Program p(c.kind);
        if (c.locStart) p.reader.locListSize[kStart] = c.locStart;
        if (c.locF) p.reader.locListSize[kF] = c.locF;
        p.mpu->Analysis();
        EXPECT_EQ(p.mpu->GetFuncStackSize(kStart), c.start);
        EXPECT_EQ(p.mpu->GetFuncStackSize(kF), c.f);
    }
}

TEST(TriCoreAnalysis, FilteredCopy) {
    constexpr uint64_t A = 11, B = 12;
    struct Case {
        uint32_t kind;
        bool fromSelected, toSelected, toSecond;
        int mark;  // -1: not copied
    };
    const std::vector<Case> cases{
        {ZCK_FUNC, true, false, false, 0},  {ZCK_FUNC, false, false, false, -1},
        {ZCK_CALL, true, true, false, 0},   {ZCK_CALL, true, false, false, 2},
        {ZCK_CALL, false, true, false, 1},  {ZCK_CALL, false, false, false, -1},
        {ZCK_CALI, true, false, false, 2},  {ZCK_CAII, false, true, false, 1},
        {ZCK_CAII, true, true, false, 0},   {ZCK_CALI, false, false, false, -1},
        {ZCK_REF, true, false, false, 2},   {ZCK_RED, true, true, false, 0},
        {ZCK_WRT, true, false, true, 0},    {ZCK_RED, false, false, true, 1},
        {ZCK_WRT, false, true, false, 1},   {ZCK_REF, false, false, false, -1},
        {ZCK_CALB, true, true, false, -1},  {ZCK_CALX, true, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.fromSelected << c.toSelected << c.toSecond);
        TriCoreTestReader reader;
        OpenTriCore mpu(&reader);
        mpu.Feed({});
        if (c.fromSelected) reader.firstSet.insert(A);
        if (c.toSelected) reader.firstSet.insert(B);
        if (c.toSecond) reader.secondSet.insert(B);
        ZpArray<Zp_CallInf>* store = nullptr;
        mpu.GetCallInf(store, true);
        ASSERT_NE(store, nullptr);
        store->Add(InlineRow(c.kind, 0x10, A, 0x20, B));
        store->Add(InlineRow(c.kind, 0x10, 0, 0x20, B));  // no from node: never copied
        mpu.MakeFilteredCallInf();
        ZpArray<Zp_CallInf>* filtered = mpu.Filtered();
        ASSERT_NE(filtered, nullptr);
        if (c.mark < 0) {
            EXPECT_TRUE(filtered->IsEmpty());
            continue;
        }
        ASSERT_EQ(filtered->GetSize(), 1);
        EXPECT_EQ((*filtered)[0].fromNode, A);
        EXPECT_EQ((*filtered)[0].filterMark, static_cast<uint32_t>(c.mark));
    }
}

// ---- whole runs ----

std::string TricoreFakeDumper() {
#ifdef QUARRIN_FAKE_DUMPER
    return QUARRIN_FAKE_DUMPER;
#else
    const char* p = std::getenv("QUARRIN_FAKE_DUMPER");
    return p ? p : "";
#endif
}

std::string FixturePath(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

class TriCoreRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (TricoreFakeDumper().empty() || !fs::exists(TricoreFakeDumper())) GTEST_SKIP() << "fake dumper not built";
        ::setenv("QUARRIN_FAKE_DUMPER_RECORD", (tmp / "argv").c_str(), 1);
        ::setenv("QUARRIN_FAKE_DUMPER_CASE", FixturePath("tricore/prog").c_str(), 1);
    }
    void TearDown() override {
        Mpu_Generic::SetDumperSetting("tricore_dump", "");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
    }
    std::vector<std::string> Argv() const {
        std::vector<std::string> args;
        const std::string bytes = ReadAll(tmp / "argv");
        size_t start = 0;
        for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
            args.push_back(bytes.substr(start, nul - start));
        return args;
    }
    TempDir tmp;
};

// The analyser with the program folder chosen by the test.
class Placed : public OpenTriCore {
public:
    using OpenTriCore::OpenTriCore;
    std::string folder;
    std::string ProgramFolder() const override { return folder; }
};

TEST_F(TriCoreRun, RecordedListingOfASyntheticFile) {
    ElfUnderTest e(FixturePath("tricore/prog.elf"));
    RegisterMpu_TriCore();
    Mpu_Generic::SetDumperSetting("tricore_dump", TricoreFakeDumper());
    e.Analyse();
    ASSERT_NE(e->m_mpu, nullptr);
    Mpu& mpu = *e->m_mpu;
    EXPECT_EQ(mpu.GetMachine(), 44u);
    EXPECT_STREQ(mpu.GetCpuName(), "TriCore");
    const std::vector<std::string> argv = Argv();
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[1], "--demangle");
    EXPECT_EQ(argv[2], "-d");
    EXPECT_EQ(argv[3], fs::absolute(FixturePath("tricore/prog.elf")).string());

    const uint64_t start = e->GetSymNodeIdByAddr(0x100, 0), f = e->GetSymNodeIdByAddr(0x200, 0),
                   table = e->GetSymNodeIdByAddr(0x10000, 0), counter = e->GetSymNodeIdByAddr(0x10010, 0);
    ASSERT_NE(start, 0u);
    ASSERT_NE(f, 0u);
    ASSERT_NE(table, 0u);
    ASSERT_NE(counter, 0u);
    ZpSymNode startNode, fNode;
    ASSERT_TRUE(e->GetSymNodeById(start, startNode));
    ASSERT_TRUE(e->GetSymNodeById(f, fNode));
    const std::vector<Row> expected{
        {ZCK_FUNC, 0x100, start, 0x100 + startNode.size, 0},
        // A pointer loaded from the initialised table leads to counter.
        {ZCK_RED, 0x104, start, 0x10000, table},
        {ZCK_WRT, 0x108, start, 0x10010, counter},
        {ZCK_CALL, 0x10c, start, 0x200, f},
        {ZCK_FUNC, 0x200, f, 0x200 + fNode.size, 0},
        {ZCK_RED, 0x204, f, 0x10014, counter},
    };
    EXPECT_EQ(Store(mpu), expected);
    EXPECT_EQ(mpu.GetFuncStackSize(start), 16);
    EXPECT_EQ(mpu.GetFuncStackSize(f), 8);
    ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(fNode);
    EXPECT_EQ(Addresses(lines), (std::vector<uint64_t>{0x200, 0x202, 0x204, 0x208}));
    EXPECT_EQ(lines[2].asmText, "ld.w %d2,[%a0]-4 <counter+0x4>");
}

TEST_F(TriCoreRun, NoDumperAtEitherPlace) {
    TriCoreTestReader reader;
    Placed mpu(&reader);
    mpu.folder = tmp.path;
    try {
        mpu.MakeDisAssembleData(ZpUtf8ToUtf16(FixturePath("tricore/prog.elf")));
        ADD_FAILURE() << "no -2983";
    } catch (const ZEPSymLibException& e) {
        EXPECT_EQ(ZpErrorCode(e), -2983);
    }
    EXPECT_TRUE(mpu.Labels().empty());
}

TEST_F(TriCoreRun, AFailedDumperWithoutLinesIsNoEmptyAnalysis) {
    // objdump beside the program cannot read machine 44: it exits non-zero
    // and lists nothing.
    fs::copy_file(TricoreFakeDumper(), tmp / "objdump");
    ::setenv("QUARRIN_FAKE_DUMPER_CASE", FixturePath("tricore/fail").c_str(), 1);
    TriCoreTestReader reader;
    Placed mpu(&reader);
    mpu.folder = tmp.path;
    std::string source;
    try {
        mpu.MakeDisAssembleData(ZpUtf8ToUtf16(FixturePath("tricore/prog.elf")));
        ADD_FAILURE() << "no -2983";
    } catch (const ZEPSymLibException& e) {
        EXPECT_EQ(ZpErrorCode(e), -2983);
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        if (file) source = *file;
    }
    EXPECT_EQ(source, "symlib\\mpu_tricore");
    EXPECT_EQ(fs::path(Argv().at(0)).filename(), "objdump");

    SCOPED_TRACE("a failed run that listed lines keeps them");
    ::setenv("QUARRIN_FAKE_DUMPER_CASE", FixturePath("tricore/partial").c_str(), 1);
    Placed kept(&reader);
    kept.folder = tmp.path;
    TricoreLogCapture log;
    try {
        kept.MakeDisAssembleData(ZpUtf8ToUtf16(FixturePath("tricore/prog.elf")));
    } catch (const ZEPSymLibException& e) {
        ADD_FAILURE() << "threw " << ZpErrorCode(e);
    }
    EXPECT_TRUE(log.Has("exited with 1: tricore_dump: truncated section"));
    ASSERT_EQ(kept.Labels().size(), 1u);
    EXPECT_EQ(kept.TcLines().size(), 2u);
}

}  // namespace

// Through the program object, as the project metrics count them: a
// function's instruction count is its listed lines. The texts had been asked
// of the base's listing, which the TriCore analyser does not keep, so every
// count failed.
TEST_F(TriCoreRun, ProgramCountsTheListedInstructions) {
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    Mpu_Generic::SetDumperSetting("tricore_dump", TricoreFakeDumper());
    CZpProgram program;
    program.Open(FixturePath("tricore/prog.elf"));
    program.StartAnalysis(false);
    int functions = 0;
    for (const ZpSymNode& f : *program.GetNFunctionsNameIdUnique(0)) {
        if (f.size == 0) continue;
        const int64_t listed = program.DisAssembleForFunc(f.m_Id, false).GetSize();
        EXPECT_GT(listed, 0) << CZpProgram::IdToStr(f.nameId);
        EXPECT_EQ(program.CountFuncInstructions(f.m_Id), listed) << CZpProgram::IdToStr(f.nameId);
        ++functions;
    }
    EXPECT_EQ(functions, 2);  // _start and f of the recorded listing
    program.Close();
}
