/*
 * Declares the function that hands over the formatting built-ins as one family.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily formatting_builtins();

}  // namespace tarv::builtins
