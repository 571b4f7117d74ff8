/*
 * Fits texts and numbers into a given number of bytes. The alignment functions differ in which
 * blanks they strip and where they put the text, and share one helper that cuts and pads. A number
 * is first reduced to its significant digits, then tried written out and, failing that, with an
 * exponent, losing digits until it fits. The multibyte functions shorten a text without splitting
 * a four-byte character.
 */
#include "table_tools/field_texts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/encoding.h"
#include "util/strings.h"

namespace tarv {
namespace {

std::string_view without_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text is cut before `left` is limited, so the subtraction cannot wrap and the result is
// exactly `width` bytes long.
std::string placed(std::string_view text, size_t width, size_t left) {
    std::string field(width, ' ');
    text = text.substr(0, width);
    left = std::min(left, width - text.size());
    field.replace(left, text.size(), text);
    return field;
}

/// The significant digits of `magnitude` without trailing zeros, and the position of the point after the first of
/// them, as the C library's ecvt gives them.
struct Digits {
    std::string digits;
    int point = 0;
};

// printf does the rounding: 1234.5 with a count of 6 prints as 1.23450e+03, giving the digits
// "12345" and the point 3 + 1 = 4. Zero ends with no digits and point 0.
Digits significant_digits(double magnitude, int count) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", std::max(count, 1) - 1, magnitude);
    const std::string_view written(text);
    const size_t exponent = written.find('e');
    Digits result;
    for (const char c : written.substr(0, exponent))
        if (c != '.') result.digits += c;
    result.point = std::atoi(text + exponent + 1) + 1;
    while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
    if (result.digits.empty()) result.point = 0;
    return result;
}

std::string without_trailing_fraction_zeros(std::string text) {
    // Without a point the zeros belong to the integer, and "100" must not become "1".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::optional<std::string> plain_form(double value, const Digits& digits, int room, size_t width) {
    const int integer_digits = std::max(digits.point, 0);
    const int shown = std::min(static_cast<int>(digits.digits.size()), room);
    // Drops one decimal at a time. With 123.456 and a width of 5, two decimals give "123.46",
    // which is too long, and one gives "123.5", which fits.
    for (int decimals = std::max(shown - integer_digits, 0); decimals >= 0; --decimals) {
        std::string text = without_trailing_fraction_zeros(formatted("%.*f", decimals, value));
        // A small negative value can round away: -0.04 with one decimal prints as "-0.0" and is
        // stripped to "-0".
        if (text == "-0") text = "0";
        if (text.size() <= width) return text;
    }
    return std::nullopt;
}

std::optional<std::string> exponent_form(double value, const Digits& digits, int room, size_t width) {
    // The point and an exponent such as "e+08" take five characters. In a width of 8 that leaves
    // three digits, so 123456789 becomes "1.23e+08"; a three-digit exponent costs a further digit.
    for (int shown = std::min(static_cast<int>(digits.digits.size()), room - 5); shown >= 1; --shown) {
        std::string text = formatted("%.*e", shown - 1, value);
        if (text.size() <= width) return text;
    }
    return std::nullopt;
}

}  // namespace

std::string reconfig_center_text(std::string_view text, size_t width) {
    text = without_blanks(text);
    // The comparison keeps the unsigned subtraction from wrapping for a text longer than the
    // field.
    return placed(text, width, text.size() < width ? (width - text.size()) / 2 : 0);
}

std::string reconfig_left_text(std::string_view text, size_t width) {
    return placed(without_blanks(text), width, 0);
}

std::string reconfig_right_text(std::string_view text, size_t width) {
    text = without_blanks(text);
    return placed(text, width, text.size() < width ? width - text.size() : 0);
}

std::string reconfig_trim_text(std::string_view text, size_t width) {
    // Leading blanks survive here, unlike in reconfig_left_text.
    return placed(text, width, 0);
}

std::string reconfig_align_text(std::string_view text, size_t width, char alignment) {
    switch (alignment) {
        case 'c': return reconfig_center_text(text, width);
        case 'l': return reconfig_left_text(text, width);
        case 'r': return reconfig_right_text(text, width);
        default: return reconfig_trim_text(text, width);
    }
}

std::optional<std::string> reconfig_format_real(double value, int digits, size_t width) {
    if (!std::isfinite(value)) return std::nullopt;
    const Digits found = significant_digits(std::fabs(value), digits);
    const int room = static_cast<int>(width) - (value < 0 ? 1 : 0);
    if (!found.digits.empty() && found.point < 0) {
        const int zeros = -found.point;
        // "0." adds two characters, so the sum may be at most room - 2: 0.00123 has two zeros and
        // three digits and needs a width of 7. In a width of 6 it goes on to plain_form, which
        // rounds it to "0.001".
        if (zeros + static_cast<int>(found.digits.size()) < room - 1)
            return std::string(value < 0 ? "-" : "") + "0." + std::string(static_cast<size_t>(zeros), '0') +
                   found.digits;
    }
    if (found.point <= room) {
        // Rounding can add an integer digit, as when 999.6 becomes "1000" in a width of 3; the
        // plain form then fails although the point was within the room.
        if (std::optional<std::string> text = plain_form(value, found, room, width)) return text;
    }
    if (room - 5 > 1) return exponent_form(value, found, room, width);
    return std::nullopt;
}

int reconfig_last_wide_char(std::string_view text, size_t length) {
    int last = -1;
    for (size_t at = 0; at < std::min(length, text.size());) {
        if (is_tss_lead(text[at])) {
            last = static_cast<int>(at);
            // Stepping over the whole character keeps its inner bytes from being taken for lead
            // bytes.
            at += kTssMultibyteSize;
        } else {
            ++at;
        }
    }
    return last;
}

std::string_view reconfig_cut_multibyte(std::string_view text, size_t length) {
    if (text.size() <= length) return text;
    const std::string_view kept = text.substr(0, length);
    // A character that crosses the cut must start in the last three bytes kept. For a length of 10
    // those are 7 to 9; one starting at 6 ends exactly at the cut. If no lead byte value is found
    // there, the full scan is skipped.
    const size_t tail = length < 3 ? 0 : length - 3;
    if (kept.find(static_cast<char>(kTssLeadByte), tail) == std::string_view::npos) return kept;
    const int last = reconfig_last_wide_char(text, length);
    if (last >= 0 && static_cast<size_t>(last) + kTssMultibyteSize > length) return text.substr(0, last);
    return kept;
}

}  // namespace tarv
