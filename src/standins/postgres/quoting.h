#pragma once

#include <string>
#include <string_view>

namespace tarv::postgres {

/// A name in double quotes, each of its double quotes doubled: whatever it holds, it stays one name.
std::string quoted_identifier(std::string_view name);

/// A text in single quotes, each of its single quotes doubled, for a server with standard conforming strings.
std::string quoted_literal(std::string_view text);

}  // namespace tarv::postgres
