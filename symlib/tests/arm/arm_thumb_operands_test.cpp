#include <gtest/gtest.h>

#include <functional>

#include "arm_test_support.h"

namespace {

struct HelperCase {
    const char* name;
    uint32_t word;
    std::function<void(Arm_DisASM&)> call;
    const char* text;
};

TEST(ArmThumbOperands, EdgeCases) {
    using D = Arm_DisASM;
    // Words carry the fields where each printer reads them.
    const HelperCase cases[] = {
        {"branch to itself", 0xfe, [](D& d) { d.pThumbBranchTarget(0, 7); }, "0x00000100"},
        {"branch forward", 0x7f, [](D& d) { d.pThumbBranchTarget(0, 7); }, "0x00000202"},
        {"long branch back", 0x400, [](D& d) { d.pThumbBranchTarget(0, 10); }, "0xfffff904"},
        {"cbz target", 0x0200 | (31 << 3), [](D& d) { d.pThumbCbzTarget(); }, "0x00000182"},
        {"modimm bytes 0 and 2", 0x000011ab, [](D& d) { d.pThumbModImm(); }, "#11206827"},
        {"modimm bytes 1 and 3", 0x000022ab, [](D& d) { d.pThumbModImm(); }, "#2868947712"},
        {"modimm 0xff ror 9", 0x000040ff, [](D& d) { d.pThumbModImm(); }, "#2139095040"},
        {"modimm plain", 0x000000ff, [](D& d) { d.pThumbModImm(); }, "#255"},
        {"modimm bit 31", 0x00004000, [](D& d) { d.pThumbModImm(); }, "#2147483648"},
        {"shift lsr 0 is 32", 0x10, [](D& d) { d.pShiftedReg(); }, "r0, lsr #32"},
        {"shift asr 0 is 32", 0x21, [](D& d) { d.pShiftedReg(); }, "r1, asr #32"},
        {"shift ror 0 is rrx", 0x32, [](D& d) { d.pShiftedReg(); }, "r2, rrx"},
        {"shift lsl 0 is nothing", 0x03, [](D& d) { d.pShiftedReg(); }, "r3"},
        {"shift lsl 31", 0x70c3, [](D& d) { d.pShiftedReg(); }, "r3, lsl #31"},
        {"addr code 12 imm 0", 0x00010c00, [](D& d) { d.pThumbAddrMode(); }, "[r1]"},
        {"addr code 13 imm 0", 0x00010d00, [](D& d) { d.pThumbAddrMode(); }, "[r1]!"},
        {"addr code 13", 0x00010d04, [](D& d) { d.pThumbAddrMode(); }, "[r1, #-4]!"},
        {"addr code 15", 0x00010f04, [](D& d) { d.pThumbAddrMode(); }, "[r1, #4]!"},
        {"addr code 14", 0x00010e04, [](D& d) { d.pThumbAddrMode(); }, "[r1, #4]"},
        {"addr code 9 imm 0", 0x00010900, [](D& d) { d.pThumbAddrMode(); }, "[r1], #0"},
        {"addr code 3", 0x00010300, [](D& d) { d.pThumbAddrMode(); }, "[r1, <undefined>]"},
        {"addr register", 0x00010032, [](D& d) { d.pThumbAddrMode(); }, "[r1, r2, lsl #3]"},
        {"addr U imm12", 0x00810fff, [](D& d) { d.pThumbAddrMode(); }, "[r1, #4095]"},
        {"addr pc", 0x008f0010, [](D& d) { d.pThumbAddrMode(); }, "[pc, #16]\t; 0x00000114"},
        {"size b", 0x00000000, [](D& d) { d.pLdStSizeSuffix(); }, "b"},
        {"size sb", 0x01000000, [](D& d) { d.pLdStSizeSuffix(); }, "sb"},
        {"size sh", 0x01200000, [](D& d) { d.pLdStSizeSuffix(); }, "sh"},
        {"size word", 0x00400000, [](D& d) { d.pLdStSizeSuffix(); }, ""},
        {"size signed word", 0x01400000, [](D& d) { d.pLdStSizeSuffix(); }, "??"},
        {"size 3", 0x00600000, [](D& d) { d.pLdStSizeSuffix(); }, "??"},
        {"bfi first 5 last 3", 0x1043, [](D& d) { d.pBfiRange(); }, "(invalid: 5:3)"},
        {"bfi first 4 last 3", 0x1003, [](D& d) { d.pBfiRange(); }, "(invalid: 4:3)"},
        {"bfi first 4 last 4", 0x1004, [](D& d) { d.pBfiRange(); }, "#4, #1"},
        {"bfx", 0x10c7, [](D& d) { d.pBfxRange(); }, "#7, #8"},
        {"list lr only", 0x100, [](D& d) { d.pThumbRegListLR(); }, "{lr}"},
        {"list pc", 0x181, [](D& d) { d.pThumbRegListPC(); }, "{r0, r7, pc}"},
        {"list empty", 0x000, [](D& d) { d.pThumbRegList8(); }, "{}"},
        {"list 16", 0x4003, [](D& d) { d.pRegList16(); }, "{r0, r1, lr}"},
        {"high register", 0x87, [](D& d) { d.pThumbRegHi(); }, "pc"},
        {"ldm base not in list", 0x0201, [](D& d) { d.pThumbLdmWriteBack(); }, "!"},
        {"ldm base in list", 0x0204, [](D& d) { d.pThumbLdmWriteBack(); }, ""},
        {"lit comment not pc", 0x00010004, [](D& d) { d.pThumbLitComment(); }, ""},
        {"lit comment pc down", 0x000f0004, [](D& d) { d.pThumbLitComment(); }, "\t; 0x000000f4"},
        {"msr CPSR_fc", 0x00000900, [](D& d) { d.pMsrSpecReg(); }, "CPSR_fc"},
        {"msr SPSR_s", 0x00100400, [](D& d) { d.pMsrSpecReg(); }, "SPSR_s"},
        {"msr unknown", 0x0000000a, [](D& d) { d.pMsrSpecReg(); }, "<unknown>"},
        {"msr banked unnamed", 0x00000720, [](D& d) { d.pMsrSpecReg(); }, "(UNDEF: 39)"},
        {"mrs MSP", 0x00000008, [](D& d) { d.pMrsSpecReg(); }, "MSP"},
        {"mrs SPSR", 0x001f0000, [](D& d) { d.pMrsSpecReg(); }, "SPSR"},
        {"mrs banked", 0x00000020, [](D& d) { d.pMrsSpecReg(); }, "R8_usr"},
        {"smc imm", 0x00050000, [](D& d) { d.pSmcImm(); }, "#5"},
        {"imm16", 0x000f0fff, [](D& d) { d.pImm16Dec(); }, "#65535"},
        {"imm12", 0x04007fff, [](D& d) { d.pThumbImm12(); }, "#4095"},
        {"sat shift asr 0", 0x00200000, [](D& d) { d.pSatShift(); }, ", asr #0"},
        {"sat shift lsl 0", 0x00000000, [](D& d) { d.pSatShift(); }, ""},
        {"ror 24", 0x30, [](D& d) { d.pRorRotation(); }, ", ror #24"},
        {"shift imm 0 is 32", 0x0000, [](D& d) { d.pThumbShiftImm(); }, "#32"},
        {"hex4", 0xbe05, [](D& d) { d.pImmHex4(0, 7); }, "0x0005"},
        {"isb sy", 0x6f, [](D& d) { d.pBarrierOption(); }, "sy"},
    };
    for (const HelperCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        d.ResetInsn(c.word, 0x100);
        c.call(d);
        EXPECT_EQ(d.m_text, c.text) << c.name;
    }
}

TEST(ArmThumbOperands, BranchTargetsOfThumb32) {
    const struct {
        uint32_t word, address;
        bool bcond;
        const char* text;
    } cases[] = {
        {0xf000f800, 0x8000, false, "0x00008004"}, {0xf7fffffe, 0x8000, false, "0x00008000"},
        {0xf000e800, 0x8002, false, "0x00008004"},  // BLX: bit 1 cleared
        {0xf3ffafff, 0x8000, true, "0x00108002"},  {0xf43fafff, 0x8000, true, "0x00008002"},
        {0xf0008001, 0x8000, true, "0x00008006"},
    };
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        d.ResetInsn(c.word, c.address);
        if (c.bcond)
            d.pThumbBcondTarget();
        else
            d.pThumbBLTarget();
        EXPECT_EQ(d.m_text, c.text) << std::hex << c.word;
    }
}

TEST(ArmThumbOperands, LastImmediateAndCommentFlag) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    d.ResetInsn(0x7f, 0x100);
    d.pImmBits(0, 7);
    EXPECT_EQ(d.m_lastImm, 127u);
    d.pImmTimes4(0, 7);
    EXPECT_EQ(d.m_lastImm, 508u);
    d.pThumbPCRelAddr(0, 7);
    EXPECT_EQ(d.m_lastImm, 0u);
    EXPECT_FALSE(d.m_commentOpen);
    d.ResetInsn(0x008f0010, 0x100);
    d.pThumbAddrMode();
    EXPECT_TRUE(d.m_commentOpen);
}

}  // namespace
