/*
 * Declares the function that hands over the string built-ins as one family.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily string_builtins();

}  // namespace tarv::builtins
