#include "compiler/code/operators.h"

namespace tarv::compiler {
namespace {

using enum Opcode;

/// Applies the operator to the last operand, which begins at `operand`, and a 1 whose code is gone.
void apply_with_one(CodeBuffer& code, const OperatorCodes& codes, Position operand) {
    if (codes.by_one == object::kNoOpcode) return;
    if (code.is_only(PUSH, operand, code.position())) {
        code[operand].opcode = codes.symbol_by_one;
    } else {
        code.emit(codes.by_one);
    }
}

/// The one instruction that gives variable `target` what `value` pushes; a NOP when there is none.
Op merged_assignment(uint16_t target, const Op& value) {
    if (value.opcode == PUSH) return {XY_MOVE, target, static_cast<uint16_t>(value.operand)};
    if (!is_between(value.opcode, TXY_ADD, TX_DECR)) return {};
    const Opcode in_place = opcode_info(value.opcode).alternate;
    if (value.operand == target) return {in_place, target, value.second};
    const bool commutes = value.opcode == TXY_ADD || value.opcode == TXY_MUL;
    if (commutes && value.second == target) return {in_place, target, static_cast<uint16_t>(value.operand)};
    return {};
}

}  // namespace

void code_arith_op(CodeBuffer& code, const OperatorCodes& codes, Operand left, Operand right) {
    const bool commutes = codes.plain == ADD || codes.plain == MUL;
    const bool left_is_constant = left.kind != Operand::kComputed;
    const bool right_is_constant = right.kind != Operand::kComputed;

    if (right.kind == Operand::kOne && !left_is_constant && is_between(codes.plain, ADD, DIV)) {
        code.erase(right.start, code.position());
        apply_with_one(code, codes, left.start);
    } else if (left.kind == Operand::kOne && !right_is_constant && commutes) {
        code.erase(left.start, right.start);
        apply_with_one(code, codes, left.start);
    } else if (left_is_constant || right_is_constant) {
        code.emit(codes.plain);
    } else if (commutes && code.is_only(PUSH, left.start, right.start) &&
               !code.is_only(PUSH, right.start, code.position())) {
        const uint32_t variable = code[left.start].operand;
        code.erase(left.start, right.start);
        code.emit(codes.with_symbol, variable);
    } else {
        code_binary_op(code, codes, left.start, right.start);
    }
}

void code_binary_op(CodeBuffer& code, const OperatorCodes& codes, Position left, Position right) {
    if (!code.is_only(PUSH, right, code.position())) {
        code.emit(codes.plain);
    } else if (!code.is_only(PUSH, left, right)) {
        code[right].opcode = codes.with_symbol;
    } else {
        code[left] = {codes.with_symbols, code[left].operand, static_cast<uint16_t>(code[right].operand)};
        code.erase(right, code.position());
    }
}

void code_neg(CodeBuffer& code, Position operand) {
    if (code.is_only(PUSH, operand, code.position())) {
        code[operand].opcode = TX_NEG;
    } else {
        code.emit(NEG);
    }
}

void code_move(CodeBuffer& code, Position target) {
    const bool is_pair = code.is_only(PUSH, target, code.position() - 1);
    const Op merged = is_pair ? merged_assignment(code[target].operand, code[target + 1]) : Op{};
    if (merged.opcode == NOP) return code.emit(MOVE);
    code[target] = merged;
    code.erase(target + 1, code.position());
}

}  // namespace tarv::compiler
