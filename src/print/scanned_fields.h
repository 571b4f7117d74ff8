#pragma once

#include <span>
#include <string_view>
#include <variant>

// Reads stored setting texts by the scanf formats that wrote them: a blank of the format skips any white space, %d
// and %ld read a decimal integer (clamped to 32 bits), %f a floating-point number, any other character must match.
// Fields are assigned from the left until the text stops matching, so a missing field keeps what its target held.

namespace tarv::print {

using ScanTarget = std::variant<int*, long*, float*, double*>;

/// Returns the number of fields assigned.
int scan_fields(std::string_view text, std::string_view format, std::span<const ScanTarget> targets);

}  // namespace tarv::print
