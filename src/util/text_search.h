#pragma once

// Searching the text of a field: what lies before its first NUL.

#include <string_view>

namespace tarv {

/// Where the text before the first NUL of `sought` first lies within that of `field` (each all of it when it has no
/// NUL), or npos. The first byte of `sought` is not NUL. Reads the field only as far as the match or its text's end.
size_t find_in_text(std::string_view field, std::string_view sought);

}  // namespace tarv
