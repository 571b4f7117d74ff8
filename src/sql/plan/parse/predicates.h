// What the grammar's actions build for the predicates IN, LIKE and IS NULL.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

// The left operand arrives as a row value constructor: a single value as an implicit one, a braced list as a
// generic one, which these predicates refuse even with one element. A `negated` of 1 puts NOT around the predicate.
// Every argument is owned; on failure all of them are gone.

/// 42I26 "Combined expression in IN predicate" for a braced operand.
SQLVTSCSearchCondPtr sql_make_in_subquery(SQLVTSCRowValueConstrPtr row, SQLVTNodePtr subquery, int32_t negated);
/// 42I26 "Combined expression in IN predicate" for a braced operand.
SQLVTSCSearchCondPtr sql_make_in_set(SQLVTSCRowValueConstrPtr row, SQLVTSCValueExprList set, int32_t negated);
/// `mode` 1 for an ANSI pattern, 0 for a regular expression. 42I08 "Combined expression in LIKE predicate".
SQLVTSCSearchCondPtr sql_make_like(SQLVTSCRowValueConstrPtr row, SQLVTSCValueExprPtr pattern,
                                   SQLVTSCValueExprPtr escape, int32_t negated, int32_t mode);
/// 42I81 "Row value constructor in IS NULL predicate".
SQLVTSCSearchCondPtr sql_make_is_null(SQLVTSCRowValueConstrPtr row, int32_t negated);

}  // namespace tarv
