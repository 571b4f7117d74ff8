#pragma once

#include "vm/builtin_registry.h"

namespace tarv::debugger {

/// The "dbg." built-ins, through which a 4GL program debugs another process of the runtime.
BuiltinFamily debugger_builtins();

}  // namespace tarv::debugger
