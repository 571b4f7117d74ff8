#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily language_builtins();

}  // namespace tarv::builtins
