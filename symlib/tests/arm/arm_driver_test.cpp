#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "arm_test_support.h"

namespace {

// Formatters of the seam tables; they show what the driver handed them.
class SeamDecoder : public Arm_DisASM {
public:
    using Arm_DisASM::Arm_DisASM;
    void Show(const char* tag) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %08x %d", tag, m_insn, m_cond);
        m_text = buf;
    }
    void fA() { Show("A"); }
    void fA15() { Show("A15"); }
    void fGroup() { Show("group"); }
    void fAfter() { Show("after"); }
    void fB() { Show("B"); }
    void fE() { Show("E"); }
    void fIt() {
        m_text = "it";
        pThumbITSuffix();
    }
    void fThumb() {
        m_text = "x";
        pCondInIT();
    }
    void fNothing() {}
};

template <class F>
constexpr Arm_Formatter Fmt(F f) {
    return static_cast<Arm_Formatter>(f);
}

#define SROW(value, mask, f) {{0}, 1, 0, 0, (value), (mask), Fmt(&SeamDecoder::f)}
#define SMARK(value) {{0}, 0, 0, 0, (value), 0, Fmt(&SeamDecoder::fNothing)}
#define SEND {{0}, 0, 0, 0, 0, 0, nullptr}

const Arm_OpcodeRow kSeamA[] = {
    SMARK(3),
    SMARK(1),
    SROW(0x0C000000, 0x0F000000, fGroup),
    SMARK(2),
    SROW(0x0C000000, 0x0F000000, fAfter),
    SROW(0x0E000000, 0x0F000000, fA),
    SROW(0xFD000000, 0xFF000000, fA15),
    SEND,
};
const Arm_OpcodeRow kSeamB[] = {SROW(0, 0, fB), SEND};
const Arm_OpcodeRow kSeamC[] = {SEND};
const Arm_OpcodeRow16 kSeamD[] = {
    {{0}, 1, 0, 0, 0xBF00, 0xFF00, Fmt(&SeamDecoder::fIt)},
    {{0}, 1, 0, 0, 0x0000, 0x0000, Fmt(&SeamDecoder::fThumb)},
    SEND,
};
const Arm_OpcodeRow kSeamE[] = {SROW(0, 0, fE), SEND};
const Arm_TableSet kSeam{kSeamA, kSeamB, kSeamC, kSeamD, kSeamE};

struct Decoded {
    int32_t result;
    std::string code;
    std::string text;
    uint64_t next;
};

Decoded Decode(Arm_DisASM& d, uint32_t word, int arm, uint64_t address) {
    Zp_Dasm line;
    line.addr.address = address;
    Decoded r;
    r.result = d.DecodeLine(line, word, arm, r.next);
    r.code = line.codeText;
    r.text = line.asmText;
    return r;
}

TEST(ArmDriver, CodeTextAndNextAddressPerInstructionSet) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    Decoded a = Decode(d, 0xE1A00000, 1, 0x1000);
    EXPECT_EQ(a.code, "e1a00000");
    EXPECT_EQ(a.text, "nop");
    EXPECT_EQ(a.next, 0x1004u);
    EXPECT_EQ(a.result, 0);
    Decoded t = Decode(d, 0x4770, 0, 0x2000);
    EXPECT_EQ(t.code, "4770");
    EXPECT_EQ(t.next, 0x2002u);
    Decoded w = Decode(d, 0xF000F800, 0, 0x2002);
    EXPECT_EQ(w.code, "f000 f800");
    EXPECT_EQ(w.next, 0x2006u);
    EXPECT_EQ(d.m_thumbBytes, 6);
    Decoded top = Decode(d, 0x4770, 0, 0xFFFFFFFE);
    EXPECT_EQ(top.next, 0x100000000ull);
}

TEST(ArmDriver, UnknownWordStillYieldsALine) {
    SeamDecoder d(nullptr, 0, false, nullptr);
    d.SetTables(kSeam);
    Decoded a = Decode(d, 0x01A00000, 1, 0x100);
    EXPECT_EQ(a.result, 0);  // table B takes it
    const Arm_OpcodeRow noB[] = {SEND};
    const Arm_TableSet empty{kSeamC, noB, kSeamC, kSeamD, noB};
    d.SetTables(empty);
    a = Decode(d, 0x01A00000, 1, 0x100);
    EXPECT_EQ(a.result, -2156);
    EXPECT_EQ(a.code, "01a00000");
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(a.next, 0x104u);
    Decoded t = Decode(d, 0xF000F800, 0, 0x200);
    EXPECT_EQ(t.result, -2155);
    EXPECT_EQ(t.code, "f000 f800");
}

