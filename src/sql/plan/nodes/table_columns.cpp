/*
 * Answers questions about a table node for callers that know it only by forward declaration; all
 * but the company-number question simply forward to the node.
 */
#include "sql/plan/nodes/table_columns.h"

#include "sql/plan/nodes/table.h"
#include "sql/wire/parameter.h"

namespace tarv {

bool sql_table_has_utc_column(const SQLVTTable& table) {
    return table.HasUtcColumn();
}

std::optional<int32_t> sql_table_single_compnr(const SQLVTTable& table) {
    // The walk below runs on a copy, so the cursor of the table's own set does not move.
    SQLVTCompnrSet set = table.GetCompnrSet();
    if (set.Contains(SQLVTCompnrSet::kUnrestrictedBit)) {
        SQLParameter* parameter = table.GetCompnrParameter();
        if (parameter == nullptr || !parameter->IsValueSet() || parameter->IsNull()) return std::nullopt;
        return parameter->GetInteger();
    }
    if (set.HasParameter() || !set.FirstCompnr()) return std::nullopt;
    // Read before stepping on: {7} has no next member and gives 7, while {7, 9} has one and gives
    // nothing.
    int32_t only = set.GetCompnr();
    if (set.NextCompnr()) return std::nullopt;
    return only;
}

SQLVTNode& sql_table_node(SQLVTTable& table) {
    return table;
}

const std::string& sql_table_correlation_name(const SQLVTTable& table) {
    return table.GetCorrelationName();
}

const std::string& sql_table_name(const SQLVTTable& table) {
    return table.GetTableName();
}

uint32_t sql_table_id(const SQLVTTable& table) {
    return table.GetId();
}

bool sql_table_is_compnr_column(const SQLVTTable& table, int32_t column) {
    return table.IsCompnrColumn(column);
}

}  // namespace tarv
