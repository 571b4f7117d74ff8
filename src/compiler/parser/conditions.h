#pragma once

#include "compiler/parser/type_checks.h"

// Comparisons and logic, which are compiled as jumps, and the conversions between those and values.

namespace tarv::compiler {

/// Makes a condition leave 1 or 0 on the stack; any other expression stays as it is.
expr_desc boolexpr_to_value(Unit& unit, expr_desc value);

/// The condition of "if", "while" and "until".
expr_desc statement_condition(Unit& unit, expr_desc value);
/// The left operand of "and", "or" and "?", before the code of the next one is emitted.
expr_desc leading_condition(Unit& unit, expr_desc value);

/// The left operand is a value already.
expr_desc comparison(Unit& unit, const expr_desc& left, OperatorUse op, expr_desc right);

/// "and" or "or" with a leading_condition.
expr_desc logical_operation(Unit& unit, expr_desc left, OperatorUse op, expr_desc right);
expr_desc logical_not(Unit& unit, OperatorUse op, expr_desc operand);

/// The first alternative of "?:", with the jump over the second one.
struct Alternative {
    expr_desc value;
    OperatorUse colon;
    JumpList exit;
};
Alternative first_alternative(Unit& unit, const expr_desc& value, OperatorUse colon);
expr_desc conditional_expression(Unit& unit, const expr_desc& condition, const Alternative& first,
                                 const expr_desc& second);

}  // namespace tarv::compiler
