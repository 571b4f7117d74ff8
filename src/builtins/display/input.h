// Keys and typed text from the user: one key, an edited input field at a place of the current window (with or
// without a prompt), and whole lines. While they wait for the user the process gives up the processor and the
// built-in runs again; other 4GL processes run meanwhile. Only a line input waits inside the link.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily input_builtins();

}  // namespace tarv::builtins
