#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarv {

/// Copies a text, up to its NUL, as the symbol flags of both sides demand; the two may overlap. A multibyte
/// destination takes at most `positions` display positions, and never half a character. The rest of it gets blanks
/// when it is FIXED, nothing when it is NOT_FIXED, and otherwise one NUL: only then is the result false.
bool mir_copy_string(std::span<char> destination, size_t positions, uint32_t destination_flags, std::string_view source,
                     uint32_t source_flags);

/// Clears what follows the first NUL.
void mir_pad_string(std::span<char> text);

/// The display positions that so many bytes of a multibyte string stand for.
size_t positions_in(size_t bytes);

}  // namespace tarv
