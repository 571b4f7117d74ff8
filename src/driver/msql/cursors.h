#pragma once

#include <memory>

#include "driver/framework/sql/sql_cursor.h"

// The cursor operations of `dbs_driver_ops`. A cursor's statement is prepared once; a cursor that is broken off puts
// its statement on its session's break list, from which it is executed again, or taken by a new cursor of the same
// locking when the list has grown beyond `msql_retained_cursors`. A cursor whose statement was taken prepares anew.

namespace tarv::driver {

std::unique_ptr<dbs_sql_cursor> msql_open_cursor(dbs_sql_request& request);
int msql_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count);
int msql_fetch_cursor(dbs_sql_cursor& cursor);
int msql_break_cursor(dbs_sql_cursor& cursor);
int msql_close_cursor(dbs_sql_cursor& cursor);

struct msql_session_data;

/// Frees every statement of a session that ends; the cursors that still hold one go on detached.
int msql_free_session_statements(msql_session_data& data);

}  // namespace tarv::driver
