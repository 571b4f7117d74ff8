#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// Two upper-case digits to a byte.
std::string hex_encode(std::string_view bytes);
/// Accepts either case; nothing for any other character or an odd number of digits.
std::optional<std::string> hex_decode(std::string_view digits);
/// -1 unless it is a digit or an upper-case A-F.
int hex_digit_value(char digit);

}  // namespace tarv
