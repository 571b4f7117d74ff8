#pragma once

#include <memory>

#include "driver/framework/sql/sql_cursor.h"

// The cursor operations of `dbs_driver_ops`.

namespace tarv::driver {

std::unique_ptr<dbs_sql_cursor> db2_open_cursor(dbs_sql_request& request);
int db2_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count);
int db2_fetch_cursor(dbs_sql_cursor& cursor);
int db2_break_cursor(dbs_sql_cursor& cursor);

/// The cursor only gives its handle up: executing it again would prepare it anew.
int db2_close_cursor(dbs_sql_cursor& cursor);

}  // namespace tarv::driver
