#pragma once

#include <span>

namespace tarv::platform {

/// This process's variables as NAME=VALUE texts, where the process keeps them: valid until a variable is set or unset.
std::span<char* const> variables_in_place();

}  // namespace tarv::platform
