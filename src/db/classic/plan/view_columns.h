// The columns that go into and come out of the views of a plan, and the slots through which they are read.
#pragma once

#include "db/classic/plan/views.h"

namespace tarv::classic {

/// Lists what the driver must be sent for a view whose tables are placed: host variables, results of subqueries, and
/// columns of the views before it.
void qp_view_inputs(db_view& view);

/// Chooses the columns that the view delivers, and opens its sets. False after a query error.
bool qp_view_set_outputs(db_view& view);

/// The place among a view's outputs of the value of a select part. Nothing for a column that the database does not
/// have.
std::optional<uint16_t> qp_output_index(const db_view& view, const qp_selpart& part);

/// Opens the result set of a block whose rows the client must gather, and gives the select parts their slots.
/// False after a query error.
bool qp_eval_outputs(SqlId& query, eval_view& plan, const db_view& first_view);

}  // namespace tarv::classic
