// Finds the rows of a block by its plan: nested loops over its database views, then grouping and sorting.
// Failures leave an error on the query.
#pragma once

#include "db/classic/plan/views.h"
#include "db/query/diagnostics.h"

namespace tarv::classic {

/// Brings the block's next row into the slots of its select parts.
QpResult qp_view_step(eval_view& plan);

/// Makes the next step find the first row.
void qp_view_restart(eval_view& plan);

/// Makes `plan.value` the result of a subquery for the current rows of the blocks around it. One that does not depend
/// on them is evaluated once in an execution.
bool qp_subquery_evaluate(eval_view& plan);

}  // namespace tarv::classic
