#pragma once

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

}  // namespace tarv
