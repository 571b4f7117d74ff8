#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/informix/records.h"

// Logon and logoff of named connections, the switch of the current connection, and the isolation levels.

namespace tarv::driver {

/// Connection 1 is the group's; a session's carries its number.
enum class LogonMode { kGroup = 1, kSession = 2 };

enum class Isolation { kRepeatableRead = 1, kCommittedRead = 2, kDirtyRead = 4 };

/// "conn_N".
std::string inf_connection_name(int32_t number);

/// Whether a name may stand in SQL as it is: letters, digits and '_', beginning with a letter or '_'.
bool inf_is_plain_word(std::string_view name);

/// 0; 1 when the connect failed; -1 when a later step did. `session` is null for the group's connection.
int inf_logon(const std::string& database, const std::string& user, const std::string& password, inf_session* session,
              LogonMode mode);

/// 0 or 1.
int inf_logout(inf_session* session, LogonMode mode);

/// 0, or -1 after a trace; sets no driver error.
int inf_set_connection(int32_t number);

/// Makes the session's connection current before a database call.
int inf_use_session_connection(const inf_session& session);

int inf_set_isolation(Isolation isolation);

/// Runs one statement on the current connection; 0, or -1 with `dbs_errno` the mapped error.
int inf_execute_immediate(const std::string& text, std::string_view operation = "EXECUTE_IMMEDIATE");

}  // namespace tarv::driver
