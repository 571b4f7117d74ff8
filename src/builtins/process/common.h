#pragma once

#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/ports.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {

/// -dbgmulact
inline bool actions_are_traced() {
    return debug_on(dbg::kProcessActions);
}

/// Puts the caller to sleep. When it is woken, the call is made again.
inline BuiltinResult sleep_and_repeat(BuiltinCall& call) {
    if (!call.failed()) make_sleeping(call.process());
    return call.repeat();
}

/// Tells the profiler of a process's wait, if it is profiled.
void profile_wait_begins(mir_process& process, ProfileWaitKind kind);
void profile_wait_ends(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                       std::string_view text);
/// For a wait that another process has ended.
void profile_wait_ends_with(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                            int32_t partner, std::string_view text = {});

/// The process whose id is in that argument; null when there is none.
inline mir_process* process_arg(BuiltinCall& call, int index) {
    return find_process(call.long_arg(index));
}

/// A global variable or a table field of any process. Null when there is none, as there is none once it has ended.
mir_symbol* find_variable(mir_process& process, std::string_view name);

}  // namespace tarv::builtins
