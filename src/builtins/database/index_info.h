#pragma once

#include <span>

#include "db/dictionary/table.h"

namespace tarv::builtins {

/// Where programs find a column in a row. Of a multi-language column that is the current language's text.
struct ColumnPlace {
    int32_t position;  // from 1
    int32_t length;
    int32_t depth;
};
ColumnPlace place_in_row(const qpd_column& column);

/// Writes the position, length and type of each part of an index, with combined columns taken apart, and returns how
/// many parts that were. The user is told when not all of them fit.
int32_t index_info_next(std::span<int32_t> triplets, ColumnList parts);

}  // namespace tarv::builtins
