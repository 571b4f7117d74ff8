/*
 * Turns assignments and arithmetic into ops of a trace. The operands are tested first, because
 * kNeedsStep promises that nothing has been emitted; then constants are folded where that gives a
 * value, and other operands are read in their common type. A result takes the place of its
 * operands on the modelled stack, while an assignment or an in-place operation sets a new restart
 * point instead.
 */
#include "vm/fast/translation.h"

#include <bit>

namespace tarv::fast {
namespace {

using enum object::Opcode;

}  // namespace

Outcome Translation::assign(const Operand& destination, const Operand& source, size_t taken) {
    if (!Operands::can_assign(destination, source) || !stack_.is_real_below(taken)) return Outcome::kNeedsStep;
    operands_.assign(destination, source);
    // A joined text makes the statement unclean, and the flag has to change before
    // end_statement(), which emits kDropTemporaries on account of it.
    if (source.is_joined) is_clean_ = false;
    stack_.drop(taken);
    return end_statement();
}

Operand Translation::calculated(Operation operation, const Operand& a, const Operand& b) {
    if (a.constant && b.constant) {
        if (const auto folded = calculate(operation, *a.constant, *b.constant)) return operands_.constant(*folded);
    }
    const Type type = common_type(a, b);
    const Address left = operands_.read(a, type);
    const bool is_division = type == Type::kLong && operation >= Operation::kDivide;
    // A divisor of 8 gives level 3 and count 7. An empty constant compares as less than 1, so a
    // divisor that is not known yet goes on to the general form.
    if (is_division && b.constant > 1 && std::has_single_bit(static_cast<uint32_t>(*b.constant))) {
        const bool divides = operation == Operation::kDivide;
        return operands_.compute(type,
                                 {.code = divides ? Code::kDivideByPowerOfTwo : Code::kRemainderByPowerOfTwo,
                                  .level = static_cast<uint8_t>(std::countr_zero(static_cast<uint32_t>(*b.constant))),
                                  .count = *b.constant - 1,
                                  .y = left});
    }
    if (is_division && b.constant > 1) {
        const Code code = operation == Operation::kDivide ? Code::kDivideByConstant : Code::kRemainderByConstant;
        return operands_.compute(type, {.code = code, .y = left, .z = out_.keep(Divisor(*b.constant))});
    }
    // Each operation has two codes, so the order in Code must follow that of Operation: the
    // operation numbered 2 lies 4 after kAddLong. for_type() then picks the form for the type.
    const auto long_form = static_cast<Code>(static_cast<int>(Code::kAddLong) + 2 * static_cast<int>(operation));
    return operands_.compute(type, {.code = for_type(long_form, type), .y = left, .z = operands_.read(b, type)});
}

Operand Translation::calculated(UnaryOperation operation, const Operand& a) {
    if (operation != UnaryOperation::kNegate) {
        return calculated(Operation::kAdd, a, operands_.constant(operation == UnaryOperation::kIncrement ? 1 : -1));
    }
    if (a.type == Type::kLong) return calculated(Operation::kSubtract, operands_.constant(0), a);
    return operands_.compute(a.type, {.code = Code::kNegateDouble, .y = operands_.read(a, a.type)});
}

Outcome Translation::binary(Operation operation, const Operand& a, const Operand& b, size_t taken) {
    if (!is_number(a.type) || !is_number(b.type)) return Outcome::kNeedsStep;
    return replace(taken, calculated(operation, a, b));
}

Outcome Translation::unary(UnaryOperation operation, const Operand& a, size_t taken) {
    return is_number(a.type) ? replace(taken, calculated(operation, a)) : Outcome::kNeedsStep;
}

Outcome Translation::in_place(const Instruction& instruction) {
    const Opcode opcode = instruction.opcode;
    const bool is_binary = opcode <= XXY_MOD;
    const Operand x = variable(instruction.operand);
    const Operand y = is_binary ? variable(instruction.second) : x;
    if (!is_number(x.type) || !is_number(y.type) || !stack_.is_real_below(0)) return Outcome::kNeedsStep;
    operands_.assign(x, is_binary ? calculated(member_of<Operation>(opcode, XXY_ADD), x, y)
                                  : calculated(member_of<UnaryOperation>(opcode, X_NEG), x));
    // An in-place operation does not end the statement, so is_clean_ stays as it was.
    return commit();
}

Outcome Translation::to_long() {
    const Operand& operand = stack_.peek();
    if (!is_number(operand.type)) return Outcome::kNeedsStep;
    const Address value = operands_.read(operand, Type::kLong);
    return operand.type == Type::kLong ? Outcome::kGoesOn : replace(1, Operands::number(Type::kLong, value));
}

}  // namespace tarv::fast
