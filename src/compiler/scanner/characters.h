#pragma once

#include <cstdint>

#include "text/encoding.h"
#include "util/strings.h"

// The character classes of 4GL source. Letters are those of ISO-8859-1 whatever the locale, and every multibyte
// character counts as one.

namespace tarv::compiler {

inline constexpr char kCommentMark = '|';
inline constexpr char kContinuationMark = '^';  // as the first character of a line

constexpr bool is_accented_letter(char c) {
    constexpr uint8_t kTimes = 0xD7;
    constexpr uint8_t kDivide = 0xF7;
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0xC0 && byte != kTimes && byte != kDivide;
}

constexpr bool is_name_start(char c) {
    return is_letter(c) || c == '_' || is_accented_letter(c) || is_tss_lead(c);
}

constexpr bool is_name_part(char c) {
    return is_name_start(c) || is_digit(c) || c == '.';
}

constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

/// Names are kept in lower case.
constexpr char fold_case(char c) {
    constexpr uint8_t kLastCapital = 0xDE;
    const bool is_capital = is_upper(c) || (is_accented_letter(c) && static_cast<uint8_t>(c) <= kLastCapital);
    return is_capital ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace tarv::compiler