TEST(ArmDriver, ConditionIndexAndConditionFifteenInTableA) {
    SeamDecoder d(nullptr, 0, false, nullptr);
    d.SetTables(kSeam);
    EXPECT_EQ(Decode(d, 0xEE000000, 1, 0).text, "A ee000000 16");
    EXPECT_EQ(Decode(d, 0x0E000000, 1, 0).text, "A 0e000000 0");
    EXPECT_EQ(Decode(d, 0xBE000000, 1, 0).text, "A be000000 11");
    // 1111 only matches rows with 1111 in their value; A's miss leaves the condition for B.
    EXPECT_EQ(Decode(d, 0xFE000000, 1, 0).text, "B fe000000 16");
    EXPECT_EQ(Decode(d, 0xFD000000, 1, 0).text, "A15 fd000000 16");
    EXPECT_EQ(Decode(d, 0x1F000000, 1, 0).text, "B 1f000000 1");
}

TEST(ArmDriver, MarkerGroupEnteredOnlyForMachines10To13) {
    for (uint32_t mach : {0u, 5u, 9u, 10u, 11u, 12u, 13u}) {
        SeamDecoder d(nullptr, mach, false, nullptr);
        d.SetTables(kSeam);
        const bool entered = mach == 10 || mach == 12 || mach == 13;
        EXPECT_EQ(Decode(d, 0xEC000000, 1, 0).text, entered ? "group ec000000 16" : "after ec000000 16")
            << "machine " << mach;
    }
}

TEST(ArmDriver, ThumbWordsReachTableBInTheirArmForm) {
    SeamDecoder d(nullptr, 0, false, nullptr);
    d.SetTables(kSeam);
    EXPECT_EQ(Decode(d, 0xEF123456, 0, 0).text, "B f2123456 16");
    EXPECT_EQ(Decode(d, 0xFF123456, 0, 0).text, "B f3123456 16");
    EXPECT_EQ(Decode(d, 0xF9A23456, 0, 0).text, "B f4a23456 16");
    EXPECT_EQ(d.m_insn, 0xF9A23456u);
    // No ARM form: on to table E.
    EXPECT_EQ(Decode(d, 0xF000F800, 0, 0).text, "E f000f800 16");
    // Thumb-32 words of table A's form are matched with top nibble 1110.
    EXPECT_EQ(Decode(d, 0xEE001234, 0, 0).text, "A ee001234 16");
}

TEST(ArmDriver, ItBlockStepsAndEnds) {
    SeamDecoder d(nullptr, 0, false, nullptr);
    d.SetTables(kSeam);
    d.SetCode(nullptr, nullptr);
    EXPECT_EQ(Decode(d, 0xBF08, 0, 0).text, "it\teq");  // one instruction
    EXPECT_EQ(Decode(d, 0x4600, 0, 2).text, "xeq");
    EXPECT_EQ(Decode(d, 0x4600, 0, 4).text, "x");
    EXPECT_EQ(Decode(d, 0xBF06, 0, 6).text, "itte\teq");
    EXPECT_EQ(Decode(d, 0x4600, 0, 8).text, "xeq");
    EXPECT_EQ(Decode(d, 0xEE001234, 0, 10).text, "A ee001234 0");  // Thumb-32 inside the block
    EXPECT_EQ(Decode(d, 0x4600, 0, 14).text, "xne");
    EXPECT_EQ(d.m_itState, 0);
    EXPECT_EQ(Decode(d, 0x4600, 0, 16).text, "x");
    // An ARM instruction leaves the IT state alone; SetCode clears it.
    Decode(d, 0xBF1F, 0, 18);
    Decode(d, 0xE1A00000, 1, 20);
    EXPECT_EQ(d.m_itState, 0x1F);
    d.SetCode(nullptr, nullptr);
    EXPECT_EQ(d.m_itState, 0);
}

