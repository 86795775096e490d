// RX analyser: calls and accesses attributed to nested inlined code, target
// rules, stack sizes, mapping symbols and the IAR underscore in Demangle.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_rx.h"
#include "support/mpu_v800_family_reader.h"

namespace {

// Three levels of code overlap here: 0x1020 to 0x102f lies in F, in node 6 and in node 9. Node 10
// covers address 0, which the target rules treat apart from other globals.
struct RXFixture : ::testing::Test {
    FamilyReader reader;
    RXFixture() {
        reader.machine = 173;
        reader.elfClass = 1;
        reader.AddNode(1, 14, 0x1000, 0x100);  // F
        reader.AddNode(2, 14, 0x2000, 0x100);  // G
        reader.AddNode(3, 19, 0x3000, 4);      // a global
        reader.AddNode(4, 18, 0x4000, 0x10);   // a notype label
        reader.AddNode(5, 14, 0x5000, 0x10);   // H
        reader.AddNode(6, 15, 0x1010, 0x30);   // inlined into F
        reader.AddNode(7, 15, 0x5800, 0x10);   // an inline function of its own
        reader.AddNode(9, 15, 0x1020, 0x10);   // inlined into 6
        reader.AddNode(10, 19, 0, 0x10);       // a global at address 0
    }
    // Node 6 fills 0x1010 up to 0x1040 of F, and node 9 fills 0x1020 up to 0x1030 of node 6. The
    // CALI row is the direct level and must precede the CAII row nested in it, or the nested one
    // is not used as a source.
    void NestedInlines() {
        reader.inlined[1] = {InlineRow(ZCK_CALI, 0x1010, 1, 0x1040, 6), InlineRow(ZCK_CAII, 0x1020, 6, 0x1030, 9)};
    }
};

// The innermost range holding the address becomes the source: 0x1024 gives node 9, 0x1014 node 6
// and 0x1050 F itself. A function row is written whenever the source changes.
TEST_F(RXFixture, NestedInlinedCodeIsTheSource) {
    NestedInlines();
    Open<Mpu_RX> mpu(&reader);
    // Here the STK opens the function: it brings in the inline rows that the calls after it are
    // matched against.
    mpu.Relate({{ZCK_STK, 0x1000, 8},
                {ZCK_CALL, 0x1024, 0x2000},
                {ZCK_CALL, 0x1014, 0x2000},
                {ZCK_CALL, 0x1050, 0x2000}});
    EXPECT_EQ(mpu.Store(), (std::vector<Row>{
                               FuncRow(reader, 1),
                               {ZCK_CALI, 0x1010, 1, 0x1040, 6},
                               {ZCK_CAII, 0x1020, 6, 0x1030, 9},
                               FuncRow(reader, 9),
                               {ZCK_CALL, 0x1024, 9, 0x2000, 2},
                               FuncRow(reader, 6),
                               {ZCK_CALL, 0x1014, 6, 0x2000, 2},
                               FuncRow(reader, 1),
                               {ZCK_CALL, 0x1050, 1, 0x2000, 2},
                           }));
}

// The ranges are used up as addresses advance. 0x1050 is past the ends 0x1030 and 0x1040, so both
// entries are gone, and the later call at 0x1024 is credited to F instead of node 9.
TEST_F(RXFixture, AnEntryIsGoneOnceAnAddressPastItIsSeen) {
    NestedInlines();
    Open<Mpu_RX> mpu(&reader);
    mpu.Relate({{ZCK_STK, 0x1000, 8}, {ZCK_CALL, 0x1050, 0x2000}, {ZCK_CALL, 0x1024, 0x2000}});
    const std::vector<Row> store = mpu.Store();
    // The size is asserted first because indexing past the end of the vector would be undefined.
    ASSERT_EQ(store.size(), 6u);
    EXPECT_EQ(store[4], (Row{ZCK_CALL, 0x1050, 1, 0x2000, 2}));
    EXPECT_EQ(store[5], (Row{ZCK_CALL, 0x1024, 1, 0x2000, 2}));
}

TEST_F(RXFixture, NestedRowWithoutADirectOneBeforeItIsLeftOut) {
    // The nested row comes before any direct one, so 0x1024 falls to F although it is inside
    // 0x1020 to 0x1030. The direct row after it still works, and 0x1044 gets node 6.
    reader.inlined[1] = {InlineRow(ZCK_CAII, 0x1020, 6, 0x1030, 9), InlineRow(ZCK_CALI, 0x1040, 1, 0x1080, 6)};
    Open<Mpu_RX> mpu(&reader);
    mpu.Relate({{ZCK_STK, 0x1000, 8}, {ZCK_CALL, 0x1024, 0x2000}, {ZCK_CALL, 0x1044, 0x2000}});
    const std::vector<Row> store = mpu.Store();
    ASSERT_EQ(store.size(), 7u);
    EXPECT_EQ(store[4], (Row{ZCK_CALL, 0x1024, 1, 0x2000, 2}));
    EXPECT_EQ(store[6], (Row{ZCK_CALL, 0x1044, 6, 0x2000, 2}));
}

// A call, or a REF to a function, must hit the first byte: 0x2000 is kept and 0x2004 dropped. A
// global may be hit anywhere inside, as at 0x3002, unless it starts at address 0. A notype label
// is accepted for REFT at its start but not for RED.
TEST_F(RXFixture, WhichTargetsEachKindAccepts) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint64_t to, toNode;  // toNode 0: dropped
    } cases[] = {
        {"CALB is a call", ZCK_CALB, 0x2000, 2},
        {"CALX", ZCK_CALX, 0x2000, 2},
        {"call into a function", ZCK_CALL, 0x2004, 0},
        {"REF to a function's first byte", ZCK_REF, 0x2000, 2},
        {"REF into a function", ZCK_REF, 0x2004, 0},
        {"REFT of a notype label's start", ZCK_REFT, 0x4000, 4},
        {"REF of a global", ZCK_REF, 0x3002, 3},
        {"REF of a global starting at 0", ZCK_REF, 0x4, 0},
        {"RED of a global starting at 0", ZCK_RED, 0x0, 0},
        {"RED of a notype label", ZCK_RED, 0x4000, 0},
        {"WRT of a global", ZCK_WRT, 0x3000, 3},
        {"REV is not interpreted", ZCK_REV, 0x3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open<Mpu_RX> mpu(&reader);
        // 0x1050 is outside node 6, so F is the only node that can be the source.
        mpu.Relate({{c.kind, 0x1050, c.to}});
        if (c.toNode == 0)
            EXPECT_TRUE(mpu.Store().empty());
        else
            EXPECT_EQ(mpu.Store(), (std::vector<Row>{FuncRow(reader, 1), {c.kind, 0x1050, 1, c.to, c.toNode}}));
    }
}

