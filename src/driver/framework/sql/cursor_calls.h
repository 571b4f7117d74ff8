#pragma once

#include <cstdint>
#include <memory>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/sql_cursor.h"

// The way to the database layer's cursor operations (see driver_ops.h for what each does). These calls start the
// session's transaction when needed, and tell the query monitor.

namespace tarv::driver {

using SqlCursorPtr = std::unique_ptr<dbs_sql_cursor>;

/// Null on failure; a statement that changes data fails with 204 in a read-only transaction.
SqlCursorPtr dbs_sql_open_cursor(dbs_sql_request& request);

int dbs_sql_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count);
int dbs_sql_exec_cursor(dbs_sql_cursor& cursor);

/// A fetch that the query monitor follows.
int dbs_sql_fetch_monitored(dbs_sql_cursor& cursor);
inline int dbs_sql_fetch_cursor(dbs_sql_cursor& cursor) {
    // A row of a cursor that the monitor does not watch goes straight to the layer, inline, as every row comes here.
    if (cursor.monitor_id == 0) [[likely]]
        return dbs_layer().fetch_cursor(cursor);
    return dbs_sql_fetch_monitored(cursor);
}

/// Passes over `count` rows, and at least one. Returns how many there were.
int32_t dbs_sql_skip_rows(dbs_sql_cursor& cursor, int32_t count);

int dbs_sql_break_cursor(dbs_sql_cursor& cursor);

/// Every cursor must end here, before its session closes. Resets `cursor`; nothing happens when it is null.
int dbs_sql_close_cursor(SqlCursorPtr& cursor);

}  // namespace tarv::driver
