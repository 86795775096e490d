#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_reader.h"
#include "logging/log.h"
#include "mpu.h"
#include "mpu_memory.h"
#include "zp_error.h"
#include "zp_utf.h"

namespace {

// An analyser that records what the driver asks of it.
class DriverMpu : public Mpu {
public:
    using Mpu::Mpu;

    std::map<uint64_t, int32_t> sectionResult;  // scripted AnalysisInSec results by address
    bool baseAnalyze = false;
    int callsPerFunction = 1;
    std::vector<uint64_t> analysed;
    std::vector<uint64_t> disassembled;

    int32_t AnalysisInSec(MpuMemRegion* section) override {
        auto it = section ? sectionResult.find(section->address) : sectionResult.end();
        if (it != sectionResult.end()) return it->second;
        return Mpu::AnalysisInSec(section);
    }
    int32_t AnalyzeFunction(const ZpSymNode& fn) override {
        analysed.push_back(fn.m_Id);
        if (baseAnalyze) return Mpu::AnalyzeFunction(fn);
        AddFuncCallInf(&fn);
        for (int i = 0; i < callsPerFunction; ++i)
            AddCallInf(ZCK_CALL, {fn.address + 4u * i, 0}, fn.m_Id, 0x9000, 0x0400000000000099, 0);
        return 0;
    }
    int32_t DisAssembleInSec(MpuMemRegion* section) override {
        disassembled.push_back(section->address);
        return Mpu::DisAssembleInSec(section);
    }

    ZpArray<Zp_CallInf>* Store() { return m_pCallInf.get(); }
    const ZpMap<uint64_t, int64_t>& RowIndex() const { return m_funcRowIndex; }
    MpuMemory* Memory() { return m_pMemory.get(); }
    uint32_t Bottom() const { return stackBottom; }
    uint32_t Size() const { return stackSize; }
    uint32_t StartSp() const { return startSPforFUNC; }
    bool Is64() const { return m_is64Bit; }
    bool DataBE() const { return m_dataBigEndian; }
    bool CodeBE() const { return m_codeBigEndian; }
};

struct LogLine {
    int severity;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LogLine& l) { return os << l.severity << " \"" << l.text << '"'; }

// Captures the program's log for one test.
class MpuLogCapture {
public:
    MpuLogCapture() {
        qlog::SetTestSink([this](int severity, std::string_view message) {
            lines.push_back({severity, std::string(message)});
        });
    }
    ~MpuLogCapture() { qlog::ResetForTest(); }
    std::vector<LogLine> lines;
};

constexpr uint64_t kFn = 0x0400000000000001;

int MpuCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZEPSymLibException& e) {
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu");
        return ZpErrorCode(e);
    }
    return 0;
}

std::string Utf8(const char16_t* text) { return ZpUtf16ToUtf8(text); }

TEST(MpuDriver, ConstructionTakesTheReadersHeader) {
    FakeReader reader;
    reader.bigEndian = true;
    reader.elfClass = 1;
    reader.machine = 40;
    DriverMpu mpu(&reader);
    EXPECT_EQ(mpu.GetMachine(), 40u);
    EXPECT_FALSE(mpu.Is64());
    EXPECT_TRUE(mpu.DataBE());
    EXPECT_TRUE(mpu.CodeBE());
    EXPECT_STREQ(mpu.GetCpuName(), "UNKOWN");
    EXPECT_EQ(mpu.Size(), 0x80000u);
    EXPECT_EQ(mpu.StartSp(), 0x80000u);
    const char* comment = nullptr;
    EXPECT_TRUE(mpu.GetCommentStart(comment));
    EXPECT_STREQ(comment, ";");

    reader.elfClass = 7;  // anything but 1 is 64-bit
    DriverMpu other(&reader);
    EXPECT_TRUE(other.Is64());
}

TEST(MpuDriver, AnalysesOnceAndRebuildsAfterFree) {
    FakeReader reader;
    reader.AddNode(kFn, 14, 0x1000, 0x20);
    reader.AddNode(kFn + 1, 14, 0x1040, 0x20);
    auto& text = reader.AddSection(1, 6, 0x1000, 0x100, std::vector<uint8_t>(0x100, 0x90));
    reader.SetLabels(text, {kFn, kFn + 1});
    DriverMpu mpu(&reader);

    ZpArray<Zp_CallInf>* out = reinterpret_cast<ZpArray<Zp_CallInf>*>(1);
    mpu.GetCallInf(out, false);
    EXPECT_EQ(out, nullptr) << "no filtered copy before MakeFilteredCallInf";
    ASSERT_NE(mpu.Store(), nullptr);
    EXPECT_EQ(mpu.Store()->GetSize(), 4);

    mpu.Analysis();
    EXPECT_EQ(mpu.Store()->GetSize(), 4) << "a second Analysis adds nothing";
    EXPECT_EQ(mpu.analysed.size(), 2u);
    EXPECT_EQ(mpu.RowIndex().at(kFn + 1), 2);

    mpu.FreeCallInf();
    EXPECT_EQ(mpu.Store(), nullptr);
    mpu.callsPerFunction = 3;
    mpu.GetCallInf(out, true);
    ASSERT_EQ(out, mpu.Store());
    ASSERT_EQ(out->GetSize(), 8);
    for (uint64_t id : {kFn, kFn + 1}) {
        const Zp_CallInf& row = out->GetAt(mpu.RowIndex().at(id));
        EXPECT_EQ(row.kind, ZCK_FUNC);
        EXPECT_EQ(row.fromNode, id);
    }
    EXPECT_EQ(mpu.RowIndex().at(kFn + 1), 4);
    EXPECT_EQ(reader.loadCalls, 1) << "the image is built once";
}

