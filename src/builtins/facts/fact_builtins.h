#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// What a program may ask about the system, the runtime's build and the database drivers.
BuiltinFamily fact_builtins();

}  // namespace tarv::builtins
