/*
 * Applies the operators of expressions and finds them by token in two tables, one for binary and
 * one for prefix operators, which also give the precedence. An operator returns nothing when it
 * rejects the types of its operands. Comparisons and logical operators yield the integers 0 and 1.
 * Pattern matches and range tests are separate functions outside the tables; they log a wrong type
 * and return 0 or false instead.
 */
#include "expr/operators.h"

#include <cmath>
#include <functional>

#include "expr/pattern.h"

namespace tarv::expr {

namespace {

using enum ExprTokenKind;

// The type that `operation` returns decides the type of the result: doubles for arithmetic, an
// integer for comparisons.
template <typename Operation>
Outcome on_numbers(const ExprValue& a, const ExprValue& b, Operation operation) {
    const std::optional<double> x = as_number(a);
    const std::optional<double> y = as_number(b);
    if (!x || !y) return std::nullopt;
    return operation(*x, *y);
}

// Two integers give an integer unless the context is in double mode; otherwise both are taken as
// doubles.
template <typename Operation>
Outcome arithmetic(const ExprValue& a, const ExprValue& b, Context& context) {
    if (!as_integer(a) || !as_integer(b) || context.double_mode) return on_numbers(a, b, Operation());
    // In 64 bits the sum, difference or product of two 32-bit integers cannot overflow. The cast
    // keeps the low 32 bits: 2147483647 + 1 gives -2147483648.
    return static_cast<int32_t>(Operation()(int64_t{*as_integer(a)}, int64_t{*as_integer(b)}));
}

// Works on doubles even for integers, so 7 / 2 gives 3.5. A zero divisor gives 0.0 without a
// message.
Outcome divide(const ExprValue& a, const ExprValue& b, Context&) {
    return on_numbers(a, b, [](double x, double y) { return y != 0 ? x / y : 0.0; });
}

// Two integers give an integer with the sign of the left one: -7 and 3 give -1. If either is a
// real, 7.5 and 2 give 1.5. The check for zero covers integers, where `%` would be undefined.
Outcome remainder(const ExprValue& a, const ExprValue& b, Context&) {
    if (!as_integer(a) || !as_integer(b)) return on_numbers(a, b, [](double x, double y) { return std::fmod(x, y); });
    if (*as_integer(b) == 0) {
        yy_log("Remainder of a division by zero in expression: value 0 assumed");
        return failed_value();
    }
    // Widened because the lowest 32-bit integer with -1 would overflow in 32 bits.
    return static_cast<int32_t>(int64_t{*as_integer(a)} % *as_integer(b));
}

Outcome power(const ExprValue& a, const ExprValue& b, Context&) {
    return on_numbers(a, b, [](double x, double y) { return std::pow(x, y); });
}

Outcome concatenate(const ExprValue& a, const ExprValue& b, Context& context) {
    const std::optional<std::string_view> first = as_text(a);
    const std::optional<std::string_view> second = as_text(b);
    if (!first || !second) return std::nullopt;
    return context.strings.store(*first, *second);
}

// Takes integers only, and nonzero counts as true: 5 and 2 are both true. Both operands are
// already computed here, so nothing is skipped.
template <typename Operation>
Outcome logical(const ExprValue& a, const ExprValue& b, Context&) {
    if (!as_integer(a) || !as_integer(b)) return std::nullopt;
    return int32_t{Operation()(*as_integer(a) != 0, *as_integer(b) != 0)};
}

// Two texts are compared byte by byte, so "10" comes before "9"; numbers are compared by value,
// whether integer or real.
template <bool (*Holds)(std::partial_ordering)>
Outcome comparison(const ExprValue& a, const ExprValue& b, Context&) {
    if (as_text(a) && as_text(b)) return int32_t{Holds(*as_text(a) <=> *as_text(b))};
    return on_numbers(a, b, [](double x, double y) { return int32_t{Holds(compare_numbers(x, y))}; });
}

Outcome negate(const ExprValue& a) {
    if (const int32_t* integer = as_integer(a)) return static_cast<int32_t>(-int64_t{*integer});
    if (const std::optional<double> real = as_number(a)) return -*real;
    return std::nullopt;
}

// Returns its operand unchanged, but still rejects one that is not a number.
Outcome keep_sign(const ExprValue& a) {
    return as_number(a) ? Outcome(a) : std::nullopt;
}

// 0 gives 1 and other integers give 0; a real is rejected.
Outcome invert(const ExprValue& a) {
    return as_integer(a) ? Outcome(int32_t{*as_integer(a) == 0}) : std::nullopt;
}

// The texts differ in part from what the lexer reads: `kEqual` is written `=` in an expression and
// `kNotEqual` as `<>` or `><`.
constexpr BinaryOperator kBinaryOperators[] = {
    {kOr, "or", Precedence::kOr, logical<std::logical_or<>>},
    {kAnd, "and", Precedence::kAnd, logical<std::logical_and<>>},
    {kEqual, "==", Precedence::kComparison, comparison<std::is_eq>},
    {kNotEqual, "!=", Precedence::kComparison, comparison<std::is_neq>},
    {kGreater, ">", Precedence::kComparison, comparison<std::is_gt>},
    {kGreaterOrEqual, ">=", Precedence::kComparison, comparison<std::is_gteq>},
    {kLess, "<", Precedence::kComparison, comparison<std::is_lt>},
    {kLessOrEqual, "<=", Precedence::kComparison, comparison<std::is_lteq>},
    {kPlus, "+", Precedence::kSum, arithmetic<std::plus<>>},
    {kMinus, "-", Precedence::kSum, arithmetic<std::minus<>>},
    {kConcatenate, "&", Precedence::kConcatenation, concatenate},
    {kMultiply, "*", Precedence::kProduct, arithmetic<std::multiplies<>>},
    {kDivide, "/", Precedence::kProduct, divide},
    {kRemainder, "\\", Precedence::kProduct, remainder},
    {kPower, "^", Precedence::kPower, power},
};

// `kMinus` and `kPlus` are in both tables, so the caller must choose the table by where the token
// stands.
constexpr PrefixOperator kPrefixOperators[] = {
    {kNot, "not", Precedence::kNot, invert},
    {kMinus, "-", Precedence::kSign, negate},
    {kPlus, "+", Precedence::kSign, keep_sign},
};

}  // namespace

const BinaryOperator* find_binary_operator(ExprTokenKind token) {
    return find_row(kBinaryOperators, token);
}

const PrefixOperator* find_prefix_operator(ExprTokenKind token) {
    return find_row(kPrefixOperators, token);
}

int32_t match_position(const ExprValue& subject, std::string_view program) {
    const std::optional<std::string_view> text = as_text(subject);
    if (!text) {
        yy_log("Only strings expexted as regular expression");
        return 0;
    }
    const std::optional<PatternMatch> match = yy_regexec(*text, program);
    // Packs two numbers: the position from 1 in the low 16 bits and the length above. A match of 3
    // at index 4 gives 5 + 3 * 65536 = 196613. Even an empty match at the start gives 1, which
    // keeps 0 free for no match.
    return match ? static_cast<int32_t>(match->start + 1 + (match->length << 16)) : 0;
}

// Both bounds belong to the range, so 5 lies in 1 to 5. Bounds in reverse order, such as 10 to 1,
// contain nothing.
bool is_in_range(const ExprValue& value, const ExprValue& lowest, const ExprValue& highest) {
    const std::optional<double> number = as_number(value);
    const std::optional<double> from = as_number(lowest);
    const std::optional<double> to = as_number(highest);
    if (!number || !from || !to) {
        yy_log("Only numerics expected in ranges");
        return false;
    }
    return compare_numbers(*from, *number) <= 0 && compare_numbers(*number, *to) <= 0;
}

}  // namespace tarv::expr
