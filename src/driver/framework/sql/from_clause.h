#pragma once

#include "driver/framework/sql/context.h"

namespace tarv::driver {

/// Writes " FROM " and the tables, with the SELECT's outer references as joins.
DbStatus qdb_gen_from_clause(qdb_gen_context& context, const qps_select& select, const qdb_hints& hints);

/// Joins a table's shadow once for each further data language whose bit is set in `languages`.
DbStatus generate_ml_inner_join(qdb_gen_context& context, const dbs_dd& dd, std::string_view alias, uint64_t languages);

}  // namespace tarv::driver
