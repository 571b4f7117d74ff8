#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarv {

// RFC 4648, with padding and without line breaks.

constexpr size_t base64_length(size_t byte_count) {
    return (byte_count + 2) / 3 * 4;
}

/// Returns the length of the encoding, and writes it only when all of it fits.
size_t base64_encode(std::string_view bytes, std::span<char> out);
/// Skips whatever is not of the alphabet. Writes what fits, and returns the count of all bytes.
size_t base64_decode(std::string_view text, std::span<char> out);

std::string base64_encode_alloc(std::string_view bytes);
/// Takes whole groups of four only, and skips nothing: a character outside the alphabet stands for 63.
std::string base64_decode_alloc(std::string_view text);

}  // namespace tarv