TEST(MpuDriver, AnalysesOnlyNodesWhollyInsideTheSection) {
    struct Case {
        uint64_t address, size;
        bool analysed;
    };
    const Case cases[] = {
        {0x1000, 0x10, true},
        {0x10F0, 0x10, true},                     // ends at the section's end
        {0x1020, 0, false},                       // size 0
        {0x10F0, 0x11, false},                    // runs past the end
        {0x0F00, 0x20, false},                    // before the section
        {0xFFFFFFFFFFFFFF00ull, 0x200, false},    // address + size wraps to inside
    };
    for (const Case& c : cases) {
        FakeReader reader;
        reader.AddNode(kFn, 14, c.address, c.size);
        auto& text = reader.AddSection(1, 6, 0x1000, 0x100, std::vector<uint8_t>(0x100));
        reader.SetLabels(text, {kFn});
        DriverMpu mpu(&reader);
        mpu.Analysis();
        EXPECT_EQ(mpu.analysed.size(), c.analysed ? 1u : 0u) << std::hex << c.address << "/" << c.size;
    }
}

TEST(MpuDriver, LogsEverySectionAndDisassemblesItWhateverTheResult) {
    FakeReader reader;
    reader.AddNode(kFn, 14, 0x4000, 0x10);
    reader.AddSection(1, 6, 0x1000, 0x10).noImage = true;  // -2121
    reader.AddSection(2, 6, 0x2000, 0x10, std::vector<uint8_t>(0x10));  // no labels: -2110
    auto& empty = reader.AddSection(3, 6, 0x3000, 0x10, std::vector<uint8_t>(0x10));
    reader.SetLabels(empty, {});
    auto& withFn = reader.AddSection(4, 6, 0x4000, 0x10, std::vector<uint8_t>(0x10));
    reader.SetLabels(withFn, {kFn});  // the base AnalyzeFunction: -2152
    reader.AddSection(5, 6, 0x100000000ull, 0x10, std::vector<uint8_t>(0x10));
    reader.AddSection(6, 3, 0x5000, 0x10, std::vector<uint8_t>(0x10));  // data: not analysed

    DriverMpu mpu(&reader);
    mpu.baseAnalyze = true;
    mpu.sectionResult[0x100000000ull] = ZEPSymLibException::EC_MAPPINGSYM;
    MpuLogCapture log;
    EXPECT_NO_THROW(mpu.Analysis());

    const std::vector<LogLine> expected = {
        {kLogInfo, "Mpu::Analysis() nRet=ZEPSymLibException::EC_SECDATA secadr=00001000"},
        {kLogInfo, "Mpu::Analysis() nRet=ZEPSymLibException::EC_LABEL secadr=00002000"},
        {kLogInfo, "Mpu::Analysis() nRet=0 secadr=00003000"},
        {kLogError, "Mpu::Analysis() nRet=-2152 secadr=00004000" + Utf8(ZpSymErrorText(-2152))},
        {kLogInfo, "Mpu::Analysis() nRet=ZEPSymLibException::EC_MAPPINGSYM secadr=100000000"},
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(mpu.disassembled, (std::vector<uint64_t>{0x1000, 0x2000, 0x3000, 0x4000, 0x100000000ull}));
}

TEST(MpuDriver, StackSizeOptionTakesEffectAtTheNextSetMemory) {
    FakeReader reader;
    reader.AddSection(1, 6, 0x0, 0x100000);
    reader.AddSection(2, 3, 0x200000, 0x1000);
    DriverMpu mpu(&reader);

    const std::pair<uint32_t, uint32_t> options[] = {{0, 0x80000}, {0x10000, 0x10000}, {0, 0x80000}};
    for (auto [given, size] : options) {
        mpu.SetOption(given);
        EXPECT_EQ(mpu.Size(), size);
    }

    G_trace = 2;
    testing::internal::CaptureStdout();
    mpu.SetMemory();
    const std::string out = testing::internal::GetCapturedStdout();
    G_trace = 0;
    EXPECT_EQ(mpu.Bottom(), 0x180000u);
    EXPECT_EQ(mpu.StartSp(), 0x1E0000u);
    EXPECT_EQ(out,
              "m_nMemcnt=2 exec_num=1 writeMemcnt=1\n"
              "secidx=1 secadr=0x0 size=0x100000 secadr+size=0x100000\n"
              "secidx=2 secadr=0x200000 size=0x1000 secadr+size=0x201000\n"
              "Set Stack Memory: stackBottom=0x180000 stackSize=0x80000  startSPforFUNC=0x1e0000\n");

    mpu.SetOption(0x10000);
    EXPECT_EQ(mpu.Bottom(), 0x180000u) << "the placed stack stays until the next SetMemory";
    mpu.SetMemory();
    EXPECT_EQ(mpu.Bottom(), 0x110000u);
    EXPECT_EQ(mpu.StartSp(), 0x110000u + 0x110000u / 4);
}

TEST(MpuDriver, StackLeavesRoomUpToTheEntryStackPointer) {
    // Placed as the plain gap rule says, the entry SP 0xA0140 would lie in
    // the second section and the first pushes would overwrite its data.
    FakeReader reader;
    reader.AddSection(1, 7, 0x0, 0x100);
    reader.AddSection(2, 3, 0x90000, 0x20000);
    DriverMpu mpu(&reader);
    mpu.SetMemory();
    ASSERT_NE(mpu.Memory(), nullptr);
    EXPECT_EQ(mpu.Memory()->m_stack->address, 0xB0000u);
    EXPECT_EQ(mpu.Bottom(), 0x130000u);
    EXPECT_EQ(mpu.StartSp(), 0x17C000u);
    EXPECT_EQ(mpu.Memory()->Write32(mpu.StartSp() - 4, 0xDEADBEEF, MPU_ACCESS_ANY), -2158);

    MpuMemory plain(&reader);
    plain.Build(false);
    uint64_t base = 1;
    ASSERT_EQ(plain.MakeStack(base, 0x80000), 0);
    EXPECT_EQ(base, 0x100u);
}

TEST(MpuDriver, SetMemoryFailuresReachTheCaller) {
    MpuLogCapture log;
    DriverMpu noReader(nullptr);
    EXPECT_EQ(MpuCodeOf([&] { noReader.SetMemory(); }), -3000);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), (LogLine{kLogError, "[SYM] Error -3000: " + Utf8(ZpSymErrorText(-3000))}));
    EXPECT_EQ(MpuCodeOf([&] { noReader.Analysis(); }), -3000);
    ZpArray<Zp_CallInf>* out = nullptr;
    noReader.GetCallInf(out, true);  // the store stays empty after the failed first run
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsEmpty());

    FakeReader dataOnly;
    dataOnly.AddSection(1, 3, 0x2000, 0x100);
    DriverMpu noCode(&dataOnly);
    EXPECT_EQ(MpuCodeOf([&] { noCode.Analysis(); }), -2159);
    EXPECT_EQ(log.lines.back().text, "[SYM] Error -2159: " + Utf8(ZpSymErrorText(-2159)));

    FakeReader full;  // no gap below 4 GiB that holds the stack
    full.AddSection(1, 6, 0x0, 0xFFFFFF00u).noImage = true;
    DriverMpu noGap(&full);
    EXPECT_EQ(MpuCodeOf([&] { noGap.SetMemory(); }), -2159);
}

