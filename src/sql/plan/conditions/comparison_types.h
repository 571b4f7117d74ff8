// The type in which two sides of a comparison, a range or a set membership are compared.
#pragma once

#include <cstdint>
#include <optional>

#include "sql/plan/expressions/type_flags.h"

namespace tarv {

/// The common type of a left side that can be any of `left` and a right side that can be any of `right`, by the
/// comparison type table: REAL beside REAL or INTEGER, INTEGER, DATE, TIMESTAMP, both intervals, STRING and RAW,
/// each with itself. The first row that both sides admit decides; a later admitted row must agree with it (an
/// INTEGER result admits the date-time rows, a REAL one also the INTEGER row). Nothing when no row fits or two rows
/// conflict.
std::optional<uint32_t> sql_comparison_type(SQLVTTypeFlags left, SQLVTTypeFlags right);

}  // namespace tarv
