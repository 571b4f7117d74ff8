#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "expr/evaluate.h"

// What operators and functions share: looking at values, converting them, and room for string results.

namespace tarv::expr {

/// What an operator or function gives; nothing for operands of the wrong type.
using Outcome = std::optional<ExprValue>;

inline const int32_t* as_integer(const ExprValue& value) {
    return std::get_if<int32_t>(&value);
}

/// Of an integer or a real.
std::optional<double> as_number(const ExprValue& value);

/// Of a string, up to its terminator.
std::optional<std::string_view> as_text(const ExprValue& value);

/// Toward zero; the smallest integer for a real that has no such value.
int32_t truncated(double real);

int32_t to_integer(const ExprValue& value);
double to_real(const ExprValue& value);
std::string to_text(const ExprValue& value, int decimals = 6);

/// Reals that differ only by rounding noise are equivalent.
std::partial_ordering compare_numbers(double a, double b);

/// Sets the error flag, and gives the 0 that evaluation goes on with.
ExprValue failed_value();

/// The row of an operator or function table that belongs to a token; null when there is none.
template <typename Row, size_t Size>
const Row* find_row(const Row (&table)[Size], ExprTokenKind token) {
    const Row* row = std::ranges::find(table, token, &Row::token);
    return row != std::end(table) ? row : nullptr;
}

/// Holds the strings that one evaluation makes.
class WorkArea {
public:
    WorkArea() {}  // leaves the bytes uninitialised

    /// `first` followed by `second`; 0 after logging that they do not fit.
    ExprValue store(std::string_view first, std::string_view second = {});

private:
    std::array<char, kExprWorkAreaSize> bytes_;
    size_t used_ = 0;
};

struct Context {
    bool double_mode = false;  // sums and products of integers are reals
    WorkArea strings;
};

}  // namespace tarv::expr
