#include "vm/builtin.h"
#include "vm/fast/texts.h"
#include "vm/fast/translation.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/references.h"
#include "vm/objects/quick_access.h"

namespace tarv::fast {
namespace {

using enum object::Opcode;
using Parameter = object::SubLink::Argument;

bool can_lend(const mir_symbol& parameter, const Operand& argument) {
    if (argument.kind != Operand::Kind::kVariable) {
        return argument.type == Type::kText && (parameter.flags & kParameterType) == sym::STRING;
    }
    return ((argument.symbol->flags ^ parameter.flags) & kParameterType) == 0 &&
           !is_quick_access_alias(*argument.symbol);
}

bool can_copy(const Operand& parameter, const Operand& argument) {
    if (parameter.type != argument.type) return false;
    if (parameter.type != Type::kText) return static_cast<bool>(parameter.value);
    return is_plain_destination(parameter.symbol->flags) && !parameter.symbol->has(sym::BASED | sym::POINTER);
}

Type type_of(Kernel::Value value) {
    return value == Kernel::Value::kLong ? Type::kLong : value == Kernel::Value::kDouble ? Type::kDouble : Type::kText;
}

const Kernel* kernel_for(std::span<const Kernel> kernels, std::span<const Operand> arguments) {
    const auto is_exact = [](Kernel::Value value, const Operand& argument) {
        return type_of(value) == argument.type && !argument.is_joined;
    };
    const auto converts = [](Kernel::Value value, const Operand& argument) {
        return is_number(type_of(value)) && is_number(argument.type);
    };
    for (const auto fits : {+is_exact, +converts}) {
        for (const Kernel& kernel : kernels) {
            if (fits == +converts && kernel.result == Kernel::Value::kText) continue;
            if (std::ranges::equal(std::span(kernel.arguments).first(kernel.argc), arguments, fits)) return &kernel;
        }
    }
    return nullptr;
}

}  // namespace

FunctionEntry* Translation::callee_of(const Instruction& call) const {
    const FunctionEntry* const named = call.target ? nullptr : &instance_->functions[call.operand];
    const uint8_t* const code = named ? named->code : instance_->code_start + *call.target;
    if (!code) return nullptr;
    oic_instance& instance = named ? *named->instance : *instance_;
    const auto entry = static_cast<uint32_t>(code - instance.code_start);
    const std::optional<Instruction> head = object::decode_instruction(instance.object->file.code, entry);
    // A call of an entry SUB_LINK is left to the reference loop.
    if (!head || head->opcode != SUB_TEXT) return nullptr;
    FunctionEntry& function = instance.functions[head->operand];
    return function.has_symbols ? &function : nullptr;
}

bool Translation::can_pass(const FunctionEntry& function, size_t argc) const {
    const std::vector<Parameter>& parameters = function.routine->link.arguments;
    const auto fits = [&](Parameter declared, const Operand& argument) {
        mir_symbol* const& parameter = function.instance->symbols[declared.symbol];
        return declared.by_reference && shares_storage(*parameter) ? can_lend(*parameter, argument)
                                                                   : can_copy(Operands::variable(parameter), argument);
    };
    return parameters.size() <= argc &&
           std::ranges::equal(parameters, stack_.upper(argc).first(parameters.size()), fits);
}

std::vector<Op> Translation::prepare_passing(const FunctionEntry& function, size_t argc) {
    std::vector<Op> passing;
    int32_t entry = stack_.top() - static_cast<int32_t>(argc);
    for (const Parameter declared : function.routine->link.arguments) {
        mir_symbol* const parameter = function.instance->symbols[declared.symbol];
        const Operand& argument = stack_.upper(argc)[passing.size()];
        ++entry;
        if (declared.by_reference && shares_storage(*parameter)) {
            if (argument.is_real()) operands_.read_text(argument);
            passing.push_back({.code = Code::kLendStorage, .x = parameter, .y = &stack_.entry(entry)});
        } else if (argument.type == Type::kText) {
            passing.push_back({.code = Code::kPassText, .x = parameter, .y = operands_.read_text(argument)});
        } else {
            const Address value = operands_.read(argument, argument.type);
            passing.push_back({.code = for_type(Code::kMoveLong, argument.type), .x = parameter->contents, .y = value});
        }
    }
    return passing;
}

Outcome Translation::call(const Instruction& instruction) {
    FunctionEntry* const function = callee_of(instruction);
    if (!function || stack_.obstacle()) return Outcome::kNeedsStep;
    const size_t argc = instruction.argument_count;
    const bool enters = can_pass(*function, argc);
    // A function whose frame the trace has deferred does not count as active, so the reference loop sees to that.
    for (const CallSite* site = out_.callee(); site; site = site->caller) {
        if (site->function == function && site->checks_recursion) return Outcome::kNeedsStep;
    }
    const std::vector<Op> passing = enters ? prepare_passing(*function, argc) : std::vector<Op>();
    const std::vector<LentShape> lent = enters ? lent_shapes(*function, argc) : std::vector<LentShape>();
    stack_.check_elements(passing.size() == argc ? argc : 0);
    // A call that enters has run its SUB_TEXT too when the function is entered.
    const int32_t ticks = out_.ticks() + (enters ? 1 : 0);
    CallSite* const site = out_.keep(call_site(instruction, *function, enters));
    site->frame.continuation = &site->continuation;
    site->caller = out_.callee();
    site->depth = site->caller ? site->caller->depth + 1 : 0;
    site->shallow_bytes =
        static_cast<ptrdiff_t>(kLeastCallDepth - site->depth) * static_cast<ptrdiff_t>(sizeof(CallFrame));
    out_.emit({.code = Code::kCall, .count = ticks, .x = site});
    lend_shapes(lent);
    // Each argument is passed right after it is pushed, which lets the two share a dispatch.
    stack_.write_entries(argc);
    for (size_t index = 0; index < argc; ++index) {
        stack_.write_entry(stack_.size() - argc + index);
        if (index < passing.size()) out_.emit(passing[index]);
    }

    calls_.push_back({stack_.enter_function(), instance_, function_, is_clean_, site, argc});
    if (enters) out_.set_callee(site);
    instance_ = function->instance;
    function_ = function;
    is_clean_ = true;
    next_ = function->routine->start;
    if (enters) {
        out_.begin_instruction();
        next_ += object::opcode_info(SUB_TEXT).length;
    }
    return commit();
}

CallSite Translation::call_site(const Instruction& instruction, FunctionEntry& function, bool enters) {
    const object::SubLink& link = function.routine->link;
    const bool discards = object::discards_result(instruction.opcode);
    const int32_t result = stack_.top() - instruction.argument_count + 1;
    const Place after{instance_->code_start + next_, discards ? result - 1 : result, discards || is_clean_};
    return {.function = &function,
            .enters = enters,
            .checks_recursion = enters && !(link.arguments.empty() && link.locals.empty()),
            .frame = {.return_pc = after.pc,
                      .routine_pc = function.code,
                      .instance = function.instance,
                      .function = enters ? &function : nullptr,
                      .entry_top = stack_.top(),
                      .top_after = after.top,
                      .argc = instruction.argument_count,
                      .kind = discards ? ReturnKind::kDiscard : ReturnKind::kValue},
            .continuation = {.code = Code::kJump, .x = &stack_.entry(result), .place = after}};
}

Outcome Translation::leave_function() {
    const bool has_value = stack_.size() == 1 && is_number(stack_.peek().type);
    if (!function_ || (stack_.size() > 0 && !has_value)) return Outcome::kNeedsStep;

    // The value is to be read after the references have been copied back, which may change it. An array that a call of
    // the trace has lent has the storage that it was lent when the function returns there, as nothing but the trace
    // has run since, and it lends an array only to a function that it calls.
    const bool is_read_early = has_value && !stack_.peek().value;
    std::vector<Reference> references;
    for (int32_t index = 0; const Parameter declared : function_->routine->link.arguments) {
        const Operand parameter = variable(declared.symbol);
        const bool gets_back_its_own = !calls_.empty() && parameter.symbol->has(sym::ARRAY);
        if (declared.by_reference && !gets_back_its_own) {
            if (!shares_storage(*parameter.symbol) && (is_read_early || !parameter.value)) return Outcome::kNeedsStep;
            references.push_back({parameter.symbol, index});
        }
        ++index;
    }

    Op leave{.code = Code::kReturnNothing, .count = out_.ticks()};
    if (!references.empty()) leave.z = out_.keep_list(references);
    if (has_value) {
        leave.code = for_type(Code::kReturnLong, stack_.peek().type);
        leave.y = operands_.read(stack_.peek(), stack_.peek().type);
    }
    if (!calls_.empty()) {
        if (has_value || calls_.back().site->frame.kind == ReturnKind::kDiscard) return return_here(leave);
        // The reference loop reports that there is no value, from the function's frame.
        out_.emit({.code = Code::kRestart});
        return Outcome::kEndsTrace;
    }
    out_.emit(leave);
    return Outcome::kEndsTrace;
}

// The frame on top is the one that the call pushed, since nothing but the trace has run since, so the trace goes on
// in the caller, where the value is in the entry that the reference loop would leave it in.
Outcome Translation::return_here(Op leave) {
    Call call = std::move(calls_.back());
    calls_.pop_back();
    CallSite& site = *call.site;
    const bool wants_value = site.frame.kind == ReturnKind::kValue;
    leave.code = !wants_value                      ? Code::kReturnHereNothing
                 : leave.code == Code::kReturnLong ? Code::kReturnHereLong
                                                   : Code::kReturnHereDouble;
    leave.x = site.continuation.x;
    leave.w = call.site;
    if (leave.z) {
        const References references = leave.z.as<References>();
        std::vector<Reference> resolved(references.begin(), references.end());
        for (Reference& reference : resolved) {
            reference.argument = &stack_.entry(site.frame.first_argument() + reference.index);
        }
        leave.z = out_.keep_list(resolved);
    }
    out_.emit(leave);
    out_.set_callee(site.caller);

    const Type type = leave.code == Code::kReturnHereDouble ? Type::kDouble : Type::kLong;
    stack_.return_to(std::move(call.stack), call.argc, wants_value ? std::optional(type) : std::nullopt);
    instance_ = call.instance;
    function_ = call.function;
    is_clean_ = site.continuation.place.is_clean;
    next_ = static_cast<uint32_t>(site.continuation.place.pc - instance_->code_start);
    return commit();
}

Outcome Translation::call_kernel(const Instruction& instruction) {
    const builtin_entry* const builtin = object().builtins[instruction.operand];
    const std::span<const Operand> arguments = stack_.upper(instruction.argument_count);
    const Kernel* const kernel = builtin ? kernel_for(builtin->kernels, arguments) : nullptr;
    if (!kernel) return Outcome::kNeedsStep;

    std::array<Address, 2> values;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const Kernel::Value wanted = kernel->arguments[index];
        const bool cleans = wanted == Kernel::Value::kCleanField;
        values[index] = type_of(wanted) != Type::kText
                            ? operands_.read(arguments[index], type_of(wanted))
                            : operands_.read_text(arguments[index], cleans ? Code::kLoadCleanText : Code::kLoadText,
                                                  cleans ? noted_texts() : Address());
    }
    const Op call{.code = kernel->known == Kernel::Known::kSquareRoot ? Code::kSquareRoot : Code::kKernel,
                  .count = static_cast<int32_t>(kernel - builtin->kernels.data()),
                  .y = values[0],
                  .z = values[1],
                  .w = builtin};
    if (kernel->result != Kernel::Value::kText) {
        return replace(arguments.size(), operands_.compute(type_of(kernel->result), call));
    }
    const Address text = out_.compute<KernelText>(call);
    return replace(
        arguments.size(),
        {.kind = Kind::kText, .type = Type::kText, .pieces = {&text.as<KernelText>().text}, .made_at = out_.ticks()});
}

}  // namespace tarv::fast
