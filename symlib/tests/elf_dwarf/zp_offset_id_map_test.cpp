#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "zp_offset_id_map.h"

namespace {

// Every answer of the map against std::unordered_map over a run of sets and
// finds that crosses several growths, with offsets close together as a
// unit's entries are, far apart, 0, and the offset the map uses as its free mark.
TEST(OffsetIdMap, AnswersAsANodeMapDoesThroughItsGrowths) {
    ZpOffsetIdMap map;
    std::unordered_map<uint32_t, uint64_t> oracle;
    std::mt19937 random(7);
    auto check = [&](uint32_t offset) {
        const auto it = oracle.find(offset);
        const std::optional<uint64_t> got = map.Find(offset);
        ASSERT_EQ(got.has_value(), it != oracle.end()) << "offset " << offset;
        if (got) EXPECT_EQ(*got, it->second) << "offset " << offset;
    };
    for (uint32_t offset : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 11u}) check(offset);
    for (int i = 0; i < 60000; ++i) {
        const uint32_t offset = (i % 5 == 0)    ? random()
                                : (i % 97 == 0) ? 0xFFFFFFFFu
                                : (i % 89 == 0) ? 0u
                                                : static_cast<uint32_t>(0x0B + 7 * (random() % 40000));
        const uint64_t id = (uint64_t{random()} << 32) | random();
        map.Set(offset, id);
        oracle[offset] = id;
        check(offset);
        check(offset + 1);
        check(static_cast<uint32_t>(random()));
    }
    EXPECT_EQ(map.size(), oracle.size());
    for (const auto& [offset, id] : oracle) check(offset);

    map.Clear();
    EXPECT_EQ(map.size(), 0u);
    for (uint32_t offset : {0u, 0xFFFFFFFFu, 0x0Bu}) EXPECT_FALSE(map.Find(offset).has_value());
}

}  // namespace
