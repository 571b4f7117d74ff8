/*
 * Unwraps a one-column combined column in place: the type test is what permits the static_cast,
 * and the count test must pass before the first element is taken.
 */
#include "sql/plan/conditions/combined_operand.h"

#include "sql/plan/expressions/column_ref.h"

namespace tarv {

void sql_take_single_column(SQLVTSCValueExprPtr& expression, const char* state, const char* message) {
    if (!expression->IsPseudoColumnRef()) return;
    if (static_cast<const SQLVTSCPseudoColumnRef&>(*expression).GetElements().Count() != 1)
        expression->RaiseSyntaxError(state, message);
    expression = SQLVTSCPseudoColumnRef::TakeFirstElement(std::move(expression));
}

}  // namespace tarv
