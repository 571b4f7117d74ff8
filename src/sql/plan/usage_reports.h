// The reports of the tables and columns that a statement uses, made while its names are resolved.
#pragma once

#include <string_view>

#include "sql/plan/resolution.h"

namespace tarv {

/// Reports `table` as it is (kind 2).
void sql_report_table(const SQLWhereUsedHook* hook, std::string_view table);
/// Reports "table.column" (kind 3). The text is whole whatever the lengths of the two names.
void sql_qualified_name(const SQLWhereUsedHook* hook, std::string_view table, std::string_view column);
/// Reports `column` of `table`; a combined column first under its own name, then each member column in the schema's
/// order. A table that the dictionary lacks raises SQLSchemaExNotExists and nothing is reported.
void sql_report_column_expanded(const SQLWhereUsedHook* hook, std::string_view table, std::string_view column);

}  // namespace tarv
