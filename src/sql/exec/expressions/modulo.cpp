/*
 * Computes the remainder of an integer division for two operand nodes. Evaluate has the base class
 * evaluate both operands, checks their types, and rules out the divisors that the machine division
 * cannot take before it divides.
 */
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

SQLRSSCModulo::SQLRSSCModulo(SQLValueExprPtr left, SQLValueExprPtr right)
    : SQLRSSCBinaryNode(std::move(left), std::move(right), 1.0) {}

ColumnDescriptor SQLRSSCModulo::GetColumnDescriptor() const {
    ColumnDescriptor left = left_->GetColumnDescriptor();
    ColumnDescriptor right = right_->GetColumnDescriptor();
    // The result is described as INTEGER even when the right operand is a DATE or a day interval.
    return DescribeNumber(QUARL_INTEGER, left, right);
}

void SQLRSSCModulo::Evaluate() {
    // On false there is nothing left to compute, and the operand values must not be read.
    if (!EvaluateOperands()) {
        return;
    }
    const SQLValueStore& left = *left_value_;
    const SQLValueStore& right = *right_value_;
    if (left.GetType() != QUARL_INTEGER) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", left.GetType());
    }
    switch (right.GetType()) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        case QUARL_DATE: break;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
    }
    int32_t divisor = right.GetInteger();
    // Has to come before the division, as % by zero is undefined in C++. For other divisors the
    // remainder takes the dividend's sign: -7 and 3 give -1.
    if (divisor == 0) {
        throw SQLExDEDivisionByZero();
    }
    // The smallest integer modulo -1 would trap; its remainder is 0 as for every other dividend.
    result_.SetInteger(divisor == -1 ? 0 : left.GetInteger() % divisor);
}

}  // namespace tarv
