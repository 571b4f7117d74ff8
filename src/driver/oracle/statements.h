#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/oracle/records.h"

// The statement primitives on OCI. Each traces and measures itself, and returns 0 or the driver's number of its
// failure, which `ora_error` has reported.

namespace tarv::driver {

/// Marks an external type as national text, bound in UTF-16; the library is given the type without it.
inline constexpr uint16_t kOraNational = 0x1000;

/// The external type of national text.
inline constexpr uint16_t kOraNationalText = oci::SQLT_AFC | kOraNational;

/// What `ora_multi_fetch` gives at the end of the result.
inline constexpr int32_t kOraEndOfFetch = 110;

int32_t ora_open_cursor(ora_statement& statement, ora_session& session);
/// `shown` stands for a text that holds a secret, in the traces and in the log of failed statements.
int32_t ora_parse(ora_statement& statement, ora_session& session, std::string_view text,
                  std::optional<std::string_view> shown = std::nullopt);

/// `b_names`: the marker of bind n is ":bn", else ":n".
int32_t ora_bind(ora_statement& statement, ora_session& session, int number, void* address, int32_t size, uint16_t type,
                 bool b_names, int16_t* indicators, uint16_t* lengths);
int32_t ora_define(ora_statement& statement, ora_session& session, int position, void* address, int32_t size,
                   uint16_t type, uint16_t* lengths, uint16_t* codes);

/// Runs `iterations` rows of the binds from `offset` (0 for a query), within `timeout` seconds (0 for none); a call
/// that the time-out breaks gives `interrupted`. `rows` receives the statement's row count.
int32_t ora_multi_execute(ora_statement& statement, ora_session& session, int32_t timeout, int32_t interrupted,
                          uint32_t iterations, uint32_t offset, int32_t& rows);

/// Fetches up to `rows`, and says in it how many came: 0, 110 at the end, 313 when the time-out broke it.
int32_t ora_multi_fetch(ora_statement& statement, ora_session& session, int32_t timeout, int32_t& rows);

int32_t ora_cancel_cursor(ora_statement& statement, ora_session& session);
int32_t ora_close_cursor(ora_statement& statement, ora_session& session);

/// Runs one statement on the session: opened, parsed, executed once and closed. `rows` receives its row count. The
/// result, also in `dbs_errno`, is 0 or the first failure; a text longer than `max_sql_buffer` fails without a try.
int32_t ora_exec_immediate(ora_session& session, std::string_view sql, int32_t timeout = 0, int32_t* rows = nullptr);

/// The same for a statement that holds a password: `shown` stands for it wherever a statement is traced or logged.
int32_t ora_exec_secret(ora_session& session, std::string_view sql, std::string_view shown);

/// The same on the administration session, which logs on as the tables' owner at its first use; -1 when it cannot.
int32_t ora_exec_admin(std::string_view sql);

/// The administration session, logged on; null after a flushed report.
ora_session* ora_admin_session();

}  // namespace tarv::driver
