#pragma once

#include <string_view>

namespace tarv::test {

/// Whether this process has mapped a file whose path holds `name`, such as a library that it loaded.
bool maps_file(std::string_view name);

}  // namespace tarv::test
