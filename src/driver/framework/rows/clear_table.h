#pragma once

#include <cstdint>

#include "db/common/commands.h"
#include "db/common/result.h"

namespace tarv::driver {

struct dbs_cursor;

/// Deletes every row as a complex delete would, and for T_DRTBL then commits and drops the table. With T_DRTBL, or with
/// kWriteThrough among the ActionFlag bits, the transaction ends here: committed, or aborted after a failure.
DbStatus do_act_clear_table(dbs_cursor& cursor, uint32_t flags, TableCommand last_action);

}  // namespace tarv::driver