TEST(MpuDriver, BaseDisassemblyOperationsThrowAndTheOthersReturn) {
    FakeReader reader;
    DriverMpu mpu(&reader);
    ZpSymNode fn;
    Zp_Addr at{0x1000, 0};
    uint64_t a = 0, b = 0;
    ZpArray<Zp_Dasm> lines;
    const std::function<void()> calls[] = {
        [&] { mpu.GetProgramAddressRange(a, b); },
        [&] { mpu.GetPrevAddr(at, a); },
        [&] { mpu.DisAssemble(at, 4, lines, false); },
        [&] { mpu.DisAssembleForFunc(fn); },
        [&] { mpu.DisAssembleForFuncBody(fn); },
        [&] { mpu.decode(0x1000, nullptr, 0); },
    };
    MpuLogCapture log;
    for (const auto& call : calls) {
        log.lines.clear();
        EXPECT_EQ(MpuCodeOf(call), -2978);
        EXPECT_EQ(log.lines, (std::vector<LogLine>{{kLogError, "[SYM] Error -2978: " + Utf8(ZpSymErrorText(-2978))}}));
    }
    log.lines.clear();
    EXPECT_EQ(mpu.Mpu::DisAssembleInSec(nullptr), -3000);
    EXPECT_EQ(mpu.Mpu::AnalyzeFunction(fn), -2152);
    EXPECT_EQ(mpu.Mpu::AnalysisInSec(nullptr), -3000);
    uint8_t byte = 0;
    ZpLabelList labels;
    MpuMemRegion empty;
    empty.image = &byte;
    empty.labels = &labels;
    EXPECT_EQ(mpu.Mpu::AnalysisInSec(&empty), ZEPSymLibException::EC_SECDATA) << "size 0";
    MpuMemRegion unlabelled;
    unlabelled.image = &byte;
    unlabelled.size = 1;
    EXPECT_EQ(mpu.Mpu::AnalysisInSec(&unlabelled), ZEPSymLibException::EC_LABEL);
    EXPECT_FALSE(mpu.FurtherQuery());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(mpu.GetFuncStackSize(kFn), 0);
}

}  // namespace
