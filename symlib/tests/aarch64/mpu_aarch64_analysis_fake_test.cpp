// AArch64 analysis on hand-made images: section and node checks, the
// memory and stack set-up, register state per function, refused words and
// the inlined-call marking, through a stand-in reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "logging/log.h"
#include "mpu_aarch64/mpu_aarch64.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_dwarf_source.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_memory.h"
#include "zp_error.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kCode = 0x400000, kData = 0x480000, kRodata = 0x500000;
constexpr uint8_t kFnc = 14, kLabel = 1, kGvr = 19;
constexpr uint32_t kNop = 0xd503201f, kRet = 0xd65f03c0;

uint32_t Bl(uint64_t from, uint64_t to) { return 0x94000000u | ((static_cast<uint32_t>((to - from) >> 2)) & 0x3FFFFFF); }
// MOVZ Xd, #hi, LSL #16 then MOVK Xd, #lo: Xd = a 32-bit address.
std::vector<uint32_t> Mov32(uint32_t rd, uint32_t value) {
    return {0xd2a00000u | ((value >> 16) << 5) | rd, 0xf2800000u | ((value & 0xFFFF) << 5) | rd};
}
uint32_t Blr(uint32_t rn) { return 0xd63f0000u | (rn << 5); }

std::vector<uint8_t> FakeBytes(const std::vector<uint32_t>& words, size_t size) {
    std::vector<uint8_t> out(size, 0);
    for (size_t i = 0; i < words.size() && i * 4 + 3 < size; ++i)
        for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
    return out;
}

// Optional services of the real reader, each switched on by the test.
class ServiceReader : public FakeReader, public MpuDwarfSource, public MpuInlineSource, public A64SymbolFilter {
public:
    std::map<uint64_t, ZpSymNode> functionsAt;       // GetFuncOrVarNodeAtAddr answers
    std::vector<Zp_CallInf> inlined;                 // appended for every FNC node
    bool symbolMode = true;
    std::set<uint64_t> passing;

    int32_t GetStackSizeFromLocList(uint64_t) override { return 0; }
    int32_t GetFDE(uint64_t) override { return 0; }
    bool GetFuncOrVarNodeAtAddr(ZpSymNode& node, bool function) override {
        auto it = functionsAt.find(node.address);
        if (!function || it == functionsAt.end()) return false;
        node = it->second;
        return true;
    }
    bool GetFollowingSymNode(const ZpLabelList*, ZpSymNode&, ZpSymNode& following) override {
        following = ZpSymNode{};
        return false;
    }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        for (const Zp_CallInf& r : inlined)
            if (r.from.address >= function->address && r.from.address < function->address + function->size) out->Add(r);
    }
    bool SymbolMode() const override { return symbolMode; }
    bool PassesNodeFilter(uint64_t id) const override { return passing.count(id) != 0; }
};

class ProbeMpu : public Mpu_AArch64 {
public:
    using Mpu_AArch64::Mpu_AArch64;
    std::vector<uint64_t> stepped;
    uint32_t Step(uint64_t address, const uint8_t* bytes) override {
        stepped.push_back(address);
        return Mpu_AArch64::Step(address, bytes);
    }
    MpuMemory* Memory() { return m_pMemory.get(); }
    void MakeRecords() { m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>(); }
};

// Code at 0x400000 (0x100 bytes), writable data at 0x480000 with two
// variables, read-only data at 0x500000.
struct Program {
    ServiceReader reader;
    std::vector<uint32_t> code;
    FakeReader::Section* text = nullptr;
    std::unique_ptr<ProbeMpu> mpu;

    Program() {
        reader.machine = 183;
        reader.adjust = [](uint64_t a) { return a & ~3ULL; };
        reader.AddNode(100, kGvr, kData, 8);
        reader.AddNode(101, kGvr, kData + 0xF8, 8);
        reader.AddNode(102, kGvr, kRodata, 8);
    }
    void Function(uint64_t id, uint64_t address, uint64_t size, uint8_t kind = kFnc) {
        reader.AddNode(id, kind, address, size, 1);
    }
    // Builds the sections from code and every node below 100 as the code's labels.
    ProbeMpu& Build(uint32_t codeSize = 0x100) {
        FakeReader::Section& t = reader.AddSection(1, 2 | 4, kCode, codeSize, FakeBytes(code, codeSize));
        std::vector<uint64_t> ids;
        for (const auto& [id, n] : reader.nodes)
            if (id < 100) ids.push_back(id);
        reader.SetLabels(t, ids);
        FakeReader::Section& d = reader.AddSection(2, 1 | 2, kData, 0x100, std::vector<uint8_t>(0x100, 0));
        reader.SetLabels(d, {100, 101});
        reader.AddSection(3, 2, kRodata, 0x100, std::vector<uint8_t>(0x100, 0));
        text = &reader.sections.front();
        mpu = std::make_unique<ProbeMpu>(&reader);
        return *mpu;
    }
    std::vector<Zp_CallInf> Records() {
        ZpArray<Zp_CallInf>* out = nullptr;
        mpu->GetCallInf(out, true);
        return out ? std::vector<Zp_CallInf>(out->begin(), out->end()) : std::vector<Zp_CallInf>{};
    }
    std::vector<Zp_CallInf> Analyse() {
        if (!mpu) Build();
        mpu->Analysis();
        return Records();
    }
};

