#include "util/random.h"

#include <gmock/gmock.h>

#include <set>
#include <vector>

namespace tarv {
namespace {

std::vector<uint32_t> first_words(uint32_t seed, int count) {
    RandomGenerator generator;
    generator.random_seed(seed);
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) words.push_back(generator.random_bits32());
    return words;
}

TEST(Random, ASeedAlwaysGivesTheSameSequence) {
    // Enciphered passwords in stored files depend on these values: they must never change.
    EXPECT_THAT(first_words(1, 4), testing::ElementsAre(0x76dda331u, 0x013aab37u, 0x88a31c6bu, 0xfa4dda79u));
    EXPECT_EQ(first_words(77, 100), first_words(77, 100));
    EXPECT_NE(first_words(5, 4), first_words(37, 4));
    EXPECT_EQ(first_words(0, 1), first_words(0, 1));
}

TEST(Random, ValuesStayInTheirRanges) {
    RandomGenerator generator;
    generator.random_seed(12345);
    std::set<uint32_t> tens;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(generator.random_next(1), 0u);
        const uint32_t ten = generator.random_next(10);
        EXPECT_LT(ten, 10u);
        tens.insert(ten);
        // A bound beyond the 23 bits that each draw has must neither loop nor leave the range.
        EXPECT_LT(generator.random_next(200'000'000), 200'000'000u);
        EXPECT_LT(generator.random_bits23(), 1u << 23);
        const double uniform = generator.random_uniform();
        EXPECT_TRUE(uniform >= 0 && uniform < 1) << uniform;
        EXPECT_GE(generator.random_exponential(2), 0);
    }
    EXPECT_EQ(tens.size(), 10u);
    EXPECT_EQ(generator.random_next(0), 0u);
}

}  // namespace
}  // namespace tarv
