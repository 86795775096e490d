/*
 * Calls the operand printers of Arm_DisASM directly, without decoding a whole instruction, and
 * compares what they append to m_text. Most tests are tables of TextCase entries: RunCases gives
 * each one to a new Printer, which loads the word, runs the stored callable and returns the text.
 * The bitfield tests check the reader beneath the printers and the exception and log record for
 * bad arguments. Address printing has a test of its own, because it also depends on symbols and on
 * the current function.
 */
#include <gtest/gtest.h>

#include <functional>

#include "arm_test_support.h"
#include "logging/log.h"
#include "zp_error.h"
#include "zp_utf.h"

namespace {

// Runs one printer on a fresh text for the given word.
struct Printer {
    // A member and not a local, so a test can look at the decoder state after the text has been
    // returned.
    Arm_DisASM d{nullptr, 0, false, nullptr};
    std::string operator()(uint32_t word, const std::function<void(Arm_DisASM&)>& print) {
        // The fixed address 0x1000 is the base of the pc-relative results in the tables below: an
        // ARM pc operand reads as 0x1008.
        d.ResetInsn(word, 0x1000);
        // An open comment would make a printer leave out the semicolon, so each run starts with it
        // closed.
        d.m_commentOpen = false;
        print(d);
        return d.m_text;
    }
};

// Both ends of the range are inclusive, so bits 0 to 31 have width 32. That is the edge case for a
// mask, since shifting a 32-bit value by 32 is undefined in C++. The low byte 0xEF is 11101111 in
// binary, which gives 1 for bit 5 and 0 for bit 4.
TEST(ArmBitfield, ValueWidthAndBadRange) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    d.ResetInsn(0xDEADBEEF, 0);
    // Start values that no result below equals, so an output left unwritten is noticed.
    uint32_t width = 99, value = 99;
    d.get_value_of_bitfield(0, 31, width, value);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(value, 0xDEADBEEFu);
    d.get_value_of_bitfield(5, 5, width, value);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(value, 1u);
    d.get_value_of_bitfield(4, 4, width, value);
    EXPECT_EQ(value, 0u);
}

// Collects log records for as long as it lives. The sink holds a pointer to this object, so the
// destructor has to remove it before the records go away.
struct OperandLogCapture {
    std::vector<std::string> records;
    OperandLogCapture() {
        // The message arrives as a view, so it is copied into a string that can be kept.
        qlog::SetTestSink([this](int, std::string_view m) { records.emplace_back(m); }, kLogInfo);
    }
    ~OperandLogCapture() { qlog::ResetForTest(); }
};

// A bad argument has to be found before anything is printed, so that no half-written operand stays
// in the text.
TEST(ArmBitfield, BadRangesAndFormatCodesRaise3000AndAppendNothing) {
    // Built from the library's own error text, converted from UTF-16 to UTF-8, so the test does
    // not repeat the wording.
    const std::string expectedLog = "[SYM] Error -3000: " + ZpUtf16ToUtf8(ZpSymErrorText(-3000));
    // The cases are ranges whose first bit lies above the last, and format codes that the printer
    // does not accept. The printer that takes two ranges appears twice, with the reversed range
    // once in each position.
    const std::pair<const char*, std::function<void(Arm_DisASM&)>> cases[] = {
        {"bitfield", [](Arm_DisASM& d) { uint32_t w, v; d.get_value_of_bitfield(6, 5, w, v); }},
        {"pBitfieldDec", [](Arm_DisASM& d) { d.pBitfieldDec(6, 5); }},
        {"pCOP_y", [](Arm_DisASM& d) { d.pCOP_y(5); }},
        {"pCOP_z", [](Arm_DisASM& d) { d.pCOP_z(-1); }},
        {"pCOP_bk_", [](Arm_DisASM& d) { d.pCOP_bk_(5, 3, 0); }},
        {"pCOP_bE_ first", [](Arm_DisASM& d) { d.pCOP_bE_(3, 0, 16, 19); }},
        {"pCOP_bE_ second", [](Arm_DisASM& d) { d.pCOP_bE_(0, 3, 19, 16); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        // Has to be in place before the call, since the record is written while the error is being
        // raised.
        OperandLogCapture log;
        Arm_DisASM d(nullptr, 0, false, nullptr);
        d.ResetInsn(0xFFFFFFFF, 0);
        d.m_text = "keep";
        // Stays 0 when nothing is thrown, so a missing exception fails the comparison below.
        int code = 0;
        try {
            call(d);
        } catch (const ZEPSymLibException& e) {
            code = ZpErrorCode(e);
        }
        EXPECT_EQ(code, -3000);
        EXPECT_EQ(d.m_text, "keep");
        // Stops the test here because back() on an empty vector is undefined.
        ASSERT_FALSE(log.records.empty());
        EXPECT_NE(log.records.back().find(expectedLog), std::string::npos) << log.records.back();
    }
}

struct TextCase {
    const char* name;
    uint32_t word;
    std::function<void(Arm_DisASM&)> print;
    const char* text;
};

// Each case gets a new Printer, so IT state set by one callable cannot leak into the next case.
void RunCases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        Printer p;
        EXPECT_EQ(p(c.word, c.print), c.text) << c.name;
    }
}

