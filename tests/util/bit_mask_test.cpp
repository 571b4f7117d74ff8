#include "util/bit_mask.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarv {
namespace {

enum Sample : uint32_t { kLow = 01, kMiddle = 0400, kHigh = 0x80000000 };

TEST(BitMask, SwitchesOnlyTheNamedBits) {
    BitMask<Sample> mask;
    EXPECT_EQ(mask.value(), 0u);
    mask.set(kLow | kHigh);
    EXPECT_TRUE(mask.any(kLow));
    EXPECT_TRUE(mask.any(kMiddle | kHigh));
    EXPECT_FALSE(mask.any(kMiddle));
    mask.set(kLow, false);
    EXPECT_EQ(mask.value(), uint32_t{kHigh});
    mask.set(kMiddle, false);
    EXPECT_EQ(mask.value(), uint32_t{kHigh});
    mask.clear();
    EXPECT_FALSE(mask.any(~0u));
}

/// A resource's signed number gives its bits whole, the sign bit too, and the mask prints as that number.
TEST(BitMask, TakesAResourceOrANumberWhole) {
    struct Case {
        int32_t resource;
        uint32_t bits;
    };
    for (const Case c : {Case{0, 0}, Case{02400, 02400}, Case{-1, ~0u}, Case{INT32_MIN, kHigh}}) {
        BitMask<Sample> mask = kMiddle;
        mask.set_from_resource(c.resource);
        EXPECT_EQ(mask.value(), c.bits) << c.resource;
        char text[16];
        std::snprintf(text, sizeof text, "%#o", mask.value());
        char expected[16];
        std::snprintf(expected, sizeof expected, "%#o", c.bits);
        EXPECT_STREQ(text, expected);
    }
    BitMask<Sample> mask;
    mask = 040000u;
    const uint32_t word = mask;
    EXPECT_EQ(word & ~uint32_t{kMiddle}, 040000u);
}

TEST(BitMask, SetBitsLeavesTheOthersOfAPlainWord) {
    uint32_t word = 0x0F;
    set_bits(word, 0x30, true);
    EXPECT_EQ(word, 0x3Fu);
    set_bits(word, 0x11, false);
    EXPECT_EQ(word, 0x2Eu);
}

}  // namespace
}  // namespace tarv
