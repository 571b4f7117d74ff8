// The rows of a child table that point to one parent. `key` is a row of that table in which `columns`, a flat list,
// hold the parent's key.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Fails with E_QDM_REF_EXISTS when there is such a row.
DbStatus reffun_check_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key);

// Both work through ordinary row actions, and give the number of rows. A failure leaves the earlier rows done.
DbResult<int> reffun_delete_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, uint32_t flags);
DbResult<int> reffun_update_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, ConstRow new_key,
                                        uint32_t flags);

}  // namespace tarv
