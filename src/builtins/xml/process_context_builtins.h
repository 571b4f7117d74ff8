#pragma once

#include "vm/builtin_registry.h"
#include "vm/ports.h"

namespace tarv::builtins {

BuiltinFamily xml_context_builtins();

/// Gives each new process a copy of its creator's "processcontext" element.
ProcessObserver& process_context_inheritance();

}  // namespace tarv::builtins
