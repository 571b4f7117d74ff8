#pragma once

#include <vector>

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Every family of built-ins. The runtime registers these, and the compiler's prototypes are generated from them.
std::vector<BuiltinFamily> all_builtin_families();

}  // namespace tarv::builtins
