#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/oracle/records.h"

// The OCI environment of the process, and the sessions on its one server link.

namespace tarv::driver {

struct DatabaseAccount;
struct UserInfo;

/// The accounts that the users and groups files give this client.
UserInfo& ora_accounts();

/// Creates the environment, always threaded so that the time-out thread may break a call. 0 or -1.
int ora_initialize(ora_environment& environment);

/// Frees the handles, ends the library's use and stops the time-out thread.
void ora_terminate(ora_environment& environment);

/// Logs on: 0, or the driver's number of the failure (also in `dbs_errno`).
int32_t ora_logon(const DatabaseAccount& account, ora_session& session);
void ora_logoff(ora_session& session);

/// The connect text: the service name, or else the local descriptor.
std::string ora_connect_text();

/// The local connect descriptor, from `oracle_local_template` or the built-in one: '?' the Oracle home, '@' the SID,
/// white space dropped.
std::string ora_local_connect_text();

/// The external credentials' prefix of user names: OS_AUTHENT_PREFIX, or "ops$".
bool ora_uses_external_credentials(std::string_view user);

// What v$session shows of a session.
void ora_session_name(ora_session& session, std::string_view name);
void ora_session_status(ora_session& session, std::string_view action);
void ora_session_info(ora_session& session, std::string_view identifier, std::string_view client_info);

/// The time as the module text shows it: "%b %d %H:%M:%S".
std::string ora_trace_time_text();

// 0 or the driver's number of the failure.
int32_t ora_commit(ora_session& session);
int32_t ora_rollback(ora_session& session);
int32_t ora_set_read_only(ora_session& session);

/// Compares the client's character set with the server's: 0, 402, or the query's failure.
int32_t ora_check_nls_settings(ora_session& session);

/// The client's character set, from `nls_lang`.
std::string ora_client_charset();

}  // namespace tarv::driver
