#pragma once

// Doubles as the 4GL sees them. A double is trusted to about 14.45 significant digits, and rounding gives way by
// the digits that are not trusted, so that 2.675 rounds as it is written and not as it is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// Stands for 6 wherever decimals or digits are asked for.
constexpr int kDefaultDecimals = -1;

/// Accepts '.' or ',' as the point, and blanks around the number; 0 on any syntax error.
double al_atof(std::string_view text);

/// The shortest text with at most `decimals` places, without an exponent.
std::string al_dtoa(double value, int decimals = kDefaultDecimals);

struct NumberText {
    std::string text;  // without a sign
    bool negative;
};
/// The counterparts of %f, %e and %g. Ties round away from zero.
NumberText al_fcvt(double value, int decimals);
NumberText al_ecvt_fmt(double value, int decimals, char exponent_letter);
NumberText al_ecvt(double value, int digits, char exponent_letter);

/// Programs pass any number as the kind; one that is not named here drops the fraction as it stands.
enum class Rounding : int32_t { kTruncate = 0, kHalf = 1, kUp = 2 };

/// Nothing when the value has too few trusted digits for that many decimals.
std::optional<double> al_format_double(double value, int decimals, Rounding kind);
std::optional<double> al_round_type_float(double value, int decimals, Rounding kind);

/// As the two above, but a value that cannot be rounded is returned as it is.
double al_round_by_type(double value, int decimals, Rounding kind);
double al_round_by_type2(double value, int decimals, Rounding kind);
double al_round_dec(double value, int decimals);

/// To 7 significant digits.
double al_round_double(double value);

/// Both answer -1, 0 or 1.
int al_double_cmp(double a, double b, double tolerance);
int al_double_eq_prec(double a, double b);

/// The number of trusted decimal places: 14 below 1, negative for very large values.
int al_precision_digits(double value);

double al_pow10(int exponent);
double al_pow10_clamped(int exponent);
double al_pow2(int exponent);
/// Wraps like any 32-bit product; -1 for a negative exponent.
int32_t al_ipow(int32_t base, int32_t exponent);

/// How many digits after the point a number of this magnitude can hold.
int al_double_fraction_bits(double value);
int al_float_fraction_bits(double value);
double al_double_fraction_digits(double value);

}  // namespace tarv
