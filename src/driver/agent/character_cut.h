// Counting the characters of a text in the internal encoding, as columns of a fixed number of characters do: a
// four-byte sequence is one character, or two when it stands for a double-width one.
#pragma once

#include <cstdint>

namespace tarv::driver {

/// The bytes of `text` that hold its first `limit` characters, and how many characters they are.
struct CutText {
    int32_t bytes;
    int32_t characters;
};

/// Never cuts inside a four-byte sequence; a double-width character may take the count one past `limit`.
CutText cut_to_characters(const char* text, int32_t length, int32_t limit);

}  // namespace tarv::driver
