#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "arm_test_support.h"
#include "tests/support/objdump_images.h"

namespace {

using thumbtest::OpenIt;
using thumbtest::T;

struct ThumbCase {
    uint32_t word;
    uint32_t address;
    const char* text;
};

// A typed text with its words, where it stood and the IT block open before it
// (-1: none; 0 eq, 1 ne as OpenIt opens it at 0x100).
struct TypedLine {
    uint32_t word, address;
    int itCond;
    std::string text;
};

std::string Halfwords(std::initializer_list<uint32_t> words) {
    std::string bytes;
    auto put = [&](uint32_t h) {
        bytes += static_cast<char>(h & 0xff);
        bytes += static_cast<char>((h >> 8) & 0xff);
    };
    for (uint32_t w : words) {
        if (w > 0xffff) put(w >> 16);  // a Thumb-32 word: its first halfword is the high one
        put(w & 0xffff);
    }
    return bytes;
}

// The spelling in which our lines differ from objdump's on purpose: ';'
// opens our comments where objdump writes '@', our addresses have 8 digits,
// and our warnings begin "Warnning: ".
std::string Spelling(std::string s, bool objdump) {
    static const std::regex zeros("0x0*([0-9a-f])");
    if (objdump) s = std::regex_replace(s, std::regex("\t@"), "\t;");
    else s = std::regex_replace(s, std::regex("; Warnning: unpredictable"), "; unpredictable");
    return std::regex_replace(s, zeros, "0x$1");
}

// Lines whose text differs from objdump's beyond the spelling, and why.
const std::map<std::pair<uint32_t, int>, const char*>& KnownDifferences() {
    static const char* const kHexComment =
        "objdump adds the value in hex after a wide immediate; our listing writes it once, in decimal";
    static const char* const kCps = "our cps writes a blank before its mode";
    static const std::map<std::pair<uint32_t, int>, const char*> known = {
        {{0xf1004000, -1}, kHexComment},
        {{0xf10111ab, -1}, kHexComment},
        {{0xf10131ab, -1}, kHexComment},
        {{0xf2011123, -1}, kHexComment},
        {{0xf2412334, -1}, kHexComment},
        {{0xf2c12334, -1}, kHexComment},
        {{0xf3af8113, -1}, kCps},
        {{0xf3af8113, 0}, kCps},
        {{0xf380880a, -1}, "objdump names Armv8-M's MSPLIM; the decoder's register table ends with Armv7-M"},
        {{0xf36f1003, -1}, "a bfc whose msb lies below its lsb is named invalid where objdump writes a width of 0"},
    };
    return known;
}

// Every typed line against objdump of the same halfwords at the same place:
// the texts in the tables are objdump's, not only ours.
void HoldAgainstObjdump(const std::vector<TypedLine>& lines) {
    std::map<std::pair<uint32_t, int>, std::vector<const TypedLine*>> runs;  // one objdump run per place
    for (const TypedLine& l : lines) runs[{l.address, l.itCond}].push_back(&l);
    for (const auto& [place, group] : runs) {
        const bool inIt = place.second >= 0;
        std::vector<std::string> images;
        for (const TypedLine* l : group)
            images.push_back(inIt ? Halfwords({0xbf08u | (static_cast<uint32_t>(place.second) << 4), l->word})
                                  : Halfwords({l->word}));
        const auto texts = outside::ObjdumpImages({"-m", "arm", "-M", "force-thumb"}, inIt ? place.first - 2 : place.first,
                                                  images);
        ASSERT_EQ(texts.size(), group.size());
        for (size_t i = 0; i < group.size(); ++i) {
            const TypedLine& l = *group[i];
            const size_t at = inIt ? 1 : 0;
            const std::string theirs = texts[i].size() > at ? texts[i][at] : "(nothing)";
            if (Spelling(l.text, false) == Spelling(theirs, true)) continue;
            if (KnownDifferences().count({l.word, l.itCond})) continue;
            ADD_FAILURE() << "0x" << std::hex << l.word << " at 0x" << l.address
                          << (inIt ? (place.second ? " after \"it ne\"" : " after \"it eq\"") : "")
                          << ": the typed text differs from objdump's for the same halfwords (objdump is the "
                             "reference; only the spelling of comments, zeros and warnings may differ)\n ours:    "
                          << l.text << "\n objdump: " << theirs;
        }
    }
}

TEST(ArmThumb16, ExactTextsOutsideItBlocks) {
    const ThumbCase cases[] = {
        {0x46c0, 0x100, "nop\t\t\t; (mov r8, r8)"},
        {0x0000, 0x100, "movs\tr0, r0"},
        {0x0800, 0x100, "lsrs\tr0, r0, #32"},
        {0xb500, 0x100, "push\t{lr}"},
        {0xb5f0, 0x100, "push\t{r4, r5, r6, r7, lr}"},
        {0xbd00, 0x100, "pop\t{pc}"},
        {0xc803, 0x100, "ldmia\tr0, {r0, r1}"},
        {0xc906, 0x100, "ldmia\tr1, {r1, r2}"},
        {0xc802, 0x100, "ldmia\tr0!, {r1}"},
        {0xc003, 0x100, "stmia\tr0!, {r0, r1}"},
        {0xb600, 0x100, "\t\t; <UNDEFINED> instruction: 0xb600"},
        {0xde00, 0x100, "udf\t#0"},
        {0xdf00, 0x100, "svc\t0"},
        {0xd000, 0x100, "beq.n\t0x00000104"},
        {0xd0fe, 0x100, "beq.n\t0x00000100"},
        {0xe7fe, 0x100, "b.n\t0x00000100"},
        {0xb100, 0x100, "cbz\tr0, 0x00000104"},
        {0xbb01, 0x100, "cbnz\tr1, 0x00000144"},
        {0x4800, 0x1002, "ldr\tr0, [pc, #0]\t; (0x00001004)"},
        {0xa004, 0x1000, "add\tr0, pc, #16\t; (adr r0, 0x00001014)"},
        {0x4148, 0x100, "adcs\tr0, r1"},
        {0xb004, 0x100, "add\tsp, #16"},
        {0xb084, 0x100, "sub\tsp, #16"},
        {0x3005, 0x100, "adds\tr0, #5"},
        {0x1888, 0x100, "adds\tr0, r1, r2"},
        {0x1c48, 0x100, "adds\tr0, r1, #1"},
        {0x4468, 0x100, "add\tr0, sp"},
        {0x4770, 0x100, "bx\tlr"},
        {0x4788, 0x100, "blx\tr1"},
        {0x5e8a, 0x100, "ldrsh\tr2, [r1, r2]"},
        {0x568a, 0x100, "ldrsb\tr2, [r1, r2]"},
        {0x5c8a, 0x100, "ldrb\tr2, [r1, r2]"},
        {0x8848, 0x100, "ldrh\tr0, [r1, #2]"},
        {0x6848, 0x100, "ldr\tr0, [r1, #4]"},
        {0x9001, 0x100, "str\tr0, [sp, #4]"},
        {0xa901, 0x100, "add\tr1, sp, #4"},
        {0xbf1a, 0x100, "itte\tne"},
        {0xbf20, 0x100, "wfe"},
        {0xbf50, 0x100, "sevl"},
        {0xbf60, 0x100, "nop\t{6}"},
        {0xb662, 0x100, "cpsie\ti"},
        {0xb658, 0x100, "setend\tbe"},
        {0xbe05, 0x100, "bkpt\t0x0005"},
        {0xba85, 0x100, "hlt\t0x0005"},
        {0x4241, 0x100, "negs\tr1, r0"},
        {0x4288, 0x100, "cmp\tr0, r1"},
        {0x2a05, 0x100, "cmp\tr2, #5"},
        {0x0108, 0x100, "lsls\tr0, r1, #4"},
        {0x1108, 0x100, "asrs\tr0, r1, #4"},
    };
    std::vector<TypedLine> typed;
    for (const ThumbCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(T(d, c.word, c.address), c.text)
            << "0x" << std::hex << c.word << " at 0x" << c.address
            << ": the typed text is objdump's for these halfwords, as HoldAgainstObjdump checks";
        typed.push_back({c.word, c.address, -1, c.text});
    }
    HoldAgainstObjdump(typed);
}

TEST(ArmThumb16, UndefinedHalfwordsSetTheCommentFlag) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    for (uint32_t w : {0xb600u, 0xe800u}) {
        const std::string text = T(d, w);
        EXPECT_EQ(text.rfind("\t\t; <UNDEFINED> instruction: 0x", 0), 0u) << text;
        EXPECT_TRUE(d.m_commentOpen);
    }
    // A Thumb-32 word no row takes: the catch-all after the last row.
    EXPECT_EQ(T(d, 0xe8000000), "\t\t; <UNDEFINED> instruction: 0xe8000000");
    EXPECT_TRUE(d.m_commentOpen);
}

