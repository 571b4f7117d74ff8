#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Java queues and static method calls of a JVM that the runtime starts ("java.").
BuiltinFamily java_builtins();

}  // namespace tarv::builtins
