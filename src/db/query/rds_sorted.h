// Sorted result data sets: an index keeps the order of the stored rows.
// Every insert takes the states that the columns have at the call. A search, or an insert at a found place, costs
// O(log n) comparisons; rows that are only inserted are sorted together, in O(n log n) comparisons and with the
// overflow file read in sequence. A row that is searched or inserted may not be the same set's rds_current_row().
#pragma once

#include <cstdint>
#include <span>

#include "db/query/rds.h"

namespace tarv {

/// Compares two rows by a key list. With bitmaps a value sorts before unref, clear and null, in that order.
int rds_compare_rows(const qp_rds& set, const RdsKeys& keys, ConstRow a, ConstRow b, ConstRow a_bitmap = {},
                     ConstRow b_bitmap = {});

struct RdsPosition {
    QpResult found;
    int32_t position;  // of the first equal row, or where the key belongs
};

/// Looks for a key in a set that is in the order of `keys`. A row that is found is left in
/// rds_current_row(). The columns' states are the key's, and stay so.
RdsPosition rds_binary_search(qp_rds& set, ConstRow key, const RdsKeys& keys);

/// Inserts a row at a position of the index, or replaces the row that is there.
[[nodiscard]] bool rds_insert_at(qp_rds& set, ConstRow row, int32_t position, bool replace = false);

/// Inserts by the set's sort keys, before the rows with an equal key. The row is only stored: the rows inserted
/// so are put in order together, by rds_order_pending_rows(), before anything reads the index.
[[nodiscard]] bool rds_insert_sorted(qp_rds& set, ConstRow row);
/// Puts the rows that rds_insert_sorted() has stored where their keys belong: sorted in runs that fit in memory,
/// which are written back in their order and merged, so that the overflow file is read in sequence.
[[nodiscard]] bool rds_order_pending_rows(qp_rds& set);

/// The same, unless a row with an equal key is there.
[[nodiscard]] bool rds_insert_distinct(qp_rds& set, ConstRow row);

/// The same, but a set without state bitmaps ignores a row whose first column has no value.
[[nodiscard]] bool rds_insert_distinct_value(qp_rds& set, ConstRow row);

/// Overwrites the row last fetched.
[[nodiscard]] bool rds_rewrite_current(qp_rds& set, ConstRow row);

/// Marks the row last fetched; rds_compact_index() removes the marked rows.
void rds_mark_current_deleted(qp_rds& set);
void rds_compact_index(qp_rds& set);
void rds_delete_entry(qp_rds& set, int32_t position);

/// Puts a set that was filled in another order, a grouped one, in the order of its sort keys.
[[nodiscard]] bool rds_sort_index(qp_rds& set);

}  // namespace tarv
