/*
 * Sends the names of tables and columns to a where-used hook, spelling out a combined column as
 * itself and its members.
 */
#include "sql/plan/usage_reports.h"

#include <string>

#include "sql/client/schema.h"

namespace tarv {

void sql_report_table(const SQLWhereUsedHook* hook, std::string_view table) {
    sql_report_where_used(hook, table, kWhereUsedTable);
}

void sql_qualified_name(const SQLWhereUsedHook* hook, std::string_view table, std::string_view column) {
    std::string name(table);
    name += '.';
    name += column;
    sql_report_where_used(hook, name, kWhereUsedColumn);
}

void sql_report_column_expanded(const SQLWhereUsedHook* hook, std::string_view table, std::string_view column) {
    // Fetched before the first report, so that an unknown table raises with nothing sent. A name
    // that is neither a column nor a combined column is still reported once, as given.
    SQLSchemaPtr schema = sql_schema_get(table);
    sql_qualified_name(hook, table, column);
    if (schema->FindColumnIndex(column) >= 0) return;
    const std::vector<int32_t>* members = schema->FindColumn(column);
    if (members == nullptr) return;
    for (int32_t member : *members) sql_qualified_name(hook, table, schema->GetColumnDescriptor(member).name);
}

}  // namespace tarv
