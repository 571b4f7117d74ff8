#pragma once

#include "ipc/timers.h"

// What the timers of a process do when they expire.

namespace tarv {

/// Posts a timer event.
void ds_timer_event(const al_timer& timer);

/// Gives the process the alarm signal, if it is waiting for that, and wakes it.
void ds_wake_process(const al_timer& timer);
/// The same for a wake-up signal of the display server; nothing for process 0.
void ds_signal_wake(int32_t pid);
/// Kills the process's signal timers, leaving those that post events.
void ds_kill_signals(int32_t pid);

}  // namespace tarv
