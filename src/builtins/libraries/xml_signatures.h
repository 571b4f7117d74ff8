#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily xml_signature_builtins();

}  // namespace tarv::builtins
