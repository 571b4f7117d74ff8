#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily stream_builtins();

}  // namespace tarv::builtins
