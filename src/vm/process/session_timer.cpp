#include "vm/process/session_timer.h"

#include "env/clock.h"
#include "env/log.h"
#include "ipc/timers.h"
#include "vm/machine.h"
#include "vm/process/scheduler_state.h"

namespace tarv {
namespace {

void arm(int32_t seconds, int64_t after);

/// Waiting for input counts as inactivity; running any process does not.
void check_inactivity(int32_t seconds) {
    const SchedulerState& scheduler = scheduler_state();
    const int64_t inactive = scheduler.idle ? al_now() - scheduler.last_scheduled : 0;
    if (inactive < seconds) return arm(seconds, seconds - inactive);
    log_mesg("session timeout", 0, "Vekta stopped by Session Timeout Timer (after %d minutes of complete inactivity).",
             seconds / 60);
    request_stop(StopCause::kOrdinary);
}

void arm(int32_t seconds, int64_t after) {
    al_timer_create(machine().root->pid, static_cast<int32_t>(after * 1000), TimerType::alarm_timer,
                    [seconds](const al_timer&) { check_inactivity(seconds); });
}

}  // namespace

void start_session_timer(int32_t seconds) {
    if (seconds <= 0) return;
    scheduler_state().last_scheduled = al_now();
    arm(seconds, seconds);
}

}  // namespace tarv
