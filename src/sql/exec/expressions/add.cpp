/*
 * Describes and computes the sum of two operands. The column's type is derived from the operands'
 * declared types, while `Evaluate` chooses the computation anew from the types of the values at
 * hand. Dates and day intervals are added as 32-bit numbers, timestamps and second intervals as
 * 64-bit ones, and the setter called on `result_` gives the sum its type.
 */
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_arithmetic.h"

namespace tarv {

SQLRSSCAdd::SQLRSSCAdd(SQLValueExprPtr left, SQLValueExprPtr right)
    : SQLRSSCBinaryNode(std::move(left), std::move(right), 1.0) {}

ColumnDescriptor SQLRSSCAdd::GetColumnDescriptor() const {
    ColumnDescriptor left = left_->GetColumnDescriptor();
    ColumnDescriptor right = right_->GetColumnDescriptor();
    int32_t type = 0;
    switch (left.type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        // These left types give way to the right one: INTEGER plus REAL is described as REAL, and
        // INTERVAL DAYS plus DATE as DATE. The other accepted left types keep their own type
        // whatever stands to the right.
        case QUARL_INTERVAL_SECONDS: type = right.type; break;
        case QUARL_REAL: type = QUARL_REAL; break;
        case QUARL_DATE: type = QUARL_DATE; break;
        case QUARL_TIMESTAMP: type = QUARL_TIMESTAMP; break;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected type '%s' in SQLRSSCAdd::GetColumnDescriptor",
                               sql_type_name(left.type).data());
    }
    return DescribeNumber(type, left, right);
}

void SQLRSSCAdd::Evaluate() {
    // On false there is nothing to add, and `result_` is left as `EvaluateOperands` leaves it.
    if (!EvaluateOperands()) {
        return;
    }
    const SQLValueStore& left = *left_value_;
    const SQLValueStore& right = *right_value_;
    switch (left.GetType()) {
        case QUARL_INTEGER:
            switch (right.GetType()) {
                // Both arguments are 32 bits wide, so the checked addition is the 32-bit one.
                case QUARL_INTEGER: result_.SetInteger(sql_checked_add(left.GetInteger(), right.GetInteger())); return;
                case QUARL_REAL: result_.SetReal(left.GetInteger() + right.GetReal()); return;
                default: break;
            }
            // No break follows, because the internal error does not return; the same holds for the
            // other inner switches.
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        // The right operand's type is not tested here; it is left to the conversion to double.
        case QUARL_REAL: result_.SetReal(left.GetReal() + sql_value_as_double(right)); return;
        case QUARL_DATE:
            switch (right.GetType()) {
                case QUARL_INTERVAL_DAYS:
                // A date is held as a 32-bit day number, so 100 plus 5 days gives the date
                // numbered 105.
                case QUARL_INTEGER: result_.SetDate(sql_checked_add(left.GetInteger(), right.GetInteger())); return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        case QUARL_TIMESTAMP:
            switch (right.GetType()) {
                case QUARL_INTERVAL_SECONDS:
                case QUARL_TIMESTAMP:
                    result_.SetTimestamp(sql_checked_add(left.GetTimestamp(), right.GetTimestamp()));
                    return;
                case QUARL_INTEGER:
                case QUARL_INTERVAL_DAYS:
                    // The 32-bit operand is widened first, so that both arguments have one type
                    // and the addition is checked in 64 bits.
                    result_.SetTimestamp(sql_checked_add(left.GetTimestamp(), int64_t{right.GetInteger()}));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        case QUARL_INTERVAL_DAYS:
            switch (right.GetType()) {
                // The mirror of DATE plus INTERVAL DAYS: the same addition, again stored as a
                // date.
                case QUARL_DATE: result_.SetDate(sql_checked_add(left.GetInteger(), right.GetInteger())); return;
                case QUARL_INTERVAL_DAYS:
                    result_.SetIntervalDays(sql_checked_add(left.GetInteger(), right.GetInteger()));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        case QUARL_INTERVAL_SECONDS:
            switch (right.GetType()) {
                case QUARL_TIMESTAMP:
                    result_.SetTimestamp(sql_checked_add(left.GetTimestamp(), right.GetTimestamp()));
                    return;
                case QUARL_INTERVAL_SECONDS:
                    // Second intervals share the 64-bit accessor of timestamps; the setter alone
                    // tells the two results apart.
                    result_.SetIntervalSeconds(sql_checked_add(left.GetTimestamp(), right.GetTimestamp()));
                    return;
                default: break;
            }
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", right.GetType());
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", left.GetType());
    }
}

}  // namespace tarv
