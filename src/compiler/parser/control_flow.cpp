/*
 * Lays out the jumps of IF, WHILE and REPEAT and tracks whether the code behind them can be
 * reached. begin_condition leaves a NOP that end_condition may turn into RESETBUF, so the two
 * belong in pairs around the condition.
 */
#include "compiler/parser/control_flow.h"

#include "compiler/code/emission.h"
#include "compiler/parser/statements.h"

namespace tarv::compiler {

void ConditionalBlock::begin_condition() {
    place_holder_ = code_.position();
    code_.emit(Opcode::NOP);
    unit_.uses_string_buffer = false;
}

JumpList ConditionalBlock::end_condition(const expr_desc& condition) {
    if (unit_.uses_string_buffer) code_[place_holder_].opcode = Opcode::RESETBUF;
    code_.patch_here(condition.true_list);
    return condition.false_list;
}

IfStatement::IfStatement(Unit& unit) : ConditionalBlock(unit, {"'ENDIF' on 'IF'", false, false}) {
    begin_condition();
}

void IfStatement::begin_else() {
    // The jump over the else part is emitted before the patch, so a false condition lands behind
    // it.
    code_.patch_here(std::exchange(skip_, code_.branch_forward(Opcode::BRA)));
    then_leaves_ = std::exchange(unit_.unreachable, false);
}

void IfStatement::finish() {
    code_.patch_here(skip_);
    // Without an else part then_leaves_ stays false, and what follows counts as reachable.
    unit_.unreachable = unit_.unreachable && then_leaves_;
}

WhileLoop::WhileLoop(Unit& unit)
    : ConditionalBlock(unit, {"'ENDWHILE' on 'WHILE'", true, true}), start_(code_.position()) {
    begin_condition();
}

void WhileLoop::finish() {
    emit_line(unit_);
    code_.branch_to(Opcode::BRA, start_);
    code_.jump_list_patch(continues_, start_);
    // breaks_ also holds the false jumps of the condition, put there by begin_body.
    code_.patch_here(breaks_);
    unit_.unreachable = false;
}

RepeatLoop::RepeatLoop(Unit& unit)
    : ConditionalBlock(unit, {"'UNTIL' on 'REPEAT'", true, true}), start_(statement_start(unit)) {}

void RepeatLoop::begin_until(Position start) {
    // A continue still has to test the condition, so it goes to the "until".
    code_.jump_list_patch(continues_, start);
    begin_condition();
}

void RepeatLoop::finish() {
    code_.patch_here(breaks_);
}

}  // namespace tarv::compiler
