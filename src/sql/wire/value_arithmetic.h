#pragma once

#include <cmath>
#include <limits>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// `result` := `left` + `right` by the left operand's adder. A NULL operand only sets the result's null flag, and
/// the result keeps its type and contents; the result may be `right`, as when SUM accumulates in place.
void sql_value_store_add(SQLValueStore& result, const SQLValueStore& left, const SQLValueStore& right);

/// Two's-complement sums, as the 4GL's long and the grouping's SUM wrap.
constexpr int32_t sql_wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int64_t sql_wrapping_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int32_t sql_wrapping_subtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int64_t sql_wrapping_subtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int32_t sql_wrapping_multiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int64_t sql_wrapping_multiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
/// Division truncating toward zero, whose quotient of the smallest value by -1 wraps to the smallest value instead
/// of trapping. The divisor is not 0.
template <class Integer>
constexpr Integer sql_wrapping_divide(Integer a, Integer b) {
    return b == -1 ? sql_wrapping_subtract(Integer{0}, a) : a / b;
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
