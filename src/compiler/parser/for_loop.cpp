/*
 * Builds the code of a FOR loop in the order: first assignment, jump to the test, body, increment,
 * test. The parser calls initialise, set_limit, set_step if there is a step, and begin_body;
 * finish then writes the part behind the body from the saved limit and step. Jumps are kept in
 * lists and patched once their target position is reached, so the order of the calls in finish
 * decides where "continue" and "break" land.
 */
#include "compiler/parser/for_loop.h"

#include "compiler/code/emission.h"
#include "compiler/code/operators.h"
#include "compiler/parser/statements.h"

namespace tarv::compiler {
namespace {

using enum Opcode;

const OperatorCodes& codes_of(std::string_view op) {
    return find_operator(op)->codes;
}

/// The value of a step such as -1000, which is no constant to the type checks.
std::optional<int32_t> negative_literal(const std::vector<Op>& step) {
    // The subtraction is unsigned, so it wraps instead of overflowing: an operand of 1000 becomes
    // 4294966296, which is -1000 as an int32_t.
    if (step.size() != 2 || !is_between(step[0].opcode, PUSHBYTE, PUSHLONG) || step[1].opcode != NEG) return {};
    return static_cast<int32_t>(0U - step[0].operand);
}

}  // namespace

ForLoop::ForLoop(Unit& unit) : Block(unit, {"'ENDFOR' on 'FOR'", true, true}), start_(statement_start(unit)) {}

void ForLoop::initialise(SymbolRecord& variable) {
    variable_ = &variable;
    if (variable.has(flag::kArray | flag::kString | flag::kConstArg)) {
        unit_.diagnostics.compile_error("'%s' not allowed as loop-variable.", variable.c_name());
    }
    // The flag is cleared behind the first value, so that set_limit sees only what the limit
    // itself uses.
    code_move(code_, start_);
    unit_.uses_string_buffer = false;
}

void ForLoop::set_limit(const expr_desc& limit) {
    limit_uses_string_buffer_ = unit_.uses_string_buffer;
    limit_ = code_.cut(limit.code_start);
    // Taken once, on entry: it skips the increment, so the first test sees the initial value.
    to_test_ = code_.branch_forward(BRA);
}

void ForLoop::set_step(const expr_desc& step) {
    step_ = code_.cut(step.code_start);
    // A minus before a number makes no constant: such a step is saved code, like any other expression.
    constant_step_ = step.is_constant && step.type == flag::kLong ? step.constant : std::optional<int32_t>();
}

void ForLoop::begin_body() {
    emit_line(unit_, line_);
    // Taken behind the line record, so the jump back from the test does not run that record again.
    body_ = code_.position();
}

void ForLoop::finish() {
    // "continue" lands before the increment, whereas the entry jump lands behind it, on the test.
    code_.patch_here(continues_);
    if (limit_uses_string_buffer_) code_.emit(RESETBUF);
    emit_line(unit_);
    emit_increment();
    code_.patch_here(to_test_);
    emit_test();
    code_.patch_here(breaks_);
    unit_.unreachable = false;
}

Position ForLoop::push_variable() {
    code_push_symbol(unit_, *variable_);
    // Counts on the push being a single operation.
    return code_.position() - 1;
}

Position ForLoop::paste(const std::vector<Op>& ops) {
    const Position start = code_.position();
    code_.paste(ops);
    return start;
}

void ForLoop::emit_increment() {
    if (constant_step_ == 1) return code_.emit(X_INCR, unit_.symbols.use_variable(*variable_));
    const Position target = push_variable();
    if (constant_step_) {
        push_variable();
        code_.push_long(*constant_step_);
        code_.emit(ADD);
    } else if (step_.size() == 1 && (step_[0].opcode == PUSH || step_[0].opcode == TX_NEG)) {
        // A step n gives "variable + n"; a negated n gives "variable - n", which saves the
        // negation.
        const Position left = push_variable();
        code_.emit(PUSH, step_[0].operand);
        code_binary_op(code_, codes_of(step_[0].opcode == PUSH ? "+" : "-"), left, left + 1);
    } else {
        const Position left = paste(step_);
        code_binary_op(code_, codes_of("+"), left, push_variable());
    }
    code_move(code_, target);
}

void ForLoop::emit_comparison(object::Opcode goes_on) {
    push_variable();
    paste(limit_);
    code_.branch_to(goes_on, body_);
}

void ForLoop::emit_test() {
    // With a known sign one comparison is enough; a step of 0 counts as upward.
    if (constant_step_) return emit_comparison(*constant_step_ >= 0 ? CBLE : CBGE);
    if (!variable_->has(flag::kDouble) && step_.size() == 1 && step_[0].opcode == PUSH) {
        // A variable step is mostly positive, and then a comparison will do.
        paste(step_);
        const JumpList not_positive = code_.branch_forward(TBLE);
        emit_comparison(CBLE);
        // Must join breaks_ here, because finish patches that list right after this test.
        code_.jump_list_append(breaks_, code_.branch_forward(BRA));
        code_.patch_here(not_positive);
    }
    // With variable 5, limit 1 and step -2 the product is -8 and the loop goes on; at -1 it is 4
    // and the loop ends.
    const Position variable = push_variable();
    // The loop goes on while (variable - limit) * step is not positive. As a long, that product could overflow.
    if (!variable_->has(flag::kDouble) && negative_literal(step_) != -1) {
        push_double(unit_, "0.0");
        code_.emit(ADD);
    }
    code_binary_op(code_, codes_of("-"), variable, paste(limit_));
    code_binary_op(code_, codes_of("*"), variable, paste(step_));
    code_.branch_to(TBLE, body_);
}

}  // namespace tarv::compiler
