// Result data sets of one column, used as sets of values and of company numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/query/diagnostics.h"
#include "db/query/value.h"

namespace tarv {

/// Whether the first column of some row equals the value. Texts are equal when their bytes are, trailing
/// blanks apart. Moves the set's read position.
QpResult CmpLongSet(qp_rds& set, const qp_value& value);

/// The numbers of a specification such as "100,200,300". Another form is a query error.
std::optional<std::vector<int32_t>> qp_parse_compnr_spec(std::string_view specification);

QpResult qp_compnr_in_spec(int32_t company, std::string_view specification);

/// Adds the companies that a value names (a specification, a number or a set of numbers) to a sorted set
/// of 4-byte integers.
[[nodiscard]] bool qp_add_compnrs(qp_rds& set, const qp_value& companies);

/// Makes such a set hold the companies of a specification, and rewinds it. A kept set is filled only once.
[[nodiscard]] bool qp_compnr_spec_to_set(qp_rds& set, std::string_view specification);

}  // namespace tarv
