#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily number_builtins();

}  // namespace tarv::builtins
