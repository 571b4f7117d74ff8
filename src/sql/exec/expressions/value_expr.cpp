/*
 * Helpers that composite expressions share for swapping column references in their operands and
 * for combining nullability answers. An empty holder is left alone, which lets callers pass
 * optional operands unchecked.
 */
#include "sql/exec/expressions/value_expr.h"

namespace tarv {

void replace_column_refs(SQLValueExprPtr& expression, int32_t level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters) {
    if (!expression) {
        return;
    }
    if (SQLValueExprPtr replacement = expression->CRefs2ParameterRefs(level, columns, parameters)) {
        expression = std::move(replacement);
    }
}

// Only this holder moves to the replacement; other counted references keep the old expression
// alive.
void replace_column_refs(SQLValueExprRef& expression, int32_t level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters) {
    if (!expression) {
        return;
    }
    if (SQLValueExprPtr replacement = expression->CRefs2ParameterRefs(level, columns, parameters)) {
        expression = std::move(replacement);
    }
}

// Certain null wins over possible null: 2 and 4 give 2, 1 and 4 give 4.
int32_t sql_nullability_or(int32_t a, int32_t b) {
    if (a == kCertainlyNull || b == kCertainlyNull) {
        return kCertainlyNull;
    }
    if (a == kMaybeNull || b == kMaybeNull) {
        return kMaybeNull;
    }
    return kNeverNull;
}

}  // namespace tarv
