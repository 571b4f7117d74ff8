#pragma once

#include "compiler/unit.h"

// The type rules of operators and assignments. They emit no code.

namespace tarv::compiler {

/// An operator as it stands in the source. Its errors are reported at its own line.
struct OperatorUse {
    const Spelling* spelling;
    uint16_t line;

    const char* text() const { return spelling->text.data(); }
    SourcePosition position(const Unit& unit) const { return {unit.diagnostics.position().file, line}; }
};

/// The dimensions of a value, not counting the characters of a string.
inline uint32_t array_dims(const expr_desc& value) {
    return value.type == flag::kString && value.dims > 0 ? value.dims - 1 : value.dims;
}

/// One type on both sides, or a long and a double.
bool are_plainly_compatible(Type a, Type b);
bool are_enumerated(Type a, Type b);

/// An error under "#pragma strict_boolean", and then it returns false; else a warning, except for the 6.1 format.
bool report_boolean_cast(Unit& unit, Warning level, const char* text, const char* strict_text = nullptr);

enum class Cast { kNone, kTolerated, kRefused };
/// Reports the use of a number as a boolean or the reverse; kNone for other types.
Cast check_boolean_cast(Unit& unit, Type from, Type to);

void type_combination_error(Unit& unit, Type left, const char* middle, Type right);
/// Returns false after an error: both have a domain, and not the same.
bool check_same_domain(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right);

/// If `value` is the result of a function that has no prototype yet, has that checked against `expected` later.
void defer_check(Unit& unit, const expr_desc& value, const expr_desc& expected);
inline void defer_check(Unit& unit, const expr_desc& value, Type expected) {
    defer_check(unit, value, expr_desc{.type = expected});
}

/// The type of the result; 0 after an error.
Type check_operator_types(Unit& unit, OperatorUse op, const expr_desc& left, const expr_desc& right);
void check_assign_types(Unit& unit, const expr_desc& target, OperatorUse op, const expr_desc& value);
void check_array_assign(Unit& unit, const expr_desc& target, const expr_desc& value);

}  // namespace tarv::compiler
