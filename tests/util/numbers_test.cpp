/*
 * Checks how numbers are read, written, rounded and compared when only the digits that a double
 * can be trusted with should count. Two families stand side by side: the conversions that must
 * agree with the C library digit for digit, and the roundings that treat a value as the decimal
 * number it was written as. The tests pin down where the two differ.
 */
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace tarv {
namespace {

TEST(Numbers, AreReadWithEitherPointAndFaultsGiveZero) {
    // A comma works as the decimal point and blanks around the number are skipped. Anything left
    // over gives 0, and so does 1e301, although a double could hold it.
    const std::pair<const char*, double> cases[] = {
        {"  -1,5e2 ", -150}, {".25", 0.25}, {"12345678901.5", 12345678901.5}, {"0.1", 0.1}, {"1.5x", 0}, {"1e301", 0},
        {"1e", 0},           {"", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(al_atof(text), value) << text;
}

TEST(Numbers, AreWrittenWithTheirTrustedDigits) {
    // Zeros at the end are dropped, halves go away from zero, and a value that rounds to zero
    // loses its sign. One third stops after 14 digits although 20 are asked for.
    const std::tuple<double, int, const char*> cases[] = {{0.1, 2, "0.1"},
                                                          {100, -1, "100"},
                                                          {-1e-7, 8, "-0.0000001"},
                                                          {1e-8, 8, "0"},
                                                          {-2.5, 0, "-3"},
                                                          {0.9999999, 3, "1"},
                                                          {-0.001, 2, "0"},
                                                          {1.0 / 3, 20, "0.33333333333333"},
                                                          {1e20, 2, "100000000000000000000"},
                                                          {0.6, 0, "1"}};
    for (const auto& [value, decimals, text] : cases) EXPECT_EQ(al_dtoa(value, decimals), text);
    EXPECT_EQ(al_dtoa(std::numeric_limits<double>::max()).size(), 309u);

    // The C library is the judge of the digits, ties included.
    const std::pair<double, int> conversions[] = {{0.5625, 3}, {0.125, 2},     {0.375, 2}, {2.5, 0},
                                                  {0.5, 0},    {1.5, 0},       {2.675, 2}, {0.1, 2},
                                                  {1e-3, 2},   {1234.5678, 3}, {9.995, 2}, {0.0625, 3}};
    // These conversions round the exact binary value and take ties to the even digit: 0.125 gives
    // 0.12, and 2.5 gives 2, where al_dtoa goes to 3.
    for (const auto& [value, decimals] : conversions) {
        char fixed[64], exponent[64];
        std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
        std::snprintf(exponent, sizeof exponent, "%.*e", decimals, value);
        EXPECT_EQ(al_fcvt(value, decimals).text, fixed) << value;
        EXPECT_EQ(al_ecvt_fmt(value, decimals, 'e').text, exponent) << value;
    }
    EXPECT_EQ(al_fcvt(0.004, 3).text, "0.004");
    // The C library would print -0.00 here; this conversion drops the sign once all digits are
    // zero.
    EXPECT_EQ(al_fcvt(-0.001, 2).text, "0.00");
    EXPECT_FALSE(al_fcvt(-0.001, 2).negative);
    // Rounding 9.9996 to three decimals carries into a new digit, which has to move the exponent
    // from 2 to 3.
    EXPECT_EQ(al_ecvt_fmt(999.96, 3, 'E').text, "1.000E+03");
    EXPECT_EQ(al_ecvt_fmt(0, 1, 'e').text, "0.0e+00");
    EXPECT_EQ(al_ecvt(1e-6, 6, 'e').text, "1e-06");
    // The change to an exponent comes one power later than with %g, which would already write
    // 1e-05.
    EXPECT_EQ(al_ecvt(1e-5, 6, 'e').text, "0.00001");
    EXPECT_EQ(al_ecvt(1e7, 6, 'e').text, "1e+07");
    EXPECT_EQ(al_ecvt(0, 6, 'e').text, "0");
}

TEST(Numbers, RoundAsTheyAreWritten) {
    // The double nearest to 2.675 lies slightly below it, yet the result is that of the written
    // number.
    EXPECT_EQ(al_round_dec(2.675, 2), 2.68);
    EXPECT_EQ(al_round_dec(-1.005, 2), -1.01);
    // A distance of 1e-13 from a whole number counts as noise, so neither truncating nor rounding
    // up moves away from 3; 3.001 is really above it.
    EXPECT_EQ(al_round_by_type(2.9999999999999, 0, Rounding::kTruncate), 3);
    EXPECT_EQ(al_round_by_type(3.0000000000001, 0, Rounding::kUp), 3);
    EXPECT_EQ(al_round_by_type(3.001, 0, Rounding::kUp), 4);
    EXPECT_EQ(al_round_by_type2(2.675f, 2, Rounding::kHalf), 2.68);
    EXPECT_FALSE(al_format_double(1e15, 2, Rounding::kHalf));
    // Seven significant digits are kept.
    EXPECT_EQ(al_round_double(123456789), 123456800);
}

TEST(Numbers, CompareAtTheirTrustedPrecision) {
    EXPECT_EQ(al_double_eq_prec(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(al_double_eq_prec(1, 1.0000001), -1);
    // The first value differs from 1e12 by too little for the digits trusted at that size; ten
    // times as much counts.
    EXPECT_EQ(al_double_eq_prec(1e12 + 0.0005, 1e12), 0);
    EXPECT_EQ(al_double_eq_prec(1e12 + 0.005, 1e12), 1);
}

TEST(Numbers, PowersAndTheDigitsAValueCanHold) {
    EXPECT_EQ(al_pow10(-3), 1e-3);
    EXPECT_EQ(al_pow10(21), 1e21);
    EXPECT_DOUBLE_EQ(al_pow10(-17), 1e-17);
    EXPECT_EQ(al_pow10_clamped(400), al_pow10_clamped(308));
    EXPECT_DOUBLE_EQ(al_pow10_clamped(308), 1e308);
    EXPECT_DOUBLE_EQ(al_pow10_clamped(-45), 1e-45);
    EXPECT_EQ(al_pow2(-2), 0.25);
    EXPECT_EQ(al_ipow(3, 4), 81);
    EXPECT_EQ(al_ipow(2, -1), -1);
    EXPECT_EQ(al_ipow(2, 31), INT32_MIN);

    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The bits after the point are 52, or 23 for a float, less the binary exponent: 0.5 has
    // exponent -1 and gives 53 and 24. Zero and tiny values stop at 1074 and 149; for a float,
    // 1e300 stops at exponent 128, which gives -105.
    const std::tuple<double, int, int> bits[] = {{0, 1074, 149},          {1, 52, 23},
                                                 {0.5, 53, 24},           {1e-310, 1074, 149},
                                                 {1e300, 52 - 996, -105}, {kInfinity, -972, -105}};
    for (const auto& [value, of_double, of_float] : bits) {
        EXPECT_EQ(al_double_fraction_bits(value), of_double) << value;
        EXPECT_EQ(al_float_fraction_bits(value), of_float) << value;
    }
    EXPECT_DOUBLE_EQ(al_double_fraction_digits(1), 52 * std::log10(2.0));

    EXPECT_EQ(al_precision_digits(0.5), 14);
    // Three more digits before the point than in 1 to 9 leave three fewer behind it.
    EXPECT_EQ(al_precision_digits(-1000), 11);
    // In binary, 1 - 0.95 comes out slightly above 0.05, so the tolerance does not cover it.
    EXPECT_EQ(al_double_cmp(1, 0.95, 0.05), 1);
    EXPECT_EQ(al_double_cmp(0.96, 1, 0.05), 0);
    EXPECT_EQ(al_round_double(-0.000123456789), -0.0001234568);
    EXPECT_FALSE(al_round_type_float(12345.6, 2, Rounding::kHalf));
    EXPECT_EQ(al_round_by_type2(12345.6, 2, Rounding::kHalf), 12345.6);
    EXPECT_EQ(al_round_by_type(2.5, 0, static_cast<Rounding>(7)), 2);
}

}  // namespace
}  // namespace tarv
