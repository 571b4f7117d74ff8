#pragma once

#include <initializer_list>
#include <utility>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/operands.h"

namespace tarv::driver {

/// Whether the operands of an operator, taken pair by pair, can be evaluated by the database.
using PairCheck = OperatorSupport (*)(qp_operand* const& left, qp_operand* const& right);

/// The answer of a layer that checks the operands of an operator in pairs: LIKE is evaluated after the fetch, the
/// clearing of references never and the company number in the database, a range by both of its bounds; every other
/// operator by its two operands.
OperatorSupport dbs_pairwise_operator(QpCode op, qp_operand* left, qp_operand* right, PairCheck check_pairs);
/// A range (BETWEEN, IN RANGE and their negations) by both of its bounds: the left operand with the lower, then with
/// the upper. A right side that is no pair of bounds is an internal error.
OperatorSupport dbs_range_operator(QpCode op, qp_operand* left, qp_operand* right, PairCheck check_pairs);

/// What the place of an operand asks of a column, as bits; a layer may add bits of its own above these.
enum ColumnDemand : unsigned {
    kAnyColumn = 0,
    kOnlyStrings = 1,  // the text of a substring: a string or RAW column
    kNoDates = 2,      // an operand of arithmetic: no DATE or TIME column
    kNoRawBytes = 4,   // no RAW column
};

/// A layer's check of one operand and what its place asks of it.
using OperandCheck = OperatorSupport (*)(qp_operand* operand, unsigned demands);
/// Whether the database cannot compare the two operands of a pair, either of which may be absent.
using PairTest = bool (*)(const qp_operand* left, const qp_operand* right);

/// A column that the database evaluates unless it is an array, split or compressed, or is not what `demands` asks;
/// the reason of a refusal goes to the trace, and the column is evaluated after the fetch. A count, and a use
/// without a column, are the database's.
OperatorSupport dbs_check_column(const qps_column& use, unsigned demands);
/// The first answer of `check` for the operands in order that is not "in the database".
OperatorSupport dbs_check_operands(std::initializer_list<std::pair<qp_operand*, unsigned>> operands,
                                   OperandCheck check);
/// The operand lists of both sides, element by element: a pair that `after_fetch` names is evaluated after the fetch;
/// else each element is checked, beside an operator node with kNoDates. The first answer not "in the database".
OperatorSupport dbs_check_pairs(qp_operand* left_side, qp_operand* right_side, OperandCheck check,
                                PairTest after_fetch = nullptr);

}  // namespace tarv::driver
