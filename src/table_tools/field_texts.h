// How the reconfiguration fits a value's text into a text column of another width.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// `text` without its blanks at both ends, centred in `width` bytes; the smaller half of the padding goes left. A text
/// that is too long keeps its first bytes.
std::string reconfig_center_text(std::string_view text, size_t width);
std::string reconfig_left_text(std::string_view text, size_t width);
std::string reconfig_right_text(std::string_view text, size_t width);
/// The first bytes of `text`, blank-padded to `width`.
std::string reconfig_trim_text(std::string_view text, size_t width);
/// By the alignment letter of a domain: 'c', 'l', 'r', anything else as `reconfig_trim_text`.
std::string reconfig_align_text(std::string_view text, size_t width, char alignment);

/// A number in at most `width` characters with at most `digits` significant digits: plainly, or in the exponent form
/// when the integer digits do not fit. Nothing when it fits in no form.
std::optional<std::string> reconfig_format_real(double value, int digits, size_t width);

/// The offset of the last character of the internal encoding's four bytes that starts within `length`; -1 for none.
int reconfig_last_wide_char(std::string_view text, size_t length);
/// `text` cut to at most `length` bytes before a four-byte character that would not fit whole.
std::string_view reconfig_cut_multibyte(std::string_view text, size_t length);

}  // namespace tarv
