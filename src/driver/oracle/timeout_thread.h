#pragma once

#include <cstdint>

// A statement with a time-out runs while a second thread sleeps on an event for that long. When the time runs out
// before the statement ends, the thread breaks the session's running call, which then fails with ORA-01013.
//
// The request thread sets the target, arms the thread and waits until the thread has taken the seconds; only then
// does it call the library. After the call it disarms, unless the call was broken. The thread calls nothing but
// OCIBreak, which the environment allows from another thread as it is always created threaded.

namespace tarv::driver {

struct ora_session;

/// Starts the thread unless it runs. False when it cannot be started, which is logged.
bool ora_timeout_start();

/// Whether it runs.
bool ora_timeout_running();

/// Arms the thread for `seconds` on the session's calls, starting it first when need be; false when it cannot start.
bool ora_timeout_arm(ora_session& target, int32_t seconds);

/// Cancels the time-out of the call that has ended.
void ora_timeout_disarm();

/// Ends the thread and waits for it; nothing when it does not run.
void ora_timeout_stop();

/// How many breaks the thread has sent, for tests that must tell a fired time-out from a cancelled one.
int64_t ora_timeout_breaks();

/// Breaks the session's running call: 0, or the failed status + 1000 after logging it.
int32_t ora_interrupt(ora_session& target);

}  // namespace tarv::driver
