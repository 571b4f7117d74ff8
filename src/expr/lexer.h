#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expr/token.h"

namespace tarv {

struct ScannedExpression {
    std::vector<ExprToken> tokens;  // up to and including `kEnd`; their texts are offsets into the string area
    std::string string_area;
};

/// A string after `in` or after another pattern is compiled as a pattern, which may report an error.
ScannedExpression scan_expression(std::string_view text);

}  // namespace tarv
