#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily library_builtins();

}  // namespace tarv::builtins
