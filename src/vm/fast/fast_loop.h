#pragma once

namespace tarv {

struct mir_process;

/// Runs the current process for as much of its slice as traces can be used in. The reference loop must run the rest.
void run_traces(mir_process& process);

}  // namespace tarv
