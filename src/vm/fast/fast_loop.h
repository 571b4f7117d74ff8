#pragma once

namespace tarv {

struct mir_process;
struct oic_instance;

/// Runs the current process for as much of its slice as traces can be used in. The reference loop must run the rest.
void run_traces(mir_process& process);

/// The process's traces are made anew from now on, as when the debugger changes what they must stop for. Its calls
/// return through the reference loop.
void forget_traces(mir_process& process);

/// Brings the coverage counters of the instance up to date: traces count the LINEs that they pass by themselves, and
/// whatever reads the counters calls this first.
void count_lines(oic_instance& instance);

}  // namespace tarv
