/*
 * Declares the function that hands over the family of date builtins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily date_builtins();

}  // namespace tarv::builtins
