/*
 * Declares the family of built-ins that manage variables' storage.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily memory_builtins();

}  // namespace tarv::builtins
