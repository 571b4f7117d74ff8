#pragma once

#include "expr/token.h"
#include "expr/values.h"

namespace tarv::expr {

/// From the loosest to the tightest binding.
enum class Precedence {
    kConditional,
    kOr,
    kAnd,
    kNot,
    kComparison,
    kSum,
    kConcatenation,
    kProduct,
    kPower,
    kSign,
    kIn
};

constexpr Precedence tighter_than(Precedence precedence) {
    return static_cast<Precedence>(static_cast<int>(precedence) + 1);
}

struct BinaryOperator {
    ExprTokenKind token;
    const char* name;  // in messages
    Precedence precedence;
    Outcome (*apply)(const ExprValue& a, const ExprValue& b, Context& context);
};

struct PrefixOperator {
    ExprTokenKind token;
    const char* name;
    Precedence precedence;
    Outcome (*apply)(const ExprValue& a);
};

/// Null when the token is no such operator.
const BinaryOperator* find_binary_operator(ExprTokenKind token);
const PrefixOperator* find_prefix_operator(ExprTokenKind token);

/// For `in`: the match's start (from 1) in the low 16 bits and its length above them; 0 for no match.
int32_t match_position(const ExprValue& subject, std::string_view program);

/// For `in`. Strings are reported, and are in no range.
bool is_in_range(const ExprValue& value, const ExprValue& lowest, const ExprValue& highest);

}  // namespace tarv::expr
