/*
 * Works out the shape of a client column from the flags and sizes of its first database column.
 * The pieces are found by stepping through memory while `kColContinued` is set, so the argument
 * has to be the record in the table's own column list, not a copy.
 */
#include "driver/framework/dictionary/columns.h"

namespace tarv::driver {

const dbs_column* dbs_col_next_part(const dbs_column& column) {
    return column.has(kColContinued) ? &column + 1 : nullptr;
}

std::span<const dbs_column> dbs_col_parts(const dbs_column& column) {
    const dbs_column* last = &column;
    while (last->has(kColContinued)) {
        ++last;
    }
    return {&column, last + 1};
}

ValueType dbs_col_value_type(const dbs_column& column) {
    return column.has(kColCompressed) ? column.el_type : column.type;
}

int dbs_col_value_size(const dbs_column& column) {
    // Comes before the array test because a compressed array carries both flags, and its `size`
    // covers the whole array or a part of it.
    if (column.has(kColCompressed)) {
        return column.element;
    }
    if (column.has(kColArray)) {
        return column.size;
    }
    int size = 0;
    for (const dbs_column& part : dbs_col_parts(column)) {
        size += part.size;
    }
    return size;
}

int dbs_col_element_size(const dbs_column& column) {
    return dbs_col_value_size(column);
}

int dbs_col_depth(const dbs_column& column) {
    return column.has(kColArray | kColCompressed) ? column.depth : 1;
}

int dbs_col_size(const dbs_column& column) {
    return dbs_col_value_size(column) * dbs_col_depth(column);
}

int dbs_col_row_size(const dbs_column& column) {
    const bool all_languages = column.c_type == QDM_MULTI_LANGUAGE && column.depth > 0;
    // Two languages of 30 bytes take (30 + 1) * 2 = 62 bytes.
    return all_languages ? (column.element + 1) * column.depth : dbs_col_size(column);
}

ColumnShape dbs_col_type_info(const dbs_column& column) {
    return {dbs_col_value_type(column), dbs_col_value_size(column), dbs_col_depth(column)};
}

ColumnShape dbs_col_info(const dbs_column& column) {
    return {dbs_col_value_type(column), column.has(kColCompressed) ? column.element : column.size,
            dbs_col_depth(column)};
}

std::optional<ElementPosition> dbs_col_element_pos(const dbs_column& column, int number) {
    // A plain column has depth 0 and so has no elements here, although `dbs_col_depth` gives 1.
    if (number < 1 || number > column.depth) {
        return std::nullopt;
    }
    const int size = dbs_col_element_size(column);
    // Element 3 of 8-byte elements starts at 16.
    return ElementPosition{(number - 1) * size, size};
}

}  // namespace tarv::driver
