#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "db/common/row.h"

namespace tarv::driver {

struct dbs_cursor;

/// Carries out one buffered action on the table of `cursor`, which is the table's update cursor. `action` is the
/// header of db/common/row_action.h and then `row_len_server` bytes, with the client's record at their start; it may
/// be changed. A failure (any result but 0) may be described in the server's `detail_error`, with `dbs_errno` 520.
int dbs_do_row_action(dbs_cursor& cursor, Row action);

/// Hands a row command, with the cursor's row, to a layer that takes row images.
DbStatus dbs_row_command(dbs_cursor& cursor, int command, int32_t argument);

}  // namespace tarv::driver
