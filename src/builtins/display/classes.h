// What the client tells of its object classes: their names, resources with their access rights, sub-object classes
// and events; and the client's application class name.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily class_builtins();

}  // namespace tarv::builtins
