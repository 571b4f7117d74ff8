/*
 * Joins two operand values into the node's own result and derives the result's descriptor from
 * both operands, taking the type from the left one.
 */
#include "sql/exec/expressions/concatenate.h"

#include <algorithm>

#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

SQLRSSCConcatenate::SQLRSSCConcatenate(SQLValueExprPtr left, SQLValueExprPtr right)
    : SQLRSSCBinaryNode(std::move(left), std::move(right), 10.0) {}

ColumnDescriptor SQLRSSCConcatenate::GetColumnDescriptor() const {
    ColumnDescriptor left = left_->GetColumnDescriptor();
    ColumnDescriptor right = right_->GetColumnDescriptor();
    // A length of -1 on either side carries over; otherwise lengths add, so 10 and 5 give 15.
    int32_t length = left.length == -1 || right.length == -1 ? -1 : left.length + right.length;
    return sql_expression_descriptor(left.type, length, 1, left.multibyte || right.multibyte,
                                     sql_nullability_or(left.nullable, right.nullable),
                                     std::max<int32_t>(left.length_kind, right.length_kind));
}

void SQLRSSCConcatenate::Evaluate() {
    left_->Evaluate();
    // A NULL on the left settles the result, and the right operand is not evaluated.
    if (sql_value_is_null(*left_value_)) {
        result_.SetNull();
        return;
    }
    right_->Evaluate();
    result_.Concatenate(*left_value_, *right_value_);
}

}  // namespace tarv
