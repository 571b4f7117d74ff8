#pragma once

#include <cmath>
#include <limits>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// `result` := `left` + `right` by the left operand's adder. A NULL operand only sets the result's null flag, and
/// the result keeps its type and contents; the result may be `right`, as when SUM accumulates in place.
void sql_value_store_add(SQLValueStore& result, const SQLValueStore& left, const SQLValueStore& right);

/// "22003" when a sum, difference, product or quotient leaves its integer type: INTEGER, DATE and INTERVAL DAYS
/// have 32 bits, TIMESTAMP and INTERVAL SECONDS 64. A wrapped result would be a wrong answer: the engine refuses
/// it, as the databases do the same arithmetic, whose refusal the drivers report as the same "22003".
template <class Integer>
constexpr Integer sql_checked_add(Integer a, Integer b) {
    Integer result{};
    if (__builtin_add_overflow(a, b, &result)) throw SQLExDENumericValueOutOfRange();
    return result;
}
template <class Integer>
constexpr Integer sql_checked_subtract(Integer a, Integer b) {
    Integer result{};
    if (__builtin_sub_overflow(a, b, &result)) throw SQLExDENumericValueOutOfRange();
    return result;
}
template <class Integer>
constexpr Integer sql_checked_multiply(Integer a, Integer b) {
    Integer result{};
    if (__builtin_mul_overflow(a, b, &result)) throw SQLExDENumericValueOutOfRange();
    return result;
}
/// Division truncating toward zero; the quotient of the smallest value by -1 is out of range. The divisor is not 0.
template <class Integer>
constexpr Integer sql_checked_divide(Integer a, Integer b) {
    return b == -1 ? sql_checked_subtract(Integer{0}, a) : a / b;
}

/// The double cut toward zero, when the integer type holds it; otherwise, NaN included, "22008".
template <class Integer>
Integer sql_truncated(double value) {
    double cut = std::trunc(value);
    // The upper bound is a power of two, so the comparison is exact.
    constexpr double kUpper = -static_cast<double>(std::numeric_limits<Integer>::min());
    if (!(cut >= -kUpper && cut < kUpper)) throw SQLExDEDatetimeFieldOverflow();
    return static_cast<Integer>(cut);
}

}  // namespace tarv
