/*
 * Rounds, compares and scales floating-point numbers on the basis that a double has only some 14
 * digits worth trusting. al_precision_digits tells how many decimals that leaves for a value; what
 * remains after the wanted decimals selects a row of kThresholds, and round_to_whole uses that row
 * on the scaled value. The optional-returning functions refuse when too many decimals are asked
 * for, and their by_type wrappers then return the value unchanged. Powers of ten come from the
 * tables where these reach.
 */
#include "util/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarv {
namespace {

constexpr std::array kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
constexpr std::array kTenths{1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6, 1e-7,
                             1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14};

/// The fractions at which each kind of rounding moves away from zero.
struct Thresholds {
    // `half` lies below 0.5 and `truncate` below 1, so a fraction that fell slightly short in
    // binary still counts. The more digits to spare, the closer they get.
    double truncate, half, up;
};

/// By the number of trusted digits behind the last one kept.
constexpr std::array<Thresholds, 11> kThresholds{{
    {0.9, 0.49, 0.01},
    {0.99, 0.49, 0.01},
    {0.999, 0.499, 0.001},
    {0.9999, 0.499, 1e-4},
    {0.99999, 0.4999, 1e-5},
    {0.999999, 0.49999, 1e-6},
    {0.9999999, 0.499999, 1e-7},
    {0.99999999, 0.4999999, 1e-8},
    {0.999999999, 0.49999999, 1e-9},
    {0.9999999999, 0.499999999, 1e-10},
    {0.99999999999, 0.4999999999, 1e-11},
}};

// The thresholds are cast to Real so that a float is compared with floats. The step follows the
// sign: -2.5 rounded by half gives -3.
template <class Real>
Real round_to_whole(Real scaled, Rounding kind, const Thresholds& thresholds) {
    const Real whole = std::trunc(scaled);
    const Real fraction = std::abs(scaled - whole);
    const bool away = (kind == Rounding::kTruncate && fraction > static_cast<Real>(thresholds.truncate)) ||
                      (kind == Rounding::kHalf && fraction >= static_cast<Real>(thresholds.half)) ||
                      (kind == Rounding::kUp && fraction > static_cast<Real>(thresholds.up));
    return away ? whole + std::copysign(Real{1}, scaled) : whole;
}

int compare_within(double a, double b, double tolerance) {
    if (a - b >= tolerance) return 1;
    return b - a >= tolerance ? -1 : 0;
}

/// Within the range of normal numbers; infinities and NaNs lie one above it.
int binary_exponent(double value) {
    // The lower bound also catches zero, for which ilogb returns a huge negative number.
    return std::isfinite(value) ? std::max(std::ilogb(value), -1022) : 1024;
}

}  // namespace

// The result is 14 for 1 and 11 for 1234.5. Infinities and NaNs get a value so low that
// al_format_double refuses them at any number of decimals.
int al_precision_digits(double value) {
    const double magnitude = std::abs(value);
    if (magnitude < 1) return 14;
    if (!std::isfinite(magnitude)) return -300;
    return static_cast<int>(std::floor(14.45 - std::log10(magnitude)));
}

std::optional<double> al_format_double(double value, int decimals, Rounding kind) {
    decimals = std::max(decimals, 0);
    if (decimals > al_precision_digits(value)) return std::nullopt;
    // 1234.565 to two decimals has 11 - 2 = 9 digits to spare and uses row 9; larger surpluses
    // share the last row.
    const Thresholds& thresholds = kThresholds[std::min(al_precision_digits(value) - decimals, 10)];

    // Scaling in two steps decides the last bit of stored amounts.
    const double first = decimals < 10 ? 1 : 1e9;
    const double second = kPowersOfTen[decimals < 10 ? decimals : decimals - 9];
    return round_to_whole(value * first * second, kind, thresholds) / first / second;
}

std::optional<double> al_round_type_float(double value, int decimals, Rounding kind) {
    decimals = std::max(decimals, 0);
    const double whole_digits = std::abs(value) < 1 ? 0 : std::ceil(std::log10(std::abs(value)));
    const double spare = 6 - whole_digits - decimals;
    // Written as a negation so that NaN is refused as well. Passing it also proves that `spare`
    // and `decimals` are at most 6, within both tables.
    if (!(spare >= 0)) return std::nullopt;

    Thresholds thresholds = kThresholds[static_cast<size_t>(spare)];
    thresholds.up = std::max(thresholds.up, 1e-6);
    const double scale = kPowersOfTen[decimals];
    // Scaling is done in double, and the narrowing to float then absorbs its error. 12.345 to two
    // decimals has 2 digits to spare, becomes 1234.5 and rounds by half to 12.35.
    return round_to_whole(static_cast<float>(value * scale), kind, thresholds) / scale;
}

