#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// vek.mesg$, toggle.cpu, dump.stack.trace and #output.
BuiltinFamily diagnostic_builtins();

/// The allocator's hook for reports that are to go to the trace.
void trace_print_m(const char* text);

}  // namespace tarv::builtins
