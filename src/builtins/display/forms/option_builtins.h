// is.option.on: whether an option of the option tables is available where the program asks.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily option_builtins();

}  // namespace tarv::builtins
