/*
 * Declares the one function that hands out the conversion builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily conversion_builtins();

}  // namespace tarv::builtins
