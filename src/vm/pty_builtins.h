#pragma once

#include "vm/builtin_registry.h"

namespace tarv {

/// The runtime offers no pseudo-terminals: each of these answers -1.
BuiltinFamily pty_builtins();

}  // namespace tarv
