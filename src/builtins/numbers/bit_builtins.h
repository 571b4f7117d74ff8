/*
 * Declares the one function that hands out the bit builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily bit_builtins();

}  // namespace tarv::builtins
