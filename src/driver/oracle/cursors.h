#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/framework/sql/sql_cursor.h"
#include "driver/oracle/records.h"

// The cursor operations of `dbs_driver_ops` on OCI statements. A broken cursor keeps its parsed statement on the
// session's break list; once the list holds more than `retained_cursors`, a new cursor takes the oldest over, and its
// owner prepares again when it next runs.

namespace tarv::driver {

std::unique_ptr<dbs_sql_cursor> oracle_open_cursor(dbs_sql_request& request);
int oracle_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count);
int oracle_fetch_cursor(dbs_sql_cursor& cursor);
int oracle_break_cursor(dbs_sql_cursor& cursor);
int oracle_close_cursor(dbs_sql_cursor& cursor);

/// A statement for the session: a new one, or the oldest on the break list when that is over its limit. Null with
/// `dbs_errno` set.
ora_statement* ora_get_statement(ora_session& session);

/// Closes and forgets a statement. 0 or -1.
int ora_release_statement(ora_statement& statement, ora_session& session);

/// Inserts the letter b after the colon of each numbered marker, outside quoted literals and names.
std::string ora_b_markers(std::string_view sql);

/// Closes every statement that the session still has.
void ora_close_statements(ora_session& session);

}  // namespace tarv::driver
