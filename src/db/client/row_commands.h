// Row commands: finding, inserting, changing and deleting the rows of a table. `command` is a RowCommand, and `flags`
// are ActionFlags.
#pragma once

#include <cstdint>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"
#include "db/common/row_action.h"

namespace tarv {

/// `c_check_command` on one cursor, whose position and locks the command must suit. `row` has its trailer.
DbStatus c_exec_command(dbc_cursor& cursor, Row row, int command, uint32_t flags);

/// The work itself, whatever the cursor's position.
DbStatus c_exec_row_action(dbc_cursor& cursor, Row row, int command, uint32_t flags);

}  // namespace tarv
