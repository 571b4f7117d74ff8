#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily xml_method_builtins();

}  // namespace tarv::builtins
