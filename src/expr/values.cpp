/*
 * Converts and compares the values of an expression and stores the strings it builds. A value is
 * an integer, a real or a view of text, and the conversions try the numbers first and take what
 * remains as text. Failures do not interrupt the evaluation: they set expr_err and yield 0.
 */
#include "expr/values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "util/numbers.h"
#include "util/strings.h"

namespace tarv::expr {

std::optional<double> as_number(const ExprValue& value) {
    if (const int32_t* integer = as_integer(value)) return *integer;
    if (const double* real = std::get_if<double>(&value)) return *real;
    return std::nullopt;
}

std::optional<std::string_view> as_text(const ExprValue& value) {
    if (const auto* text = std::get_if<std::string_view>(&value)) return up_to_nul(*text);
    return std::nullopt;
}

// A cast from outside the 32-bit range would be undefined, so such reals and NaN give INT32_MIN.
// 2147483647.9 still becomes 2147483647.
int32_t truncated(double real) {
    return real > INT32_MIN && real < INT32_MAX + 1.0 ? static_cast<int32_t>(real) : INT32_MIN;
}

int32_t to_integer(const ExprValue& value) {
    if (const std::optional<double> number = as_number(value)) return truncated(*number);
    // Text gives its leading digits, so "12abc" is 12 and "abc" is 0. Unlike a real, text that is
    // too large ends at the nearest limit.
    const long long leading = std::strtoll(std::string(*as_text(value)).c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(leading, INT32_MIN, INT32_MAX));
}

double to_real(const ExprValue& value) {
    const std::optional<double> number = as_number(value);
    return number ? *number : al_atof(*as_text(value));
}

std::string to_text(const ExprValue& value, int decimals) {
    if (const int32_t* integer = as_integer(value)) return std::to_string(*integer);
    if (const double* real = std::get_if<double>(&value)) return al_dtoa(*real, decimals);
    return std::string(*as_text(value));
}

// 1.0 and 1.0000005 are equal here, so equality does not carry over a chain of close values. NaN
// fails the test and stays unordered.
std::partial_ordering compare_numbers(double a, double b) {
    constexpr double kTolerance = 8.9991e-7;
    return std::fabs(a - b) < kTolerance ? std::partial_ordering::equivalent : a <=> b;
}

ExprValue failed_value() {
    expr_err() = kExpressionFailed;
    return 0;
}

ExprValue WorkArea::store(std::string_view first, std::string_view second) {
    // A chain of concatenations would otherwise need room in the square of its length.
    const bool extends_last =
        !second.empty() && first.size() <= used_ && first.data() == bytes_.data() + used_ - first.size();
    // If first is the last text stored, second is put right behind it: with 10 bytes used and
    // "abc" at 7, adding "de" gives 5 bytes from 7 and 12 used. Writing starts at used_ either
    // way, so earlier views stay valid.
    const size_t start = extends_last ? used_ - first.size() : used_;
    const size_t length = first.size() + second.size();
    // On overflow nothing is written and used_ stays as it was.
    if (length > bytes_.size() - start) {
        yy_log("String overflow in expression: value 0 assumed");
        return failed_value();
    }

    char* const text = bytes_.data() + start;
    if (!extends_last) std::ranges::copy(first, text);
    std::ranges::copy(second, text + first.size());
    used_ = start + length;
    return std::string_view(text, length);
}

}  // namespace tarv::expr
