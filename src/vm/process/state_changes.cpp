/*
 * Moves processes between the scheduler's queues, and switches the bonus slice of a transaction on
 * and off. The four make functions share move_to, which keeps the state, the queue and the group's
 * list of blocked members in step; what a particular change entails, such as telling the
 * observers, is done only after it has really taken place.
 */
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/keyword_messages.h"
#include "vm/machine.h"
#include "vm/process/groups.h"
#include "vm/process/low_memory.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

struct Transition {
    ProcessState target;
    const char* operation;
    const char* participle;
};

/// False when the process stays as it is.
bool move_to(mir_process& process, const Transition& transition) {
    const auto [target, operation, participle] = transition;
    // Comes first, so that ending a process twice is only traced and not reported as an error.
    if (process.state == target) {
        schedule_debug(operation, "process %d allready %s\n", process.pid, participle);
        return false;
    }
    if (process.state == ProcessState::kTerm) {
        ds_keyword_message({"schedule", operation}, "cannot make terminating process %d %s\n", process.pid, participle);
        return false;
    }
    SchedulerState& scheduler = scheduler_state();
    // A new process is in no queue yet. Another must leave its old queue before the append below,
    // which uses the same link.
    if (process.state != ProcessState::kInit) scheduler.queue(process.state).unlink(process.state_link);
    if (process.state == ProcessState::kBlock) remove_blocked_member(process, operation);
    if (target == ProcessState::kBlock) add_blocked_member(process, operation);
    process.state = target;
    scheduler.queue(target).append(process.state_link);
    schedule_debug(operation, "process %d %s\n", process.pid, participle);
    return true;
}

void tell_comes_to_run(mir_process& process) {
    for (ProcessObserver* observer : ports().observers) observer->process_comes_to_run(process);
}

}  // namespace

void make_running(mir_process& process) {
    if (&process == machine().root.get()) return schedule_debug(__func__, "init process is illegal here\n");
    // A new process starts level with one that has just run; one that wakes keeps the counter it
    // had.
    if (process.state == ProcessState::kInit) process.priority_counter = kPriorityStep - process.nice;
    if (move_to(process, {ProcessState::kRun, __func__, "running"})) {
        xmlhand_hook_set(process);
        tell_comes_to_run(process);
    }
}

void make_blocking(mir_process& process) {
    // Read before the move overwrites the state: leaving sleep counts as coming to run, even when
    // the process is then blocked.
    const bool slept = process.state == ProcessState::kSleep;
    if (move_to(process, {ProcessState::kBlock, __func__, "blocking"}) && slept) tell_comes_to_run(process);
}

void make_sleeping(mir_process& process) {
    move_to(process, {ProcessState::kSleep, __func__, "sleeping"});
}

void make_terminating(mir_process& process) {
    if (move_to(process, {ProcessState::kTerm, __func__, "terminating"})) xmlhand_hook_clear(process);
}

void add_bonus_ticks() {
    mir_process& process = *current_process();
    if (process.bonus_slice <= 0 || (process.cpu.flags & CPU_BONUS) || process.cpu.is_interrupted()) return;
    process.end_slice();
    process.cpu.flags |= CPU_BONUS;
    if (debug_on(dbg::kDatabaseActions)) trace_print("Start of CPU Boost\n");
    process.begin_slice(process.bonus_slice, process.bonus_slice);
    if (debug_on(dbg::kScheduler)) ds_trace_line(__func__, "Boosting current cpu\n");
}

void del_bonus_ticks() {
    mir_process& process = *current_process();
    if (process.bonus_slice <= 0) return;
    if (debug_on(dbg::kDatabaseActions)) trace_print("End of CPU Boost\n");
    process.cpu.flags &= ~CPU_BONUS;
    // Cuts the long slice short; the next grant finds the flag cleared and gives an ordinary
    // slice.
    process.end_slice();
    if (debug_on(dbg::kScheduler)) ds_trace_line(__func__, "Loosing bonus ticks\n");
}

}  // namespace tarv
