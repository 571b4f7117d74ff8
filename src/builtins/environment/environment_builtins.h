#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily environment_builtins();

}  // namespace tarv::builtins
