// check.domain: the value of the current field against the field's domain.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily domain_check_builtin();

}  // namespace tarv::builtins
