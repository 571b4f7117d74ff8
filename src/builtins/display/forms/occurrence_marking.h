// The highlight of one occurrence (one row) of a multi-occurrence form, and the cursor put into it.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily occurrence_marking_builtins();

}  // namespace tarv::builtins
