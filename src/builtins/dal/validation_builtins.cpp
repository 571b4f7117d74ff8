// A built-in cannot run 4GL code itself. So a validation starts one hook at a time, and is called again after each.

#include <cmath>

#include "builtins/dal/families.h"
#include "builtins/dal/stack.h"
#include "builtins/database/column_values.h"
#include "vm/builtin.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

enum Status : int32_t {
    kCheckFailed = 1,
    kMandatory = 2,
    kNotApplicable = 4,
    kReadonly = 5,
    kDerived = 6,
    kInvalid = 7,
};

constexpr int32_t kModeOfInput = -2;             // the only one in which a field can be read-only
constexpr int32_t kIgnoreNeverApplicable = 0x4;  // of __dal_flags

using enum DalCheck;

constexpr DalCheck kOldChecks[] = {kCheckHook};
constexpr DalCheck kNoChecks[] = {kDone};
constexpr DalCheck kEmptyChecks[] = {kAskQuietly, kEndUnlessApplicable, kNotReadonly,
                                     kNotDerived, kNotMandatory,        kNotRequired};
constexpr DalCheck kDefaultConstantChecks[] = {kNotReadonly, kNotDerived, kConstantApplicable};
constexpr DalCheck kConstantChecks[] = {kSometimesApplicable, kApplicable, kNotReadonly, kNotDerived,
                                        kConstantApplicable};
constexpr DalCheck kValueChecks[] = {kSometimesApplicable, kApplicableIfNested, kNotReadonly, kNotDerived, kValueValid};

mir_symbol value_of(const DalPosition& position) {
    const mir_symbol& symbol = *position.field().symbol;
    return symbol.has(sym::ARRAY) ? array_element(symbol, position.element_index()) : symbol;
}

bool dal_field_is_empty(const DalPosition& position) {
    const mir_symbol value = value_of(position);
    if (value.has(sym::STRING)) return without_trailing_blanks(get_text(value)).empty();
    return std::abs(get_dval(value)) < (position.field().column->type == QDM_DOUBLE ? 1e-15 : 1e-6);
}

std::span<const DalCheck> checks_for(const DalPosition& position) {
    const dal_field& field = position.field();
    if (field.kind == dal_field::kByCheckHook) return kOldChecks;
    if (dal_field_is_empty(position)) {
        if (position.element().never_applicable) return kNoChecks;
        return kEmptyChecks;
    }
    if (field.column->type != QDM_ENUM) return kValueChecks;
    if (get_lval(value_of(position)) == field.enum_default) return kDefaultConstantChecks;
    return kConstantChecks;
}

void dal_fail_field(dal_stack& stack, int32_t status) {
    DalValidation& validation = stack.top().validation;
    validation.status = status;
    validation.element_result = validation.walk_result = DalValidation::kFailed;
    stack.select(validation.position);
}

/// The checks of the element that the top entry's validation has come to.
class ElementValidator {
public:
    ElementValidator(dal_stack& stack, int32_t mode, bool check_derived)
        : stack_(stack), mode_(mode), check_derived_(check_derived) {}

    /// The hook that has to run next; null when the element is decided.
    FunctionEntry* dal_validate_step() {
        if (state_.checks.empty()) state_.checks = checks_for(state_.position);
        while (state_.element_result == DalValidation::kUndecided) {
            const bool is_done = state_.checks_done == state_.checks.size();
            if (FunctionEntry* const hook = run(is_done ? kDone : state_.checks[state_.checks_done++])) return hook;
        }
        return nullptr;
    }

private:
    FunctionEntry* run(DalCheck check) {
        switch (check) {
            case kCheckHook: return ask(field_.hooks[kCheck], 0, kCheckFailed);
            case kSometimesApplicable:
                return ask(may_never_apply() ? field_.hooks[kIsNeverApplicable] : nullptr, 0, kNotApplicable);
            case kApplicable: return ask(field_.hooks[kIsApplicable], 1, kNotApplicable);
            case kApplicableIfNested: return trusts_applicability() ? nullptr : run(kApplicable);
            case kNotReadonly: return ask(mode_ == kModeOfInput ? field_.hooks[kIsReadonly] : nullptr, 0, kReadonly);
            case kNotDerived: return ask(check_derived_ ? field_.hooks[kIsDerived] : nullptr, 0, kDerived);
            case kNotMandatory: return ask(field_.hooks[kIsMandatory], 0, kMandatory);
            case kConstantApplicable: return ask(constant_hook(), 1, kInvalid);
            case kValueValid: return ask(field_.hooks[kIsValid], 1, kInvalid);
            case kAskQuietly:
                stack_.variables.change_quietness(1);
                state_.expectation.reset();
                state_.last_answer = 1;
                return field_.hooks[kIsApplicable];
            case kEndUnlessApplicable:
                stack_.variables.change_quietness(-1);
                return state_.last_answer == 1 ? nullptr : run(kDone);
            case kNotRequired:
                if (field_.column->has(kColumnMandatory)) dal_fail_field(stack_, kMandatory);
                return nullptr;
            case kDone: state_.element_result = DalValidation::kValid;
        }
        return nullptr;
    }

    FunctionEntry* ask(FunctionEntry* hook, int32_t answer, Status otherwise) {
        state_.expectation = {answer, otherwise};
        if (!hook) state_.last_answer = answer;
        return hook;
    }

    bool may_never_apply() const {
        return state_.position.element().never_applicable &&
               !(stack_.top().dal.values[dal_descriptor::kFlags] & kIgnoreNeverApplicable);
    }

    bool trusts_applicability() const {
        const int32_t table_type = stack_.top().dal.values[dal_descriptor::kTableType];
        return (table_type == 1 || table_type == 2) && stack_.entries.size() == 1;
    }

