/*
 * Declares the function that hands over the built-ins on file paths.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily file_builtins();

}  // namespace tarv::builtins