TEST(ArmThumb16, SymbolsOfPcRelativeFormsStandInsideTheParentheses) {
    FakeArmSymbols symbols;
    symbols.symbols[0x1004] = "s";
    Arm_DisASM d(&symbols, 0, false, nullptr);
    EXPECT_EQ(T(d, 0x4800, 0x1002), "ldr\tr0, [pc, #0]\t; (0x00001004\t <s>)");
    EXPECT_EQ(T(d, 0xa001, 0x1000), "add\tr0, pc, #4\t; (adr r0, 0x00001008\t <s+0x4>)");
    // The PC-relative address leaves no last immediate; the SP form does.
    EXPECT_EQ(d.m_lastImm, 0u);
    T(d, 0xb004);
    EXPECT_EQ(d.m_lastImm, 16u);
    T(d, 0x3005);
    EXPECT_EQ(d.m_lastImm, 5u);
}

TEST(ArmThumb16, ConditionsInsideItBlocks) {
    const struct {
        uint32_t cond, word;
        const char* text;
    } cases[] = {
        {0, 0x0000, "moveq\tr0, r0"},
        {0, 0x4148, "adceq\tr0, r1"},
        {0, 0x1888, "addeq\tr0, r1, r2"},
        {0, 0xb004, "addeq\tsp, #16"},
        {1, 0x4288, "cmpne\tr0, r1"},
        {1, 0x5c8a, "ldrbne\tr2, [r1, r2]"},
        {1, 0x5e8a, "ldrshne\tr2, [r1, r2]"},
        {1, 0xb100, "cbz\tr0, 0x00000106\t; Warnning: unpredictable <IT:ne>"},
        {1, 0xd000, "beq.n\t0x00000106\t; Warnning: unpredictable <IT:ne>"},
        {1, 0xb662, "cpsie\ti\t; Warnning: unpredictable <IT:ne>"},
        {1, 0xbf08, "it\teq\t; Warnning: unpredictable <IT:ne>"},
        {1, 0x4770, "bxne\tlr"},
        {1, 0xe7fe, "bne.n\t0x00000102"},
    };
    std::vector<TypedLine> typed;
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        OpenIt(d, c.cond);
        EXPECT_EQ(T(d, c.word, 0x102), c.text)
            << "0x" << std::hex << c.word << " in an IT block: the typed text is objdump's for the same halfwords "
            << "after the IT, as HoldAgainstObjdump checks";
        typed.push_back({c.word, 0x102, static_cast<int>(c.cond), c.text});
    }
    HoldAgainstObjdump(typed);
}

