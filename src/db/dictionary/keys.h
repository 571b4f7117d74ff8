// Column lists and keys. A key is the values of its columns back to back, each encoded as in the row; a combined
// column stands for its children.
#pragma once

#include <string>

#include "db/dictionary/table.h"

namespace tarv {

/// The list with every combined column replaced by its children, and without the inactive columns.
ColumnVector qpd_copy_column_list(ColumnList list);
ColumnVector qpd_flatten_column(const qpd_column& column);
/// The flattened parts of index 1; empty when there is none.
ColumnVector qpd_primary_key_columns(const qpd_table& table);
inline ColumnList qpd_sorted_columns(const qpd_table& table) {
    return table.stored_columns;
}

/// Whether the column is in the list, or among the descendants of a combined column in it.
bool qpd_column_in_list(ColumnList list, const qpd_column& column);

/// The bytes of a key over the list.
size_t qpd_combined_length(ColumnList list);
size_t qpd_max_key_length(const qpd_table& table);

/// Appends the key over the list to `key`; a column that lies beyond the row counts as zeros.
void qpd_append_key(std::string& key, ConstRow row, ColumnList list);
std::string qpd_key_from_row(ConstRow row, ColumnList list);
/// The reverse; returns the rest of `key`.
ConstRow qpd_row_from_key(Row row, ConstRow key, ColumnList list);

/// Negative, zero or positive as the first sorts before, with or after the second.
int qpd_compare_keys(ConstRow key1, ConstRow key2, ColumnList list);
/// The same; when the keys are equal, both are left holding what follows them.
int _compare_cols(ConstRow& key1, ConstRow& key2, ColumnList list);
int compare_column(ConstRow row1, ConstRow row2, const qpd_column& column);
int qpd_compare_rows(ConstRow row1, ConstRow row2, ColumnList list);

/// Which index serves a search on equal values of some columns, and how well.
struct IndexMatch {
    enum Mode {
        kUnique = 1,  // all parts of a unique index
        kDuplicates,  // all parts of an index that allows duplicates
        kLeadingParts,
        kSomeColumns,  // only the first columns of the list lead an index
        kNone,
    };
    Mode mode = kNone;
    size_t equal_parts = 0;
    const qpd_index* index = nullptr;  // for kNone: index 1
};
IndexMatch qpd_index_column_list(const qpd_table& table, ColumnList list);

}  // namespace tarv
