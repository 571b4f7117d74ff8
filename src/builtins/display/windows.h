// Displays and main windows as a 4GL program sees them: the kind of display server, further displays and the
// keyboard, objects handed to another process, the main windows and their mode, size and attributes, message boxes,
// and the flush of the requests.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily window_builtins();

}  // namespace tarv::builtins
