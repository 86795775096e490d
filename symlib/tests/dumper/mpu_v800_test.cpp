// RH850 analyser: the family's listing and relation-line readers, the
// two-pass analysis, and the comparers and comment marker of all three.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_dumper/mpu_v800.h"
#include "support/mpu_v800_family_reader.h"

namespace {

// Tabs cut a listing line into the address, the code bytes and the pieces of the instruction,
// which are joined again by single blanks. Blanks inside the code token stay, so "01 02 " keeps
// its last one. The address keeps its low 32 bits: 123456789a is stored as 0x3456789a.
TEST(FamilyListing, LineShapes) {
    struct Case {
        const char* what;
        std::string line;
        bool made;
        uint64_t address;
        std::string code, text;
    } cases[] = {
        {"label line", "00001000 <f>:", false, 0, "", ""},
        {"section header", "Disassembly of section .text:", false, 0, "", ""},
        {"file header, absolute path", "/work/objs/prog.elf:     file format elf32-v850", false, 0, "", ""},
        {"drive letter reads as hex 12", "C:\\src\\a.c", false, 0, "", ""},
        {"source line with drive letter", "C:\\src\\a.c:12", false, 0, "", ""},
        {"address stops early", "  10g0:\t01 02", false, 0, "", ""},
        {"address alone", "    1000:", false, 0, "", ""},
        {"two tokens", "    1000:\t01 02 ", true, 0x1000, "01 02 ", ""},
        {"mnemonic only", "    1002:\t00 00 \tnop", true, 0x1002, "00 00 ", "nop"},
        {"four tokens", "    1000:\t01 02 03 04\tmov\tr1, r2", true, 0x1000, "01 02 03 04", "mov r1, r2"},
        {"colons force the tab cut", "    1000:\t01 02 03 04\tmov\t_a::b, r2", true, 0x1000, "01 02 03 04",
         "mov _a::b, r2"},
        {"jarl keeps its trailing blank", "    1000:\t01 02 \tjarl\t_ns::f, lp", true, 0x1000, "01 02 ",
         "jarl _ns::f, lp"},
        {"address beyond 32 bits", "123456789a:\t01 02\tnop", true, 0x3456789a, "01 02", "nop"},
        {"empty tokens dropped", "1004:\t\t01 02\t\tnop\t\tr1", true, 0x1004, "01 02", "nop r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyReader reader;
        Open<Mpu_V800> mpu(&reader);
        mpu.ParseListingLine(c.line);
        if (!c.made) {
            EXPECT_TRUE(mpu.Lines().empty());
            continue;
        }
        ASSERT_EQ(mpu.Lines().size(), 1u);
        const Zp_Dasm& d = mpu.Lines()[0];
        EXPECT_EQ(d.addr.address, c.address);
        EXPECT_EQ(d.addr.space, 0);
        EXPECT_EQ(d.codeText, c.code);
        EXPECT_EQ(d.asmText, c.text);
    }
}

// A relation line needs exactly three comma-separated hex tokens once empty ones are dropped:
// kind, source, target. A token is read up to its first non-hex character, so "10g0" gives 0x10.
// Source and target keep 64 bits, unlike the address of a listing line.
TEST(FamilyRelations, LineShapes) {
    struct Case {
        std::string line;
        bool used;
        uint32_t kind;
        uint64_t from, to;
    } cases[] = {
        {"2,1000,2000", true, ZCK_CALL, 0x1000, 0x2000},
        {"1000,2a0,40", true, ZCK_STK, 0x2a0, 0x40},
        {"2,1000", false, 0, 0, 0},
        {"2,1000,2000,3000", false, 0, 0, 0},
        {"2,,1000,2000", true, ZCK_CALL, 0x1000, 0x2000},
        {",2,1000,2000,", true, ZCK_CALL, 0x1000, 0x2000},
        {"0x2, 1000,2000", true, ZCK_CALL, 0x1000, 0x2000},
        {"2,10g0,2000 ; x", true, ZCK_CALL, 0x10, 0x2000},
        {"80,ffffffff80001000,3000", true, ZCK_RED, 0xffffffff80001000ull, 0x3000},
        {"warning: no symbols", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ListingRelation r;
        ASSERT_EQ(MpuDumperFamily::ParseRelationLine(c.line, r), c.used);
        if (!c.used) continue;
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.fromAddr, c.from);
        EXPECT_EQ(r.toAddr, c.to);
    }
}

// f and g functions, a global, a notype label, h a third function.
struct V800Fixture : ::testing::Test {
    FamilyReader reader;
    // The ids 1, 2 and 5 are functions, 3 is the global and 4 the label. The tests lean on the
    // gaps between the ranges: 0x1010 falls in node 1, 0x3002 in node 3, and 0x9000 in none.
    V800Fixture() {
        reader.machine = 36;
        reader.elfClass = 1;
        reader.AddNode(1, 14, 0x1000, 0x100);
        reader.AddNode(2, 14, 0x2000, 0x100);
        reader.AddNode(3, 19, 0x3000, 4);
        reader.AddNode(4, 18, 0x4000, 0x10);
        reader.AddNode(5, 14, 0x5000, 0x10);
    }
};

// Function 1 has a location-list size, so 24 wins over the dumper's 0x40. Function 2 has none and
// takes 0x100000040 cut to 0x40, which is 64. A size of 0 still gives function 5 its row, while
// the record at 0x9000 leaves no trace.
TEST_F(V800Fixture, StackSizeFromLocationListElseDumper) {
    reader.locListSize[1] = 24;
    Open<Mpu_V800> mpu(&reader);
    mpu.Relate({{ZCK_STK, 0x1000, 0x40},
                {ZCK_STK, 0x2000, 0x100000040ull},  // only the low half counts
                {ZCK_STK, 0x5000, 0},
                {ZCK_STK, 0x9000, 0x10}});  // no function there
    EXPECT_EQ(mpu.Store(), (std::vector<Row>{FuncRow(reader, 1), FuncRow(reader, 2), FuncRow(reader, 5)}));
    EXPECT_EQ(mpu.GetFuncStackSize(1), 24);
    EXPECT_EQ(mpu.GetFuncStackSize(2), 64);
    EXPECT_EQ(mpu.GetFuncStackSize(5), 0);
}

// The source may lie inside a function, and the kind decides how strictly the target is matched: a
// call wants a function's first byte, while a data target also matches from its middle, as 0x3002
// does for the global at 0x3000.
TEST_F(V800Fixture, WhichTargetsEachKindAccepts) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint64_t from, to, toNode;  // toNode 0: dropped
    } cases[] = {
        {"call to a function's start", ZCK_CALL, 0x1010, 0x2000, 2},
        {"call into a function", ZCK_CALL, 0x1010, 0x2004, 0},
        {"CALX", ZCK_CALX, 0x1010, 0x2000, 2},
        {"CALB is ignored", ZCK_CALB, 0x1010, 0x2000, 0},
        {"REF into a function's middle", ZCK_REF, 0x1010, 0x2004, 0},
        {"REF to a function's first byte", ZCK_REF, 0x1010, 0x2000, 2},
        {"REFT inside a global", ZCK_REFT, 0x1010, 0x3002, 3},
        {"RED of a function", ZCK_RED, 0x1010, 0x2000, 0},
        {"RED of a notype label", ZCK_RED, 0x1010, 0x4004, 4},
        {"WRT of a global", ZCK_WRT, 0x1010, 0x3000, 3},
        {"no source node", ZCK_REF, 0x9000, 0x3000, 0},
        {"no target node", ZCK_RED, 0x1010, 0x9000, 0},
        {"REV is not interpreted", ZCK_REV, 0x1010, 0x3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open<Mpu_V800> mpu(&reader);
        mpu.Relate({{c.kind, c.from, c.to}});
        if (c.toNode == 0) {
            // Even the function row is absent, so it is written when a relation is accepted and
            // not when its source is found.
            EXPECT_TRUE(mpu.Store().empty());
        } else {
            EXPECT_EQ(mpu.Store(), (std::vector<Row>{FuncRow(reader, 1), {c.kind, c.from, 1, c.to, c.toNode}}));
        }
    }
}

TEST_F(V800Fixture, FunctionRowsAndASecondAnalysis) {
    Open<Mpu_V800> mpu(&reader);
    mpu.Relate({{ZCK_CALL, 0x1010, 0x2000},
                {ZCK_RED, 0x1020, 0x3000},
                {ZCK_STK, 0x1000, 8},
                {ZCK_WRT, 0x2010, 0x3000},
                {ZCK_CALL, 0x1030, 0x2000}});
    // The stack record stands third in the input, yet its row comes first: sizes are stored ahead
    // of the relations. Among the relations a function row is put in whenever the source function
    // changes, so f gets another one once g has come between.
    const std::vector<Row> expected{
        FuncRow(reader, 1),                    // from the stack size
        FuncRow(reader, 1),                    // in front of its relations
        {ZCK_CALL, 0x1010, 1, 0x2000, 2},
        {ZCK_RED, 0x1020, 1, 0x3000, 3},
        FuncRow(reader, 2),
        {ZCK_WRT, 0x2010, 2, 0x3000, 3},
        FuncRow(reader, 1),                    // back in f
        {ZCK_CALL, 0x1030, 1, 0x2000, 2},
    };
    EXPECT_EQ(mpu.Store(), expected);
    // Function 1 has rows at 0, 1 and 6; the look-up gives the last of them.
    EXPECT_EQ(mpu.RowIndexOf(1), 6);
    // A second run must start from an empty store; rows added to the old ones would double the
    // list.
    mpu.Analysis();
    EXPECT_EQ(mpu.Store(), expected);
}

// With flag 0 RH850 takes -4[r1] and -8[r1] for equal, with flag 1 it does not, and RX tells them
// apart in both cases. Text after the semicolon makes no difference for RH850 and RX, but counts
// for RL78.
TEST(FamilyComparers, EachAnalyserUsesItsOwn) {
    FamilyReader reader;
    Mpu_V800 v800(&reader);
    Mpu_RL78 rl78(&reader);
    Mpu_RX rx(&reader);
    Mpu* mpus[] = {&v800, &rl78, &rx};
    struct Case {
        const char *first, *second;
        uint32_t flag;
        int same[3];  // RH850, RL78, RX; -1: not the point of the row
    } cases[] = {
        {"mov.l -4[r1], r2", "mov.l -8[r1], r2", 0, {1, -1, 0}},
        {"mov.l -4[r1], r2", "mov.l -8[r1], r2", 1, {0, -1, 0}},
        {"mov r1, r2 ; a", "mov r1, r2 ; b", 0, {1, 0, 1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i) {
            if (c.same[i] < 0) continue;
            SCOPED_TRACE(std::string(mpus[i]->GetCpuName()) + ": " + c.first + " / " + c.second);
            auto* family = dynamic_cast<Mpu_Generic*>(mpus[i]);
            ASSERT_NE(family, nullptr);
            EXPECT_EQ(family->CompareOperands(c.first, c.second, c.flag), c.same[i] == 1);
        }
    const char* names[] = {"RH850", "RL78", "RX"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(mpus[i]->GetCpuName(), names[i]);
        // The text starts non-empty so that the check proves the call itself moved it to an empty
        // string.
        const char* text = "x";
        EXPECT_FALSE(mpus[i]->GetCommentStart(text));
        EXPECT_STREQ(text, "");
    }
}

}  // namespace
