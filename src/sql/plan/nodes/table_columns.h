// What the expressions of a query ask of the table node that provides one of their columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarv {

class SQLVTNode;
class SQLVTTable;

/// Whether the table's schema has a real "rcd_utc" column; otherwise its column list ends with a pseudo column of
/// that name.
bool sql_table_has_utc_column(const SQLVTTable& table);

/// The company number when the table is read for one company only: the current value of its company-number
/// parameter when its set holds the session's current company, else the set's only member. Nothing when the set
/// holds several companies or none.
std::optional<int32_t> sql_table_single_compnr(const SQLVTTable& table);

/// The table as a plan node: its columns, their descriptors, whether it is read FOR UPDATE.
SQLVTNode& sql_table_node(SQLVTTable& table);
/// The alias given in the statement, else the dictionary name.
const std::string& sql_table_correlation_name(const SQLVTTable& table);
/// The dictionary name.
const std::string& sql_table_name(const SQLVTTable& table);
/// The number that the table took at construction.
uint32_t sql_table_id(const SQLVTTable& table);
/// Whether `column` is the table's company-number pseudo column.
bool sql_table_is_compnr_column(const SQLVTTable& table, int32_t column);

}  // namespace tarv
