#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily sorting_builtins();

}  // namespace tarv::builtins