std::vector<uint32_t> Kinds(const std::vector<Zp_CallInf>& records) {
    std::vector<uint32_t> out;
    for (const Zp_CallInf& r : records) out.push_back(r.kind);
    return out;
}

template <class F>
int FakeCodeOf(F f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

struct FakeLogCapture : TestLog {
    FakeLogCapture() : TestLog(kLogInfo) {}
};

}  // namespace

// ---- sections the walk cannot use ----

TEST(A64AnalysisSections, BadRegionsGiveTheirCodesAndNothingIsThrown) {
    Program p;
    p.code = {kRet};
    p.Function(1, kCode, 4);
    ProbeMpu& mpu = p.Build();
    mpu.SetMemory();
    mpu.MakeRecords();
    MpuMemRegion* text = mpu.Memory()->m_execRegions.at(0);

    EXPECT_EQ(mpu.AnalysisInSec(nullptr), -3000);
    struct Case {
        const char* what;
        MpuMemRegion region;
        int code;
    };
    MpuMemRegion noBytes = *text, empty = *text, noLabels = *text, noRanges = *text;
    noBytes.image = nullptr;
    empty.size = 0;
    noLabels.labels = nullptr;
    ZpMappingSymList none;
    noRanges.mappingSyms = &none;  // the cursor has nothing to stand on
    const std::vector<Case> cases = {{"no bytes", noBytes, ZEPSymLibException::EC_SECDATA},
                                     {"size 0", empty, ZEPSymLibException::EC_SECDATA},
                                     {"no symbol list", noLabels, ZEPSymLibException::EC_LABEL},
                                     {"empty range list", noRanges, -2152}};
    for (Case c : cases) EXPECT_EQ(mpu.AnalysisInSec(&c.region), c.code) << c.what;

    // Without a range list the section becomes one code range.
    MpuMemRegion plain = *text;
    plain.mappingSyms = nullptr;
    EXPECT_EQ(mpu.AnalysisInSec(&plain), 0);
    ASSERT_NE(plain.mappingSyms, nullptr);
    ASSERT_EQ(plain.mappingSyms->size(), 1u);
    EXPECT_EQ(plain.mappingSyms->front().kind, 1);
    EXPECT_EQ(plain.mappingSyms->front().address, kCode);
}

TEST(A64AnalysisSections, DriverLogsTheCodeAndGoesOnWithTheNextSection) {
    Program p;
    p.Function(1, kCode + 0x1000, 8);
    p.reader.AddSection(1, 2 | 4, kCode, 0x100, FakeBytes({kRet}, 0x100));  // no labels
    FakeReader::Section& second =
        p.reader.AddSection(4, 2 | 4, kCode + 0x1000, 0x100, FakeBytes({Bl(kCode + 0x1000, kCode + 0x1004), kRet}, 0x100));
    p.reader.SetLabels(second, {1});
    p.reader.AddNode(2, kFnc, kCode + 0x1004, 4, 4);
    p.mpu = std::make_unique<ProbeMpu>(&p.reader);
    FakeLogCapture log;
    std::vector<Zp_CallInf> records;
    EXPECT_NO_THROW(records = p.Analyse());
    EXPECT_TRUE(log.Has("Mpu::Analysis() nRet=ZEPSymLibException::EC_LABEL secadr=00400000"));
    EXPECT_TRUE(log.Has("Mpu::Analysis() nRet=0 secadr=00401000"));
    EXPECT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_CALL}));
}

// ---- which nodes are walked ----

