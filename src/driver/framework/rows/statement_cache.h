#pragma once

#include "driver/framework/rows/statement.h"

// Each table of a session keeps the statements that it used last.

namespace tarv::driver {

/// The open statement of that description, valid until the next call for the same table.
DbResult<dbs_stmt*> find_sql_stmt(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where_cols,
                                  ColumnList value_cols = {});

/// Sends the rows that an INSERT has held back in the table or in its shadow table, if there are any.
DbStatus flush_array_insert(dbs_table& table);

/// The same for every table of the session, even when some fail.
DbStatus flush_array_inserts(dbs_session& session);

/// Flushes and closes all of the table's statements, even when some fail.
DbStatus close_sql_stmts(dbs_table& table);

}  // namespace tarv::driver
