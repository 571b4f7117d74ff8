#pragma once

#include <optional>
#include <span>

#include "driver/framework/dictionary/dictionary.h"

// The shape of a client column, worked out from its first database column.

namespace tarv::driver {

/// `column` and the parts or elements that continue it.
std::span<const dbs_column> dbs_col_parts(const dbs_column& column);

/// The next part or element of the same client column, or null.
const dbs_column* dbs_col_next_part(const dbs_column& column);

/// The type of one value: for a compressed array, of its elements.
ValueType dbs_col_value_type(const dbs_column& column);

/// The size of one value: of one element of an array, or of all parts of a split column.
int dbs_col_value_size(const dbs_column& column);
int dbs_col_element_size(const dbs_column& column);

/// The number of elements; 1 when it is no array.
int dbs_col_depth(const dbs_column& column);

/// The size of all parts and elements; of a multi-language column, in one language.
int dbs_col_size(const dbs_column& column);

/// The bytes that it takes in a row image: for a multi-language column, with every language and indicator byte.
int dbs_col_row_size(const dbs_column& column);

struct ColumnShape {
    ValueType type;
    int size;
    int depth;
};

ColumnShape dbs_col_type_info(const dbs_column& column);

/// As `dbs_col_type_info`, but the size of a split column is that of this part alone.
ColumnShape dbs_col_info(const dbs_column& column);

struct ElementPosition {
    int offset;  // from the column's own offset
    int size;
};

/// Where element `number` (from 1) of an array lies; none when the array has no such element.
std::optional<ElementPosition> dbs_col_element_pos(const dbs_column& column, int number);

}  // namespace tarv::driver
