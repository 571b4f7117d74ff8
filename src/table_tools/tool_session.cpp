/*
 * Opens a logon with one transaction on it and closes both in reverse order, reporting each
 * failure with the `qdm_errno` of its step.
 */
#include "table_tools/tool_session.h"

#include <string>

#include "db/client/client.h"
#include "table_tools/tool_output.h"
#include "util/strings.h"

namespace tarv {
namespace {

// Without a handler the text goes out as a tool message, which obeys the silencing.
void say(SessionMessage message, const char* format, int32_t error) {
    if (message) {
        message(format, error);
    } else {
        qdm_tool_message(format, error);
    }
}

}  // namespace

int32_t qdm_tool_session(std::string_view name, SessionMessage message) {
    if (qdm_logon(name) != 0) {
        say(message, "Error: Failed to logon to QDM (qdm_errno=%d)\n", qdm_errno);
        return 0;
    }
    const int32_t trans_id = qdm_start_session(name);
    if (trans_id != 0) return trans_id;
    // Reported before the log-off, which may change `qdm_errno`. The caller gets 0 and has no
    // session to end, so the logon is undone here.
    say(message, "Error: Failed to start QDM session (qdm_errno=%d)\n", qdm_errno);
    if (qdm_logoff() != 0) say(message, "Error: Failed to logoff from QDM (qdm_errno=%d)\n", qdm_errno);
    return 0;
}

// A failed end of the transaction does not skip the log-off; either failure makes the result
// false.
bool qdm_tool_session_end(int32_t trans_id, SessionMessage message) {
    bool ended = true;
    if (c_end_transaction(trans_id) != 0) {
        say(message, "Error: Failed to stop QDM session (qdm_errno=%d)\n", qdm_errno);
        ended = false;
    }
    if (qdm_logoff() != 0) {
        say(message, "Error: Failed to logoff from QDM (qdm_errno %d)\n", qdm_errno);
        ended = false;
    }
    return ended;
}

}  // namespace tarv
