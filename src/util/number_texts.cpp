/*
 * Turns doubles into decimal text and text into doubles. On the way out, expand gets the digits of
 * the magnitude as a Decimal, round_to rounds them in decimal, and plain_form or exponent_form
 * lays them out. The sign travels apart from the digits: al_dtoa puts it into the text, while the
 * functions that return a NumberText hand it over beside the text. al_atof goes the other way,
 * cutting pieces off the front of a view until nothing may be left.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kMostDigits = 320;
constexpr size_t kGroup = 9;  // digits that an integer holds exactly

/// The number 0.DIGITS times ten to the power `point`.
struct Decimal {
    // 12.5 is "125" with point 2, and 0.05 is "5" with point -1. Trailing zeros can go without
    // touching the point.
    std::string digits;
    int point;

    bool is_zero() const { return digits.find_first_not_of('0') == digits.npos; }
    void drop_trailing_zeros() { digits.resize(trim_right(digits, "0").size()); }

    // "25" cut to one digit stays 2 and "35" becomes 4. With no digit kept, a tie goes down, as
    // zero is even.
    bool rounds_up(int count) const {
        const auto at = static_cast<size_t>(count);
        if (at >= digits.size() || digits[at] != '5') return at < digits.size() && digits[at] > '5';
        const bool tie = digits.find_first_not_of('0', at + 1) == std::string::npos;
        return !tie || (at > 0 && (digits[at - 1] - '0') % 2 == 1);
    }

    /// Keeps `count` digits, rounded to the nearest as the C library's conversions round: an exact tie goes to the
    /// even digit. A carry out of the first digit adds one more.
    void round_to(int count) {
        // Decided before the digits are cut off. A negative count lies below half of the last
        // place and leaves no digits, which is_zero takes as zero.
        const bool up = count >= 0 && rounds_up(count);
        digits.resize(std::max(count, 0));
        if (!up) return;
        for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
            if (++*digit <= '9') return;
            *digit = '0';
        }
        // 0.996 to two digits: 99 carries to 00, and the new first digit makes it "100" with point
        // 1, which is 1.00. When no digit was kept, 0.006 to two decimals becomes "1" with point
        // -1, which is 0.01.
        digits.insert(0, 1, '1');
        ++point;
    }
};

/// With enough digits beyond `wanted` that only an exact tie looks like one.
Decimal expand(double magnitude, int wanted) {
    constexpr int kGuardDigits = 20;
    char text[kMostDigits + kGuardDigits + 16];
    const char* end =
        std::to_chars(text, std::end(text), magnitude, std::chars_format::scientific, wanted + kGuardDigits).ptr;
    const std::string_view written(text, end);
    const size_t letter = written.rfind('e');
    const int exponent = *parse_integer<int>(trim_left(written.substr(letter + 1), "+"));
    // Copies the first digit over the decimal point, so that the digits are contiguous from
    // position 1. 12.5 is written as 1.25...e+01 and yields "125..." with point 2.
    text[1] = text[0];
    return {std::string(written.substr(1, letter - 1)), exponent + 1};
}

Decimal fixed_digits(double magnitude, int decimals) {
    Decimal number = expand(magnitude, magnitude < 1e15 ? 16 : kMostDigits);
    number.round_to(number.point + decimals);
    // Rounding can leave an empty string; this restores the decimals, so 0.0001 to two of them
    // prints as 0.00.
    if (number.is_zero()) return {std::string(decimals, '0'), 0};
    return number;
}

Decimal significant_digits(double magnitude, int count) {
    count = std::clamp(count, 1, kMostDigits);
    Decimal number = expand(magnitude, count);
    number.round_to(count);
    // A carry leaves one digit too many, a zero: 9.99 to two digits is "100" and becomes "10",
    // with the point already moved.
    number.digits.resize(count);
    return number;
}

// Up to six decimals are granted below 1e9; beyond that the precision of a double limits them.
// 1234.5 gets at most 11 decimals, and 1e12 gets 2.
int trusted_decimals(double magnitude, int decimals) {
    if (decimals == kDefaultDecimals) decimals = 6;
    if (decimals > 6 || magnitude >= 1e9) decimals = std::min(decimals, al_precision_digits(magnitude));
    return std::max(decimals, 0);
}

std::string plain_form(const Decimal& number) {
    const size_t whole = std::max(number.point, 0);
    std::string text = whole == 0 ? "0" : padded(number.digits, whole, '0');
    if (number.digits.size() > whole) {
        // A negative point stands for zeros ahead of the first digit: "5" with point -1 gives
        // 0.05.
        text.append(1, '.').append(std::max(-number.point, 0), '0').append(number.digits, whole);
    }
    return text;
}

std::string exponent_form(const Decimal& number, char letter) {
    // Point 1 leaves one digit before the decimal point, which is why the exponent is one less
    // than the real point: 12.5 gives 1.25e+01.
    return plain_form({number.digits, 1}) + formatted("%c%+03d", letter, number.point - 1);
}

NumberText not_finite(double value) {
    return {std::isnan(value) ? "nan" : "inf", value < 0};
}

std::string_view take_digits(std::string_view& text) {
    const std::string_view digits = text.substr(0, text.find_first_not_of("0123456789"));
    text.remove_prefix(digits.size());
    return digits;
}

bool take_one_of(std::string_view& text, std::string_view characters) {
    if (text.empty() || characters.find(text.front()) == characters.npos) return false;
    text.remove_prefix(1);
    return true;
}

double whole_value(std::string_view digits) {
    double value = 0;
    for (size_t at = 0; at < digits.size(); at += kGroup) {
        const std::string_view group = digits.substr(at, kGroup);
        // The last group may be shorter, so the shift follows its size: 12345678901 is 123456789 *
        // 100 + 1.
        value = value * al_pow10(static_cast<int>(group.size())) + *parse_integer<int32_t>(group);
    }
    return value;
}

double fraction_value(std::string_view digits) {
    double value = 0, scale = 1;
    for (size_t at = 0; at < digits.size(); at += kGroup) {
        const std::string_view group = digits.substr(at, kGroup);
        scale *= al_pow10(static_cast<int>(group.size()));
        value += *parse_integer<int32_t>(group) / scale;
    }
    return value;
}

}  // namespace

// Accepts a comma as the decimal point, not as a separator of thousands: "1,234.5" leaves ".5"
// over and gives 0. An exponent above 300 also gives 0.
double al_atof(std::string_view text) {
    constexpr int kLargestExponent = 300;
    text = trim(up_to_nul(text), " ");
    const bool negative = text.starts_with('-');
    take_one_of(text, "+-");

    double value = whole_value(take_digits(text));
    if (take_one_of(text, ".,")) value += fraction_value(take_digits(text));
    if (take_one_of(text, "eE")) {
        const bool smaller = text.starts_with('-');
        take_one_of(text, "+-");
        const auto exponent = parse_integer<int>(take_digits(text));
        if (!exponent || *exponent > kLargestExponent) return 0;
        value = smaller ? value / al_pow10(*exponent) : value * al_pow10(*exponent);
    }
    if (!text.empty()) return 0;
    return negative ? -value : value;
}

std::string al_dtoa(double value, int decimals) {
    const std::string sign = value < 0 ? "-" : "";
    if (!std::isfinite(value)) return sign + not_finite(value).text;

    // The small addend lifts values stored just below a tie: 2.675 is held as 2.67499..., and
    // still gives 2.68 at two decimals.
    const double magnitude = std::abs(value) + (decimals <= 6 ? 1e-9 : 0);
    Decimal number = fixed_digits(magnitude, trusted_decimals(magnitude, decimals));
    number.drop_trailing_zeros();
    // Returned without a sign, so -0.001 at two decimals is "0". Magnitudes below 1e-7 end here
    // too.
    if (number.digits.empty() || number.point < -6) return "0";
    return sign + plain_form(number);
}

// Unlike al_dtoa, this keeps trailing zeros and adds nothing before rounding. A negative value
// that rounds to zero loses its sign.
NumberText al_fcvt(double value, int decimals) {
    if (!std::isfinite(value)) return not_finite(value);
    const Decimal number = fixed_digits(std::abs(value), trusted_decimals(std::abs(value), decimals));
    return {plain_form(number), value < 0 && !number.is_zero()};
}

NumberText al_ecvt_fmt(double value, int decimals, char exponent_letter) {
    if (!std::isfinite(value)) return not_finite(value);
    // One digit stands before the point, hence the extra one; the limit is applied first so that
    // the addition cannot overflow.
    const int count = decimals == kDefaultDecimals ? 7 : std::min(decimals, kMostDigits) + 1;
    return {exponent_form(significant_digits(std::abs(value), count), exponent_letter), value < 0};
}

NumberText al_ecvt(double value, int digits, char exponent_letter) {
    if (!std::isfinite(value)) return not_finite(value);
    if (digits == kDefaultDecimals) digits = 6;
    Decimal number = significant_digits(std::abs(value), digits);
    number.drop_trailing_zeros();
    // With six digits, 123456 stays plain and 1234567 becomes 1.23457e+06; on the small side,
    // 0.00001 is still plain and 0.000001 is not.
    const bool plain = number.point >= -4 && number.point <= std::max(digits, 1);
    return {plain ? plain_form(number) : exponent_form(number, exponent_letter), value < 0};
}

}  // namespace tarv
