#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/common/value_type.h"

// The fatal-SQL log and the readable forms of host values in the driver log.

namespace tarv::driver {

/// Appends a statement that failed to INF_DUMP_SQL, or to log/log.inf.sql; the pending message names the file.
void inf_log_fatal_sql(std::string_view sql);

/// A host value as the driver log shows it; `host_type` tells the variable's form where a type has two.
std::string inf_dump_value(std::string_view value, ValueType type, int16_t host_type);

/// Informix's day numbers count from 31 December 1899.
std::optional<std::string> inf_date_text(int32_t date);

/// Seconds since 1970 of "YYYY-MM-DD HH:MM:SS"; nothing for another text.
std::optional<int64_t> inf_time_seconds(std::string_view text);

}  // namespace tarv::driver
