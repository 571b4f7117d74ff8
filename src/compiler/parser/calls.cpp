/*
 * Compiles function calls and checks them against prototypes. A Call passes by value from
 * begin_call through the argument steps to end_call, which emits the instruction and returns the
 * result type, so nested calls share no state. While a function has no prototype, its checks go
 * into its deferred list with their source positions, and replay_deferred_checks runs them later.
 * Type 0 stands for a result that is unknown as well as for no result.
 */
#include "compiler/parser/calls.h"

#include <algorithm>

#include "compiler/code/emission.h"
#include "compiler/parser/argument_check.h"
#include "compiler/parser/type_checks.h"
#include "compiler/symbols/dictionary_names.h"

namespace tarv::compiler {
namespace {

constexpr uint32_t kMaxArguments = UINT8_MAX;

// An open-ended maximum has to be singled out before the messages compare the two limits as
// numbers. With 1 to 2 arguments allowed, a call with 3 gets "1 or 2 arguments expected"; with 1
// to 4 allowed, a call with 5 gets "1 upto 4".
void check_argument_count(Diagnostics& diagnostics, const Function& function, uint32_t count) {
    const uint32_t least = function.min_arguments;
    const uint32_t most = function.max_arguments;
    const char* const name = function.c_name();
    if (count >= least && (count <= most || most == Function::kOpenEnded)) return;
    if (most == Function::kOpenEnded) {
        diagnostics.compile_error("At least %u arguments expected for function '%s'", least, name);
    } else if (most == least) {
        diagnostics.compile_error("%u arguments expected for function '%s'", least, name);
    } else if (most == least + 1) {
        diagnostics.compile_error("%u or %u arguments expected for function '%s'", least, most, name);
    } else {
        diagnostics.compile_error("%u upto %u arguments expected for function '%s'", least, most, name);
    }
}

void check_call(Unit& unit, const Function& function, uint32_t count, UseCode use) {
    Diagnostics& diagnostics = unit.diagnostics;
    if (&function == unit.main) return diagnostics.compile_error("It is not possible to call function 'main()'");
    // A result may be dropped without a warning when the function is marked optional or has type 0
    // and so gives none.
    if (use == UseCode::kIgnored && function.type() != 0 && !function.state.optional) {
        diagnostics.compile_warning(Warning::kIgnoredResult, "Return value of function '%s' ignored.",
                                    function.c_name());
    } else if (use == UseCode::kValue && function.type() == 0) {
        diagnostics.compile_error("Function '%s' returns no value.", function.c_name());
    }
    check_argument_count(diagnostics, function, count);
}

void check_return_use(Unit& unit, const Function& function, const expr_desc& expected) {
    Diagnostics& diagnostics = unit.diagnostics;
    // A call leaves a value and no jump lists, so where a condition was expected the type to
    // compare with is BOOLEAN.
    const Type wanted = expected.type == flag::kBoolExpr ? flag::kBoolean : expected.type;
    if (are_enumerated(function.type(), wanted)) {
        // Enumerated types clash only when both domains are known and differ; a missing domain on
        // either side is accepted.
        if (function.domain && expected.domain && function.domain != expected.domain) {
            diagnostics.compile_error("function '%s' returns an unexpected type:", function.c_name());
            return diagnostics.compile_error("domain %s should be: %s'", domain_name(function.domain).c_str(),
                                             domain_name(expected.domain).c_str());
        }
    } else if (!are_plainly_compatible(function.type(), wanted) &&
               check_boolean_cast(unit, function.type(), wanted) == Cast::kNone) {
        diagnostics.compile_error("function '%s' returns an unexpected type:", function.c_name());
        return type_combination_error(unit, function.type(), kShouldBe, expected.type);
    }
    if (array_dims(expected) > 0) {
        diagnostics.compile_error("It is not possible to use return of function '%s' as reference to an array.",
                                  function.c_name());
    }
}

}  // namespace

// The position is taken before any argument is compiled, so the code_start of the result covers
// the arguments too.
Call begin_call(Unit& unit) {
    Function* const function = as_function(unit.token().symbol);
    unit.symbols.func_number(*function);
    return {function, unit.code.position(), 0};
}

Call without_parentheses(Unit& unit, Call call) {
    unit.diagnostics.compile_error("Old fashioned function call: use '%s()'.", call.function->c_name());
    return call;
}

Call add_argument(Unit& unit, Call call, const expr_desc& argument) {
    Function& function = *call.function;
    ++call.arguments;
    if (function.has_prototype()) {
        // With a prototype that lists no parameters the argument is just counted; check_call
        // judges the number at the end.
        if (!function.parameters.empty()) check_argument(unit, function, argument, call.arguments);
    } else if (argument.type != 0 || argument.symbol) {
        function.deferred.push_back(
            {deferred_check::Kind::kArgument, unit.diagnostics.position(), argument, call.arguments});
    }
    return call;
}

// Pushes the number of the first variable argument: a caller with 2 fixed arguments pushes 3.
// However many are passed on, they count as one argument of this call.
Call add_passed_arguments(Unit& unit, Call call) {
    ++call.arguments;
    const Function* const caller = unit.symbols.current_function();
    // Without a caller there are no arguments to pass on, and the error is left to call_value.
    if (!caller) return call;
    if (caller->max_arguments != Function::kOpenEnded) {
        unit.diagnostics.compile_error("Function '%s' doesn't have varargs(...)", caller->c_name());
    }
    unit.code.push_long(static_cast<int32_t>(caller->min_arguments + 1));
    return call;
}

bool call_value(Unit& unit, Call call, expr_desc& value) {
    if (!unit.symbols.current_function()) {
        unit.diagnostics.compile_error("Incorrect function definition.");
        return false;
    }
    value = end_call(unit, call, UseCode::kValue);
    return true;
}

expr_desc end_call(Unit& unit, Call call, UseCode use) {
    Function& function = *call.function;
    check_argument_limit(unit, function.c_name(), call.arguments);
    if (function.has_prototype()) {
        check_call(unit, function, call.arguments, use);
    } else {
        function.position = unit.diagnostics.position();
        function.deferred.push_back({deferred_check::Kind::kCall, function.position, {}, call.arguments, use});
    }
    emit_call(unit, function, call.arguments, use);

    expr_desc result = result_of(function);
    result.symbol = &function;
    result.code_start = call.code_start;
    // Type 0 may turn out to be a string, so it is treated as one. ConditionalBlock reads this
    // flag to decide whether its condition needs a RESETBUF.
    if (result.type == 0 || result.type == flag::kString) unit.uses_string_buffer = true;
    return result;
}

void check_argument_limit(Unit& unit, const char* function, uint32_t arguments) {
    if (arguments <= kMaxArguments) return;
    unit.diagnostics.compile_error("Max 255 arguments expected for function '%s'.", function);
}

void replay_deferred_checks(Unit& unit, Function& function) {
    using enum deferred_check::Kind;
    // Taking the list over leaves the function's own one empty, so a second replay repeats nothing
    // and a check deferred meanwhile can't disturb the loop.
    std::vector<deferred_check> checks = std::exchange(function.deferred, {});
    // The calls come first, from the last one back.
    const auto others = std::ranges::stable_partition(checks, [](const auto& check) { return check.kind == kCall; });
    // The partition returns the range of the other checks, whose begin is the end of the calls.
    // Arguments a and b with their calls A and B, recorded as a, A, b, B, are replayed as B, A, a,
    // b.
    std::reverse(checks.begin(), others.begin());

    for (const deferred_check& check : checks) {
        const ReportAt at(unit.diagnostics, check.position);
        switch (check.kind) {
            case kCall: check_call(unit, function, check.count, check.use); break;
            case kArgument: check_argument(unit, function, check.value, check.count); break;
            case kResult: check_return_use(unit, function, check.value); break;
        }
    }
}

// The given type is that of the value and the wanted one that of the function, the reverse of
// check_return_use. A boolean cast that check_boolean_cast accepts passes, and the array check
// still follows.
void check_return_value(Unit& unit, const Function& function, const expr_desc& value) {
    Diagnostics& diagnostics = unit.diagnostics;
    if (are_enumerated(value.type, function.type())) {
        if (value.domain && function.domain && value.domain != function.domain) {
            diagnostics.compile_error("Function '%s' returns illegal type.", function.c_name());
            domain_combination_error(diagnostics, value.domain, function.domain);
        }
    } else if (!are_plainly_compatible(value.type, function.type()) &&
               check_boolean_cast(unit, value.type, function.type()) == Cast::kNone) {
        diagnostics.compile_error("Function '%s' returns illegal type.", function.c_name());
        return type_combination_error(unit, value.type, kShouldBe, function.type());
    }
    if (array_dims(value) != 0) diagnostics.compile_error("Function '%s' can't return an array.", function.c_name());
}

}  // namespace tarv::compiler
