/*
 * Compiles comparisons, logic and "?:" into jumps. A condition has type kBoolExpr and two lists of
 * jumps that await a target, one for true and one for false; control falls through behind its code
 * when it is true. Operands enter through leading_condition or trailing_condition, which turn a
 * plain value into such a condition, and the operators then merge, patch or swap the lists.
 * boolexpr_to_value goes the other way, and a condition should pass through it just once, since it
 * patches both lists.
 */
#include "compiler/parser/conditions.h"

namespace tarv::compiler {
namespace {

using namespace object::flag;

constexpr const char* kNumericCast = "Casting numeric to boolean not allowed";

bool is_number(Type type) {
    return type == kLong || type == kDouble || type == kBitset;
}

// Serves after an error: the type is that of a condition, so parsing goes on, and the empty lists
// leave nothing to patch.
expr_desc condition_without_jumps(const expr_desc& value) {
    return {.type = kBoolExpr, .code_start = value.code_start};
}

expr_desc test_value(Unit& unit, const expr_desc& value) {
    expr_desc condition = condition_without_jumps(value);
    // The jump is taken when the value is false, so a true one falls through, as the other
    // operators expect.
    condition.false_list = unit.code.branch_forward(Opcode::TBEQ);
    return condition;
}

/// What holds wherever a condition is wanted. Numbers have been reported; strings and extended types stay as they are.
expr_desc to_condition(Unit& unit, const expr_desc& value) {
    // The type of an unprototyped call is unknown, so the check for BOOLEAN is put off and the
    // value is tested as if it were one.
    if (value.type == 0) defer_check(unit, value, kBoolean);
    if (value.type == 0 || value.type == kBoolean || is_number(value.type)) return test_value(unit, value);
    if (!(value.type & kEnum)) return value;
    unit.diagnostics.compile_error("Enumerate can't be used as boolean.");
    return condition_without_jumps(value);
}

/// Reported at the operator's line: the lookahead that ends the operand may stand on the next one.
expr_desc trailing_condition(Unit& unit, OperatorUse op, const expr_desc& value) {
    const ReportAt at(unit.diagnostics, op.position(unit));
    if (value.type == kDouble) {
        check_boolean_cast(unit, kDouble, kBoolean);
    } else if (is_number(value.type)) {
        report_boolean_cast(unit, Warning::kNumericToBoolean, kNumericCast);
    }
    return to_condition(unit, value);
}

void warn_of_doubles(Unit& unit, Type left, Type right) {
    // The first test needs the double bit on both sides; the second holds for a double with a long
    // in either order.
    if (left & right & kDouble) {
        unit.diagnostics.compile_warning(Warning::kDoubleComparison,
                                         "Comparison of two double types may yield unpredictable results");
    } else if ((left | right) == (kDouble | kLong)) {
        unit.diagnostics.compile_warning(
            Warning::kDoubleComparison, "Comparison of a double type with a long type may yield unpredictable results");
    }
}

void check_alternatives(Unit& unit, const expr_desc& first, OperatorUse colon, const expr_desc& second) {
    check_assign_types(unit, first, colon, second);
    if (first.type == 0 && second.type == 0) {
        unit.diagnostics.compile_error(
            "Use of 2 unprototyped functions together not possible. Compiler can't derive any return type for it.");
    } else if (first.type == 0) {
        // The known alternative becomes the expected type of the unknown one: in "f() : 5" the
        // check of f waits for its prototype with LONG as the wanted type.
        defer_check(unit, first, second);
    } else if (second.type == 0) {
        defer_check(unit, second, first);
    } else if (first.dims != second.dims) {
        unit.diagnostics.compile_error("Dimensions in '?:' differs: %u:%u.", first.dims, second.dims);
    }
}

}  // namespace

// True jumps land on the push of 1, which then skips the push of 0; false jumps land on the push
// of 0. Both paths meet behind it with one value on the stack.
expr_desc boolexpr_to_value(Unit& unit, expr_desc value) {
    if (value.type != kBoolExpr) return value;
    CodeBuffer& code = unit.code;
    code.patch_here(value.true_list);
    code.push_long(1);
    const JumpList exit = code.branch_forward(Opcode::BRA);
    code.patch_here(value.false_list);
    code.push_long(0);
    code.patch_here(exit);
    return {.type = kBoolean, .code_start = value.code_start};
}

expr_desc statement_condition(Unit& unit, expr_desc value) {
    if (value.dims != 0) unit.diagnostics.compile_error("Boolean expression expected. Array name not allowed.");
    if (is_number(value.type)) {
        report_boolean_cast(unit, Warning::kNumericToBoolean, "Casting numeric to boolean expression not allowed");
    }
    value = to_condition(unit, value);
    // Strings and extended types come back from to_condition unchanged and are refused here.
    if (value.type == kBoolExpr) return value;
    unit.diagnostics.compile_error("Boolean expression expected.");
    return condition_without_jumps(value);
}

expr_desc leading_condition(Unit& unit, expr_desc value) {
    if (is_number(value.type)) report_boolean_cast(unit, Warning::kNumericToBoolean, kNumericCast);
    if (value.type == kString) unit.diagnostics.compile_error("String can't be used as boolean.");
    return to_condition(unit, value);
}

expr_desc comparison(Unit& unit, const expr_desc& left, OperatorUse op, expr_desc right) {
    // The right operand's code is the last in the buffer, so its 1 or 0 can still be added behind
    // it, before the comparing jump.
    right = boolexpr_to_value(unit, right);
    if ((left.type | right.type) & kEnumerated) check_assign_types(unit, left, op, right);
    {
        const ReportAt at(unit.diagnostics, op.position(unit));
        warn_of_doubles(unit, left.type, right.type);
    }
    // The initializers run in order, so the types are checked before the branch is emitted. That
    // branch is taken when the comparison fails.
    return {.type = check_operator_types(unit, op, left, right),
            .code_start = left.code_start,
            .false_list = unit.code.branch_forward(op.spelling->codes.plain)};
}

expr_desc logical_operation(Unit& unit, expr_desc left, OperatorUse op, expr_desc right) {
    CodeBuffer& code = unit.code;
    right = trailing_condition(unit, op, right);
    if (check_operator_types(unit, op, left, right) == 0) return {.code_start = left.code_start};

    if (op.spelling->token == Token::AND) {
        // When the left side of "and" is true, the right side decides. Emptying the list keeps the
        // patched jumps out of the merge below.
        code.jump_list_patch(std::exchange(left.true_list, {}), right.code_start);
    } else {
        // "or" must jump away when the left side is true, so its last false jump is inverted and
        // joins the true list. The other false jumps go to the right operand: in "(a and b) or c"
        // the jump of b is inverted and that of a leads to c.
        code.jump_list_append(left.true_list, code.jump_list_invert_last(left.false_list, right.code_start));
        code.jump_list_patch(std::exchange(left.false_list, {}), right.code_start);
    }
    code.jump_list_append(left.true_list, right.true_list);
    code.jump_list_append(left.false_list, right.false_list);
    return left;
}

expr_desc logical_not(Unit& unit, OperatorUse op, expr_desc operand) {
    CodeBuffer& code = unit.code;
    operand = trailing_condition(unit, op, operand);
    // There is no left operand, so an empty condition takes its place in the type check.
    if (check_operator_types(unit, op, {.type = kBoolExpr}, operand) == 0) return {.code_start = operand.code_start};
    // Falling through must now mean that the operand was false. Its last false jump is therefore
    // inverted into a true jump before the lists trade places.
    code.jump_list_append(operand.true_list, code.jump_list_invert_last(operand.false_list, code.position()));
    std::swap(operand.true_list, operand.false_list);
    return operand;
}

Alternative first_alternative(Unit& unit, const expr_desc& value, OperatorUse colon) {
    // The converted result is dropped on purpose: the Alternative keeps the original type, which
    // conditional_expression maps to BOOLEAN at the end.
    boolexpr_to_value(unit, value);
    return {value, colon, unit.code.branch_forward(Opcode::BRA)};
}

expr_desc conditional_expression(Unit& unit, const expr_desc& condition, const Alternative& first,
                                 const expr_desc& second) {
    if (condition.type != kBoolExpr) {
        report_boolean_cast(unit, Warning::kNumericToBoolean, "Not a conditional statement",
                            "Conditional statement needs conditional expression");
    }
    check_alternatives(unit, first.value, first.colon, second);
    // The second value must be complete before the exit is patched, or the first alternative would
    // jump into the code that pushes its 1 or 0.
    boolexpr_to_value(unit, second);
    unit.code.jump_list_patch(condition.true_list, first.value.code_start);
    unit.code.jump_list_patch(condition.false_list, second.code_start);
    unit.code.patch_here(first.exit);

    // An unprototyped first alternative has type 0, so the second one then gives type, dimensions
    // and domain.
    const expr_desc& typed = first.value.type != 0 ? first.value : second;
    return {.type = typed.type == kBoolExpr ? kBoolean : typed.type,
            .dims = typed.dims,
            .domain = typed.domain,
            .code_start = condition.code_start};
}

}  // namespace tarv::compiler
