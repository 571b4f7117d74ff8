/*
 * Decides at the end of a slice which process runs next, and waits for input while none can. A
 * decision polls for input, destroys the processes that have ended, picks the runnable process
 * with the highest priority counter, makes it current and grants it a number of ticks. The result
 * lies in the shared SchedulerState: its `executing` is null during a decision, and stays null
 * when nothing is left to run, which ends run_processes. A process that is alone can get its next
 * slice by a shorter way, which must leave the same counters behind as the full decision.
 */
#include "vm/process/scheduler.h"

#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "ipc/wait.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/events/event_queues.h"
#include "vm/interpreter/interpreter.h"
#include "vm/machine.h"
#include "vm/ports.h"
#include "vm/process/creation.h"
#include "vm/process/session_timer.h"
#include "vm/process/termination.h"

namespace tarv {
namespace {

/// A poll is a system call, and dearer than many a slice. Timers count milliseconds, so none is late for this.
constexpr std::chrono::microseconds kLeastTimeBetweenPolls(250);

/// While no process waits, only control commands can arrive. They too must get through, in so many decisions.
constexpr int32_t kBusyPollInterval = 256;

bool someone_waits(SchedulerState& scheduler) {
    return !scheduler.queue(ProcessState::kBlock).empty() || !scheduler.queue(ProcessState::kSleep).empty();
}

bool is_alone(SchedulerState& scheduler, const mir_process& process) {
    const ProcessLink* const running = scheduler.queue(ProcessState::kRun).first();
    return running && &running->process == &process && !running->next && !someone_waits(scheduler) &&
           scheduler.queue(ProcessState::kTerm).empty();
}

bool is_stopping(const SchedulerState& scheduler) {
    return scheduler.stop || platform::stop_requested();
}

// Within 250 microseconds of the last poll nothing is read, and the answer is the same as for a
// poll that found no input, so poll_for_input may lengthen its interval in both cases.
bool read_input_now_and_then(SchedulerState& scheduler) {
    const std::chrono::nanoseconds now = platform::monotonic_time();
    if (now - scheduler.last_poll < kLeastTimeBetweenPolls) return false;
    scheduler.last_poll = now;
    return wait_for_input(0);
}

// With an interval of 3 and somebody waiting, the counter goes 0, 1, 2, 3 and the fourth decision
// polls. An interval of 0 then makes each decision due.
bool poll_is_due(SchedulerState& scheduler) {
    const int32_t interval = scheduler.poll_interval;
    return scheduler.poll_counter >= (someone_waits(scheduler) ? interval : std::max(interval, kBusyPollInterval));
}

void count_decision_without_poll(SchedulerState& scheduler, int32_t maxinterval) {
    if (scheduler.queue(ProcessState::kBlock).empty()) {
        scheduler.poll_interval = std::max(scheduler.poll_interval, maxinterval);
    }
    ++scheduler.poll_counter;
}

/// Polls more often while the display has input, and less often, down to the resource maxinterval, while it has none.
void poll_for_input(SchedulerState& scheduler) {
    int32_t& interval = scheduler.poll_interval;
    if (!poll_is_due(scheduler)) return count_decision_without_poll(scheduler, settings().maxinterval);
    scheduler.poll_counter = 0;
    if (read_input_now_and_then(scheduler)) {
        // Integer division reaches 0 after a few polls with input: 20, 5, 1, 0. The way back is
        // one step for each poll without any.
        interval /= 4;
    } else if (interval < settings().maxinterval) {
        ++interval;
    }
}

bool lacks_input(mir_process& process) {
    return (process.cpu.flags & CPU_INPUT_WAIT) && ds_process_events(process) == 0;
}

/// An ageing round robin. Null when every runnable process turns out to be waiting for input.
mir_process* best_runnable(SchedulerState& scheduler) {
    mir_process* best = current_process()->state == ProcessState::kRun ? current_process() : nullptr;
    for (ProcessLink* link = scheduler.queue(ProcessState::kRun).first(); link;) {
        mir_process& process = link->process;
        // Taken before make_blocking, which moves this link to the end of another queue.
        link = link->next;
        if (lacks_input(process)) {
            schedule_debug("schedule", "process %d has no input\n", process.pid);
            make_blocking(process);
            if (best == &process) best = nullptr;
            continue;
        }
        // The process that has just run was set back to 20 less its nice value, while those passed
        // over keep what they have gained. With nice 0 it comes to 40 here, and one that was
        // passed over with 40 at the last decision comes to 60 and wins.
        process.priority_counter += kPriorityStep;
        if (!best || process.priority_counter > best->priority_counter) best = &process;
        if (process.cpu.flags & CPU_EXIT) schedule_debug("schedule", "process %d with CPU_EXIT flag\n", process.pid);
    }
    return best;
}

/// What the object counters have counted is stored by a program that runs after all others, once: its end, like a
/// session that cannot start, is logged.
bool start_object_monitor(SchedulerState& scheduler) {
    if (!machine().object_counters.active()) return false;
    const std::string& session = settings().object_monitor_session;
    const bool started_before = std::exchange(scheduler.object_monitor_started, true);
    make_current(machine().root.get());
    if (!started_before && !session.empty() && exec_process_ext(session, StartState::kRunning)) return true;
    log_mesg("Object Counters", 0, "schedule: Cannot find Object Counter session code %s\n", session.c_str());
    return false;
}

void wait_until_runnable(SchedulerState& scheduler) {
    schedule_debug("schedule", "no running process - blocking\n");
    while (scheduler.queue(ProcessState::kRun).empty() && someone_waits(scheduler) && !is_stopping(scheduler)) {
        scheduler.idle = scheduler.shell_waits == 0;
        wait_for_input(kWaitForever);
        scheduler.idle = false;
        // A process that ends during the wait is destroyed here, and that may wake its parent and
        // so end the loop.
        destroy_terminating();
    }
}

/// Null when no process is left, or the runtime is to stop.
mir_process* choose_process(SchedulerState& scheduler) {
    // Each turn starts again from the queues: a wait or the start of the object monitor only fills
    // the running queue, and best_runnable then makes the choice.
    while (!is_stopping(scheduler)) {
        if (mir_process* const best = best_runnable(scheduler)) return best;
        if (someone_waits(scheduler)) {
            wait_until_runnable(scheduler);
        } else if (scheduler.queue(ProcessState::kRun).empty() && !start_object_monitor(scheduler)) {
            break;
        }
    }
    return nullptr;
}

void switch_to(mir_process& process) {
    make_current(&process);
    if (process.data_language != -1) al_set_current_lang(process.data_language);
    tz_set_zone_name(process.time_zone);
}

// The ticks that a trace has already run of this slice are taken off: with a time_slice of 100 and
// 7 ticks ahead, begin_slice gets 93 and 100. A next_slice serves once, and is left untouched
// while bonus slices are granted, so it waits for the first ordinary one.
void grant_slice(mir_process& process) {
    const int32_t ahead = std::exchange(process.ticks_ahead, 0);
    if (process.bonus_slice > 0 && (process.cpu.flags & CPU_BONUS)) {
        return process.begin_slice(process.bonus_slice - ahead, process.bonus_slice);
    }
    const int32_t once = std::exchange(process.next_slice, 0);
    // The last tick of a slice runs no instruction.
    process.begin_slice(std::max(once != 0 ? once : process.time_slice, 2) - ahead, process.time_slice);
}

}  // namespace

void init_schedule() {
    tz_set_zone_name(user_record().timezone);
    schedule_debug(__func__, "schedule debugging on\n");
}

bool schedule(ScheduleRequest request) {
    SchedulerState& scheduler = scheduler_state();
    // While this is null, request_stop has no slice to cut short and sets only the cause, which
    // is_stopping sees.
    scheduler.executing = nullptr;
    if (settings().session_timeout > 0) scheduler.last_scheduled = timeout_now();
    if (schedule_debugging()) schedule_debug(__func__, "start - proces_header = %d\n", current_process()->pid);
    // The process that has just run goes back to the bottom: 20 with nice 0, 15 with nice 5.
    current_process()->priority_counter = kPriorityStep - current_process()->nice;
    poll_for_input(scheduler);
    destroy_terminating();

    // Read only after destroy_terminating, which may have destroyed the process that was current
    // and put the root process in its place.
    mir_process* next = current_process();
    if ((next->cpu.flags & CPU_EXIT) && next->state != ProcessState::kTerm) {
        schedule_debug(__func__, "process %d has CPU_EXIT flag in wrong queue\n", next->pid);
    }
    if (next->state == ProcessState::kRun && lacks_input(*next)) {
        make_blocking(*next);
        schedule_debug(__func__, "current process %d to blocking queue, ip=%d\n", next->pid, 0);
    }
    // A request to keep the process is honoured only while it can run; one that has ended, sleeps
    // or is blocked gives way to a choice.
    if (request == ScheduleRequest::kChoose || next->state != ProcessState::kRun || is_stopping(scheduler)) {
        next = choose_process(scheduler);
    }
    if (!next) {
        make_current(machine().root.get());
        return true;
    }
    // Looked up after the choice, since a wait may destroy the process that was current before it.
    if (mir_process& previous = *current_process(); next != &previous) {
        switch_to(*next);
        if (ports().profiler) ports().profiler->switched(previous, *next);
    }
    grant_slice(*next);
    scheduler.executing = next;
    if (schedule_debugging()) schedule_debug(__func__, "end - proces_header = %d\n", next->pid);
    return request == ScheduleRequest::kLeaveLoop;
}

bool renew_lone_slice(mir_process& process, int32_t ticks_ahead) {
    // The flags that the scheduling point and a decision read: with any of them, or with a slice of another kind, the
    // decision may have another outcome.
    constexpr uint32_t kDecisive = CPU_EXIT | CPU_INPUT_WAIT | CPU_FATAL | CPU_NULL_POINTER | CPU_KEEP_POSITION |
                                   CPU_CALL_FRAME | CPU_BONUS | CPU_SWITCH_LOOP;
    SchedulerState& scheduler = scheduler_state();
    const mir_interp_state& cpu = process.cpu;
    // These are the conditions under which schedule would neither block, poll, switch nor trace.
    if ((cpu.flags & kDecisive) || cpu.stopped_at_line || process.next_slice != 0 ||
        process.state != ProcessState::kRun || scheduler.executing != &process || current_process() != &process ||
        !is_alone(scheduler, process) || schedule_debugging() || is_stopping(scheduler) || poll_is_due(scheduler)) {
        return false;
    }
    const Settings& resources = settings();
    if (resources.session_timeout > 0) scheduler.last_scheduled = timeout_now();
    // As a decision leaves it that finds it the only one that can run.
    process.priority_counter = 2 * kPriorityStep - process.nice;
    // The test above has ruled out a due poll, so this counts exactly what poll_for_input would
    // have counted.
    count_decision_without_poll(scheduler, resources.maxinterval);
    process.ticks_ahead = ticks_ahead;
    grant_slice(process);
    return true;
}

bool runs_alone(const mir_process& process) {
    return is_alone(scheduler_state(), process);
}

void run_processes() {
    schedule(ScheduleRequest::kChoose);
    while (scheduler_state().executing) debug_on(dbg::kCheckedLoop) ? mir_execute_checked() : mir_execute();
}

void schedule_debug(const char* function, const char* format, ...) {
    if (!schedule_debugging()) return;
    va_list arguments;
    va_start(arguments, format);
    trace_print("SCHEDULE DEBUG in %s(): %s", function, vformatted(format, arguments).c_str());
    va_end(arguments);
}

}  // namespace tarv
