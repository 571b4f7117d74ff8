#pragma once

#include <cstdint>
#include <string_view>

// Texts of the engine's enumerations, as messages and dumps show them. The first three stop the engine with an
// internal error for a code that cannot occur; the last two answer "<?>".

namespace tarv {

/// "INTEGER", "STRING", "REAL", "DATE", "TIMESTAMP", "INTERVAL DAYS", "INTERVAL SECONDS", "RAW", "ML STRING", "BLOB".
std::string_view sql_type_name(int32_t type);
/// "INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN".
std::string_view sql_join_type_name(int32_t join_type);
/// "LEADING", "TRAILING", "BOTH".
std::string_view sql_trim_spec_name(int32_t trim_spec);
/// "YEAR" to "SECOND".
std::string_view sql_datetime_field_name(int32_t field);
/// "FALSE", "TRUE", "UNKNOWN".
std::string_view sql_truth_value_name(int32_t value);

}  // namespace tarv
