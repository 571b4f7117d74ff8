#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily session_builtins();

}  // namespace tarv::builtins
