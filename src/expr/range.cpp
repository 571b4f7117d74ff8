/*
 * Both functions work on an interval of doubles: they take the limits of the type, cut them by the
 * range expression and then by the digits, and return the end that was asked for. They differ in
 * the kind of number token they accept as bounds and in when digits count as given.
 */
#include "expr/range.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarv {

namespace {

using enum ExprTokenKind;

constexpr int32_t kMaxLongDigits = 9;

/// Reals hold every 32-bit integer exactly, so they serve for both kinds of domain.
struct Interval {
    double lowest;
    double highest;

    bool empty() const { return lowest > highest; }
    Interval cut_to(Interval other) const { return {std::max(lowest, other.lowest), std::min(highest, other.highest)}; }
    Interval hull(Interval other) const { return {std::min(lowest, other.lowest), std::max(highest, other.highest)}; }
    double bound(RangeBound which) const { return which == RangeBound::kMinimum ? lowest : highest; }
};

/// Steps over the tokens if they have these kinds.
bool skip(const ExprToken*& tokens, std::initializer_list<ExprTokenKind> kinds) {
    // The caller's pointer moves only if all kinds match. Reading stops at the first mismatch, so
    // the kEnd token stops it as long as kinds does not contain kEnd.
    const ExprToken* token = tokens;
    for (const ExprTokenKind kind : kinds) {
        if (token++->kind != kind) return false;
    }
    tokens = token;
    return true;
}

double number_of(const ExprToken& token) {
    return token.kind == kInteger ? token.integer : token.real;
}

Interval narrowed_by_expression(Interval type, yy_expr expression, ExprTokenKind number) {
    const ExprToken* next = expression.tokens();
    if (next == nullptr || !skip(next, {kOperand, kIn})) return type;

    std::optional<Interval> hull;
    for (const ExprToken* range = next; skip(next, {kOpenBracket, number, kComma, number, kCloseBracket});
         range = next) {
        const Interval allowed = Interval{number_of(range[1]), number_of(range[3])}.cut_to(type);
        // Gaps between ranges are lost. With a type of 0 to 100, "[5, 10] [20, 300]" gives 5 to 10
        // and 20 to 100, hence 5 to 100. Reversed ranges and those outside the type are left out.
        if (!allowed.empty()) hull = hull ? hull->hull(allowed) : allowed;
    }
    // Anything behind the last range makes the whole expression count for nothing, and so does
    // having no range left.
    return next->kind == kEnd ? hull.value_or(type) : type;
}

// 3 and 2 digits give 999 + 0.99, so -999.99 to 999.99.
Interval within_digits(int32_t integer_digits, int32_t decimal_digits) {
    const double nines = (std::pow(10.0, integer_digits) - 1) + (1 - std::pow(10.0, -decimal_digits));
    return {-nines, nines};
}

}  // namespace

int32_t yy_range_check_long(yy_expr range, RangeBound bound, int32_t lowest, int32_t highest, int32_t digits) {
    Interval allowed =
        narrowed_by_expression({static_cast<double>(lowest), static_cast<double>(highest)}, range, kInteger);
    // Ten nines exceed every 32-bit integer, so more digits would cut nothing.
    if (digits >= 1 && digits <= kMaxLongDigits) allowed = allowed.cut_to(within_digits(digits, 0));
    return static_cast<int32_t>(allowed.bound(bound));
}

double yy_range_check_double(yy_expr range, RangeBound bound, double lowest, double highest, int32_t integer_digits,
                             int32_t decimal_digits) {
    Interval allowed = narrowed_by_expression({lowest, highest}, range, kReal);
    // Both 0 means that no digits are given; cutting by them would leave just 0.
    if (integer_digits != 0 || decimal_digits != 0) {
        allowed = allowed.cut_to(within_digits(integer_digits, decimal_digits));
    }
    return allowed.bound(bound);
}

}  // namespace tarv
