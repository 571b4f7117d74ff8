#include "vm/process/process_timers.h"

#include "vm/events/event_queues.h"
#include "vm/process/scheduler.h"

namespace tarv {

void ds_timer_event(const al_timer& timer) {
    ds_post_event({.kind = DsNtimerEvent, .receiver = timer.process, .data = {timer.id}});
}

void ds_wake_process(const al_timer& timer) {
    ds_signal_wake(timer.process);
}

void ds_signal_wake(int32_t pid) {
    if (pid == 0) return;
    mir_process* const process = find_process(pid);
    if (!process || !(process->signal_mask & kAlarmSignal)) return;
    process->signal_pending |= kAlarmSignal;
    if (process->state == ProcessState::kSleep) make_running(*process);
}

void ds_kill_signals(int32_t pid) {
    al_timer_kill_match(pid);
}

}  // namespace tarv
