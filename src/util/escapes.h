#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The escape language of resource values, message texts and key definitions: \n and its kin, \s for a blank, ^X for
// a control character, and \65, \0101 or \0x41 for any byte.

namespace tarv {

/// With `keep`, an escaped backslash and an escaped NUL stay escaped. An unfinished escape ends the text.
std::string al_unescape(std::string_view text, bool keep = false);
/// The same into `out`; the length written, which is 0 when the text ends in a lone backslash or caret (`out` then
/// holds what stood before it).
size_t al_unescape(std::string_view text, std::string& out, bool keep = false);
/// Whether al_unescape gives anything other than the text up to its first NUL.
bool al_unescape_changes(std::string_view text);

// The mode of al_escape is a level plus a radix (8, 10 or 16). Each level includes those before it.
inline constexpr int kEscapeKeepBlanks = 100;
inline constexpr int kEscapeKeepMultibyte = 200;
inline constexpr int kEscapeKeepHighBytes = 300;

/// Escapes as much of `text` as fits in `max_length` bytes.
std::string al_escape(std::string_view text, int mode = kEscapeKeepBlanks + 8, size_t max_length = 8192);

/// The code of a key description such as "^A", "F2", "~f2" or "\e"; 0 when it names none.
int al_key_code(std::string_view description);

/// Each takes up to `max_digits` digits off the front of `text`, and returns their value.
int al_read_decimal(std::string_view& text, int max_digits);
int al_read_hex(std::string_view& text, int max_digits);
int al_read_octal(std::string_view& text, int max_digits);

}  // namespace tarv
