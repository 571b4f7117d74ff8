// Row commands: finding, inserting, changing and deleting the rows of a table. `command` is a RowCommand, and `flags`
// are ActionFlags.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/row_action.h"

namespace tarv {

/// Runs a command on the handle's row or bound fields, in a company or the default one. The error of a buffered
/// change is reported as the driver gave it.
int c_check_command(dbc_table_handle& handle, int command, uint32_t flags, Compnr compnr = kNoCompnr);

/// The same on one cursor, whose position and locks the command must suit. `row` has its trailer.
int c_exec_command(dbc_cursor& cursor, Row row, int command, uint32_t flags);

/// The work itself, whatever the cursor's position.
int c_exec_row_action(dbc_cursor& cursor, Row row, int command, uint32_t flags);

}  // namespace tarv
