// The database session of a table tool that works on its own: one logon and one transaction for the whole run.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

/// How a tool reports a failure of its session: on the error stream, or also in its log.
using SessionMessage = void (*)(const char* text, int32_t error);

/// Logs on and starts a transaction, both named `name`: the transaction's id, or 0 after the message (and the log-off
/// that the failed start leaves behind).
int32_t qdm_tool_session(std::string_view name, SessionMessage message = nullptr);
/// Ends the transaction and logs off; false after the message of what failed.
bool qdm_tool_session_end(int32_t trans_id, SessionMessage message = nullptr);

}  // namespace tarv
