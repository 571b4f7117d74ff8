#pragma once

#include <string>
#include <variant>
#include <vector>

#include "expr/token.h"
#include "vm/builtin.h"

// A call as text: calc(1, -2.5, "a ""b""", amount, names(3, 2; 4)).

namespace tarv::builtins {

/// A number or a part of an array, a variable of the current process, or a text.
using CallArgument = std::variant<mir_symbol, mir_symbol*, std::string_view>;

struct ArgumentList {
    std::vector<CallArgument> arguments;  // their texts lie in the tokens
    const char* error = nullptr;
};

/// Reads from the opening parenthesis on.
ArgumentList parse_argument_list(const ExprToken* tokens);

enum class ArgumentForm {
    kReadable,   // so that it can be parsed again
    kExponents,  // the same, with all digits of a double
    kRaw,        // all bytes of a string between the quotes, as they are
};

/// The call with the values that its arguments have now.
std::string call_text(const FunctionReturn& returned, ArgumentForm form);

}  // namespace tarv::builtins
