#pragma once

// Ending the runtime. Nothing is torn down where the cause arises: that may be deep inside a built-in, a callback or
// a signal handler. The scheduler leaves the interpreter at the end of the slice, and the program closes down then.

namespace tarv {

enum class StopCause { kOrdinary, kFailure };

/// No further instruction of any process runs. A failure makes the program's exit status 1.
void request_stop(StopCause cause);

/// The stop that follows leaves the display server's session open (no CloseServer): the database connection is lost,
/// and what the user was told of it stays on the screen.
void keep_display_at_stop();
bool display_kept_at_stop();

/// An internal error that the runtime cannot survive: tells the user, traces all processes, and requests the stop.
[[gnu::format(printf, 1, 2), gnu::cold]] void vek_error(const char* format, ...);

}  // namespace tarv
