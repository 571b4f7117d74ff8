#pragma once

#include <cstdint>
#include <functional>

// The two time-outs of a session watch the time of the last input from the display server and of the last process
// switch. They are measured on one clock: the runtime's time source, run ahead as far as the timers' clock has run
// (see al_timer_speed).

namespace tarv {

struct TimeoutState {
    int32_t display_seconds = 0;  // 0: the display server's time-out is not armed
    int32_t session_seconds = 0;  // 0: the session time-out is not armed
    int64_t last_input = 0;
    bool checking = false;  // the display server's time-out waits for its synchronisation answer
};

TimeoutState& timeout_state();

/// The clock of the time-outs, in seconds.
int64_t timeout_now();

/// Input has come from the display server: noted while a time-out is armed and no check runs.
void note_display_input();

/// What ends the runtime at a time-out; it is given the time-out in seconds.
using TimeoutEnd = std::function<void(int32_t seconds)>;

/// Ends the runtime when, for this long, the display server has been silent, no process has been scheduled and none
/// can run, unless the application holds a lock: the user is told, and `end` runs five seconds later. Owned by the
/// root process. Nothing for 0 or less.
void ds_set_session_timeout_timer(int32_t seconds, TimeoutEnd end);

/// Raises (1) or lowers (2) the application lock count; it is never lowered below 0.
void ds_app_lock(int how);

}  // namespace tarv
