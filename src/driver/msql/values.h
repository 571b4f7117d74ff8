#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/framework/sql/buffers.h"

// Values between the form of a row and SQL Server's bind arrays. A number in a row is big-endian; a date is a day
// number and a time the seconds since 1970, 0 standing for the empty one; text is in the internal encoding.

namespace tarv::driver {

/// For each row the length of the value, or SQL_NULL_DATA.
inline int64_t* msql_indicators(const qdb_buffer& buffer) {
    return static_cast<int64_t*>(buffer.indicators);
}

/// Converts one bind of the list into row `row` of its buffer. 0, or -1 with the reason pending.
int msql_fill_bind(const qdb_var& variable, const qdb_buffer& buffer, int32_t row);

/// Every bind of the list; the first failure flushes its message. 0 or -1.
int msql_fill_binds(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row);

enum class FilledRow { kError = -1, kComplete = 0, kNullAggregate = 1 };

/// Stores row `row` of the buffers in the outputs.
FilledRow msql_fill_row(std::span<qdb_output> outputs, const qdb_buffers& buffers, int32_t row);

/// A bound value as the driver log shows it.
std::string msql_dump_value(std::string_view value, ValueType type);

void msql_log_binds(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row, const char* title);
void msql_log_output_row(std::span<const qdb_output> outputs, const qdb_buffers& buffers, int32_t row);

}  // namespace tarv::driver
