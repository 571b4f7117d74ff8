#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <span>

#include "driver/common/value_type.h"
#include "driver/framework/sql/buffers.h"
#include "driver/framework/sql/sql_request.h"
#include "driver/informix/esql/esql.h"

// The fatal-SQL log and the readable forms of host values in the driver log.

namespace tarv::driver {

/// Appends a statement that failed to INF_DUMP_SQL, or to log/log.inf.sql; the pending message names the file.
void inf_log_fatal_sql(std::string_view sql);

/// A host value as the driver log shows it; `host_type` tells the variable's form where a type has two.
std::string inf_dump_value(std::string_view value, ValueType type, int16_t host_type);

/// The values at `row` of a list of parameters in their host buffers, under `title`, numbered on from `number`; the
/// number of the last. A raw value is shown decoded from its host text.
int inf_dump_binds(std::span<const qdb_var> list, const qdb_buffers& buffers, int32_t row, int number,
                   const char* title);

/// The result columns at `row` of their host buffers, under `title`.
void inf_dump_results(std::span<const qdb_output> list, const qdb_buffers& buffers, int32_t row, const char* title);

/// After a failed fetch: the NULL result columns go into the pending message, and with row logging the row follows.
void inf_dump_null_results(std::span<const qdb_output> list, const qdb_buffers& buffers, int32_t row);

/// The variables of a descriptor with their values, when TARV_PRINT_SQLDA is set or the trace is on.
void inf_print_sqlda(const esql::Descriptor* descriptor);

/// Informix's day numbers count from 31 December 1899.
std::optional<std::string> inf_date_text(int32_t date);

/// Seconds since 1970 of "YYYY-MM-DD HH:MM:SS"; nothing for another text.
std::optional<int64_t> inf_time_seconds(std::string_view text);

}  // namespace tarv::driver