TEST(ArmDriver, SwpRowPassedOverForConditionFifteen) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    EXPECT_EQ(DecodeArm(d, 0xE1000090), "swp\tr0, r0, [r0]");
    EXPECT_EQ(DecodeArm(d, 0xF1000090), "cps\t#16");
    const uint32_t swpUses = Arm_A32Table[5].Uses();
    DecodeArm(d, 0xE1000090);
    EXPECT_EQ(Arm_A32Table[5].Uses(), swpUses + 1);
}

TEST(ArmDriver, DecodersOnTwoThreadsShareOnlyTheUseCounts) {
    const uint32_t before = Arm_A32Table[0].Uses();
    constexpr int kRuns = 20000;
    std::vector<int> bad(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t, &bad] {
            FakeArmSymbols syms;
            syms.symbols[0x8000] = t ? "one" : "zero";
            Arm_DisASM d(&syms, 0, false, nullptr);
            const std::string branch = t ? "b\t0x00008000\t; <one>" : "b\t0x00008000\t; <zero>";
            for (int i = 0; i < kRuns; ++i) {
                if (DecodeArm(d, 0xe1a00000) != "nop") ++bad[t];
                if (DecodeArm(d, 0xeafffffe, 0x8000) != branch) ++bad[t];
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad[0] + bad[1], 0);
    EXPECT_EQ(Arm_A32Table[0].Uses() - before, 2u * kRuns);
}

TEST(ArmFormatData, DirectivesStylesAndSymbols) {
    FakeArmSymbols syms;
    syms.symbols[0x1000] = "sym";
    Arm_DisASM d(&syms, 0, false, nullptr);
    Zp_Dasm line;
    line.addr.address = 0x40;
    d.FormatData(line, 0x12, 1);
    EXPECT_EQ(line.codeText, "12");
    EXPECT_EQ(line.asmText, "dcb\t0x12");
    d.FormatData(line, 0x1234, 2);
    EXPECT_EQ(line.codeText, "1234");
    EXPECT_EQ(line.asmText, "dcw\t0x1234");
    d.FormatData(line, 0x1000, 4);
    EXPECT_EQ(line.codeText, "00001000");
    EXPECT_EQ(line.asmText, "dcd\t0x00001000\t; <sym>");
    d.FormatData(line, 0x1008, 4);
    EXPECT_EQ(line.asmText, "dcd\t0x00001008\t; <sym+0x8>");
    EXPECT_EQ(line.addr.address, 0x40u);

    d.SetRegisterNameStyle(1);
    d.FormatData(line, 0x2, 4);
    EXPECT_EQ(line.asmText, ".word\t0x00000002");
    EXPECT_EQ(DecodeArm(d, 0xE1A0B00A), "mov\tfp, sl");
    EXPECT_EQ(DecodeArm(d, 0xE1A0C00D), "mov\tip, sp");
    d.SetRegisterNameStyle(0);
    EXPECT_EQ(DecodeArm(d, 0xE1A0B00A), "mov\tr11, r10");
    d.FormatData(line, 0x12, 1);
    EXPECT_EQ(line.asmText, ".byte\t0x12");
    d.SetRegisterNameStyle(2);
    EXPECT_EQ(DecodeArm(d, 0xE1A0B00A), "mov\tv8, v7");
    d.FormatData(line, 0x1234, 2);
    EXPECT_EQ(line.asmText, ".short\t0x1234");
}

TEST(ArmDecoder, AllowedFeaturesByMachine) {
    struct Row {
        uint32_t mach, low, high, cop;
    };
    const Row rows[] = {{5, 0x3F, 0, 0x60000000},  {6, 0x7F, 0, 0x60000000},  {8, 0x1FF, 0, 0x60000000},
                        {9, 0x7FF, 0, 0x60000000}, {10, 0x7FF, 0, 0x60000001}, {12, 0x7FF, 0, 0x60000005},
                        {13, 0x7FF, 0, 0x6000000D}, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                        {11, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Row& r : rows) {
        Arm_DisASM d(nullptr, r.mach, false, nullptr);
        EXPECT_EQ(d.m_allowedFeatures[0], r.low) << r.mach;
        EXPECT_EQ(d.m_allowedFeatures[1], r.high) << r.mach;
        EXPECT_EQ(d.m_allowedFeatures[2], r.cop) << r.mach;
    }
}

}  // namespace
