/*
 * Declares the one function that hands out the character builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily character_builtins();

}  // namespace tarv::builtins
