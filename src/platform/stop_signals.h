// SIGINT and SIGTERM as a polite request to stop, which the program acts on at a safe point.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/wait.h"

namespace tarv::platform {

/// From now on the two signals set stop_signal and signal stop_event instead of ending the process.
/// A busy loop that polls a flag of its own may name it here, to have it set as well.
Status catch_stop_signals(std::atomic<bool>* also_set = nullptr);

/// For a program that takes SIGABRT from another process as such a request too, after catch_stop_signals. Its own
/// abort() still ends it: the signal is raised again once the handler has returned.
Status catch_abort_signal();
/// For a program that must not be broken off from the keyboard.
void ignore_interrupts();

/// For a tool that has nothing to clean up: the two signals make it say "Signal N" and exit with this status.
void exit_on_stop_signals(int status);

/// For a program that must clean up whatever it is doing: the two signals are ignored from then on, and `cleanup`
/// runs in the handler. It may call only what is safe there, such as the three functions below, and must end the
/// process.
void run_on_stop_signals(void (*cleanup)());
void remove_file_at_once(const char* path);
void write_error_at_once(std::string_view text);
[[noreturn]] void exit_at_once(int status);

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
