#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// The stack of data access layers, and the choice of one of their fields.
BuiltinFamily dal_stack_builtins();
/// The validation of fields by their hooks.
BuiltinFamily dal_validation_builtins();

}  // namespace tarv::builtins