double al_round_by_type(double value, int decimals, Rounding kind) {
    return al_format_double(value, decimals, kind).value_or(value);
}

double al_round_by_type2(double value, int decimals, Rounding kind) {
    return al_round_type_float(value, decimals, kind).value_or(value);
}

double al_round_dec(double value, int decimals) {
    return al_round_by_type(value, decimals, Rounding::kHalf);
}

// Keeps seven significant digits: 123.456789 has 3 whole digits, is scaled by 1e4 to 1234567.89,
// and comes back as 123.4568.
double al_round_double(double value) {
    if (value == 0 || !std::isfinite(value)) return value;
    const double magnitude = std::abs(value);
    const int whole_digits = static_cast<int>(std::log10(magnitude)) + (magnitude >= 1);
    const double scale = al_pow10(7 - whole_digits);
    // The scale overflows for tiny values such as 1e-305, which are returned as they are.
    if (!std::isfinite(scale)) return value;
    return std::copysign(std::trunc(scale * magnitude + 0.5) / scale, value);
}

int al_double_cmp(double a, double b, double tolerance) {
    // The slightly smaller tolerance makes a difference of nominally the full tolerance count:
    // 0.03 - 0.02 comes out just under 0.01, yet compares as greater.
    return compare_within(a, b, 0.9999 * tolerance);
}

int al_double_eq_prec(double a, double b) {
    // No tolerance is above the first threshold or below the eighth, so most pairs need no logarithm.
    const double distance = std::abs(a - b);
    if (distance < kThresholds[7].up) return 0;
    if (distance >= kThresholds[0].up) return a > b ? 1 : -1;

    const int digits = std::min(al_precision_digits(a), al_precision_digits(b));
    // The larger magnitude decides: near 1e10 there are 4 trusted decimals and the tolerance is
    // 1e-5. Beyond 7 decimals it stays at 1e-8.
    return compare_within(a, b, kThresholds[digits < 0 || digits > 7 ? 7 : digits].up);
}

double al_pow10(int exponent) {
    if (exponent >= -14 && exponent <= 14) return exponent < 0 ? kTenths[-exponent] : kPowersOfTen[exponent];
    // Division and remainder both keep the sign, so -31 splits into -15 twice and -1. Exponents
    // out of range end in infinity or zero, and al_round_double relies on the infinity.
    const double root = al_pow10(exponent / 2);
    return root * root * al_pow10(exponent % 2);
}

double al_pow10_clamped(int exponent) {
    // These bounds keep the power finite and its reciprocal a normal number.
    const int magnitude = std::abs(std::clamp(exponent, -307, 308));
    constexpr std::array kSquares{1e11, 1e22, 1e44, 1e88, 1e176};
    double power = kPowersOfTen[magnitude % 11];
    for (size_t bit = 0; bit < kSquares.size(); ++bit) {
        // The exponent is split into elevens and a rest: 250 is 22 * 11 + 8, and the bits of 22
        // select 1e22, 1e44 and 1e176 to go with 1e8.
        if ((magnitude / 11) >> bit & 1) power *= kSquares[bit];
    }
    return exponent < 0 ? 1 / power : power;
}

double al_pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

// Squares and multiplies by the bits of the exponent: 3 to the 5th is 3 * 81. Unsigned arithmetic
// makes an overflow wrap around, where signed overflow would be undefined.
int32_t al_ipow(int32_t base, int32_t exponent) {
    if (exponent < 0) return -1;
    uint32_t power = 1;
    for (uint32_t square = base; exponent != 0; exponent >>= 1, square *= square) {
        if (exponent & 1) power *= square;
    }
    return static_cast<int32_t>(power);
}

// Gives 52 for 1.0 and 42 for 1024; from 2 to the 53rd on it is negative, as neighbouring doubles
// are then more than 1 apart.
int al_double_fraction_bits(double value) {
    return 52 - binary_exponent(value);
}

int al_float_fraction_bits(double value) {
    // The clamp applies the exponent range of a float, with 128 standing for what lies above it.
    return 23 - std::clamp(binary_exponent(value), -126, 128);
}

double al_double_fraction_digits(double value) {
    return al_double_fraction_bits(value) * std::log10(2.0);
}

}  // namespace tarv
