#pragma once

#include <string_view>

namespace tarv {

/// Removes the text up to and including the next ':' from `rest`, and returns it without that. A ':' is no separator
/// behind an odd number of backslashes, which stay in the element, nor inside a four-byte character.
std::string_view path_element_copy(std::string_view& rest);

}  // namespace tarv