TEST(A64AnalysisNodes, NodesOutsideTheRegionFilteredOrUnsized) {
    struct Case {
        const char* what;
        bool symbolMode;
        bool passes;
        uint64_t address, size;
        bool walked;
        uint64_t rowEnd;
    };
    const std::vector<Case> cases = {
        {"ends past the section", true, true, kCode + 0xF8, 0x10, false, 0},
        {"sized, symbol mode", true, false, kCode + 0x10, 8, true, kCode + 0x18},
        {"size 0 up to the next node", true, false, kCode + 0x10, 0, true, kCode + 0x40},
        {"filter rejects", false, false, kCode + 0x10, 8, false, 0},
        {"filter accepts", false, true, kCode + 0x10, 8, true, kCode + 0x18},
    };
    for (const Case& c : cases) {
        Program p;
        p.code = std::vector<uint32_t>(64, kNop);
        p.Function(1, c.address, c.size, kLabel);
        p.Function(2, kCode + 0x40, 4, kLabel);
        p.reader.symbolMode = c.symbolMode;
        p.reader.passing = {2};
        if (c.passes) p.reader.passing.insert(1);
        std::vector<Zp_CallInf> records = p.Analyse();
        bool found = false;
        for (const Zp_CallInf& r : records) {
            if (r.kind != ZCK_FUNC || r.fromNode != 1) continue;
            found = true;
            EXPECT_EQ(r.to.address, c.rowEnd) << c.what;
        }
        EXPECT_EQ(found, c.walked) << c.what;
    }
}

TEST(A64AnalysisNodes, UnsizedLastNodeRunsToTheSectionEnd) {
    Program p;
    p.code = std::vector<uint32_t>(64, kNop);
    p.Function(1, kCode + 0xF0, 0, kLabel);
    std::vector<Zp_CallInf> records = p.Analyse();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].to.address, kCode + 0x100);
    EXPECT_EQ(p.mpu->stepped, (std::vector<uint64_t>{kCode + 0xF0, kCode + 0xF4, kCode + 0xF8, kCode + 0xFC}));
}

TEST(A64AnalysisNodes, ReaderFunctionNodeReplacesTheLabel) {
    Program p;
    p.code = {Bl(kCode, kCode + 8), kRet, kRet};
    p.Function(1, kCode, 0, kLabel);
    p.Function(2, kCode + 8, 4);
    ZpSymNode fn;
    fn.m_Id = 50;
    fn.kind = kFnc;
    fn.address = kCode;
    fn.size = 8;
    p.reader.functionsAt[kCode] = fn;
    p.reader.nodes[50] = fn;
    std::vector<Zp_CallInf> records = p.Analyse();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].fromNode, 50u);
    EXPECT_EQ(records[0].to.address, kCode + 8);
    EXPECT_EQ(records[1].kind, ZCK_CALL);
    EXPECT_EQ(records[1].fromNode, 50u);
}

// ---- inlined ranges ----

TEST(A64AnalysisInline, RecordsInsideAnInlinedRangeMoveButTheRowKeepsItsFunction) {
    Program p;
    // outer: the inlined helper covers its first two words, which call.
    p.code = {Bl(kCode, kCode + 0x20), Bl(kCode + 4, kCode + 0x20), Bl(kCode + 8, kCode + 0x20), kRet};
    p.code.resize(8, kNop);
    p.code.push_back(kRet);
    p.Function(1, kCode, 0x10);
    p.Function(2, kCode + 0x20, 4);
    p.reader.AddNode(60, 17, 0, 0);  // the inlined subroutine's node
    Zp_CallInf range{};
    range.kind = ZCK_CALI;
    range.from.address = kCode;
    range.fromNode = 1;
    range.to.address = kCode + 8;
    range.toNode = 60;
    p.reader.inlined = {range};
    std::vector<Zp_CallInf> records = p.Analyse();
    ASSERT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_CALL, ZCK_CALL, ZCK_CALL, ZCK_CALI, ZCK_FUNC}));
    EXPECT_EQ(records[0].fromNode, 1u);
    EXPECT_EQ(records[1].fromNode, 60u);
    EXPECT_EQ(records[2].fromNode, 60u);
    EXPECT_EQ(records[3].fromNode, 1u);
}

// ---- the walk ----

