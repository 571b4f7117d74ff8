/*
 * Declares the one function that hands out the locale builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily locale_builtins();

}  // namespace tarv::builtins
