// The timers and alarms of 4GL processes. Nothing fires by itself: the wait loop and the scheduler call
// al_timer_expire. One list for the process, to be used from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarv {

enum class TimerType { repeating_timer = 1, alarm_timer = 2, repeating_signal = 3, alarm_signal = 4 };

struct al_timer;
using TimerCallback = std::function<void(const al_timer&)>;

struct al_timer {
    int32_t process;   // the 4GL process that owns it
    int32_t id;        // unique in this OS process
    int32_t interval;  // milliseconds
    int64_t expiry;    // on the scale of al_timer_now
    TimerType type;
    TimerCallback callback;  // may be empty
};

/// Starts the time base, unless it runs already. Every other function does so when needed.
void al_timer_init();

/// Drops every timer and the time base.
void al_timer_destroy_all();

/// Returns the id of the new timer. Timers that expire together fire in the order of their creation.
int32_t al_timer_create(int32_t process, int32_t interval_ms, TimerType type, TimerCallback callback);

/// A callback may kill any timer, its own included.
void al_timer_kill(int32_t id);
void al_timer_kill_process(int32_t process);

/// Kills the signals of a process and leaves its timers.
void al_timer_kill_match(int32_t process);

/// Fires every timer that is due. Does nothing when called from a callback.
void al_timer_expire();

/// Milliseconds until the first timer expires; 0 when it is due or there is none.
int64_t al_timer_next_alarm();

/// Whether there is a timer to wait for. False inside a callback.
bool al_timer_pending();

/// 0 when there is no timer.
int64_t al_timer_first_expiry();

size_t al_timer_count();

/// Milliseconds since the time base. Setting the system's clock does not move it.
int64_t al_timer_now();

/// A test's hook on the timers' clock: with TARV_TIMER_SPEED set to N above 1, the clock runs N times as fast, so
/// that a wait of minutes passes in seconds. The waits for timers, and the waits that are measured on this clock,
/// last that much less.
int64_t al_timer_speed();
/// The real microseconds of a wait of `microseconds` on the timers' clock; a negative one, without end, stays.
int64_t al_timer_real_us(int64_t microseconds);
/// The seconds by which the timers' clock has run ahead of the real one since its base.
int64_t al_timer_lead_seconds();

}  // namespace tarv
