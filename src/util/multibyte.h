#pragma once

#include <cstddef>

// As much of the internal encoding as the layers below text/ must know in order not to cut a character up.

namespace tarv {

/// Begins a character of four bytes. Any other byte is a character by itself.
inline constexpr char kMultibyteLead = '\x9b';
inline constexpr size_t kMultibyteLength = 4;

}  // namespace tarv
