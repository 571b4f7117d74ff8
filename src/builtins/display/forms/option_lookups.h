// The option rows and status texts as a 4GL program looks them up.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily option_lookup_builtins();

}  // namespace tarv::builtins
