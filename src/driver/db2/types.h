#pragma once

#include <optional>

#include "driver/db2/cli/cli.h"
#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The SQL type and the buffer size for a value that takes `length` bytes in a row; nothing after an internal error.
std::optional<DatabaseType> db2_type_info(ValueType type, int32_t length);

/// The same for a value that is no column, whose length is in characters.
std::optional<DatabaseType> db2_bind_type_info(ValueType type, int32_t length);

/// The type of the buffer for an SQL type; nothing with the reason in the pending message.
std::optional<cli::SQLSMALLINT> db2_c_type(ValueType type, int32_t sql_type);

/// The bytes to skip before a value at `offset`; -1 after an internal error.
int db2_value_padding(ValueType type, size_t offset);

/// Whether values of an SQL type come with their length.
constexpr bool db2_has_length(int32_t sql_type) {
    return sql_type == cli::SQL_CHAR || sql_type == cli::SQL_VARGRAPHIC || sql_type == cli::SQL_BINARY;
}

}  // namespace tarv::driver