TEST(A64AnalysisWalk, RefusedWordsGiveNothingButAnEarlierAccessIsRecorded) {
    Program p;
    // An unsupported (scalable-vector) word, a pair load whose second half
    // lies past the data section, then a call that must still be seen.
    p.code = {0x04200000};
    for (uint32_t w : Mov32(2, kData + 0xF8)) p.code.push_back(w);
    p.code.push_back(0xa9400c40);  // ldp x0, x3, [x2]
    p.code.push_back(Bl(kCode + 16, kCode + 0x20));
    p.code.push_back(kRet);
    p.code.resize(8, kNop);
    p.code.push_back(kRet);
    p.Function(1, kCode, 0x18);
    p.Function(2, kCode + 0x20, 4);
    std::vector<Zp_CallInf> records = p.Analyse();
    // The MOVK's value is the variable's address: a REF before the RED.
    ASSERT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_REF, ZCK_RED, ZCK_CALL, ZCK_FUNC}));
    EXPECT_EQ(records[2].from.address, kCode + 12);
    EXPECT_EQ(records[2].toNode, 101u);
    EXPECT_EQ(records[3].toNode, 2u);
}

TEST(A64AnalysisWalk, FunctionTwoBytesIntoAWordGetsItsRowOnly) {
    Program p;
    p.code = {kNop, Bl(kCode + 4, kCode + 0x20), 0x910103ff, kRet};
    p.code.resize(8, kNop);
    p.code.push_back(kRet);
    p.Function(1, kCode + 2, 14);
    p.Function(2, kCode + 0x20, 4);
    std::vector<Zp_CallInf> records = p.Analyse();
    ASSERT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_FUNC}));
    EXPECT_EQ(records[0].from.address, kCode + 2);
    EXPECT_EQ(records[0].stackDepth, 0u);
    EXPECT_EQ(p.mpu->stepped, (std::vector<uint64_t>{kCode + 0x20}));
}

TEST(A64AnalysisWalk, OnlyWholeWordsOfTheSectionAreStepped) {
    Program p;
    // A 10-byte section: the function's last two bytes are no word.
    p.code = {kNop, kNop, 0x94000000u};
    p.Function(1, kCode, 10);
    ProbeMpu& mpu = p.Build(10);
    (void)mpu;
    std::vector<Zp_CallInf> records = p.Analyse();
    EXPECT_EQ(p.mpu->stepped, (std::vector<uint64_t>{kCode, kCode + 4}));
    EXPECT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC}));
}

TEST(A64AnalysisWalk, EveryFunctionStartsFromTheInitialRegisters) {
    Program p;
    // first: X4 := second's address, X5 := 1; second: BLR X4 finds no value.
    for (uint32_t w : Mov32(4, kCode + 0x20)) p.code.push_back(w);
    p.code.push_back(kRet);
    p.code.resize(8, kNop);
    p.code.push_back(Blr(4));
    p.code.push_back(kRet);
    p.Function(1, kCode, 12);
    p.Function(2, kCode + 0x20, 8);
    std::vector<Zp_CallInf> records = p.Analyse();
    // Only the MOVK's reference: the second function's BLR has no target.
    EXPECT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_REF, ZCK_FUNC}));

    A64CpuState& cpu = p.mpu->Sim().cpu;
    const uint64_t sp = p.mpu->StartSP();
    p.mpu->InitRegisters(kCode + 0x40);
    EXPECT_EQ(cpu.ReadGR(31, true), sp);
    EXPECT_EQ(cpu.ReadGR(29, true), sp);
    EXPECT_EQ(cpu.ReadGR(30, true), static_cast<uint64_t>(-20));
    EXPECT_EQ(cpu.GetPC(), kCode + 0x40);
    EXPECT_EQ(cpu.Regs().HasValue(4), 0u);
    EXPECT_EQ(p.mpu->StackDepth(), 0);
}

TEST(A64AnalysisWalk, StackFigureOfEveryRecordAndOfTheFunction) {
    Program p;
    // SUB SP, SP, #0x40; BL; STR X4 to a global; ADD SP, SP, #0x40; RET
    p.code = {0xd10103ff, Bl(kCode + 4, kCode + 0x40)};
    for (uint32_t w : Mov32(1, kData)) p.code.push_back(w);
    p.code.push_back(0xf9000024);  // str x4, [x1]: X4 has no value, the write is still reported
    p.code.push_back(0xf9000021);  // str x1, [x1]
    p.code.push_back(0x910103ff);
    p.code.push_back(kRet);
    p.code.resize(16, kNop);
    p.code.push_back(kRet);
    p.Function(1, kCode, 0x20);
    p.Function(2, kCode + 0x40, 4);
    std::vector<Zp_CallInf> records = p.Analyse();
    ASSERT_EQ(Kinds(records), (std::vector<uint32_t>{ZCK_FUNC, ZCK_CALL, ZCK_REF, ZCK_WRT, ZCK_WRT, ZCK_FUNC}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i].stackDepth, 64u) << i;
    EXPECT_EQ(records[3].toNode, 100u);
    EXPECT_EQ(p.mpu->GetFuncStackSize(1), 64);
    EXPECT_EQ(p.mpu->GetFuncStackSize(2), 0);
}

