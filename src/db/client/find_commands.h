// The commands that read a row. All but a read by primary key are queries over the cursor's current index. A query
// delivers a few rows at a time, from which the following next or prev commands are served.
#pragma once

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/commands.h"
#include "db/common/result.h"

namespace tarv {

DbStatus c_find_row(dbc_cursor& cursor, Row row, int command);

/// Flushes, and then asks the driver for the row with the primary key that `row` holds.
DbStatus c_read_by_primary_key(dbc_cursor& cursor, ReadKind kind, Row row);

/// Makes the row's keys those from which next and prev go on.
DbStatus c_ssts_save_keys(dbc_cursor& cursor, ConstRow row);

}  // namespace tarv
