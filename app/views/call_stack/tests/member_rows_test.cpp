// Which members and elements a variable row gets, and the access kinds of
// edges and ranges, as tables of cases.
#include "views/call_stack/member_rows.h"

#include <gtest/gtest.h>

namespace {

using Indexes = std::vector<std::size_t>;

TEST(MemberRows, NarrowingToTheAccessedMembers) {
    constexpr std::uint32_t R = 0x80, W = 0x100;
    struct Case {
        const char* what;
        std::vector<MemberAccess> members;
        bool narrow;
        Indexes shown;
    };
    // Narrowing starts only when an instance member beyond offset 0 is accessed. Then every
    // accessed member stays, those at offset 0 and static ones included: in the case with a static
    // and an instance member, the write at 4 keeps indexes 1 and 2. An access at offset 0 or to a
    // static member does not narrow by itself, so all are shown.
    const Case cases[] = {
        {"only offset 0 read: all three", {{0, false, R}, {4, false, 0}, {8, false, 0}}, true, {0, 1, 2}},
        {"offset 8 read: that one", {{0, false, 0}, {4, false, 0}, {8, false, R}}, true, {2}},
        {"offsets 0 and 4 read: both", {{0, false, R}, {4, false, R}, {8, false, 0}}, true, {0, 1}},
        {"nothing accessed: all", {{0, false, 0}, {4, false, 0}}, true, {0, 1}},
        {"one member written", {{0, false, W}}, true, {0}},
        {"one member untouched", {{0, false, 0}}, true, {0}},
        {"only a static member accessed: all", {{0, false, 0}, {0x2000, true, R}}, true, {0, 1}},
        {"a static and an instance member off 0", {{0, false, 0}, {4, false, W}, {0x2000, true, R}}, true, {1, 2}},
        {"a union: every member at 0 accessed", {{0, false, W}, {0, false, W}}, true, {0, 1}},
        {"a plain view does not narrow", {{0, false, 0}, {8, false, R}}, false, {0, 1}},
        {"no members", {}, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MembersToInsert(c.members, c.narrow), c.shown) << c.what;
}

// Each element with an access bit is kept; when none has one, index 0 stands in, unless there are
// no elements at all.
TEST(MemberRows, AccessedElementsOrTheFirst) {
    EXPECT_EQ(ElementsToInsert({0, 0, 0, 0}), Indexes{0});
    EXPECT_EQ(ElementsToInsert({0, 0, 0x100, 0}), Indexes{2});
    EXPECT_EQ(ElementsToInsert({0x80, 0, 0x20, 0}), (Indexes{0, 2}));
    EXPECT_EQ(ElementsToInsert({}), Indexes{});
}

TEST(MemberRows, RangesOfMembers) {
    // For kind 12 the bits are rounded up to whole bytes, so 9 bits give 2 and 17 give 3, while 0
    // stays 0; the other kinds here keep their size.
    struct Case {
        unsigned kind;
        std::uint64_t size, bytes;
    };
    // Kind 12 is a bit-field member sized in bits.
    for (const Case& c : {Case{12, 3, 1}, Case{12, 9, 2}, Case{12, 8, 1}, Case{12, 16, 2}, Case{12, 17, 3},
                          Case{12, 0, 0}, Case{46, 9, 9}, Case{45, 4, 4}})
        EXPECT_EQ(MemberRangeBytes(c.kind, c.size), c.bytes) << c.kind << " " << c.size;
    // The 0x100 bit beside kind 35 does not change the answer.
    for (unsigned k : {8u, 35u, 38u, 41u, 44u, 47u, 0x100u | 35u}) EXPECT_TRUE(IsUnionSymbolKind(k)) << k;
    for (unsigned k : {33u, 34u, 36u, 45u, 46u, 12u}) EXPECT_FALSE(IsUnionSymbolKind(k)) << k;
}

TEST(MemberRows, EdgeKindsAsAccessKinds) {
    struct Case {
        std::uint32_t kinds;
        int access;
    };
    // Reads give 1, writes 2, both 3. The kinds that give 4 count only when neither is there: 0x20
    // with 0x100 is still 2.
    for (const Case& c : {Case{0, 0}, Case{0x80, 1}, Case{0x40000, 1}, Case{0x100, 2}, Case{0x80000, 2},
                          Case{0x80 | 0x80000, 3}, Case{0x40000 | 0x100, 3}, Case{0x20, 4}, Case{0x10000, 4},
                          Case{0x10, 4}, Case{0x20 | 0x100, 2}, Case{0x1, 0}})
        EXPECT_EQ(EdgeAccessKind(c.kinds), c.access) << std::hex << c.kinds;
}

}  // namespace
