// Where a predicate takes a single value, a combined column of one column stands for that column.
#pragma once

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Replaces a combined column of exactly one column by that column's reference; raises `state` with `message` at
/// the combined column's line when it has several columns or none. Any other expression stays.
void sql_take_single_column(SQLVTSCValueExprPtr& expression, const char* state, const char* message);

}  // namespace tarv
