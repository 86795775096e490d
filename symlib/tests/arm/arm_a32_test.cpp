#include <gtest/gtest.h>

#include "arm_test_support.h"

namespace {

struct Case {
    uint32_t word;
    const char* text;
    uint32_t address = 0x8000;
    uint32_t mach = 0;
};

TEST(ArmA32Formatters, WordToText) {
    const Case cases[] = {
        {0xe0a10002, "adc\tr0, r1, r2"},
        {0xe0a1f312, "adc\tpc, r1, r2, lsl r3"},
        {0xe0910002, "adds\tr0, r1, r2"},
        {0x10410002, "subne\tr0, r1, r2"},
        {0xe3a00cff, "mov\tr0, #65280"},
        {0xe3a004ff, "mov\tr0, #-16777216"},
        {0xe3a00e01, "mov\tr0, #1\t, 28"},
        {0xe1a00000, "nop"},
        {0xe1a00001, "mov\tr0, r1"},
        {0xe1a00021, "lsr\tr0, r1, #32"},
        {0xe1a00061, "rrx\tr0, r1"},
        {0xe1a00261, "ror\tr0, r1, #4"},
        {0xe1a00311, "lsl\tr0, r1, r3"},
        {0xe151f002, "cmpp\tr1, r2", 0x8000, 5},
        {0xe151f002, "cmp\tr1, r2"},
        {0xe131f002, "teqp\tr1, r2", 0x8000, 5},
        {0xe111f002, "tst\tr1, r2"},
        {0xfb000000, "blx\t0x0000800a"},
        {0xe0811392, "umull\tr1, r1, r2, r3"},
        {0xe0c21394, "smull\tr1, r2, r4, r3"},
        {0xe7d7041f, "bfc\tr0, #8, #16"},
        {0xe7c7041f, "bfc\tr0, (invalid: 8:7)"},
        {0xe49d0004, "pop\t {r0}\t\t; (ldr r0, [sp], #4)"},
        {0xe52d0004, "push\t {r0}\t\t; (str\t r0, [sp, #-4]!)"},
        {0xe8bd4010, "pop\t{r4, lr}"},
        {0xe8bd0010, "ldmfd\tsp!, {r4}"},
        {0xe9300003, "ldmdb\tr0!, {r0, r1}"},
        {0xe92d4010, "push\t{r4, lr}"},
        {0xe92d0010, "stmfd\tsp!, {r4}"},
        {0xe8a30007, "stmia\tr3!, {r0, r1, r2}"},
        {0xe8c30007, "stmia\tr3, {r0, r1, r2}^"},
        {0xe8830007, "stm\tr3, {r0, r1, r2}"},
        {0xe191df9f, "ldrex\tr13, [r1]"},
        {0xe1d1df9f, "ldrexb\tsp, [r1]"},
        {0xe10f0000, "mrs\tr0, CPSR"},
        {0xe14f0000, "mrs\tr0, SPSR"},
        {0xe129f000, "msr\tCPSR_fc, r0"},
        {0xe3010234, "movw\tr0, #4660"},
        {0xe1200070, "bkpt\t0x0000"},
        {0xe1212374, "bkpt\t0x1234"},
        {0xf1010200, "setend\tbe"},
        {0xf1010000, "setend\tle"},
        {0xf10c01c0, "cpsid\taif"},
        {0xf10c0080, "cpsid\ti"},
        {0xe320f000, "nop\t{0}"},
        {0xe320f006, "nop"},
        {0x0320f005, "sevl"},
        {0x0320f004, "seveq"},
        {0xe59f0008, "ldr\tr0, [pc, #8]\t;0x00001010", 0x1000},
        {0xe59f0000, "ldr\tr0, [pc]\t;0x00001008", 0x1000},
        {0xe51f0004, "ldr\tr0, [pc, #-4]\t;0x00001004", 0x1000},
        {0xe1df00b0, "ldrh\tr0, [pc]\t; 0x00001008", 0x1000},
        {0xe0df00b4, "ldrh\tr0, [pc], #4", 0x1000},
        {0xe5910000, "ldr\tr0, [r1]"},
        {0xe5110000, "ldr\tr0, [r1, #-0]"},
        {0xe7910102, "ldr\tr0, [r1, r2, lsl #2]"},
        {0xe6b10002, "ldrt\tr0, [r1], r2"},
        {0xe4f10001, "ldrbt\tr0, [r1], #1"},
        {0xe4e10001, "strbt\tr0, [r1], #1"},
        {0xe1c100b2, "strh\tr0, [r1, #2]"},
        {0xe1d100d1, "ldrsb\tr0, [r1, #1]"},
        {0xe0f100f1, "ldrsht\tr0, [r1], #1"},
        {0xe1c100d0, "ldrd\tr0, [r1]"},
        {0xf1000090, "cps\t#16"},
        {0xf0000000, "and<und>\tr0, r0, r0"},
        {0xe3200000, "\t; <UNPREDICTABLE>"},
        {0xe6000010, "\t\t; <UNDEFINED> instruction: 0xe6000010"},
        {0xe0300090, "mlas\tr0, r0, r0, r0"},
        {0xe0700090, "\t\t; <UNDEFINED> instruction: 0xe0700090"},
        // saturate to yield
        {0xe6a10011, "ssat\tr0, #2, r1"},
        {0xe6a10091, "ssat\tr0, #2, r1, lsl #1"},
        {0xe6a100d1, "ssat\tr0, #2, r1, asr #1"},
        {0xe6e10091, "usat\tr0, #1, r1,lsl #1"},
        {0xe6e100d1, "usat\tr0, #1, r1,asr #1"},
        {0xe6a10f31, "ssat16\tr0, #2, r1"},
        {0xe6e10f31, "usat16\tr0, #1, r1"},
        {0xe6120f72, "ssub16\tr0, r2, r2"},
        {0xe6500f12, "uadd16\tr0, r0, r2"},
        {0xe6af0071, "sxtb\tr0, r1"},
        {0xe6af0471, "sxtb\tr0, r1, ror #8"},
        {0xe6a20c71, "sxtab\tr0, r2, r1, ror #24"},
        {0xe6ff0071, "uxth\tr0, r1"},
        {0xe1a21e93, "stlexd\tr1, r3, r4, [r2]"},
        {0xe1a21f93, "strexd\tr1, r3, [r2]"},
        {0xe182fc93, "stl\tr3, [r2]"},
        {0xe0f100b1, "ldrht\tr0, [r1], #1"},
        {0xe0e100b1, "strht\tr0, [r1], #1"},
        {0xe1c100f0, "strd\tr0, [r1]"},
        {0xe5c10000, "strb\tr0, [r1]"},
        {0xe7810002, "str\tr0, [r1, r2]"},
        {0xe0610002, "rsb\tr0, r1, r2"},
        {0xe0400210, "sub\tr0, r0, r0, lsl r2"},
        {0xe0040291, "mul\tr4, r1, r2"},
        {0xe0250291, "mla\tr5, r1, r2, r0"},
        {0xe0410392, "umaal\tr0, r1, r2, r3"},
        {0xe730f211, "udiv\tr0, r1, r2"},
        {0xe780f211, "usad8\tr0, r1, r2"},
        {0xe7803211, "usada8\tr0, r1, r2, r3"},
        {0xe7f123f4, "udf\t#4660"},
        {0xef000012, "svc\t0x00000012"},
        {0xe320f001, "yield"},
        {0x1320f002, "wfene"},
        {0xe320f003, "wfi"},
        {0xe1410092, "swpb\tr0, r2, [r1]"},
        {0xe12fff1e, "bx\tlr"},
        {0xe12fff33, "blx\tr3"},
        {0xe16f0f11, "clz\tr0, r1"},
        {0xe7e00251, "ubfx\tr0, r1, #4, #1"},
        {0xe7a00251, "sbfx\tr0, r1, #4, #1"},
        {0xf57ff05f, "dmb\tsy"},
        {0xf57ff04e, "dsb\tst"},
        {0xf57ff06f, "isb\tsy"},
        {0xf57ff064, "isb\t#4"},
        {0xf5d1f004, "pld\t[r1, #4]"},
        {0xf451f004, "pli\t[r1, #-4]"},
        {0xf4d1f004, "pli\t[r1, #4]"},
        {0xe1400070, "hvc\t0"},
        {0xe1600071, "smc\t1"},
        {0xe1010052, "qadd\tr0, r2, r1"},
        {0xe1000182, "smlabb\tr0, r2, r1, r0"},
        {0xe16000a1, "smultb\tr0, r1, r0"},
        {0xe700f211, "smuad\tr0, r1, r2"},
        {0xe700f231, "smuadx\tr0, r1, r2"},
        {0xe750f231, "smmulr\tr0, r1, r2"},
        {0xe6810012, "pkhbt\tr0, r1, r2"},
        {0xe6810092, "pkhbt\tr0, r1, r2, lsl #1"},
        {0xe6810052, "pkhtb\tr0, r1, r2, asr #32"},
        {0xe6810ed2, "pkhtb\tr0, r1, r2, asr #29"},
        {0xe6ff0f31, "rbit\tr0, r1"},
        {0xe1000041, "crc32b\tr0, r0, r1"},
        {0xe160006e, "eret"},
        {0xf1100200, "setpan\t#1"},
        {0xf10a0053, "cpsie\tf,#19"},
        {0xf8bd0a00, "rfeia\tsp!"},
        {0xf96d0513, "srsdb\tsp!, #19"},
        {0xe320f0f3, "dbg\t#3"},
        {0xf57ff01f, "clrex"},
        {0xe1000071, "hlt\t0x0001"},
                {0xe1000200, "mrs\tr0, R8_usr"},
        {0xe10c0200, "mrs\tr0, R12_fiq"},
        {0xe1070200, "mrs\tr0, (UNDEF: 39)"},
        {0xe369f00f, "msr\tSPSR_fc, #15"},
        {0xe12ef201, "msr\tLR_fiq, r1"},
        {0x0a000000, "beq\t0x00008008"},
        {0xeb000000, "bl\t0x00008008"},
        {0xe1300291, "teq\tr0, r1\t; illegal operand!!"},
    };
    for (const Case& c : cases) {
        Arm_DisASM d(nullptr, c.mach, false, nullptr);
        EXPECT_EQ(DecodeArm(d, c.word, c.address), c.text) << std::hex << c.word;
    }
}

TEST(ArmA32Formatters, BranchTargetsNameSymbols) {
    FakeArmSymbols syms;
    syms.symbols[0x8000] = "start";
    syms.symbols[0x9000] = "other";
    Arm_DisASM d(&syms, 0, false, nullptr);
    EXPECT_EQ(DecodeArm(d, 0xebfffffe, 0x8000), "bl\t0x00008000\t; <start>");
    EXPECT_EQ(DecodeArm(d, 0xea000001, 0x9000), "b\t0x0000900c\t; <other+0xc>");
    // blx names exact symbols only
    EXPECT_EQ(DecodeArm(d, 0xfa000001, 0x9000), "blx\t0x0000900c");
    EXPECT_EQ(DecodeArm(d, 0xfa0003fe, 0x8000), "blx\t0x00009000\t; <other>");
}

TEST(ArmA32Formatters, FpaMembersOfTheCoprocessorTable) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    const struct {
        uint32_t word;
        int cond;
        void (Arm_DisASM::*f)();
        const char* text;
    } cases[] = {
        {0xee208100, 16, &Arm_DisASM::fpa_abs, "abss\tf0, f0"},
        {0x0e20910f, 0, &Arm_DisASM::fpa_abs, "abseqs\tf1, #10.0"},
        {0xeec081e9, 16, &Arm_DisASM::fpa_acs, "acsdz\tf0, #1.0"},
        {0xeec881e9, 16, &Arm_DisASM::fpa_acs, "acs<illegal precision>z\tf0, #1.0"},
        {0xeec80140, 16, &Arm_DisASM::fpa_acs, "acsem\tf0, f0"},
    };
    for (const auto& c : cases) {
        d.ResetInsn(c.word, 0);
        d.m_cond = c.cond;
        (d.*c.f)();
        EXPECT_EQ(d.m_text, c.text) << std::hex << c.word;
    }
}

