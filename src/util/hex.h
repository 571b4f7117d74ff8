#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

/// Two upper-case digits to a byte.
std::string hex_encode(std::string_view bytes);
/// Accepts either case; nothing for any other character or an odd number of digits.
std::optional<std::string> hex_decode(std::string_view digits);
/// Decodes into `out` as far as that reaches; an odd last digit is the high half of a byte. False at the first
/// character that is no digit, with the bytes before it written.
bool al_hex_to_bytes(std::span<char> out, std::string_view digits);
/// -1 unless it is a digit or an upper-case A-F.
int hex_digit_value(char digit);

}  // namespace tarv
