#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// TCP clients and servers of 4GL processes, which wait without holding up the others or hear of their sockets by
/// events ("sock.").
BuiltinFamily socket_builtins();

}  // namespace tarv::builtins
