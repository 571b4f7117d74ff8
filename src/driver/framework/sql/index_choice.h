#pragma once

#include "db/query/tree.h"
#include "driver/framework/dictionary/dictionary.h"

// Which index to suggest to the database: the one whose leading columns the conditions constrain most, by the
// resources hint_idx_weight_equal, hint_idx_weight_range and hint_idx_weight_factor. Null when none is constrained.

namespace tarv::driver {

struct dbs_sql_request;

const dbs_index* qdb_choose_index(const dbs_dd& dd, qp_node* where);
const dbs_index* qdb_choose_index(const dbs_dd& dd, ColumnList equal_columns);
/// The index for the equal columns of a simple request, whose conditions are its list of column values; null for a
/// request without them.
const dbs_index* qdb_request_index(const dbs_sql_request& request);

}  // namespace tarv::driver
