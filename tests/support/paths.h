#pragma once

#include <string>
#include <string_view>

namespace tarv::test {

/// An absolute path in the checkout, and one in the build tree.
std::string source_path(std::string_view relative);
std::string build_path(std::string_view relative);

}  // namespace tarv::test
