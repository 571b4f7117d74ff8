#pragma once

#include <cstdint>

#include "expr/expression.h"

// The smallest or largest value of a domain: the limits of its type, narrowed by its digits and by a range
// expression of the form `$$ in [a, b] [c, d] ...`. Any other expression, or none, narrows nothing.

namespace tarv {

enum class RangeBound { kMaximum = 0, kMinimum = 1 };

int32_t yy_range_check_long(yy_expr range, RangeBound bound, int32_t lowest, int32_t highest, int32_t digits);

double yy_range_check_double(yy_expr range, RangeBound bound, double lowest, double highest, int32_t integer_digits,
                             int32_t decimal_digits);

}  // namespace tarv
