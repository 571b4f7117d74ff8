#pragma once

#include <string>
#include <vector>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/query/table_query.h"

// Finding the rows that refer to a parent row. `reference` is one of the parent's `refs_in`, and has been prepared.

namespace tarv::driver {

struct dbs_table;

/// The companies whose child tables may refer to the parent's rows, each of them once.
std::vector<Compnr> child_companies(const dbs_dd& parent, const dbs_reference& reference);

/// The key image that the children of `parent_row` hold.
std::string referenced_key(const dbs_reference& reference, ConstRow parent_row);

/// Appends the primary keys of the children in one company; with kFirstColumn, only that column of at most one child.
/// A table that does not exist has none. They are all fetched before any is changed, so that a cascade can come back to
/// the same query.
DbStatus find_child_rows(dbs_table& parent, const dbs_reference& reference, int compnr, ConstRow parent_row,
                         KeyOutput output, std::vector<std::string>& keys);

}  // namespace tarv::driver