    FunctionEntry* constant_hook() const {
        const int32_t value = get_lval(value_of(state_.position));
        for (const auto& [constant, hook] : field_.constant_hooks) {
            if (constant == value) return hook;
        }
        return nullptr;
    }

    dal_stack& stack_;
    DalValidation& state_ = stack_.top().validation;
    const dal_field& field_ = state_.position.field();
    int32_t mode_;
    bool check_derived_;
};

void dal_hook_handle_return(const FunctionReturn& returned) {
    dal_stack* const stack = filled_dal_stack(returned.process());
    if (!stack) return;
    DalValidation& state = stack->top().validation;
    const char* const name = stack->top().dal.name();
    if (returned.value()) {
        state.last_answer = get_lval(*returned.value());
    } else {
        // The previous answer stands and is compared below, on purpose: a hook without a value changes no outcome.
        dal_trace("dal_hook_handle_return: dal '%s' called hook does not return a value!\n", name);
    }
    if (state.expectation && state.last_answer != state.expectation->answer) {
        dal_fail_field(*stack, state.expectation->status);
    }
    dal_trace("dal_hook_handle_return: dal '%s' dal_hook_retval = %d eval_status = %d eval_status_field = %d\n", name,
              state.last_answer, state.walk_result, state.element_result);
    if (state.expectation)
        dal_trace("dal_hook_handle_return: dal_expected_hook_retval = %d\n", state.expectation->answer);
}

BuiltinResult dal_hook_call(BuiltinCall& call, const dal_stack_entry& entry, FunctionEntry& hook, int32_t mode) {
    const int32_t element = entry.validation.position.element_index() + 1;
    dal_trace("dal_hook_call: func '%s::%s(%d,%d)' eval_status = %d\n", entry.dal.library->name(), hook.name, mode,
              element, entry.validation.walk_result);
    if (!hook.code) return call.fail("Failed to call DAL hook '%s::%s'", entry.dal.library->name(), hook.name);
    call.push_temporary().become_long(mode);
    call.push_temporary().become_long(element);
    return call.call_then_repeat(hook, dal_hook_handle_return);
}

void begin_element(DalValidation& state, DalPosition position) {
    state = {.position = position, .last_answer = state.last_answer};
}

const char* entry_mark(const BuiltinCall& call) {
    return call.is_reentry() ? "(R)" : "   ";
}

BuiltinResult validate_field(BuiltinCall& call) {
    dal_stack* const stack = filled_dal_stack(call.process());
    if (!stack) return BuiltinResult::kFailed;
    dal_stack_entry& entry = stack->top();
    DalValidation& state = entry.validation;
    const int32_t mode = call.long_arg(0);
    dal_trace("dal_do_validate_field%s: dal '%s' sp %d field %d elem %d mode %d check_derived %d\n", entry_mark(call),
              entry.dal.name(), stack->top_index(), entry.selected.field_index(), entry.selected.element_index(), mode,
              call.long_arg(1));
    if (!call.is_reentry()) begin_element(state, entry.selected);
    if (!state.position.is_on_element()) return call.fail("No field of DAL '%s' is selected", entry.dal.name());

    FunctionEntry* const hook = ElementValidator(*stack, mode, call.bool_arg(1)).dal_validate_step();
    return hook ? dal_hook_call(call, entry, *hook, mode) : call.return_long(state.status);
}

/// With `initial` only the elements that are marked so are checked. Without it those are passed over, this once.
bool is_due(dal_element& element, bool initial) {
    return initial ? element.initial != 0 : std::exchange(element.initial, 0) == 0;
}

/// The hook that has to run next; null when the walk is decided.
FunctionEntry* dal_validate_fields_step(dal_stack& stack, bool initial) {
    DalValidation& state = stack.top().validation;
    while (state.walk_result == DalValidation::kUndecided) {
        DalPosition position = state.position;
        if (!position.is_on_element()) {
            state.walk_result = DalValidation::kValid;
            break;
        }
        dal_element& element = position.element();
        if (!state.checks.empty() || is_due(element, initial)) {
            ElementValidator validator(stack, element.mode, static_cast<uint8_t>(element.check_derived) != 0);
            if (FunctionEntry* const hook = validator.dal_validate_step()) return hook;
            if (state.element_result == DalValidation::kFailed) break;
        }
        position.previous();
        begin_element(state, position);
    }
    return nullptr;
}

BuiltinResult validate_fields(BuiltinCall& call) {
    dal_stack* const stack = filled_dal_stack(call.process());
    if (!stack) return BuiltinResult::kFailed;
    dal_stack_entry& entry = stack->top();
    DalValidation& state = entry.validation;
    dal_trace("dal_do_validate_fields%s: dal '%s' sp %d initial %d\n", entry_mark(call), entry.dal.name(),
              stack->top_index(), call.long_arg(0));
    if (!call.is_reentry()) begin_element(state, DalPosition::last(entry.dal));

    FunctionEntry* const hook = dal_validate_fields_step(*stack, call.bool_arg(0));
    return hook ? dal_hook_call(call, entry, *hook, state.position.element().mode) : call.return_long(state.status);
}

constexpr builtin_entry kValidationBuiltins[] = {
    {"__dal_do_validate_field", validate_field, "long (long mode, void check.derived)",
     "__dal_do_validate_field(mode, derived) validates the selected field through the DAL's hooks; 0 when it is valid, "
     "else a status code."},
    {"__dal_do_validate_fields", validate_fields, "long (void initial)",
     "Validates the fields of the top DAL through its hooks; 0 when all are valid, else the status code of the first "
     "that is not."},
};

}  // namespace

BuiltinFamily dal_validation_builtins() {
    return {"DAL validation", kValidationBuiltins};
}

}  // namespace tarv::builtins