TEST(ArmThumbIt, BlocksTakeTheirConditionsInOrder) {
    const struct {
        uint32_t it;
        const char* text;
        std::vector<const char*> conds;
    } blocks[] = {
        {0xbf1a, "itte\tne", {"ne", "ne", "eq", ""}},
        {0xbf06, "itte\teq", {"eq", "eq", "ne", ""}},
        {0xbf08, "it\teq", {"eq", ""}},
        {0xbf1f, "itttt\tne", {"ne", "ne", "ne", "ne", ""}},
        {0xbfb4, "ite\tlt", {"lt", "ge", ""}},
    };
    for (const auto& b : blocks) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(T(d, b.it), b.text);
        for (const char* cond : b.conds)
            EXPECT_EQ(T(d, 0x4288), std::string("cmp") + cond + "\tr0, r1") << b.text;
    }
}

TEST(ArmThumbIt, BranchesAndSetCode) {
    Arm_DisASM d(nullptr, 0, false, nullptr);
    T(d, 0xbf1a);  // itte ne
    EXPECT_EQ(T(d, 0x4770), "bxne\tlr\t; Warnning: branch in IT block\n");
    EXPECT_EQ(T(d, 0x4288), "cmpne\tr0, r1");
    EXPECT_EQ(T(d, 0x4770), "bxeq\tlr");
    // A 32-bit instruction inside a block counts as one instruction.
    T(d, 0xbf04);  // itt eq
    EXPECT_EQ(T(d, 0xf1100001), "addseq.w\tr0, r0, #1");
    EXPECT_EQ(T(d, 0xf000f800), "bleq\t0x00000104");
    // SetCode ends an open block.
    T(d, 0xbf1f);
    d.SetCode(nullptr, nullptr);
    EXPECT_EQ(T(d, 0x4288), "cmp\tr0, r1");
}

