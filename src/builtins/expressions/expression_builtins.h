#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily expression_builtins();

}  // namespace tarv::builtins
