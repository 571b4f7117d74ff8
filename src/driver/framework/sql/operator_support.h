#pragma once

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/operands.h"

namespace tarv::driver {

/// Whether the operands of an operator, taken pair by pair, can be evaluated by the database.
using PairCheck = OperatorSupport (*)(qp_operand* const& left, qp_operand* const& right);

/// The answer of a layer that checks the operands of an operator in pairs: LIKE is evaluated after the fetch, the
/// clearing of references never and the company number in the database, a range by both of its bounds; every other
/// operator by its two operands.
OperatorSupport dbs_pairwise_operator(QpCode op, qp_operand* left, qp_operand* right, PairCheck check_pairs);

}  // namespace tarv::driver
