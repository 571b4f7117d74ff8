#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Laying a variable on the storage of another, which may be another process's.
BuiltinFamily overlay_builtins();

}  // namespace tarv::builtins
