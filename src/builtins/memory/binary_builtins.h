/*
 * Declares the family of built-ins for numbers in string buffers.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily binary_builtins();

}  // namespace tarv::builtins
