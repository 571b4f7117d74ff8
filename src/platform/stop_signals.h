// SIGINT and SIGTERM as a polite request to stop, which the program acts on at a safe point.
#pragma once

#include <atomic>

#include "platform/wait.h"

namespace tarv::platform {

/// From now on the two signals set stop_signal and signal stop_event instead of ending the process.
/// A busy loop that polls a flag of its own may name it here, to have it set as well.
Status catch_stop_signals(std::atomic<bool>* also_set = nullptr);

/// For a program that must not be broken off from the keyboard.
void ignore_interrupts();

/// For a tool that has nothing to clean up: the two signals make it say "Signal N" and exit with this status.
void exit_on_stop_signals(int status);

/// The number of the last such signal; 0 when there was none.
int stop_signal();

inline bool stop_requested() {
    return stop_signal() != 0;
}

/// For a program that decides to go on.
void clear_stop_request();

/// Null until the signals are caught. The wait loop watches it and resets it.
const Event* stop_event();

}  // namespace tarv::platform
