#include "util/exact_divisor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarv {
namespace {

/// The machine's own division is the judge, for odd, even and power-of-two divisors, around their multiples and at
/// the ends of the range.
TEST(ExactDivisor, AgreesWithDivisionOnEveryNumberNearAMultiple) {
    for (const uint64_t divisor : {1ULL, 2ULL, 3ULL, 5ULL, 8ULL, 9ULL, 12ULL, 49ULL, 64ULL, 100ULL, 4097ULL,
                                   0x7fffffffULL, 0xffffffffffffffffULL}) {
        const ExactDivisor exact(divisor);
        const auto check = [&](uint64_t number) {
            const std::optional<uint64_t> quotient = exact.quotient(number);
            if (number % divisor == 0) {
                ASSERT_TRUE(quotient) << number << " / " << divisor;
                EXPECT_EQ(*quotient, number / divisor) << number << " / " << divisor;
            } else {
                EXPECT_FALSE(quotient) << number << " / " << divisor;
            }
        };
        for (uint64_t multiple = 0; multiple < 3000; ++multiple) {
            const uint64_t base = multiple * divisor;
            if (divisor != 0 && base / divisor != multiple) break;  // past the range
            for (const uint64_t near : {base - 1, base, base + 1, base + divisor / 2}) check(near);
        }
        for (const uint64_t number : {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX / 2, UINT64_MAX / divisor * divisor})
            check(number);
    }
}

}  // namespace
}  // namespace tarv