TEST(ArmThumbIt, FormsThatPrintNoItCondition) {
    const struct {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0xfac1f082, "crc32b\tr0, r1, r2"},
        {0xfad1f0a2, "crc32cw\tr0, r1, r2"},
        {0xe841f000, "tt\tr0, r1"},
        {0xe841f040, "ttt\tr0, r1"},
        {0xf3af8113, "cps\t #19\t; Warnning: unpredictable <IT:eq>"},
        {0xf3af8440, "cpsie.w\ti\t; Warnning: unpredictable <IT:eq>"},
        {0xf3af8010, "esb"},
        {0xf0008000 | (1u << 22), "bne.w\t0x00000106\t; Warnning: unpredictable <IT:eq>"},
        {0xf0008000, "beq.w\t0x00000106\t; Warnning: unpredictable <IT:eq>"},
    };
    std::vector<TypedLine> typed;
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        OpenIt(d, 0);
        EXPECT_EQ(T(d, c.word, 0x102), c.text)
            << "0x" << std::hex << c.word << " in an IT block: the typed text is objdump's for the same halfwords "
            << "after the IT, as HoldAgainstObjdump checks";
        typed.push_back({c.word, 0x102, 0, c.text});
    }
    HoldAgainstObjdump(typed);
}

TEST(ArmThumb32, ExactTexts) {
    const ThumbCase cases[] = {
        {0xf04f0001, 0x100, "mov.w\tr0, #1"},
        {0xf05f0001, 0x100, "movs.w\tr0, #1"},
        {0xea4f1031, 0x100, "mov.w\tr0, r1, ror #4"},
        {0xea4f0031, 0x100, "mov.w\tr0, r1, rrx"},
        {0xea4f0011, 0x100, "mov.w\tr0, r1, lsr #32"},
        {0xea4f0001, 0x100, "mov.w\tr0, r1"},
        {0xea100f01, 0x100, "tst.w\tr0, r1"},
        {0xf1004000, 0x100, "add.w\tr0, r0, #2147483648"},
        {0xf10111ab, 0x100, "add.w\tr1, r1, #11206827"},
        {0xf10131ab, 0x100, "add.w\tr1, r1, #2880154539"},
        {0xf06f0000, 0x100, "mvn.w\tr0, #0"},
        {0xea610002, 0x100, "orn\tr0, r1, r2"},
        {0xf0610001, 0x100, "orn\tr0, r1, #1"},
        {0xebc10002, 0x100, "rsb\tr0, r1, r2"},
        {0xf1c10001, 0x100, "rsb\tr0, r1, #1"},
        {0xea900f01, 0x100, "teq\tr0, r1"},
        {0xf0900f01, 0x100, "teq\tr0, #1"},
        {0xebb00f41, 0x100, "cmp.w\tr0, r1, lsl #1"},
        {0xfa82f081, 0x100, "qadd\tr0, r1, r2"},
        {0xfa82f011, 0x100, "qadd8\tr0, r2, r1"},
        {0xfa5ff081, 0x100, "uxtb.w\tr0, r1"},
        {0xfa4ff0b1, 0x100, "sxtb.w\tr0, r1, ror #24"},
        {0xfa52f081, 0x100, "uxtab\tr0, r2, r1"},
        {0xfb00f102, 0x100, "mul.w\tr1, r0, r2"},
        {0xfb012003, 0x100, "mla\tr0, r1, r3, r2"},
        {0xfbc00080, 0x100, "smlalbb\tr0, r0, r0, r0"},
        {0xfbc00000, 0x100, "smlal\tr0, r0, r0, r0"},
        {0xfba10202, 0x100, "umull\tr0, r2, r1, r2"},
        {0xfb91f0f2, 0x100, "sdiv\tr0, r1, r2"},
        {0xf85f0008, 0x1000, "ldr.w\tr0, [pc, #-8]\t; 0x00000ffc"},
        {0xf8df0008, 0x1000, "ldr.w\tr0, [pc, #8]\t; 0x0000100c"},
        {0xf8510b04, 0x100, "ldr.w\tr0, [r1], #4"},
        {0xf8510904, 0x100, "ldr.w\tr0, [r1], #-4"},
        {0xf8510d00, 0x100, "ldr.w\tr0, [r1]!"},
        {0xf8510c04, 0x100, "ldr.w\tr0, [r1, #-4]"},
        {0xf8510022, 0x100, "ldr.w\tr0, [r1, r2, lsl #2]"},
        {0xf8510e04, 0x100, "ldrt\tr0, [r1, #4]"},
        {0xf9110c01, 0x100, "ldrsb.w\tr0, [r1, #-1]"},
        {0xf9110e01, 0x100, "ldrsbt\tr0, [r1, #1]"},
        {0xf8a10002, 0x100, "strh.w\tr0, [r1, #2]"},
        {0xf891f000, 0x100, "pld\t[r1]"},
        {0xe9d23400, 0x100, "ldrd\tr3, r4, [r2]"},
        {0xe9523402, 0x100, "ldrd\tr3, r4, [r2, #-8]"},
        {0xe9e23402, 0x100, "strd\tr3, r4, [r2, #8]!"},
        {0xe8f23402, 0x100, "ldrd\tr3, r4, [r2], #8"},
        {0xe8510f00, 0x100, "ldrex\tr0, [r1]"},
        {0xe8510f01, 0x100, "ldrex\tr0, [r1, #4]"},
        {0xe8412000, 0x100, "strex\tr0, r2, [r1]"},
        {0xe8c12f40, 0x100, "strexb\tr0, r2, [r1]"},
        {0xe8b10006, 0x100, "ldmia.w\tr1!, {r1, r2}"},
        {0xe9114006, 0x100, "ldmdb\tr1, {r1, r2, lr}"},
        {0xf000f800, 0x8000, "bl\t0x00008004"},
        {0xf7fffffe, 0x8000, "bl\t0x00008000"},
        {0xf000e802, 0x8002, "blx\t0x00008008"},
        {0xf000b800, 0x8000, "b.w\t0x00008004"},
        {0xf3af8000, 0x100, "nop.w"},
        {0xf3af80f5, 0x100, "dbg\t#5"},
        {0xf3af8007, 0x100, "nop.w\t{7}"},
        {0xf3bf8f5f, 0x100, "dmb\tsy"},
        {0xf3bf8f50, 0x100, "dmb\t#0"},
        {0xf3bf8f5b, 0x100, "dmb\tish"},
        {0xf3bf8f4f, 0x100, "dsb\tsy"},
        {0xf3bf8f6f, 0x100, "isb\tsy"},
        {0xf3bf8f60, 0x100, "isb\t#0"},
        {0xe8d0f011, 0x100, "tbh\t[r0, r1, lsl #1]"},
        {0xe8d0f001, 0x100, "tbb\t[r0, r1]"},
        {0xf3ef8009, 0x100, "mrs\tr0, PSP"},
        {0xf3ef8000, 0x100, "mrs\tr0, CPSR"},
        {0xf3808808, 0x100, "msr\tMSP, r0"},
        {0xf3808900, 0x100, "msr\tCPSR_fc, r0"},
        {0xf3808814, 0x100, "msr\tCONTROL, r0"},
        {0xf380880a, 0x100, "msr\t<unknown>, r0"},
        {0xf3808720, 0x100, "msr\t(UNDEF: 39), r0"},
        {0xf3808c20, 0x100, "msr\tR12_fiq, r0"},
        {0xf3af8113, 0x100, "cps\t #19"},
        {0xf3af8593, 0x100, "cpsie\ta, #19"},
        {0xf3c08000, 0x100, "undefined (bcc, cond=0xF)"},
        {0xf7808000, 0x100, "undefined (bcc, cond=0xE)"},
        {0xf3600003, 0x100, "bfi\tr0, r0, #0, #4"},
        {0xf36f1003, 0x100, "bfc\tr0, (invalid: 4:3)"},
        {0xf36f1004, 0x100, "bfc\tr0, #4, #1"},
        {0xf3c10107, 0x100, "ubfx\tr1, r1, #0, #8"},
        {0xf3010007, 0x100, "ssat\tr0, #8, r1"},
        {0xf3810000, 0x100, "usat\tr0, #0, r1"},
        {0xf3210040, 0x100, "ssat\tr0, #1, r1, asr #1"},
        {0xf2011123, 0x100, "addw\tr1, r1, #291"},
        {0xf2412334, 0x100, "movw\tr3, #4660"},
        {0xf2c12334, 0x100, "movt\tr3, #4660"},
        {0xf7f0a000, 0x100, "udf.w\t#0"},
        {0xf3de8f04, 0x100, "subs\tpc, lr, #4"},
        {0xfa01f002, 0x100, "lsl.w\tr0, r1, r2"},
        {0xfa11f002, 0x100, "lsls.w\tr0, r1, r2"},
        {0xfab1f081, 0x100, "clz\tr0, r1"},
        {0xfa91f0a1, 0x100, "rbit\tr0, r1"},
        {0xfa91f081, 0x100, "rev.w\tr0, r1"},
        {0xeac10002, 0x100, "pkhbt\tr0, r1, r2"},
        {0x00000000u | 0xf7f08000 | (3u << 16), 0x100, "smc\t#3"},
        {0xe8000000 | 0x0000, 0x100, "\t\t; <UNDEFINED> instruction: 0xe8000000"},
    };
    std::vector<TypedLine> typed;
    for (const ThumbCase& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        EXPECT_EQ(T(d, c.word, c.address), c.text)
            << "0x" << std::hex << c.word << " at 0x" << c.address
            << ": the typed text is objdump's for these halfwords, as HoldAgainstObjdump checks";
        typed.push_back({c.word, c.address, -1, c.text});
    }
    HoldAgainstObjdump(typed);
}

