#pragma once

#include <span>

#include "driver/db2/cli/cli.h"
#include "driver/framework/sql/buffers.h"

// Values between the form of a row and the buffers of the call-level interface.

namespace tarv::driver {

inline constexpr cli::DATE_STRUCT db2_min_date{1, 1, 1};  // stands for the empty date
inline constexpr cli::DATE_STRUCT db2_max_date{9999, 12, 31};

/// For each row the length of the value, or SQL_NULL_DATA.
inline cli::SQLINTEGER* db2_indicators(const qdb_buffer& buffer) {
    return static_cast<cli::SQLINTEGER*>(buffer.indicators);
}

cli::TIMESTAMP_STRUCT db2_timestamp(int32_t seconds);

/// Stores a value in its buffer. Returns its length there, or -1.
int32_t db2_fill_column(const qdb_var& variable, std::span<char> buffer);

/// Fills one row of the buffers. 0, or -1 after a report.
int db2_bind_values(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row);

/// Stores a fetched value in the form of a row. 0 or -1.
int fill_DBS_type(const qdb_output& output, std::string_view fetched);

enum class FetchedRow { kError = -1, kDelivered = 0, kNullAggregate = 1 };

FetchedRow db2_fetch_values(std::span<qdb_output> outputs, const qdb_buffers& buffers, int32_t row);

}  // namespace tarv::driver