TEST(A64AnalysisWalk, DepthTraceAndANegativeLastDepth) {
    Program p;
    p.code = {0x910043ff, kRet};  // add sp, sp, #16; ret
    p.Function(1, kCode, 8);
    p.Build();
    const uint32_t saved = G_trace;
    G_trace = 0x40;
    testing::internal::CaptureStdout();
    p.mpu->Analysis();
    const std::string out = testing::internal::GetCapturedStdout();
    G_trace = saved;
    EXPECT_EQ(out, "adr=0x400000 stacksz -16\nadr=0x400004 stacksz -16\nminus stacksz -16\n");
    EXPECT_EQ(p.Records().at(0).stackDepth, 0u);
}

// ---- memory, options and set-up ----

TEST(A64AnalysisMemory, StackPlacedBelowTheSectionsWithStartInside) {
    struct Case {
        uint32_t option;
        uint32_t size;
    };
    for (Case c : std::vector<Case>{{0, 0x80000}, {0x10000, 0x10000}}) {
        Program p;
        p.code = {kRet};
        ProbeMpu& mpu = p.Build();
        EXPECT_EQ(mpu.SetOption(c.option), 0x80000u);
        const uint32_t saved = G_trace;
        G_trace = 2;
        testing::internal::CaptureStdout();
        mpu.SetMemory();
        const std::string out = testing::internal::GetCapturedStdout();
        G_trace = saved;
        EXPECT_EQ(mpu.StackBottom(), c.size);  // the stack's base is 0
        const uint64_t sp = mpu.StartSP();
        EXPECT_EQ(sp % 16, 0u);
        EXPECT_GE(sp, 0x1000u);
        EXPECT_LE(sp + 0x1000, mpu.StackBottom());
        char want[160];
        std::snprintf(want, sizeof want, "Set Stack Memory: stackBottom=0x%x stackSize=0x%x  startSPforFUNC=0x%llx\n",
                      c.size, c.size, static_cast<unsigned long long>(sp));
        EXPECT_NE(out.find(want), std::string::npos) << out;
    }
}

TEST(A64AnalysisMemory, SetMemoryFailuresAreThrownAfterTheLogLine) {
    {
        ProbeMpu mpu(nullptr);
        FakeLogCapture log;
        EXPECT_EQ(FakeCodeOf([&] { mpu.SetMemory(); }), -3000);
        EXPECT_TRUE(log.Has("[SYM] Error -3000: "));
    }
    {
        // Data only: no executable section, so no image and no stack gap.
        FakeReader reader;
        reader.machine = 183;
        reader.AddSection(2, 1 | 2, kData, 0x100, std::vector<uint8_t>(0x100, 0));
        ProbeMpu mpu(&reader);
        FakeLogCapture log;
        EXPECT_EQ(FakeCodeOf([&] { mpu.SetMemory(); }), -2159);
        EXPECT_TRUE(log.Has("[SYM] Error -2159: "));
    }
}

TEST(A64AnalysisMemory, SetUpGivesAFreshStateAndSecondAnalysisDoesNothing) {
    Program p;
    p.code = {Bl(kCode, kCode + 8), kRet, kRet};
    p.Function(1, kCode, 8);
    p.Function(2, kCode + 8, 4);
    const std::vector<Zp_CallInf> first = p.Analyse();
    p.mpu->Analysis();
    EXPECT_EQ(p.Records().size(), first.size());

    uint64_t lo = 0, hi = 0;
    p.mpu->GetProgramAddressRange(lo, hi);
    EXPECT_TRUE(p.mpu->IsSorted());
    p.mpu->Sim().cpu.WriteGR(7, false, 1);
    const A64Sim* before = &p.mpu->Sim();
    p.mpu->SetUp();
    EXPECT_FALSE(p.mpu->IsSorted());
    EXPECT_NE(&p.mpu->Sim(), before);
    EXPECT_EQ(p.mpu->Sim().cpu.Regs().HasValue(7), 0u);
    EXPECT_EQ(p.mpu->Sim().cpu.Regs().Param(), 19u);
    EXPECT_STREQ(p.mpu->GetCpuName(), "AArch64");
}