TEST(ArmThumb32, ConditionsAndFlagsInsideItBlocks) {
    const struct {
        uint32_t cond, word;
        const char* text;
    } cases[] = {
        {0, 0xf05f0001, "movseq.w\tr0, #1"},         {0, 0xf1100001, "addseq.w\tr0, r0, #1"},
        {1, 0xfb100010, "smlabtne\tr0, r0, r0, r0"}, {1, 0xfa11f002, "lslsne.w\tr0, r1, r2"},
        {1, 0xf8510b04, "ldrne.w\tr0, [r1], #4"},    {1, 0xf000b800, "bne.w\t0x00000106"},
        {1, 0xe8d0f011, "tbhne\t[r0, r1, lsl #1]"},
    };
    std::vector<TypedLine> typed;
    for (const auto& c : cases) {
        Arm_DisASM d(nullptr, 0, false, nullptr);
        OpenIt(d, c.cond);
        EXPECT_EQ(T(d, c.word, 0x102), c.text)
            << "0x" << std::hex << c.word << " in an IT block: the typed text is objdump's for the same halfwords "
            << "after the IT, as HoldAgainstObjdump checks";
        typed.push_back({c.word, 0x102, static_cast<int>(c.cond), c.text});
    }
    HoldAgainstObjdump(typed);
    // Not the last of its block: the branch warning, line feed included.
    Arm_DisASM d(nullptr, 0, false, nullptr);
    T(d, 0xbf04);
    EXPECT_EQ(T(d, 0xf000b800, 0x102), "beq.w\t0x00000106\t; Warnning: branch in IT block\n");
}

