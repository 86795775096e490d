// RL78 analyser: stack sizes closed at each STK record, data-access targets,
// calls moved to inlined code, and mapping symbols.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_rl78.h"
#include "support/mpu_v800_family_reader.h"

namespace {

// Nodes are found by address range, so the layout matters: 0x1010 to 0x103f lies both in F and in
// node 6, while 0x9000 lies in none.
struct RL78Fixture : ::testing::Test {
    FamilyReader reader;
    RL78Fixture() {
        reader.machine = 197;
        reader.elfClass = 1;
        reader.AddNode(1, 14, 0x1000, 0x100);  // F
        reader.AddNode(2, 14, 0x2000, 0x100);  // G
        reader.AddNode(3, 19, 0x3000, 4);      // a global
        reader.AddNode(4, 18, 0x4000, 0x10);   // a notype label
        reader.AddNode(5, 14, 0x5000, 0x10);   // H
        reader.AddNode(6, 15, 0x1010, 0x30);   // inlined into F
        reader.AddNode(7, 15, 0x5800, 0x10);   // an inline function of its own
        reader.AddNode(8, 16, 0x6000, 0x10);   // a code label
    }
};

// A call adds 4 to the list size, so 10 becomes 14. IAR takes 4 off: 10 gives 6 without a call and
// 10 again with one. A list size of 2 is not reduced, giving 2 or 6. Without a list size the
// dumper's figure stands as it is, 0x20 giving 32 even with a call pending.
TEST_F(RL78Fixture, StackSizes) {
    const ListingRelation stkF{ZCK_STK, 0x1000, 0x20}, callInF{ZCK_CALL, 0x1010, 0x2000};
    struct Case {
        const char* what;
        std::vector<ListingRelation> records;
        std::map<uint64_t, int32_t> locList;
        bool iar;
        // Only nodes named here are checked. With two functions, the call at 0x2010 is not
        // consumed when G falls back to 32, and it then raises F from 10 to 14.
        std::map<uint64_t, int32_t> expected;
    } cases[] = {
        {"list size alone", {stkF}, {{1, 10}}, false, {{1, 10}}},
        {"a call inside the function", {callInF, stkF}, {{1, 10}}, false, {{1, 14}}},
        {"IAR with a call", {callInF, stkF}, {{1, 10}}, true, {{1, 10}}},
        {"IAR without a call", {stkF}, {{1, 10}}, true, {{1, 6}}},
        {"IAR, list size 2", {stkF}, {{1, 2}}, true, {{1, 2}}},
        {"IAR, list size 2 and a call", {callInF, stkF}, {{1, 2}}, true, {{1, 6}}},
        {"a call before the function's start", {{ZCK_CALL, 0x800, 0x2000}, stkF}, {{1, 10}}, false, {{1, 10}}},
        {"CALX without target symbol", {{ZCK_CALX, 0x1010, 0x9000}, stkF}, {{1, 10}}, false, {{1, 14}}},
        {"the call is used up by the STK", {callInF, stkF, {ZCK_STK, 0x1000, 0}}, {{1, 10}}, false, {{1, 10}}},
        {"no list size: the dumper's, and the call survives",
         {{ZCK_CALL, 0x2010, 0x1000}, {ZCK_STK, 0x2000, 0x20}, stkF},
         {{1, 10}},
         false,
         {{2, 32}, {1, 14}}},
        {"no list size and no dumper size", {{ZCK_STK, 0x1000, 0}}, {}, false, {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.locListSize = c.locList;
        reader.iar = c.iar;
        // A new analyser for each case keeps a pending call or a stored size from carrying over.
        Open<Mpu_RL78> mpu(&reader);
        mpu.Relate(c.records);
        mpu.Analysis();
        for (const auto& [id, size] : c.expected) EXPECT_EQ(mpu.GetFuncStackSize(id), size) << "node " << id;
    }
}

// A data access is kept for a global or a notype label and dropped for a function. The target may
// lie inside its node: 0x3002 resolves to node 3, and the row still holds 0x3002.
TEST_F(RL78Fixture, DataAccessTargets) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint64_t to, toNode;  // toNode 0: dropped
    } cases[] = {
        {"REF to a function's first byte", ZCK_REF, 0x2000, 0},
        {"REFT into a function", ZCK_REFT, 0x2004, 0},
        {"REF of a global", ZCK_REF, 0x3000, 3},
        {"RED of a notype label", ZCK_RED, 0x4008, 4},
        {"RED of a function", ZCK_RED, 0x2000, 0},
        {"WRT inside a global", ZCK_WRT, 0x3002, 3},
        {"no target node", ZCK_WRT, 0x9000, 0},
        {"CALB is ignored", ZCK_CALB, 0x2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open<Mpu_RL78> mpu(&reader);
        // 0x1010 is also in node 6, but the reader has no inline rows for F here, so the source
        // stays node 1.
        mpu.Relate({{c.kind, 0x1010, c.to}});
        if (c.toNode == 0)
            EXPECT_TRUE(mpu.Store().empty());
        else
            EXPECT_EQ(mpu.Store(), (std::vector<Row>{FuncRow(reader, 1), {c.kind, 0x1010, 1, c.to, c.toNode}}));
    }
}

TEST_F(RL78Fixture, CallsInsideInlinedCodeNameIt) {
    // Node 6 fills 0x1010 up to 0x1040 of F, so the call at 0x1020 gets source 6 and the one at
    // 0x1050 keeps source 1.
    const Zp_CallInf inlineRow = InlineRow(ZCK_CALI, 0x1010, 1, 0x1040, 6);
    reader.inlined[1] = {inlineRow};
    Open<Mpu_RL78> mpu(&reader);
    // The STK comes last because it closes F: the calls already stored then get their inlined
    // source, and the inline row is appended after them.
    mpu.Relate({{ZCK_CALL, 0x1020, 0x2000}, {ZCK_CALL, 0x1050, 0x2000}, {ZCK_STK, 0x1000, 8}});
    EXPECT_EQ(mpu.Store(), (std::vector<Row>{
                               FuncRow(reader, 1),
                               {ZCK_CALL, 0x1020, 6, 0x2000, 2},
                               {ZCK_CALL, 0x1050, 1, 0x2000, 2},
                               {ZCK_CALI, 0x1010, 1, 0x1040, 6},
                           }));
    EXPECT_EQ(mpu.GetFuncStackSize(1), 8);
}

TEST_F(RL78Fixture, StackRecordOfAFunctionWithoutRelations) {
    // One row serves all cases and comes out unchanged even for node 7, still naming node 5.
    const Zp_CallInf inF = InlineRow(ZCK_CALI, 0x5000, 5, 0x5008, 6);
    struct Case {
        const char* what;
        uint64_t id;
        bool inlineRows;
    } cases[] = {{"function", 5, true}, {"inline function", 7, true}, {"code label", 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader is shared by the cases, so rows set for the previous id must go.
        reader.inlined.clear();
        reader.inlined[c.id] = {inF};
        Open<Mpu_RL78> mpu(&reader);
        // g's own relations come first; the STK then closes another function.
        mpu.Relate({{ZCK_CALL, 0x2010, 0x1000}, {ZCK_STK, reader.nodes.at(c.id).address, 4}});
        std::vector<Row> expected{FuncRow(reader, 2), {ZCK_CALL, 0x2010, 2, 0x1000, 1}, FuncRow(reader, c.id)};
        // The reader offers rows for the code label too, but only its function row is expected.
        if (c.inlineRows) expected.push_back({ZCK_CALI, 0x5000, 5, 0x5008, 6});
        // The call row stays g's: the marking covers only the closed function's rows.
        EXPECT_EQ(mpu.Store(), expected);
    }
}

TEST(RL78Mapping, SymbolNames) {
    FamilyReader reader;
    reader.machine = 197;
    Mpu_RL78 mpu(&reader);
    struct Case {
        const char* name;
        bool mapping;
        int32_t kind;
    } cases[] = {
        {"$c", true, 1},     {"$c.t", true, 1},   {"$d", true, 2},      {"$d.8", true, 3},
        {"$d.16x", true, 4}, {"$d.32", true, 5},  {"$d.64", false, 77}, {"$x", false, 77},
        {"$dx", false, 77},  {"c", false, 77},    {nullptr, false, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // None of the expected kinds of accepted names is 77, so a rejected name that still wrote
        // a kind would show.
        int32_t kind = 77;
        EXPECT_EQ(mpu.IsMappingSymbol(Elf64_Sym{}, c.name, kind), c.mapping);
        EXPECT_EQ(kind, c.kind);
    }
}

}  // namespace
