/*
 * Declares the builtins that make, walk, change and search XML trees.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily xml_tree_builtins();

}  // namespace tarv::builtins
