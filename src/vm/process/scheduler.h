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

/// Makes the process that runs next the current one, and grants it a slice. Processes that have ended are destroyed
/// here. True when the interpreter's loop must return.
bool schedule(ScheduleRequest request);

/// The table owns the processes. A new one joins its group here, and gets its event queue.
mir_process& process_table_insert(std::unique_ptr<mir_process> process);
/// The root process stays out of the table, but has a group, an event queue, and a timer that wakes it every half hour.
void enrol_root_process(mir_process& root);
/// Takes a process that could not be started out of the table, its group and the display, and destroys it.
void discard_unstarted_process(mir_process& process);

/// Those of one state, in the order of their queue.
std::vector<mir_process*> processes_in(ProcessState state);

void make_running(mir_process& process);
void make_sleeping(mir_process& process);

/// Tells the creator, and whoever listens, that a process has started.
void process_startup_events(mir_process& process, mir_process& creator);

enum class ExitReason { kDisplaySignal = 0, kKilled = 1, kFatalError = 2 };

/// Ends a process. The current one gets CPU_EXIT and loses its slice, but keeps all that it owns until `schedule`,
/// since one of its instructions is still in progress.
void process_terminate(mir_process& process, ExitReason reason);

}  // namespace tarv
