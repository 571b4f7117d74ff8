#pragma once

#include <cstdint>

#include "db/common/row.h"
#include "driver/framework/dictionary/alter_table.h"
#include "driver/framework/sql/sql_request.h"

// Requests, dictionaries and rows as the driver log shows them.

namespace tarv::driver {

struct dbs_cursor;

// Each of these tests its own bit of the log mask.
void dbs_log_row_banner(const dbs_cursor& cursor, uint32_t code);
void dbs_log_table_banner(const dbs_cursor& cursor, uint32_t code, int32_t argument);
void dbs_log_alter_banner(int32_t session_id, const TableName& table, int compnr, AlterMode mode);
void dbs_log_session_banner(int32_t session_id, uint32_t code);

/// The number of a failure, unless it is 0, under any of `bits`.
void dbs_log_error(uint32_t bits, int32_t error);

/// The dictionary and that of its shadow table.
void dbs_log_dict(const dbs_dd& dd);

/// The error, or else `title` and every column of the cursor's row.
void dbs_log_row_result(const dbs_cursor& cursor, const char* title, int32_t error = 0);

void dbs_log_key_values(const dbs_cursor& cursor);
void dbs_log_bind_list(const qdb_var_list& list, const char* title);
void dbs_log_output_row(const qdb_array_spec& output);

// These write whatever the mask says.

/// One database column, whose value starts at `data`.
void dbs_log_column(const char* data, const dbs_column& column);

/// A client column of a row: all of its parts, in all of its languages.
void dbs_log_column_group(ConstRow row, const dbs_column& column);

}  // namespace tarv::driver
