/*
 * Watches for a client that has gone silent, by timer checks that arm one another. A check that
 * finds recent input only sets the next one for when the time-out could expire. Otherwise it asks
 * for a synchronisation: an answer starts a new full period, while silence closes the streams,
 * marks the link closed and calls `end`.
 */
#include "display/timeouts.h"

#include "display/codec.h"
#include "display/link.h"
#include "display/startup.h"
#include "ipc/timers.h"
#include "vm/machine.h"
#include "vm/settings.h"

namespace tarv {
namespace {

constexpr int32_t kDefaultMaxWait = 30;
constexpr int32_t kLongestMaxWait = 3000;
constexpr int64_t kMicrosecondsInSecond = 1'000'000;
constexpr int32_t kMillisecondsInSecond = 1000;

void CallbackDsTimeoutEvent(const TimeoutEnd& end);

void arm_check(int64_t seconds, const TimeoutEnd& end) {
    // `end` is captured by value, because the caller's reference may be gone by the time the timer
    // fires.
    al_timer_create(machine().root->pid, static_cast<int32_t>(seconds * kMillisecondsInSecond), TimerType::alarm_timer,
                    [end](const al_timer&) { CallbackDsTimeoutEvent(end); });
}

void CallbackDsTimeoutEvent(const TimeoutEnd& end) {
    TimeoutState& state = timeout_state();
    const int32_t seconds = state.display_seconds;
    const int64_t started = timeout_now();
    const int32_t max_wait = ds_max_wait_seconds(seconds);
    // With a time-out of 60 and input 45 seconds ago, the next check comes in 15. Input exactly 60
    // seconds ago leaves 0, which is raised to 1.
    if (const int64_t since_input = started - state.last_input; since_input <= seconds) {
        // One time-out after the last input.
        return arm_check(std::max<int64_t>(seconds - since_input, 1), end);
    }
    state.checking = true;
    while (!DsSendSync(al_timer_real_us(max_wait * kMicrosecondsInSecond))) {
        // A client that can answer nothing more is not asked again until the wait runs out.
        if (ds_link_gone() || timeout_now() - started > max_wait) {
            DsCloseStreams();
            ds_startup().status = DsLinkStatus::kClosed;
            end(seconds);
            return;
        }
    }
    state.checking = false;
    arm_check(seconds, end);
}

}  // namespace

int32_t ds_max_wait_seconds(int32_t timeout_seconds) {
    const int32_t wanted = settings().ds_max_wait;
    return wanted >= timeout_seconds || wanted <= 0 || wanted > kLongestMaxWait ? kDefaultMaxWait : wanted;
}

void ds_set_ds_timeout_timer(int32_t seconds, TimeoutEnd end) {
    if (seconds <= 0) return;
    TimeoutState& state = timeout_state();
    state.display_seconds = seconds;
    state.last_input = timeout_now();
    arm_check(seconds, end);
}

}  // namespace tarv
