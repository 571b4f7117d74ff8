/*
 * Divides a number or an interval by a number. Both operands are evaluated first, then the divisor
 * is checked for zero and for its type, and finally the left type picks the result: numbers give a
 * REAL, intervals keep their own kind.
 */
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_arithmetic.h"

namespace tarv {
namespace {

/// -0.0 is zero, NaN is not.
bool is_zero_divisor(const SQLValueStore& divisor) {
    switch (divisor.GetType()) {
        case QUARL_INTEGER: return divisor.GetInteger() == 0;
        case QUARL_REAL: return divisor.GetReal() == 0.0;
        default: return false;
    }
}

}  // namespace

SQLRSSCDivide::SQLRSSCDivide(SQLValueExprPtr left, SQLValueExprPtr right)
    : SQLRSSCBinaryNode(std::move(left), std::move(right), 1.0) {}

ColumnDescriptor SQLRSSCDivide::GetColumnDescriptor() const {
    ColumnDescriptor left = left_->GetColumnDescriptor();
    ColumnDescriptor right = right_->GetColumnDescriptor();
    return DescribeNumber(QUARL_REAL, left, right);
}

void SQLRSSCDivide::Evaluate() {
    if (!EvaluateOperands()) {
        return;
    }
    const SQLValueStore& left = *left_value_;
    const SQLValueStore& right = *right_value_;
    // Comes before the type check; a divisor of another type is not zero here and ends in the
    // internal error below.
    if (is_zero_divisor(right)) {
        throw SQLExDEDivisionByZero();
    }
    int32_t right_type = right.GetType();
    if (right_type != QUARL_INTEGER && right_type != QUARL_REAL) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right_type);
    }
    switch (left.GetType()) {
        case QUARL_INTEGER:
        // Two integers are divided as doubles too: 7 / 2 gives 3.5, not 3.
        case QUARL_REAL: result_.SetReal(sql_value_as_double(left) / sql_value_as_double(right)); return;
        case QUARL_INTERVAL_DAYS:
            if (right_type == QUARL_INTEGER) {
                // An integer divisor keeps the division in whole numbers; a REAL one divides in
                // double, and the quotient is then converted back to the 32-bit day count.
                result_.SetIntervalDays(sql_checked_divide(left.GetInteger(), right.GetInteger()));
            } else {
                result_.SetIntervalDays(sql_truncated<int32_t>(left.GetInteger() / right.GetReal()));
            }
            return;
        case QUARL_INTERVAL_SECONDS:
            if (right_type == QUARL_INTEGER) {
                result_.SetIntervalSeconds(sql_checked_divide(left.GetTimestamp(), int64_t{right.GetInteger()}));
            } else {
                // The 64-bit count passes through a double, which is exact only up to 2^53.
                result_.SetIntervalSeconds(
                    sql_truncated<int64_t>(static_cast<double>(left.GetTimestamp()) / right.GetReal()));
            }
            return;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", left.GetType());
    }
}

}  // namespace tarv
