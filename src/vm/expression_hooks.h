#pragma once

#include "expr/evaluate.h"
#include "expr/range.h"

// How expressions reach the variables and table fields of the current process.

namespace tarv {

struct ExpressionScope {
    bool as_debugger = false;  // names are sought as the running function sees them, not only among the globals
    bool raw_strings = false;  // a string is its whole field, NULs included
};

ExpressionScope& expression_scope();

void install_expression_hooks();

void expr_assign(const ExprName& target, const ExprValue& value);

/// A text stays valid until the next hook is called.
ExprValue expr_reference(const ExprName& name);

/// The smallest or largest value that a variable, a domain or, without a name, the current form field can have.
ExprValue get_minsym(const ExprName* name, RangeBound bound);

}  // namespace tarv
