#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

// What stands between a '%' and its letter, in a format as in a date or time pattern, and the padding that it asks for.

namespace tarv::builtins {

using FormattedText = std::pmr::string;

inline constexpr int32_t kNotGiven = -1;

struct FieldStyle {
    bool left_justified = false;
    bool always_signed = false;
    bool zero_padded = false;
    int32_t width = kNotGiven;
    int32_t precision = kNotGiven;
};

/// Removes `c` from the front of `text`, if it is there.
inline bool take(std::string_view& text, char c) {
    if (!text.starts_with(c)) return false;
    text.remove_prefix(1);
    return true;
}

/// The offset of the first '%' that is not a byte of a four-byte character, or npos.
size_t find_conversion(std::string_view text);
/// Takes "-", "+" and "0", in that order.
FieldStyle take_flags(std::string_view& text);
/// Takes digits; kNotGiven when there are none.
int32_t take_number(std::string_view& text);
/// kNotGiven for a width or precision that is out of bounds.
int32_t field_size(int32_t wanted);

/// A piece whose bytes are its columns, and that never gets a sign.
void append_plain(FormattedText& out, std::string_view piece, const FieldStyle& style);
void append_signed(FormattedText& out, std::string_view magnitude, bool negative, const FieldStyle& style);
/// The precision is the least number of digits.
void sprintf_integer(FormattedText& out, int32_t value, const FieldStyle& style);
/// Width and precision count columns, and no character is split.
void append_text(FormattedText& out, std::string_view text, const FieldStyle& style);

}  // namespace tarv::builtins
