#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily control_sequence_builtins();

}  // namespace tarv::builtins
