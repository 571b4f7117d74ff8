// The driver's end of the evaluation of conditions: its operands, its operators and its subqueries.
#pragma once

#include "db/query/evaluation.h"

namespace tarv::driver {

EvalSource& qs_eval_source();

/// The value of an operand; NULL for a subquery without rows. False after a query error.
[[nodiscard]] bool qs_operand_value(const qp_operand& operand, qp_value& value);

}  // namespace tarv::driver