// Several texts keep apart encodings that mean the same or nearly the same. A zero offset that is
// subtracted prints as "#-0", while an added one is dropped. The byte 4 rotated right by 2 equals
// 1, which also has an encoding without rotation, so the printer shows the byte and the rotation
// instead of "#1". A zero shift amount is special too: it stands for 32 with lsr and asr, and for
// rrx with ror.
TEST(ArmCorePrinters, ShiftsOperand2AddressingAndNames) {
    // Worked values: 0x020004ff rotates 0xff right by 8 to 0xff000000, printed as a signed number.
    // With pc as base, "#-4" gives 0x1000 + 8 - 4 = 0x1004, while the post-indexed form shows
    // 0x1008 because the offset is applied after the access. For 0xf2c45067 the pieces 4, 0, 5 and
    // 0x67 join to 0x4567, or 17767. The right shift printer subtracts its 4-bit field from 16, so
    // 5 prints as 11.
    RunCases({
        {"imm ff ror 8 is negative", 0x020004ff, [](Arm_DisASM& d) { d.pArmShifterOperand(); }, "#-16777216"},
        {"non-canonical rotation", 0x02000104, [](Arm_DisASM& d) { d.pArmShifterOperand(); }, "#4\t, 2"},
        {"plain immediate", 0x02000001, [](Arm_DisASM& d) { d.pArmShifterOperand(); }, "#1"},
        {"register alone", 0x00000003, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3"},
        {"lsr 0 means 32", 0x00000023, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3, lsr #32"},
        {"asr 0 means 32", 0x00000043, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3, asr #32"},
        {"ror 0 is rrx", 0x00000063, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3, rrx"},
        {"register shift", 0x00000513, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3, lsl r5"},
        {"shift alias", 0x00000513, [](Arm_DisASM& d) { d.pArmShiftAlias(); }, "r3, r5"},
        {"alias amount", 0x00000143, [](Arm_DisASM& d) { d.pArmShiftAlias(); }, "r3, #2"},
        {"illegal", 0x00000593, [](Arm_DisASM& d) { d.pArmRegShift(d.m_insn, true); }, "r3\t; illegal operand!!"},
        {"am2 zero offset", 0x05810000, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[r1]"},
        {"am2 minus zero", 0x05010000, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[r1, #-0]"},
        {"am2 writeback", 0x05a10004, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[r1, #4]!"},
        {"am2 post zero", 0x04810000, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[r1], #0"},
        {"am2 post register", 0x06010102, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[r1], -r2, lsl #2"},
        {"am2 pc post", 0x049f0004, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[pc], #4\t;0x00001008"},
        {"am2 pc minus", 0x051f0004, [](Arm_DisASM& d) { d.pArmAddrMode2(); }, "[pc, #-4]\t;0x00001004"},
        {"pld forces P", 0x04510004, [](Arm_DisASM& d) { d.pArmPldAddr(); }, "[r1, #-4]"},
        {"am3 pc zero", 0x01df00b0, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[pc]\t; 0x00001008"},
        {"am3 pc minus", 0x015f00b4, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[pc, #-4]\t; 0x00001004"},
        {"am3 pc post", 0x00df00b4, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[pc], #4"},
        {"am3 register", 0x019100b2, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[r1, r2]"},
        {"am3 minus register wb", 0x013100b2, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[r1, -r2]!"},
        {"am3 post register", 0x001100b2, [](Arm_DisASM& d) { d.pArmAddrMode3T(); }, "[r1], -r2"},
        {"am3 immediate", 0x01d101b2, [](Arm_DisASM& d) { d.pArmAddrMode3(); }, "[r1, #18]"},
        {"empty list", 0x00000000, [](Arm_DisASM& d) { d.pArmRegList(); }, "{}"},
        {"list", 0x0000c003, [](Arm_DisASM& d) { d.pArmRegList(); }, "{r0, r1, lr, pc}"},
        {"cond 15", 0xf0000000, [](Arm_DisASM& d) { d.pArmCond(); }, "<und>"},
        {"cond 14", 0xe0000000, [](Arm_DisASM& d) { d.pArmCond(); }, ""},
        {"cond field", 0x00000c00, [](Arm_DisASM& d) { d.pCondField(8, 11); }, "gt"},
        {"bfi range", 0x001f0000, [](Arm_DisASM& d) { d.pArmBfiRange(); }, "#0, #32"},
        {"msr spsr fields", 0x016f0000, [](Arm_DisASM& d) { d.pArmMsrPsr(); }, "SPSR_fsxc"},
        {"msr banked spsr", 0x016e0200, [](Arm_DisASM& d) { d.pArmMsrPsr(); }, "SPSR_fiq"},
        {"msr banked undef", 0x01270200, [](Arm_DisASM& d) { d.pArmMsrPsr(); }, "(UNDEF: 39)"},
        {"mrs elr_hyp", 0x010e0300, [](Arm_DisASM& d) { d.pArmMrsBanked(); }, "ELR_hyp"},
        {"barrier name", 0x0000005b, [](Arm_DisASM& d) { d.pArmBarrierOption(); }, "ish"},
        {"barrier number", 0x00000054, [](Arm_DisASM& d) { d.pArmBarrierOption(); }, "#4"},
        {"isb other", 0x0000006b, [](Arm_DisASM& d) { d.pArmBarrierOption(); }, "#11"},
        {"shift right imm", 0x00000005, [](Arm_DisASM& d) { d.pShiftRightImm(0, 3); }, "11"},
        {"ext dec", 0x00000105, [](Arm_DisASM& d) { d.pBitfieldExtDec(0, 3, 8); }, "21"},
        {"hex", 0x000000ab, [](Arm_DisASM& d) { d.pBitfieldHex(0, 7); }, "0xab"},
        {"hex8", 0x000000ab, [](Arm_DisASM& d) { d.pHex8(0, 7); }, "0x000000ab"},
        {"char if zero", 0x00000000, [](Arm_DisASM& d) { d.pCharIfZero(0, 3, 'z'); }, "z"},
        {"all ones", 0x0000000f, [](Arm_DisASM& d) { d.pCharIfAllOnes(0, 3, 'x'); }, "x"},
        {"not all ones", 0x0000000e, [](Arm_DisASM& d) { d.pCharIfAllOnes(0, 3, 'x'); }, ""},
        {"imm16", 0x000fff0f, [](Arm_DisASM& d) { d.pArmImm16(); }, "65535"},
        {"thumb movw imm16", 0xf2c45067, [](Arm_DisASM& d) { d.pMovImm16(16, false); }, "#17767"},
        {"m-profile name", 0, [](Arm_DisASM& d) { d.m_text = Arm_DisASM::MProfileSysRegName(21); }, "<unknown>"},
    });
}

// The lowest set bit of the IT mask ends the block. Each bit above it adds "t" when it equals the
// low bit of the condition and "e" when it does not. For 0xbf06 the condition is 0 and the mask
// 0110, so bits 3 and 2 give "te". For 0xbf1a the condition is 1 and the mask 1010, which also
// gives "te".
TEST(ArmCorePrinters, ItSuffixAndWarnings) {
    RunCases({
        {"itte eq", 0xbf06, [](Arm_DisASM& d) { d.pThumbITSuffix(); }, "te\teq"},
        {"it eq", 0xbf08, [](Arm_DisASM& d) { d.pThumbITSuffix(); }, "\teq"},
        {"itttt ne", 0xbf1f, [](Arm_DisASM& d) { d.pThumbITSuffix(); }, "ttt\tne"},
        {"itte ne", 0xbf1a, [](Arm_DisASM& d) { d.m_text = "it"; d.pThumbITSuffix(); }, "itte\tne"},
        {"warn in block", 0,
         [](Arm_DisASM& d) {
             // The upper four bits hold the condition, here 1 for ne, and the lower ones are not
             // zero, so a block is active.
             d.m_itState = 0x1c;
             d.pWarnUnpredInIT();
         },
         "\t; Warnning: unpredictable <IT:ne>"},
        {"branch not last", 0,
         [](Arm_DisASM& d) {
             // A state that is not zero after this instruction means the block goes on, so the
             // branch is not its last instruction.
             d.m_nextItState = 0x18;
             d.pWarnBranchInIT();
         },
         "\t; Warnning: branch in IT block\n"},
        {"branch last", 0,
         [](Arm_DisASM& d) {
             d.m_nextItState = 0;
             d.pWarnBranchInIT();
         },
         ""},
        {"s or cond", 0, [](Arm_DisASM& d) { d.m_itState = 0; d.pThumbSOrCond(); }, "s"},
    });
    Printer p;
    p(0xbf06, [](Arm_DisASM& d) { d.pThumbITSuffix(); });
    // The printer also stores the low byte of 0xbf06 as the state for the following instruction.
    // It goes to m_nextItState because the IT instruction is not part of its own block.
    EXPECT_EQ(p.d.m_nextItState, 0x06);
}

// The second argument of pAddress decides how a name is found. Mode 1 needs an exact symbol or an
// address inside the current function, mode 3 also accepts the nearest symbol below, and mode 2
// prints the bare number even where a symbol exists.
TEST(ArmAddressPrinter, FunctionSymbolsNearestAndComments) {
    FakeArmSymbols syms;
    syms.symbols[0x5000] = "g";
    // These two names lie on either side of the length limit: 600 characters are cut to 510 and
    // get "..", while 509 are printed whole.
    syms.symbols[0x6000] = std::string(600, 'n');
    syms.symbols[0x7000] = std::string(509, 'm');
    ZpSymNode f;
    f.address = 0x1000;
    // The function covers 0x1000 up to but not including 0x1100, so 0x1100 below gets no name.
    f.size = 0x100;
    Arm_DisASM d(&syms, 0, false, nullptr);
    d.SetCode(&f, "f");
    auto run = [&](uint64_t adr, int mode, bool open) {
        // Printers append, so the text is cleared to get the result of this call alone.
        d.m_text.clear();
        d.m_commentOpen = open;
        d.pAddress(adr, mode);
        return d.m_text;
    };
    EXPECT_EQ(run(0x1000, 1, false), "0x00001000\t; <f>");
    EXPECT_EQ(run(0x1010, 1, false), "0x00001010\t; <f+0x10>");
    EXPECT_EQ(run(0x1100, 1, false), "0x00001100");
    EXPECT_EQ(run(0x5004, 1, false), "0x00005004");
    EXPECT_EQ(run(0x5004, 3, false), "0x00005004\t; <g+0x4>");
    EXPECT_EQ(run(0x5000, 1, false), "0x00005000\t; <g>");
    EXPECT_EQ(run(0x5000, 2, false), "0x00005000");
    // With a comment already open the name joins it, so no second semicolon is printed.
    EXPECT_EQ(run(0x1000, 1, true), "0x00001000\t <f>");
    EXPECT_EQ(run(0x6000, 1, false), "0x00006000\t; <" + std::string(510, 'n') + "..>");
    EXPECT_EQ(run(0x7000, 1, false), "0x00007000\t; <" + std::string(509, 'm') + ">");
    // No symbol lies at or below 0x500, so even the nearest search finds nothing to name.
    EXPECT_EQ(run(0x500, 3, false), "0x00000500");
}

TEST(ArmFpPrinters, VfpImmediatesListsAndCoprocessorAddresses) {
    // Splits a byte into the two fields the printer reads: the high half goes to bits 16 to 19,
    // the low half to bits 0 to 3. In 0x61 the exponent field 6 stands for 0.5 and the fraction 1
    // for 17/16, which gives 0.53125.
    auto imm8 = [](uint32_t v) { return ((v >> 4) << 16) | (v & 15); };
    auto be = [](Arm_DisASM& d) { d.pCOP_bE_(0, 3, 16, 19); };
    // In the register lists bit 22 extends the number: 16 + 14 is d30, and four registers from
    // there would end at d33, past the last one, d31. For single registers it is the low bit, so 3
    // * 2 + 1 is s7. Coprocessor offsets count words, so a field of 2 prints as 8. The signed
    // immediate skips bit 4: 0xe1 leaves 1110001, which is 113 - 128 = -15.
    RunCases({
        {"1.0", imm8(0x70), be, "112\t; 0x3f800000  1.0"},
        {"0.5", imm8(0x60), be, "96\t; 0x3f000000  0.5"},
        {"0.75", imm8(0x68), be, "104\t; 0x3f400000  0.750"},
        {"0.53125", imm8(0x61), be, "97\t; 0x3f080000  0.5312500"},
        {"-1.0", imm8(0xf0), be, "240\t; 0xbf800000 -1.0"},
        {"2.0", imm8(0x00), be, "0\t; 0x40000000  2.0"},
        {"31.0", imm8(0x3f), be, "63\t; 0x41f80000  31.0"},
        {"dreg overflow", (1u << 22) | (14u << 12) | (4u << 1), [](Arm_DisASM& d) { d.pVfpDRegList(); },
         "{d30-<overflow reg d33>}"},
        {"dreg one", (1u << 22) | (14u << 12) | (1u << 1), [](Arm_DisASM& d) { d.pVfpDRegList(); }, "{d30}"},
        {"dreg range", (2u << 12) | (3u << 1), [](Arm_DisASM& d) { d.pVfpDRegList(); }, "{d2-d4}"},
        {"cop_y list", (3u << 12) | (1u << 22) | 3, [](Arm_DisASM& d) { d.pCOP_y(3); }, "{s7-s9}"},
        {"cop_y pair", 0x25, [](Arm_DisASM& d) { d.pCOP_y(4); }, "s11, s12"},
        {"cop_z n", (1u << 7) | (2u << 16), [](Arm_DisASM& d) { d.pCOP_z(2); }, "d18"},
        {"cop_z list one", (4u << 12) | 2, [](Arm_DisASM& d) { d.pCOP_z(3); }, "{d4}"},
        {"qreg odd", 3, [](Arm_DisASM& d) { d.pVfpQReg(0, 3, 5); }, "<illegal reg q1.5>"},
        {"qreg even", 0x24, [](Arm_DisASM& d) { d.pVfpQReg(0, 3, 5); }, "q10"},
        {"fraction bits", 0x00000083, [](Arm_DisASM& d) { d.pCOP_bk_(5, 0, 3); }, "26"},
        {"vsel", 3u << 20, [](Arm_DisASM& d) { d.pVselCond(20, 21); }, "gt"},
        {"vsel bad", 5u << 20, [](Arm_DisASM& d) { d.pVselCond(20, 22); }, "??"},
        {"cop option", (1u << 23) | 5, [](Arm_DisASM& d) { d.pCopAddress(); }, "[r0], {5}"},
        {"cop option minus zero", 0, [](Arm_DisASM& d) { d.pCopAddress(); }, "[r0], {-0}"},
        {"cop post minus zero", 1u << 21, [](Arm_DisASM& d) { d.pCopAddress(); }, "[r0], #-0"},
        {"cop post", (1u << 21) | (1u << 23) | 2, [](Arm_DisASM& d) { d.pCopAddress(); }, "[r0], #8"},
        {"cop pre wb", (1u << 24) | (1u << 21) | 2 | (1u << 16), [](Arm_DisASM& d) { d.pCopAddress(); },
         "[r1, #-8]!"},
        {"cop pre zero minus", 1u << 24, [](Arm_DisASM& d) { d.pCopAddress(); }, "[r0, #-0]"},
        {"cop pc", (1u << 24) | (1u << 23) | (15u << 16) | 1, [](Arm_DisASM& d) { d.pCopAddress(); },
         "[pc, #4]\t; 0x0000100c"},
        {"fpa const", 0x0000000e, [](Arm_DisASM& d) { d.pFPAOperand(0, 3); }, "#0.5"},
        {"fpa reg", 0x00000003, [](Arm_DisASM& d) { d.pFPAOperand(0, 3); }, "f3"},
        {"fpa count", 1u << 22, [](Arm_DisASM& d) { d.pFPARegCount(); }, "2"},
        {"fpa ldst p", (1u << 22) | (1u << 15), [](Arm_DisASM& d) { d.pFPALdStPrecision(); }, "p"},
        {"signed imm", 0x000000e1, [](Arm_DisASM& d) { d.pSignedImm8(); }, "-15"},
        {"signed imm plus", 0x00000061, [](Arm_DisASM& d) { d.pSignedImm8(); }, "49"},
    });
}

TEST(ArmFpPrinters, AdvancedSimdOperands) {
    // In the byte mask form each bit of the immediate fills one byte, so 0x81 sets the top and
    // bottom bytes. With cmode 12 ones are shifted in from below: 1 becomes 0x1ff, or 511. A Q
    // register is half the D number, so 16 + 2 is q9 and an odd 3 prints as q1.5. Alignment for
    // all lanes is element size times register count: 4 * 16 gives 64, while a single byte gives
    // the rejected 8.
    RunCases({
        {"modimm byte mask", (1u << 24) | (14u << 8) | (1u << 5) | 1, [](Arm_DisASM& d) { d.pNeonModImm(); },
         "#0xff000000000000ff"},
        {"modimm cmode 0", (1u << 16) | 2, [](Arm_DisASM& d) { d.pNeonModImm(); }, "#18\t; 0x00000012"},
        {"modimm cmode 2", (2u << 8) | 1, [](Arm_DisASM& d) { d.pNeonModImm(); }, "#256\t; 0x00000100"},
        {"modimm cmode 6 is signed", (1u << 24) | (7u << 16) | (6u << 8) | 15, [](Arm_DisASM& d) { d.pNeonModImm(); },
         "#-16777216\t; 0xff000000"},
        {"modimm cmode 10", (10u << 8) | 1, [](Arm_DisASM& d) { d.pNeonModImm(); }, "#256\t; 0x0100"},
        {"modimm cmode 12", (12u << 8) | 1, [](Arm_DisASM& d) { d.pNeonModImm(); }, "#511\t; 0x000001ff"},
        {"modimm cmode 14", (14u << 8) | 7, [](Arm_DisASM& d) { d.pNeonModImm(); }, "#7\t; 0x07"},
        {"modimm float", (15u << 8) | (7u << 16), [](Arm_DisASM& d) { d.pNeonModImm(); }, "#1\t; 0x3f800000"},
        {"modimm illegal", (15u << 8) | (1u << 5) | 1, [](Arm_DisASM& d) { d.pNeonModImm(); },
         "<illegal constant 00000001:f:1>"},
        {"lane invalid", (2u << 10) | (5u << 4), [](Arm_DisASM& d) { d.pNeonLdStLane(); }, ""},
        {"lane 32 aligned", (2u << 10) | (0xbu << 4) | (1u << 16) | 15, [](Arm_DisASM& d) { d.pNeonLdStLane(); },
         "{d0[1]}, [r1 :32]"},
        {"lane pair spaced", (1u << 10) | (1u << 8) | (0x6u << 4) | (3u << 12) | 13,
         [](Arm_DisASM& d) { d.pNeonLdStLane(); }, "{d3[1],d5[1]}, [r0]!"},
        {"multi spaced", (1u << 8) | (2u << 12) | (2u << 4) | 2, [](Arm_DisASM& d) { d.pNeonLdStMulti(); },
         "{d2,d4,d6,d8}, [r0 :128], r2"},
        {"multi one", (7u << 8) | 15, [](Arm_DisASM& d) { d.pNeonLdStMulti(); }, "{d0}, [r0]"},
        {"multi range", (10u << 8) | (4u << 12) | 13, [](Arm_DisASM& d) { d.pNeonLdStMulti(); },
         "{d4-d5}, [r0]!"},
        {"all lanes pair", (1u << 5) | 15, [](Arm_DisASM& d) { d.pNeonLdStAllLanes(); }, "{d0[]-d1[]}, [r0]"},
        {"all lanes spaced", (1u << 5) | (1u << 8) | 15, [](Arm_DisASM& d) { d.pNeonLdStAllLanes(); },
         "{d0[],d2[]}, [r0]"},
        {"all lanes bad align", (1u << 4) | 15, [](Arm_DisASM& d) { d.pNeonLdStAllLanes(); },
         "{d0[]}, [r0 :<bad nAlign 8>]"},
        {"all lanes align", (1u << 4) | (1u << 6) | (3u << 8) | 15, [](Arm_DisASM& d) { d.pNeonLdStAllLanes(); },
         "{d0[]-d3[]}, [r0 :64]"},
        {"size illegal", 3u << 18, [](Arm_DisASM& d) { d.pNeonSize8(18, 19, '2'); }, "<illegal width 64>"},
        {"size ok", 1u << 18, [](Arm_DisASM& d) { d.pNeonSize16(18, 19, '2'); }, "32"},
        {"size bad code", 1u << 18, [](Arm_DisASM& d) { d.pNeonSize32(18, 19, 'x'); }, ""},
        {"size min", 0, [](Arm_DisASM& d) { d.pNeonSize8(18, 19, '6'); }, "<illegal width 8>"},
        {"qreg", (1u << 22) | (2u << 12) | (1u << 6), [](Arm_DisASM& d) { d.pNeonDQReg(12, 15, 22); }, "q9"},
        {"qreg odd", (3u << 12) | (1u << 6), [](Arm_DisASM& d) { d.pNeonDQReg(12, 15, 22); }, "<illegal q1.5>"},
        {"dreg", (1u << 22) | (3u << 12), [](Arm_DisASM& d) { d.pNeonDQReg(12, 15, 22); }, "d19"},
        {"scalar 16", (1u << 20) | 0xb, [](Arm_DisASM& d) { d.pNeonScalar(); }, "d3[1]"},
        {"table range", (1u << 7) | (15u << 16) | (1u << 8), [](Arm_DisASM& d) { d.pNeonDRegRange(); },
         "{d31-<overflow d32>}"},
        {"table one", 2u << 16, [](Arm_DisASM& d) { d.pNeonDRegRange(); }, "{d2}"},
    });
}

}  // namespace
