/*
 * Declares the function that hands over the absent components' built-ins.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily unsupported_builtins();

}  // namespace tarv::builtins
