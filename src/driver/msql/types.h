#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <optional>

#include "driver/framework/driver_ops.h"

// The SQL Server types of the framework's values, and the buffer types in which they travel.

namespace tarv::driver {

/// The type and size of a column that holds a value of `type` and `length`. `variable` asks for a variable-length
/// text type whatever its length. Nothing after an internal error.
std::optional<DatabaseType> msql_column_type(ValueType type, int32_t length, bool variable);

/// For a column of a table: its database type and size.
int msql_info(dbs_column& column);

/// Makes the column binary: single-byte text is kept as the bytes it is. Its database size stays.
void msql_mark_binary(dbs_column& column);

/// For a value that is no column, whose length is in characters.
std::optional<DatabaseType> msql_info_by_type(ValueType type, int32_t length);

/// The bytes of a value that a column of the database type holds: without the room for the terminator.
int32_t msql_data_length(int32_t sql_type, int32_t db_size);

/// The buffer type of a bind; nothing, after opening the pending message, for an SQL type the layer does not use.
std::optional<SQLSMALLINT> msql_to_sql_type(ValueType type, int32_t sql_type);

/// The filler before a bind field at `offset`; -1 after an internal error.
int msql_convert_data(ValueType type, size_t offset);

const char* msql_sql_type_name(int32_t sql_type);

/// Whether values of the SQL type come with their length in the indicator.
constexpr bool msql_has_length(int32_t sql_type) {
    return sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_BINARY || sql_type == SQL_VARBINARY ||
           sql_type == SQL_WCHAR || sql_type == SQL_WVARCHAR;
}

constexpr bool msql_is_variable(int32_t sql_type) {
    return sql_type == SQL_VARCHAR || sql_type == SQL_WVARCHAR || sql_type == SQL_VARBINARY;
}

}  // namespace tarv::driver
