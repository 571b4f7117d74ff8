// The references into a row that is deleted, or whose key changes. A child table that does not exist has no rows.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Fails with E_QDM_REF_EXISTS when a child that restricts by being there points to the row.
DbStatus c_ref_look_for_children(dbc_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags);
/// The same after locking the row, so that it cannot get new children.
DbStatus c_ref_check_children(dbc_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags);

/// Deletes the children, gives them the new key or empties their reference. `new_row` is empty for a delete.
DbStatus c_ref_cascade_children(dbc_cursor& cursor, ConstRow old_row, Row new_row, uint32_t flags);

}  // namespace tarv
