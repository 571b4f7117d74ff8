/*
 * Declares the one function through which callers get this built-in family.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily graph_builtins();

}  // namespace tarv::builtins
