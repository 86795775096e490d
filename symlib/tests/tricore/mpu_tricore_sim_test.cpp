// TriCore instruction decoding, the memory image and base registers, and the
// register tracking of the value simulator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mpu_tricore/mpu_tricore_sim.h"
#include "mpu_tricore_test_reader.h"

namespace {

struct Op {
    int kind, reg, value;
    bool operator==(const Op&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Op& o) {
    return os << "{0x" << std::hex << o.kind << std::dec << ", " << o.reg << ", " << o.value << "}";
}
std::vector<Op> Ops(const TriCoreInsn& insn) {
    std::vector<Op> out;
    for (const TriCoreOperand& o : insn.operands) out.push_back({o.kind, o.reg, o.value});
    return out;
}

// ---- decoding ----

TEST(TriCoreDecode, InstructionTexts) {
    struct Case {
        const char* text;
        int group, suffix;
        std::vector<Op> operands;
    };
    const std::vector<Case> cases{
        {"ld.w %d15,[%a0]-24", 2, 3, {{0x40, 15, 0}, {0xC2, 0, -24}}},
        {"st.w [+%a15]4,%d2", 4, 3, {{0xC6, 15, 4}, {0x40, 2, 0}}},
        {"ld.bu %d0,[%a4+]1", 2, 12, {{0x40, 0, 0}, {0xCA, 4, 1}}},
        {"call 800 <init>", 12, 0, {{0x12, 0, 0x800}}},
        {"mov %d2,-5", 0, 0, {{0x40, 2, 0}, {0x10, 0, -5}}},
        {"mfcr %d15,$pc", 10, 0, {{0x40, 15, 0}, {0x20, 0, 0xFE08}}},
        {"mfcr %d15,$psw", 10, 0, {{0x40, 15, 0}, {0x20, 0, 0}}},
        {"mov %e2,%d4,%d5", 0, 0, {{0x41, 2, 0}, {0x40, 4, 0}, {0x40, 5, 0}}},
        {"mov.aa %a14,%sp", 0, 13, {{0x42, 14, 0}, {0x42, 10, 0}}},
        {"ld.d %e4,[%p2]", 2, 2, {{0x41, 4, 0}, {0xC3, 2, 0}}},
        {"ld.w %d15,[%a0]-8 <_SMALL_DATA_+0x10 <counter>>", 2, 3, {{0x40, 15, 0}, {0xC2, 0, -8}}},
        {"addsc.at %a2,%a3,%d4", 30, 14, {{0x42, 2, 0}, {0x42, 3, 0}, {0x40, 4, 0}}},
        {"jeq %d2,%d3,10 <f+0x10>", 42, 0, {{0x40, 2, 0}, {0x40, 3, 0}, {0x12, 0, 0x10}}},
        {"ret", 42, 0, {}},
        {"nop", 42, 0, {}},
        {"", 42, 0, {}},
        // Texts the dumper never writes still decode.
        {"mov %d20,1", 0, 0, {{0x40, 0xFF, 0}, {0x10, 0, 1}}},
        {"ld.w %d1,[%a4", 2, 3, {{0x40, 1, 0}, {0xC2, 4, 0}}},
        {"mov %x3,1", 0, 0, {{0x00, 3, 0}, {0x10, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TriCoreInsn insn = TriCoreDecodeInsn(c.text);
        EXPECT_EQ(insn.group, c.group);
        EXPECT_EQ(insn.suffix, c.suffix);
        EXPECT_EQ(Ops(insn), c.operands);
    }
}

TEST(TriCoreDecode, SplitKeepsAngleBracketsAndDropsOnlyATrailingEmptyText) {
    struct Case {
        const char* text;
        std::string mnemonic;
        std::vector<std::string> operands;
    };
    const std::vector<Case> cases{
        {"ld.w %d15,[%a0]-8 <a,b <c,d>>", "ld.w", {"%d15", "[%a0]-8 <a,b <c,d>>"}},
        {"mov %d2,", "mov", {"%d2"}},
        {"mov %d2,,%d3", "mov", {"%d2", "", "%d3"}},
        {"ret", "ret", {}},
        {"ret ", "ret", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [mnemonic, operands] = TriCoreSplitInsnText(c.text);
        EXPECT_EQ(mnemonic, c.mnemonic);
        EXPECT_EQ(operands, c.operands);
    }
}

TEST(TriCoreDecode, TablesAndRegisterSlots) {
    EXPECT_EQ(TriCoreMnemonicTable().size(), 71u);
    struct Size {
        const char* mnemonic;
        uint32_t size;
    };
    for (const Size& s : std::vector<Size>{{"ld.da", 0}, {"st.t", 0}, {"ld.d", 8}, {"ld.q", 2}, {"ld.b", 1},
                                           {"ld.hu", 2}, {"mov.aa", 0}, {"mov.d", 4}, {"add.f", 0}}) {
        SCOPED_TRACE(s.mnemonic);
        EXPECT_EQ(TriCoreAccessSize(TriCoreDecodeInsn(s.mnemonic).suffix), s.size);
    }
    EXPECT_EQ(TriCoreOperandRegister(TriCoreParseOperand("%d7")), 7);
    EXPECT_EQ(TriCoreOperandRegister(TriCoreParseOperand("%sp")), TriCoreRegisterFile::kSp);
    EXPECT_EQ(TriCoreOperandRegister(TriCoreParseOperand("[%a3]4")), 19);
    // A number without a slot must not alias A4.
    EXPECT_EQ(TriCoreOperandRegister(TriCoreParseOperand("%d20")), TriCoreRegisterFile::kScratch);
    EXPECT_EQ(TriCoreOperandRegister(TriCoreParseOperand("5")), std::nullopt);
}

// ---- memory image and base registers ----

struct Image {
    TriCoreTestReader reader;
    std::vector<TriCoreFuncInf> labels;
    std::vector<TriCoreDasm> lines;
    std::unique_ptr<TriCoreSimulator> sim;
    TriCoreSimulator& Load() {
        sim = std::make_unique<TriCoreSimulator>(&reader, labels, lines);
        sim->LoadBaseSymbols();
        sim->BeginFunction();
        return *sim;
    }
};

TEST(TriCoreImage, BaseSymbols) {
    Image im;
    im.reader.Symbol("_SMALL_DATA_", 0x1000);
    im.reader.Symbol("_SMALL_DATA_", 0x2000);
    im.reader.Symbol("_SMALL_DATA_", 0x3000, false);
    im.reader.Symbol("_LITERAL_DATA_", 0x4000);
    im.reader.Symbol("_SMALL_DATA_A8_", 0x5000);
    im.reader.Symbol("_A9_DATA_", 0x6000);
    im.reader.Symbol("_A9_DATA_x", 0x7000);
    TriCoreRegisterFile& r = im.Load().Registers();
    const struct {
        int slot;
        uint32_t value;
        bool known;
    } expected[] = {{16, 0x2000, true}, {17, 0x4000, true}, {24, 0x5000, true}, {25, 0x6000, true}, {18, 0, false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(r.Slot(e.slot).value, e.value);
        EXPECT_EQ(r.Slot(e.slot).known, e.known);
    }
}

TEST(TriCoreImage, SectionPairs) {
    struct Section {
        const char* name;
        uint64_t addr, size;
    };
    struct Case {
        const char* what;
        uint16_t kind;
        std::vector<Section> sections;
        uint32_t load, run;  // RunAddressOf(load) must give run
    };
    const std::vector<Case> cases{
        {"rom image of the same size", 3, {{".ROM..data", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x100, 0x900},
        {"other size, a later fit is not tried",
         3,
         {{".ROM..data", 0x100, 0x10}, {".data", 0x900, 0x20}, {".data", 0xA00, 0x10}},
         0x100,
         0},
        {"prefix not at the start", 3, {{"x.ROM..data", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x100, 0},
        {"uncompressed image", 3, {{".UNCOMPRESSED..data", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x100, 0x900},
        {"bracketed image, TASKING", 7, {{"[.data]", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x100, 0x900},
        {"uncompressed not looked at, TASKING",
         7,
         {{".UNCOMPRESSED..data", 0x100, 0x10}, {".data", 0x900, 0x10}},
         0x100,
         0},
        {"bracket not looked at, GNU", 3, {{"[.data]", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x100, 0},
        {"inside an image is not translated", 3, {{".ROM..data", 0x100, 0x10}, {".data", 0x900, 0x10}}, 0x104, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image im;
        im.reader.programKind = c.kind;
        for (const Section& s : c.sections) im.reader.Section(s.name, s.addr, s.size);
        EXPECT_EQ(im.Load().Memory().RunAddressOf(c.load), c.run);
    }
}

TEST(TriCoreImage, Reads) {
    Image im;
    using R = TriCoreTestReader;
    im.reader.Section(".text", 0x100, 0x10, {1, 2, 3, 4}, R::kExec);
    im.reader.Section(".data", 0x200, 0x10, {0x11, 0x22, 0x33, 0x44, 0x55});
    im.reader.Section(".bss", 0x300, 0x10, {}, R::kWrite, R::kNobits);
    im.reader.Section(".ROM..zbss", 0x400, 0x10, {0xA1, 0xA2, 0xA3, 0xA4});
    im.reader.Section(".zbss", 0x500, 0x10, {}, R::kWrite, R::kNobits);
    TriCoreMemoryImage& m = im.Load().Memory();
    EXPECT_EQ(m.Read(0x200, 4), std::optional<uint64_t>(0x44332211));
    EXPECT_EQ(m.Read(0x201, 2), std::optional<uint64_t>(0x3322));
    EXPECT_EQ(m.Read(0x200, 0), std::nullopt);
    EXPECT_EQ(m.Read(0x210, 1), std::nullopt) << "past the section";
    EXPECT_EQ(m.Read(0x100, 4), std::nullopt) << "code is no data";
    EXPECT_EQ(m.Read(0x300, 4), std::nullopt) << ".bss without load image";
    EXPECT_EQ(m.Read(0x500, 4), std::optional<uint64_t>(0xA4A3A2A1)) << "from the image";
    m.Write(0x200, 0xDDCCBBAA, 4);
    EXPECT_EQ(m.Read(0x200, 4), std::optional<uint64_t>(0xDDCCBBAA));
    m.ClearOverlay();
    m.Write(0x200, 0xCCBBAA, 3);
    EXPECT_EQ(m.Read(0x200, 4), std::optional<uint64_t>(0x44332211)) << "three stored bytes are not mixed in";

    Image be;
    be.reader.bigEndianFile = true;
    be.reader.Section(".data", 0x200, 0x10, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(be.Load().Memory().Read(0x200, 4), std::optional<uint64_t>(0x11223344));
}

TEST(TriCoreImage, StackTopBelowTheWidestGap) {
    struct Case {
        std::vector<std::pair<uint64_t, uint64_t>> sections;  // start, size
        uint32_t top;
    };
    const std::vector<Case> cases{
        {{{0x1000, 0x100}, {0x800000, 0x10}}, 0x7FFFFC},
        // The gap is measured from the previous section's end: after a large
        // section the top must not fall inside it.
        {{{0, 0x100000}, {0x100000, 0x10}, {0x180000, 0x100}}, 0x17FFFC},
        // An overlapping section makes no gap.
        {{{0x1000, 0x1000}, {0x1800, 0x10}, {0x4000, 0x10}}, 0x3FFC},
        {{}, 0},
    };
    for (const Case& c : cases) {
        Image im;
        for (const auto& [start, size] : c.sections) im.reader.Section(".s", start, size);
        im.reader.Section(".debug", 0x10000000, 0x10, {}, 0);  // not allocated
        EXPECT_EQ(im.Load().Memory().StackTop(), c.top);
    }
}

TEST(TriCoreImage, TaskingLoadLabelsMoveToTheirRunAddress) {
    Image im;
    im.reader.programKind = 7;
    im.reader.Section("[.text.f]", 0x8000, 0x8, {}, TriCoreTestReader::kAlloc);
    im.reader.Section(".text.f", 0x7000, 0x8, {}, TriCoreTestReader::kExec);
    im.labels = {{"[.text.f]", 0x8000, 0, 0, 2}, {"g", 0x9000, 0, 2, 3}};
    for (uint32_t a : {0x8000u, 0x8004u, 0x9000u}) {
        TriCoreDasm d;
        d.line.addr.address = a;
        im.lines.push_back(d);
    }
    im.Load();
    EXPECT_EQ(im.labels[0].address, 0x7000u);
    EXPECT_EQ(im.lines[0].line.addr.address, 0x7000u);
    EXPECT_EQ(im.lines[1].line.addr.address, 0x7004u);
    EXPECT_EQ(im.lines[2].line.addr.address, 0x9000u);
    EXPECT_EQ(im.labels[1].address, 0x9000u);
}

// ---- register tracking ----

struct Step {
    std::string text;
    std::vector<TriCoreRelation> relations;
};
struct RegCheck {
    int slot;
    uint32_t value;
    bool known;
};

constexpr uint32_t kTop = 0x7FFFFC;

// One function of the steps at 0x100, 4 bytes a line, in an image of
// .text at 0x100, .data at 0x10000 and a gap up to 0x800000.
struct Track {
    Image im;
    Track() {
        im.reader.Section(".text", 0x100, 0x100, {}, TriCoreTestReader::kExec);
        std::vector<uint8_t> data(0x18, 0);
        data[0x14] = 0x78, data[0x15] = 0x56, data[0x16] = 0x34, data[0x17] = 0x12;
        im.reader.Section(".data", 0x10000, 0x100, data);
        im.reader.Section(".sdata", 0x800000, 0x10000);
    }
    TriCoreFuncInf& Function(const std::string& name, uint32_t address, const std::vector<std::string>& texts) {
        TriCoreFuncInf label{name, address, 0, static_cast<uint32_t>(im.lines.size()), 0};
        for (size_t i = 0; i < texts.size(); ++i) {
            TriCoreDasm d;
            d.line.addr.address = address + 4 * i;
            d.line.asmText = texts[i];
            d.insn = TriCoreDecodeInsn(texts[i]);
            im.lines.push_back(d);
        }
        label.endLine = static_cast<uint32_t>(im.lines.size());
        im.labels.push_back(label);
        return im.labels.back();
    }
    void Run() {
        TriCoreSimulator& sim = im.Load();
        for (TriCoreFuncInf& l : im.labels) {
            sim.BeginFunction();
            sim.SimulateFunction(l);
        }
    }
};

TEST(TriCoreTrack, LineSequences) {
    using T = TriCoreRelation;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<RegCheck> regs;
        uint32_t depth = 0;
    };
    const std::vector<Case> cases{
        {"small data through A0",
         {{"ld.w %d15,[%a0]-24", {T{ZCK_RED, 0x7FE8}}}},
         {{15, 0, false}}},
        {"movh.a and lea build an address",
         {{"movh.a %a15,1", {}},
          {"lea %a15,[%a15]16", {T{ZCK_REF, 0x10010}}},
          {"ld.w %d2,[%a15]4", {T{ZCK_RED, 0x10014}}}},
         {{31, 0x10010, true}, {2, 0x12345678, true}}},
        {"store then load through the overlay",
         {{"movh.a %a15,1", {}},
          {"mov %d2,5", {T{ZCK_REF, 5}}},
          {"st.w [%a15]0,%d2", {T{ZCK_WRT, 0x10000}}},
          {"ld.w %d3,[%a15]0", {T{ZCK_RED, 0x10000}}}},
         {{3, 5, true}}},
        {"pre-increment",
         {{"mov.a %a15,256", {T{ZCK_REF, 0x100}}}, {"ld.w %d4,[+%a15]4", {T{ZCK_RED, 0x104}}}},
         {{31, 0x104, true}}},
        {"post-increment",
         {{"mov.a %a15,256", {T{ZCK_REF, 0x100}}}, {"ld.w %d4,[%a15+]4", {T{ZCK_RED, 0x100}}}},
         {{31, 0x104, true}}},
        {"stack depth and a new baseline",
         {{"sub.a %sp,%sp,16", {T{ZCK_REF, kTop - 16}}},
          {"mov.aa %a14,%sp", {T{ZCK_REF, kTop - 16}}},
          {"mov.aa %sp,%a14", {T{ZCK_REF, kTop - 16}}},
          {"sub.a %sp,8", {T{ZCK_REF, kTop - 24}}}},
         {{26, kTop - 24, true}},
         16},
        {"two-operand stack adjustment", {{"sub.a %sp,24", {T{ZCK_REF, kTop - 24}}}}, {}, 24},
        {"byte lanes do not carry",
         {{"mov %d1,128", {T{ZCK_REF, 128}}}, {"mov %d2,384", {T{ZCK_REF, 384}}}, {"add.b %d3,%d1,%d2", {T{ZCK_REF, 0x100}}}},
         {{3, 0x100, true}}},
        {"halfword lanes wrap",
         {{"mov %d1,32767", {T{ZCK_REF, 32767}}}, {"mov %d2,1", {T{ZCK_REF, 1}}}, {"add.h %d3,%d1,%d2", {T{ZCK_REF, 0x8000}}}},
         {{3, 0x8000, true}}},
        {"signed halfword saturation",
         {{"mov %d1,32767", {T{ZCK_REF, 32767}}}, {"mov %d2,1", {T{ZCK_REF, 1}}}, {"adds.h %d3,%d1,%d2", {T{ZCK_REF, 0x7FFF}}}},
         {{3, 0x7FFF, true}}},
        {"unsigned halfword saturation",
         {{"mov %d1,65535", {T{ZCK_REF, 65535}}}, {"mov %d2,1", {T{ZCK_REF, 1}}}, {"adds.hu %d3,%d1,%d2", {T{ZCK_REF, 0xFFFF}}}},
         {{3, 0xFFFF, true}}},
        {"calli with the target unknown, then known",
         {{"calli %a2", {}}, {"mov.a %a2,2048", {T{ZCK_REF, 0x800}}}, {"calli %a2", {T{ZCK_CALL, 0x800}}}},
         {}},
        {"mfcr takes the program counter", {{"mfcr %d15,$pc", {}}, {"mfcr %d14,$psw", {}}}, {{15, 0x100, true}, {14, 0, false}}},
        {"a missing shift count changes nothing",
         {{"mov.a %a3,16", {T{ZCK_REF, 16}}}, {"mov.a %a2,256", {T{ZCK_REF, 0x100}}}, {"addsc.at %a2,%a3,%d4", {}}},
         {{18, 0x100, true}}},
        {"mul by a known zero",
         {{"mov %d1,0", {T{ZCK_REF, 0}}}, {"mov %d2,9", {T{ZCK_REF, 9}}}, {"mov %d3,7", {T{ZCK_REF, 7}}},
          {"mul %d3,%d1,%d2", {}}},
         {{3, 0, true}}},
        // A register loaded from memory the image does not hold has no value,
        // whatever it held before; a call through it resolves to nothing.
        {"a pair load the image cannot answer",
         {{"mov.a %a4,2048", {T{ZCK_REF, 0x800}}}, {"mov.a %a5,256", {T{ZCK_REF, 0x100}}},
          {"ld.da %p4,[%a2]0", {}}, {"calli %a5", {}}},
         {{20, 0, false}, {21, 0, false}}},
        {"a data pair load",
         {{"mov %d4,1", {T{ZCK_REF, 1}}}, {"mov %d5,2", {T{ZCK_REF, 2}}}, {"ld.d %e4,[%a2]0", {}}},
         {{4, 0, false}, {5, 0, false}}},
        {"a swap with memory the image does not hold",
         {{"mov %d3,5", {T{ZCK_REF, 5}}}, {"swap.w [%a2]0,%d3", {}}},
         {{3, 0, false}}},
        {"a swap of a register without a value with a word the image holds",
         {{"movh.a %a15,1", {}}, {"swap.w [%a15]20,%d3", {T{ZCK_RED, 0x10014}, T{ZCK_WRT, 0x10014}}}},
         {{3, 0x12345678, true}}},
        {"a compare-and-swap into a pair",
         {{"mov %d2,5", {T{ZCK_REF, 5}}}, {"mov %d3,6", {T{ZCK_REF, 6}}}, {"cmpswap.w [%a4]0,%e2", {}}},
         {{2, 0, false}, {3, 0, false}}},
        // After a call the lower context is the callee's (A2 its returned
        // pointer); the upper context is the caller's again.
        {"a call changes A2-A7 and D0-D7, not A12",
         {{"mov.a %a2,2048", {T{ZCK_REF, 0x800}}}, {"mov.a %a12,256", {T{ZCK_REF, 0x100}}}, {"mov %d8,3", {T{ZCK_REF, 3}}},
          {"call 200 <g>", {T{ZCK_CALL, 0x200}}}, {"calli %a2", {}}, {"calli %a12", {T{ZCK_CALL, 0x100}}}},
         {{18, 0, false}, {28, 0x100, true}, {8, 3, true}}},
        {"a number without slot does not alias A4",
         {{"mov.a %a4,4096", {T{ZCK_REF, 0x1000}}}, {"mov %d20,1", {T{ZCK_REF, 1}}}},
         {{20, 0x1000, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t;
        t.im.reader.Symbol("_SMALL_DATA_", 0x8000);
        std::vector<std::string> texts;
        for (const Step& s : c.steps) texts.push_back(s.text);
        t.Function("f", 0x100, texts);
        t.Run();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(c.steps[i].text);
            EXPECT_EQ(t.im.lines[i].relations, c.steps[i].relations);
        }
        for (const RegCheck& r : c.regs) {
            SCOPED_TRACE(r.slot);
            EXPECT_EQ(t.im.sim->Registers().Slot(r.slot).value, r.value);
            EXPECT_EQ(t.im.sim->Registers().Slot(r.slot).known, r.known);
        }
        EXPECT_EQ(t.im.labels[0].maxStackDepth, c.depth);
    }
}

TEST(TriCoreTrack, CallToALoadImageIsRedirectedAndRewritten) {
    Track t;
    t.im.reader.Section(".ROM..text.f", 0x9000, 0x10, {}, TriCoreTestReader::kAlloc);
    t.im.reader.Section(".text.f", 0x7000, 0x10, {}, TriCoreTestReader::kExec);
    t.Function("f", 0x100, {"call 9000 <.ROM.f>", "call 9004 <.ROM.f+0x4>", "j 9000 <.ROM.f>"});
    t.Run();
    EXPECT_EQ(t.im.lines[0].relations, (std::vector<TriCoreRelation>{{ZCK_CALL, 0x7000}}));
    EXPECT_EQ(t.im.lines[0].line.asmText, "call 7000");
    EXPECT_EQ(t.im.lines[0].insn.operands.size(), 1u);
    EXPECT_EQ(t.im.lines[1].relations, (std::vector<TriCoreRelation>{{ZCK_CALL, 0x9004}}));
    EXPECT_EQ(t.im.lines[1].line.asmText, "call 9004 <.ROM.f+0x4>");
    EXPECT_EQ(t.im.lines[2].line.asmText, "j 7000");
}

TEST(TriCoreTrack, FragmentsAreFollowedForTheirCaller) {
    using T = TriCoreRelation;
    // The fragment comes first, so its own lines have their relations when
    // the caller runs.
    {
        SCOPED_TRACE("TASKING fcall of a .cocofun fragment");
        Track t;
        t.im.reader.programKind = 7;
        t.im.reader.Symbol("_SMALL_DATA_", 0x8000);
        t.Function(".cocofun_1", 0x100, {"mov %d2,7", "st.w [%a0]8,%d2"});
        t.Function("main", 0x200, {"fcall 100 <.cocofun_1>", "ld.w %d3,[%a0]8"});
        t.Run();
        EXPECT_EQ(t.im.lines[2].relations, (std::vector<T>{{ZCK_CALL, 0x100}, {ZCK_REF, 7}, {ZCK_WRT, 0x8008}}));
        // The fragment's store stays in the caller's memory.
        EXPECT_EQ(t.im.sim->Registers().Slot(3).value, 7u);
    }
    {
        SCOPED_TRACE("a self-calling fragment ends after ten levels");
        Track t;
        t.im.reader.programKind = 7;
        t.im.reader.Symbol("_SMALL_DATA_", 0x8000);
        t.Function(".cocofun_2", 0x100, {"st.w [%a0]8,%d2", "fcall 100 <.cocofun_2>"});
        t.Function("main", 0x200, {"fcall 100 <.cocofun_2>"});
        t.Run();
        std::vector<T> expected{{ZCK_CALL, 0x100}};
        for (int level = 0; level < 10; ++level) {
            expected.push_back({ZCK_WRT, 0x8008});
            expected.push_back({ZCK_CALL, 0x100});
        }
        EXPECT_EQ(t.im.lines[2].relations, expected);
    }
    {
        SCOPED_TRACE("GNU call of a .PICOFF fragment; TASKING fragments are not followed there");
        Track t;
        t.im.reader.programKind = 3;
        t.im.reader.Symbol("_SMALL_DATA_", 0x8000);
        t.Function("f.PICOFF", 0x100, {"st.w [%a0]4,%d2"});
        t.Function(".cocofun_3", 0x140, {"st.w [%a0]12,%d2"});
        t.Function("main", 0x200, {"j 100 <f.PICOFF>", "fcall 140 <.cocofun_3>"});
        t.Run();
        EXPECT_EQ(t.im.lines[2].relations, (std::vector<T>{{ZCK_CALL, 0x100}, {ZCK_WRT, 0x8004}}));
        EXPECT_EQ(t.im.lines[3].relations, (std::vector<T>{{ZCK_CALL, 0x140}}));
    }
}

TEST(TriCoreTrack, AFailingLineGetsNoRelationsOrDepth) {
    Track t;
    t.Function("f", 0x100, {"sub.a %sp,8", "movh.a %a15,1", "ld.w %d2,[%a15]4"});
    t.Function("g", 0x200, {"movh.a %a15,1", "lea %a15,[%a15]4"});
    t.im.Load();
    t.im.reader.failReads = true;
    for (TriCoreFuncInf& l : t.im.labels) {
        t.im.sim->BeginFunction();
        t.im.sim->SimulateFunction(l);
    }
    EXPECT_TRUE(t.im.lines[2].relations.empty());
    EXPECT_EQ(t.im.labels[0].maxStackDepth, 8u);
    // Lines that read nothing still work.
    EXPECT_EQ(t.im.lines[4].relations, (std::vector<TriCoreRelation>{{ZCK_REF, 0x10004}}));
}

}  // namespace
