#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily password_builtins();

}  // namespace tarv::builtins
