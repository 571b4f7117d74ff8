/*
 * Multiplies numbers, and day or second intervals by numbers. Evaluate switches on the left type
 * and then on the right one, so each allowed pair has its own branch. Products of whole numbers go
 * through sql_checked_multiply, while those with a REAL are computed in floating point and, for an
 * interval, brought back to a whole number by sql_truncated. Two intervals cannot be multiplied;
 * such a pair ends in an internal error.
 */
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_arithmetic.h"

namespace tarv {

SQLRSSCMultiply::SQLRSSCMultiply(SQLValueExprPtr left, SQLValueExprPtr right)
    : SQLRSSCBinaryNode(std::move(left), std::move(right), 1.0) {}

ColumnDescriptor SQLRSSCMultiply::GetColumnDescriptor() const {
    ColumnDescriptor left = left_->GetColumnDescriptor();
    ColumnDescriptor right = right_->GetColumnDescriptor();
    int32_t type = 0;
    switch (left.type) {
        // An integer on the left leaves the type to the other side: INTEGER times REAL is
        // described as REAL, INTEGER times a day interval as a day interval.
        case QUARL_INTEGER: type = right.type; break;
        case QUARL_REAL: type = QUARL_REAL; break;
        // An interval on the left stays an interval of the same unit, whichever number it is
        // multiplied by.
        case QUARL_INTERVAL_DAYS: type = QUARL_INTERVAL_DAYS; break;
        case QUARL_INTERVAL_SECONDS: type = QUARL_INTERVAL_SECONDS; break;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected type '%s' in SQLRSSCMultiply::GetColumnDescriptor",
                               sql_type_name(left.type).data());
    }
    return DescribeNumber(type, left, right);
}

void SQLRSSCMultiply::Evaluate() {
    // On false the method ends here, before the operand values are read.
    if (!EvaluateOperands()) {
        return;
    }
    const SQLValueStore& left = *left_value_;
    const SQLValueStore& right = *right_value_;
    switch (left.GetType()) {
        case QUARL_INTEGER:
            switch (right.GetType()) {
                case QUARL_INTEGER:
                    result_.SetInteger(sql_checked_multiply(left.GetInteger(), right.GetInteger()));
                    return;
                case QUARL_REAL: result_.SetReal(left.GetInteger() * right.GetReal()); return;
                case QUARL_INTERVAL_DAYS:
                    // Day intervals are kept as 32-bit integers, so GetInteger reads them and the
                    // product uses the same checked multiplication as two INTEGERs.
                    result_.SetIntervalDays(sql_checked_multiply(left.GetInteger(), right.GetInteger()));
                    return;
                case QUARL_INTERVAL_SECONDS:
                    // The integer is widened first so that the product is formed in 64 bits:
                    // 100000 times a stored 86400 is 8640000000, which does not fit in 32 bits.
                    result_.SetIntervalSeconds(sql_checked_multiply(int64_t{left.GetInteger()}, right.GetTimestamp()));
                    return;
                default: break;
            }
            // The switch relies on this call not returning; otherwise control would run on into
            // the next case.
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        case QUARL_REAL:
            switch (right.GetType()) {
                case QUARL_INTEGER: result_.SetReal(left.GetReal() * right.GetInteger()); return;
                case QUARL_REAL: result_.SetReal(left.GetReal() * right.GetReal()); return;
                case QUARL_INTERVAL_DAYS:
                    // The product can have a fraction, as 3 days times 0.5 gives 1.5, but a day
                    // interval holds whole days in 32 bits.
                    result_.SetIntervalDays(sql_truncated<int32_t>(right.GetInteger() * left.GetReal()));
                    return;
                case QUARL_INTERVAL_SECONDS:
                    // Second intervals are read with GetTimestamp as 64-bit counts. The conversion
                    // to double is exact up to 2 to the power 53; a larger count may lose its
                    // lowest digits.
                    result_.SetIntervalSeconds(
                        sql_truncated<int64_t>(static_cast<double>(right.GetTimestamp()) * left.GetReal()));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        // With an interval on the left only INTEGER and REAL are allowed on the right.
        case QUARL_INTERVAL_DAYS:
            switch (right.GetType()) {
                case QUARL_INTEGER:
                    result_.SetIntervalDays(sql_checked_multiply(left.GetInteger(), right.GetInteger()));
                    return;
                case QUARL_REAL:
                    result_.SetIntervalDays(sql_truncated<int32_t>(left.GetInteger() * right.GetReal()));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        case QUARL_INTERVAL_SECONDS:
            switch (right.GetType()) {
                case QUARL_INTEGER:
                    // The mirror of the INTEGER branch above: here the right operand is widened,
                    // so both factors have 64 bits.
                    result_.SetIntervalSeconds(sql_checked_multiply(left.GetTimestamp(), int64_t{right.GetInteger()}));
                    return;
                case QUARL_REAL:
                    result_.SetIntervalSeconds(
                        sql_truncated<int64_t>(static_cast<double>(left.GetTimestamp()) * right.GetReal()));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", left.GetType());
    }
}

}  // namespace tarv
