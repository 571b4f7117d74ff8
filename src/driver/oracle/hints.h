#pragma once

#include <optional>
#include <string>

#include "driver/framework/query/db_expression.h"
#include "driver/framework/sql/hints.h"
#include "driver/framework/sql/sql_request.h"

// Hint comments for Oracle's optimiser, and the lock-wait clause of SELECT ... FOR UPDATE.

namespace tarv::driver {

struct dbs_dd;
struct dbs_index;

/// The index's name in the database: "<table>$idx<n>", or "<table>$<name>" for one with a name of its own. Nothing,
/// after an internal error, for a table name without its owner.
std::optional<std::string> ora_index_name(const dbs_dd& dd, const dbs_index& index);

/// "index(a <name>)".
std::optional<std::string> ora_index_hint(const dbs_dd& dd, const dbs_index& index);

/// The hints of a cursor that the generator is about to write. Nothing when an index hint cannot be made: the
/// internal error is pending then, and the cursor is not opened.
std::optional<qdb_hints> ora_cursor_hints(const dbs_sql_request& request);

/// The hint words of a SELECT's own hints, or of the default first-rows mode that a SELECT without any gets.
std::string ora_plan_hints(const qps_select& select, const qps_hints& hints);

/// Of a query, and of a subquery that has hints of its own.
qdb_hints ora_query_hints_text(const qps_select& select, const qps_hints& hints);
qdb_hints ora_subquery_hints(const qps_select& select);

}  // namespace tarv::driver