TEST(ArmThumb32, MovwRecordsItsAddressForTheMovt) {
    FakeArmSymbols symbols;
    symbols.symbols[0x20001234] = "buffer";
    Regs32 regs(16);
    Arm_DisASM d(&symbols, 0, false, &regs);
    EXPECT_EQ(T(d, 0xf2412034, 0x200), "movw\tr0, #4660");
    EXPECT_EQ(d.m_regInfo[0].address, 0x200u);
    EXPECT_EQ(T(d, 0xf2c20000, 0x204), "movt\tr0, 0x2000\t; HIGH<buffer>");
    ASSERT_EQ(d.m_notes.GetSize(), 1);
    EXPECT_EQ(d.m_notes[0].addr.address, 0x200u);
}

}  // namespace

namespace {

TEST(ArmThumbTables, TellingRowsStandAtTheirPositions) {
    ASSERT_EQ(Arm_TableRows(Arm_Thumb16Table), 86);
    ASSERT_EQ(Arm_TableRows(Arm_Thumb32Table), 222);
    const struct {
        int row;  // from 1
        uint16_t value, mask;
        Arm_Formatter f;
    } d16[] = {
        {4, 0xbf00, 0xffff, &Arm_DisASM::t16_nop},        {12, 0xbf00, 0xff00, &Arm_DisASM::t16_it},
        {26, 0x46c0, 0xffff, &Arm_DisASM::t16_nopMov},    {48, 0x4600, 0xff00, &Arm_DisASM::t16_movHi},
        {60, 0x0000, 0xffc0, &Arm_DisASM::t16_movs},      {61, 0x0000, 0xf800, &Arm_DisASM::t16_lslImm},
        {83, 0xde00, 0xfe00, &Arm_DisASM::t16_undefined}, {84, 0xd000, 0xf000, &Arm_DisASM::t16_bcond},
        {86, 0x0000, 0x0000, &Arm_DisASM::t16_undefined},
    };
    for (const auto& r : d16) {
        const Arm_OpcodeRow16& row = Arm_Thumb16Table[r.row - 1];
        EXPECT_EQ(row.value, r.value) << r.row;
        EXPECT_EQ(row.mask, r.mask) << r.row;
        EXPECT_TRUE(row.formatter == r.f) << r.row;
        EXPECT_EQ(row.coreLow, 64u) << r.row;
    }
    const struct {
        int row;
        uint32_t value, mask;
        Arm_Formatter f;
    } e32[] = {
        {1, 0xe840f000, 0xfff0f0ff, &Arm_DisASM::t32_tt},
        {28, 0xf3bf8f51, 0xfffffff3, &Arm_DisASM::t32_dmb},
        {30, 0xf3bf8f50, 0xfffffff0, &Arm_DisASM::t32_dmb},
        {38, 0xf3af8000, 0xffffffff, &Arm_DisASM::t32_nop},
        {43, 0xf3af8000, 0xffffff00, &Arm_DisASM::t32_hint},
        {68, 0xfa5ff080, 0xfffff0c0, &Arm_DisASM::t32_uxtb},
        {76, 0xfa80f060, 0xfff0f0f0, &Arm_DisASM::t32_uhadd8},
        {116, 0xfae0f060, 0xfff0f0f0, &Arm_DisASM::t32_uhsax},
        {117, 0xfb00f000, 0xfff0f0f0, &Arm_DisASM::t32_mul},
        {135, 0xfa50f080, 0xfff0f0c0, &Arm_DisASM::t32_uxtab},
        {149, 0xfb000000, 0xfff000f0, &Arm_DisASM::t32_mla},
        {193, 0xe8400000, 0xfff00000, &Arm_DisASM::t32_strexImm},
        {216, 0xf3c08000, 0xfbc0d000, &Arm_DisASM::t32_bccF},
        {221, 0xf000d000, 0xf800d000, &Arm_DisASM::t32_bl},
        {222, 0x00000000, 0x00000000, &Arm_DisASM::a32_undefined},
    };
    for (const auto& r : e32) {
        const Arm_OpcodeRow& row = Arm_Thumb32Table[r.row - 1];
        EXPECT_EQ(row.value, r.value) << r.row;
        EXPECT_EQ(row.mask, r.mask) << r.row;
        EXPECT_TRUE(row.formatter == r.f) << r.row;
    }
}

}  // namespace
