/*
 * Builds the IN, LIKE and IS NULL conditions for the grammar's actions. Each function takes the
 * one value out of the row on the left, wraps it in its condition, and lets finished set the line
 * and add a NOT where asked.
 */
#include "sql/plan/parse/predicates.h"

#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/in_set.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/conditions/like.h"
#include "sql/plan/conditions/subquery_conditions.h"

namespace tarv {

namespace {

/// The single value of an implicit row value constructor; `state` and `message` refuse a braced one.
SQLVTSCValueExprPtr single_value(SQLVTSCRowValueConstrPtr row, const char* state, const char* message) {
    // RaiseSyntaxError throws, so only an implicit row goes on.
    if (row->GetKind() != SQLVTSCRowValueConstr::kImplicit) row->RaiseSyntaxError(state, message);
    // Positions the row on its element, which RemoveCurrentElement then detaches, so the value
    // outlives the row destroyed with this call.
    row->FirstElement();
    return row->RemoveCurrentElement();
}

SQLVTSCSearchCondPtr finished(SQLVTSCSearchCondPtr predicate, int32_t line, int32_t negated) {
    predicate->lineNumber = line;
    // Only the value 1 negates. The NOT gets the same line as the predicate it owns, so an error
    // about either reports the same place.
    if (negated != 1) return predicate;
    auto negation = std::make_unique<SQLVTSCNot>(std::move(predicate));
    negation->lineNumber = line;
    return negation;
}

constexpr const char* kCombinedInIn = "Combined expression in IN predicate";

}  // namespace

SQLVTSCSearchCondPtr sql_make_in_subquery(SQLVTSCRowValueConstrPtr row, SQLVTNodePtr subquery, int32_t negated) {
    SQLVTSCValueExprPtr value = single_value(std::move(row), "42I26", kCombinedInIn);
    // Read before the call below, because value is moved from in one of its arguments and the
    // order in which arguments are evaluated is not fixed.
    int32_t line = value->lineNumber;
    return finished(std::make_unique<SQLVTSCInSubquery>(std::move(value), std::move(subquery)), line, negated);
}

SQLVTSCSearchCondPtr sql_make_in_set(SQLVTSCRowValueConstrPtr row, SQLVTSCValueExprList set, int32_t negated) {
    SQLVTSCValueExprPtr value = single_value(std::move(row), "42I26", kCombinedInIn);
    int32_t line = value->lineNumber;
    return finished(std::make_unique<SQLVTSCInSet>(std::move(value), std::move(set)), line, negated);
}

SQLVTSCSearchCondPtr sql_make_like(SQLVTSCRowValueConstrPtr row, SQLVTSCValueExprPtr pattern,
                                   SQLVTSCValueExprPtr escape, int32_t negated, int32_t mode) {
    SQLVTSCValueExprPtr value = single_value(std::move(row), "42I08", "Combined expression in LIKE predicate");
    int32_t line = value->lineNumber;
    // The pattern, the escape and mode go to the condition unchecked; only the left operand is
    // tested here.
    return finished(std::make_unique<SQLVTSCLike>(std::move(value), std::move(pattern), std::move(escape), mode), line,
                    negated);
}

SQLVTSCSearchCondPtr sql_make_is_null(SQLVTSCRowValueConstrPtr row, int32_t negated) {
    SQLVTSCValueExprPtr value = single_value(std::move(row), "42I81", "Row value constructor in IS NULL predicate");
    int32_t line = value->lineNumber;
    return finished(std::make_unique<SQLVTSCIsNull>(std::move(value)), line, negated);
}

}  // namespace tarv
