#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily digest_builtins();

}  // namespace tarv::builtins
