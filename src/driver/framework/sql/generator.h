#pragma once

#include <memory>

#include "driver/framework/sql/hints.h"
#include "driver/framework/sql/sql_cursor.h"

// What a database layer uses of the SQL text generator to open and to execute a cursor.

namespace tarv::driver {

/// A cursor with the statement's text and its buffers, for the layer to prepare. Null on failure, with the reason in
/// the pending message.
std::unique_ptr<dbs_sql_cursor> qdb_open_cursor(dbs_sql_request& request, const qdb_hints& hints);

/// Before each execution: brings `binds()` up to date with the variables of a query. 0 or -1.
int qdb_refresh_binds(dbs_sql_cursor& cursor);

}  // namespace tarv::driver
