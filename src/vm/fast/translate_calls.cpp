#include "vm/fast/translation.h"

namespace tarv::fast {
namespace {

using enum object::Opcode;

}  // namespace

FunctionEntry* Translation::callee_of(const Instruction& call) const {
    const FunctionEntry* const named = call.target ? nullptr : &instance_->functions[call.operand];
    const uint8_t* const code = named ? named->code : instance_->code_start + *call.target;
    if (!code) return nullptr;
    oic_instance& instance = named ? *named->instance : *instance_;
    const auto entry = static_cast<uint32_t>(code - instance.code_start);
    FunctionEntry& function =
        instance.functions[object::decode_instruction(instance.object->file.code, entry)->operand];
    return function.has_symbols ? &function : nullptr;
}

std::optional<std::vector<Operand>> Translation::copied_parameters(const FunctionEntry& function, size_t argc) const {
    const std::span<const object::SubLink::Argument> declared = function.routine->link.arguments;
    if (declared.size() > argc) return std::nullopt;
    std::vector<Operand> parameters;
    for (const object::SubLink::Argument parameter : declared) {
        const Operand& argument = stack_.upper(argc)[parameters.size()];
        parameters.push_back(Operands::variable(function.instance->symbols[parameter.symbol]));
        if (!parameters.back().value || parameters.back().type != argument.type) return std::nullopt;
    }
    return parameters;
}

Outcome Translation::call(const Instruction& instruction) {
    FunctionEntry* const function = callee_of(instruction);
    if (!function || stack_.obstacle()) return Outcome::kNeedsStep;
    const size_t argc = instruction.argument_count;
    const std::optional<std::vector<Operand>> parameters = copied_parameters(*function, argc);

    std::vector<Address> values;
    for (const Operand& parameter : parameters.value_or(std::vector<Operand>())) {
        values.push_back(operands_.read(stack_.upper(argc)[values.size()], parameter.type));
    }
    stack_.check_elements(values.size() == argc ? argc : 0);
    out_.emit({.code = Code::kCall, .x = out_.keep(call_site(instruction, *function, parameters.has_value()))});
    stack_.write_entries();

    stack_.enter_function();
    instance_ = function->instance;
    function_ = function;
    is_clean_ = true;
    next_ = function->routine->start;
    if (!parameters) return commit();

    for (size_t index = 0; const Operand& parameter : *parameters) {
        out_.emit({.code = for_type(Code::kMoveLong, parameter.type), .x = parameter.value, .y = values[index++]});
    }
    out_.begin_instruction();
    next_ += object::opcode_info(SUB_TEXT).length;
    return commit();
}

CallSite Translation::call_site(const Instruction& instruction, FunctionEntry& function, bool enters) {
    const object::SubLink& link = function.routine->link;
    const bool discards = object::discards_result(instruction.opcode);
    const int32_t result = stack_.top() - instruction.argument_count + 1;
    const Place after{instance_->code_start + next_, discards ? result - 1 : result, discards || is_clean_};
    return {.function = &function,
            .enters = enters,
            .is_reentrant = link.arguments.empty() && link.locals.empty(),
            .kind = discards ? ReturnKind::kDiscard : ReturnKind::kValue,
            .argc = instruction.argument_count,
            .entry_top = stack_.top(),
            .continuation = {.code = Code::kJump, .x = &stack_.entry(result), .place = after}};
}

Outcome Translation::leave_function() {
    const bool has_value = stack_.size() == 1 && is_number(stack_.peek().type);
    if (!function_ || (stack_.size() > 0 && !has_value) ||
        std::ranges::any_of(function_->routine->link.arguments, &object::SubLink::Argument::by_reference)) {
        return Outcome::kNeedsStep;
    }
    Op leave{.code = Code::kReturnNothing, .count = out_.ticks()};
    if (has_value) {
        leave.code = for_type(Code::kReturnLong, stack_.peek().type);
        leave.y = operands_.read(stack_.peek(), stack_.peek().type);
    }
    out_.emit(leave);
    return Outcome::kEndsTrace;
}

}  // namespace tarv::fast
