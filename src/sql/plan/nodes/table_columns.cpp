#include "sql/plan/nodes/table_columns.h"

#include "sql/base/exceptions.h"

namespace tarv {

bool sql_table_has_utc_column(const SQLVTTable&) {
    throw SQLExUnsupported("the audit column of a table node");
}

std::optional<int32_t> sql_table_single_compnr(const SQLVTTable&) {
    throw SQLExUnsupported("the company number of a table node");
}

SQLVTNode& sql_table_node(SQLVTTable&) {
    throw SQLExUnsupported("the columns of a table node");
}

const std::string& sql_table_correlation_name(const SQLVTTable&) {
    throw SQLExUnsupported("the correlation name of a table node");
}

const std::string& sql_table_name(const SQLVTTable&) {
    throw SQLExUnsupported("the name of a table node");
}

uint32_t sql_table_id(const SQLVTTable&) {
    throw SQLExUnsupported("the id of a table node");
}

bool sql_table_is_compnr_column(const SQLVTTable&, int32_t) {
    throw SQLExUnsupported("the company-number column of a table node");
}

}  // namespace tarv
