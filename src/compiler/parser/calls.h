#pragma once

#include <optional>

#include "compiler/unit.h"

namespace tarv::compiler {

/// A call whose arguments are being compiled.
struct Call {
    Function* function;
    Position code_start;
    uint32_t arguments;
};

/// At the name of the function.
Call begin_call(Unit& unit);
Call without_parentheses(Unit& unit, Call call);
Call add_argument(Unit& unit, Call call, const expr_desc& argument);
/// "...": the variable arguments of the calling function.
Call add_passed_arguments(Unit& unit, Call call);
/// The value of a call; false for one outside every function, which is reported and ends the parse.
bool call_value(Unit& unit, Call call, expr_desc& value);
/// Only inside a function.
expr_desc end_call(Unit& unit, Call call, UseCode use);

/// Reports a call that has more arguments than an instruction can count.
void check_argument_limit(Unit& unit, const char* function, uint32_t arguments);

/// Checks the uses that came before the function's prototype, each at its own place in the source.
void replay_deferred_checks(Unit& unit, Function& function);

void check_return_value(Unit& unit, const Function& function, const expr_desc& value);

/// What a call of the function gives.
inline expr_desc result_of(const Function& function) {
    return {.type = function.type(), .dims = function.dims(), .domain = function.domain};
}

}  // namespace tarv::compiler
