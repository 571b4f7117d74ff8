// What a 4GL process reads of its current event's attributes, and the client's signals given by a program.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily event_attribute_builtins();

}  // namespace tarv::builtins
