/*
 * Declares the function that hands over the family of directory built-ins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily directory_builtins();

}  // namespace tarv::builtins
