#pragma once

#include <cstdint>

#include "db/common/commands.h"
#include "db/common/result.h"
#include "db/protocol/table_messages.h"

// The requests on one row.

namespace tarv::driver {

struct dbs_cursor;

/// Hands a row command with its flags to the layer's `row_action`.
DbStatus dbms_exec_row(dbs_cursor& cursor, uint32_t word, int32_t argument);

/// Reads the row whose primary key is in the cursor's row, into that row; the failure 111 when there is none.
/// `command` is DB_EQ, DB_EQ_LOCKED, or DB_LOCK_REF, which only finds out whether the row exists.
DbStatus dbs_read_row(dbs_cursor& cursor, RowCommand command);

int dbs_exec_row_cntr(const ExeRowCntrRequest& request, ExeRowCntrAnswer& answer);

}  // namespace tarv::driver
