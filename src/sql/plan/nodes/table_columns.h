// What the expressions of a query ask of the table node that provides one of their columns.
#pragma once

#include <cstdint>
#include <optional>

namespace tarv {

class SQLVTTable;

/// Whether the table's schema has a real "rcd_utc" column; otherwise its column list ends with a pseudo column of
/// that name.
bool sql_table_has_utc_column(const SQLVTTable& table);

/// The company number when the table is read for one company only: the current value of its company-number
/// parameter when its set holds the session's current company, else the set's only member. Nothing when the set
/// holds several companies or none.
std::optional<int32_t> sql_table_single_compnr(const SQLVTTable& table);

}  // namespace tarv
