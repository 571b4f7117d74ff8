#pragma once

#include "db/protocol/table_description.h"
#include "driver/framework/dictionary/arena.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// The layout of the table that the client describes, with that of its shadow table. Null after a reported failure.
const TableLayout* dbs_build_layout(const TableDescription& description, Arena& arena);

}  // namespace tarv::driver
