/*
 * Ends an idle session through a chain of timers. Starting it arms a check; a check that finds
 * recent activity arms the next one, and one that finds none warns the user and arms a last timer,
 * which closes the display link and calls the function that was given at the start. The checks
 * read the time of the last input from TimeoutState, and the time of the last decision and the
 * idle mark from SchedulerState.
 */
#include "vm/process/session_timer.h"

#include "env/time/clock.h"
#include "ipc/timers.h"
#include "util/process_state.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/ports.h"
#include "vm/process/scheduler_state.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr int32_t kSecondsInMinute = 60;
constexpr int32_t kWarningMilliseconds = 5000;
constexpr int32_t kMillisecondsInSecond = 1000;

void CallbackSessionTimeoutEvent(int32_t timer, const TimeoutEnd& end);

/// The trace of the timer service, which -dbgmulact switches on.
bool tracing_timers() {
    return debug_on(dbg::kProcessActions);
}

// Each callback carries its own copy of `end` to the next check, so nothing else has to keep the
// function alive between them.
int32_t arm_session_check(int64_t seconds, const TimeoutEnd& end) {
    return al_timer_create(machine().root->pid, static_cast<int32_t>(seconds * kMillisecondsInSecond),
                           TimerType::alarm_timer,
                           [end](const al_timer& timer) { CallbackSessionTimeoutEvent(timer.id, end); });
}

void CallbackTerminateVekta(int32_t timer, const TimeoutEnd& end) {
    if (tracing_timers()) trace_print("Timer %d: CallbackTerminateVekta() terminating the vekta\n", timer);
    if (ports().display) ports().display->close_link();
    end(timeout_state().session_seconds);
}

void CallbackSessionTimeoutEvent(int32_t timer, const TimeoutEnd& end) {
    const TimeoutState& state = timeout_state();
    const SchedulerState& scheduler = scheduler_state();
    const int64_t now = timeout_now();
    const int64_t since_input = now - state.last_input;
    const int64_t since_switch = now - scheduler.last_scheduled;
    const int32_t seconds = state.session_seconds;
    if (tracing_timers()) {
        trace_print(
            "Timer %d: CallbackSessionTimeoutEvent nAppLocks:%d, since last commu with ds:%d, since last "
            "schedule:%d, max_session_timeout:%d, NoRunnableProcess:%d\n",
            timer, machine().application_locks, static_cast<int>(since_input), static_cast<int>(since_switch), seconds,
            scheduler.idle ? 1 : 0);
    }
    // Each check arms the next, one time-out after the last activity.
    if (machine().application_locks != 0) return void(arm_session_check(seconds, end));
    // With a time-out of 600 seconds and input 200 seconds ago, the next check comes in 400, the
    // earliest moment at which the silence can have lasted long enough.
    if (since_input < seconds) return void(arm_session_check(seconds - since_input, end));
    if (since_switch < seconds) return void(arm_session_check(seconds - since_switch, end));
    // No decision for that long does not prove that nothing is going on: a long slice or a program
    // of the shell server may still be running.
    if (!scheduler.idle) return void(arm_session_check(seconds, end));

    const std::string text =
        formatted("Vekta stopped by Session Timeout Timer (after %d minutes)", seconds / kSecondsInMinute);
    ds_send_message(machine().root->pid, MessageKind::kWarning, text);
    ds_message_box(text);
    if (tracing_timers()) {
        trace_print(
            "Timer %d: CallbackSessionTimeoutEvent() adds timer which calls 'CallbackTerminateVekta' to kill the "
            "vekta after %d seconds\n",
            timer, kWarningMilliseconds / kMillisecondsInSecond);
    }
    // No further check is armed: the callback of this timer ends the session without looking at
    // the activity again.
    al_timer_create(machine().root->pid, kWarningMilliseconds, TimerType::alarm_timer,
                    [end](const al_timer& warning) { CallbackTerminateVekta(warning.id, end); });
}

}  // namespace

// Forgotten with the timers that it goes with.
TimeoutState& timeout_state() {
    static TimeoutState& state = forgettable(*new TimeoutState);
    return state;
}

int64_t timeout_now() {
    return al_now() + al_timer_lead_seconds();
}

void ds_app_lock(int how) {
    int32_t& locks = machine().application_locks;
    // Other values of `how` change nothing, and the count stops at both ends instead of wrapping.
    if (how == 1 && locks < INT32_MAX) ++locks;
    if (how == 2 && locks > 0) --locks;
}

void note_display_input() {
    TimeoutState& state = timeout_state();
    if ((state.display_seconds > 0 || state.session_seconds > 0) && !state.checking) state.last_input = timeout_now();
}

void ds_set_session_timeout_timer(int32_t seconds, TimeoutEnd end) {
    if (seconds <= 0) return;
    TimeoutState& state = timeout_state();
    state.session_seconds = seconds;
    // Both times start from now; a time left at 0 would look like a silence far longer than the
    // time-out.
    state.last_input = timeout_now();
    scheduler_state().last_scheduled = state.last_input;
    const int32_t timer = arm_session_check(seconds, end);
    if (tracing_timers()) {
        trace_print("Timer %d: ds_set_session_timeout_timer. Set repeating Session Timeout Timer to %d seconds\n",
                    timer, seconds);
    }
}

}  // namespace tarv
