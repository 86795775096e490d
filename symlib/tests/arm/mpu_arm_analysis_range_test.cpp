// The mapping-range cursor and the checked relation record that the ARM and
// AArch64 analysers share.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_arm/arm_code_range.h"
#include "zp_kind.h"

namespace {

// Checks how a cursor moves through a list of mapping records sorted by address, and which
// relation rows are stored. List turns short (kind, address) pairs into the list type the seeks
// take. The seek tests compare the cursor's two indexes with hand-worked tables and with a plain
// linear walk, and since a cursor carries its position from one seek to the next, the order of
// seeks is part of each expectation. The last test adds one relation per fresh analyser and looks
// at the row that remains.
ZpMappingSymList List(std::vector<std::pair<int32_t, uint64_t>> records) {
    ZpMappingSymList list;
    for (auto [kind, address] : records) list.push_back(CodeMapInf{kind, address});
    return list;
}

struct Seek {
    uint64_t address;
    bool found;
    size_t current;  // checked only when found
    // Index of the first record whose address differs from the current start, or the list size for
    // the last range: starts 0x100, 0x100, 0x108 give 2 for the first range.
    size_t next;
};

// The rows of a walk depend on each other: the same address can succeed in one row and fail in the
// next, so rows can't be reordered or removed alone.
struct SeekCase {
    const char* name;
    std::vector<std::pair<int32_t, uint64_t>> list;
    std::vector<Seek> walk;  // one cursor, seeks in order
};

TEST(MpuArmCodeRange, WalksForwardOverTheRanges) {
    const std::vector<SeekCase> cases = {
        // A walk seeks again only when the current range no longer holds
        // the address: each seek starts after the previous range.
        {"single range is open-ended", {{1, 0x100}}, {{0x5000, true, 0, 1}, {0x5000, false, 0, 0}}},
        {"rising addresses",
         {{1, 0x100}, {2, 0x110}, {0, 0x118}},
         {{0x100, true, 0, 1}, {0x110, true, 1, 2}, {0x200, true, 2, 3}}},
        {"ranges skipped by a jump", {{1, 0x100}, {2, 0x110}, {0, 0x118}}, {{0x118, true, 2, 3}}},
        // Equal starts: the first record of the address is the range; the
        // later one is stepped over.
        {"equal starts", {{0, 0x100}, {1, 0x100}, {2, 0x108}}, {{0x104, true, 0, 2}, {0x108, true, 2, 3}}},
        // Below the first range the walk ends in the last range; asking
        // again from there fails.
        {"address below the list", {{1, 0x100}, {2, 0x110}}, {{0x80, true, 1, 2}, {0x80, false, 0, 0}}},
        {"no going back", {{1, 0x100}, {2, 0x110}, {1, 0x120}}, {{0x114, true, 1, 2}, {0x104, true, 2, 3},
                                                                  {0x104, false, 0, 0}}},
        {"empty list", {}, {{0x100, false, 0, 0}}},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ZpMappingSymList list = List(c.list);
        CodeRangeCursor cursor;
        for (const Seek& s : c.walk) {
            SCOPED_TRACE(s.address);
            EXPECT_EQ(SeekCodeRange(&list, s.address, cursor), s.found);
            // After a failed seek the indexes are not compared; the zeros in those rows are
            // fillers.
            if (!s.found) continue;
            EXPECT_EQ(cursor.current, s.current);
            EXPECT_EQ(cursor.next, s.next);
        }
    }
}

// A new walk stops where stepping from the first range would: checked on
// every address around lists with repeated starts.
TEST(MpuArmCodeRange, NewWalkMatchesAStepWalkFromTheFirstRange) {
    // The reference answer, one record at a time. An address below the list fits no range and runs
    // on to the last: for starts 0x100, 0x104, 0x108, 0x10c, 0x10c, address 0xf8 stops at current
    // 3, next 5.
    auto stepWalk = [](const ZpMappingSymList& list, uint64_t address, CodeRangeCursor& cursor) {
        cursor = CodeRangeCursor{0, 0, true};
        for (; cursor.current < list.size(); ++cursor.current) {
            size_t next = cursor.current + 1;
            while (next < list.size() && list[next].address == list[cursor.current].address) ++next;
            cursor.next = next;
            // Has to come before the address test: it keeps list[next] in bounds and makes the
            // last range accept every address that reaches it, even a lower one.
            if (next == list.size()) return true;
            if (list[cursor.current].address <= address && address < list[next].address) return true;
        }
        // Reached for an empty list alone, since any other list returns at its last range.
        cursor.next = list.size();
        return false;
    };
    // Starts repeat at the front, in the middle and at the end, where skipping equal records could
    // pick a different index.
    const std::vector<std::vector<std::pair<int32_t, uint64_t>>> lists = {
        {{1, 0x100}},
        {{1, 0x100}, {1, 0x100}},
        {{0, 0x100}, {1, 0x100}, {2, 0x108}, {0, 0x10c}, {1, 0x10c}, {2, 0x10c}, {1, 0x120}},
        {{1, 0x100}, {2, 0x104}, {1, 0x108}, {2, 0x10c}, {2, 0x10c}},
    };
    for (const auto& records : lists) {
        const ZpMappingSymList list = List(records);
        for (uint64_t address = 0xf8; address < 0x130; ++address) {
            SCOPED_TRACE(address);
            // New cursors for each address, because a reused one would resume after its previous
            // range and no longer match a walk from the first.
            CodeRangeCursor fast, slow;
            ASSERT_EQ(SeekCodeRange(&list, address, fast), stepWalk(list, address, slow));
            EXPECT_EQ(fast.current, slow.current);
            EXPECT_EQ(fast.next, slow.next);
        }
    }
}

TEST(MpuArmCodeRange, NewWalkAndNullList) {
    CodeRangeCursor cursor;
    EXPECT_FALSE(SeekCodeRange(nullptr, 0x100, cursor));
    const ZpMappingSymList list = List({{1, 0x100}, {2, 0x110}, {0, 0x118}});
    ASSERT_TRUE(SeekCodeRange(&list, 0x11c, cursor));
    EXPECT_EQ(cursor.current, 2u);
    // Without this the seek would resume after range 2, the last one, and fail.
    cursor.started = false;  // a new walk may go back
    ASSERT_TRUE(SeekCodeRange(&list, 0x104, cursor));
    EXPECT_EQ(cursor.current, 0u);
}

TEST(MpuArmCodeRange, RangeExtentAndHolding) {
    // The doubled start makes the first range cover records 0 and 1, so its end is 0x110 from
    // record 2, not the 0x100 of record 1.
    const ZpMappingSymList list = List({{1, 0x100}, {1, 0x100}, {2, 0x110}});
    CodeRangeCursor cursor;
    ASSERT_TRUE(SeekCodeRange(&list, 0x100, cursor));
    EXPECT_FALSE(CodeRangeIsLast(list, cursor));
    EXPECT_EQ(CodeRangeEnd(list, cursor, 0x999), 0x110u);
    EXPECT_TRUE(CodeRangeHolds(list, cursor, 0x10f));
    EXPECT_FALSE(CodeRangeHolds(list, cursor, 0x110));
    EXPECT_FALSE(CodeRangeHolds(list, cursor, 0xff));
    ASSERT_TRUE(SeekCodeRange(&list, 0x140, cursor));
    EXPECT_TRUE(CodeRangeIsLast(list, cursor));
    // The last range has no following record to end it, so the caller's fallback comes back; the
    // first range above ignored the same fallback.
    EXPECT_EQ(CodeRangeEnd(list, cursor, 0x999), 0x999u);
    EXPECT_TRUE(CodeRangeHolds(list, cursor, 0x5000));
}

class RecordingMpu : public Mpu {
public:
    using Mpu::Mpu;
    // Creates the store on first use and returns that same store afterwards, so rows added in
    // between are visible.
    ZpArray<Zp_CallInf>& Rows() {
        if (!m_pCallInf) m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
        return *m_pCallInf;
    }
};

// A call kind is dropped when its target node is a variable or field, while reads, writes and
// references to the same nodes stay. Target 0 is dropped for a call and for a read alike.
TEST(MpuArmCodeRange, CallsToDataAreDropped) {
    FakeReader reader;
    reader.machine = 40;
    const ZpSymNode function = reader.AddNode(1, ZK_FNC, 0x100, 0x40);
    reader.AddNode(2, ZK_FNC, 0x200, 0x10);
    reader.AddNode(3, ZK_GVR, 0x1000, 4);
    reader.AddNode(4, ZK_SFD, 0x1010, 4);   // folds to a field
    reader.AddNode(5, ZK_GCL, 0x1020, 8);   // a class-typed global folds to a variable
    reader.AddNode(6, ZK_UNK, 0x300, 0);

    struct Case {
        uint32_t kind;
        uint64_t target;
        bool kept;
    };
    const Case cases[] = {
        {ZCK_CALL, 2, true},  {ZCK_CALB, 2, true},  {ZCK_CALX, 2, true},  {ZCK_CALL, 3, false},
        {ZCK_CALB, 4, false}, {ZCK_CALX, 5, false}, {ZCK_CALL, 6, true},  {ZCK_RED, 3, true},
        {ZCK_WRT, 4, true},   {ZCK_REF, 5, true},   {ZCK_REFT, 3, true},  {ZCK_CALL, 0, false},
        {ZCK_RED, 0, false},  {ZCK_CALL, 99, true},  // unknown node: nothing says it is data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " target " << c.target);
        RecordingMpu mpu(&reader);
        // Called for its side effect: the store must exist before a row is added, as no analysis
        // runs here to make one.
        mpu.Rows();
        // The address 0x2000 lies in none of the nodes, so the outcome rests on the target id, and
        // a kept row must carry the address exactly as passed.
        AddCheckedCallInf(mpu, &reader, c.kind, 0x104, function, 0x2000, c.target, 24);
        ASSERT_EQ(mpu.Rows().GetSize(), c.kept ? 1 : 0);
        if (!c.kept) continue;
        const Zp_CallInf& row = mpu.Rows()[0];
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.from.address, 0x104u);
        EXPECT_EQ(row.fromNode, 1u);
        EXPECT_EQ(row.to.address, 0x2000u);
        EXPECT_EQ(row.toNode, c.target);
        EXPECT_EQ(row.stackDepth, 24u);
    }
}

}  // namespace
