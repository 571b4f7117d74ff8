/*
 * Declares the function that hands over the family of time builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily time_builtins();

}  // namespace tarv::builtins
