#pragma once

#include <string>
#include <string_view>

#include "driver/common/log.h"
#include "driver/framework/sql/sql_cursor.h"

// The contents of a cursor's buffers, as the driver log and the DB2 message file show them.

namespace tarv::driver {

std::string db2_dump_value(std::string_view value, ValueType type);

/// The output row that `db2_log_output` writes, whatever the log mask says.
void db2_write_output(const dbs_sql_cursor& cursor, int32_t row);

// These two test their own bit of the log mask. `row` is that of the values, or of the result.
void db2_log_inputs(const dbs_sql_cursor& cursor, int32_t row);
inline void db2_log_output(const dbs_sql_cursor& cursor, int32_t row) {
    if (dbs_logging(kDbsLogDbms)) db2_write_output(cursor, row);
}

/// The first `rows` of an INSERT's values.
std::string db2_exception_rows(const dbs_sql_cursor& cursor, int32_t rows);

}  // namespace tarv::driver
