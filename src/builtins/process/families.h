#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Starting, awaiting and ending processes; their arguments, timers and retry points.
BuiltinFamily process_control_builtins();
/// What a program can find out about the processes and the client of its runtime.
BuiltinFamily process_status_builtins();
/// run.prog and run.tarv.prog, through the shell servers.
BuiltinFamily program_start_builtins();
/// Buckets and kelm messages.
BuiltinFamily process_message_builtins();
/// Variables by name and by handle, also those of other processes, and the checks for changes.
BuiltinFamily process_variable_builtins();

}  // namespace tarv::builtins
