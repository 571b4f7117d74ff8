// The trace word of the client, and the trace of the calls of statements.
#pragma once

#include "db/classic/sql_id.h"

namespace tarv::classic {

/// Takes TT_SQL_TRACE from its resource, now and whenever that changes. Does nothing when it is set already.
void qp_set_trace();

/// Writes a line about a call when those are traced.
[[gnu::format(printf, 2, 3)]] void qp_trace_call(const SqlId& query, const char* label, ...);

/// Writes the times that were measured, if any, and starts them anew.
void qp_print_fetch_times(SqlId& query, const char* label);

/// A fetched value; in the form of its column when it has one. A value without type prints nothing.
void dump_one_col(const qpd_column* column, ConstRow value, ColumnType type);

/// Each element of a column's value, followed by a blank.
std::string qp_column_value_text(const qpd_column& column, ConstRow value);

/// One value by its type alone, and a blank. Nothing for a type that has no such form.
std::optional<std::string> qp_compact_value_text(ConstRow value, ColumnType type);

/// These two give a placeholder for what is not known.
const char* qp_query_text(const SqlId& query);
const char* qp_transaction_name(const SqlId& query);

}  // namespace tarv::classic
