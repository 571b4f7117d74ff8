#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/informix/esql/esql.h"

// The runtime's status becomes one of the driver's error numbers, with its message in the log.

namespace tarv::driver {

/// The operation whose failure a logon reports: a lost link is 510 then, and 522 at any other time.
inline constexpr std::string_view kLogonOperation = "INFORMIX_LOGON";

/// The error that SQLCODE -710 gives, which the detailed log leaves out: the callers prepare anew.
inline constexpr int32_t kStalePlanError = 1710;

/// The message of an SQLCODE with its place filled by `parameter` as plain text: the first "%s", or else "%d", or
/// else "%c" of the runtime's text. A text without a place, or an empty parameter, leaves the message as it is.
std::string inf_fill_message(std::string_view message, std::string_view parameter);

/// The runtime's message of the status, filled; empty when the runtime has none.
std::string inf_message_text(const esql::Status& status, int32_t capacity);

/// The last message that a failure reported.
const std::string& inf_last_message();

/// Logs the message and maps the status. 0 when the status is no failure.
int32_t inf_report_error(std::string_view operation, const esql::Status& status);

int32_t inf_map_error(std::string_view operation, const esql::Status& status);
int32_t inf_map_isam_error(int32_t isam);

/// The codes, the rows and the warnings of a failure, under the operation's name.
void inf_log_error_detail(std::string_view operation, const esql::Status& status);

/// The status of the runtime's last call, reported: the error number, which the callers make `dbs_errno`.
int32_t inf_report_last(std::string_view operation);

}  // namespace tarv::driver
