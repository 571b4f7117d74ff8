// Changing a row: permissions, references, the buffered action, and what follows from it. A delete or an update sends
// the image of the row's delayed lock as the old row, never the caller's. With kWriteThrough the action goes at once.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/result.h"
#include "db/common/row_action.h"

namespace tarv {

DbStatus c_insert_row(dbc_cursor& cursor, Row row, uint32_t flags);
DbStatus c_delete_row(dbc_cursor& cursor, ConstRow row, uint32_t flags);
DbStatus c_update_row(dbc_cursor& cursor, Row row, uint32_t flags);
DbStatus c_repair_row(dbc_cursor& cursor, ConstRow row, uint32_t flags);

/// Makes sure of the row, and changes its reference counters as the flags say.
DbStatus c_count_row(dbc_cursor& cursor, ConstRow row, uint32_t flags);

/// Locks the row now, provided that it is still as its image says.
DbStatus c_row_action_now(dbc_cursor& cursor, ConstRow image);

/// Whether the flags ask to count the error as a success.
bool c_ignores_error(uint32_t flags, int32_t error);

}  // namespace tarv