// Only a CALL adds 4 to the list size; CALX and CALB leave 10 as it is. IAR takes 4 off, giving 10
// with a call and 6 without.
TEST_F(RXFixture, StackSizes) {
    const ListingRelation stkF{ZCK_STK, 0x1000, 0x20};
    struct Case {
        const char* what;
        std::vector<ListingRelation> records;
        bool iar;
        int32_t expected;
    } cases[] = {
        {"a CALL inside", {{ZCK_CALL, 0x1010, 0x2000}, stkF}, false, 14},
        {"only a CALX", {{ZCK_CALX, 0x1010, 0x2000}, stkF}, false, 10},
        {"only a CALB", {{ZCK_CALB, 0x1010, 0x2000}, stkF}, false, 10},
        {"IAR with a call", {{ZCK_CALL, 0x1010, 0x2000}, stkF}, true, 10},
        {"IAR without one", {stkF}, true, 6},
    };
    reader.locListSize[1] = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.iar = c.iar;
        Open<Mpu_RX> mpu(&reader);
        mpu.Relate(c.records);
        mpu.Analysis();
        EXPECT_EQ(mpu.GetFuncStackSize(1), c.expected);
    }
    // With no list size left, the 0x20 of the STK record is used unchanged, which is 32.
    reader.locListSize.clear();
    Open<Mpu_RX> mpu(&reader);
    mpu.Relate({{ZCK_STK, 0x1000, 0x20}});
    mpu.Analysis();
    EXPECT_EQ(mpu.GetFuncStackSize(1), 32);
}

// Both nodes have rows waiting in the reader, but node 7 is an inline function and gets nothing
// beyond its function row.
TEST_F(RXFixture, OnlyFunctionsGetInlineRowsFromTheStackRecord) {
    const std::vector<Zp_CallInf> rows{InlineRow(ZCK_CALI, 0x5000, 5, 0x5008, 6)};
    reader.inlined[5] = rows;
    reader.inlined[7] = rows;
    Open<Mpu_RX> mpu(&reader);
    mpu.Relate({{ZCK_STK, 0x5000, 4}, {ZCK_STK, 0x5800, 4}});
    EXPECT_EQ(mpu.Store(), (std::vector<Row>{FuncRow(reader, 5), {ZCK_CALI, 0x5000, 5, 0x5008, 6}, FuncRow(reader, 7)}));
}

TEST(RXMapping, SymbolNames) {
    FamilyReader reader;
    reader.machine = 173;
    Mpu_RX mpu(&reader);
    struct Case {
        const char* name;
        bool mapping;
    } cases[] = {{"$c", true},    {"$d", true},     {"$c.x", true},  {"$d.8", true},
                 {"$d.16", true}, {"$d.32x", true}, {"$d.64", true}, {"$d.4", false},
                 {"$x", false},   {"$cx", false},   {"c", false},    {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // The kind must still be 0 after accepted names too, since this analyser reports a mapping
        // symbol without setting its kind.
        int32_t kind = 0;
        EXPECT_EQ(mpu.IsMappingSymbol(Elf64_Sym{}, c.name, kind), c.mapping);
        EXPECT_EQ(kind, 0);
    }
}

// Under IAR one leading underscore is removed before the demangler is asked. If the demangler has
// nothing, the shortened name is returned, but a name that had no underscore gives null.
TEST(RXDemangle, IarUnderscore) {
    struct Case {
        const char* what;
        bool iar;
        bool demangler;  // whether "main" demangles
        const char* name;
        std::string expected;  // "(null)" for none
        std::string asked;
    } cases[] = {
        {"IAR, demangled", true, true, "_main", "main(void)", "main"},
        {"IAR, nothing from the demangler", true, false, "_main", "main", "main"},
        {"IAR, no underscore", true, true, "main", "main(void)", "main"},
        {"IAR, no underscore, nothing", true, false, "main", "(null)", "main"},
        {"not IAR", false, true, "_main", "whole", "_main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyReader reader;
        reader.machine = 173;
        reader.iar = c.iar;
        if (c.demangler) reader.demangled["main"] = "main(void)";
        // The full name is always known to the demangler, so asking with the underscore still on
        // would return "whole" and fail the IAR cases.
        reader.demangled["_main"] = "whole";
        Mpu_RX mpu(&reader);
        const char* result = mpu.Demangle(c.name);
        // A std::string must not be built from a null pointer, hence the "(null)" text.
        EXPECT_EQ(result ? std::string(result) : "(null)", c.expected);
        // The whole list is compared, which also proves that the demangler was asked exactly once.
        EXPECT_EQ(reader.demangleAsked, std::vector<std::string>{c.asked});
    }
}

}  // namespace
