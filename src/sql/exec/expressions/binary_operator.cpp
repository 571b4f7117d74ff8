/*
 * Carries the work that expressions with two operands share, passing each walk to the left operand
 * and then to the right. GetValueStore has to run before EvaluateOperands, because it records the
 * addresses through which the operand values are read. EvaluateOperands then refreshes those
 * values and settles the NULL case in result_, so a derived operator has a value to compute only
 * when it returns true.
 */
#include "sql/exec/expressions/binary_operator.h"

#include "sql/exec/expressions/evaluation.h"

namespace tarv {

SQLRSSCBinaryOperator::SQLRSSCBinaryOperator(SQLValueExprPtr left, SQLValueExprPtr right, double own_cost)
    : left_(std::move(left)), right_(std::move(right)), own_cost_(own_cost) {}

void SQLRSSCBinaryOperator::GetCost(double& major, double& minor) const {
    double left_major = 0, left_minor = 0, right_major = 0, right_minor = 0;
    left_->GetCost(left_major, left_minor);
    right_->GetCost(right_major, right_minor);
    major = left_major + right_major;
    minor = left_minor + right_minor + own_cost_;
}

void SQLRSSCBinaryOperator::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    left_->GetColumnRefs(level, mode, list);
    right_->GetColumnRefs(level, mode, list);
}

int32_t SQLRSSCBinaryOperator::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    int32_t left = left_->GetNullifiedBehaviour(level, ranges);
    if (left == kCertainlyNull) {
        return left;
    }
    return sql_nullability_or(left, right_->GetNullifiedBehaviour(level, ranges));
}

void SQLRSSCBinaryOperator::SimplifySubqueries() {
    left_->SimplifySubqueries();
    right_->SimplifySubqueries();
}

SQLValueStore* SQLRSSCBinaryOperator::GetValueStore(SQLPrepareContext& context) {
    left_value_ = left_->GetValueStore(context);
    right_value_ = right_->GetValueStore(context);
    return &result_;
}

void SQLRSSCBinaryOperator::Reset() {
    left_->Reset();
    right_->Reset();
}

// Hands over the owning pointers themselves, so an operand can be exchanged in place. The node
// offers no substitute for itself and returns null.
SQLValueExprPtr SQLRSSCBinaryOperator::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                           const pSQLParameterList& parameters) {
    replace_column_refs(left_, level, columns, parameters);
    replace_column_refs(right_, level, columns, parameters);
    return nullptr;
}

void SQLRSSCBinaryOperator::Print() const {
    sql_trace(TraceWord());
    sql_trace_new_line();
    sql_trace_indent();
    left_->Print();
    sql_trace_new_line();
    right_->Print();
    sql_trace_unindent();
    sql_trace_new_line();
    sql_trace(")");
}

ColumnDescriptor SQLRSSCBinaryOperator::DescribeNumber(int32_t type, const ColumnDescriptor& left,
                                                       const ColumnDescriptor& right) {
    // Length 0, depth 1 and no multibyte flag hold whatever the operands describe; only their
    // nullability enters the result.
    return sql_expression_descriptor(type, 0, 1, false, sql_nullability_or(left.nullable, right.nullable), 1);
}

bool SQLRSSCBinaryOperator::OperandsEqual(const SQLRSSCBinaryOperator& other) const {
    return left_->Equals(*other.left_) && right_->Equals(*other.right_);
}

void SQLRSSCBinaryOperator::AcceptOperands(SQLVisitor& visitor) {
    left_->Accept(visitor);
    right_->Accept(visitor);
}

bool SQLRSSCBinaryOperator::EvaluateOperands() {
    // After a NULL left operand the right one is not evaluated, so right_value_ may still hold the
    // value of an earlier evaluation and must not be read once this returns false.
    left_->Evaluate();
    if (sql_value_is_null(*left_value_)) {
        result_.SetNull();
        return false;
    }
    right_->Evaluate();
    if (sql_value_is_null(*right_value_)) {
        result_.SetNull();
        return false;
    }
    return true;
}

}  // namespace tarv
