#pragma once

#include <memory>
#include <vector>

#include "vm/process/process.h"

namespace tarv {

/// What the interpreter wants when a slice has ended.
enum class ScheduleRequest {
    kChoose,     // the next process to run, which may be the same
    kKeep,       // a new slice for the same process
    kLeaveLoop,  // the same, and the loop is to return
};

void init_schedule();

/// Makes the process that runs next the current one, and grants it a slice; waits while none can run. Processes that
/// have ended are destroyed here. True when the interpreter's loop must return, as it must when the runtime is to stop.
bool schedule(ScheduleRequest request);

/// Runs the processes until none is left, or until the runtime is asked to stop.
void run_processes();

/// Whether the process is the only one that can run and none waits or ends. Then the end of its slice chooses it
/// again, and nothing tells whether its next slice begins a few instructions later, if those run as the first of that
/// slice: a trace may run on past the end of the slice, as long as it calls nothing and the next slice covers it.
bool runs_alone(const mir_process& process);

/// Of a process that runs alone at the end of its slice, having run `ticks_ahead` of its next: grants that slice as
/// `schedule` would, when its decision could have no other outcome and polls for no input then. False, having changed
/// nothing, when the scheduling point must decide: for a poll that is due, the stop signal, a flag that the decision
/// reads, or a slice of another kind. So a trace goes on at the end of a slice without leaving, and input is polled for
/// and the signal seen at the same ticks.
bool renew_lone_slice(mir_process& process, int32_t ticks_ahead);

/// The table owns the processes. A new one joins its group here.
mir_process& process_table_insert(std::unique_ptr<mir_process> process);
/// The root process stays out of the table, but has a group, and a timer that wakes it every half hour.
void enrol_root_process(mir_process& root);
/// Takes a process that is in no queue out of the table and its group, and destroys it.
void process_table_remove(mir_process& process);

/// Null for an unknown id, and for that of the root process. A process that has ended is found until it is destroyed.
mir_process* find_process(int32_t pid);

/// The order of the table, in which listings show the processes. Null after the last.
mir_process* first_process();
mir_process* next_process(const mir_process& process);
std::vector<mir_process*> all_processes();

/// Those of one state, in the order of their queue.
std::vector<mir_process*> processes_in(ProcessState state);
/// The running ones, then the sleeping ones, then the blocked ones.
std::vector<mir_process*> living_processes();

// A process that has ended stays so. A built-in that puts its own process to sleep must also end the slice.
void make_running(mir_process& process);
void make_blocking(mir_process& process);
void make_sleeping(mir_process& process);
void make_terminating(mir_process& process);

/// From its first change in a transaction to the end of that, the current process may run on one long slice.
void add_bonus_ticks();
void del_bonus_ticks();

/// Tells the creator, and whoever listens, that a process has started.
void process_startup_events(mir_process& process, mir_process& creator);

enum class ExitReason { kDisplaySignal = 0, kKilled = 1, kFatalError = 2 };

/// Ends a process. The current one gets CPU_EXIT and loses its slice, but keeps all that it owns until `schedule`,
/// since one of its instructions is still in progress.
void process_terminate(mir_process& process, ExitReason reason);

}  // namespace tarv
