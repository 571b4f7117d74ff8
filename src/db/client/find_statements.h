// The SQL of the find commands.
#pragma once

#include <string>

#include "db/common/result.h"
#include "db/dictionary/table.h"

namespace tarv {

/// The kinds of query, each of which has a statement slot. The last two serve indexes with duplicates, where the
/// primary key orders the rows of one value.
enum class FindQuery : size_t { kCurrent, kEqual, kGreater, kAtMost, kLess, kAtLeast, kNext, kPrevious };

std::string c_ssts_statement_text(const qpd_table& table, const qpd_index& index, FindQuery query, int32_t set_rows);

/// The columns whose values are the statement's parameters, in their order.
ColumnVector c_ssts_parameters(const qpd_table& table, const qpd_index& index, FindQuery query);

enum class KeyLimit { kLowest, kHighest };
/// Gives the index's columns in the row their lowest or highest values.
DbStatus c_ssts_limit_key(const qpd_index& index, Row row, KeyLimit limit);

}  // namespace tarv
