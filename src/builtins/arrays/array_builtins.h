#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily array_builtins();

}  // namespace tarv::builtins
