#pragma once

// What the statement factories of the database layers write alike: the dialect's patterns for an operator on a pair
// of operand types, the RAW comparisons that a database cannot make, and the small literals they build from.

#include <cstdint>
#include <span>
#include <string>

#include "sql/exec/expressions/constants.h"
#include "sql/native/value_expr.h"
#include "sql/wire/column_descriptor.h"

namespace tarv::driver {

/// The dialect's text of an arithmetic operator (SQLNatBinaryOperator) on a left and a right operand type; %1 and %2
/// stand for the operands.
struct TypePattern {
    int32_t op;
    int32_t left;
    int32_t right;
    const char* pattern;
};

/// The pattern for the operator and the operands' described types, or null where none is given.
const char* nat_pattern_for(std::span<const TypePattern> patterns, int32_t op, const SQLRSSCValueExpr& left,
                            const SQLRSSCValueExpr& right);

bool nat_fixed_length(const ColumnDescriptor& descriptor);
/// A RAW left side needs a fixed-length right side of its own length; the database compares no other, and the
/// statement is refused with SQLExUnsupported.
void nat_check_raw_pair(const ColumnDescriptor& left, const ColumnDescriptor& right);
/// The refusal of a RAW operand of varying length.
[[noreturn]] void nat_refuse_varying_raw();

SQLRSNatValueExprPtr nat_int_const(int32_t value);
/// A function template, its %N the arguments.
SQLRSNatValueExprPtr nat_function(std::string pattern, SQLRSNatValueExprList arguments);
/// The value of a constant known to be an integer.
int32_t nat_integer_value(const SQLRSSCValueExpr& expression);
/// The one blank, which TRIM takes where no character is given; it lives as long as the process.
const SQLRSSCStringConst& nat_space_constant();

}  // namespace tarv::driver
