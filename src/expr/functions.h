#pragma once

#include <span>

#include "expr/token.h"
#include "expr/values.h"

namespace tarv::expr {

inline constexpr size_t kMaxFunctionArguments = 6;

using Arguments = std::span<const ExprValue>;

struct Function {
    ExprTokenKind token;
    const char* name;  // in messages
    size_t arity;
    Outcome (*apply)(Arguments arguments, Context& context);
    /// Set for those that read the clock when they have no arguments, or no parentheses.
    int32_t (*now)() = nullptr;
};

/// Null when the token names no function.
const Function* find_function(ExprTokenKind token);

}  // namespace tarv::expr
