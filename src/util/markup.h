#pragma once

#include <string>
#include <string_view>

namespace tarv {

/// The text as it stands in an HTML page, in an element or a quoted attribute.
std::string html_escaped(std::string_view text);

}  // namespace tarv
