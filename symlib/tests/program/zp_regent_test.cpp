/*
 * Checks, for 32 and 64 bits, that regent does arithmetic only on a known value, which wraps at
 * the width of its type, while an unknown one stays unknown and reads as 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "zp_obj_module_format.h"

namespace {

template <class T>
class RegentTest : public ::testing::Test {};
using Widths = ::testing::Types<uint32_t, uint64_t>;
TYPED_TEST_SUITE(RegentTest, Widths);

TYPED_TEST(RegentTest, UnknownStaysUnknown) {
    regent<TypeParam> r;
    EXPECT_EQ(r.IsKnown(), 0);
    r.Add(5);
    r.Sub(1);
    r.Or(0xF0);
    r.And(0x0F);
    EXPECT_EQ(r.IsKnown(), 0);
    EXPECT_EQ(r.Get(), 0u);
}

TYPED_TEST(RegentTest, ArithmeticWrapsAtTheWidth) {
    const TypeParam max = std::numeric_limits<TypeParam>::max();
    regent<TypeParam> r;
    r.Set(max);
    r.Add(1);
    // Get returns 0 for an unknown value as well, so only this flag shows that the wrapped 0 is
    // real.
    EXPECT_EQ(r.IsKnown(), 1);
    EXPECT_EQ(r.Get(), 0u);
    r.Sub(1);
    EXPECT_EQ(r.Get(), max);
    r.And(0xF0F0);
    EXPECT_EQ(r.Get(), 0xF0F0u);
    r.Or(0x0F0F);
    EXPECT_EQ(r.Get(), 0xFFFFu);
    r.Reset();
    EXPECT_EQ(r.IsKnown(), 0);
    EXPECT_EQ(r.Get(), 0u);
}

TEST(Regent32, SetAllOnesPlusOneIsKnownZero) {
    regent<uint32_t> r;
    r.Set(0xFFFFFFFFu);
    r.Add(1);
    EXPECT_EQ(r.Get(), 0u);
    EXPECT_EQ(r.IsKnown(), 1);
}

}  // namespace
