#include "sql/plan/nodes/table_columns.h"

#include "sql/base/exceptions.h"

namespace tarv {

bool sql_table_has_utc_column(const SQLVTTable&) {
    throw SQLExUnsupported("the audit column of a table node");
}

std::optional<int32_t> sql_table_single_compnr(const SQLVTTable&) {
    throw SQLExUnsupported("the company number of a table node");
}

}  // namespace tarv