TEST(ArmA32Formatters, MovwMovtPairNamesTheSymbol) {
    FakeArmSymbols syms;
    syms.symbols[0x12345678] = "sym";
    Regs32 regs(16);
    Arm_DisASM d(&syms, 0, false, &regs);
    EXPECT_EQ(DecodeArm(d, 0xe3050678, 0x2000), "movw\tr0, #22136");
    EXPECT_EQ(DecodeArm(d, 0xe3410234, 0x2004), "movt\tr0, 0x1234\t; HIGH<sym>");
    ASSERT_EQ(d.m_notes.GetSize(), 1);
    EXPECT_EQ(d.m_notes[0].addr.address, 0x2000u);
    EXPECT_EQ(d.m_notes[0].codeText, "");
    EXPECT_EQ(d.m_notes[0].asmText, "0x5678\t; LOW<sym>");
    EXPECT_EQ(d.m_lastImm, 0x1234u);

    // A movt without its movw, or with no symbol at the value.
    Regs32 fresh(16);
    Arm_DisASM d2(&syms, 0, false, &fresh);
    EXPECT_EQ(DecodeArm(d2, 0xe3410234), "movt\tr0, #4660");
    EXPECT_EQ(DecodeArm(d2, 0xe3050679), "movw\tr0, #22137");
    EXPECT_EQ(DecodeArm(d2, 0xe3410234), "movt\tr0, #4660");
    EXPECT_EQ(d2.m_notes.GetSize(), 0);
}

}  // namespace
