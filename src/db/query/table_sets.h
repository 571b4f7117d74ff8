// The result data sets in which the database client buffers the changes of a table.
#pragma once

#include <cstddef>
#include <memory>

#include "db/query/rds.h"

namespace tarv {

struct qpd_table;

/// The 4-byte integers that stand before a table's columns in the rows of rds_open_table_rows().
inline constexpr size_t kRdsActionColumns = 3;

/// A packed set for buffered updates that stays in memory. Column kRdsActionColumns + i holds
/// `table.stored_columns[i]`.
std::unique_ptr<qp_rds> rds_open_table_rows(const qpd_table& table);

/// A set that keeps one row for each primary key: the key's columns, followed by the counters REFCNTD and REFCNTU,
/// in which rds_insert_index() gathers the actions for that key.
std::unique_ptr<qp_rds> rds_open_refcount_actions(const qpd_table& table);

}  // namespace tarv
