#pragma once

#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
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

/// The process whose id is in that argument; null when there is none.
inline mir_process* process_arg(BuiltinCall& call, int index) {
    return find_process(call.long_arg(index));
}

/// A global variable or a table field of any process. Null when there is none, as there is none once it has ended.
mir_symbol* find_variable(mir_process& process, std::string_view name);

}  // namespace tarv::builtins
