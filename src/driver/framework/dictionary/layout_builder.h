#pragma once

#include "db/common/result.h"
#include "db/protocol/table_description.h"
#include "driver/framework/dictionary/arena.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// The layout of the table that the client describes, with that of its shadow table. A failure is logged.
DbResult<const TableLayout*> dbs_build_layout(const TableDescription& description, Arena& arena);

}  // namespace tarv::driver
