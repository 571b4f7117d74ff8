#pragma once

// When memory runs low, the runtime gives up a running XML handler process rather than fail somewhere else.

namespace tarv {

struct mir_process;

/// Makes the process the one to be given up, if it is such a handler and there is no other.
void xmlhand_hook_set(mir_process& process);
/// Undoes that, if it is the one.
void xmlhand_hook_clear(mir_process& process);

/// Logs how much memory each process holds.
void low_memory_report();

}  // namespace tarv
