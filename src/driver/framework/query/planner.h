// Completing a query: which tables are read together, in what order, and what is left for the driver to do.
#pragma once

#include "driver/framework/query/query.h"

namespace tarv::driver {

/// Gives the main block its plan, and every subquery that the driver has to evaluate. False after a query error.
[[nodiscard]] bool qs_complete_sql(qps_query& query);

enum class Evaluator { kDriver, kDatabase };

/// Plans the subqueries that the driver evaluates for a condition. The tables around them must be placed.
[[nodiscard]] bool qs_dexpr_build_view(qp_node& condition, Evaluator evaluator);

}  // namespace tarv::driver
