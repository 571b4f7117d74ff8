#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily argument_builtins();

}  // namespace tarv::builtins
