/*
 * Picks one element out of an array value by a 1-based index. Evaluate works from the index to the
 * array, so a NULL or too small index ends the work before the array is evaluated. The base class
 * holds both operands and their stores.
 */
#include "sql/exec/expressions/indexing.h"

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

constexpr int32_t kIndexOutsideArray = 308;

}  // namespace

SQLRSSCIndexing::SQLRSSCIndexing(SQLValueExprPtr array, SQLValueExprPtr index)
    : SQLRSSCBinaryNode(std::move(array), std::move(index), 10.0) {}

ColumnDescriptor SQLRSSCIndexing::GetColumnDescriptor() const {
    ColumnDescriptor array = left_->GetColumnDescriptor();
    // The count is 1 because the result is a single element; type and length are taken over from
    // the array.
    return sql_expression_descriptor(array.type, array.length, 1, array.multibyte, array.nullable, array.length_kind);
}

int32_t SQLRSSCIndexing::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    if (right_->GetNullifiedBehaviour(level, ranges) == kCertainlyNull) {
        return kCertainlyNull;
    }
    if (left_->IsColumnRef()) {
        const auto& column = static_cast<const SQLRSSCColumnRef&>(*left_);
        // The two levels must cancel out: a column of nesting level 0 qualifies at level 0 but not
        // at level 1.
        if (column.GetNestingLevel() + level == 0 && sql_column_in_ranges(column.GetColumnId(), ranges)) {
            return kCertainlyNull;
        }
    }
    // Even with a known array and index the chosen element may itself be NULL, so NULL is not
    // ruled out.
    return kMaybeNull;
}

void SQLRSSCIndexing::Evaluate() {
    right_->Evaluate();
    if (sql_value_is_null(*right_value_)) {
        result_.SetNull();
        return;
    }
    int32_t index = right_value_->GetInteger();
    if (index < 1) {
        throw SQLExQDMError(kIndexOutsideArray);
    }
    left_->Evaluate();
    const SQLValueStore& array = *left_value_;
    // With three elements, indexes 1 to 3 read elements 0 to 2, and 4 raises the error. A value of
    // another type than ARRAY raises the same error.
    if (array.GetType() != QUARL_ARRAY || static_cast<int64_t>(index) > array.GetCount()) {
        throw SQLExQDMError(kIndexOutsideArray);
    }
    const SQLValueStore& element = array.GetElement(index - 1);
    if (sql_value_is_null(element)) {
        result_.SetNull();
        return;
    }
    result_.Assign(element);
}

}  // namespace tarv
