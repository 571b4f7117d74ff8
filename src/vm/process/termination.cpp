/*
 * Ends processes in steps, because one may end while its own instruction is still in progress.
 * process_terminate_later announces the end and puts the process in the terminating queue; the
 * first phase then frees what it owns, its parent is told, and the second phase takes it out of
 * the table and destroys it. The destroy_phase records how far a process has come, so that a
 * zombie can stay queued and try its parent again later. destroy_terminating drives these steps,
 * and unlink_all_processes does so without telling the parents.
 */
#include "vm/process/termination.h"

#include "env/files/directories.h"
#include "env/log/timing.h"
#include "env/streams/descriptor_slots.h"
#include "env/streams/stream.h"
#include "env/time/time_zone.h"
#include "ipc/timers.h"
#include "memory/report.h"
#include "vm/debug_flags.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/process/groups.h"
#include "vm/process/kelm.h"
#include "vm/settings.h"

namespace tarv {
namespace {

/// The first data word of the event that tells a parent of a child's end.
constexpr int32_t kChildHasEnded = 2;

void report_memory(int phase, int32_t pid) {
    if (!tracing(dbg::kMemory | dbg::kObjects, 1)) return;
    m_help_ex(kReportTotals | kReportRanges, __FILE__, __LINE__, "Process destroy fase %d %d", phase, pid);
}

std::string history_time(int64_t time) {
    const std::tm local = tz_localtime(time);
    // Months count from 0 and years from 1900 in std::tm: 2 March 2024, 07:05 gives
    // 02|03|24|07|05.
    return formatted("%02d|%02d|%02d|%02d|%02d", local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour,
                     local.tm_min);
}

void append_to_time_history(const mir_process& process) {
    const std::string path = get_qrv_dir() + "/lib/TIME.HIS";
    StreamPtr file = sopen_path(path, "a");
    // When the runtime has run out of file descriptors, a reserve may free one for a second
    // attempt; it is refilled only after the file is closed.
    const bool uses_spare_descriptor = !file && errno == EMFILE && al_slots_poll() == 0;
    if (uses_spare_descriptor) file = sopen_path(path, "a");
    if (file) {
        sfprintf(*file, "%03d|%-8.8s|%-13.13s|%s|%s\n", process.company, user_record().name.c_str(),
                 process.session_name.c_str(), history_time(*process.creation_time).c_str(),
                 history_time(al_time()).c_str());
        sclose(file);
    }
    if (uses_spare_descriptor) al_slots_refill();
}

void process_destroy_fase_1(mir_process& process) {
    report_memory(1, process.pid);
    schedule_debug(__func__, "process %d \n", process.pid);
    // Both forms of the interpreter must come to the same count.
    schedule_debug(__func__, "process %d used %d ticks\n", process.pid, process.ticks - std::max(process.cpu.slice, 0));
    // unlink_all_processes also brings processes in other states here, and the second phase relies
    // on finding them in the terminating queue.
    if (process.state != ProcessState::kTerm) make_terminating(process);
    process.destroy_phase = DestroyPhase::kReleased;

    // Must precede the change of the session name below, which the history line prints.
    if (process.creation_time) append_to_time_history(process);
    al_timer_kill_process(process.pid);
    process.extensions.clean_up_through(CleanUp::kOther);
    kelm_shutdown_events(process);
    process.events.clear();
    process.session_name = "<defunct>";
}

void process_destroy_fase_2(mir_process& process) {
    // Copied, since the process no longer exists when the last report is made.
    const int32_t pid = process.pid;
    schedule_debug(__func__, "process %d \n", pid);
    if (current_process() == &process) {
        make_current(machine().root.get());
        schedule_debug(__func__, "should not unlink current process\n");
    }
    SchedulerState& scheduler = scheduler_state();
    if (scheduler.executing == &process) scheduler.executing = nullptr;
    scheduler.queue(ProcessState::kTerm).unlink(process.state_link);
    process_table_remove(process);
    report_memory(2, pid);
}

void wake_parent(mir_process& parent, mir_process& child) {
    schedule_debug("update_process_state", "process %d awakens parent %d\n", child.pid, parent.pid);
    parent.signal_pending |= kChildSignal;
    parent.signal_data = child.pid;
    parent.exit_text = std::exchange(child.exit_text, std::nullopt);
    if (parent.state == ProcessState::kSleep) {
        // A parent that waits for input and has none would be blocked at the next decision anyway,
        // so it goes there directly.
        const bool lacks_input = (parent.cpu.flags & CPU_INPUT_WAIT) && ds_process_events(parent) == 0;
        lacks_input ? make_blocking(parent) : make_running(parent);
    }
    for (ProcessObserver* observer : ports().observers) observer->child_ended(parent);
}

/// Hands the end of a process over to its parent, or makes a zombie of it while that has another to collect.
void update_process_state(mir_process& process) {
    process.destroy_phase = DestroyPhase::kParentNotified;
    if (process.parent == 0) return;
    mir_process* const parent = find_process(process.parent);
    if (!parent) {
        // The parent's id is cleared inside the argument, which is evaluated even when the trace
        // is off.
        schedule_debug(__func__, "parent process %d is probably killed\n", std::exchange(process.parent, 0));
        return;
    }
    // The signal holds one child. When two end in a row, the second stays a zombie until the
    // signal of the first is no longer pending.
    if (parent->signal_mask & parent->signal_pending & kChildSignal) {
        process.destroy_phase = DestroyPhase::kZombie;
        schedule_debug(__func__, "process %d turned into a zombie\n", process.pid);
        return;
    }
    --parent->children;
    if ((parent->signal_mask & kChildSignal) || (parent->cpu.flags & CPU_WAIT_CHILD) ||
        belongs_to_group(*parent, process.group)) {
        wake_parent(*parent, process);
    }
}

/// A session that ends before it asks for its first event still reports how long its start took.
void end_start_timing(const mir_process& process) {
    SessionStartTiming& timing = machine().start_timing;
    if (!settings().time_session_starts || timing.measured_pid == 0 || timing.measured_pid != process.pid) return;
    timing_print_all();
    timing.measured_pid = 0;
}

// May be called again for the same process: what is done is skipped, and a zombie tries its parent
// anew.
void release_and_hand_over(mir_process& process) {
    if (process.destroy_phase == DestroyPhase::kAlive) process_destroy_fase_1(process);
    if (process.destroy_phase != DestroyPhase::kParentNotified) update_process_state(process);
}

}  // namespace

void process_terminate_later(mir_process& process, ExitReason reason) {
    if (process.state == ProcessState::kTerm || &process == machine().root.get()) return;
    end_start_timing(process);
    if (ports().profiler) ports().profiler->process_ending(process, reason);
    for (ProcessObserver* observer : ports().observers) observer->process_terminating(process, reason);
    kelm_exit_events(process);
    const mir_process* const parent = find_process(process.parent);
    if (parent && (parent->signal_mask & kChildEventSignal)) {
        ds_post_event({.kind = DsNprocess, .receiver = parent->pid, .data = {kChildHasEnded, process.pid}});
    }
    process.cpu.flags |= CPU_EXIT;
    process.end_slice();
    make_terminating(process);
}

void process_terminate(mir_process& process, ExitReason reason) {
    process_terminate_later(process, reason);
    // Another process is released at once but not yet destroyed, so references to it hold until
    // destroy_terminating.
    if (&process != current_process() && &process != scheduler_state().executing) release_and_hand_over(process);
}

// Works on a copy of each queue, since ending a process moves it, and perhaps its parent, to
// another queue.
void pgrp_signal(int32_t group) {
    for (const ProcessState state : {ProcessState::kSleep, ProcessState::kBlock, ProcessState::kRun}) {
        // A member that the end of another wakes is met again in the running queue.
        for (mir_process* process : processes_in(state)) {
            if (belongs_to_group(*process, group)) process_terminate(*process, ExitReason::kKilled);
        }
    }
}

void destroy_terminating() {
    for (ProcessLink* link = scheduler_state().queue(ProcessState::kTerm).first(); link;) {
        mir_process& process = link->process;
        release_and_hand_over(process);
        // Read after the release, so that a process appended meanwhile is still seen, and before
        // the second phase, which destroys the link.
        link = link->next;
        if (process.destroy_phase != DestroyPhase::kZombie) process_destroy_fase_2(process);
    }
}

void unlink_all_processes() {
    // The first is fetched anew each time, as the second phase has removed the one before; zombies
    // go too, since no parent is asked.
    while (mir_process* const process = first_process()) {
        if (process->destroy_phase == DestroyPhase::kAlive) process_destroy_fase_1(*process);
        process_destroy_fase_2(*process);
    }
}

}  // namespace tarv
