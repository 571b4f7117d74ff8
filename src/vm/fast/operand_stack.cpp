#include "vm/fast/operand_stack.h"

namespace tarv::fast {
namespace {

using Kind = Operand::Kind;

Op push_of(const Operand& operand) {
    switch (operand.kind) {
        case Kind::kVariable: return {.code = Code::kPushVariable, .y = operand.symbol};
        case Kind::kElement: return Operands::element_access(Code::kPushElement, operand);
        case Kind::kLiteral: return {.code = Code::kPushLiteral, .y = operand.value};
        default: return {.code = for_type(Code::kPushLong, operand.type), .y = operand.value};
    }
}

/// What a push of `operand` has written there. A number has been put in the entry's own temporary, where it stays
/// while the entry does; anything else is read through the entry, as the reference loop would.
Operand written_entry(StackEntry& entry, const Operand& operand) {
    const bool is_number = operand.kind == Kind::kNumber;
    return {.kind = Kind::kEntry,
            .type = operand.type,
            .symbol = operand.kind == Kind::kVariable ? operand.symbol : &entry.temporary,
            .reference = &entry.symbol,
            .value = is_number ? Address(&entry.temporary.value) : Address()};
}

}  // namespace

OperandStack::OperandStack(TraceBuilder& out, SymbolStack& real, int32_t base) : out_(out), real_(real), base_(base) {
    while (top() < real.top()) push(Operands::entry(entry(top() + 1).symbol));
}

Operand OperandStack::pop() {
    Operand operand = std::move(operands_.back());
    operands_.pop_back();
    return operand;
}

bool OperandStack::is_real_below(size_t count) const {
    return std::ranges::all_of(below(count), &Operand::is_real);
}

std::optional<int32_t> OperandStack::obstacle(size_t count) const {
    for (const Operand& operand : below(count)) {
        if (operand.kind == Kind::kText) return operand.made_at;
    }
    return std::nullopt;
}

void OperandStack::check_elements(size_t count) {
    for (const Operand& operand : below(count)) {
        if (operand.kind == Kind::kElement) Operands(out_).read(operand, operand.type);
    }
}

void OperandStack::write_entries(size_t count) {
    for (size_t position = 0; position < size() - count; ++position) write_entry(position);
}

void OperandStack::write_entry(size_t position) {
    const Operand& operand = operands_[position];
    if (operand.is_real()) return;
    Op push = push_of(operand);
    push.x = &entry(base_ + 1 + static_cast<int32_t>(position));
    out_.emit(push);
}

OperandStack::Caller OperandStack::enter_function() {
    const int32_t callee_base = top();
    Caller caller{base_, std::exchange(operands_, {})};
    for (int32_t index = base_; Operand & operand : caller.operands) {
        StackEntry& written = entry(++index);
        if (!operand.is_real()) operand = written_entry(written, operand);
    }
    base_ = callee_base;
    return caller;
}

void OperandStack::return_to(Caller caller, size_t argc, std::optional<Type> value) {
    base_ = caller.base;
    operands_ = std::move(caller.operands);
    drop(argc);
    if (value) push(written_entry(entry(top() + 1), {.kind = Kind::kNumber, .type = *value}));
}

}  // namespace tarv::fast
