#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily post_box_builtins();

}  // namespace tarv::builtins
